#!/usr/bin/env bash
# Sets Velmora up on Debian 12: installs the missing packages, configures and builds, then plays or tests.
#
#   scripts/setup.sh play [velmora options]   build and start the game
#   scripts/setup.sh test                     build and run every test
#   scripts/setup.sh build                    build only
#   scripts/setup.sh deps                     install the missing Debian packages only
#
# VELMORA_BUILD_DIR (default: build) picks the build folder and VELMORA_CMAKE_ARGS adds configure options,
# e.g. VELMORA_CMAKE_ARGS="-DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON".
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMORA_BUILD_DIR:-build}"
[[ "$build_dir" = /* ]] || build_dir="$repo/$build_dir"
jobs="$(nproc)"

usage() {
    sed -n '4,7s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
    exit 2
}

# Runs a command as root: directly, through sudo, or through su (asking for the root password).
as_root() {
    if [[ $EUID -eq 0 ]]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "setup: installing packages needs root; asking su for the root password" >&2
        su root -c "$(printf '%q ' "$@")"
    fi
}

install_packages() {
    local wanted=() missing=()
    mapfile -t wanted < <(grep -v '^\s*\(#\|$\)' "$repo/scripts/debian-packages.txt")
    for package in "${wanted[@]}"; do
        if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]]; then
            missing+=("$package")
        fi
    done
    if [[ ${#missing[@]} -eq 0 ]]; then
        echo "setup: every Debian package is installed"
        return
    fi
    echo "setup: installing ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

build() {
    # Word splitting is wanted here: the variable holds several options.
    # shellcheck disable=SC2086
    cmake -S "$repo" -B "$build_dir" ${VELMORA_CMAKE_ARGS:-}
    cmake --build "$build_dir" -j"$jobs"
}

run_tests() {
    # No sound card or display is needed: SDL's dummy drivers stand in.
    export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
    ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -j"$jobs"
}

mode="${1:-}"
shift || true
case "$mode" in
    deps | build | test | play) ;;
    *) usage ;;
esac
install_packages
if [[ "$mode" != deps ]]; then
    build
fi
if [[ "$mode" == test ]]; then
    run_tests
elif [[ "$mode" == play ]]; then
    exec "$build_dir/src/velmora" "$@"
fi
