#!/usr/bin/env bash
# Writes the MIDI files of this folder again from their scores, each with
# the program that engraves it:
#   ly_*.ly         LilyPond (Debian "lilypond"), its \midi output
#   ms_*.musicxml   MuseScore 3 (Debian "musescore3"), mscore3 -o NAME.mid
#   vrv_*.krn       Verovio (npm "verovio"), renderToMIDI of the Humdrum score
# Needs those programs, node and npm (Verovio is installed into a
# temporary folder). The files are committed: the tests never run this.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
verovio_version=6.3.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for score in ly_*.ly; do
  name=${score%.ly}
  lilypond --loglevel=WARNING --output="$work/$name" "$score"
  mv "$work/$name.midi" "$name.mid"
done

for score in ms_*.musicxml; do
  if ! QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
      mscore3 -o "$work/${score%.musicxml}.mid" "$score" >"$work/mscore3.log" 2>&1; then
    cat "$work/mscore3.log" >&2
    exit 1
  fi
  mv "$work/${score%.musicxml}.mid" "${score%.musicxml}.mid"
done

npm install --silent --prefix "$work/npm" "verovio@$verovio_version" >/dev/null
cat >"$work/npm/render.mjs" <<'SCRIPT'
import fs from 'node:fs';
import createVerovioModule from 'verovio/wasm-hum';
import { VerovioToolkit } from 'verovio/esm';
const toolkit = new VerovioToolkit(await createVerovioModule());
const [input, output] = process.argv.slice(2);
if (!toolkit.loadData(fs.readFileSync(input, 'utf8'))) {
  console.error(`${input}: Verovio could not read it`);
  process.exit(1);
}
fs.writeFileSync(output, Buffer.from(toolkit.renderToMIDI(), 'base64'));
SCRIPT
for score in vrv_*.krn; do
  node "$work/npm/render.mjs" "$here/$score" "$here/${score%.krn}.mid"
done
