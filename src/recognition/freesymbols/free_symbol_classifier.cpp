#include "recognition/freesymbols/free_symbol_classifier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/control/stave_params.h"
#include "recognition/freesymbols/shape_moments.h"
#include "recognition/shapes/loc_stem.h"

using namespace nv::recognition;

namespace {

// The windows a hollow head's measures must fall in, in line gaps unless
// said otherwise (all strict).
struct THeadWindows {
  int lowestCode = 116, highestCode = 146;
  double holeHeight[2] = {0.49, 1.01};
  double irregularity = 0.4;
  int holeRowWidth = 4;  // pixels, for a head in a space
  double holeWidth[2] = {0.24, 0.91};
  double widthInSpace = 1.32, widthOnLine = 1.29, widest = 2.51;
  double height[2] = {0.49, 1.51};
  // Invariant 1 and the root of invariant 2 of a head in a space and on a
  // line; the second range of invariant 2 holds only beside a head found
  // already (or, in a space, at code 127).
  double hu1Space[2] = {0.31, 0.422}, hu2Space[2] = {0.02, 0.236};
  double hu1Line[2] = {0.24, 0.37}, hu2Line[2] = {0.06, 0.205};
  double hu2Second[2] = {0.2, 0.23};
};
constexpr THeadWindows kWindows;
// A slice is about this many line gaps high.
constexpr double kSliceGaps = 0.9;
// The last stave index a box may name.
constexpr int kLastStave = 35;

bool Within(double v, const double (&range)[2]) {
  return v > range[0] && v < range[1];
}

}  // namespace

bool CFreeSymbolClassifier::Black(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_image.Width() || y >= m_image.Height()) return false;
  int end = 0;
  return !m_image.GetRowRunAt(&x, &end, y);
}

bool CFreeSymbolClassifier::RowRunAt(int x, int y, int& left, int& right) const {
  left = x;
  right = x;
  if (x < 0 || y < 0 || x >= m_image.Width() || y >= m_image.Height()) return false;
  return !m_image.GetRowRunAt(&left, &right, y);
}

int CFreeSymbolClassifier::ColumnRunAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_image.Width() || y >= m_image.Height()) return 0;
  int end = 0;
  m_image.GetColumnRunAt(x, &y, &end);
  return end - y;
}

bool CFreeSymbolClassifier::LoadStave(int stave) {
  if (stave < 0 || stave > kLastStave || stave >= m_table.count) return false;
  m_stave = m_table.records[stave];
  m_gap = std::max(m_stave.lineGap, 1);
  return true;
}

bool CFreeSymbolClassifier::Classify(const TShortRect& box, int stave,
                                     const CLocStaveParams& params) {
  m_count = 0;
  m_params = &params;
  if (!LoadStave(stave)) return false;
  const int n = static_cast<int>(box.Height() / (kSliceGaps * m_gap));
  if (n <= 0) return false;
  int top = box.top;
  while (top < box.bottom &&
         CountBlackInRun(std::max<int>(box.left, 0), box.right, m_image.GetRowRecord(top)) == 0)
    ++top;
  const int s = (box.bottom - top) / n;
  if (s <= 0) return false;
  for (int i = 0; i < n; ++i) {
    CRect slice(box.left, top + i * s, box.right, top + (i + 1) * s);
    const CRect cut = slice;
    bool accepted = CheckFittedSlice(slice);
    if (!accepted && box.Width() > 2) {
      slice = cut;
      // The slice again from just right of its emptiest column: a stroke
      // at its left may belong to something else.
      std::vector<int16_t> profile(static_cast<size_t>(box.Width()), 0);
      TShortRect r;
      r.Set(slice.left, slice.top, slice.right, slice.bottom);
      int mn = 0, mx = 0, mean = 0;
      m_image.GetColumnProfile(r, &mn, &mx, &mean, profile.data());
      const auto least = std::min_element(profile.begin(), profile.end());
      slice.left += static_cast<int32_t>(least - profile.begin()) + 1;
      if (slice.Width() > 0) accepted = CheckFittedSlice(slice);
    }
    if (accepted) ProbeNeighbours(slice);
  }
  // Two stemless heads of a second touch and make one box too wide for a
  // head; its slices then hold both, and neither hole measures as a head's.
  // The heads stand side by side, so a head lies at either end of the box,
  // half its width wide, and finding one leads to its neighbour. A wide box
  // is so explained only by both heads: a single one found in it is a
  // piece of some other wide sign.
  if (m_count == 0 && box.Width() > kWindows.widest * m_gap) {
    const int w = (box.Width() + 1) / 2;
    const int accepted = m_accepted;
    const double meanHeight = m_meanHeadHeight, meanWidth = m_meanHeadWidth;
    for (const int left : {static_cast<int>(box.left), box.right - w}) {
      CRect slice(left, top, left + w, box.bottom);
      if (!CheckFittedSlice(slice)) continue;
      ProbeNeighbours(slice);
      if (m_count >= 2) break;
      m_count = 0;
      m_accepted = accepted;
      m_meanHeadHeight = meanHeight;
      m_meanHeadWidth = meanWidth;
    }
  }
  return m_count > 0;
}

