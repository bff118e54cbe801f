// The accidental matchers and shape tests: each test adds points for the
// features an engraved sharp, flat or natural shows and accepts above its
// threshold, mapping the points to a confidence.
#include "recognition/staffsigns/accidental_matcher.h"

#include <algorithm>
#include <cstdlib>

using namespace nv::recognition;

namespace {

// Points above which a shape is accepted, and the span mapped to 1..1000.
struct TShapeScale {
  // A score one point over the threshold already gives a confidence above 0: a sharp of 34 points
  // gets 1000 / 27 = 37. The scale is not capped, so its top follows from the points the tests can
  // hand out: a flat with all 27 gets 9 * 1000 / 9 = 1000, a sharp with all 50 gets 17 * 1000 / 27
  // = 629. Adding or reweighting a test below shifts these numbers.
  int threshold, span;
  int Confidence(int points) const {
    return points > threshold ? (points - threshold) * 1000 / span : 0;
  }
};
constexpr TShapeScale kSharpScale{33, 27};
constexpr TShapeScale kFlatScale{18, 9};
constexpr TShapeScale kNaturalScale{28, 24};

// True when the profile has values clearly on both sides of its mean. A blank or evenly filled
// stretch fails, which is how the shape tests reject an area without distinct strokes.
bool Varies(const TRunProfile& p) {
  return p.Size() > 0 && p.min < p.mean - 1 && p.max > p.mean + 1;
}

int MinOf(const std::vector<int16_t>& p, int from, int to) {
  from = std::max(from, 0);
  to = std::min<int>(to, static_cast<int>(p.size()));
  // An empty range yields the value at its start, or 0 when the start lies past the end, so
  // min_element is never dereferenced on nothing.
  if (from >= to) return from < static_cast<int>(p.size()) ? p[static_cast<size_t>(from)] : 0;
  return *std::min_element(p.begin() + from, p.begin() + to);
}

// Reading 0 outside the profile lets the walks below test a neighbour past either end without a
// bounds check of their own.
int At(const std::vector<int16_t>& p, int i) {
  return i >= 0 && i < static_cast<int>(p.size()) ? p[static_cast<size_t>(i)] : 0;
}

// The first tallest column of [from, to).
int FirstTallest(const std::vector<int16_t>& p, int from, int to) {
  int best = from;
  for (int i = from; i < to; ++i)
    if (At(p, i) > At(p, best)) best = i;
  return best;
}

// The tallest column of the right half: column e on ties with it, else the
// rightmost of the tied.
int RightTallest(const std::vector<int16_t>& p, int e, int to) {
  // The second condition in the loop keeps e when nothing is taller than it: 5 5 5 gives e, while
  // 5 7 7 gives e + 2.
  int best = e;
  for (int i = e + 1; i < to; ++i)
    if (At(p, i) >= At(p, best) && At(p, i) > At(p, e)) best = i;
  return best;
}

// The column, from the profile's left, at which a stroke across the whole
// stave (a barline, a stem) ends an accidental's window; 0 when none does.
int StaveStrokeCut(const TRunProfile& whole, int staveHeight) {
  // A column within two pixels of the stave's height counts as a full stroke. The cut falls two
  // columns before its peak, to keep the stroke's flank out of the window; a peak at column 9
  // gives 7, and one at column 2 or less gives no cut, since nothing would remain.
  if (whole.max <= staveHeight - 3) return 0;
  const int peak = nv::recognition::FindFirstPeak(whole.values, whole.max, 4);
  return peak > 2 ? peak - 2 : 0;
}

// The width points of a stroke of width w in a half of e columns.
int WidthPoints(int w, int e) {
  // The two limits stack, so a thin stroke earns both points: with e = 16, a width up to 6 gives
  // 2, 7 or 8 gives 1, and anything wider or zero gives none.
  int points = 0;
  if (w > 0 && w <= e / 4 + 4) ++points;
  if (w > 0 && w <= e / 8 + 4) ++points;
  return points;
}

}  // namespace

