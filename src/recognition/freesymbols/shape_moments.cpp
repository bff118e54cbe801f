/*
 * Measures the black pixels of a rectangle in several walks over the column runs: one counts them,
 * then one for each raw moment sums powers of the scaled offsets. Compute keeps the rectangle and
 * the count that RawMoment reads, then derives the central moments by arithmetic alone. The Hu
 * getters only combine those stored values, so Compute must run first.
 */
#include "recognition/freesymbols/shape_moments.h"

#include <algorithm>
#include <cmath>

#include "recognition/control/run_image.h"

namespace {

// x^n by repeated squaring; the reciprocal for a negative n, x^0 = 1.
long double MomentPower(long double x, int n) {
  const bool reciprocal = n < 0;
  unsigned e = static_cast<unsigned>(reciprocal ? -n : n);
  long double result = 1, base = x;
  while (e != 0) {
    // For n = 5 (binary 101) the result takes x, skips x^2 and takes x^4.
    if (e & 1u) result *= base;
    base *= base;
    e >>= 1;
  }
  return reciprocal ? 1 / result : result;
}

}  // namespace

template <typename Visit>
void CShapeMoments::ForEachBlack(Visit&& visit) const {
  // Columns left of the page are skipped, yet offsets still count from m_left, so a clipped box
  // keeps its centre.
  for (int x = std::max(m_left, 0); x < m_right; ++x) {
    const TRunLine column = m_image->GetColumnRecord(x);
    if (!column) break;
    for (int k = 0; k < column.PairCount(); ++k) {
      const int start = std::max(column.Start(k), m_top), end = std::min(column.End(k), m_bottom);
      for (int y = start; y < end; ++y) visit(x - m_left, y - m_top);
      // Runs come in ascending order, so none after this one can reach the box.
      if (column.Start(k) >= m_bottom) break;
    }
  }
}

void CShapeMoments::Compute(int left, int top, int right, int bottom) {
  m_left = left;
  m_top = top;
  m_right = right;
  m_bottom = bottom;
  // Raw moments are already divided by the black count, so the zeroth is 1.
  m_m00 = 1.0;
  m_blackCount = 0;
  // The count comes before the moments: RawMoment returns 0 while it is 0.
  ForEachBlack([this](int, int) { ++m_blackCount; });
  m_meanX = RawMoment(1, 0);
  m_meanY = RawMoment(0, 1);
  m_m11 = RawMoment(1, 1);
  m_m20 = RawMoment(2, 0);
  m_m02 = RawMoment(0, 2);
  m_m03 = RawMoment(0, 3);
  m_m30 = RawMoment(3, 0);
  m_m12 = RawMoment(1, 2);
  m_m21 = RawMoment(2, 1);
  const double x = m_meanX, y = m_meanY;
  m_mu20 = m_m20 - x * x * m_m00;
  m_mu02 = m_m02 - y * y * m_m00;
  m_mu11 = m_m11 - m_m00 * y * x;
  m_mu30 = m_m30 - 3 * m_m20 * x + 2 * x * x * x * m_m00;
  m_mu03 = m_m03 - 3 * m_m02 * y + 2 * y * y * y * m_m00;
  m_mu21 = m_m21 - y * m_m20 - 2 * x * m_m11 + 2 * m_m00 * y * x * x;
  m_mu12 = m_m12 - x * m_m02 - 2 * y * m_m11 + 2 * m_m00 * x * y * y;
}

double CShapeMoments::RawMoment(int p, int q) {
  const int w = m_right - m_left, h = m_bottom - m_top;
  if (m_blackCount == 0 || w < 2 || h < 2) return 0;
  // A 6 by 8 box has diagonal 10 and scale 5, so column offset 0 becomes (0 - 3) / 5 = -0.6.
  m_scale = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h) * 0.5;
  const long double r = m_scale;
  long double sum = 0;
  ForEachBlack([&](int i, int j) {
    sum += MomentPower((i - w / 2) / r, p) * MomentPower((j - h / 2) / r, q);
  });
  return static_cast<double>(sum / m_blackCount);
}

double CShapeMoments::GetHu1() const {
  return m_mu20 + m_mu02;
}

double CShapeMoments::GetHu2() const {
  const double d = m_mu20 - m_mu02;
  return std::sqrt(d * d + 4 * m_mu11 * m_mu11);
}

double CShapeMoments::GetHu2Root() const {
  const double d = m_mu20 - m_mu02;
  return std::pow(d * d + 4 * m_mu11 * m_mu11, 0.5);
}

double CShapeMoments::GetHu3() const {
  const double a = m_mu30 - 3 * m_mu12, b = 3 * m_mu21 - m_mu03;
  return std::sqrt(a * a + b * b);
}

double CShapeMoments::GetHu4() const {
  const double a = m_mu30 + m_mu12, b = m_mu21 + m_mu03;
  return std::sqrt(a * a + b * b);
}

double CShapeMoments::GetHu5() const {
  const double a = m_mu30 - 3 * m_mu12, b = m_mu30 + m_mu12, c = 3 * m_mu21 - m_mu03,
               d = m_mu21 + m_mu03;
  // The sum can be negative, and without fabs the root would be NaN.
  return std::sqrt(std::fabs(a * b * (b * b - 3 * d * d) + c * d * (3 * b * b - d * d)));
}

double CShapeMoments::GetHu6() const {
  const double b = m_mu30 + m_mu12, d = m_mu21 + m_mu03;
  return std::sqrt(std::fabs((m_mu20 - m_mu02) * (b * b - d * d) + 4 * m_mu11 * b * d));
}
