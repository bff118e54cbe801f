// The articulation marks at a chord: each kind is looked for in its bands
// above and below the chord box, in a fixed order, and kept as mark bits
// with their rectangles in the stem.
#include <algorithm>
#include <bit>

#include "options/option_ids.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"

using namespace nv::recognition;

namespace {

// Each finder's pair of bits: the first takes the finder's first
// rectangle, the second its other one. Some finders start from the middle
// column of the chord box.
struct TChordMarkFinder {
  int (CRecogEngine::*find)(const TChordMarkQuery&, TShortRect*, TShortRect*) const;
  int first, second;
  bool fromMiddle = false;
};
// In the order they are looked for: the fermata first, then (with their
// option) the bowings, the accents and the tenuto; the staccato last, and
// only under no fermata.
constexpr TChordMarkFinder kFermataFinder{&CRecogEngine::FindChordMarksB, kMarkFermataAbove,
                                          kMarkFermataBelow, true};
constexpr TChordMarkFinder kBowingFinder{&CRecogEngine::FindChordMarksA, 0x2, 0x1, true};
constexpr TChordMarkFinder kAccentFinders[] = {
    {&CRecogEngine::FindChordMarksC, 0x10, 0x20, true},
    {&CRecogEngine::FindChordMarksD, 0x40, 0x80, true},
    {&CRecogEngine::FindChordMarksE, kMarkTenutoAbove, kMarkTenutoBelow},
};
constexpr TChordMarkFinder kStaccatoFinder{&CRecogEngine::FindChordMarksF, kMarkStaccatoAbove,
                                           kMarkStaccatoBelow};

// A mark's rectangle sits in the slot of its bit's index.
int SlotOfMark(int bit) {
  return std::countr_zero(static_cast<unsigned>(bit));
}

}  // namespace

int CRecogEngine::FindChordMarksF(const TChordMarkQuery& q, TShortRect* above,
                                  TShortRect* below) const {
  // A dot no smaller than d, ending more than d left of the band's right
  // edge. The staccato is drawn with the augmentation dot's glyph, a third
  // of a gap above the step three steps beyond the chord: on a 300 dpi page
  // with 2-pixel lines the dot measures 8 x 9 pixels and stands 21 to 30
  // rows above a head, where a window of the line weight alone (at most 7
  // pixels, 15 rows out) never sees it. So the dot may be as large as an
  // augmentation dot (0.7 gap), still too small for a head, and above the
  // chord it may lie up to two gaps out. Below a head on a line the dot is
  // drawn over the next staff line, which may cross it.
  const int u = q.u, least = std::max(4, (u + 4) / 8), reach = u + (u + 1) / 2;
  const int most = std::max(u - (u + 2) / 4, q.gap * 7 / 10);
  const TShortRect& chord = q.chord;
  int bits = 0;
  TShortRect band;
  band.Set(chord.left, chord.top - std::max(reach, 2 * q.gap), chord.right, chord.top);
  if (FindBlackSegment(band, q.profile, q.runs, least, most, least, above, true) != 0)
    bits |= kMarkStaccatoAbove;
  band.Set(chord.left, chord.bottom, chord.right, chord.bottom + reach);
  if (FindBlackSegment(band, q.profile, q.runs, least, most, least, below, true) != 0)
    bits |= kMarkStaccatoBelow;
  return bits;
}

TChordMarkQuery CRecogEngine::ChordMarkQuery(const CLocStaveParams& params, const TShortRect& box) {
  TChordMarkQuery q;
  const TStaveRecord* stave = params.GetStave();
  q.chord = box;
  if (!stave) return q;
  q.u = static_cast<int16_t>(stave->lineInk);
  q.wB = params.GetMeanA();
  q.gap = params.GetLineGap();
  const int x = (box.left + box.right) / 2;
  q.top = params.TopLineAt(x);
  q.bottom = q.top + params.GetHeight();
  q.profile = params.GetWorkBuffer(4);
  q.runs = params.GetWorkBuffer(5);
  return q;
}

int CLocStem::FindChordMarks(const CLocStaveParams& params) {
  marks = 0;
  if (!m_localizer || !params.GetStave()) return 0;
  const CRecogEngine& engine = m_localizer->Engine();
  const CRect box = UnionOf(headsRect, stemRect);
  TShortRect chord;
  chord.Set(box.left, box.top, box.right, box.bottom);
  const TChordMarkQuery q = CRecogEngine::ChordMarkQuery(params, chord);
  // With heads on both sides of the stem (a second) the box's middle column
  // is at the stem, and the marks are drawn over the heads left of it,
  // which end at the stem's right edge: a finder that starts from the
  // middle column looks there too, with the box of the same width moved.
  const int middle = (chord.left + chord.right) / 2, half = params.GetLineGap() / 2;
  const bool headsBothSides =
      headsRect.left < stemRect.left - half && headsRect.right > stemRect.right + half;
  TShortRect moved = chord;
  const int shift = (chord.left + stemRect.right) / 2 - middle;
  moved.left = static_cast<int16_t>(chord.left + shift);
  moved.right = static_cast<int16_t>(chord.right + shift);
  const TChordMarkQuery overHeads = CRecogEngine::ChordMarkQuery(params, moved);
  const auto run = [&](const TChordMarkFinder& finder) {
    TShortRect first, second;
    int bits = (engine.*finder.find)(q, &first, &second) & (finder.first | finder.second);
    if (headsBothSides && finder.fromMiddle && bits != (finder.first | finder.second)) {
      TShortRect otherFirst, otherSecond;
      const int more = (engine.*finder.find)(overHeads, &otherFirst, &otherSecond) & ~bits;
      if (more & finder.first) first = otherFirst;
      if (more & finder.second) second = otherSecond;
      bits |= more & (finder.first | finder.second);
    }
    if (bits & finder.first)
      markRect[SlotOfMark(finder.first)] = CRect(first.left, first.top, first.right, first.bottom);
    if (bits & finder.second)
      markRect[SlotOfMark(finder.second)] =
          CRect(second.left, second.top, second.right, second.bottom);
    marks |= bits;
  };
  run(kFermataFinder);
  if (engine.RecognitionOptions().IsSet(nv::opt::kRecogBowings)) run(kBowingFinder);
  for (const TChordMarkFinder& finder : kAccentFinders) run(finder);
  if ((marks & (kMarkFermataAbove | kMarkFermataBelow)) == 0) run(kStaccatoFinder);
  return marks != 0 ? 1 : 0;
}