namespace nv::recognition {

// Returns the first column equal to key, or else the highest column of the first stretch that
// stays above key - tolerance; -1 when there is none. The search ends with that stretch, so a
// later exact match is not seen: 3 18 19 4 20 with key 20 and tolerance 4 gives column 2, not 4.
int FindFirstPeak(const std::vector<int16_t>& p, int key, int tolerance) {
  int best = -1;
  for (int i = 0; i < static_cast<int>(p.size()); ++i) {
    const int v = p[static_cast<size_t>(i)];
    if (v == key) return i;
    if (v > key - tolerance) {
      if (best < 0 || v > p[static_cast<size_t>(best)]) best = i;
    } else if (best >= 0) {
      break;
    }
  }
  return best;
}

// The mirror of FindFirstPeak, walking left from last, which is clamped to the profile's end. On
// equal heights below key the rightmost column wins, as only a strictly higher one replaces it.
int FindLastPeak(const std::vector<int16_t>& p, int last, int key, int tolerance) {
  int best = -1;
  for (int i = std::min<int>(last, static_cast<int>(p.size()) - 1); i >= 0; --i) {
    const int v = p[static_cast<size_t>(i)];
    if (v == key) return i;
    if (v > key - tolerance) {
      if (best < 0 || v > p[static_cast<size_t>(best)]) best = i;
    } else if (best >= 0) {
      break;
    }
  }
  return best;
}

// Counts separate falling stretches; a plateau neither ends nor starts one. 2 6 6 3 1 has one fall
// and passes, 1 5 3 6 2 has two and fails. Empty and single-value profiles pass.
bool IsUnimodal(const std::vector<int16_t>& p) {
  int stretches = 0;
  bool falling = false;
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] < p[i - 1] && !falling) {
      falling = true;
      ++stretches;
    } else if (p[i] > p[i - 1]) {
      falling = false;
    }
  }
  return stretches <= 1;
}

// Codes 128 to 136 run from the bottom line to the top one, even codes on lines and odd ones
// midway between two. Codes outside are looked up eight steps nearer and shifted by the stave
// height. With lines at 0, 10, 20, 30, 40, code 132 gives 20 and code 127 gives 5 + 40 = 45.
// Beyond 120 and 144 the position stays clamped one stave height away.
int StaffPositionY(int code, const int32_t lines[5]) {
  const int H = lines[4] - lines[0];
  const auto within = [&](int c) { return (lines[(137 - c) / 2] + lines[(136 - c) / 2]) >> 1; };
  if (code < 128) return within(std::max(code + 8, 128)) + H;
  if (code > 136) return within(std::min(code - 8, 136)) - H;
  return within(code);
}

}  // namespace nv::recognition

CAccidentalMatcher::TLines CAccidentalMatcher::LinesAt(int x) const {
  // The first slot carries x in; the five line positions are read back from the slots after it.
  int32_t values[6] = {x};
  TStaveTableRef::GetStaffLinesAt(values, m_stave);
  TLines lines;
  std::copy(values + 1, values + 6, lines.y);
  return lines;
}

// The largest number of rows in which a column or one of its neighbours is black. A stem that
// stands ten rows in one column and ten in the next counts 20 here, where a plain column count
// would see 10.
int CAccidentalMatcher::SteppingColumnMax(int left, int top, int right, int bottom) const {
  const int width = right - left;
  if (width <= 0 || bottom <= top) return 0;
  // Per row, which columns of the range widened by one on each side are
  // black; then per column the rows black there or beside it.
  std::vector<int> counts(static_cast<size_t>(width), 0);
  // Shifted by one: column i of the range is black[i + 1], so its neighbours are black[i] and
  // black[i + 2] with no edge cases at either side.
  std::vector<bool> black(static_cast<size_t>(width + 2));
  for (int y = top; y < bottom; ++y) {
    std::fill(black.begin(), black.end(), false);
    for (int x = left - 1; x <= right;) {
      int start = x, end = 0;
      const bool white = m_image.GetRowRunAt(&start, &end, y);
      // A run that does not get past x would repeat forever, so the row ends here.
      if (end <= x) break;
      for (int b = x; !white && b < std::min(end, right + 1); ++b)
        black[static_cast<size_t>(b - left + 1)] = true;
      x = end;
    }
    for (size_t i = 0; i < counts.size(); ++i)
      if (black[i] || black[i + 1] || black[i + 2]) ++counts[i];
  }
  return *std::max_element(counts.begin(), counts.end());
}

