#!/usr/bin/env bash
# A program's --help (which its manual page is made from) and the option tables of its doc must name the
# same options, so neither can drift from the other.
#
#   tests/scripts/options_docs_test.sh PROGRAM DOC.md
set -uo pipefail
program="$1"
doc="$2"

# The options --help lists: its lines that start with an option.
from_help="$("$program" --help | sed -n 's/^ \{1,\}\(--[a-z][a-z0-9-]*\).*/\1/p' | sort -u)"
# The options in the first cell of the doc's table rows.
from_doc="$(grep '^| `--' "$doc" | cut -d'|' -f2 | grep -o -- '--[a-z][a-z0-9-]*' | sort -u)"

if [[ -z "$from_help" || -z "$from_doc" ]]; then
    echo "FAILED: no options read (--help: ${from_help:-none}; $doc: ${from_doc:-none})"
    exit 1
fi
only_help="$(comm -23 <(echo "$from_help") <(echo "$from_doc"))"
only_doc="$(comm -13 <(echo "$from_help") <(echo "$from_doc"))"
if [[ -n "$only_help" || -n "$only_doc" ]]; then
    [[ -z "$only_help" ]] || echo "FAILED: in $(basename "$program") --help but not in $doc:" $only_help
    [[ -z "$only_doc" ]] || echo "FAILED: in $doc but not in $(basename "$program") --help:" $only_doc
    exit 1
fi
echo "ok: $(basename "$program") --help and $doc name the same $(wc -l <<<"$from_help") options"
