// Triplet marks: a digit 3 alone in the gap of a bracket drawn in two
// halves, beside a bracket drawn in one line, at the apex of a short arc, or
// beside a beam joining three stems. Halves found apart are joined once
// the number between them is read.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "options/option_ids.h"
#include "recognition/control/page_cleaning.h"
#include "recognition/control/run_image.h"
#include "recognition/control/score_builder.h"
#include "recognition/freesymbols/loc_arcs.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/staffsigns/loc_stem_store.h"

void CTriplet::SetLeftHalf(const CRect& half) {
  leftHalf = half;
  GrowBox(half, true);
}

void CTriplet::SetRightHalf(const CRect& half) {
  rightHalf = half;
  GrowBox(half, false);
}

void CTriplet::GrowBox(const CRect& half, bool left) {
  if (box.IsRectEmpty()) {
    box = half;
    return;
  }
  box.top = std::min(box.top, half.top);
  box.bottom = std::max(box.bottom, half.bottom);
  (left ? box.left : box.right) = left ? half.left : half.right;
}

CRect CTriplet::GetNumberBox(int width) const {
  CRect number(0, box.top, 0, box.bottom);
  if (IsComplete()) {
    number.left = leftHalf.right, number.right = rightHalf.left;
  } else if (width <= 0) {
    return {};
  } else if (!leftHalf.IsRectEmpty()) {
    number.left = leftHalf.right, number.right = leftHalf.right + width;
  } else {
    number.left = rightHalf.left - width, number.right = rightHalf.left;
  }
  if (side <= 0)
    number.top -= box.Height();
  else
    number.bottom += box.Height();
  return number;
}

