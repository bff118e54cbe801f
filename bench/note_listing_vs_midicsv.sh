#!/usr/bin/env bash
# note_listing_vs_midicsv.sh MIDIDUMP FILE... [ROUNDS] [CORE]: times
# `mididump --notes FILE` against `midicsv FILE` (Debian package midicsv),
# output to /dev/null, in alternating rounds on one core, for each file in
# every round, and prints per file each one's best and median wall time and
# processor time (user + system), the medians of the rounds' ratios of both,
# and each one's peak resident memory and page faults (of the median round).
# A single pair of runs says little on a shared machine: a run that meets
# memory the host has taken back is several times slower, and a busy machine
# stretches wall time where processor time and faults stay.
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
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is not installed" >&2; exit 1; }

# One run: "wall_ms cpu_ms peak_kB faults", from /usr/bin/time.
measure() {
  local stats
  stats=$(mktemp)
  /usr/bin/time -f '%e %U %S %M %R' -o "$stats" taskset -c "$core" "$@" >/dev/null
  awk '{printf "%d %d %d %d\n", $1 * 1000, ($2 + $3) * 1000, $4, $5}' "$stats"
  rm -f "$stats"
}

median() {
  sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# Per file, the rounds' figures as space-separated lists.
declare -A cWall cCpu cPeak cFaults lWall lCpu lPeak lFaults wallRatios cpuRatios
for ((round = 0; round < rounds; ++round)); do
  for file in "${files[@]}"; do
    read -r cw cc cp cf < <(measure midicsv "$file")
    read -r lw lc lp lf < <(measure "$mididump" --notes "$file")
    cWall[$file]+="$cw "
    cCpu[$file]+="$cc "
    cPeak[$file]+="$cp "
    cFaults[$file]+="$cf "
    lWall[$file]+="$lw "
    lCpu[$file]+="$lc "
    lPeak[$file]+="$lp "
    lFaults[$file]+="$lf "
    wallRatios[$file]+="$(awk -v l="$lw" -v c="$cw" 'BEGIN {printf "%.3f", l / (c > 0 ? c : 1)}') "
    cpuRatios[$file]+="$(awk -v l="$lc" -v c="$cc" 'BEGIN {printf "%.3f", l / (c > 0 ? c : 1)}') "
  done
done
best() { printf '%s\n' "$@" | sort -n | head -n 1; }
middle() { printf '%s\n' "$@" | median; }
report() {
  local name="$1" wall="$2" cpu="$3" peak="$4" faults="$5"
  # shellcheck disable=SC2086
  printf '  %s: wall best %s ms, median %s ms; processor (user+sys) best %s ms, median %s ms; peak %s kB, %s page faults (medians)\n' \
    "$name" "$(best $wall)" "$(middle $wall)" "$(best $cpu)" "$(middle $cpu)" \
    "$(middle $peak)" "$(middle $faults)"
}
for file in "${files[@]}"; do
  echo "$file ($(stat -c %s "$file") bytes):"
  report "midicsv" "${cWall[$file]}" "${cCpu[$file]}" "${cPeak[$file]}" "${cFaults[$file]}"
  report "mididump --notes" "${lWall[$file]}" "${lCpu[$file]}" "${lPeak[$file]}" "${lFaults[$file]}"
  # shellcheck disable=SC2086
  printf '  mididump / midicsv, medians of %d rounds: wall %s, processor %s\n' "$rounds" \
    "$(middle ${wallRatios[$file]})" "$(middle ${cpuRatios[$file]})"
done
