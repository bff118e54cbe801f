// The shape detectors of the marks at a chord other than the staccato dot:
// the fermata's arc round a dot, the two vertical wedges ('^' and 'V'), the
// horizontal wedge ('>'), the down-bow's bar with two legs and the tenuto's
// short line. Each works in a band given by the caller and answers with the
// rectangle of what it found; none changes the image.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/control/recog_engine.h"

namespace {

// A black run of one row or column, [start, end).
struct TMarkRun {
  int start = 0;
  int end = 0;
  int Size() const { return end - start; }
  bool operator==(const TMarkRun&) const = default;
};

// The black run of a row (or column) nearest `at`: the one holding it, or
// else the nearer of the runs on both sides of its white gap, within
// `reachBefore` before it and `reachAfter` after it; false when none is
// that near.
bool NearestMarkRun(const CRunImage& image, bool row, int line, int at, int reachBefore,
                    int reachAfter, TMarkRun* run) {
  const int lines = row ? image.Height() : image.Width(),
            length = row ? image.Width() : image.Height();
  if (line < 0 || line >= lines || at < 0 || at >= length) return false;
  const auto lookup = [&](int p, int* s, int* e) {
    *s = p;
    return row ? !image.GetRowRunAt(s, e, line) : !image.GetColumnRunAt(line, s, e);
  };
  int s = 0, e = 0;
  if (lookup(at, &s, &e)) {
    *run = {s, e};
    return true;
  }
  // After the line's last run the lookup answers an empty gap at its end.
  const int gapStart = s, gapEnd = e > at ? e : length;
  const int before = gapStart > 0 && at - gapStart < reachBefore ? at - gapStart + 1 : length + 1;
  const int after = gapEnd < length && gapEnd - at <= reachAfter ? gapEnd - at : length + 1;
  if (std::min(before, after) > length) return false;
  if (before <= after)
    lookup(gapStart - 1, &s, &e);
  else
    lookup(gapEnd, &s, &e);
  *run = {s, e};
  return true;
}

// The column's next black run from *y on, down (step 1) or up (step -1)
// to `to`; *y moves past it.
bool NextColumnRun(const CRunImage& image, int x, int* y, int to, int step, TMarkRun* run) {
  while ((to - *y) * step > 0) {
    int s = *y, e = 0;
    const bool white = image.GetColumnRunAt(x, &s, &e);
    // Below the column's last run the lookup answers an empty gap at that
    // run's end: the white reaches to the page's foot.
    if (white && e <= *y) e = image.Height();
    if (e <= s || s > *y || e <= *y) return false;
    *y = step > 0 ? e : s - 1;
    if (white) continue;
    *run = {s, e};
    return true;
  }
  return false;
}

// Whether at least num/den of the edge values lie within `slack` of the
// straight line from the first to the last.
bool MostlyStraight(const std::vector<int>& edge, int num, int den, int slack) {
  const int n = static_cast<int>(edge.size());
  if (n < 2) return false;
  int on = 0;
  for (int i = 0; i < n; ++i) {
    const int expected = edge[0] + (edge[static_cast<size_t>(n - 1)] - edge[0]) * i / (n - 1);
    if (std::abs(edge[static_cast<size_t>(i)] - expected) <= slack) ++on;
  }
  return on * den >= n * num;
}

// The two arms of a vertical wedge or an arc traced row by row away from
// its tip: per row the run of the left arm and that of the right arm (the
// same run where the two have not parted yet).
struct TVertexArms {
  int tipX = 0, tipY = 0, step = 1;
  std::vector<TMarkRun> left, right;
  int Common() const { return static_cast<int>(std::min(left.size(), right.size())); }
  int LeftFar() const { return left.back().start; }
  int RightFar() const { return right.back().end; }
  // The rows where the arms have parted, and the arms' mean run widths
  // after the shared part (-1 each when they hardly part at all).
  int Differences() const {
    int d = 0;
    for (int i = 0; i < Common(); ++i)
      d += left[static_cast<size_t>(i)] == right[static_cast<size_t>(i)] ? 0 : 1;
    return d;
  }
  void Widths(int* first, int* second) const {
    const int n = Common();
    *first = *second = -1;
    if (Differences() * 5 < 3 * n) return;
    int shared = 0;
    while (shared < n && left[static_cast<size_t>(shared)] == right[static_cast<size_t>(shared)])
      ++shared;
    const auto mean = [shared](const std::vector<TMarkRun>& runs) {
      long sum = 0;
      const int count = static_cast<int>(runs.size()) - shared;
      for (size_t i = static_cast<size_t>(shared); i < runs.size(); ++i) sum += runs[i].Size();
      return count > 0 ? static_cast<int>(sum / count) : -1;
    };
    *first = mean(left);
    *second = mean(right);
  }
};

class CVertexTracer {
 public:
  CVertexTracer(const CRunImage& image, const TShortRect& band, int wB)
      : m_image(image), m_band(band), m_wB(wB) {}