namespace {

bool TupletBoxesMeet(const CRect& a, const CRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The ink of a digit's box, cut out of the page (staff lines crossing it
// may be left out), with what the 3 test counts of it.
class TDigitCut {
 public:
  TDigitCut(int width, int height) {
    m_ink.width = std::max(width, 0);
    m_ink.height = std::max(height, 0);
    m_ink.ink.assign(static_cast<size_t>(m_ink.width) * static_cast<size_t>(m_ink.height), 0);
  }
  TDigitCut(const CRunImage& image, const CRect& box) : TDigitCut(box.Width(), box.Height()) {
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width();) {
        int s = box.left + x, e = s;
        const bool white = image.GetRowRunAt(&s, &e, box.top + y);
        const int end = std::min(e - box.left, Width());
        if (end <= x) break;
        if (!white) std::fill_n(&m_ink.At(x, y), end - x, uint8_t{1});
        x = end;
      }
  }
  int Width() const { return m_ink.width; }
  int Height() const { return m_ink.height; }
  bool At(int x, int y) const { return m_ink.At(x, y) != 0; }
  void Set(int x, int y) { m_ink.At(x, y) = 1; }
  int RowInk(int y) const {
    int n = 0;
    for (int x = 0; x < Width(); ++x) n += At(x, y) ? 1 : 0;
    return n;
  }
  int ColumnInk(int x) const {
    int n = 0;
    for (int y = 0; y < Height(); ++y) n += At(x, y) ? 1 : 0;
    return n;
  }
  // White columns from the left edge along row y.
  int WhiteFromLeft(int y) const {
    int x = 0;
    while (x < Width() && !At(x, y)) ++x;
    return x;
  }
  // The part of the cut in columns [left, right), rows [top, bottom).
  TDigitCut Part(int left, int top, int right, int bottom) const {
    TDigitCut part(right - left, bottom - top);
    for (int y = 0; y < part.Height(); ++y)
      for (int x = 0; x < part.Width(); ++x)
        if (At(left + x, top + y)) part.Set(x, y);
    return part;
  }

 private:
  nv::recognition::TInkPage m_ink;
};

// The shape of a 3 filling the cut: three horizontal strokes spread over
// its height, the left side open between them, no column standing out.
bool LooksLikeThree(const TDigitCut& cut, int noteheadWidth, int lineGap) {
  const int w = cut.Width(), h = cut.Height();
  if (w > 2 * noteheadWidth || w <= noteheadWidth / 2 || h > 3 * lineGap || h < 3) return false;
  std::vector<int> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[static_cast<size_t>(y)] = cut.RowInk(y);
  const double share[3] = {0.3, 0.2, 0.4};
  int strokes[3] = {};
  int found = 0;
  // The rows beyond the run of equal rows that row i lies in, one way.
  const auto beyondRun = [&](int i, int step) {
    int j = i + step;
    while (j >= 0 && j < h && rows[static_cast<size_t>(j)] == rows[static_cast<size_t>(i)])
      j += step;
    return j >= 0 && j < h ? rows[static_cast<size_t>(j)] : 0;
  };
  const int spacing = static_cast<int>(0.3 * h);
  // The longest stretch of ink along row y: a stroke's is longer than the
  // side of the digit a neck or a ball shows.
  const auto longestRun = [&](int y) {
    int longest = 0, run = 0;
    for (int x = 0; x < w; ++x) longest = std::max(longest, run = cut.At(x, y) ? run + 1 : 0);
    return longest;
  };
  for (int i = 1; i <= h - 2; ++i) {
    size_t k = static_cast<size_t>(i);
    if (rows[k] < rows[k - 1] || rows[k] < rows[k + 1]) continue;
    if (found < 3 && rows[k] <= share[found] * w) continue;
    if (found > 0 && i - strokes[std::min(found, 3) - 1] < spacing) continue;
    if (found == 3) {
      // A peak below the last stroke whose rows never thin to half of it
      // is the same stroke: the bottom curve and the ball ending it, which
      // a levelled or worn page may draw as two peaks.
      const int last = strokes[2];
      const int thinnest = *std::min_element(rows.begin() + last, rows.begin() + i + 1);
      if (2 * thinnest > std::min(rows[k], rows[static_cast<size_t>(last)])) continue;
      return false;
    }
    // A run of equal rows with more ink beyond it on both sides stands for
    // a stroke a staff line took away, unless a thicker peak follows within
    // half the strokes' spacing: then the run is the thin neck between a
    // worn italic 3's ball and that stroke, which is the stroke (further
    // on, it is the next stroke; a peak no longer along the row than the
    // run is the ball's top).
    if (beyondRun(i, -1) > rows[k] && beyondRun(i, 1) > rows[k]) {
      int thicker = i;
      for (int j = i + 1; j < std::min(h - 1, i + spacing / 2 + 1); ++j) {
        const size_t m = static_cast<size_t>(j);
        if (rows[m] > rows[static_cast<size_t>(thicker)] && rows[m] >= rows[m - 1] &&
            rows[m] >= rows[m + 1] && longestRun(j) > longestRun(i))
          thicker = j;
      }
      i = thicker, k = static_cast<size_t>(i);
    }
    strokes[found++] = i;
  }
  if (found != 3) return false;
  // A second row standing out over its neighbours and running across the
  // whole box is a thin line lying over the box (a staff line left in it,
  // a bracket), not a stroke of the digit. The hairline top of a serif 3
  // is as thin, but it curves down at both ends inside the box.
  if (rows[1] > rows[0] && rows[1] > rows[2] && rows[1] >= w) return false;
  // The open left side between the strokes.
  const auto openLeft = [&](int from, int to) {
    for (int i = from + 1; i < to; ++i)
      if (cut.WhiteFromLeft(i) >= 0.3 * w) return true;
    return false;
  };
  if (!openLeft(strokes[0], strokes[1]) || !openLeft(strokes[1], strokes[2])) return false;
  if (w <= 2) return true;
  for (int i = 1; i + 1 < w; ++i) {
    const int here = cut.ColumnInk(i);
    if (here - cut.ColumnInk(i - 1) > lineGap || here - cut.ColumnInk(i + 1) > lineGap)
      return false;
  }
  return true;
}

// A stroke of the digit lying along a staff line went with the line (the
// bottom curve of a 3 drawn on the line under it, on a worn or turned
// page). Where the digit's ink meets a line crossing its outer thirds, or
// just beyond them, at columns spread over half its width or more, the
// line's ink between those columns is taken as the stroke: whether the
// digit then looks like a 3, its rows grown by the stroke's. `lineRow(line,
// x)` is the line's row in column x of the cuts, which hold the digit in
// columns [left, right) and rows [*top, *bottom); `band`, the rows either
// side of a line the line's removal took.
template <typename LineRow>
bool RestoreStrokeOnLine(const TDigitCut& cut, const TDigitCut& bare, int left, int right, int band,
                         const LineRow& lineRow, int noteheadWidth, int lineGap, int* top,
                         int* bottom) {
  const int middle = (left + right) / 2;
  for (int line = 0; line < 5; ++line) {
    const int at = lineRow(line, middle);
    const int third = (*bottom - *top) / 3;
    const bool under = at >= *bottom - third && at <= *bottom + band + 1;
    const bool over = at <= *top + third && at >= *top - band - 2;
    if (!under && !over) continue;
    int first = -1, last = -1;
    for (int x = left; x < right; ++x) {
      const int y0 = std::max(lineRow(line, x) - band - 1, 0);
      const int y1 = std::min(lineRow(line, x) + band + 1, bare.Height() - 1);
      for (int y = y0; y <= y1; ++y)
        if (bare.At(x, y)) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    }
    if (first < 0 || 2 * (last - first + 1) < right - left) continue;
    TDigitCut joined = bare;
    int t = *top, b = *bottom;
    for (int x = first; x <= last; ++x) {
      const int y0 = std::max(lineRow(line, x) - band, 0);
      const int y1 = std::min(lineRow(line, x) + band, cut.Height() - 1);
      for (int y = y0; y <= y1; ++y)
        if (cut.At(x, y)) {
          joined.Set(x, y);
          t = std::min(t, y), b = std::max(b, y + 1);
        }
    }
    if (LooksLikeThree(joined.Part(left, t, right, b), noteheadWidth, lineGap)) {
      *top = t, *bottom = b;
      return true;
    }
  }
  return false;
}

}  // namespace

