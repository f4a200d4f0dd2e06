#!/usr/bin/env bash
# The native build's pictures and sounds as the page packs them: each WAV sound re-encoded as IMA ADPCM
# (a quarter of the bytes, and a sixth of them gzipped; SDL's WAV reader plays it), everything else as it
# is. The folder is made beside OUT and moved in whole.
#
#   scripts/web/pack_assets.sh ASSETS_DIR OUT_DIR [SOX]
set -euo pipefail
in="$1"
out="$2"
sox="${3:-sox}"
rm -rf "$out.new"
mkdir -p "$out.new"
(cd "$in" && find . -type f) | while read -r file; do
    mkdir -p "$out.new/$(dirname "$file")"
    if [[ "$file" == *.wav ]]; then
        "$sox" "$in/$file" -e ima-adpcm "$out.new/$file"
    else
        cp "$in/$file" "$out.new/$file"
    fi
done
rm -rf "$out"
mv "$out.new" "$out"
