#pragma once
// The moments of the black pixels in one rectangle of the page: raw moments
// in coordinates centred on the rectangle and scaled by half its diagonal,
// divided by the black count; the central moments from them; and Hu's
// invariants 1 to 6, which describe a symbol's shape whatever its place and
// size. A caller makes one for a candidate box, computes, reads and drops
// it.
#include <cstdint>

class CRunImage;

class CShapeMoments {
 public:
  explicit CShapeMoments(const CRunImage& image) : m_image(&image) {}

  // Every moment of the rectangle [left, right) x [top, bottom).
  void Compute(int left, int top, int right, int bottom);
  // The raw moment of orders p (across) and q (down); a negative order
  // takes the reciprocal power. 0 without black pixels or for a rectangle
  // under two pixels wide or high.
  double RawMoment(int p, int q);

  double GetHu1() const;
  double GetHu2() const;
  // The same value as GetHu2 by a power of one half.
  double GetHu2Root() const;
  double GetHu3() const;
  double GetHu4() const;
  double GetHu5() const;
  double GetHu6() const;

  int BlackCount() const { return m_blackCount; }
  double MeanX() const { return m_meanX; }
  double MeanY() const { return m_meanY; }
  double Scale() const { return m_scale; }

 private:
  // Calls visit(i, j) for every black pixel at offset (i, j) in the
  // rectangle, column by column along the runs.
  template <typename Visit>
  void ForEachBlack(Visit&& visit) const;

  const CRunImage* m_image;
  double m_scale = 0;
  double m_meanX = 0, m_meanY = 0;
  int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
  int32_t m_blackCount = 0;
  double m_m00 = 0;
  double m_m11 = 0, m_m20 = 0, m_m02 = 0, m_m03 = 0, m_m30 = 0, m_m12 = 0, m_m21 = 0;
  double m_mu11 = 0, m_mu20 = 0, m_mu02 = 0, m_mu12 = 0, m_mu21 = 0, m_mu30 = 0, m_mu03 = 0;
};
