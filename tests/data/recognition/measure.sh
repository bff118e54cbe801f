#!/bin/sh
# Measures recognition on the whole corpus with the programs of the build
# folder given (default: build): every score drawn at 300 dpi clean, then
# worn with three seeds and turned by up to 2 degrees, turned clean by up
# to 3 degrees either way, drawn at 200 and 150 dpi, and with each wear of
# vazrender --wear (specks, blur, dark band, gray photo, JPEG), with the
# drawing options the table page-drawing.txt beside this script gives the
# page; recognised with the options page-options.txt gives it, and
# measured against the truth. Prints each page's table, then the sums per
# class for each kind of page (clean, worn, turned, dpi200, dpi150 and each
# wear kind).
set -e
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
for score in "$here"/*.vaz; do
  name=$(basename "$score" .vaz)
  options=$(awk -v name="$name" '$1 == name { $1 = ""; print }' "$here/page-options.txt")
  drawing=$(awk -v name="$name" '$1 == name { $1 = ""; print }' "$here/page-drawing.txt")
  for wear in "clean:" "worn:--degrade 1 --seed 1 --rotate 0.5" \
      "worn:--degrade 2 --seed 2 --rotate -1" "worn:--degrade 3 --seed 3 --rotate 2" \
      "turned:--rotate 0.5" "turned:--rotate -0.5" "turned:--rotate 1.5" "turned:--rotate -1.5" \
      "turned:--rotate 2.4" "turned:--rotate -2.4" "turned:--rotate 3" "turned:--rotate -3" \
      "dpi200:--dpi 200" "dpi150:--dpi 150" \
      "speck:--wear speck --seed 11" "blur:--wear blur --seed 12" "band:--wear band --seed 13" \
      "photo:--wear photo --seed 14" "jpeg:--wear jpeg --seed 15"; do
    kind=${wear%%:*}
    args=${wear#*:}
    # shellcheck disable=SC2086  # the options are words
    "$build/tools/vazrender/vazrender" "$score" -o "$work/page.tif" --truth "$work/page.truth" $drawing $args 2>/dev/null
    # shellcheck disable=SC2086  # the options are words
    "$build/tools/recognise/recognise" "$work/page.tif" $options -o "$work/page.vaz" >/dev/null 2>&1
    echo "== $name ${args:-clean}"
    "$build/tools/recogscore/recogscore" "$work/page.truth" "$work/page.vaz" | tee "$work/table" | tail -n +2
    tail -n +2 "$work/table" | sed "s/^/$kind /" >>"$work/all"
  done
done
echo "== corpus sums"
awk '{ k = $1 " " $2; t[k] += $3; f[k] += $4; r[k] += $5 }
  END { for (k in t) printf "%-14s truth %5d found %5d right %5d precision %.3f recall %.3f\n", k, t[k], f[k], r[k],
        f[k] ? r[k] / f[k] : 0, t[k] ? r[k] / t[k] : 0 }' "$work/all" | sort