bool CFreeSymbolClassifier::CheckSlice(CRect slice) {
  return CheckFittedSlice(slice);
}

bool CFreeSymbolClassifier::CheckFittedSlice(CRect& slice) {
  if (!FitHead(slice)) return false;
  slice.left = std::max(slice.left, m_allowedLeft);
  slice.right = std::min(slice.right, m_allowedRight);
  if (slice.Width() <= 0.5 * m_gap || !ClassifyHead(slice)) return false;
  if (m_count < kFreeHeadLimit) {
    m_heads[static_cast<size_t>(m_count)] = slice;
    m_positions[static_cast<size_t>(m_count)] =
        StaffPositionCode((slice.left + slice.right) / 2, (slice.top + slice.bottom) / 2, m_onLine);
    ++m_count;
  }
  return true;
}

void CFreeSymbolClassifier::ProbeNeighbours(const CRect& head) {
  const int w = head.Width(), k = head.Height() / 2, shift = static_cast<int>(0.7 * w);
  const auto moved = [&head](int dx, int dy) {
    CRect r = head;
    r.OffsetRect(dx, dy);
    return r;
  };
  // Seconds of a chord stand a head width aside, half a head up or down,
  // the higher head on either side. A neighbour fitted to its outline may
  // grow into the head found and take that head's edge or the ledger line
  // joining them for a third crossing; it is tried again kept off that head
  // (not at once: heads a pixel apart share their edge columns).
  const auto besides = [&](int dx, int dy) {
    if (CheckSlice(moved(dx, dy))) return true;
    if (dx < 0)
      m_allowedRight = head.left;
    else
      m_allowedLeft = head.right;
    const bool found = CheckSlice(moved(dx, dy));
    m_allowedLeft = INT32_MIN;
    m_allowedRight = INT32_MAX;
    return found;
  };
  if (!besides(-w, k)) besides(-shift, k);
  if (!besides(w, k)) besides(shift, k);
  if (!besides(w, -k)) besides(shift, -k);
  if (!besides(-w, -k)) besides(-shift, -k);
}

// ---------------------------------------------------------------- fitting

bool CFreeSymbolClassifier::FitHead(CRect& r) const {
  const double g = m_gap;
  if (r.Width() < 1.3 * g)
    r.right = r.left + static_cast<int>(m_accepted > 0 ? m_meanHeadWidth : 2 * g);
  r.left = std::max(r.left, 0);
  r.right = std::min(r.right, m_image.Width());
  r.top = std::max(r.top, 0);
  r.bottom = std::min(r.bottom, m_image.Height());
  if (r.IsRectEmpty()) return false;
  TrimRows(r);
  TrimColumns(r);
  TrimRows(r);
  FitVertically(r);
  TrimColumns(r);
  return r.Height() > 0.5 * g && r.Width() > 0.5 * g;
}

void CFreeSymbolClassifier::TrimRows(CRect& r) const {
  if (r.IsRectEmpty()) return;
  const int mid = (r.top + r.bottom) / 2;
  const auto open = [&](int y) {
    int left = 0, right = 0;
    return !RowRunAt(r.left, y, left, right) &&
           2 * (std::min(right, static_cast<int>(r.right)) - r.left) > r.Width();
  };
  int top = r.top;
  for (int y = r.top; y < mid; ++y)
    if (open(y)) top = y + 1;
  int bottom = r.bottom;
  for (int y = r.bottom - 1; y >= mid; --y)
    if (open(y)) bottom = y;
  if (top < bottom) {
    r.top = top;
    r.bottom = bottom;
  }
}

