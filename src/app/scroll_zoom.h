#pragma once
// The arithmetic of the scrolled and zoomed views, without a window: a
// logical area larger than a 16-bit scroll bar (scroll units), the scroll
// codes of the bars, the zoom limits and steps, the visible centre, and the
// zoom menu's levels and their enabling. The view widgets keep one
// CScrollState per view and hand it the client size.
#include <cstdint>
#include <optional>

#include "platform/geometry.h"
#include "platform/scroll_codes.h"

namespace nv {

// Largest value a scroll bar position takes; longer ranges use units.
inline constexpr int32_t kMaxScrollBarRange = 32760;
// Logical units per scroll-bar step for a scroll range.
int32_t ScrollUnitFor(int32_t range);

// One axis of a scrolled view: all lengths are logical units (device
// pixels of the zoomed document) unless named bar positions.
struct TScrollAxis {
  int32_t total = 0;     // size of the document
  int32_t visible = 0;   // client extent minus the fixed strip
  int32_t line = 0;      // one line step
  int32_t range = 0;     // largest scroll position, >= 0
  int32_t unit = 1;      // logical units per bar step
  int32_t barMax = 0;    // range / unit
  int32_t position = 0;  // current scroll position (logical, a multiple of unit)

  // The new position a scroll code asks for, before clamping; `barPos` is
  // the bar position of the thumb codes.
  int32_t Target(int code, int32_t barPos) const;
  // Clamped to 0 .. barMax × unit.
  int32_t Clamp(int64_t position) const;
  bool HasBar() const { return barMax > 0; }
};

class CScrollState {
 public:
  TScrollAxis& Axis(int bar) { return bar == 0 ? m_x : m_y; }
  const TScrollAxis& Axis(int bar) const { return bar == 0 ? m_x : m_y; }

  // Fixed strips along the top and left edges, out of the scrolled area.
  void SetStrips(int32_t topHeight, int32_t leftWidth) {
    m_topStrip = topHeight;
    m_leftStrip = leftWidth;
  }
  int32_t GetTopStrip() const { return m_topStrip; }
  int32_t GetLeftStrip() const { return m_leftStrip; }

  // New document size, line steps and client size: recomputes ranges and
  // units and keeps the place, clamped to the new range.
  void SetScrollSizes(int32_t totalX, int32_t totalY, int32_t lineX, int32_t lineY,
                      int32_t clientWidth, int32_t clientHeight);
  // Scrolls one axis by a scroll code; answers whether the position moved.
  bool Scroll(int bar, int code, int32_t barPos);
  // Moves both axes to logical positions (clamped); answers whether either
  // moved.
  bool ScrollTo(int32_t x, int32_t y);
  // The largest logical position of an axis.
  int32_t GetScrollLimit(int bar) const { return Axis(bar).barMax * Axis(bar).unit; }

 private:
  TScrollAxis m_x;
  TScrollAxis m_y;
  int32_t m_topStrip = 0;
  int32_t m_leftStrip = 0;
};

// ---- zoom
inline constexpr double kMinZoom = 6223.0 / 28800.0;
inline constexpr double kMaxZoom = 127.0 / 9.0;
// A quarter of an octave: four steps double (or halve) the zoom.
inline constexpr double kZoomInStep = 1.189207115002721;
inline constexpr double kZoomOutStep = 0.8408964152537146;
inline constexpr double kZoomClickFactor = 1.4142135623730951;
double ClampZoom(double zoom);

// Zoom × this factor is the percentage shown: calibration × 20.952 for
// inches (page units 0), × 20.952 / 2.54 for centimetres (1), else 0.
double ZoomPercentFactor(int pageUnits, double calibration);

// The middle of the visible area in document units.
CPoint VisibleCentre(int32_t scrollX, int32_t scrollY, int32_t width, int32_t height, double zoom);

// The zoom menu: 40270-40283 the levels 8% .. 1600%, 40284 fit page width,
// 40285 fit page height.
inline constexpr uint32_t kZoomCommandFirst = 40270;
inline constexpr uint32_t kZoomCommandLast = 40285;
inline constexpr uint32_t kZoomFitWidth = 40284;
inline constexpr uint32_t kZoomFitHeight = 40285;
// The level of a level command; 0 for others.
int ZoomLevelOfCommand(uint32_t command);

struct TZoomCommandState {
  bool enabled = false;
  // Set when the shown percentage is one of the levels: whether this item
  // carries the radio mark. Unset: the mark stays as it is.
  std::optional<bool> radio;
};
TZoomCommandState ZoomCommandState(uint32_t command, double zoom, double percentFactor);

// Where ZoomAt scrolls for a document point: the point in the middle of
// the client area (mode 1 measures the vertical against the document
// height in pixels instead). Not clamped.
int32_t ZoomTargetPosition(int32_t documentCoordinate, double zoom, int32_t extent);

}  // namespace nv
