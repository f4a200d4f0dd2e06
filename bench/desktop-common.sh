# What the desktop scripts share, sourced with their arguments: they run under Xvfb (at 1280x720) unless
# DISPLAY is set, silent, with a scratch folder in $work; summary prints the best, median and worst of a
# list of milliseconds.
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s '-screen 0 1280x720x24' "$0" "$@"
fi
app="$build/src/velmora"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

summary() {  # name values...
    local name="$1"
    shift
    printf '%s\n' "$@" | sort -n | awk -v name="$name" '{ v[NR] = $1 }
        END { printf "%s: best %s ms, median %s ms, worst %s ms (%d runs)\n", name, v[1], v[int((NR + 1) / 2)], v[NR], NR }'
}
