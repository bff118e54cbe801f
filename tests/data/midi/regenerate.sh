#!/usr/bin/env bash
# Writes the expected texts of the golden MIDI fixtures with the built
# mididump (review the diff: a text may only change where the reader or the
# model dump changed on purpose):
#   tests/data/midi/regenerate.sh BUILD_DIR           texts only
#   tests/data/midi/regenerate.sh BUILD_DIR --inputs  also writes the files
#                                                     anew (when adding one)
# FILE.dump holds the dump of a file that reads, FILE.notes its notes and
# FILE.warn its warning, if any; FILE.err the refusal of one that does not
# (exit status 2).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mididump="$1/tools/mididump/mididump"
[ "${2:-}" = "--inputs" ] && python3 "$here/make_fixtures.py" "$here"
for input in "$here"/*.mid "$here"/*.rmi; do
  base="${input%.*}"
  rm -f "$base.dump" "$base.notes" "$base.err" "$base.warn"
  status=0
  "$mididump" "$input" >"$base.dump" 2>"$base.stderr" || status=$?
  if [ "$status" -eq 2 ]; then
    rm -f "$base.dump"
    sed "s|^mididump: $input: ||" "$base.stderr" >"$base.err"
  else
    "$mididump" --notes "$input" >"$base.notes" 2>/dev/null
    [ -s "$base.stderr" ] && sed "s|^mididump: ||" "$base.stderr" >"$base.warn"
  fi
  rm -f "$base.stderr"
done