bool CLocArcs::MeetsCompleteTuplet(const CRect& box) const {
  return std::any_of(m_tuplets.begin(), m_tuplets.end(), [&](const auto& t) {
    return t->IsComplete() && TupletBoxesMeet(t->box, box);
  });
}

bool CLocArcs::IsOnTuplet(const CRect& rect) const {
  return std::any_of(m_tuplets.begin(), m_tuplets.end(), [&](const auto& t) {
    if (!t->IsComplete()) return false;
    const CRect& b = t->box;
    return rect.left >= b.left - 10 && rect.right <= b.right + 10 && rect.top >= b.top - 10 &&
           rect.bottom <= b.bottom + 10;
  });
}

int CLocArcs::ClampStave(int stave) const {
  return std::clamp(stave, 0, std::max(m_localizer.CountStemStores() - 1, 0));
}

// --- The digit

bool CLocArcs::TestTupletNumber(CRect& box, int side, bool staveLines, bool widen,
                                bool fromBeam) const {
  if (box.IsRectEmpty()) return false;
  const int width0 = box.Width();
  // Rows: from the first ink down to the first empty row past the middle.
  // Ink a box from a beam starts on and that ends before its middle is the
  // beam's: a number standing further off starts past the empty rows after
  // it.
  {
    const TRunProfile rows = RowProfileOf(m_image, box.left, box.top, box.right, box.bottom);
    if (rows.Size() < box.Height()) return false;
    int top = box.top, bottom = box.bottom;
    bool black = false;
    const int middle = (box.top + box.bottom) / 2;
    for (int r = box.top; r < box.bottom; ++r) {
      if (rows[r - box.top] != 0) {
        black = true;
      } else if (black && r > middle) {
        bottom = r;
        break;
      } else {
        top = r + 1;
        if (fromBeam) black = false;
      }
    }
    box.top = top, box.bottom = bottom;
  }
  const auto rowInk = [&](int r) {
    const TRunProfile p = RowProfileOf(m_image, box.left, r, box.right, r + 1);
    return p.Size() ? p[0] : 0;
  };
  for (int ink = rowInk(box.top - 1); box.top > 0 && ink > 0 && ink < width0;
       ink = rowInk(box.top - 1))
    --box.top;
  for (int ink = rowInk(box.bottom); box.bottom < m_image.Height() && ink > 0 && ink < width0;
       ink = rowInk(box.bottom))
    ++box.bottom;
  if (staveLines && (side == 0 || side == 1)) {
    // A staff line the box reaches into is no stroke of the digit.
    const int c = box.CenterPoint().x, band = m_lineWeight / 5 + 2;
    const auto crossing = [&](int r) {
      int s = 0, e = 0;
      return RowRun(box.left, r, &s, &e) && s <= box.left && e >= box.right &&
             e - s > 1.5 * box.Width();
    };
    if (side == 1 && std::abs(box.top - BottomLineAt(c)) <= band)
      while (box.top < box.bottom && (crossing(box.top) || crossing(box.top + 1))) ++box.top;
    if (side == 0 && std::abs(box.bottom - 1 - TopLineAt(c)) <= band)
      while (box.top < box.bottom && (crossing(box.bottom - 1) || crossing(box.bottom - 2)))
        --box.bottom;
  }
  if (staveLines && box.Height() < m_lineGap) return false;
  {
    const TRunProfile cols = ColumnProfileOf(m_image, box.left, box.top, box.right, box.bottom);
    if (cols.Size() < box.Width()) return false;
    int l = 0, r = cols.Size();
    while (l < r && cols[l] <= 2) ++l;
    while (r > l && cols[r - 1] <= 2) --r;
    const int trimmedLeft = l, trimmedRight = cols.Size() - r;
    const int oldLeft = box.left, oldRight = box.right;
    box.left = oldLeft + l, box.right = oldLeft + r;
    const auto columnInk = [&](int x) {
      const TRunProfile p = ColumnProfileOf(m_image, x, box.top, x + 1, box.bottom);
      return p.Size() ? p[0] : 0;
    };
    if (widen && trimmedLeft == 0 && trimmedRight > 0)
      for (int k = 0; k < trimmedRight && box.left > 0 && columnInk(box.left - 1) >= 3; ++k)
        --box.left;
    if (widen && trimmedRight == 0 && trimmedLeft > 0)
      for (int k = 0; k < trimmedLeft && box.right < m_image.Width() && columnInk(box.right) >= 3;
           ++k)
        ++box.right;
    (void)oldRight;
  }
  if (box.left < 0 || box.top < 0 || box.right > m_image.Width() || box.bottom > m_image.Height())
    return false;
  return LooksLikeThree(TDigitCut(m_image, box), m_noteheadWidth, m_lineGap);
}