TRunProfile CAccidentalMatcher::Columns(int left, int top, int right, int bottom) const {
  TShortRect r;
  r.Set(std::max(left, 0), std::max(top, 0), std::min(right, m_image.Width()),
        std::min(bottom, m_image.Height()));
  TRunProfile p = ColumnProfileOf(m_image, r);
  // Clipping to the image can shorten the profile; zeros restore the requested width, so callers
  // can index by offsets within their own box. Min, mean and max were taken before this and do not
  // include the padding.
  p.values.resize(static_cast<size_t>(std::max(right - left, 0)), 0);
  return p;
}

TRunProfile CAccidentalMatcher::Rows(int left, int top, int right, int bottom) const {
  TShortRect r;
  r.Set(std::max(left, 0), std::max(top, 0), std::min(right, m_image.Width()),
        std::min(bottom, m_image.Height()));
  TRunProfile p = RowProfileOf(m_image, r);
  // Padded to the requested height in the same way as Columns, with the statistics left as they
  // were.
  p.values.resize(static_cast<size_t>(std::max(bottom - top, 0)), 0);
  return p;
}

std::vector<int16_t> CAccidentalMatcher::RunProfile(int left, int right, int y) const {
  return JoinedRunProfile(left, right, y, 0, 0);
}

// For each column, the length of the vertical black run through row y, or 0 where that pixel is
// white. If the run ends less than reach from y, the row gap pixels beyond that end is probed, and
// a black run found there adds its length, without the white between. This bridges breaks near the
// middle row, at most one on each side. A gap of 0 turns joining off.
std::vector<int16_t> CAccidentalMatcher::JoinedRunProfile(int left, int right, int y, int gap,
                                                          int reach) const {
  std::vector<int16_t> out(static_cast<size_t>(std::max(right - left, 0)), 0);
  const auto runAt = [&](int x, int row, int* s, int* t) {
    *s = row;
    return !m_image.GetColumnRunAt(x, s, t);
  };
  for (int x = left; x < right; ++x) {
    int s = 0, t = 0;
    if (!runAt(x, y, &s, &t)) continue;
    int value = t - s;
    if (gap > 0 && y - s < reach) {
      int s2 = 0, t2 = 0;
      if (s - gap >= 0 && runAt(x, s - gap, &s2, &t2)) value += t2 - s2;
    }
    if (gap > 0 && t - y < reach) {
      int s2 = 0, t2 = 0;
      if (t + gap < m_image.Height() && runAt(x, t + gap, &s2, &t2)) value += t2 - s2;
    }
    // The cap keeps joined lengths within int16_t.
    out[static_cast<size_t>(x - left)] = static_cast<int16_t>(std::min(value, 4095));
  }
  return out;
}

// Only sharps and flats are searched for in a window; any other tag gives 0. ScoreNaturalShape is
// not reached from here and needs a box from its caller.
int CAccidentalMatcher::MatchAccidental(int tag, TShortRect* entry, int code) const {
  if (tag == kSharpTag) return MatchSharp(entry, code);
  if (tag == kFlatTag) return MatchFlat(entry, code);
  return 0;
}

