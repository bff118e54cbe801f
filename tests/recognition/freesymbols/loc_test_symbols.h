#pragma once
// Records of found symbols made by hand for the localiser's tests: a chord
// and a beam line, as the stem and beam searches would leave them.
#include "recognition/shapes/beam_piece.h"
#include "recognition/shapes/loc_stem.h"

namespace nv::test {

// A one-head chord: a filled head centred at (cx, cy) and a stem up from
// its right side.
inline CLocStem ChordWithStemUp(int cx, int cy) {
  CLocStem stem;
  stem.noteCount = 1;
  CLocNote& head = stem.notes[0];
  head.position = 131;
  head.filled = 1;
  head.keep = 1;
  head.headRect = CRect(cx - 11, cy - 9, cx + 11, cy + 9);
  stem.stemRect = CRect(cx + 8, cy - 70, cx + 11, cy);
  stem.UpdateChordRect(true);
  return stem;
}

// One beam line from (x0, y0) to (x1, y1).
inline TLocBeamPiece BeamLine(int x0, int y0, int x1, int y1, int thickness) {
  TLocBeamPiece p;
  p.present = 1;
  p.x0 = x0, p.y0 = y0, p.x1 = x1, p.y1 = y1;
  p.thickness = thickness;
  p.lineCount = 1;
  return p;
}

}  // namespace nv::test
