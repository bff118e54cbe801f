#!/usr/bin/env bash
# Regenerates the expected dumps of the golden VAZ files with the built
# vazdump (review the diff: a dump may only change where the model grew).
#   tests/data/vaz/regenerate.sh BUILD_DIR           dumps only
#   tests/data/vaz/regenerate.sh BUILD_DIR --inputs  also writes the inputs anew
#                                                    (only when adding a file)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
vazdump="$1/tools/vazdump/vazdump"
if [ "${2:-}" = "--inputs" ]; then
  python3 "$here/make_golden.py" "$here"
  "$1/tests/tools/make_legacy_vaz" "$here"
  # Saved twice: the first save writes the parts in score order, the second
  # numbers them in that order too, after which a save changes nothing.
  "$vazdump" --resave "$here/golden-528.vaz" "$here/golden-530.vaz"
  "$vazdump" --resave "$here/golden-530.vaz" "$here/golden-530.vaz"
fi
for input in "$here"/golden-*.vaz; do
  "$vazdump" --model "$input" > "${input%.vaz}.dump"
done
