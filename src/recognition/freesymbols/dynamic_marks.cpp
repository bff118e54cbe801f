// The dynamic marks' matchers: the distance of a box's invariants from the
// mark's, then the size window and the letter tests of the mark, all read
// from the run image in line gaps of the box's stave.
#include <algorithm>
#include <cmath>

#include "recognition/control/run_image.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/freesymbols/run_stretch.h"
#include "recognition/freesymbols/symbol_prototypes.h"

using namespace nv::recognition;

namespace {

constexpr std::array<int32_t, kSymbolMarks> kDynamicKinds{0, 0, 4, 5, 6, 15, 7, 8,
                                                          9, 0, 0, 0, 0, 0,  0};

// The first black pixel of row y in [left, right), or right when none.
int MarkFirstInkInRow(const CRunImage& image, int y, int left, int right) {
  int x = left;
  while (x < right) {
    int start = 0, end = 0;
    if (RowStretchAt(image, x, y, start, end)) return x;
    if (end <= x) break;
    x = end;
  }
  return right;
}

// The first black pixel of column x in [top, bottom), or bottom.
int MarkFirstInkInColumn(const CRunImage& image, int x, int top, int bottom) {
  int y = top;
  while (y < bottom) {
    int start = 0, end = 0;
    if (ColumnStretchAt(image, x, y, start, end)) return y;
    if (end <= y) break;
    y = end;
  }
  return bottom;
}

// Where the foot of the letter that ends a box of two letters starts, when
// the bottom row is white at the middle column and ink follows inside the
// box; otherwise -1.
int FootOfLastLetter(const CRunImage& image, const CRect& box) {
  const int middle = (box.left + box.right) / 2;
  int start = 0, end = 0;
  if (!RowStretchAt(image, middle, box.bottom - 1, start, end) && end < box.right) return end;
  return -1;
}

// The left edge of the p that ends a box of two letters: its foot, else
// the middle column.
int LeftOfP(const CRunImage& image, const CRect& box) {
  const int foot = FootOfLastLetter(image, box);
  return foot >= 0 ? foot : (box.left + box.right) / 2;
}

// The columns an italic stem leans right per row upwards: from the box's
// left edge on the bottom row to the first ink on the middle row.
double StemSlant(const CRunImage& image, const CRect& box) {
  const int midRow = (box.top + box.bottom) / 2;
  const int midInk = MarkFirstInkInRow(image, midRow, box.left, box.right);
  return static_cast<double>(midInk - box.left) / std::max(box.bottom - 1 - midRow, 1);
}

// Whether the rows from the middle down keep their first ink on the line
// the slant gives, all but `allowed` of them: a slanted stem does, a head
// below a stem beside it does not.
bool FollowsSlant(const CRunImage& image, const CRect& box, double slant, double near,
                  double allowed) {
  int off = 0;
  for (int y = (box.top + box.bottom) / 2; y < box.bottom; ++y) {
    const double edge = box.left + slant * (box.bottom - 1 - y);
    if (std::abs(MarkFirstInkInRow(image, y, box.left, box.right) - edge) > near) ++off;
  }
  return off <= allowed;
}

// Whether one black run crosses a row of the box over nine tenths of its
// width or more: a ledger line through a chord, which no letter of a mark
// spans.
bool HasLineAcross(const CRunImage& image, const CRect& box) {
  const int w = box.right - box.left;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right;) {
      int start = 0, end = 0;
      const bool black = RowStretchAt(image, x, y, start, end);
      if (black && std::min(end, box.right) - std::max(start, box.left) >= 0.9 * w) return true;
      if (end <= x) break;
      x = end;
    }
  return false;
}

}  // namespace

CDynamicSymbol::CDynamicSymbol(CLocPageLocalizer* localizer, ESymbolMark mark)
    : CSymbol(localizer, mark) {}

int32_t CDynamicSymbol::DynamicKind() const {
  return kDynamicKinds[static_cast<size_t>(m_mark)];
}

void CDynamicSymbol::EmitItem(int i, CScoreBuilder& builder, int slot) {
  if (DynamicKind() == 0) return;
  const CRect& r = GetItem(i)->rect;
  builder.AddDynamic(slot, {r.left, r.top, r.right, r.bottom}, DynamicKind());
}

int CDynamicSymbol::Match(const CRect& box, int stave, const TSymbolMeasure& measure) const {
  if (m_toolId == 0) return -1;
  const TStaveRecord* record = Record(stave);
  if (!record || !Image() || record->lineGap <= 0) return -1;
  double d = Distance(measure, m_prototype);
  if (m_hasSecondPrototype) d = std::min(d, Distance(measure, m_secondPrototype));
  if (d > m_limit) return -1;
  if (!FurtherTests(box, record->lineGap, measure)) return -1;
  return static_cast<int>(d);
}

