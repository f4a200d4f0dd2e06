#!/usr/bin/env bash
# The desktop app's frames in a window under Xvfb with the software renderer: RUNS runs of the game scene
# for SECONDS each, then RUNS still home screens. For each run: the app's own "Frames of …" line (frames
# drawn of those stepped; step to end of present, median and p99), the CPU share of one core and the
# resident memory over the run after its first two seconds. Then the best, median and worst of the game's
# median and p99, and the load average before and after (other work on the machine shows in these figures).
#
#   bench/desktop-frames.sh BUILD_DIR [RUNS] [SECONDS]
#
# Needs Xvfb (xvfb-run) unless DISPLAY is set.
set -euo pipefail
build="${1:?usage: desktop-frames.sh BUILD_DIR [RUNS] [SECONDS]}"
runs="${2:-5}"
seconds="${3:-10}"
source "$(dirname "${BASH_SOURCE[0]}")/desktop-common.sh"
ticks="$(getconf CLK_TCK)"

cpu_seconds() { awk -v t="$ticks" '{ print ($14 + $15) / t }' "/proc/$1/stat"; }
now() { date +%s.%N; }

# One run of scene $1 in a new data folder: its frames line, CPU share and memory.
run_once() {
    local scene="$1" dir="$work/data-$2" log="$work/stderr.log"
    mkdir -p "$dir"
    "$app" --data-dir "$dir" --scene "$scene" --log-level info 2>"$log" &
    local pid=$!
    sleep 2
    local c0 t0 c1 t1 rss
    c0="$(cpu_seconds "$pid")" t0="$(now)"
    sleep "$seconds"
    c1="$(cpu_seconds "$pid")" t1="$(now)"
    rss="$(awk '/^VmRSS/ { print int($2 / 1024) }' "/proc/$pid/status")"
    kill -TERM "$pid"
    wait "$pid" || true
    local frames
    frames="$(grep -o "Frames of $scene: .*" "$log" | tail -n 1)"
    awk -v f="$frames" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v rss="$rss" \
        'BEGIN { printf "%s; CPU %.1f%% of a core; RSS %d MB\n", f, (c1 - c0) * 100 / (t1 - t0), rss }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
medians=() p99s=()
for i in $(seq "$runs"); do
    line="$(run_once Game "game-$i")"
    echo "game $i: $line"
    medians+=("$(sed -n 's/.* \([0-9.]*\) ms median.*/\1/p' <<<"$line")")
    p99s+=("$(sed -n 's/.* \([0-9.]*\) ms p99.*/\1/p' <<<"$line")")
done
for i in $(seq "$runs"); do echo "still home $i: $(run_once Home "home-$i")"; done
summary "game frame median" "${medians[@]}"
summary "game frame p99" "${p99s[@]}"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
