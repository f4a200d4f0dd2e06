#!/usr/bin/env bash
# Builds the C libraries the web build links (zlib, libpng, freetype, SDL2, SDL2_ttf, SDL2_image,
# SDL2_mixer, SQLite, libsodium) with emscripten from Debian's source packages, into a cache folder outside the
# clone that later runs reuse. Emscripten's ports would download from the internet, so none is used.
#
#   scripts/web/libraries.sh        prints the prefix the libraries are in (building what is missing)
#
# VELMORA_WEB_CACHE (default: ${XDG_CACHE_HOME:-$HOME/.cache}/velmora-web) is the cache folder;
# VELMORA_JOBS (default: 3) the build jobs. Sourcing this file only sets up the toolchain's environment.
set -euo pipefail

web_cache="${VELMORA_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-web}"
web_jobs="${VELMORA_JOBS:-3}"
web_prefix="$web_cache/prefix"

# Debian's emscripten keeps a read-only, frozen cache under /usr/share: a writable copy of it (so libc
# isn't rebuilt) and a config of our own pointing at it. acorn and friends are found under
# /usr/share/nodejs.
web_toolchain() {
    local em="$web_cache/emscripten"
    if [[ ! -f "$em/config" ]]; then
        rm -rf "$em"
        mkdir -p "$em/ports"
        cp -a /usr/share/emscripten/cache "$em/cache"
        sed -e '/^FROZEN_CACHE/d' /usr/share/emscripten/.emscripten >"$em/config.new"
        printf "\nCACHE = '%s'\nPORTS = '%s'\n" "$em/cache" "$em/ports" >>"$em/config.new"
        mv "$em/config.new" "$em/config"
    fi
    export EM_CONFIG="$em/config" EM_CACHE="$em/cache" EM_PORTS="$em/ports"
    export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
}

# apt-get source through an apt configuration of our own: the system's mirrors as deb-src lines, lists
# and downloads in the cache; the system's sources stay as they are.
fetch_source() {
    local package="$1" apt="$web_cache/apt"
    if [[ ! -f "$apt/apt.conf" ]]; then
        mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/sources.list.d"
        if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
            sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
                >"$apt/sources.list.d/debian.sources"
        else
            printf 'deb-src http://deb.debian.org/debian bookworm main\n' >"$apt/sources.list"
        fi
        touch "$apt/sources.list"
        cat >"$apt/apt.conf" <<CONF
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt";
Dir::Cache::Archives "$apt/archives";
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
CONF
        APT_CONFIG="$apt/apt.conf" apt-get update -q >&2
    fi
    mkdir -p "$web_cache/src"
    (cd "$web_cache/src" && APT_CONFIG="$apt/apt.conf" apt-get source -q "$package" >&2)
}

# The unpacked source folder of a package, fetching it first if needed.
source_dir() {
    local package="$1" pattern="$2" dir
    dir="$(find "$web_cache/src" -maxdepth 1 -type d -name "$pattern" 2>/dev/null | sort | tail -1)"
    if [[ -z "$dir" ]]; then
        fetch_source "$package"
        dir="$(find "$web_cache/src" -maxdepth 1 -type d -name "$pattern" | sort | tail -1)"
    fi
    [[ -n "$dir" ]] || { echo "web: no source of $package" >&2; exit 1; }
    echo "$dir"
}

cmake_library() {
    local dir="$1"
    shift
    emcmake cmake -S "$dir" -B "$dir/build-web" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_INSTALL_PREFIX="$web_prefix" -DCMAKE_PREFIX_PATH="$web_prefix" \
        -DCMAKE_FIND_ROOT_PATH="$web_prefix" "$@" >&2
    cmake --build "$dir/build-web" -j"$web_jobs" >&2
    cmake --install "$dir/build-web" >&2
}

# build_library NAME PACKAGE PATTERN: builds one library once; its stamp names the source it came from.
build_library() {
    local name="$1" package="$2" pattern="$3" dir stamp
    stamp="$web_prefix/built/$name"
    [[ -f "$stamp" ]] && return
    if [[ -n "$package" ]]; then dir="$(source_dir "$package" "$pattern")"; else dir="$web_cache"; fi
    echo "web: building $name${package:+ from $(basename "$dir")}" >&2
    rm -rf "$dir/build-web"
    case "$name" in
        zlib)
            # Its CMake files need win32/, which Debian's tarball drops.
            (cd "$dir" && emconfigure ./configure --static --prefix="$web_prefix" >&2 &&
                emmake make -j"$web_jobs" libz.a >&2 && emmake make install >&2 && make distclean >&2) ;;
        libpng)
            cmake_library "$dir" -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF ;;
        freetype)
            cmake_library "$dir" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON \
                -DFT_DISABLE_PNG=ON ;;
        sdl2)
            cmake_library "$dir" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF ;;
        sdl2_ttf)
            cmake_library "$dir" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF ;;
        sdl2_image)
            cmake_library "$dir" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_SAMPLES=OFF \
                -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF \
                -DSDL2IMAGE_WEBP=OFF ;;
        sdl2_mixer)
            # The game's sounds are WAV files.
            cmake_library "$dir" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
                -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
                -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF ;;
        json)
            # Header-only: Debian's copy (nlohmann-json3-dev), where the emscripten build looks.
            mkdir -p "$web_prefix/include" "$web_prefix/share/cmake" &&
                cp -a /usr/include/nlohmann "$web_prefix/include/" &&
                cp -a /usr/share/cmake/nlohmann_json "$web_prefix/share/cmake/" ;;
        sodium)
            # Debian's tarball has no configure script: autoreconf makes it.
            (cd "$dir" && { [[ -x configure ]] || autoreconf -fi >&2; } &&
                emconfigure ./configure --prefix="$web_prefix" --disable-shared --enable-static \
                --host=wasm32-unknown-emscripten --without-pthreads --disable-ssp --disable-asm --disable-pie >&2 &&
                emmake make -j"$web_jobs" install >&2 && make distclean >&2) ;;
        sqlite)
            # The amalgamation is generated by the source's own make rule (tclsh).
            (cd "$dir" && { [[ -f sqlite3.c ]] || { ./configure >&2 && make sqlite3.c >&2; }; } &&
                mkdir -p "$web_prefix/lib" "$web_prefix/include" &&
                emcc -O2 -c sqlite3.c -o sqlite3.o -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION &&
                emar rcs "$web_prefix/lib/libsqlite3.a" sqlite3.o && cp sqlite3.h sqlite3ext.h "$web_prefix/include/") ;;
    esac
    mkdir -p "$web_prefix/built"
    basename "$dir" >"$stamp"
}

web_libraries() {
    build_library json "" ""
    build_library zlib zlib 'zlib-*'
    build_library libpng libpng1.6 'libpng1.6-*'
    build_library freetype freetype 'freetype-*'
    build_library sdl2 libsdl2 'libsdl2-[0-9]*'
    build_library sdl2_ttf libsdl2-ttf 'libsdl2-ttf-*'
    build_library sdl2_image libsdl2-image 'libsdl2-image-*'
    build_library sdl2_mixer libsdl2-mixer 'libsdl2-mixer-*'
    build_library sqlite sqlite3 'sqlite3-*'
    build_library sodium libsodium 'libsodium-*'
}

web_toolchain
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    web_libraries
    echo "$web_prefix"
fi
