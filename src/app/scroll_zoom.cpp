/*
 * Keeps the two axes of a scrolled view and does its zoom arithmetic. SetScrollSizes derives
 * range, unit and barMax for both axes and subtracts the fixed strips, so SetStrips has to come
 * first. Scroll turns a scroll code into a wanted position with Target and bounds it with Clamp;
 * ScrollTo takes the same path as a thumb move. The zoom functions hold no state. VisibleCentre
 * and ZoomTargetPosition map in opposite directions, from scroll position to document point and
 * back.
 */
#include "app/scroll_zoom.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace nv {
namespace {

// Entry i belongs to command kZoomCommandFirst + i, so the order matters. ZoomCommandState repeats
// these levels in two lists of its own, which must change along with this one.
constexpr int kZoomLevels[] = {8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400, 800, 1600};
constexpr int kZoomLevelCount = static_cast<int>(std::size(kZoomLevels));

}  // namespace

// One more than the quotient, so that the bar range stays within the limit: 100000 gives 3 + 1 = 4
// and a barMax of 25000.
int32_t ScrollUnitFor(int32_t range) {
  return range > kMaxScrollBarRange ? range / kMaxScrollBarRange + 1 : 1;
}

int32_t TScrollAxis::Target(int code, int32_t barPos) const {
  switch (code) {
    case kScrollLineUp: return position - line;
    case kScrollLineDown: return position + line;
    case kScrollPageUp: return position - visible;
    case kScrollPageDown: return position + visible;
    case kScrollThumbTrack:
      // The product is made in 64 bits because a bar position times the unit can exceed int32_t.
      return static_cast<int32_t>(
          std::clamp<int64_t>(static_cast<int64_t>(barPos) * unit, INT32_MIN, INT32_MAX));
    case kScrollTop: return 0;
    // Relies on Scroll clamping the result to the real end.
    case kScrollBottom: return INT32_MAX;
    default: return position;
  }
}

int32_t TScrollAxis::Clamp(int64_t target) const {
  const int64_t limit = static_cast<int64_t>(barMax) * unit;
  return static_cast<int32_t>(std::clamp<int64_t>(target, 0, limit));
}

void CScrollState::SetScrollSizes(int32_t totalX, int32_t totalY, int32_t lineX, int32_t lineY,
                                  int32_t clientWidth, int32_t clientHeight) {
  const int32_t totals[2] = {totalX, totalY};
  const int32_t lines[2] = {lineX, lineY};
  const int32_t visible[2] = {clientWidth - m_leftStrip, clientHeight - m_topStrip};
  for (int bar = 0; bar < 2; ++bar) {
    TScrollAxis& axis = Axis(bar);
    const int32_t kept = axis.position;
    axis.total = totals[bar];
    axis.line = lines[bar];
    axis.visible = visible[bar];
    axis.range = std::max(0, axis.total - axis.visible);
    axis.unit = ScrollUnitFor(axis.range);
    axis.barMax = axis.range / axis.unit;
    // The place is kept in whole steps of the new unit.
    axis.position = axis.Clamp(static_cast<int64_t>(kept / axis.unit) * axis.unit);
  }
}

bool CScrollState::Scroll(int bar, int code, int32_t barPos) {
  TScrollAxis& axis = Axis(bar);
  const int32_t next = axis.Clamp(axis.Target(code, barPos));
  if (next == axis.position) return false;
  axis.position = next;
  return true;
}

bool CScrollState::ScrollTo(int32_t x, int32_t y) {
  // The division drops what is less than a bar step: with unit 4, position 10 becomes bar position
  // 2 and the axis moves to 8.
  const bool movedX = Scroll(0, kScrollThumbTrack, x / m_x.unit);
  const bool movedY = Scroll(1, kScrollThumbTrack, y / m_y.unit);
  return movedX || movedY;
}

double ClampZoom(double zoom) {
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

double ZoomPercentFactor(int pageUnits, double calibration) {
  switch (pageUnits) {
    case 0: return calibration * 20.952;
    case 1: return calibration * 8.248818897637795;
    default: return 0.0;
  }
}

// Scroll 100, extent 200 and zoom 50 give the edges 200 and 600, so the centre is 400.
CPoint VisibleCentre(int32_t scrollX, int32_t scrollY, int32_t width, int32_t height, double zoom) {
  if (zoom <= 0) return {};
  auto centre = [zoom](int32_t from, int32_t extent) {
    const auto a = static_cast<int32_t>(std::trunc(from * 100.0 / zoom));
    const auto b = static_cast<int32_t>(std::trunc((from + extent) * 100.0 / zoom));
    return static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2);
  };
  return {centre(scrollX, width), centre(scrollY, height)};
}

int ZoomLevelOfCommand(uint32_t command) {
  if (command < kZoomCommandFirst || command >= kZoomCommandFirst + kZoomLevelCount) return 0;
  return kZoomLevels[command - kZoomCommandFirst];
}

TZoomCommandState ZoomCommandState(uint32_t command, double zoom, double percentFactor) {
  TZoomCommandState state;
  const int shown = static_cast<int>(std::ceil(percentFactor * zoom));
  for (int i = 0; i < kZoomLevelCount; ++i)
    if (kZoomLevels[i] == shown) state.radio = command == kZoomCommandFirst + i;
  // Levels the zoom limits cannot reach are disabled.
  uint32_t lowest = kZoomCommandFirst;
  for (int level : {8, 10, 12, 14, 16, 20, 25, 33, 50})
    if (level < percentFactor * kMinZoom) ++lowest;
  uint32_t highest = kZoomCommandFirst + kZoomLevelCount - 1;
  // With a factor of 20.952 kMaxZoom shows about 295.7%, so 1600, 800 and 400 drop out and highest
  // ends at 40280, the 200% item. Level 100 is in neither list and stays enabled.
  for (int level : {1600, 800, 400, 200})
    if (level > percentFactor * kMaxZoom) --highest;
  const bool fitCommand = command > kZoomCommandFirst + kZoomLevelCount - 1;
  state.enabled = fitCommand || (command >= lowest && command <= highest);
  return state;
}

// Document point 400 at zoom 50 lies at pixel 200; with extent 200 the view scrolls to 100.
int32_t ZoomTargetPosition(int32_t documentCoordinate, double zoom, int32_t extent) {
  return static_cast<int32_t>(std::trunc(documentCoordinate * zoom * 0.01)) - extent / 2;
}

}  // namespace nv