  // Walks the middle column's runs from the band's inner edge outward and
  // traces the arms of each tip it meets until `accept` takes one. Arms run
  // down from a tip that points up (armsDown), up otherwise.
  template <typename Accept>
  bool Find(bool innerIsBottom, bool armsDown, Accept accept) const {
    const int c = (m_band.left + m_band.right) / 2;
    int y = innerIsBottom ? m_band.bottom - 1 : m_band.top;
    const int to = innerIsBottom ? m_band.top - 1 : m_band.bottom;
    TMarkRun run;
    for (int tries = 0;
         tries < kMarkTipTries && NextColumnRun(m_image, c, &y, to, innerIsBottom ? -1 : 1, &run);
         ++tries) {
      const int tipY = armsDown ? std::max<int>(run.start, m_band.top)
                                : std::min<int>(run.end, m_band.bottom) - 1;
      TMarkRun tip;
      if (!NearestMarkRun(m_image, true, tipY, c, 0, 0, &tip) || tip.Size() >= 3 * m_wB) continue;
      TVertexArms arms = Trace(c, tipY, tip, armsDown ? 1 : -1);
      if (Shared(arms, c) && accept(arms)) return true;
    }
    return false;
  }

 private:
  static constexpr int kMarkTipTries = 4;

  TVertexArms Trace(int c, int tipY, const TMarkRun& tip, int step) const {
    TVertexArms arms;
    arms.tipX = c;
    arms.tipY = tipY;
    arms.step = step;
    arms.left.push_back(tip);
    arms.right.push_back(tip);
    bool leftOn = true, rightOn = true;
    // Arms open outward: a far step inward would be another shape (the
    // fermata's dot below the end of its legs).
    const int reach = 3 * m_wB, inward = std::max(2, m_wB / 8);
    for (int y = tipY + step; (leftOn || rightOn) && y >= m_band.top && y < m_band.bottom;
         y += step) {
      TMarkRun run;
      if (leftOn) {
        leftOn = NearestMarkRun(m_image, true, y, arms.left.back().start, reach, inward, &run) &&
                 run.Size() <= 2 * m_wB && run.start < c;
        if (leftOn) arms.left.push_back(run);
      }
      if (rightOn) {
        rightOn =
            NearestMarkRun(m_image, true, y, arms.right.back().end - 1, inward, reach, &run) &&
            run.Size() <= 2 * m_wB && run.end > c;
        if (rightOn) arms.right.push_back(run);
      }
    }
    return arms;
  }

  // What the wedge and the arc both need: arms of like length round the
  // tip column, the tip balanced between them, and edges that open.
  bool Shared(const TVertexArms& arms, int c) const {
    const int j = static_cast<int>(arms.left.size()), k = static_cast<int>(arms.right.size()),
              n = arms.Common();
    if (n < 2 || 3 * j < 2 * k || 3 * k < 2 * j) return false;
    if (!(arms.LeftFar() < c && c < arms.RightFar())) return false;
    int balanced = 0;
    for (int i = 0; i < n; ++i) {
      const int dl = c - arms.left[static_cast<size_t>(i)].start,
                dr = arms.right[static_cast<size_t>(i)].end - c;
      if (dl < 2 * dr && dr < 2 * dl) ++balanced;
    }
    if (2 * balanced <= n) return false;
    const auto steps = [](const std::vector<TMarkRun>& runs, bool leftEdge) {
      int sum = 0;
      for (size_t i = 1; i < runs.size(); ++i) {
        const int d = leftEdge ? runs[i - 1].start - runs[i].start : runs[i].end - runs[i - 1].end;
        sum += d > 0 ? 8 * d : d == 0 ? 1 : 10 * d;
      }
      return sum;
    };
    return steps(arms.left, true) >= 2 * n && steps(arms.right, false) >= 2 * n;
  }

