#!/bin/sh
# Makes the corpus of pages other engravers draw and measures recognition
# on it:
#   tests/data/recognition/engraved/measure.sh BUILD_DIR [WORK_DIR]
# Every source score (the corpus scores in the folder above and the
# scores beside this script) is written as MusicXML by scoreconv, checked
# against the MusicXML 1.1 DTD when the validator is at hand, and engraved
# on A4 by Verovio in the fonts Leipzig, Bravura, Leland, Gootville and
# Petaluma, by LilyPond and by MuseScore 3, at 300 dpi. pagewear makes the
# pages bilevel with the program's own threshold, clean, worn at the levels and
# turns of ../measure.sh, turned up to 3 degrees either way, scanned at 200
# and 150 dpi, and with the wears of pagewear --wear, whose band and photo
# pages stay gray (see wear_args), into one TIFF per score; recognise reads
# them with its defaults, and recogscore --source compares the result
# with the source score. Prints, per engraving and wear, the sums of the
# classes note, barline, clef, key and time, the mean note F1 of the
# scores, and the pages that failed or crashed. MuseScore 3 and the
# Petaluma font are kept out of every tuning step: their lines are the
# honest figures.
# The engravers are installed when missing (Debian packages lilypond,
# musescore3, librsvg2-bin and woff2 as root; the npm package verovio in
# NV_ENGRAVER_CACHE, by default ~/.cache/notevander-engravers). Pages and
# results stay in WORK_DIR when it is given. NV_JOBS scores run at once
# (default 3); NV_ENGRAVINGS and NV_WEARS choose fewer engravings and
# wears by name, NV_SOURCES fewer sources by a pattern of their names.
set -e
here=$(cd "$(dirname "$0")" && pwd)

engravings_all="verovio-Leipzig verovio-Bravura verovio-Leland verovio-Gootville verovio-Petaluma lilypond musescore3"
wears_all="clean light medium heavy turn+0.5 turn-0.5 turn+1.5 turn-1.5 turn+2.4 turn-2.4 turn+3 turn-3
  dpi200 dpi150 speck blur band photo jpeg"

# The pagewear options of a wear: a page as scanners and copiers change
# it. Every one is the same page from run to run (fixed seeds); a new kind
# of page is one more case here and one more name in wears_all.
wear_args() {
  case $1 in
    clean) echo "" ;;
    light) echo "--degrade 1 --seed 1 --rotate 0.5" ;;
    medium) echo "--degrade 2 --seed 2 --rotate -1" ;;
    heavy) echo "--degrade 3 --seed 3 --rotate 2" ;;
    # The heavy wear alone, not turned, with the seed named (not in
    # wears_all: asked for by NV_WEARS, e.g. "worn-s3 worn-s4 worn-s5", to
    # tell what the wear costs from what the turn costs).
    worn-s*) echo "--degrade 3 --seed ${1#worn-s}" ;;
    # What scanners, copiers and cameras do to a page beyond wear: specks,
    # a blur that breaks thin strokes, a copier's dark band, a gray
    # photograph lit unevenly, a JPEG made bilevel.
    speck) echo "--wear speck --seed 11" ;;
    blur) echo "--wear blur --seed 12" ;;
    band) echo "--wear band --seed 13" ;;
    photo) echo "--wear photo --seed 14" ;;
    jpeg) echo "--wear jpeg --seed 15" ;;
    # Fed into the scanner at an angle, counter-clockwise for a positive one.
    turn*) echo "--rotate ${1#turn}" ;;
    # Scanned at a lower resolution.
    dpi*) echo "--resample ${1#dpi}" ;;
    *) echo "measure.sh: no wear $1" >&2; exit 1 ;;
  esac
}

