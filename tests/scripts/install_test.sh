#!/usr/bin/env bash
# `cmake --install` into a prefix that is then moved: the installed game still finds its assets there,
# beside itself, and starts headless without missing a picture or sound.
#
#   tests/scripts/install_test.sh BUILD_DIR
set -uo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if ! cmake --install "$build" --prefix "$work/first" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAILED: cmake --install"
    exit 1
fi
mv "$work/first" "$work/moved"
failures=0
for file in bin/velmora bin/velmora-server share/velmora/bot_names.txt share/velmora/suits/Heart.png; do
    [[ -e "$work/moved/$file" ]] || { echo "FAILED: $file is not installed"; failures=$((failures + 1)); }
done

env -u VELMORA_ASSETS "$work/moved/bin/velmora" --headless --run-for 1 --data-dir "$work/data" \
    --log-level info >/dev/null 2>"$work/run.log"
status=$?
if [[ $status -ne 0 ]]; then
    echo "FAILED: the moved game exited $status"
    failures=$((failures + 1))
fi
if ! grep -qx "velmora: info: Assets from $work/moved/share/velmora" "$work/run.log"; then
    echo "FAILED: the moved game did not take its assets from $work/moved/share/velmora:"
    grep -i assets "$work/run.log"
    failures=$((failures + 1))
fi
if grep -i missing "$work/run.log"; then
    echo "FAILED: the moved game misses assets"
    failures=$((failures + 1))
fi
[[ $failures -eq 0 ]] && echo "ok: installed, moved, and the game found its assets beside itself"
exit $((failures > 0))
