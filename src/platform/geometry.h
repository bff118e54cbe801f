/*
 * Small value types for coordinates that also work in constant expressions. Rectangle edges are
 * stored as given, so width and height are plain differences and may be negative until
 * NormalizeRect is called. The emptiness test ties the rest together: intersection and union both
 * use it to reset a result without area to all zeros and to choose their answer.
 */
#pragma once
// Points, sizes and rectangles in integer device or layout units, with the
// member names the drawing and layout code uses. A rectangle includes its
// left and top edges and excludes its right and bottom ones.
#include <algorithm>
#include <cstdint>

struct CPoint {
  int32_t x = 0;
  int32_t y = 0;
  constexpr CPoint() = default;
  constexpr CPoint(int32_t px, int32_t py) : x(px), y(py) {}
  constexpr bool operator==(const CPoint&) const = default;
  constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
  constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
};

struct CSize {
  int32_t cx = 0;
  int32_t cy = 0;
  constexpr CSize() = default;
  constexpr CSize(int32_t w, int32_t h) : cx(w), cy(h) {}
  constexpr bool operator==(const CSize&) const = default;
};

struct CRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  constexpr CRect() = default;
  constexpr CRect(int32_t l, int32_t t, int32_t r, int32_t b)
      : left(l), top(t), right(r), bottom(b) {}
  constexpr bool operator==(const CRect&) const = default;

  constexpr int32_t Width() const { return right - left; }
  constexpr int32_t Height() const { return bottom - top; }
  constexpr CSize Size() const { return {Width(), Height()}; }
  constexpr CPoint TopLeft() const { return {left, top}; }
  constexpr CPoint BottomRight() const { return {right, bottom}; }
  // Integer division rounds towards zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // Crossed edges count as empty too. {5, 5, 5, 9} is empty but not null, since IsRectNull wants
  // four zeros.
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Rectangles that share an edge never share a point: x = 10 is outside one from 0 to 10 and
  // inside one from 10 to 20.
  constexpr bool PtInRect(CPoint p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  constexpr void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = l, top = t, right = r, bottom = b;
  }
  constexpr void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  constexpr void OffsetRect(int32_t dx, int32_t dy) {
    left += dx, right += dx, top += dy, bottom += dy;
  }
  // Each side moves, so the width grows by twice dx. Negative amounts shrink the rectangle and can
  // cross its edges.
  constexpr void InflateRect(int32_t dx, int32_t dy) {
    left -= dx, right += dx, top -= dy, bottom += dy;
  }
  constexpr void DeflateRect(int32_t dx, int32_t dy) { InflateRect(-dx, -dy); }
  constexpr void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // Intersection; empty (all zero) when the two do not overlap.
  constexpr bool IntersectRect(const CRect& a, const CRect& b) {
    *this = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
    // Rectangles apart give crossed edges: 0 to 4 and 6 to 9 make left 6 and right 4, which
    // becomes all zeros here.
    if (IsRectEmpty()) SetRectEmpty();
    return !IsRectEmpty();
  }
  // Smallest rectangle holding both; an empty rectangle does not count.
  constexpr bool UnionRect(const CRect& a, const CRect& b) {
    if (a.IsRectEmpty())
      *this = b;
    else if (b.IsRectEmpty())
      *this = a;
    else
      *this = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
    // With both inputs empty, b was copied as it stood and may hold nonzero edges; they are
    // cleared here.
    if (IsRectEmpty()) SetRectEmpty();
    return !IsRectEmpty();
  }
};