# One source: its MusicXML, its engravings, and each engraving read at
# every wear. Run as: measure.sh --one BUILD WORK SOURCE
if [ "$1" = "--one" ]; then
  build=$2 work=$3 source=$4
  name=$(basename "$source" .vaz)
  dir="$work/$name"
  mkdir -p "$dir"
  xml="$dir/$name.musicxml"
  if ! "$build/tools/scoreconv/scoreconv" "$source" "$xml" >"$dir/scoreconv.log" 2>&1; then
    echo "$name: scoreconv failed" >&2
    exit 0
  fi
  validator=${NV_MUSICXML_VALIDATE:-$here/../../musicxml-1.1/validate}
  if [ -x "$validator" ] && ! "$validator" "$xml" >"$dir/validate.log" 2>&1; then
    echo "$name: the MusicXML export is not valid (see $dir/validate.log)" >&2
  fi
  for engraving in ${NV_ENGRAVINGS:-$engravings_all}; do
    pages="$dir/$engraving"
    rm -rf "$pages"
    mkdir -p "$pages"
    case $engraving in
      verovio-*)
        font=${engraving#verovio-}
        VEROVIO_MODULE="$cache/node_modules/verovio" node "$here/verovio_pages.cjs" "$xml" "$font" "$pages" \
          "$cache/fonts" >"$pages/log" 2>&1 || true
        # Glyphs Verovio writes as text need its fonts installed.
        for woff in "$cache"/fonts/*.woff2; do
          [ -f "$woff" ] || continue
          family=$(basename "$woff" .woff2)
          if ! fc-list : family | grep -qx "$family"; then
            mkdir -p "$HOME/.local/share/fonts"
            woff2_decompress "$woff" >/dev/null 2>&1
            for f in "${woff%.woff2}".ttf "${woff%.woff2}".otf; do
              [ -f "$f" ] && cp "$f" "$HOME/.local/share/fonts/"
            done
            fc-cache -f >/dev/null 2>&1
          fi
        done
        for svg in "$pages"/page-*.svg; do
          [ -f "$svg" ] || continue
          # No page whose text font is missing: its glyphs would be boxes.
          for family in $(grep -o 'font-family="[^",]*' "$svg" | sed 's/font-family="//' | sort -u); do
            case $family in Times|serif|sans-serif) continue ;; esac
            if ! fc-list : family | grep -qx "$family"; then
              echo "$name $engraving: font $family missing, page left out" >&2
              rm -f "$svg"
            fi
          done
          [ -f "$svg" ] && rsvg-convert --width 2480 --keep-aspect-ratio -b white "$svg" -o "${svg%.svg}.png"
        done ;;
      lilypond)
        (cd "$pages" && musicxml2ly -o score.ly "$xml" >log 2>&1 &&
          lilypond --png -dresolution=300 -o score score.ly >>log 2>&1) || true ;;
      musescore3)
        QT_QPA_PLATFORM=offscreen mscore3 -r 300 -o "$pages/score.png" "$xml" >"$pages/log" 2>&1 || true ;;
    esac
    # Pages in their order: page-2 before page-10.
    list=$(ls -v "$pages"/*.png 2>/dev/null || true)
    if [ -z "$list" ]; then
      echo "$name $engraving: no pages engraved (see $pages/log)" >&2
      continue
    fi
    for wear in ${NV_WEARS:-$wears_all}; do
      tif="$pages/$wear.tif"
      # shellcheck disable=SC2086  # the page list and the options are words
      "$build/tools/vazrender/pagewear" $list $(wear_args "$wear") -o "$tif"
      status=0
      timeout 300 "$build/tools/recognise/recognise" "$tif" -o "$pages/$wear.vaz" >"$pages/$wear.log" 2>&1 || status=$?
      if [ $status -ne 0 ]; then
        echo "$engraving $wear $name failed $status" >>"$work/failures"
        # Status 3: the score was written without the pages that failed.
        [ $status -eq 3 ] || continue
      fi
      "$build/tools/recogscore/recogscore" --source "$source" "$pages/$wear.vaz" | tail -n +2 |
        sed "s/^/$engraving $wear $name /" >>"$work/results.$name"
    done
  done
  exit 0
fi

build=$(cd "${1:-build}" && pwd)
if [ -n "$2" ]; then
  mkdir -p "$2"
  work=$(cd "$2" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
cache=${NV_ENGRAVER_CACHE:-$HOME/.cache/notevander-engravers}
export cache

missing=""
for tool in lilypond:lilypond musicxml2ly:lilypond mscore3:musescore3 rsvg-convert:librsvg2-bin \
    woff2_decompress:woff2 node:nodejs npm:npm fc-list:fontconfig; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || missing="$missing ${tool#*:}"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "measure.sh: install the Debian packages$missing" >&2
    exit 1
  fi
  apt-get update >/dev/null
  # shellcheck disable=SC2086  # the package names are words
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing >/dev/null
fi
if [ ! -d "$cache/node_modules/verovio" ]; then
  mkdir -p "$cache"
  npm install --prefix "$cache" --no-audit --no-fund verovio >/dev/null
fi

rm -f "$work"/results.* "$work/failures"
touch "$work/failures"
ls "$here"/../*.vaz "$here"/*.vaz | grep -E "${NV_SOURCES:-.}" |
  xargs -P "${NV_JOBS:-3}" -I{} sh "$0" --one "$build" "$work" {}
cat "$work"/results.* >"$work/results" 2>/dev/null || true

echo "== per engraving and wear (sums over the scores; note F1 mean of the scores)"
awk '{ k = $1 " " $2; c = $4; t[k, c] += $5; f[k, c] += $6; r[k, c] += $7; keys[k] = 1
       if (c == "note") { p = $6 ? $7 / $6 : 0; q = $5 ? $7 / $5 : 0; s[k] += p + q ? 2 * p * q / (p + q) : 0; n[k]++ } }
  function f1(k, c) { p = f[k, c] ? r[k, c] / f[k, c] : 0; q = t[k, c] ? r[k, c] / t[k, c] : 0; return p + q ? 2 * p * q / (p + q) : 0 }
  END { printf "%-18s %-7s %6s %6s %6s %6s %6s %6s %6s %6s\n", "engraving", "wear", "scores", "note", "mean", "recall", "barline", "clef", "key", "time"
        for (k in keys) { split(k, a, " ")
          printf "%-18s %-7s %6d %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f\n", a[1], a[2], n[k], f1(k, "note"), s[k] / n[k],
            t[k, "note"] ? r[k, "note"] / t[k, "note"] : 0, f1(k, "barline"), f1(k, "clef"), f1(k, "key"), f1(k, "time") } }' \
  "$work/results" | sort
echo "== failed or crashed (engraving, wear, score, exit status)"
cat "$work/failures"
echo "== worst scores (engraving, wear, score, note F1)"
awk '$4 == "note" { p = $6 ? $7 / $6 : 0; q = $5 ? $7 / $5 : 0; printf "%s %s %s %.3f\n", $1, $2, $3, p + q ? 2 * p * q / (p + q) : 0 }' \
  "$work/results" | sort -k4 -n | head -20