// entry is the search window on the way in and the sign's box on the way out. It is overwritten
// only on acceptance, so after a 0 the caller still has its window.
int CAccidentalMatcher::MatchSharp(TShortRect* entry, int code) const {
  const int left = entry->left;
  int right = entry->right;
  if (right - left < 3) return 0;
  const TLines L = LinesAt((left + right) / 2);
  const int H = L.Height();
  if (H <= 0) return 0;
  const int y = StaffPositionY(code, L.y);
  // 1. A stroke across the whole stave (a barline, a stem) ends the window.
  int cut = -1;
  {
    const TRunProfile whole = Columns(left, L.y[0], right, L.y[4]);
    const auto empty = std::find(whole.values.begin(), whole.values.end(), 0);
    // A blank column takes precedence over a stave-high stroke, since the sign must end before it.
    // With the first blank at offset 12 the window ends at left + 10; a blank in the first three
    // columns sets no cut.
    if (empty != whole.values.end()) {
      const int at = static_cast<int>(empty - whole.values.begin()) - 2;
      if (at > 0) cut = left + at;
    } else if (const int at = StaveStrokeCut(whole, H); at > 0) {
      cut = left + at;
    }
    if (cut > 0) right = cut;
  }
  // 2. The band of the accidental must show strokes.
  const int v = 2 * H / 5;
  const TRunProfile band = Columns(left, y - v, right, y + v);
  if (band.Size() == 0 || !(band.min < band.mean - 2 && band.mean + 2 < band.max)) return 0;
  // 3. The first stroke.
  const int C = left + std::max(0, FindFirstPeak(band.values, band.max, 7));
  // The box may begin up to v columns before the first stroke, because a sharp's beams stick out
  // to its left; that can also reach left of the window, which step 6 checks.
  int boxLeft = C - v, boxRight = cut > 0 ? cut : C + v;
  if (boxRight <= boxLeft) return 0;
  // 4, 5. Left and right extents in the upper and lower band.
  const auto extents = [&](int top, int bottom, bool atOrAbove, int* l, int* r) {
    const TRunProfile p = Columns(boxLeft, top, boxRight, bottom);
    if (!(p.min < p.mean - 1 || p.mean + 1 < p.max)) return false;
    const int c = C - boxLeft;
    const int g = MinOf(p.values, c - v, c);
    // The left edge is where the profile drops to halfway between its mean and the lowest value on
    // that side; with mean 8 and lowest 0 the walk stops at 4 or less.
    const int lt = (p.mean + g) / 2;
    int i = c;
    while (i > 0 && c - i < v && At(p.values, i - 1) > lt) --i;
    *l = boxLeft + i;
    const int M = MinOf(p.values, c, c + v);
    // Odd codes, which lie in a space, use a lower level than even ones on a line: mean 8 and
    // lowest 0 give 4 for even and 2 for odd. The floor of 1 makes a blank column end the walk
    // even in the band that accepts equality.
    const int T = std::max(1, code % 2 == 0 ? (p.mean + M) / 2 : (p.mean + 3 * M) / 4);
    int j = c;
    while (j + 1 < p.Size() && (atOrAbove ? At(p.values, j + 1) >= T : At(p.values, j + 1) > T))
      ++j;
    *r = boxLeft + j + 1;
    return true;
  };
  int lu = 0, ru = 0, ll = 0, rl = 0;
  if (!extents(y - H / 4, y, false, &lu, &ru) || !extents(y, y + H / 4, true, &ll, &rl)) return 0;
  // The left edge is the inner one of the two bands. On the right, edges within two pixels count
  // as the same and the outer is taken (50 and 52 give 52); further apart, the inner one is taken,
  // so ink touching one band only is left out (50 and 56 give 50).
  const int Z = std::max(lu, ll);
  const int narrow = std::min(ru, rl), wide = std::max(ru, rl);
  const int W = std::abs(ru - rl) <= 2 ? wide : narrow;
  // 6. Width and place.
  const int width = W - Z;
  // With v = 16 the width must be 1 + 2 + 4 = 7 to 32 columns.
  if (width < (v >> 4) + (v >> 3) + (v >> 2) || width > 2 * v) return 0;
  if ((Z + W) / 2 < left) return 0;
  // 7. Nothing tall above or below the sign inside the stave.
  const auto tallInk = [&](int top, int bottom) {
    // Strips shorter than H / 8 are skipped: in so few rows almost any ink would fill three
    // quarters.
    if (bottom - top < H / 8) return false;
    const TRunProfile p = Columns(Z, top, W, bottom);
    return p.max * 4 >= 3 * (bottom - top);
  };
  if (tallInk(y + v, L.y[4]) || tallInk(L.y[0], y - v)) return 0;
  // 8. Two strokes, not one.
  const TRunProfile strokes = Columns(Z, y - v, narrow, y + v);
  if (IsUnimodal(strokes.values)) return 0;
  // Wear may eat a pixel from a stroke's outer edge: a narrow engraving's
  // sharp is then a pixel short of half the band.
  if (width * 4 < 2 * v - 4) return 0;
  TShortRect box;
  box.Set(Z, y - v, W, y + v);
  return ScoreSharpShape(box, entry, y, width / 2, v, H);
}