void CFreeSymbolClassifier::TrimColumns(CRect& r) const {
  if (r.IsRectEmpty()) return;
  const int mid = (r.top + r.bottom) / 2;
  const int shortRun = static_cast<int>(std::ceil(0.4 * m_gap));
  const int rise = std::max(static_cast<int>(0.1 * m_gap), 2);
  const int width = m_image.Width();
  // Grows outwards while the column beyond is black at the middle row with
  // a run no longer than the one before.
  for (int run = ColumnRunAt(r.left, mid); r.left > 0 && Black(r.left - 1, mid);) {
    const int next = ColumnRunAt(r.left - 1, mid);
    if (next > run) break;
    run = next;
    --r.left;
  }
  {
    int run = ColumnRunAt(r.right - 1, mid), plateau = 0;
    while (r.right < width && Black(r.right, mid)) {
      const int next = ColumnRunAt(r.right, mid);
      if (next > run) break;
      plateau = next == run && next < 0.5 * m_gap ? plateau + 1 : 0;
      run = next;
      ++r.right;
    }
    // A line going on beyond the head is given back.
    if (plateau > 3) r.right -= plateau;
  }
  // Then inwards over white columns and over thin lines, stopping where the
  // runs rise steeply twice in a row: the head's outline starts there.
  const auto moveIn = [&](int& edge, int step, int stop) {
    while (edge != stop && !Black(step > 0 ? edge : edge - 1, mid)) edge += step;
    while (edge != stop) {
      const int x = step > 0 ? edge : edge - 1;
      const int run = ColumnRunAt(x, mid);
      if (run > shortRun) break;
      // Stop before a column after which the run rises steeply twice: the
      // outline starts beyond it.
      const int next = ColumnRunAt(x + step, mid), after = ColumnRunAt(x + 2 * step, mid);
      if (next - run > rise && after - next > rise) break;
      edge += step;
    }
  };
  const int left = r.left, right = r.right;
  moveIn(r.left, 1, right);
  moveIn(r.right, -1, r.left);
  if (r.right <= r.left) {
    r.left = left;
    r.right = right;
  }
}

void CFreeSymbolClassifier::FitVertically(CRect& r) const {
  if (r.IsRectEmpty() || r.Height() >= m_gap) return;
  const int x = (r.left + r.right) / 2;
  const int most = static_cast<int>(2 * m_gap);
  const auto holds = [&](int y) {
    int left = 0, right = 0;
    return RowRunAt(x, y, left, right) && left >= r.left && right <= r.right;
  };
  while (r.Height() < most && r.bottom < m_image.Height() && holds(r.bottom)) ++r.bottom;
  while (r.Height() < most && r.top > 0 && holds(r.top - 1)) --r.top;
}

// ---------------------------------------------------------------- judging

bool CFreeSymbolClassifier::LineRowAcross(const CRect& r, int y) const {
  const int gapLimit = std::max(1, m_stave.lineInk / kStaffLines);
  for (int x = r.left; x < r.right;) {
    int left = 0, right = 0;
    if (!RowRunAt(x, y, left, right) && (x == r.left || right - left > gapLimit)) return false;
    x = std::max(right, x + 1);
  }
  return true;
}

bool CFreeSymbolClassifier::FindLineThroughHead(const CRect& r) {
  m_onLine = false;
  const int mid = (r.top + r.bottom) / 2, reach = r.Height() / 4;
  const auto across = [&](int y) { return y >= r.top && y < r.bottom && LineRowAcross(r, y); };
  for (int d = 0; d <= reach && !m_onLine; ++d)
    for (int y : {mid - d, mid + d})
      if (across(y)) {
        int first = y, last = y;
        while (across(first - 1)) --first;
        while (across(last + 1)) ++last;
        m_lineRow = (first + last) / 2;
        m_onLine = true;
        break;
      }
  // A line at the head's edge is a staff line it touches, not one through
  // it.
  if (m_onLine && std::min(m_lineRow - r.top, r.bottom - 1 - m_lineRow) < std::abs(m_lineRow - mid))
    m_onLine = false;
  return m_onLine;
}