bool CDynamicSymbol::FurtherTests(const CRect& box, int gap, const TSymbolMeasure& measure) const {
  const CRunImage& image = *Image();
  const double g = gap;
  const int w = box.right - box.left, h = box.bottom - box.top;
  const int middle = (box.left + box.right) / 2;
  switch (m_mark) {
    case ESymbolMark::kF: {
      if (w < g || h < 2 * g || h > 4 * g || w >= 1.5 * h) return false;
      const TRunProfile columns = ColumnProfileOf(image, box.left, box.top, box.right, box.bottom);
      const TRunProfile rows = RowProfileOf(image, box.left, box.top, box.right, box.bottom);
      if (columns.values.empty() || rows.values.empty()) return false;
      if (columns.max >= h || rows.min == 0 || rows.max < 0.5 * g) return false;
      const auto thin =
          std::count_if(rows.values.begin(), rows.values.end(), [g](int v) { return v < 0.2 * g; });
      // A chord whose stem wear has broken passes the column test; its
      // ledger lines still tell it. A steep beam with a stem under it
      // passes the size and row tests as well, and its moments lie near an
      // italic f's: the f's own letter test, which mf and sf ask too, finds
      // no crossbar or stem in it.
      return thin <= g && !HasLineAcross(image, box) && HasFStroke(box, gap);
    }
    case ESymbolMark::kFF: {
      if (w < 2 * g || h < 2.1 * g || w > 1.5 * h) return false;
      const TRunProfile columns = ColumnProfileOf(image, box.left, box.top, box.right, box.bottom);
      const TRunProfile rows = RowProfileOf(image, box.left, box.top, box.right, box.bottom);
      if (columns.values.empty() || rows.values.empty()) return false;
      return rows.min > 0 && columns.min > 0 && columns.max < h - 2 &&
             measure.blackCount >= 0.2 * w * h && !HasLineAcross(image, box);
    }
    case ESymbolMark::kMF: {
      // When the f stands apart from the m, its stroke is measured on its
      // own, from its foot on.
      const int foot = FootOfLastLetter(image, box);
      const CRect f(foot >= 0 ? foot : box.left, box.top, box.right, box.bottom);
      return w >= 2 * g && h >= 2 * g && HasThreeStems(box, gap) && HasFStroke(f, gap);
    }
    case ESymbolMark::kP:
      return w >= g && w < 2.8 * g && h >= 1.4 * g && measure.invariants[5] != 0 &&
             IsLetterP(box, gap);
    case ESymbolMark::kPP: {
      if (w < 2.4 * g || h < 1.4 * g) return false;
      if (!IsLetterP(CRect(middle, box.top, box.right, box.bottom), gap)) return false;
      // The first p ends where the gap between the two is narrowest.
      const int rightMiddle = (middle + box.right) / 2;
      const TRunProfile split = ColumnProfileOf(
          image, middle, box.top, std::max(rightMiddle, middle + 1), box.top + 3 * h / 4);
      if (split.values.empty()) return false;
      const auto first = std::find(split.values.begin(), split.values.end(), split.min);
      const int end = middle + static_cast<int>(first - split.values.begin());
      return IsLetterP(CRect(box.left, box.top, std::max(end, box.left + 1), box.bottom), gap);
    }
    case ESymbolMark::kMP:
      // The p starts where the fp test finds its p: an m as wide as ours
      // reaches past the middle, and its last stem is no part of the p.
      return w >= 2.6 * g && w <= 3.8 * g && h >= 1.5 * g && HasThreeStems(box, gap) &&
             IsLetterP(CRect(LeftOfP(image, box), box.top, box.right, box.bottom), gap);
    case ESymbolMark::kFP: {
      // An italic f tucks its crossbar over the p: the two letters are
      // less than two gaps wide, and still far wider than one.
      if (w < 1.8 * g || h < 2 * g) return false;
      // The p's foot may reach under the middle column; the p starts where
      // its foot does, black there or after the white. On a turned page
      // the f's foot may end a row below the p's, and the p's foot is read
      // on the lowest row holding ink from the middle column on.
      int footRow = box.bottom - 1;
      while (footRow > box.top && MarkFirstInkInRow(image, footRow, middle, box.right) >= box.right)
        --footRow;
      int start = 0, end = 0;
      const bool footUnderMiddle = RowStretchAt(image, middle, footRow, start, end);
      const int pLeft =
          footUnderMiddle ? std::max(start, box.left) : (end < box.right ? end : middle);
      int pTop = box.top;
      const int near = box.right - static_cast<int>(0.1 * g);
      while (pTop < box.bottom &&
             MarkFirstInkInRow(image, pTop, std::max(near, box.left), box.right) >= box.right)
        ++pTop;
      int pBottom = box.bottom;
      while (pBottom > pTop && MarkFirstInkInRow(image, pBottom - 1, pLeft, box.right) >= box.right)
        --pBottom;
      if (pBottom - pTop < 1 || !IsLetterP(CRect(pLeft, pTop, box.right, pBottom), gap))
        return false;
      // The f before it rises gently, column by column.
      const TRunProfile f =
          ColumnProfileOf(image, box.left, box.top, std::max(pLeft, box.left + 1), box.bottom);
      for (size_t x = 1; x < f.values.size(); ++x)
        if (f.values[x] - f.values[x - 1] > g) return false;
      return true;
    }
    case ESymbolMark::kSF:
      // The s is not measured apart: its letter test is left out.
      return w >= 2 * g && h >= 2 * g && HasFStroke(box, gap);
    case ESymbolMark::kSFZ:
      // A chord on ledger lines with its flag is as large, and its worn
      // stem passes; sfz is never emitted, but its box is erased, and the
      // chord's notes with it.
      return w >= 2.8 * g && h >= 2.8 * g && !HasLineAcross(image, box);
    default: return false;
  }
}