int CAccidentalMatcher::ScoreSharpShape(const TShortRect& box, TShortRect* entry, int y, int e,
                                        int v, int h) const {
  const int height = box.Height();
  if (e <= 0 || height <= 0) return 0;
  // Gates.
  if (!Varies(Columns(box.left, box.top, box.right, box.top + height / 3))) return 0;
  if (!Varies(Columns(box.left, box.bottom - height / 3, box.right, box.bottom))) return 0;
  // Every row of the box's middle half needs ink. A blank row there means two separate pieces, not
  // strokes running through.
  const TRunProfile middle =
      Rows(box.left, box.top + height / 4, box.right, box.bottom - height / 4);
  if (middle.Size() == 0 || *std::min_element(middle.values.begin(), middle.values.end()) == 0)
    return 0;
  const int points = ScoreStrokes(box, y, e, v, h, false);
  if (points < 0) return 0;
  const int confidence = kSharpScale.Confidence(points);
  if (confidence > 0) *entry = box;
  return confidence;
}

// Follows ScoreSharpShape without its blank-row gate. The points come from fewer tests, as
// ScoreStrokes leaves out the middle-row strokes for naturals, hence the separate scale.
int CAccidentalMatcher::ScoreNaturalShape(const TShortRect& box, TShortRect* entry, int y, int e,
                                          int v, int h) const {
  const int height = box.Height();
  if (e <= 0 || height <= 0) return 0;
  if (!Varies(Columns(box.left, box.top, box.right, box.top + height / 3))) return 0;
  if (!Varies(Columns(box.left, box.bottom - height / 3, box.right, box.bottom))) return 0;
  const int points = ScoreStrokes(box, y, e, v, h, true);
  if (points < 0) return 0;
  const int confidence = kNaturalScale.Confidence(points);
  if (confidence > 0) *entry = box;
  return confidence;
}

