/*
 * Converts between musical positions and pixels for the grid views and works out pointer edges,
 * scroll steps and row zoom. Client coordinates include the header and ruler strips, scaled ones
 * have the strips removed and the scroll added, and logical ones are scaled ones divided by the
 * zoom. Nothing here changes the geometry; callers apply the returned steps and zooms themselves.
 */
#include "midi/viewmodels/midi_grid_geometry.h"

#include <algorithm>

namespace nv::midi_grid {

int HitEdges(const CRect& rect, CPoint point, int tolerance) {
  if (point.x < rect.left || point.x > rect.right || point.y < rect.top || point.y > rect.bottom)
    return 0;
  int edges = 0;
  if (point.x <= rect.left + tolerance) edges |= kLeftEdge;
  if (point.y <= rect.top + tolerance) edges |= kTopEdge;
  if (point.x >= rect.right - tolerance) edges |= kRightEdge;
  if (point.y >= rect.bottom - tolerance) edges |= kBottomEdge;
  // Both opposite edges at once only happen on a rectangle thinner than
  // twice the tolerance: no side can be told, so it is moved as a whole.
  if (edges == 0 || edges == (kLeftEdge | kRightEdge) || edges == (kTopEdge | kBottomEdge))
    return kInside;
  return edges;
}

// Opposite corners share a cursor: left with top (3) and right with bottom (12) both give
// kSizeNWSE. A result of 0, outside the rectangle, falls to the arrow.
EGridCursor CursorForEdges(int edges) {
  switch (edges) {
    case kLeftEdge:
    case kRightEdge: return EGridCursor::kSizeWE;
    case kTopEdge:
    case kBottomEdge: return EGridCursor::kSizeNS;
    case kLeftEdge | kTopEdge:
    case kRightEdge | kBottomEdge: return EGridCursor::kSizeNWSE;
    case kTopEdge | kRightEdge:
    case kLeftEdge | kBottomEdge: return EGridCursor::kSizeNESW;
    case kInside: return EGridCursor::kSizeAll;
    default: return EGridCursor::kArrow;
  }
}

CPoint TMidiGridGeometry::TickPointToClient(int32_t tick, int32_t unit) const {
  // Truncates once, after zoom, strip and scroll are combined. With the default vertical zoom and
  // ruler and no scroll, unit 100 lands at 25 + 20 = 45.
  return {static_cast<int32_t>(tick * horizontalZoom + headerWidth - scroll.x),
          static_cast<int32_t>(unit * verticalZoom + rulerHeight - scroll.y)};
}

// Converts the corners rather than a width, so rectangles that touch in ticks also touch in
// pixels.
CRect TMidiGridGeometry::TickRectToClient(const CRect& ticks) const {
  const CPoint topLeft = TickPointToClient(ticks.left, ticks.top);
  const CPoint bottomRight = TickPointToClient(ticks.right, ticks.bottom);
  return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Not an exact inverse of TickPointToClient: at a zoom of 0.25 one pixel covers four units, so
// unit 101 comes back as 100. Both zooms must be nonzero.
CPoint TMidiGridGeometry::ClientPointToTicks(CPoint client) const {
  const CPoint scaled = ClientToScaled(client);
  return {static_cast<int32_t>(scaled.x / horizontalZoom),
          static_cast<int32_t>(scaled.y / verticalZoom)};
}

CRect TMidiGridGeometry::ClientRectToTicks(const CRect& client) const {
  const CPoint topLeft = ClientPointToTicks({client.left, client.top});
  const CPoint bottomRight = ClientPointToTicks({client.right, client.bottom});
  return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

CPoint TMidiGridGeometry::ClientToScaled(CPoint client) const {
  return {client.x - headerWidth + scroll.x, client.y - rulerHeight + scroll.y};
}

CPoint GetAutoScroll(CPoint client, const CRect& contents, CPoint scroll, CPoint scrollLimit) {
  CPoint step;
  if (client.x < contents.left && scroll.x > 0) {
    // Both values are negative, so max picks the smaller move. With an overshoot of 30 the step is
    // -15, or -10 if only 10 pixels remain. An overshoot of one pixel halves to 0.
    step.x = std::max((client.x - contents.left) / 2, -scroll.x);
  } else if (client.x > contents.right && scroll.x < scrollLimit.x) {
    step.x = std::min((client.x - contents.right) / 2, scrollLimit.x - scroll.x);
  } else if (client.x >= contents.left && client.x <= contents.right) {
    if (client.y < contents.top && scroll.y > 0)
      step.y = std::max((client.y - contents.top) / 2, -scroll.y);
    else if (client.y > contents.bottom && scroll.y < scrollLimit.y)
      step.y = std::min((client.y - contents.bottom) / 2, scrollLimit.y - scroll.y);
  }
  return step;
}

double FitRowsToHeight(double zoom, int32_t rowHeight, int32_t row, int32_t firstRow,
                       int32_t height) {
  // Keeps the divisions below away from zero and from a negative row count.
  if (rowHeight <= 0 || row < firstRow) return zoom;
  const double c = rowHeight;
  // For a row height of 100, row 3 counted from 0 and a height of 180, the extra 80 is split over
  // four rows. Each becomes 120, so a zoom of 0.25 grows to 0.3.
  return ((height - c) / (row - firstRow + 1) + c) * zoom / c;
}

}  // namespace nv::midi_grid
