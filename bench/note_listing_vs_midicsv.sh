#!/usr/bin/env bash
# note_listing_vs_midicsv.sh MIDIDUMP FILE... [ROUNDS] [CORE]: times
# `mididump --notes FILE` against `midicsv FILE` (Debian package midicsv),
# output to /dev/null, in alternating rounds on one core, for each file in
# every round, and prints per file each one's best and median wall time, the
# median of the rounds' ratios and, after the rounds, each one's peak
# resident memory. A single pair of runs says little on a shared machine: a
# run that meets memory the host has taken back is several times slower.
# For instance both files of make_smf_bench_file:
#   make_smf_bench_file /tmp/grid.mid 10
#   make_smf_bench_file --played /tmp/played.mid 10
#   note_listing_vs_midicsv.sh build-rel/tools/mididump /tmp/grid.mid /tmp/played.mid 11 2
set -euo pipefail
mididump="$1"
shift
files=()
while (($# > 0)) && ! [[ "$1" =~ ^[0-9]+$ ]]; do
  files+=("$1")
  shift
done
((${#files[@]} > 0)) || { echo "usage: $0 MIDIDUMP FILE... [ROUNDS] [CORE]" >&2; exit 1; }
rounds="${1:-11}"
core="${2:-0}"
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

# Per file, the rounds' times as space-separated lists.
declare -A converter listing ratios
for ((round = 0; round < rounds; ++round)); do
  for file in "${files[@]}"; do
    c=$(milliseconds midicsv "$file")
    l=$(milliseconds "$mididump" --notes "$file")
    converter[$file]+="$c "
    listing[$file]+="$l "
    ratios[$file]+="$(awk -v l="$l" -v c="$c" 'BEGIN {printf "%.3f", l / c}') "
  done
done
report() {
  local name="$1"
  shift
  printf '  %s: best %s ms, median %s ms\n' "$name" \
    "$(printf '%s\n' "$@" | sort -n | head -n 1)" "$(printf '%s\n' "$@" | median)"
}
peak() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M taskset -c "$core" "$@" 2>&1 >/dev/null | tail -n 1
  else
    echo "?"
  fi
}
for file in "${files[@]}"; do
  echo "$file ($(stat -c %s "$file") bytes):"
  # shellcheck disable=SC2086
  report "midicsv" ${converter[$file]}
  # shellcheck disable=SC2086
  report "mididump --notes" ${listing[$file]}
  # shellcheck disable=SC2086
  printf '  mididump / midicsv, median of %d rounds: %s\n' "$rounds" \
    "$(printf '%s\n' ${ratios[$file]} | median)"
  printf '  peak resident memory: midicsv %s kB, mididump --notes %s kB\n' \
    "$(peak midicsv "$file")" "$(peak "$mididump" --notes "$file")"
done