// Splits the box at y and its width at e, looking for one stroke in columns 0 to e and one in e to
// 2e. The upper and lower halves are scored alike but with mirrored expectations on which stroke
// is longer. -1 means a half showed no distinct strokes, and both callers reject on it.
int CAccidentalMatcher::ScoreStrokes(const TShortRect& box, int y, int e, int v, int h,
                                     bool natural) const {
  int points = 0;
  const TRunProfile upper = Columns(box.left, box.top, box.right, y);
  if (!Varies(upper)) return -1;
  const int twoE = 2 * e;
  int PL = 0, PR = e;
  {
    const std::vector<int16_t>& p = upper.values;
    // The upper strokes are measured at a level between mean and max, the lower ones at the mean
    // alone.
    const int t = (upper.mean + upper.max) / 2;
    PL = FirstTallest(p, 0, e);
    PR = RightTallest(p, e, twoE);
    if (natural) {
      // A natural's left stem rises above its right one, and in the lower half the right one
      // reaches further down.
      if (At(p, PR) < At(p, PL)) points += 5;
      if (PL <= e - e / 4) points += 2;
      if (PR >= e + e / 4) points += 2;
    } else {
      // A sharp's right stroke stands higher than its left: against a left stroke of 10, a right
      // one of 8 to 20 scores. The lower half asks for the reverse.
      if (At(p, PR) + 2 >= At(p, PL) && 2 * At(p, PL) >= At(p, PR)) points += 5;
      if (e / 4 <= PL && PL <= e - e / 4 + 1) points += 2;
      if (e + e / 4 <= PR && PR <= twoE - e / 4) points += 2;
    }
    // The walk stops on the first column outside the stroke, or at the box's edge, so a stroke
    // over columns 3 to 5 gives i - n = 6 - 2 = 4. The lower half tests the neighbour instead and
    // gets 3 for the same stroke.
    int n = PL;
    while (n > 0 && At(p, n) > t) --n;
    int i = PL;
    while (i < e && At(p, i) > t) ++i;
    points += WidthPoints(i - n, e);
    // A natural's stems are the outer edges of its box, while a sharp's beams extend past its
    // strokes and leave a margin of at least e / 8.
    if (natural ? n == 0 : n >= e / 8) points += 2;
    int F = PR;
    while (F > e && At(p, F) >= t) --F;
    int j = PR;
    while (j < twoE && At(p, j) >= t) ++j;
    points += WidthPoints(j - F, e);
    if (natural ? j >= twoE - 1 : j <= twoE - e / 8) points += 2;
  }
  const TRunProfile lower = Columns(box.left, y, box.right, box.bottom);
  if (!Varies(lower)) return -1;
  int PL2 = 0, PR2 = e;
  {
    const std::vector<int16_t>& p = lower.values;
    const int a = lower.mean;
    PL2 = FirstTallest(p, 0, e);
    PR2 = RightTallest(p, e, twoE);
    if (natural) {
      if (At(p, PR2) > At(p, PL2)) points += 5;
      if (PL2 <= e - e / 4) points += 2;
      if (PR2 >= e + e / 4) points += 2;
    } else {
      if (At(p, PL2) >= At(p, PR2) && 2 * At(p, PR2) >= At(p, PL2)) points += 5;
      if (e / 4 <= PL2 && PL2 <= e - e / 4) points += 2;
      if (e + e / 4 <= PR2 && PR2 <= twoE - e / 4) points += 2;
    }
    int n = PL2;
    while (n > 0 && At(p, n - 1) >= a) --n;
    int i = PL2;
    while (i < e && At(p, i) >= a) ++i;
    points += WidthPoints(i - n, e);
    if (natural ? n == 0 : n >= e / 8) points += 2;
    int F = PR2;
    while (F > e && At(p, F - 1) >= a) --F;
    int j = PR2;
    while (j < twoE && At(p, j) >= a) ++j;
    points += WidthPoints(j - F, e);
    if (natural ? j >= twoE - 1 : j <= twoE - e / 8) points += 2;
  }
  // Between the strokes.
  {
    // The inner pair of the four peaks, so that slanted strokes do not enter the area between
    // them.
    const int from = std::max(PL, PL2), to = std::min(PR, PR2);
    if (to > from) {
      const TRunProfile p = Columns(box.left + from, y - v / 4, box.left + to, y + v / 4);
      if (p.min + p.max / 8 < p.max) points += 2;
      const int below = static_cast<int>(
          std::count_if(p.values.begin(), p.values.end(), [&](int16_t c) { return c < p.mean; }));
      if (2 * below >= p.Size()) points += 2;
    }
  }
  // The two beams.
  {
    const TRunProfile rows = Rows(box.left, box.top, box.right, box.bottom);
    // Row v of the box is y when the box starts at y - v, as MatchSharp builds it. The beams are
    // sought half a staff space to each side: h = 40 and v = 16 give rows 11 and 21, each with one
    // row of tolerance.
    for (const int centre : {v - h / 8, v + h / 8}) {
      bool above = false;
      for (int r = centre - 1; r <= centre + 1; ++r)
        above = above || At(rows.values, r) > rows.mean;
      if (above) points += 2;
    }
  }
  if (natural) return points;
  // The vertical strokes through the middle row.
  {
    // These tests are nested, each counting only if the one before held. For h = 40 the longest
    // stroke must be 10 to 35; then the first and last peaks must differ, lie on either side of
    // the middle, and have a column between them below three quarters of the longest.
    const std::vector<int16_t> runs =
        JoinedRunProfile(box.left, box.right, y, kSharpStrokeGap, h / 8);
    const int Lj = runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
    if (Lj >= h / 4) {
      ++points;
      if (Lj <= h / 8 + h / 4 + h / 2) {
        ++points;
        const int a1 = FindFirstPeak(runs, Lj, Lj / 4);
        const int a2 = FindLastPeak(runs, static_cast<int>(runs.size()) - 1, Lj, Lj / 4);
        const int half = box.Width() / 2;
        if (a1 != a2) {
          ++points;
          if (a1 <= half) {
            ++points;
            if (a2 >= half) {
              ++points;
              bool gap = false;
              for (int k = std::max(a1, 0); k < a2; ++k) gap = gap || At(runs, k) < Lj / 4 + Lj / 2;
              if (a1 < a2 && gap) points += 3;
            }
          }
        }
      }
    }
  }
  return points;
}

