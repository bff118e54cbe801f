#pragma once
// The arithmetic of the row-and-bar grid that the piano roll, the track
// overview and the controllers lane share: logical ticks and row units
// against client pixels, the edges of a rectangle under the pointer, the
// cursor an edge asks for, the auto-scroll step of a drag outside the
// contents and the zoom that fits a dragged row border. Kept apart from
// the widgets so that it can be checked without a window.
#include <cstdint>

#include "platform/geometry.h"

namespace nv::midi_grid {

// Edge bits of HitEdges; kInside stands for "inside, no edge to drag".
inline constexpr int kLeftEdge = 1;
inline constexpr int kTopEdge = 2;
inline constexpr int kRightEdge = 4;
inline constexpr int kBottomEdge = 8;
inline constexpr int kInside = 15;
// Pixels within which the pointer counts as being on an edge or a border.
inline constexpr int kHitTolerance = 2;
// Ruler height and header width never go below this.
inline constexpr int32_t kMinStrip = 5;

// 0 outside; else the edges within `tolerance` pixels of the point, where
// no edge and both opposite edges of a thin rectangle mean "inside" (15).
int HitEdges(const CRect& rect, CPoint point, int tolerance);

// kZoom: the zoom tool's magnifier.
enum class EGridCursor { kArrow, kSizeWE, kSizeNS, kSizeNWSE, kSizeNESW, kSizeAll, kZoom };
EGridCursor CursorForEdges(int edges);

// The zoom tool: a click zooms in by this factor, a right click out.
inline constexpr double kZoomToolStep = 1.5;
// A zoom-tool band at most this many pixels wide or high is a click.
inline constexpr int32_t kZoomToolClickPixels = 5;

struct TZoomLimits {
  double low;
  double high;
  double Clamp(double zoom) const { return zoom < low ? low : zoom > high ? high : zoom; }
};

// Zooms, strips and scroll position of one grid view. Logical x is in
// ticks from the part's start, logical y in row units from the first row.
struct TMidiGridGeometry {
  double horizontalZoom = 0.175;  // pixels per tick
  double verticalZoom = 0.25;     // pixels per row unit
  int32_t headerWidth = 50;
  int32_t rulerHeight = 20;
  CPoint scroll;  // scroll position in pixels

  CPoint TickPointToClient(int32_t tick, int32_t unit) const;
  CRect TickRectToClient(const CRect& ticks) const;
  CPoint ClientPointToTicks(CPoint client) const;
  CRect ClientRectToTicks(const CRect& client) const;
  // The client point in scaled logical pixels (scroll added, strips taken
  // off): what the hit tests of the cells compare against.
  CPoint ClientToScaled(CPoint client) const;
};

// The scroll step while a drag holds the pointer outside the contents
// rectangle: half the overshoot, limited to what is left to scroll; the
// vertical step only while x lies inside. (0, 0) when nothing scrolls.
CPoint GetAutoScroll(CPoint client, const CRect& contents, CPoint scroll, CPoint scrollLimit);

// The vertical zoom after the bottom border of `row` was dragged to make
// that row `height` units tall: the rows from the first to the dragged one
// share the change equally.
double FitRowsToHeight(double zoom, int32_t rowHeight, int32_t row, int32_t firstRow,
                       int32_t height);

}  // namespace nv::midi_grid