  const CRunImage& m_image;
  TShortRect m_band;
  int m_wB;
};

std::vector<int> LeftEdges(const TVertexArms& arms) {
  std::vector<int> edge;
  for (const TMarkRun& r : arms.left) edge.push_back(r.start);
  return edge;
}

std::vector<int> RightEdges(const TVertexArms& arms) {
  std::vector<int> edge;
  for (const TMarkRun& r : arms.right) edge.push_back(r.end);
  return edge;
}

// A vertical wedge in the band: its rectangle and its first arm width.
bool FindVerticalWedge(const CRunImage& image, const TShortRect& band, int u, int wB,
                       bool innerIsBottom, bool tipUp, TShortRect* out) {
  const int slack = std::max(1, wB / 10);
  return CVertexTracer(image, band, wB).Find(innerIsBottom, tipUp, [&](const TVertexArms& arms) {
    const int n = arms.Common() & ~1, opening = arms.RightFar() - arms.LeftFar();
    if (n < u || opening < wB / 2 || opening > 3 * wB || 2 * opening > 3 * band.Width())
      return false;
    if (!MostlyStraight(LeftEdges(arms), 2, 3, slack) ||
        !MostlyStraight(RightEdges(arms), 2, 3, slack))
      return false;
    int first = 0, second = 0;
    arms.Widths(&first, &second);
    if (first <= 0) return false;
    const int farY = arms.tipY + arms.step * (arms.Common() - 1);
    out->Set(arms.LeftFar(), std::min(arms.tipY, farY), arms.RightFar(),
             std::max(arms.tipY, farY) + 1);
    return true;
  });
}

// An arc round a dot: opening away from the chord, the dot between its arms.
bool FindFermataArc(const CRecogEngine& engine, const TChordMarkQuery& q, const TShortRect& band,
                    bool innerIsBottom, TShortRect* out) {
  const CRunImage& image = engine.RunImage();
  const int u = q.u, wB = q.wB;
  return CVertexTracer(image, band, wB)
      .Find(innerIsBottom, innerIsBottom, [&](const TVertexArms& arms) {
        const int n = arms.Common() & ~1, opening = arms.RightFar() - arms.LeftFar();
        if (n < u / 2 || opening < wB || opening > 4 * wB ||
            arms.Differences() * 5 < 3 * arms.Common())
          return false;
        int first = 0, second = 0;
        arms.Widths(&first, &second);
        if (first <= 0 || second <= 0 || first > 2 * second || second > 2 * first) return false;
        // The dot lies between the arms, round their middle rows, and may hang
        // below (or above) the arc's open end.
        const size_t middle = static_cast<size_t>(arms.Common() / 2);
        const int near = arms.tipY + arms.step * (n / 4), far = arms.tipY + arms.step * (n + n / 2);
        TShortRect area;
        area.Set(arms.left[middle].end, std::min(near, far), arms.right[middle].start,
                 std::max(near, far) + 1);
        TShortRect dot;
        if (area.IsEmpty() ||
            engine.FindBlackSegment(area, q.profile, q.runs, 2, opening, 0, &dot) == 0)
          return false;
        const int farY = arms.tipY + arms.step * (arms.Common() - 1);
        TShortRect arc;
        arc.Set(arms.LeftFar(), std::min(arms.tipY, farY), arms.RightFar(),
                std::max(arms.tipY, farY) + 1);
        *out = CRecogEngine::UnionShortRects(arc, dot);
        return true;
      });
}

// One arm of a horizontal wedge traced from the tip leftward: per column
// the top (upper) or bottom (lower) edge; the trace stops where the arm
// ends, and reports a stroke that grows too tall as an early stop.
bool TraceWedgeArm(const CRunImage& image, int tipX, int startY, int limit, int tallest, bool upper,
                   std::vector<int>* edge) {
  int y = startY;
  for (int x = tipX; static_cast<int>(edge->size()) <= limit; --x) {
    TMarkRun run;
    if (!NearestMarkRun(image, false, x, y, 2, 2, &run)) return true;
    if (run.Size() > tallest) return false;
    y = upper ? run.start : run.end - 1;
    edge->push_back(y);
  }
  return false;
}

bool FindHorizontalWedge(const CRunImage& image, const TShortRect& band, int u, int wB,
                         TShortRect* out) {
  const int c = (band.left + band.right) / 2, width = band.Width(), tallest = std::max(4, wB / 2);
  int y = band.top;
  TMarkRun arm;
  while (NextColumnRun(image, c, &y, band.bottom, 1, &arm)) {
    if (arm.end > band.bottom + u) break;
    TMarkRun row;
    if (!NearestMarkRun(image, true, arm.start, c, 0, 0, &row) || row.Size() > 2 * width) continue;
    // Along the stroke to the right, to where the two arms meet.
    int top = arm.start, bottom = arm.end - 1;
    {
      // Where the middle column cuts the wedge near its tip the two arms
      // are one run, and the next run below may be a staff line the band
      // reaches into: a run below is the lower arm only when its row, like
      // the first arm's, is at most twice the band's width.
      int below = arm.end;
      TMarkRun lower, lowerRow;
      const int reach = std::min<int>(arm.end + 2 * wB, band.bottom);
      if (NextColumnRun(image, c, &below, reach, 1, &lower) &&
          NearestMarkRun(image, true, lower.start, c, 0, 0, &lowerRow) &&
          lowerRow.Size() <= 2 * width)
        bottom = lower.end - 1;
    }
    int tipX = c;
    for (int x = c + 1; x <= c + 2 * width; ++x) {
      TMarkRun a, b;
      const bool hasTop = NearestMarkRun(image, false, x, top, 2, 2, &a);
      const bool hasBottom = NearestMarkRun(image, false, x, bottom, 2, 2, &b);
      if (!hasTop && !hasBottom) break;
      if (hasTop) top = a.start;
      if (hasBottom) bottom = b.end - 1;
      if (top > bottom) break;
      tipX = x;
    }
    if (tipX == c) continue;
    TMarkRun tip;
    if (!NearestMarkRun(image, false, tipX, (top + bottom) / 2, 2, 2, &tip)) continue;
    std::vector<int> upper, lower;
    if (!TraceWedgeArm(image, tipX, tip.start, 2 * width, tallest, true, &upper) ||
        !TraceWedgeArm(image, tipX, tip.end - 1, 2 * width, tallest, false, &lower))
      continue;
    const int nu = static_cast<int>(upper.size()), nl = static_cast<int>(lower.size());
    if (nu > 2 * nl || nl > 2 * nu) continue;
    const int n = std::min(nu, nl) & ~1;
    if (n < 2) continue;
    upper.resize(static_cast<size_t>(n));
    lower.resize(static_cast<size_t>(n));
    int differ = 0;
    for (int i = 0; i < n; ++i)
      differ += upper[static_cast<size_t>(i)] != lower[static_cast<size_t>(i)] ? 1 : 0;
    if (3 * differ < 2 * n) continue;
    if (n < wB - wB / 4 || n > 3 * wB || tipX - n > band.right || tipX - n / 2 < band.left ||
        tipX - n / 2 >= band.right)
      continue;
    const int mid = n / 2;
    if (!(upper[0] > upper[static_cast<size_t>(mid)] &&
          upper[static_cast<size_t>(mid)] > upper.back()))
      continue;
    if (!(lower[0] < lower[static_cast<size_t>(mid)] &&
          lower[static_cast<size_t>(mid)] < lower.back()))
      continue;
    int upperSum = 0, lowerSum = 0;
    for (int i = n - 1; i >= 1; --i) {
      const int du = upper[static_cast<size_t>(i - 1)] - upper[static_cast<size_t>(i)];
      upperSum += du > 0 ? 12 * du : du == 0 ? 2 : 14 * du;
      const int dl = lower[static_cast<size_t>(i)] - lower[static_cast<size_t>(i - 1)];
      lowerSum += dl > 0 ? 11 * dl : dl == 0 ? 2 : 12 * dl;
    }
    if (upperSum <= 3 * n || lowerSum <= 3 * n) continue;
    const int slack = std::max(1, wB / 10);
    if (!MostlyStraight(upper, 3, 4, slack) || !MostlyStraight(lower, 3, 4, slack)) continue;
    out->Set(tipX - n + 1, upper.back(), tipX + 1, lower.back() + 1);
    return true;
  }
  return false;
}

// The down-bow: a bar across the band with a leg hanging from each end.
bool FindBarWithLegs(const CRunImage& image, const TShortRect& band, int wB, int16_t* profile,
                     TShortRect* out) {
  const int width = band.Width(), rows = band.Height();
  int mn = 0, mx = 0, mean = 0;
  std::fill(profile, profile + rows, int16_t{0});
  image.GetRowProfile(band, &mn, &mx, &mean, profile);
  int last = rows - 1;
  while (last >= 0 && 2 * profile[last] < width) --last;
  if (last < 0) return false;
  int first = last;
  while (first > 0 && 2 * profile[first - 1] >= width) --first;
  const int barTop = band.top + first, barBottom = band.top + last + 1,
            barHeight = barBottom - barTop;
  TShortRect window;
  window.Set(std::max(0, band.left - width / 3), barTop,
             std::min(image.Width(), band.right + width / 3), barBottom);
  std::vector<int16_t> columns(static_cast<size_t>(window.Width()), 0);
  if (window.IsEmpty()) return false;
  image.GetColumnProfile(window, &mn, &mx, &mean, columns.data());
  const int middle = (band.left + band.right) / 2 - window.left;
  if (middle < 0 || middle >= window.Width() ||
      2 * columns[static_cast<size_t>(middle)] < barHeight)
    return false;
  int l = middle, r = middle;
  while (l > 0 && 2 * columns[static_cast<size_t>(l - 1)] >= barHeight) --l;
  while (r + 1 < window.Width() && 2 * columns[static_cast<size_t>(r + 1)] >= barHeight) ++r;
  const int barLeft = window.left + l, barRight = window.left + r + 1,
            barWidth = barRight - barLeft;
  if (barWidth < wB || l == 0) return false;
  const int rowMiddle = (barTop + barBottom) / 2;
  // A leg: a column whose run through the bar reaches well below it.
  const auto legEnd = [&](int from, int to) {
    const int step = to >= from ? 1 : -1;
    for (int x = from; x != to + step; x += step) {
      int s = rowMiddle, e = 0;
      if (!image.GetColumnRunAt(x, &s, &e) && e > barTop + 2 * barHeight) return e;
    }
    return -1;
  };
  const int leftLeg = legEnd(barLeft + barWidth / 4, barLeft),
            rightLeg = legEnd(barLeft + 3 * barWidth / 4, barRight - 1);
  if (leftLeg < 0 || rightLeg < 0) return false;
  out->Set(barLeft, barTop, barRight, std::max(leftLeg, rightLeg));
  return true;
}

// The tenuto: a short, solid, isolated line across the chord's columns;
// rows the staff or ledger lines fill from side to side do not count, nor
// do the rows of the stave's own lines (staffTop to staffBottom), which
// wear may break into pieces no longer than a tenuto.
bool FindShortLine(const CRunImage& image, const TShortRect& requested, const TShortRect& chord,
                   int u, int wB, int staffTop, int staffBottom, bool innerIsBottom,
                   int16_t* profile, TShortRect* out) {
  TShortRect band;
  band.Set(std::max(0, requested.left - wB / 2), std::max(0, static_cast<int>(requested.top)),
           std::min(image.Width(), requested.right + wB / 2),
           std::min(image.Height(), static_cast<int>(requested.bottom)));
  if (band.IsEmpty()) return false;
  const int width = band.Width(), rows = band.Height();
  int mn = 0, mx = 0, mean = 0;
  image.GetRowProfile(band, &mn, &mx, &mean, profile);
  // A line's rows: within half its thickness (u / 10) of its middle, and a
  // row more for the rounding.
  const auto staffRow = [&](int y) {
    if (staffBottom <= staffTop) return false;
    for (int k = 0; k <= 4; ++k)
      if (std::abs(y - (staffTop + k * (staffBottom - staffTop) / 4)) <= u / 10 + 1) return true;
    return false;
  };
  const auto full = [&](int i) { return 10 * profile[i] >= 9 * width || staffRow(band.top + i); };
  const auto inked = [&](int i) { return !full(i) && 2 * profile[i] > wB; };
  const int step = innerIsBottom ? -1 : 1;
  std::vector<int16_t> columns(static_cast<size_t>(width), 0);
  // The columns [l, r] a run of rows reaches: from the fullest column
  // nearest the middle out to where the count falls to a quarter of the
  // way from the least to the most.
  const auto extent = [&](int firstRow, int lastRow, int* l, int* r) {
    TShortRect rowsRect;
    rowsRect.Set(band.left, band.top + firstRow, band.right, band.top + lastRow + 1);
    image.GetColumnProfile(rowsRect, &mn, &mx, &mean, columns.data());
    const int threshold = (mx + 3 * mn) / 4, middle = width / 2;
    int peak = -1;
    for (int d = 0; d < width && peak < 0; ++d) {
      if (middle - d >= 0 && columns[static_cast<size_t>(middle - d)] == mx)
        peak = middle - d;
      else if (middle + d < width && columns[static_cast<size_t>(middle + d)] == mx)
        peak = middle + d;
    }
    if (peak < 0) return false;
    *l = *r = peak;
    while (*l > 0 && columns[static_cast<size_t>(*l - 1)] > threshold) --*l;
    while (*r + 1 < width && columns[static_cast<size_t>(*r + 1)] > threshold) ++*r;
    return true;
  };
  // The length of the next run of inked rows from row `from` on in
  // direction `dir` (0 when there is none).
  const auto neighbourLength = [&](int from, int dir) {
    int i = from;
    while (i >= 0 && i < rows && !inked(i)) i += dir;
    if (i < 0 || i >= rows) return 0;
    int j = i;
    while (j + dir >= 0 && j + dir < rows && inked(j + dir)) j += dir;
    int l = 0, r = 0;
    return extent(std::min(i, j), std::max(i, j), &l, &r) ? r - l + 1 : 0;
  };
  for (int i = innerIsBottom ? rows - 1 : 0; i >= 0 && i < rows;) {
    if (!inked(i)) {
      i += step;
      continue;
    }
    int j = i;
    while (j + step >= 0 && j + step < rows && inked(j + step)) j += step;
    const int firstRow = std::min(i, j), lastRow = std::max(i, j),
              thickness = lastRow - firstRow + 1;
    i = j + step;
    if (thickness < 2 || thickness > 2 * u / 3) continue;
    int l = 0, r = 0;
    if (!extent(firstRow, lastRow, &l, &r)) continue;
    const int left = band.left + l, right = band.left + r + 1, length = right - left,
              centre = (left + right) / 2;
    const int overhang = wB / 3 + 1;
    if (length < wB - wB / 4 || length > 2 * wB || centre < chord.left || centre >= chord.right)
      continue;
    if (chord.left - left > overhang || right - chord.right > overhang ||
        std::max(0, chord.left - left) + std::max(0, right - chord.right) > 2 * overhang)
      continue;
    const int top = band.top + firstRow, bottom = band.top + lastRow + 1;
    const auto isolatedEnd = [&](int x) {
      int s = (top + bottom) / 2, e = 0;
      if (image.GetColumnRunAt(x, &s, &e)) return true;
      return top - s <= overhang && e - bottom <= overhang;
    };
    if (!isolatedEnd(left) || !isolatedEnd(right - 1)) continue;
    // The rows just above and below must not reach across the line's
    // columns: the ink of a head the band starts in does.
    const auto narrowRow = [&](int y) {
      if (y < 0 || y >= image.Height()) return true;
      int first = -1, last = -1;
      for (int x = left; x < right;) {
        int s = x, e = 0;
        const bool white = image.GetRowRunAt(&s, &e, y);
        if (e <= x) break;
        if (!white) {
          if (first < 0) first = std::max(s, left);
          last = std::min(e, right) - 1;
        }
        x = e;
      }
      return first < 0 || last - first + 1 < length;
    };
    if (!narrowRow(top - 1) || !narrowRow(bottom)) continue;
    long ink = 0;
    for (int x = l; x <= r; ++x) ink += columns[static_cast<size_t>(x)];
    if (3 * ink <= 2L * thickness * length) continue;
    // The row bands next to it are narrower: an accent's arms are two
    // bands of one width.
    if (neighbourLength(firstRow - 1, -1) >= length || neighbourLength(lastRow + 1, 1) >= length)
      continue;
    out->Set(left, top, right, bottom);
    return true;
  }
  return false;
}

}  // namespace