bool CLocArcs::TestTupletNumberAmongLines(CRect& box, int from, int side) const {
  const int space = m_staveHeight / 4;
  if (space <= 0 || box.IsRectEmpty()) return false;
  const int reach = 3 * space + space / 2;
  // The number need not stand over the beam's middle: half a head's width
  // more on either side.
  const int more = m_noteheadWidth / 2;
  CRect region(box.left - more, side == 1 ? from : from - reach, box.right + more,
               side == 1 ? from + reach : from);
  region.left = std::max(region.left, 0), region.top = std::max(region.top, 0);
  region.right = std::min(region.right, m_image.Width());
  region.bottom = std::min(region.bottom, m_image.Height());
  if (region.Width() <= 0 || region.Height() <= 0) return false;
  // A staff line's pixels are those of a column run no thicker than the
  // line within its rows; where a stroke of the digit crosses the line the
  // run is longer and stays.
  const int thickness = std::max(1, (m_lineWeight + 4) / 5), band = thickness + 1;
  TDigitCut cut(m_image, region);
  TDigitCut bare(region.Width(), region.Height());
  for (int x = 0; x < region.Width(); ++x) {
    const int px = region.left + x, top = TopLineAt(px);
    for (int y = 0; y < region.Height(); ++y) {
      if (!cut.At(x, y)) continue;
      const int py = region.top + y;
      bool onLine = false;
      for (int line = 0; line < 5 && !onLine; ++line)
        onLine = std::abs(py - (top + line * m_staveHeight / 4)) <= band;
      int s = 0, e = 0;
      if (onLine && ColumnRun(px, py, &s, &e) && e - s <= band) continue;
      bare.Set(x, y);
    }
  }
  // Rows from the beam outwards: the beam's own ink first, then the digit,
  // whose rows may part where a line left the cut (gaps up to a line's
  // band joined).
  const int n = bare.Height();
  const auto rowAt = [&](int k) { return side == 1 ? k : n - 1 - k; };
  int k = 0;
  while (k < n && bare.RowInk(rowAt(k)) > 0) ++k;
  while (k < n && bare.RowInk(rowAt(k)) == 0) ++k;
  if (k >= n) return false;
  const int first = k;
  int last = k, blank = 0;
  for (; k < n; ++k) {
    if (bare.RowInk(rowAt(k)) > 0) {
      last = k, blank = 0;
    } else if (++blank > band) {
      break;
    }
  }
  int top = std::min(rowAt(first), rowAt(last)), bottom = std::max(rowAt(first), rowAt(last)) + 1;
  int left = 0, right = bare.Width();
  const auto columnInk = [&](int x) {
    int ink = 0;
    for (int y = top; y < bottom; ++y) ink += bare.At(x, y) ? 1 : 0;
    return ink;
  };
  while (left < right && columnInk(left) == 0) ++left;
  while (right > left && columnInk(right - 1) == 0) --right;
  // The digit stands free in the columns looked at: ink on the cut's
  // side edges is a neighbour's stem or head.
  if (left == 0 || right == bare.Width()) return false;
  if (!LooksLikeThree(bare.Part(left, top, right, bottom), m_noteheadWidth, m_lineGap) &&
      !RestoreStrokeOnLine(
          cut, bare, left, right, band,
          [&](int line, int x) {
            return TopLineAt(region.left + x) + line * m_staveHeight / 4 - region.top;
          },
          m_noteheadWidth, m_lineGap, &top, &bottom))
    return false;
  box = CRect(region.left + left, region.top + top, region.left + right, region.top + bottom);
  return true;
}

