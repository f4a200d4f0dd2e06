#!/usr/bin/env bash
# Sets Velmora up on Debian 12: installs the missing packages, configures and builds, then plays or tests.
#
#   scripts/setup.sh play [velmora options]   build and start the game
#   scripts/setup.sh test                     build and run every test
#   scripts/setup.sh build                    build only
#   scripts/setup.sh deps                     install the missing Debian packages only
#   scripts/setup.sh package                  build the Debian packages velmora and velmora-server
#   scripts/setup.sh web                      build the game for a browser (docs/web.md)
#
# VELMORA_BUILD_DIR (default: build) picks the build folder, VELMORA_CMAKE_ARGS adds configure options,
# e.g. VELMORA_CMAKE_ARGS="-DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON", VELMORA_BUILD_TARGETS builds only
# those targets (default: all), and VELMORA_JOBS (default: every core) sets the build jobs. The packages
# are built in a copy of the tree under VELMORA_PACKAGE_DIR (default: build-package) and land there as
# velmora_<version>_<arch>.deb and velmora-server_<version>_<arch>.deb (docs/packaging.md).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VELMORA_BUILD_DIR:-build}"
[[ "$build_dir" = /* ]] || build_dir="$repo/$build_dir"
jobs="${VELMORA_JOBS:-$(nproc)}"

usage() {
    sed -n '4,9s/^# \{0,1\}//p' "${BASH_SOURCE[0]}" >&2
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
    mapfile -t wanted < <(grep -hv '^\s*\(#\|$\)' "$repo/scripts/debian-packages.txt" "$@")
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
    # shellcheck disable=SC2086
    cmake --build "$build_dir" -j"$jobs" ${VELMORA_BUILD_TARGETS:+--target $VELMORA_BUILD_TARGETS}
}

run_tests() {
    # No sound card or display is needed: SDL's dummy drivers stand in.
    export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
    ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -j"$jobs"
}

# The project's version, as CMakeLists.txt's project() names it.
project_version() {
    sed -n 's/^project(Velmora VERSION \([0-9][0-9.]*\).*/\1/p' "$repo/CMakeLists.txt"
}

# Builds both packages with debhelper in a copy of the tree (the tracked files and new ones not ignored),
# so that the clone gets no build files and nothing lands beside it.
build_packages() {
    local package_dir="${VELMORA_PACKAGE_DIR:-$repo/build-package}"
    [[ "$package_dir" = /* ]] || package_dir="$repo/$package_dir"
    local version source epoch
    version="$(project_version)"
    [[ -n "$version" ]] || { echo "setup: no version in CMakeLists.txt's project()" >&2; exit 1; }
    source="$package_dir/velmora-$version"
    rm -rf "$source" "$package_dir"/velmora*_"$version"_*
    mkdir -p "$source"
    if git -C "$repo" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$repo" ls-files -z --cached --others --exclude-standard |
            tar -C "$repo" --null -T - --ignore-failed-read -cf - | tar -C "$source" -xf -
        epoch="$(git -C "$repo" log -1 --format=%ct)"
    else
        tar -C "$repo" --exclude='./build*' --exclude=./.cache -cf - . | tar -C "$source" -xf -
        epoch="$(date +%s)"
    fi
    # The version comes from the project alone; the date is the last commit's, so a rebuild is the same.
    cat >"$source/debian/changelog" <<CHANGELOG
velmora ($version) unstable; urgency=medium

  * Built from the tree at $(git -C "$repo" describe --always --dirty 2>/dev/null || echo "version $version").

 -- The Velmora developers <developers@velmora.invalid>  $(date -R -u -d "@$epoch")
CHANGELOG
    local cmake_args=""
    if command -v ccache >/dev/null; then
        # debhelper points HOME elsewhere for the build, so ccache is told its folder.
        export CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
        cmake_args="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
    fi
    (cd "$source" && VELMORA_PACKAGE_CMAKE_ARGS="$cmake_args" DEB_BUILD_OPTIONS="parallel=$jobs" \
        dpkg-buildpackage -b -us -uc)
    ls -1 "$package_dir"/*_"$version"_*.deb
}

# The web build: emscripten's libraries from Debian's sources (cached outside the clone), the pictures
# and sounds of the native build, then the game in VELMORA_WEB_BUILD_DIR (default: build-web).
build_web() {
    local web_dir="${VELMORA_WEB_BUILD_DIR:-$repo/build-web}" prefix launcher=""
    [[ "$web_dir" = /* ]] || web_dir="$repo/$web_dir"
    # shellcheck disable=SC2086
    cmake -S "$repo" -B "$build_dir" ${VELMORA_CMAKE_ARGS:-}
    cmake --build "$build_dir" -j"$jobs" --target velmora_assets velmora_icons
    prefix="$(VELMORA_JOBS="${VELMORA_JOBS:-3}" "$repo/scripts/web/libraries.sh")"
    # shellcheck source=web/libraries.sh
    source "$repo/scripts/web/libraries.sh"
    command -v ccache >/dev/null && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    emcmake cmake -S "$repo" -B "$web_dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_ROOT_PATH="$prefix" -DVELMORA_WEB_ASSETS="$build_dir/assets" \
        -DVELMORA_WEB_ICONS="$build_dir/packaging/icons" ${launcher:+"$launcher"}
    cmake --build "$web_dir" -j"${VELMORA_JOBS:-3}"
    cat <<OPEN
setup: the web game is in $web_dir/play. To play, serve it with the room server and open the page in
a browser:
    $build_dir/server/velmora-server --listen 127.0.0.1 --port 8080 --web-root $web_dir/play
    http://127.0.0.1:8080/play/
OPEN
}

mode="${1:-}"
shift || true
case "$mode" in
    deps | build | test | play | package | web) ;;
    *) usage ;;
esac
if [[ "$mode" == web ]]; then
    install_packages "$repo/scripts/web/packages.txt"
    build_web
    exit 0
fi
install_packages
if [[ "$mode" == package ]]; then
    build_packages
    exit 0
fi
if [[ "$mode" != deps ]]; then
    build
fi
if [[ "$mode" == test ]]; then
    run_tests
elif [[ "$mode" == play ]]; then
    exec "$build_dir/src/velmora" "$@"
fi