bool CDynamicSymbol::HasThreeStems(const CRect& box, int gap) const {
  const CRunImage& image = *Image();
  const double g = gap;
  const int half = (box.right - box.left) / 2;
  const TRunProfile profile =
      ColumnProfileOf(image, box.left, box.top, box.left + half + 1, box.bottom);
  const auto& c = profile.values;
  const int n = static_cast<int>(c.size());
  const auto at = [&c, n](int i) { return i >= 0 && i < n ? c[static_cast<size_t>(i)] : 0; };
  const int floor = static_cast<int>(0.8 * g);
  int peaks = 0, lastPeak = -1000, firstTop = 0;
  for (int i = 2; i <= half && i < n; ++i) {
    if (peaks >= 1 && peaks < 3 && at(i) == 0) return false;
    const int v = at(i);
    if (v < floor || v < at(i - 1) || v < at(i - 2) || v < at(i + 1) || v < at(i + 2) ||
        i - lastPeak <= 0.3 * g)
      continue;
    if (++peaks > 3) return false;
    if (peaks == 1) {
      firstTop = MarkFirstInkInColumn(image, box.left + i, box.top, box.bottom);
    } else {
      // The arches between the stems start at the same height.
      const int between = box.left + (i + lastPeak) / 2;
      if (std::abs(MarkFirstInkInColumn(image, between, box.top, box.bottom) - firstTop) > 0.3 * g)
        return false;
    }
    lastPeak = i;
  }
  return peaks == 3;
}

bool CDynamicSymbol::HasFStroke(const CRect& box, int gap) const {
  const CRunImage& image = *Image();
  const double g = gap;
  const int w = box.right - box.left;
  const int quarter = box.left + w / 4, middle = (box.left + box.right) / 2;
  // An italic f leans its top to the right of its foot. Its rows are
  // measured from an edge along that slant when its stem follows it down
  // from the middle; a head beside a stem or two strokes apart do not, and
  // are measured from the box's left edge.
  double slant = StemSlant(image, box);
  if (!FollowsSlant(image, box, slant, 0.2 * g, 0.2 * g)) slant = 0;
  const auto edgeAt = [&box, slant](int y) {
    return box.left + static_cast<int>(slant * (box.bottom - 1 - y));
  };
  // Every row holds ink from the quarter column on; a p's descender, left
  // of it, does not.
  int thinnest = w;
  for (int y = box.top; y < box.bottom; ++y) {
    const int from = quarter + edgeAt(y) - box.left;
    if (from >= box.right) return false;
    const TRunProfile row = RowProfileOf(image, from, y, box.right, y + 1);
    if (row.values.empty() || row.min == 0) return false;
    thinnest = std::min(thinnest, row.min);
  }
  // The crossbar and the hook: the top half gap's rows reach past the middle.
  int failing = 0;
  for (int y = box.top; y < box.top + g / 2 && y < box.bottom; ++y) {
    int start = 0, end = 0;
    bool pass = false;
    if (!RowStretchAt(image, box.left, y, start, end)) {
      const int white = end - std::min(edgeAt(y), end);
      int s2 = 0, e2 = 0;
      pass =
          end < box.right && RowStretchAt(image, end, y, s2, e2) && e2 > middle && white < 0.3 * g;
    } else if (end > middle) {
      pass = true;
    } else {
      int ws = 0, we = 0, s2 = 0, e2 = 0;
      RowStretchAt(image, end, y, ws, we);
      pass = we - ws < 0.3 * g && we < box.right && RowStretchAt(image, we, y, s2, e2) &&
             e2 > middle && e2 < box.right - 0.5 * g;
    }
    if (!pass) ++failing;
  }
  if (failing > 0.3 * g) return false;
  if (thinnest >= 0.3 * g) return true;
  // A thin stem: follow it down from the top row at the quarter column; a
  // slanted one from its first ink right of that column moved along the
  // slant, where the hook curls off the stem's top.
  const int shift = edgeAt(box.top) - box.left;
  int x = shift > 0 ? MarkFirstInkInRow(image, box.top, quarter + shift, box.right) : quarter;
  int widest = 0, total = 0, count = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    int start = 0, end = 0;
    if (!RowStretchAt(image, x, y, start, end)) break;
    const int width = end - start;
    widest = std::max(widest, width);
    total += width;
    ++count;
    x = (start + end) / 2;
  }
  if (count == 0) return false;
  return total / count >= static_cast<int>(0.3 * g) && widest >= static_cast<int>(0.4 * g);
}