// --- Brackets

bool CLocArcs::TryTupletBracket(const TArcSegment& segment) {
  const int x = segment.MiddleX();
  if (segment.row >= TopLineAt(x) && segment.row <= BottomLineAt(x)) return false;
  return FindTupletBracket(segment);
}

int CLocArcs::MeasureHook(int from, int to, int y, bool stopAtWhite, int* direction) const {
  int longest = 0;
  *direction = 1;
  for (int x = from; x <= to; ++x) {
    int cs = 0, ce = 0;
    if (!ColumnRun(x, y, &cs, &ce)) {
      if (stopAtWhite) break;
      continue;
    }
    const int up = y - cs, down = ce - 1 - y;
    if (std::max(up, down) > longest) {
      longest = std::max(up, down);
      *direction = up >= down ? 1 : -1;
    }
  }
  return longest;
}

bool CLocArcs::FindTupletBracket(const TArcSegment& candidate) {
  const int nw = m_noteheadWidth;
  if (candidate.right - candidate.left < nw) return false;
  TArcSegment segment = candidate;
  ExtendSegment(segment, false);
  const int x0 = segment.left, x1 = segment.right - 1, y = segment.row;
  const int reach = static_cast<int>(0.3 * nw);
  int leftDir = 1, rightDir = 1;
  const int leftHook = MeasureHook(x0, x0 + reach, y, false, &leftDir);
  for (int x = x0 + reach; x <= x1 - reach; ++x) {
    int cs = 0, ce = 0;
    if (ColumnRun(x, y, &cs, &ce) && ce - cs > 0.6 * m_lineGap) return false;
  }
  const int rightHook = MeasureHook(x1 - reach, x1, y, true, &rightDir);
  const int longer = std::max(leftHook, rightHook);
  if (longer > 1.5 * m_lineGap || longer <= 8) return false;

  const auto halfRect = [&](int hook, int dir) {
    return dir > 0 ? CRect(x0, y - hook, x1 + 1, y + 1) : CRect(x0, y, x1 + 1, y + hook + 1);
  };
  CTriplet triplet;
  triplet.fromBracket = true;
  if (2 * rightHook < leftHook || 2 * leftHook < rightHook) {
    const bool left = 2 * rightHook < leftHook;
    triplet.side = left ? leftDir : rightDir;
    if (left)
      triplet.SetLeftHalf(halfRect(leftHook, leftDir));
    else
      triplet.SetRightHalf(halfRect(rightHook, rightDir));
  } else {
    if (leftDir != rightDir) return false;
    triplet.side = leftDir;
    const int band = m_lineWeight / 5 + 2;
    const int mid = (x0 + x1) / 2;
    CRect number = leftDir < 0 ? CRect(mid - nw / 2, y + band, mid - nw / 2 + nw, y + 2 * longer)
                               : CRect(mid - nw / 2, y - 2 * longer, mid - nw / 2 + nw, y - band);
    if (!TestTupletNumber(number, leftDir > 0 ? 1 : 0, true, true)) return false;
    const CRect rows = halfRect(longer, leftDir);
    triplet.SetLeftHalf(CRect(x0, rows.top, number.left, rows.bottom));
    triplet.SetRightHalf(CRect(number.right, rows.top, x1 + 1, rows.bottom));
  }
  int stave = m_stave;
  if (triplet.side > 0 && y < TopLineAt(x0)) stave = m_stave - 1;
  if (triplet.side < 0 && y > BottomLineAt(x0)) stave = m_stave + 1;
  triplet.stave = ClampStave(stave);
  if (triplet.IsComplete()) {
    if (MeetsCompleteTuplet(triplet.box)) return false;
  } else {
    for (const auto& listed : m_tuplets)
      if (TupletBoxesMeet(listed->box, triplet.box)) return false;
    for (const auto& listed : m_tuplets)
      if (JoinHalves(*listed, triplet)) return true;
  }
  m_tuplets.push_back(std::make_unique<CTriplet>(triplet));
  return true;
}