bool CFreeSymbolClassifier::MeasureHole(const CRect& head, int top, int bottom, int& width,
                                        double& meanWidth, int& height,
                                        double& irregularity) const {
  const int x = (head.left + head.right) / 2;
  width = 0;
  meanWidth = 0;
  height = 0;
  irregularity = 0;
  int rows = 0, thinSides = 0, holeLeft = head.right, holeRight = head.left;
  for (int y = top; y < bottom; ++y) {
    int left = 0, right = 0;
    if (RowRunAt(x, y, left, right) || left <= head.left || right >= head.right) continue;
    ++rows;
    width = std::max(width, right - left);
    meanWidth += right - left;
    holeLeft = std::min(holeLeft, left);
    holeRight = std::max(holeRight, right);
    int blackLeft = 0, blackRight = 0;
    if (RowRunAt(left - 1, y, blackLeft, blackRight) &&
        blackRight - std::max(blackLeft, static_cast<int>(head.left)) < 5)
      ++thinSides;
  }
  if (rows == 0) return false;
  meanWidth /= rows;
  if (thinSides > 5) {
    width = -1;
    return false;
  }
  // An opening at the head's second or second-to-last row: no closed hole.
  for (int y : {head.top + 1, head.bottom - 2}) {
    int left = 0, right = 0;
    if (!RowRunAt(x, y, left, right) && left > head.left && right < head.right &&
        right - left > 0.4 * head.Width()) {
      width = 0;
      return false;
    }
  }
  int columns = 0, rising = 0, previousTop = -1;
  for (int c = holeLeft; c < holeRight; ++c) {
    int y = std::clamp((top + bottom) / 2, top, bottom - 1), end = 0;
    if (Black(c, y)) continue;
    m_image.GetColumnRunAt(c, &y, &end);
    const int from = std::max(y, top), to = std::min(end, bottom);
    if (y < top || end > bottom) continue;  // open to the outside
    height = std::max(height, to - from);
    if (previousTop >= 0 && from < previousTop) ++rising;
    previousTop = from;
    ++columns;
  }
  irregularity = columns > 0 ? static_cast<double>(rising) / columns : 1;
  return true;
}

bool CFreeSymbolClassifier::MeasureHead(const CRect& r) {
  m_holeWidth = m_holeHeight = -1;
  if (!m_onLine)
    return MeasureHole(r, r.top, r.bottom, m_holeWidth, m_meanHoleRowWidth, m_holeHeight,
                       m_irregularity);
  // Above and below the line on their own; each half must hold a hole.
  const auto across = [&](int y) { return LineRowAcross(r, y); };
  int first = m_lineRow, last = m_lineRow;
  while (first > r.top && across(first - 1)) --first;
  while (last + 1 < r.bottom && across(last + 1)) ++last;
  int widths[2] = {}, heights[2] = {};
  double means[2] = {}, irregular[2] = {};
  const int bands[2][2] = {{r.top, first}, {last + 1, r.bottom}};
  for (int k = 0; k < 2; ++k) {
    if (!MeasureHole(r, bands[k][0], bands[k][1], widths[k], means[k], heights[k], irregular[k]))
      return false;
    if (heights[k] == 0 || heights[k] > 0.8 * m_gap) return false;
    if (heights[k] < 0.3 * m_gap) irregular[k] = 0;
  }
  m_holeWidth = std::max(widths[0], widths[1]);
  m_meanHoleRowWidth = (means[0] + means[1]) / 2;
  m_holeHeight = heights[0] + heights[1];
  m_irregularity = std::max(irregular[0], irregular[1]);
  return true;
}

int CFreeSymbolClassifier::CountCrossings(const CRect& r) const {
  const int h = r.Height(), middle = (r.left + r.right) / 2;
  const int tall = static_cast<int>(0.2 * m_gap);
  int most = 0;
  for (int row : {r.top + h / 4, r.top + h / 2, r.top + 3 * h / 4}) {
    // A row the line runs through says nothing of the head's outline.
    if (m_onLine && std::abs(row - m_lineRow) <= std::max(m_stave.lineInk / 5, 1)) continue;
    const bool middleRow = row == r.top + h / 2;
    int count = 0;
    for (int x = r.left; x < r.right;) {
      int left = 0, right = 0;
      if (!RowRunAt(x, row, left, right)) {
        x = std::max(right, x + 1);
        continue;
      }
      left = std::max(left, static_cast<int>(r.left));
      right = std::min(right, static_cast<int>(r.right));
      if (right - left > 2 || ColumnRunAt((left + right) / 2, row) > tall) ++count;
      // A run through the middle column: the head is filled there. (Our
      // whole notes' holes are narrower than half the head at the middle
      // row, so a side's run reaches nearer the middle than its own edge.)
      if (middleRow && left <= middle && middle < right) count = 9;
      x = std::max(right, x + 1);
    }
    most = std::max(most, count);
  }
  return most;
}

