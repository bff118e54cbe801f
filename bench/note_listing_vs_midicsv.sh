#!/usr/bin/env bash
# note_listing_vs_midicsv.sh MIDIDUMP FILE [ROUNDS] [CORE]: times
# `mididump --notes FILE` against `midicsv FILE` (Debian package midicsv),
# output to /dev/null, in alternating rounds on one core, and prints each
# one's best and median wall time and the median of the rounds' ratios. A
# single pair of runs says little on a shared machine: a run that meets
# memory the host has taken back is several times slower.
set -euo pipefail
mididump="$1"
file="$2"
rounds="${3:-11}"
core="${4:-0}"
command -v midicsv >/dev/null || { echo "midicsv is not installed" >&2; exit 1; }

milliseconds() {
  local start end
  start=$(date +%s%N)
  taskset -c "$core" "$@" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() {
  sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

converter=()
listing=()
ratios=()
for ((round = 0; round < rounds; ++round)); do
  c=$(milliseconds midicsv "$file")
  l=$(milliseconds "$mididump" --notes "$file")
  converter+=("$c")
  listing+=("$l")
  ratios+=("$(awk -v l="$l" -v c="$c" 'BEGIN {printf "%.3f", l / c}')")
done
report() {
  local name="$1"
  shift
  printf '%s: best %s ms, median %s ms\n' "$name" \
    "$(printf '%s\n' "$@" | sort -n | head -n 1)" "$(printf '%s\n' "$@" | median)"
}
report "midicsv" "${converter[@]}"
report "mididump --notes" "${listing[@]}"
printf 'mididump / midicsv, median of %d rounds: %s\n' "$rounds" \
  "$(printf '%s\n' "${ratios[@]}" | median)"
