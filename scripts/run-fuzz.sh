#!/usr/bin/env bash
# Builds every fuzz target (fuzz/, libFuzzer under clang with ASan and UBSan) and runs each for SECONDS
# (default 20), starting from its seed inputs in fuzz/corpus/<target>/. Exits non-zero when a target
# finds a crash; the input that caused it is saved in the build folder as <target>-crash-*.
#
#   scripts/run-fuzz.sh [SECONDS]
#
# VELMORA_FUZZ_BUILD_DIR (default: build-fuzz) picks the build folder.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-20}"
build_dir="${VELMORA_FUZZ_BUILD_DIR:-build-fuzz}"
[[ "$build_dir" = /* ]] || build_dir="$repo/$build_dir"
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "run-fuzz: SECONDS must be a whole number, not '$seconds'" >&2; exit 2; }

CC=clang CXX=clang++ cmake -S "$repo" -B "$build_dir" -DVELMORA_FUZZ=ON -DVELMORA_DESKTOP=OFF \
    -DVELMORA_TESTS=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target velmora_fuzz_targets

mapfile -t targets < <(sed -n 's/^velmora_fuzz_target(\([A-Za-z0-9_]*\).*/\1/p' "$repo/fuzz/CMakeLists.txt")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
    # The seed inputs stay as they are: what the run finds goes to a scratch corpus.
    mkdir -p "$work/$target"
    if [[ -d "$repo/fuzz/corpus/$target" ]]; then cp -r "$repo/fuzz/corpus/$target/." "$work/$target/"; fi
    echo "== fuzz $target for ${seconds}s"
    log="$build_dir/$target.log"
    if ! "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build_dir/$target-" "$work/$target" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "run-fuzz: $target failed; its whole output is in $log" >&2
        exit 1
    fi
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' "$log" || true
done
