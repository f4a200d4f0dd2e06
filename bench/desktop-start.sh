#!/usr/bin/env bash
# Time from exec to the first frame on screen of the desktop app, under Xvfb with the software renderer:
# RUNS first starts (a new data folder each) and RUNS returning starts (one folder), each ended once its
# first frame is up. Prints each run's milliseconds, then the best, the median and the worst of each kind,
# and the load average before and after (other work on the machine shows in these figures).
#
#   bench/desktop-start.sh BUILD_DIR [RUNS]
#
# Needs Xvfb (xvfb-run) unless DISPLAY is set. The figure is the app's own log line ("First frame on
# screen N ms after the program started"), read from /proc to the clock tick.
set -euo pipefail
build="${1:?usage: desktop-start.sh BUILD_DIR [RUNS]}"
runs="${2:-10}"
source "$(dirname "${BASH_SOURCE[0]}")/desktop-common.sh"

# One start in the data folder $1: the milliseconds of its first frame.
start_once() {
    local dir="$1" log="$work/stderr.log"
    mkdir -p "$dir"
    "$app" --data-dir "$dir" --log-level info 2>"$log" &
    local pid=$!
    for _ in $(seq 500); do
        grep -q "First frame on screen" "$log" 2>/dev/null && break
        sleep 0.01
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    sed -n 's/.*First frame on screen \([0-9]*\) ms.*/\1/p' "$log" | tail -n 1
    rm -f "$log"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
first=() returning=()
for i in $(seq "$runs"); do first+=("$(start_once "$work/first-$i")"); done
start_once "$work/returning" >/dev/null
for i in $(seq "$runs"); do returning+=("$(start_once "$work/returning")"); done
echo "first starts: ${first[*]}"
echo "returning starts: ${returning[*]}"
summary "first start" "${first[@]}"
summary "returning start" "${returning[@]}"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