bool CLocArcs::JoinHalves(CTriplet& listed, const CTriplet& half) {
  if (!listed.fromBracket || !listed.HasOneHalf() || listed.side != half.side) return false;
  if (std::abs(listed.box.CenterPoint().y - half.box.CenterPoint().y) >= 2 * m_cut) return false;
  if (std::max(listed.box.left, half.box.left) - std::min(listed.box.right, half.box.right) >=
      3 * m_noteheadWidth)
    return false;
  const CTriplet before = listed;
  if (listed.leftHalf.IsRectEmpty() && !half.leftHalf.IsRectEmpty() &&
      half.box.right <= listed.box.left)
    listed.SetLeftHalf(half.leftHalf);
  else if (listed.rightHalf.IsRectEmpty() && !half.rightHalf.IsRectEmpty() &&
           half.box.left >= listed.box.right)
    listed.SetRightHalf(half.rightHalf);
  else
    return false;
  CRect number = listed.GetNumberBox(0);
  if (TestTupletNumber(number, listed.side > 0 ? 1 : 0, true, false)) return true;
  // No number between them: the listed half stays as it was.
  listed = before;
  return false;
}

void CLocArcs::CompleteTuplets() {
  for (size_t i = 0; i < m_tuplets.size(); ++i) {
    CTriplet& t = *m_tuplets[i];
    if (!t.HasOneHalf() || !SelectStave(*m_table, t.stave)) continue;
    CompleteTuplet(t);
  }
}