int CFreeSymbolClassifier::StaffPositionCode(int x, int y, bool onLine) const {
  int32_t lines[6] = {x};
  TStaveTableRef::GetStaffLinesAt(lines, m_stave);
  const double half = m_gap / 2;
  const double q = (lines[5] - y) / half;
  int steps = static_cast<int>(q);
  if (q > 0 && q - steps > 0.5) ++steps;
  const bool even = steps % 2 == 0;
  if (even == onLine) return kBottomLineCode + steps;
  if (y >= lines[1] - half && y <= lines[5] + half) {
    if (onLine) {
      for (int k = 1; k <= 5; ++k)
        if (std::abs(y - lines[k]) <= half) return kTopLineCode - 2 * (k - 1);
    } else {
      for (int k = 1; k < 5; ++k)
        if (y >= lines[k] && y <= lines[k + 1]) return kTopLineCode - 1 - 2 * (k - 1);
    }
  }
  return kBottomLineCode + steps - 1;
}

int CFreeSymbolClassifier::CountLedgerLines(const CRect& head, int code, int expected) const {
  if (!m_params) return 0;
  return CLocStem::CountLedgerLinesAtHead(&m_localizer, m_stave, *m_params, m_gap, head,
                                          code > kTopLineCode, expected);
}

bool CFreeSymbolClassifier::CheckLedgerLines(const CRect& r, int code) const {
  if (code >= kBottomLineCode - 1 && code <= kTopLineCode + 1) return true;
  const int expected =
      code > kTopLineCode ? (code - kTopLineCode) / 2 : (kBottomLineCode - code) / 2;
  return CountLedgerLines(r, code, expected) == expected;
}

bool CFreeSymbolClassifier::ClassifyHead(const CRect& r) {
  const double g = m_gap;
  const int w = r.Width(), h = r.Height();
  FindLineThroughHead(r);
  // Every row inside the head holds ink.
  for (int y = r.top + 1; y + 1 < r.bottom; ++y)
    if (CountBlackInRun(r.left, r.right, m_image.GetRowRecord(y)) == 0) return false;
  if (!MeasureHead(r)) return false;
  const int code = StaffPositionCode((r.left + r.right) / 2, (r.top + r.bottom) / 2, m_onLine);
  for (int i = 0; i < m_count; ++i)
    if (m_positions[static_cast<size_t>(i)] == code) return false;
  const THeadWindows& k = kWindows;
  if (CountCrossings(r) >= 3) return false;
  if (!(code > k.lowestCode && code < k.highestCode)) return false;
  if (!Within(m_holeHeight / g, k.holeHeight) || !(m_irregularity < k.irregularity)) return false;
  if (!m_onLine && m_meanHoleRowWidth < k.holeRowWidth) return false;
  if (!Within(m_holeWidth / g, k.holeWidth)) return false;
  if (!(w / g > (m_onLine ? k.widthOnLine : k.widthInSpace) && w / g < k.widest)) return false;
  if (!Within(h / g, k.height)) return false;
  CShapeMoments moments(m_image);
  moments.Compute(r.left, r.top, r.right, r.bottom);
  const double hu1 = moments.GetHu1(), hu2 = moments.GetHu2Root();
  const bool second =
      Within(hu2, k.hu2Second) && (m_count > 0 || (!m_onLine && code == kBottomLineCode - 1));
  if (m_onLine ? !(Within(hu1, k.hu1Line) && (Within(hu2, k.hu2Line) || second))
               : !(Within(hu1, k.hu1Space) && (Within(hu2, k.hu2Space) || second)))
    return false;
  if (!CheckLedgerLines(r, code)) return false;
  ++m_accepted;
  m_meanHeadHeight += (h - m_meanHeadHeight) / m_accepted;
  m_meanHeadWidth += (w - m_meanHeadWidth) / m_accepted;
  return true;
}
