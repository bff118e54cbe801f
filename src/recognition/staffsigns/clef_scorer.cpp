// The clef scorers. Each finds the symbol's body in the candidate box with
// row profiles, measures a fixed set of shape features with run lookups and
// weighs them with a trapezoid table. A feature that cannot be measured gets
// a value below its table row, so it adds nothing while its weight still
// counts against the score.
#include "recognition/staffsigns/clef_scorer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "recognition/control/stave_params.h"
#include "recognition/staffsigns/clef_scorer_parts.h"

namespace {

using namespace nv::recognition::clefparts;

enum ECClefFeature {
  kCTop,
  kCHeight,
  kCSlenderness,
  kCBarRun,
  kCBarWidth,
  kCUpperLeft,
  kCUpperRight,
  kCLowerLeft,
  kCLowerRight,
  kCMiddleInk,
  kCFeatureCount
};

constexpr std::array<TClefTrapezoid, kCFeatureCount> kCClefTable = {{
    {1, -0.625, -0.375, 0.375, 0.625},
    {1, 0.6, 0.75, 1.2, 1.4},
    {1, 1, 1.5, 2, 2.5},
    {1.5, 0.8, 0.93, 1, 1},
    {1.5, 0.2, 0.4, 0.8, 1},
    {1.25, 0, 0.2, 1, 1},
    {1.25, 0, 0.3, 1, 1},
    {1.25, 0, 0.2, 1, 1},
    {1.25, 0, 0.3, 1, 1},
    {1, 0.25, 0.45, 0.7, 0.9},
}};
// Below this body height per box height the box holds no C clef.
constexpr double kLeastCClefHeight = 0.575;
// A body this slender and at most half as wide as high is a bar.
constexpr double kBarSlenderness = 2.75;

// The rows of a box's profile: which are staff lines, where the body is.
struct TClefBody {
  int top = 0;     // first body row (page)
  int bottom = 0;  // last body row + 1
  int Height() const { return bottom - top; }
};

// One arc of a C clef followed through a half of the body: how its edges
// move and how often it was lost.
struct TArcTrace {
  bool found = false;
  double left = 0;
  double right = 0;
};

class CCClefArcs {
 public:
  CCClefArcs(const CRunImage& image, const TShortRect& box, const std::vector<bool>& lineRows,
             int profileTop)
      : m_image(image), m_box(box), m_lineRows(lineRows), m_profileTop(profileTop) {}

  // The arc in rows [first, end) of a body of height h.
  TArcTrace Trace(int first, int end, int h) const {
    TArcTrace trace;
    if (h <= 1 || end <= first) return trace;
    const int middle = (first + end) / 2;
    int y0 = -1, start = 0, stop = 0;
    for (int d = 0; y0 < 0 && (middle - d >= first || middle + d < end); ++d)
      for (int y : {middle - d, middle + d}) {
        if (y < first || y >= end || IsLine(y)) continue;
        if (StartRun(y, &start, &stop)) {
          y0 = y;
          break;
        }
      }
    if (y0 < 0) return trace;
    trace.found = true;
    TEdges edges;
    int lost = 0, leftLost = 0, top = y0, bottom = y0;
    for (int step : {-1, 1}) {
      int s = start, e = stop, previousLeft = Left(start), previousRight = Right(stop);
      for (int y = y0 + step; y >= first && y < end; y += step) {
        if (IsLine(y)) continue;
        CRowRuns row(m_image, y);
        const int probe = (s + e) / 2;
        if (!row.IsBlack(probe)) ++lost;
        if (!row.BlackAtOrLeft(probe, &s, &e)) break;
        if (s < m_box.right - m_box.Width() / 3) break;
        (step < 0 ? top : bottom) = y;
        const int left = Left(s), right = Right(e);
        edges.Count(left - previousLeft, &edges.leftLeft, &edges.leftRight);
        edges.Count(right - previousRight, &edges.rightLeft, &edges.rightRight);
        previousLeft = left;
        previousRight = right;
        if (LeftEdgeLost(row, s)) ++leftLost;
      }
    }
    if (edges.leftLeft > edges.leftRight && edges.rightRight < edges.rightLeft) {
      const int bonus = (bottom - top + 3) / 6;
      edges.leftLeft += bonus;
      edges.rightLeft += bonus;
    }
    const double half = h / 2.0;
    trace.left = (edges.leftLeft - edges.leftRight - (leftLost - 1)) / half;
    trace.right = (edges.rightLeft - edges.rightRight - (lost - 1)) / half;
    return trace;
  }

