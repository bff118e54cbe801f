#!/usr/bin/env bash
# Writes the seed inputs of fuzz_foreign_page from the LilyPond scores beside
# this script: each score is engraved by LilyPond, its first page made a
# 1-bit Group 4 TIFF at 300 dpi by Ghostscript, and the page is put behind
# the header that tells the target how to cut, turn and wear it (see
# foreign_page_fuzz.cpp). Run it by hand when a score changes; the seeds
# are kept in the repository.
#   tests/fuzz/foreign_pages/make_seeds.sh [CORPUS_DIR]
# Needs lilypond and ghostscript (Debian packages lilypond, ghostscript).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../corpus/fuzz_foreign_page}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for score in courtesy repeats grand quartet; do
  lilypond -s -dno-point-and-click -o "$work/$score" "$here/$score.ly"
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r300 -dFirstPage=1 -dLastPage=1 \
    -o "$work/$score.tif" "$work/$score.pdf"
done

# One byte as printf's escape.
byte() { printf '\\x%02x' $(($1 & 255)); }
# Two bytes, high byte first.
share() { byte $(($1 >> 8)); byte "$1"; }

# seed NAME SCORE WEAR SEED TURN LEFT TOP RIGHT BOTTOM DPI FLAGS
# TURN in twentieths of a degree; the cut in 65536ths of the page.
seed() {
  local header
  header="$(byte "$3")$(byte "$4")$(byte $(($4 >> 8)))$(byte $(($4 >> 16)))$(byte $(($4 >> 24)))"
  header+="$(byte "$5")$(share "$6")$(share "$7")$(share "$8")$(share "$9")$(byte "${10}")$(byte "${11}")"
  mkdir -p "$out"
  { printf "$header"; cat "$work/$2.tif"; } >"$out/$1"
}

# The systems stand in the top quarter of each page. Each cut keeps one
# system, or part of one, so that an input is recognised quickly.
#    name                     score    wear seed turn left  top   right bottom dpi flags
seed courtesy_first_bars      courtesy 0    0    0    0     0     32768 59932  0   0
seed courtesy_line_end        courtesy 2    17   -30  32768 0     0     59932  0   0
seed courtesy_change_in_line  courtesy 1    4    10   0     10275 0     50589  0   0
seed repeats_upbeat           repeats  1    5    0    0     0     26214 59370  0   0
seed repeats_endings_stated   repeats  0    0    6    32768 0     0     59370  4   0
seed repeats_second_line_twice repeats 3    9    0    0     6165  32768 54330  0   1
seed grand_first_system_parts grand    1    3    16   0     0     32768 57129  0   2
seed grand_second_system      grand    0    0    -6   0     8407  0     48720  0   0
seed quartet_worn             quartet  2    23   36   0     0     32768 48720  0   0
