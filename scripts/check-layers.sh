#!/usr/bin/env bash
# Fails when a source includes a folder above its own layer. Every build runs it (a back edge fails the
# build) and so does CI.
#
#   scripts/check-layers.sh [TREE]    checks TREE's src/, tests/ and server/ (default: this repository)
#
# The layers, lowest first; a file may include its own layer and the layers before it. platform's
# folders are layers of their own for its sources (the engine core knows nothing of the UI, the UI
# nothing of the desktop); platform's tests may use any of platform, as they drive it with the headless
# runner. tests/<layer>/ is checked as its layer (tests/cluster/ as the app's). The room server (and tests/server/) shares only the card
# vocabulary and the table's rules.
set -euo pipefail

tree="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$tree"

layers="cards table platform/core platform/ui platform/audio platform/storage platform/services platform/net
platform/headless platform/desktop platform/web profile rooms game shell app"
server_may_include="cards table server"

roots=()
for dir in src tests server; do [[ -d $dir ]] && roots+=("$dir"); done
[[ ${#roots[@]} -gt 0 ]] || { echo "layers: no src/, tests/ or server/ under $tree" >&2; exit 2; }

{ grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${roots[@]}" || true; } |
    awk -v layers="$layers" -v serverMay="$server_may_include" '
    BEGIN {
        n = split(layers, order, /[[:space:]]+/)
        for (i = 1; i <= n; ++i) rank[order[i]] = i
        rank["platform"] = rank["platform/desktop"]  # all of platform, for its tests and plain paths
        split(serverMay, may, " ")
        for (i in may) serverAllows[may[i]] = 1
        chain = order[1]
        for (i = 2; i <= n; ++i) chain = chain " -> " order[i]
    }
    # The layer a path names: its first folder, or platform/<folder> for the platform layer.
    function layerOf(path, isSource,    part, count) {
        count = split(path, part, "/")
        if (part[1] == "platform") {
            if (count > 2 && ("platform/" part[2]) in rank) return "platform/" part[2]
            return count > 1 ? "platform" : ""
        }
        return count > 1 ? part[1] : ""
    }
    {
        file = $0; sub(/:.*/, "", file)
        rest = substr($0, length(file) + 2)
        line = rest; sub(/:.*/, "", line)
        header = rest; sub(/^[^"<]*["<]/, "", header); sub(/[">].*$/, "", header)
        ++includes; files[file] = 1

        relative = file; sub(/^[^/]*\//, "", relative)
        if (file ~ /^(tests\/)?server\//) {
            own = "server"
        } else {
            own = layerOf(relative)
            if (file ~ /^tests\/platform\//) own = "platform"
            if (file ~ /^tests\/cluster\//) own = "app"  # the cluster tests run whole apps, as the app tests do
            if (own == "") next                      # a file at the top of tests/: no layer of its own
            if (!(own in rank)) {
                printf "%s: folder %s is not a layer; give it its place in scripts/check-layers.sh\n", file, own
                ++faults; next
            }
        }
        if (header ~ /(^|\/)\.\.\//) {
            printf "%s:%s: includes %s: reach other folders by their layer path, not by ..\n", file, line, header
            ++faults; next
        }
        target = layerOf(header)
        if (target == "" || !(target in rank) && target != "server") next   # same folder, or a library header
        if (own == "server") {
            if (!(target in serverAllows)) {
                printf "%s:%s: the server includes %s; it shares only %s\n", file, line, header, serverMay
                ++faults
            }
        } else if (target == "server" || rank[target] > rank[own]) {
            printf "%s:%s: %s includes %s, a layer above it\n", file, line, own, header
            ++faults
        }
    }
    END {
        if (faults) {
            printf "layers: %d include(s) break the order %s\n", faults, chain
            exit 1
        }
        printf "layers: %d includes in %d files follow %s\n", includes, length(files), chain
    }'