bool CDynamicSymbol::IsLetterP(const CRect& box, int gap) const {
  const CRunImage& image = *Image();
  const double g = gap;
  const int h = box.bottom - box.top;
  if (box.right - box.left < 5 || h < 2) return false;
  const TRunProfile profile = ColumnProfileOf(image, box.left + 2, box.top, box.right, box.bottom);
  std::vector<int16_t> c = profile.values;
  if (const auto empty = std::find(c.begin(), c.end(), 0); empty != c.end())
    c.erase(empty, c.end());
  const int n = static_cast<int>(c.size());
  if (n < 3) return false;
  const int most = *std::max_element(c.begin(), c.end());
  int t = static_cast<int>(0.8 * g);
  int stem = -1;
  for (int i = 2; i < n && stem < 0; ++i)
    if (c[static_cast<size_t>(i)] == most && most >= t) stem = i;
  if (stem < 0) return false;
  t = static_cast<int>(0.8 * t);
  const auto at = [&c, n](int i) { return i >= 0 && i < n ? c[static_cast<size_t>(i)] : 0; };
  int peaks = 1, lastPeak = stem;
  for (int i = stem + 1; i < n; ++i) {
    const int v = at(i);
    const bool twoRight = i <= n - 3;
    if (v < t || v < at(i - 1) || v < at(i - 2) || (twoRight && (v < at(i + 1) || v < at(i + 2))))
      continue;
    if (i - lastPeak <= 0.5 * g) continue;
    if (v > most) return false;
    if (++peaks > 2) return false;
    lastPeak = i;
  }
  if (peaks < 2) return false;
  // The bowl's right side ends above the lower quarter, and white follows
  // down to the foot.
  const int bowlX = box.left + 2 + lastPeak;
  const int midRow = (box.top + box.bottom) / 2;
  int runEnd = -1;
  for (int y = midRow; y >= box.top && runEnd < 0; --y) {
    int start = 0, end = 0;
    if (ColumnStretchAt(image, bowlX, y, start, end)) runEnd = end;
  }
  if (runEnd < 0 || runEnd > midRow + h / 4) return false;
  {
    int start = 0, end = 0;
    if (runEnd < box.bottom && !ColumnStretchAt(image, bowlX, runEnd, start, end) &&
        end < box.bottom - 0.3 * g)
      return false;
  }
  // The bowl's hollow: white between the stem and the bowl's side.
  const int stemX = box.left + 2 + stem;
  const int hollowX = (stemX + bowlX) / 2;
  const int hollowY = (box.top + runEnd) / 2;
  int start = 0, end = 0;
  if (RowStretchAt(image, hollowX, hollowY, start, end)) return false;
  if (start <= stemX || end >= box.right) return false;
  int rows = 0;
  double mean = 0;
  for (int y = runEnd - 1; y >= box.top && rows <= 0.8 * g; --y) {
    int s = 0, e = 0;
    if (RowStretchAt(image, hollowX, y, s, e)) {
      if (rows > 2) break;
      rows = 0;
      mean = 0;
      continue;
    }
    const int width = e - s;
    if (rows >= 4 && width > mean + 3.3) return false;
    mean = (mean * rows + width) / (rows + 1);
    ++rows;
  }
  if (mean == 0 || rows < 4) return false;
  // The descender: below the middle the stem keeps to the box's left edge.
  // An italic p's stem slants down to a foot that alone reaches that edge,
  // so the edge is taken along the slant: from the stem's first ink on the
  // middle row to the box's left edge on the bottom row. An upright stem
  // and a rounded side start on the edge and are measured against it.
  const double slant = StemSlant(image, box);
  int offEdge = 0;
  for (int y = midRow; y < box.bottom; ++y) {
    const double edge = box.left + slant * (box.bottom - 1 - y);
    if (MarkFirstInkInRow(image, y, box.left, box.right) > edge + 0.2 * g) ++offEdge;
  }
  return offEdge <= 0.2 * g;
}