int CRecogEngine::FindChordMarksA(const TChordMarkQuery& q, TShortRect* downBow,
                                  TShortRect* upBow) const {
  const int reach = 6 * q.u, inner = std::min<int>(q.chord.top, q.top);
  int bits = 0;
  TShortRect band, wanted;
  wanted.Set(q.chord.left, inner - reach, q.chord.right, inner);
  if (ClipToPage(&band, wanted) && !band.IsEmpty() &&
      FindBarWithLegs(RunImage(), band, q.wB, q.profile, downBow))
    bits |= 0x2;
  wanted.Set(q.chord.left, inner - reach, q.chord.right, q.chord.top);
  if (ClipToPage(&band, wanted) && !band.IsEmpty() &&
      FindVerticalWedge(RunImage(), band, q.u, q.wB, true, false, upBow))
    bits |= 0x1;
  return bits;
}

int CRecogEngine::FindChordMarksB(const TChordMarkQuery& q, TShortRect* above,
                                  TShortRect* below) const {
  const int reach = 6 * q.u, inner = std::min<int>(q.chord.top, q.top),
            outer = std::max<int>(q.chord.bottom, q.bottom);
  int bits = 0;
  TShortRect band, wanted;
  wanted.Set(q.chord.left, inner - reach, q.chord.right, inner);
  if (ClipToPage(&band, wanted) && !band.IsEmpty() && FindFermataArc(*this, q, band, true, above))
    bits |= 0x4;
  wanted.Set(q.chord.left, outer, q.chord.right, outer + reach);
  if (ClipToPage(&band, wanted) && !band.IsEmpty() && FindFermataArc(*this, q, band, false, below))
    bits |= 0x8;
  return bits;
}