bool CLocArcs::CompleteTuplet(CTriplet& t) {
  const int nw = m_noteheadWidth;
  const bool missingRight = t.rightHalf.IsRectEmpty();
  const CRect& half = missingRight ? t.leftHalf : t.rightHalf;
  for (int y = half.top; y < half.bottom; ++y) {
    // The runs beyond the half's inner edge, nearest first.
    int x = missingRight ? half.right : half.left - 1;
    while (missingRight ? x < half.right + 10 * nw : x > half.left - 10 * nw) {
      int s = 0, e = 0;
      const bool black = RowRun(x, y, &s, &e);
      if (!black) {
        if (missingRight ? e >= m_image.Width() : s <= 0) break;
        x = missingRight ? e : s - 1;
        continue;
      }
      if (missingRight ? s < half.right : e > half.left) {
        x = missingRight ? e : s - 1;
        continue;
      }
      if (e - s <= nw) {
        x = missingRight ? e : s - 1;
        continue;
      }
      TArcSegment other{s, y, e, true};
      ExtendSegment(other, false);
      CTriplet trial = t;
      const CRect otherHalf(other.left - (missingRight ? 1 : 0), half.top, other.right,
                            half.bottom);
      if (missingRight)
        trial.SetRightHalf(otherHalf);
      else
        trial.SetLeftHalf(otherHalf);
      CRect number = trial.GetNumberBox(0);
      if (!TestTupletNumber(number, t.side > 0 ? 1 : 0, true, false)) break;
      const int gl = number.left - trial.leftHalf.right, gr = trial.rightHalf.left - number.right;
      const int lo = std::min(gl, gr), hi = std::max(gl, gr);
      if ((lo > 0 && hi - lo <= 5 * lo) || (lo <= 0 && hi <= 2 * nw)) {
        t = trial;
        return true;
      }
      return false;
    }
  }
  return false;
}

void CLocArcs::FindBeamTuplets() {
  const bool implied = OptionSet(nv::opt::kRecogImpliedTriplets);
  CLocMgrBeam& beams = m_localizer.Beams();
  for (int k = 0; k < beams.GetBeamCount(); ++k) {
    const CLocBeamPage& beam = beams.Beam(k);
    if (beam.stemCount != 3 || !beam.line.present) continue;
    int mainEnd = 0;
    int stave = 0;
    try {
      stave = beam.GetMainStaveAndEnd(mainEnd);
    } catch (const CLocExc&) {
      continue;
    }
    if (!SelectStave(*m_table, ClampStave(stave))) continue;
    const int nw = m_noteheadWidth, gap = m_lineGap;
    const int x0 = beam.line.x0, x1 = beam.line.x1, mid = (x0 + x1) / 2;
    const int lower = std::max(beam.line.y0, beam.line.y1),
              upper = std::min(beam.line.y0, beam.line.y1);
    CRect number = mainEnd == 1 ? CRect(mid - nw / 2, lower, mid - nw / 2 + nw, lower + 2 * gap)
                                : CRect(mid - nw / 2, upper - 2 * gap, mid - nw / 2 + nw, upper);
    if (!implied) {
      CRect trial = number;
      if (!TestTupletNumber(trial, mainEnd, true, true, true)) {
        // The number may stand clear of the stave instead.
        const int c = number.CenterPoint().x;
        bool moved = false;
        if (mainEnd == 1 && number.top < BottomLineAt(c)) {
          number.top = BottomLineAt(c) + 1, number.bottom = number.top + 2 * gap, moved = true;
        } else if (mainEnd != 1 && number.bottom > TopLineAt(c)) {
          number.bottom = TopLineAt(c), number.top = number.bottom - 2 * gap, moved = true;
        }
        trial = number;
        if (!moved || !TestTupletNumber(trial, mainEnd, true, true)) {
          // Or stand inside it, crossed by its lines.
          trial = number;
          const int edge = mainEnd == 1 ? lower + 1 : upper;
          if (!moved || !TestTupletNumberAmongLines(trial, edge, mainEnd == 1 ? 1 : 0)) continue;
        }
      }
      number = trial;
    }
    CTriplet triplet;
    triplet.side = mainEnd == 1 ? 1 : -1;
    triplet.stave = ClampStave(stave);
    const int shift = mainEnd == 0 ? nw / 2 : 0;
    triplet.SetLeftHalf(CRect(x0 - shift, number.top, number.left, number.bottom));
    triplet.SetRightHalf(CRect(number.right, number.top, x1 - shift, number.bottom));
    if (MeetsCompleteTuplet(triplet.box)) continue;
    m_tuplets.push_back(std::make_unique<CTriplet>(triplet));
  }
}