 private:
  struct TEdges {
    int leftLeft = 0, leftRight = 0, rightLeft = 0, rightRight = 0;
    static void Count(int move, int* towardsLeft, int* towardsRight) {
      if (move < 0) ++*towardsLeft;
      if (move > 0) ++*towardsRight;
    }
  };

  bool IsLine(int y) const {
    const int i = y - m_profileTop;
    return i >= 0 && i < static_cast<int>(m_lineRows.size()) && m_lineRows[static_cast<size_t>(i)];
  }
  int Left(int start) const { return std::max(start, m_box.right - m_box.Width() / 3); }
  int Right(int end) const { return std::min(end - 1, m_box.right + 2); }
  int LeastRun() const { return (m_box.Width() + 8) / 16; }

  // The run the arc starts from in row y: at or left of right + 2, a thin
  // one passed over, starting right of the box's middle, ending before a
  // quarter width beyond the box and not thin itself.
  bool StartRun(int y, int* start, int* stop) const {
    CRowRuns row(m_image, y);
    int s = 0, e = 0;
    if (!row.BlackAtOrLeft(m_box.right + 2, &s, &e)) return false;
    if (e - s < LeastRun() && !row.BlackAtOrLeft(s - 1, &s, &e)) return false;
    if (s <= (m_box.left + m_box.right) / 2 || e > m_box.right + m_box.Width() / 4 ||
        e - s < LeastRun())
      return false;
    *start = s;
    *stop = e;
    return true;
  }

  // Whether the white space left of the arc's run shows the arc cut off
  // from the rest of the clef.
  bool LeftEdgeLost(const CRowRuns& row, int runStart) const {
    int gapStart = 0, gapEnd = 0;
    row.GapBefore(runStart, &gapStart, &gapEnd);
    const int wB = m_box.Width();
    if (gapEnd - gapStart >= (wB + 4) / 8) return gapStart < m_box.left + wB / 4;
    int s = 0, e = 0;
    if (!row.BlackAtOrLeft(gapStart - 1, &s, &e)) return false;
    row.GapBefore(s, &gapStart, &gapEnd);
    return gapEnd - gapStart > 2;
  }

  const CRunImage& m_image;
  const TShortRect& m_box;
  const std::vector<bool>& m_lineRows;
  int m_profileTop;
};

}  // namespace