int CAccidentalMatcher::MatchFlat(TShortRect* entry, int code) const {
  const int u = std::max(1, static_cast<int>(m_image.Unit()));
  // The window is widened to the left so that a stem standing just before it is still found.
  const int left = entry->left - u;
  int right = entry->right;
  if (right - left < 3) return 0;
  const TLines L = LinesAt((left + right) / 2);
  const int H = L.Height();
  if (H <= 0) return 0;
  const int y = StaffPositionY(code, L.y);
  const int at = StaveStrokeCut(Columns(left, L.y[0], right, L.y[4]), H);
  const int cut = at > 0 ? left + at : -1;
  // 2. The stem: the first tall column, moved left while the profile stays
  // at or above the mean.
  const TRunProfile band = Columns(left, y - H / 4, cut > 0 ? cut : right, y + H / 4);
  if (band.Size() == 0) return 0;
  int stem = FindFirstPeak(band.values, band.max, H / 8);
  if (stem < 0) return 0;
  while (stem > 0 && At(band.values, stem - 1) >= band.mean) --stem;
  const int boxLeft = left + stem;
  // Five eighths of the stave height, wider than any accepted flat; the bowl test below trims it.
  int boxRight = boxLeft + H / 8 + H / 2;
  if (cut > 0 && cut < boxRight) boxRight = cut;
  if (boxRight <= boxLeft) return 0;
  // 3. The bowl.
  const TRunProfile bowl = Columns(boxLeft, y - H / 8, boxRight, y + H / 8);
  if (!(bowl.min + 1 < bowl.mean && bowl.mean < bowl.max - 1)) return 0;
  // The level lies two thirds of the way from min to mean: 2 and 8 give 6. The column H / 8 right
  // of the stem must exceed it, and from there the walk to the first lower column sets the right
  // edge.
  const int level = (bowl.min + 2 * bowl.mean) / 3;
  if (At(bowl.values, H / 8) <= level) return 0;
  int end = H / 8;
  while (end < bowl.Size() && At(bowl.values, end) > level) ++end;
  boxRight = boxLeft + end;
  const int width = boxRight - boxLeft;
  // For a stave 40 high the width must be 2 to 15 columns.
  if (width < H / 16 || width > H / 4 + H / 8) return 0;
  // 4. The stem is tall.
  const TRunProfile tall = Columns(boxLeft, y - H / 4, boxRight, y + H / 4);
  if (tall.max <= H / 4) return 0;
  // 5. Nothing tall above or below, over the left half. A column counts
  // the rows where it or a column beside it is black: on a turned page a
  // thin stem steps a column aside on its way down, and a note's stem left
  // of its head at the flat's place must still tell the head from a flat.
  const int half = boxLeft + std::max(1, width / 2);
  const auto tallInk = [&](int top, int bottom, int least) {
    if (bottom - top < least) return false;
    return SteppingColumnMax(boxLeft, top, half, bottom) * 4 >= 3 * (bottom - top);
  };
  // The strip above starts at y - H / 2, not at the box's top, because a flat's own stem rises
  // over the box and must not count against it.
  if (tallInk(y + H / 4, L.y[4], H / 4) || tallInk(L.y[0], y - H / 2, H / 4)) return 0;
  TShortRect box;
  box.Set(boxLeft, y - H / 4, boxRight, y + H / 4);
  return ScoreFlatShape(box, entry, y, H);
}

