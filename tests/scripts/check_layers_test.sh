#!/usr/bin/env bash
# The layer check on small trees: each case is one source with one include, which the check must pass
# or refuse naming the file; then the repository itself must pass.
#
#   tests/scripts/check_layers_test.sh CHECK REPO
set -uo pipefail
check="$1"
repo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# file | include line | pass or refuse
cases=(
    "src/game/a.cpp|#include \"rooms/server_code.h\"|pass"
    "src/profile/a.cpp|#include \"cards/cards.h\"|pass"
    "src/app/a.cpp|#include <platform/desktop/desktop_runner.h>|pass"
    "src/platform/ui/a.cpp|#include \"platform/core/engine.h\"|pass"
    "tests/platform/core/a_test.cpp|#include \"platform/headless/headless_runner.h\"|pass"
    "tests/rooms/a_test.cpp|#include \"profile/profile_fixture.h\"|pass"
    "src/game/a.cpp|#include \"game_scene_parts.h\"|pass"
    "src/game/a.cpp|#include <gtest/gtest.h>|pass"
    "server/a.cpp|#include \"cards/cards.h\"|pass"
    "server/a.cpp|#include \"table/round.h\"|pass"
    "src/platform/net/a.cpp|#include \"table/protocol.h\"|pass"
    "src/table/a.cpp|#include \"platform/core/engine.h\"|refuse"
    "src/profile/a.cpp|#include \"game/game_scene_kit.h\"|refuse"
    "src/rooms/a.cpp|#include \"game/game_screen.h\"|refuse"
    "src/game/a.cpp|#include \"app/engine_setup.h\"|refuse"
    "src/cards/a.cpp|#  include <platform/core/log.h>|refuse"
    "src/platform/core/a.cpp|#include \"platform/ui/text.h\"|refuse"
    "src/platform/ui/a.cpp|#include \"platform/desktop/font_cache.h\"|refuse"
    "tests/profile/a_test.cpp|#include \"rooms/server_code.h\"|refuse"
    "src/profile/a.cpp|#include \"../game/game_screen.h\"|refuse"
    "src/game/a.cpp|#include \"server/room_hub.h\"|refuse"
    "server/a.cpp|#include \"platform/core/engine.h\"|refuse"
    "src/widgets/a.cpp|#include \"cards/cards.h\"|refuse"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r file include expected <<<"$entry"
    tree="$work/tree"
    rm -rf "$tree"
    mkdir -p "$tree/$(dirname "$file")"
    printf '%s\n' "$include" >"$tree/$file"
    output="$("$check" "$tree" 2>&1)"
    status=$?
    if [[ $expected == pass && $status -ne 0 ]]; then
        echo "FAIL: $file with '$include' was refused: $output"
        failures=$((failures + 1))
    elif [[ $expected == refuse && ($status -eq 0 || $output != *"$file"*) ]]; then
        echo "FAIL: $file with '$include' was not refused by name (status $status): $output"
        failures=$((failures + 1))
    else
        echo "ok: $expected $file with '$include'"
    fi
done

if ! output="$("$check" "$repo" 2>&1)"; then
    echo "FAIL: the repository breaks its layers: $output"
    failures=$((failures + 1))
else
    echo "ok: the repository: $output"
fi

[[ $failures -eq 0 ]] || { echo "$failures case(s) failed"; exit 1; }
