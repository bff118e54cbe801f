#pragma once
// What the clef scorers share: the trapezoid feature table and the run
// lookups along one row or one column of the page.
#include <algorithm>
#include <array>
#include <cstddef>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_params.h"

namespace nv::recognition::clefparts {

// weight, zero below, one from, one to, zero above.
struct TClefTrapezoid {
  double weight, zeroBelow, oneFrom, oneTo, zeroAbove;
};

// A feature table with every value unmeasured until it is set.
template <size_t N>
class CClefFeatureTable {
 public:
  explicit CClefFeatureTable(const std::array<TClefTrapezoid, N>& rows) {
    for (size_t i = 0; i < N; ++i) SetRow(static_cast<int>(i), rows[i]);
  }
  // Replaces a row's trapezoid; its value stays unmeasured.
  void SetRow(int i, const TClefTrapezoid& row) {
    TFuzzyFeature& f = m_rows[static_cast<size_t>(i)];
    f.weight = row.weight;
    f.zeroBelow = row.zeroBelow;
    f.oneFrom = row.oneFrom;
    f.oneTo = row.oneTo;
    f.zeroAbove = row.zeroAbove;
    f.value = f.zeroBelow - 1;
  }
  void Set(int i, double value) { m_rows[static_cast<size_t>(i)].value = value; }
  double Get(int i) const { return m_rows[static_cast<size_t>(i)].value; }
  double Score() { return ComputeFuzzyScore(m_rows.data(), static_cast<int>(N + 1)); }

 private:
  std::array<TFuzzyFeature, N + 1> m_rows{};
};

// The black runs of one row of the page.
class CRowRuns {
 public:
  CRowRuns(const CRunImage& image, int y) : m_line(image.GetRowRecord(y)), m_width(image.Width()) {}

  // The black run [start, end) holding x or, when x is white, the nearest
  // one left of it; false when there is none.
  bool BlackAtOrLeft(int x, int* start, int* end) const {
    const int k = PairAtOrLeft(x);
    if (k < 0) return false;
    *start = m_line.Start(k);
    *end = std::min(m_line.End(k), m_width);
    return true;
  }
  bool IsBlack(int x) const {
    const int k = PairAtOrLeft(x);
    return k >= 0 && m_line.End(k) > x;
  }
  // The first black pixel in [from, limit), or limit when there is none.
  int FirstBlack(int from, int limit) const {
    if (!m_line) return limit;
    for (int i = 0; i < m_line.PairCount(); ++i) {
      const int s = std::max(m_line.Start(i), from), e = std::min(m_line.End(i), limit);
      if (s < e) return s;
    }
    return limit;
  }
  // The last black pixel in [from, limit), or from - 1 when there is none.
  int LastBlack(int from, int limit) const {
    int last = from - 1;
    if (!m_line) return last;
    for (int i = 0; i < m_line.PairCount() && m_line.Start(i) < limit; ++i) {
      const int s = std::max(m_line.Start(i), from), e = std::min(m_line.End(i), limit);
      if (s < e) last = e - 1;
    }
    return last;
  }
  // The white gap [start, end) left of the black run starting at `runStart`.
  void GapBefore(int runStart, int* start, int* end) const {
    const int k = PairAtOrLeft(runStart - 1);
    *start = k < 0 ? 0 : std::min(m_line.End(k), runStart);
    *end = runStart;
  }

 private:
  int PairAtOrLeft(int x) const {
    if (!m_line || x < 0) return -1;
    x = std::min(x, m_width - 1);
    int k = -1;
    for (int i = 0; i < m_line.PairCount() && m_line.Start(i) <= x; ++i)
      if (m_line.End(i) > m_line.Start(i)) k = i;
    return k;
  }

  TRunLine m_line;
  int m_width;
};

// The length of the black column run through (x, y) clipped to [top, bottom);
// 0 when the pixel is white.
inline int ColumnRunThrough(const CRunImage& image, int x, int y, int top, int bottom) {
  int start = y, end = 0;
  if (image.GetColumnRunAt(x, &start, &end)) return 0;
  return std::max(0, std::min(end, bottom) - std::max(start, top));
}

}  // namespace nv::recognition::clefparts