// Scores a box of which the stem forms the left edge. The rows up to h / 4 above the box are
// examined too, as the stem goes on there while the bowl does not.
int CAccidentalMatcher::ScoreFlatShape(const TShortRect& box, TShortRect* entry, int y,
                                       int h) const {
  const int W = box.Width();
  if (W <= 0 || box.Height() <= 0) return 0;
  // 1. Gates.
  const TRunProfile upper = Columns(box.left, box.top, box.right, y),
                    lower = Columns(box.left, y, box.right, box.bottom);
  if (upper.mean == upper.min || upper.mean == upper.max || lower.mean == lower.min ||
      lower.mean == lower.max)
    return 0;
  int points = 0;
  // 2. The stem rising above the bowl.
  bool stem = false;
  int s1 = 0;
  {
    const int b = W - W / 4;
    const TRunProfile p = Columns(box.left, box.top - h / 4, box.left + b, box.top + h / 8);
    const int j = FindFirstPeak(p.values, p.max, 3);
    const int limit = b - h / 16 - h / 8;
    if (j >= 0 && (j < limit || (limit <= 4 && j <= 4) || j < b / 4)) {
      points = 2;
      if (At(p.values, j) > p.mean + 1 && At(p.values, j) * 3 > p.rect.Height()) {
        stem = true;
        if (At(p.values, j) >= h / 16) points = 4;
        const int half = (p.mean + p.max) / 2;
        // Both walks start at the peak, so it is normally counted twice, and column 0 is not
        // counted leftwards. The width s2 below is counted the same way, which keeps the two
        // comparable.
        for (int k = j; k >= 1 && At(p.values, k) >= half; --k) ++s1;
        for (int k = j; k < b && At(p.values, k) > half; ++k) ++s1;
        if (s1 >= b / 8 && s1 <= b / 2) points += 2;
      }
    }
  }
  // 3. The whole box: the stem at the left, the bowl closing.
  {
    const TRunProfile p = Columns(box.left, box.top, box.right, box.bottom);
    const int c = std::max(0, FindFirstPeak(p.values, p.max, 1));
    if (c <= W / 4) points += 3;
    int s2 = 0;
    for (int k = c; k >= 1 && At(p.values, k) > p.mean; --k) ++s2;
    for (int k = c; k < W && At(p.values, k) > p.mean; ++k) ++s2;
    if (W / 8 <= s2 && s2 <= W / 4 + W / 8) points += 2;
    // The stem must be about as wide above the bowl as in the box: at least half of s2 and less
    // than twice it.
    if (stem && 2 * s1 >= s2 && s1 < 2 * s2) points += 2;
    bool rises = false;
    // Over the last three eighths of the width the profile may not rise again, as the bowl only
    // closes there; a rise suggests a second stroke. For W = 16 this covers columns 11 to 15.
    for (int k = W / 2 + W / 8 + 1; k < std::min(W, W / 2 + W / 8 + W / 2 - W / 8); ++k)
      rises = rises || At(p.values, k) > At(p.values, k - 1);
    if (!rises) points += 2;
  }
  // 4. The right half holds the bowl's full height somewhere.
  {
    const TRunProfile p = Columns((box.left + box.right) / 2, box.top, box.right, box.bottom);
    // Clearing the lowest bit forgives one odd pixel: a value of 20 suffices for a box 21 high.
    if ((((p.mean + p.max) / 2) & ~1) >= (box.Height() & ~1)) ++points;
  }
  // 5. Narrow rows: the stem alone above the bowl.
  {
    const auto narrowRows = [&](const TRunProfile& rows) {
      return static_cast<int>(std::count_if(rows.values.begin(), rows.values.end(),
                                            [&](int16_t c) { return c * 2 < W; }));
    };
    const TRunProfile up = Rows(box.left, box.top, box.right, y),
                      down = Rows(box.left, y, box.right, box.bottom);
    for (const TRunProfile* part : {&up, &down}) {
      const int n = narrowRows(*part), rows = part->Size();
      // Narrow rows should make up between a quarter and three quarters of each half: a bowl and a
      // bare stem must both show.
      if (rows > 0 && n >= rows / 4 && n <= rows - rows / 4) ++points;
    }
    const TRunProfile above = Rows(box.left, box.top - h / 4, box.right, box.top);
    if (above.Size() > 0 && 2 * narrowRows(above) >= above.Size()) ++points;
    if (above.Size() > 0 && above.mean < (up.mean + down.mean) / 2) points += 2;
  }
  // 6. The strokes through the middle row.
  {
    const std::vector<int16_t> runs =
        JoinedRunProfile(box.left, box.right, y, kFlatStrokeGap, h / 8);
    const int Lj = runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
    if (Lj >= h / 4) {
      ++points;
      if (Lj <= h / 4 + h / 2) {
        ++points;
        const std::vector<int16_t> plain = RunProfile(box.left, box.right, y);
        const int Lp = plain.empty() ? 0 : *std::max_element(plain.begin(), plain.end());
        int Sp = 4095;
        for (int16_t c : plain)
          if (c > 0) Sp = std::min<int>(Sp, c);
        bool second = false;
        // A run in the right half at least three quarters as long as the longest is a second stem,
        // as on a sharp or natural, and forfeits the remaining points. With no ink in the row at
        // all Lp is 0, and this holds too.
        for (int k = W / 2; k < static_cast<int>(plain.size()); ++k)
          second = second || plain[static_cast<size_t>(k)] >= Lp / 4 + Lp / 2;
        if (!second) {
          ++points;
          bool closing = false;
          for (int k = W / 2 + W / 4; k < static_cast<int>(plain.size()); ++k)
            closing = closing || plain[static_cast<size_t>(k)] > 2 * Sp + 1;
          // The bowl's closing side shows as a run in the last quarter clearly longer than the
          // thinnest one: with Sp = 3 it must be at least 8.
          if (closing) points += 3;
        }
      }
    }
  }
  const int confidence = kFlatScale.Confidence(points);
  if (confidence > 0) *entry = box;
  return confidence;
}
