/*
 * Finds symbols in a page image by cutting it into boxes of ink and trying classifiers on them.
 * Run walks the staves and the gaps around them; CutZone, CutRows and CutRowColumns narrow each
 * zone to small boxes, and MergeBox joins the touching ones in m_boxes. ClassifyBoxes then offers
 * them to the classifiers enabled by m_flags and may retry neighbouring pairs as one symbol.
 * Cutting has to finish before classification starts, because a later zone can still enlarge or
 * move a box, while classification relies on stable indices and marks used boxes as taken.
 */
#include "recognition/freesymbols/lost_localizer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "options/option_ids.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/dynamics_classifier.h"
#include "recognition/freesymbols/free_symbol_classifier.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_exc.h"
#include "recognition/shapes/rest_classifier.h"
#include "recognition/staffsigns/loc_stem_groups.h"
#include "recognition/staffsigns/loc_stem_store.h"

using namespace nv::recognition;

namespace {

// A rise of the column profile that may start a symbol.
constexpr int kLeastRise = 4;
// The merge pass joins neighbours whose union fits in this many mean line
// gaps each way.
constexpr int kMergeGaps = 4;

int TopLineOf(const TStaveSample& sample) {
  return sample.y[0];
}
int BottomLineOf(const TStaveSample& sample) {
  return sample.y[kStaffLines - 1];
}
int StaveHeight(const TStaveRecord& stave) {
  return BottomLineOf(stave.First()) - TopLineOf(stave.First());
}

bool ContainsPoint(const TShortRect& r, int x, int y) {
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

bool Inside(const TShortRect& inner, const TShortRect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

TShortRect UnionOf(const TShortRect& a, const TShortRect& b) {
  TShortRect out;
  out.Set(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom));
  return out;
}

}  // namespace

CLocLostLocalizer::CLocLostLocalizer(const CRunImage& image, const TStaveTable& table,
                                     CLocPageLocalizer& localizer, CLocStemGroups* stemGroups)
    : m_image(image), m_table(table), m_localizer(localizer), m_stemGroups(stemGroups) {
  m_boxes.reserve(1000);
}

// Zeroes the first n entries and returns a pointer into the buffer, which a later call on the same
// buffer may invalidate by resizing. Nested cutting steps therefore need a buffer of their own.
int16_t* CLocLostLocalizer::Profile(std::vector<int16_t>& buffer, int n) {
  if (buffer.size() < static_cast<size_t>(n)) buffer.resize(static_cast<size_t>(n));
  std::fill(buffer.begin(), buffer.begin() + n, int16_t{0});
  return buffer.data();
}

void CLocLostLocalizer::Run() {
  // Without staves there is no line gap to measure the boxes by.
  const int staves = std::min(m_table.count, kMaxStaves);
  if (staves <= 0) return;
  const int width = m_image.Width(), height = m_image.Height();
  const auto clampX = [width](int x) { return std::clamp(x, 0, width); };
  const auto clampY = [height](int y) { return std::clamp(y, 0, height); };
  // Even k are gaps and odd k are staves: with two staves, 0 is the area above the first, 1 the
  // first stave, 2 the gap between, 3 the second stave and 4 the area below. Stave zones reach
  // half a stave height beyond the outer lines and so overlap the gaps; touching boxes from both
  // are joined by MergeBox.
  for (int k = 0; k <= 2 * staves; ++k) {
    TShortRect zone;
    int limit = 0;
    if (k % 2 == 1) {
      if (!(m_flags & kLostStaveZones)) continue;
      const TStaveRecord& s = m_table.records[k / 2];
      const int h = StaveHeight(s);
      zone.Set(clampX(s.left), clampY(std::min(TopLineOf(s.First()), TopLineOf(s.Last())) - h / 2),
               clampX(s.right),
               clampY(std::max(BottomLineOf(s.First()), BottomLineOf(s.Last())) + h / 2));
      limit = h / 2;
    } else {
      if (!(m_flags & kLostGapZones)) continue;
      if (k == 0) {
        const TStaveRecord& s = m_table.records[0];
        zone.Set(clampX(s.left), 0, clampX(s.right),
                 clampY(std::min(TopLineOf(s.First()), TopLineOf(s.Last()))));
        limit = StaveHeight(s) / 2;
      } else if (k == 2 * staves) {
        const TStaveRecord& s = m_table.records[staves - 1];
        zone.Set(clampX(s.left), clampY(std::max(BottomLineOf(s.First()), BottomLineOf(s.Last()))),
                 clampX(s.right), height);
        limit = StaveHeight(s) / 2;
      } else {
        const TStaveRecord& above = m_table.records[k / 2 - 1];
        const TStaveRecord& below = m_table.records[k / 2];
        zone.Set(clampX(std::min(above.left, below.left)),
                 clampY(std::min(BottomLineOf(above.First()), BottomLineOf(above.Last()))),
                 clampX(std::max(above.right, below.right)),
                 clampY(std::max(TopLineOf(below.First()), TopLineOf(below.Last()))));
        limit = (StaveHeight(above) + StaveHeight(below)) / 2 / 2;
      }
    }
    CutZone(zone, limit);
  }
  ClassifyBoxes();
}

// Adds up each run of steps with the same sign into one entry, so that a gradual edge counts like
// a sharp one. A rise is kept at its first entry and a fall at its last: 2, 3, 0, -1, -4 becomes
// 5, 0, 0, 0, -5.
void CLocLostLocalizer::MergeDifferenceRuns(int16_t* d, int n) {
  for (int i = 0; i < n;) {
    if (d[i] == 0) {
      ++i;
      continue;
    }
    const bool rising = d[i] > 0;
    int sum = 0, j = i;
    for (; j < n && d[j] != 0 && (d[j] > 0) == rising; ++j) {
      sum += d[j];
      d[j] = 0;
    }
    d[rising ? i : j - 1] = static_cast<int16_t>(sum);
    i = j;
  }
}

// A segment has to start above the level but goes on while counts equal it, so thin spots do not
// split it. With level 1, the counts 0, 1, 3, 1, 2, 0 give start 2 and end 5. When nothing is
// left, start and the result are both n.
int CLocLostLocalizer::FindSegment(const int16_t* counts, int from, int n, int level, int& start) {
  start = from;
  while (start < n && counts[start] <= level) ++start;
  if (start >= n) return start = n;
  int end = start + 1;
  while (end < n && counts[end] >= level) ++end;
  return end;
}

template <class Next>
void CLocLostLocalizer::CutRows(const TShortRect& rect, std::vector<int16_t>& buffer, Next next) {
  const int n = rect.Height();
  int mn = 0, mx = 0, mean = 0;
  int16_t* rows = Profile(buffer, n);
  m_image.GetRowProfile(rect, &mn, &mx, &mean, rows);
  for (int from = 0, start = 0; from < n;) {
    const int end = FindSegment(rows, from, n, 1, start);
    if (start >= n) break;
    TShortRect segment;
    segment.Set(rect.left, rect.top + start, rect.right, rect.top + end);
    next(segment);
    from = end;
  }
}

void CLocLostLocalizer::CutZone(const TShortRect& zone, int widthLimit) {
  if (zone.IsEmpty()) return;
  const int n = zone.Width();
  int mn = 0, mx = 0, mean = 0;
  int16_t* p = Profile(m_work, n + 1);
  m_image.GetColumnProfile(zone, &mn, &mx, &mean, p);
  // Differences in place: each entry becomes the step to the next column.
  for (int i = 0; i + 1 < n; ++i) p[i] = static_cast<int16_t>(p[i + 1] - p[i]);
  p[n - 1] = 0;
  MergeDifferenceRuns(p, n);
  for (int i = 0; i < n;) {
    if (p[i] < kLeastRise) {
      ++i;
      continue;
    }
    const int start = i;
    // Looks for the fall that brings the running sum closest to zero, where the profile is back
    // near its height before the rise. The first of equal falls wins. Without a fall inside
    // widthLimit, cut stays at start and no band is cut.
    int cut = start, best = INT_MAX, sum = p[start];
    for (int j = start + 1; j < n && j - start < widthLimit; ++j) {
      sum += p[j];
      if (p[j] < 0 && std::abs(sum) < std::abs(best)) {
        best = sum;
        cut = j;
      }
    }
    if (cut - start > 1) {
      TShortRect band;
      band.Set(zone.left + start, zone.top, zone.left + cut, zone.bottom);
      CutRows(band, m_rowsA, [this](const TShortRect& rows) { CutRowColumns(rows); });
    }
    // Resumes just past the middle of the band, so a symbol starting in its second half can get a
    // band of its own: start 10 and cut 20 continue at 17. The added 2 keeps the loop moving when
    // cut equals start.
    i = (start + cut) / 2 + 2;
  }
}

void CLocLostLocalizer::CutRowColumns(const TShortRect& rect) {
  const int n = rect.Width();
  int mn = 0, mx = 0, mean = 0;
  int16_t* columns = Profile(m_columnsB, n);
  m_image.GetColumnProfile(rect, &mn, &mx, &mean, columns);
  for (int from = 0, start = 0; from < n;) {
    // The level is two above the band's lowest column count, so ink running through the whole
    // width, such as a staff line, does not join the pieces. With a lowest count of 3, a piece
    // starts at 6 and lasts while the count is at least 5.
    const int end = FindSegment(columns, from, n, mn + 2, start);
    if (start >= n) break;
    TShortRect piece;
    piece.Set(rect.left + start, rect.top, rect.left + end, rect.bottom);
    CutRows(piece, m_rowsC, [this](const TShortRect& box) { MergeBox(box); });
    from = end;
  }
}

bool CLocLostLocalizer::BoxesTouch(const TShortRect& a, const TShortRect& b) {
  const auto cornerIn = [](const TShortRect& r, const TShortRect& in) {
    return ContainsPoint(in, r.left, r.top) || ContainsPoint(in, r.right, r.top) ||
           ContainsPoint(in, r.left, r.bottom) || ContainsPoint(in, r.right, r.bottom);
  };
  // Both directions are needed: when one box lies wholly inside the other, only the inner one's
  // corners are covered. Edges count as inside, so boxes sharing a border touch.
  return cornerIn(a, b) || cornerIn(b, a);
}

// The scan starts again after each union, because the grown box may touch boxes already passed
// over. The last box fills the hole left by a joined one, so order and indices change here.
void CLocLostLocalizer::MergeBox(TShortRect box) {
  for (;;) {
    bool merged = false;
    for (size_t i = m_boxes.size(); i-- > 0;) {
      if (!BoxesTouch(box, m_boxes[i].rect)) continue;
      box = UnionOf(box, m_boxes[i].rect);
      m_boxes[i] = m_boxes.back();
      m_boxes.pop_back();
      merged = true;
      break;
    }
    if (!merged) break;
  }
  if (m_boxes.size() == m_boxes.capacity()) m_boxes.reserve(m_boxes.size() + 200);
  m_boxes.push_back({box, false});
}

// Compares squared distances. Left or right of a stave, the distance runs to the middle of that
// end; within its span only the height counts, against the average of the two end middles, so ends
// at 100 and 110 give 105. The first stave wins a tie.
int CLocLostLocalizer::NearestStave(const TShortRect& box) const {
  const long cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  int best = 0;
  long bestDistance = 0;
  for (int s = 0; s < std::min(m_table.count, kMaxStaves); ++s) {
    const TStaveRecord& stave = m_table.records[s];
    const long x0 = stave.First().x, xL = stave.Last().x;
    const long m0 = (TopLineOf(stave.First()) + BottomLineOf(stave.First())) / 2;
    const long mL = (TopLineOf(stave.Last()) + BottomLineOf(stave.Last())) / 2;
    long d = 0;
    if (cx < x0)
      d = (cx - x0) * (cx - x0) + (cy - m0) * (cy - m0);
    else if (cx > xL)
      d = (cx - xL) * (cx - xL) + (cy - mL) * (cy - mL);
    else
      d = (cy - (m0 + mL) / 2) * (cy - (m0 + mL) / 2);
    if (s == 0 || d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

// Returns the first free box in list order, not the nearest, or -1. For a box 10 wide and 20 high
// it may stick out 5 on either side and must end less than 10 above.
int CLocLostLocalizer::FindBoxAbove(const TShortRect& box) const {
  const int w = box.Width(), h = box.Height();
  for (size_t i = 0; i < m_boxes.size(); ++i) {
    const TShortRect& r = m_boxes[i].rect;
    if (m_boxes[i].taken || r.bottom > box.top) continue;
    if (r.left >= box.left - w / 2 && r.right <= box.right + w / 2 && box.top - r.bottom < h / 2)
      return static_cast<int>(i);
  }
  return -1;
}

// The chord must share some height with the box, extend beyond its right edge and begin less than
// one line gap after it; an overlapping chord also passes. A CLocExc from the store counts as no
// chord.
bool CLocLostLocalizer::StandsAgainstAChord(const TShortRect& box, int stave) {
  try {
    CLocStemStore& store = m_localizer.GetStave(stave);
    const int space = store.Params().GetLineGap();
    for (int i = 0; i < store.GetCount(); ++i) {
      const CRect& chord = store.GetAt(i).headsAndAccidentalsRect;
      if (chord.IsRectEmpty() || chord.bottom <= box.top || chord.top >= box.bottom) continue;
      if (chord.right > box.right && chord.left - box.right < space) return true;
    }
  } catch (const CLocExc&) {
  }
  return false;
}

// Works on a copy, so the caller's box changes only on success. The stroke buffer is allocated at
// first use and kept for later boxes.
bool CLocLostLocalizer::ClassifyArpeggioWave(TShortRect& box, int stave) {
  if (!(m_flags & kLostArpeggios)) return false;
  TShortRect stroke = box;
  const int periodLimit = m_localizer.GetStave(stave).Params().GetHeight() / 4;
  if (m_strokeBuffer.empty()) m_strokeBuffer.resize(kLostStrokeBufferValues);
  if (!m_localizer.Engine().CheckVerticalStroke(stroke, m_strokeBuffer.data(),
                                                kLostStrokeBufferValues, periodLimit))
    return false;
  m_localizer.AddArpeggioSegment(stave, stroke);
  box = stroke;
  return true;
}

// The first classifier to accept the box ends the search: rests, then free symbols, arpeggio waves
// and dynamics. A quarter rest close before a chord is the exception: it is tried as a wave, and a
// miss there leaves the box unrecognised without asking the others.
bool CLocLostLocalizer::ClassifyBox(TShortRect& box) {
  const int stave = NearestStave(box);
  if (m_rests) {
    TShortRect rest = box;
    int code = 0;
    if (m_rests->Classify(rest, stave, code)) {
      // A short arpeggio wave is a quarter rest's size and zig-zags as one;
      // on a page turned and levelled again its stepped edges pass the
      // rest's shape test, and the rest would take a beat before its
      // chord. Engravers keep a staff space and more of paper after a rest,
      // the wave stands about half a space before its chord.
      if (code == kRestQuarterCode && StandsAgainstAChord(rest, stave))
        return ClassifyArpeggioWave(box, stave);
      // A flag rest whose hook was cut off above it is tried again with
      // the hook joined.
      while (code >= kRestEighthCode && code <= kRestThirtySecondCode) {
        // Each completed round uses up one free box, so the loop ends; a failed join keeps the
        // last rest accepted.
        const int above = FindBoxAbove(rest);
        if (above < 0) break;
        TShortRect joined = UnionOf(rest, m_boxes[static_cast<size_t>(above)].rect);
        int joinedCode = 0;
        if (!m_rests->Classify(joined, stave, joinedCode)) break;
        rest = joined;
        code = joinedCode;
        m_boxes[static_cast<size_t>(above)].taken = true;
      }
      try {
        m_localizer.GetStave(stave);
        m_localizer.Rests().AddRest(stave, CRect(rest.left, rest.top, rest.right, rest.bottom),
                                    code);
      } catch (const CLocExc&) {
        // The box still counts as recognised.
      }
      box = rest;
      return true;
    }
  }
  if (m_freeSymbols) {
    bool found = false;
    try {
      found = m_freeSymbols->Classify(box, stave, m_localizer.GetStave(stave).Params());
    } catch (const CLocExc&) {
    }
    if (found) {
      try {
        if (m_stemGroups) m_stemGroups->AddLostNote(stave, *m_freeSymbols);
      } catch (const CLocExc&) {
        // The box still counts as recognised.
      }
      return true;
    }
  }
  if (ClassifyArpeggioWave(box, stave)) return true;
  if (m_dynamics) {
    CRect mark(box.left, box.top, box.right, box.bottom);
    if (m_dynamics->Classify(mark, stave)) {
      box.Set(mark.left, mark.top, mark.right, mark.bottom);
      return true;
    }
  }
  return false;
}

void CLocLostLocalizer::ClassifyBoxes() {
  const int staves = std::min(m_table.count, kMaxStaves);
  if (staves <= 0) return;
  int gaps = 0;
  for (int s = 0; s < staves; ++s) gaps += m_table.records[s].lineGap;
  const double meanGap = static_cast<double>(gaps / staves);
  std::unique_ptr<CRestClassifier> rests;
  if (m_flags & kLostRests) rests = std::make_unique<CRestClassifier>(m_image, m_table);
  // ClassifyBox reads this member and the two set below, and skips a kind of symbol whose pointer
  // is null. The objects belong to this call, so the pointers are reset before it returns.
  m_rests = rests.get();
  std::unique_ptr<CFreeSymbolClassifier> freeSymbols;
  if (m_flags & kLostFreeSymbols)
    freeSymbols = std::make_unique<CFreeSymbolClassifier>(m_image, m_table, m_localizer);
  m_freeSymbols = freeSymbols.get();
  std::unique_ptr<CDynamicsRegionClassifier> dynamics;
  if (m_flags & kLostDynamics)
    dynamics = std::make_unique<CDynamicsRegionClassifier>(
        m_image, m_table, m_localizer,
        m_localizer.Engine().RecognitionOptions().IsSet(nv::opt::kRecogPedals));
  m_dynamics = dynamics.get();
  for (size_t i = 0; i < m_boxes.size(); ++i) {
    // A box may already be taken here, as the hook joined to an earlier rest.
    if (m_boxes[i].taken || m_boxes[i].rect.IsEmpty()) continue;
    TShortRect box = m_boxes[i].rect;
    if (ClassifyBox(box)) {
      m_boxes[i].rect = box;
      m_boxes[i].taken = true;
    }
  }
  if (m_flags & kLostMergePass) {
    // The last box moves into each hole.
    for (size_t i = 0; i < m_boxes.size();) {
      if (!m_boxes[i].taken) {
        ++i;
        continue;
      }
      m_boxes[i] = m_boxes.back();
      m_boxes.pop_back();
    }
    MergeNeighbours(meanGap);
  }
  m_rests = nullptr;
  m_freeSymbols = nullptr;
  m_dynamics = nullptr;
}

void CLocLostLocalizer::MergeNeighbours(double meanGap) {
  const double most = kMergeGaps * meanGap;
  for (size_t i = 0; i < m_boxes.size(); ++i) {
    for (size_t j = i + 1; j < m_boxes.size() && !m_boxes[i].taken; ++j) {
      if (m_boxes[j].taken) continue;
      const TShortRect& a = m_boxes[i].rect;
      const TShortRect& b = m_boxes[j].rect;
      // If one box holds the other, their union is just the larger box, so there is no new shape
      // to try.
      if (Inside(a, b) || Inside(b, a)) continue;
      const TShortRect both = UnionOf(a, b);
      if (both.Width() > most || both.Height() > most || both.IsEmpty()) continue;
      // ClassifyBox may change its argument, and the plain union is still needed below to mark the
      // boxes it covers.
      TShortRect classified = both;
      if (!ClassifyBox(classified)) continue;
      m_boxes[i].taken = m_boxes[j].taken = true;
      for (TBox& other : m_boxes)
        if (!other.taken && (Inside(other.rect, classified) || Inside(other.rect, both)))
          other.taken = true;
    }
  }
}