int CRecogEngine::FindChordMarksC(const TChordMarkQuery& q, TShortRect* above,
                                  TShortRect* below) const {
  const int reach = 6 * q.u;
  int bits = 0;
  TShortRect band, wanted;
  wanted.Set(q.chord.left, std::min<int>(q.chord.top, q.top) - reach, q.chord.right, q.chord.top);
  if (ClipToPage(&band, wanted) && !band.IsEmpty() &&
      FindHorizontalWedge(RunImage(), band, q.u, q.wB, above))
    bits |= 0x10;
  wanted.Set(q.chord.left, q.chord.bottom, q.chord.right,
             std::max<int>(q.chord.bottom, q.bottom) + reach);
  if (ClipToPage(&band, wanted) && !band.IsEmpty() &&
      FindHorizontalWedge(RunImage(), band, q.u, q.wB, below))
    bits |= 0x20;
  return bits;
}

int CRecogEngine::FindChordMarksD(const TChordMarkQuery& q, TShortRect* above,
                                  TShortRect* below) const {
  const int reach = 6 * q.u;
  int bits = 0;
  TShortRect band, wanted;
  wanted.Set(q.chord.left, std::min<int>(q.chord.top, q.top) - reach, q.chord.right, q.chord.top);
  if (ClipToPage(&band, wanted) && !band.IsEmpty() &&
      FindVerticalWedge(RunImage(), band, q.u, q.wB, true, true, above))
    bits |= 0x40;
  wanted.Set(q.chord.left, q.chord.bottom, q.chord.right,
             std::max<int>(q.chord.bottom, q.bottom) + reach);
  if (ClipToPage(&band, wanted) && !band.IsEmpty() &&
      FindVerticalWedge(RunImage(), band, q.u, q.wB, false, false, below))
    bits |= 0x80;
  return bits;
}

int CRecogEngine::FindChordMarksE(const TChordMarkQuery& q, TShortRect* above,
                                  TShortRect* below) const {
  const int reach = 3 * q.u;
  int bits = 0;
  TShortRect band, wanted;
  wanted.Set(q.chord.left, q.chord.top - reach, q.chord.right, q.chord.top);
  if (ClipToPage(&band, wanted) && !band.IsEmpty() &&
      FindShortLine(RunImage(), band, q.chord, q.u, q.wB, q.top, q.bottom, true, q.profile, above))
    bits |= 0x100;
  wanted.Set(q.chord.left, q.chord.bottom, q.chord.right, q.chord.bottom + reach);
  if (ClipToPage(&band, wanted) && !band.IsEmpty() &&
      FindShortLine(RunImage(), band, q.chord, q.u, q.wB, q.top, q.bottom, false, q.profile, below))
    bits |= 0x200;
  return bits;
}