double CClefScorer::ScoreCClef(TShortRect* box) const {
  const int hB = box->Height(), wB = box->Width();
  if (hB <= 0 || wB <= 0) return 0;
  TShortRect area;
  area.Set(box->left, std::max(0, box->top - hB / 3), box->right,
           std::min(m_image.Height(), box->bottom + hB / 3));
  const TRunProfile rows = RowProfileOf(m_image, area);
  if (rows.Size() == 0) return 0;
  std::vector<bool> lineRows(static_cast<size_t>(rows.Size()));
  for (int i = 0; i < rows.Size(); ++i)
    lineRows[static_cast<size_t>(i)] = rows[i] >= 7 * wB / 8 + 1;

  // From the middle row out over the rows with ink; staff lines are passed
  // over, but a thick band of them outside the stave ends the body.
  const int middle = (box->top + box->bottom) / 2 - area.top;
  const int longestLineBand = (hB + 4) / 8;
  auto extend = [&](int step) {
    int last = middle, band = 0;
    for (int i = middle; i >= 0 && i < rows.Size(); i += step) {
      const int y = area.top + i;
      if (lineRows[static_cast<size_t>(i)]) {
        if (y < box->top || y >= box->bottom) {
          if (++band > longestLineBand) break;
        }
        continue;
      }
      band = 0;
      if (rows[i] == 0) break;
      last = i;
    }
    return area.top + last;
  };
  TClefBody body;
  // A box whose middle row is off the page has no body to measure.
  if (middle < 0 || middle >= rows.Size()) return 0;
  if (rows[middle] == 0 && !lineRows[static_cast<size_t>(middle)]) return 0;
  body.top = extend(-1);
  body.bottom = extend(1) + 1;
  const int h = body.Height();

  CClefFeatureTable<kCFeatureCount> table(kCClefTable);
  table.Set(kCTop, static_cast<double>(body.top - box->top) / hB);
  table.Set(kCHeight, static_cast<double>(h) / hB);
  table.Set(kCSlenderness, static_cast<double>(h) / wB);
  if (table.Get(kCHeight) < kLeastCClefHeight) return 0;
  if (table.Get(kCSlenderness) >= kBarSlenderness && wB <= hB / 2) return 0;

  // The thick bar: the longest column run through the body's middle row in
  // the first sixth, and the widest group of long columns in the first third.
  const int bodyMiddle = (body.top + body.bottom) / 2;
  const int sixth = std::max(1, wB / 6), third = std::max(1, wB / 3);
  int longest = 0, widest = 0, group = 0;
  for (int x = box->left; x < box->left + third; ++x) {
    const int run = ColumnRunThrough(m_image, x, bodyMiddle, body.top, body.bottom);
    if (x < box->left + sixth) longest = std::max(longest, run);
    if (run * 4 > 3 * h) {
      if (group == 0 && x >= box->left + sixth) break;
      ++group;
      widest = std::max(widest, group - 1);
    } else {
      group = 0;
    }
  }
  table.Set(kCBarRun, static_cast<double>(longest) / h);
  if (const int quarter = std::min(hB, h) / 4; quarter > 0)
    table.Set(kCBarWidth, static_cast<double>(widest) / quarter);

  const CCClefArcs arcs(m_image, *box, lineRows, area.top);
  const TArcTrace upper = arcs.Trace(body.top, bodyMiddle, h);
  const TArcTrace lower = arcs.Trace(bodyMiddle, body.bottom, h);
  if (upper.found) {
    table.Set(kCUpperLeft, upper.left);
    table.Set(kCUpperRight, upper.right);
  }
  if (lower.found) {
    table.Set(kCLowerLeft, lower.left);
    table.Set(kCLowerRight, lower.right);
  }

  // The ink of the middle third, staff lines left out.
  TShortRect middleThird;
  middleThird.Set(box->left + third, body.top, box->left + 2 * third, body.bottom);
  const TRunProfile ink = RowProfileOf(m_image, middleThird);
  int sum = 0, counted = 0;
  for (int i = 0; i < ink.Size(); ++i) {
    if (lineRows[static_cast<size_t>(body.top + i - area.top)]) continue;
    sum += ink[i];
    ++counted;
  }
  if (counted > 0 && middleThird.Width() > 0)
    table.Set(kCMiddleInk, static_cast<double>(sum) / counted / middleThird.Width());

  const double score = table.Score();
  if (score > 0) {
    box->top = static_cast<int16_t>(body.top);
    box->bottom = static_cast<int16_t>(body.bottom);
  }
  return score;
}

void CClefScorer::GetStaffSpacesInBox(const TStaveRecord& stave, int unit, const TShortRect& box,
                                      int spaces[4][2]) {
  int32_t atLeft[6] = {box.left}, atRight[6] = {box.right - 1};
  TStaveTableRef::GetStaffLinesAt(atLeft, stave);
  TStaveTableRef::GetStaffLinesAt(atRight, stave);
  auto line = [&](int i) { return (atLeft[1 + i] + atRight[1 + i]) / 2; };
  for (int i = 0; i < 4; ++i) {
    spaces[i][0] = std::max<int>(line(i) + unit, box.top) - box.top;
    spaces[i][1] = std::min<int>(line(i + 1) - unit, box.bottom - 1) - box.top;
  }
}
