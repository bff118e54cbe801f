// node verovio_pages.cjs SCORE.musicxml FONT OUTDIR [FONTDIR]
// Engraves the MusicXML file with the Verovio toolkit in the music font
// FONT on A4 pages: OUTDIR/page-N.svg for each page. Verovio writes some
// glyphs (a metronome mark's note, the flat of a chord name) as text in
// its music font and embeds that font in each page; with FONTDIR the
// embedded fonts are written there as FAMILY.woff2, so that the
// rasteriser can be given them.
// VEROVIO_MODULE names the installed package's folder.
// Every note of a chord carries its own <beam> in our export, as MusicXML
// allows; Verovio's import drops chord notes so beamed ("Adding 'beam' to
// a 'chord'"), so the notes after a chord's first are given without it.
const fs = require('fs');
const path = require('path');
const verovio = require(process.env.VEROVIO_MODULE || 'verovio');

const [score, font, outDir, fontDir] = process.argv.slice(2);
if (!score || !font || !outDir) {
  console.error('usage: node verovio_pages.cjs SCORE.musicxml FONT OUTDIR [FONTDIR]');
  process.exit(2);
}

verovio.module.onRuntimeInitialized = () => {
  const toolkit = new verovio.toolkit();
  toolkit.setOptions({font, pageWidth: 2100, pageHeight: 2970, footer: 'auto', header: 'auto'});
  const chordNotesUnbeamed = fs.readFileSync(score, 'utf8').replace(
      /<note\b[^>]*>[\s\S]*?<\/note>/g,
      (note) => note.includes('<chord/>') ? note.replace(/\s*<beam\b[^>]*>[^<]*<\/beam>/g, '') : note);
  if (!toolkit.loadData(chordNotesUnbeamed)) {
    console.error(`verovio_pages: ${score} cannot be read`);
    process.exit(1);
  }
  fs.mkdirSync(outDir, {recursive: true});
  const pages = toolkit.getPageCount();
  for (let page = 1; page <= pages; ++page) {
    const svg = toolkit.renderToSVG(page);
    fs.writeFileSync(path.join(outDir, `page-${page}.svg`), svg);
    if (!fontDir) continue;
    const faces = /font-family:\s*'([^']+)';\s*src:\s*url\(data:[^;]*;charset=utf-8;base64,([A-Za-z0-9+/=]+)\)/g;
    for (const [, family, data] of svg.matchAll(faces)) {
      const file = path.join(fontDir, `${family}.woff2`);
      if (!fs.existsSync(file)) {
        fs.mkdirSync(fontDir, {recursive: true});
        fs.writeFileSync(file, Buffer.from(data, 'base64'));
      }
    }
  }
  console.log(pages);
};
