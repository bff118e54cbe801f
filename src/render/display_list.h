#pragma once
// Operations on the display-list records that need the laid-out staff
// lines: the tests that find an item or a handle under the mouse, the drag
// of handles (alone or with the handles of the other selected chunks), and
// the conversion of an x on a staff line into a measure position.
#include <cstdint>

#include "model/score_types.h"
#include "platform/geometry.h"

class CMeasure;
class COperationManager;
struct TDisplayListItem;
struct TDragHandle;

namespace layout {

// Measure position of x, measured from the measure's left edge: 0 at the
// content start, 32768 at its end, not clamped.
int32_t XToMeasurePos(const CMeasure& measure, int32_t x);

// The item's chunk reacts to the tool in the edit mode; false without one.
bool IsSelectable(const TDisplayListItem& item, uint32_t modeFlags, int32_t toolId, uint32_t flags);
// The middle of the item lies below y.
bool IsAboveMiddle(const TDisplayListItem& item, int32_t y);
// The rectangles overlap (edges touching count).
bool Intersects(const TDisplayListItem& item, const CRect& rect);
// The point lies in the item's rectangle, edges included.
bool Contains(const TDisplayListItem& item, int32_t x, int32_t y);

// What identifies a handle across relayouts: its chunk's persistent id,
// value and kind.
struct THandleKey {
  ObjectId chunkId = 0;
  int32_t value = 0;
  int32_t kind = 0;
  bool operator==(const THandleKey&) const = default;
};
THandleKey GetKey(const TDragHandle& handle);
// The handle's device position is less than 4 pixels from the point in
// both directions.
bool IsHandleAt(const TDragHandle& handle, CPoint devicePoint);

// The handle dragged to (x, y): x is turned into an offset in the measure
// the handle acts on (its chunk's own measure, else the measure under x, or
// the staff line's x with the relative-x flag) and the chunk changes itself
// as an edit. Nothing when no measure is found.
void Apply(TDragHandle& handle, int32_t x, int32_t y, COperationManager& manager);
// Apply at the point plus the handle's grab offset.
void DragTo(TDragHandle& handle, int32_t x, int32_t y, COperationManager& manager);
// With its chunk selected, every handle of the same kind on the staff line
// whose chunk is selected moves by what this one moves; else this one alone.
void Drag(TDragHandle& handle, int32_t x, int32_t y, COperationManager& manager);

}  // namespace layout

// A layout point and where it falls at a view scale.
struct TScaledPoint {
  CPoint point;
  CPoint scaled;
  // Scaled = point x scale / 100, each truncated toward zero.
  void Set(CPoint at, int32_t scalePercent);
  // From a mouse point: scaled = the device point, point = device x 100 /
  // zoom percent, truncated toward zero.
  void SetFromDevice(CPoint device, double zoomPercent);
  void OffsetDevice(CPoint offset, double zoomPercent);
};
