// The articulation marks at a chord: each kind is looked for in its bands
// above and below the chord box, in a fixed order, and kept as mark bits
// with their rectangles in the stem.
#include <algorithm>

#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"

using namespace nv::recognition;

namespace {

constexpr int kStaccatoAboveSlot = 10, kStaccatoBelowSlot = 11;

}  // namespace

int CRecogEngine::FindChordMarksF(const TShortRect& chord, int u, int16_t* profile, int16_t* runs, TShortRect* above,
                                  TShortRect* below) const {
  // A dot no smaller than d and no larger than u - (u + 2) / 4 each way,
  // ending more than d left of the band's right edge.
  const int reach = u + (u + 1) / 2, least = std::max(4, (u + 4) / 8), most = u - (u + 2) / 4;
  int bits = 0;
  TShortRect band;
  band.Set(chord.left, chord.top - reach, chord.right, chord.top);
  if (FindBlackSegment(band, profile, runs, least, most, least, above) != 0) bits |= kMarkStaccatoAbove;
  band.Set(chord.left, chord.bottom, chord.right, chord.bottom + reach);
  if (FindBlackSegment(band, profile, runs, least, most, least, below) != 0) bits |= kMarkStaccatoBelow;
  return bits;
}

int CLocStem::FindChordMarks(const CLocStaveParams& params) {
  marks = 0;
  const TStaveRecord* stave = params.GetStave();
  if (!m_localizer || !stave) return 0;
  const CRecogEngine& engine = m_localizer->Engine();
  const CRect box = UnionOf(headsRect, stemRect);
  TShortRect chord;
  chord.Set(box.left, box.top, box.right, box.bottom);
  const int u = static_cast<int16_t>(stave->lineInk);
  // The fermata, the bowings (with their option), the accents and the
  // tenuto come before the staccato; a chord with a fermata has no
  // staccato search.
  const bool fermata = (marks & (kMarkFermataAbove | kMarkFermataBelow)) != 0;
  if (!fermata) {
    TShortRect above, below;
    const int bits = engine.FindChordMarksF(chord, u, params.GetWorkBuffer(4), params.GetWorkBuffer(5), &above, &below);
    if (bits & kMarkStaccatoAbove) markRect[kStaccatoAboveSlot] = CRect(above.left, above.top, above.right, above.bottom);
    if (bits & kMarkStaccatoBelow) markRect[kStaccatoBelowSlot] = CRect(below.left, below.top, below.right, below.bottom);
    marks |= bits;
  }
  return marks != 0 ? 1 : 0;
}