bool CLocArcs::FindArcTuplet(const CArcheInfo& arc) {
  if (!OptionSet(nv::opt::kRecogTriplets)) return false;
  const int nw = m_noteheadWidth;
  const CRect& m = arc.middle;
  if (m.Width() > 2 * nw) return false;
  const int side = arc.bulgeDown ? 1 : -1;
  CRect number = arc.bulgeDown ? CRect(m.left, m.top - 2 * m_lineGap, m.right, m.top)
                               : CRect(m.left, m.bottom + 1, m.right, m.bottom + 1 + 2 * m_lineGap);
  if (!TestTupletNumber(number, arc.bulgeDown ? 1 : 0, true, true)) return false;
  const int c = number.CenterPoint().x, cy = number.CenterPoint().y;
  if (side < 0 ? cy >= TopLineAt(c) : cy <= BottomLineAt(c)) return false;
  if (arc.bounds.Width() > 10 * nw) return false;
  CTriplet triplet;
  triplet.side = side;
  triplet.stave = ClampStave(arc.stave);
  const int d = (BottomLineAt(c) - TopLineAt(c)) / 4;
  const int leftReach = m.left - arc.bounds.left < d ? 5 * nw / 2 : nw;
  const int rightReach = arc.bounds.right - m.right < d ? 5 * nw / 2 : nw;
  triplet.SetLeftHalf(
      CRect(arc.bounds.left - leftReach, arc.bounds.top, m.left, arc.bounds.bottom));
  triplet.SetRightHalf(
      CRect(m.right, arc.bounds.top, arc.bounds.right + rightReach, arc.bounds.bottom));
  if (!MeetsCompleteTuplet(triplet.box)) m_tuplets.push_back(std::make_unique<CTriplet>(triplet));
  return true;
}

void CLocArcs::ExportTuplets(CScoreBuilder& builder, int slot) {
  for (const auto& t : m_tuplets) {
    if (!t->IsComplete() || !builder.SeekStaffByIndex(slot, t->stave)) continue;
    const TBuilderStaff* staff = builder.GetCursorStaff(slot);
    const int half = staff ? staff->Height() / 2 : 0;
    const CRect& b = t->box;
    // A rectangle upside down asks for the bracket below the notes.
    const TPixelBox box = t->side <= 0 ? TPixelBox{b.left, b.top, b.right, b.bottom + half}
                                       : TPixelBox{b.left, b.bottom, b.right, b.top - half};
    builder.AddTuplet(slot, box);
  }
}
