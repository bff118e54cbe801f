/*
 * Tests where display-list items and drag handles lie and passes handle drags on to their chunks.
 * Drag either calls Apply for the one handle or, when its chunk is selected for edit, sends the
 * same shift through DragTo to the matching handles of the staff line. Apply turns x into an
 * offset and hands it to the chunk's ApplyHandleDrag. TScaledPoint keeps a point in device and
 * unscaled units side by side.
 */
#include "render/display_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/measure.h"
#include "notation/chunk.h"
#include "notation/item_pools.h"
#include "notation/long_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/measure_chunk.h"
#include "render/staff_line_layout.h"

namespace layout {

namespace {
// Handles are hit from this many pixels away, exclusive.
constexpr int32_t kHandleReach = 4;

CStaffLineLayout* StaffLineOf(const TDragHandle& handle) {
  return dynamic_cast<CStaffLineLayout*>(handle.staffLine);
}
}  // namespace

// The content width spans 32768 units: with offset 50 and width 200, x 100 gives 50 / 200 * 32768
// = 8192. The result is not clamped, so x left of the content turns negative.
int32_t XToMeasurePos(const CMeasure& measure, int32_t x) {
  const int32_t width = measure.GetContentWidth();
  if (width == 0) return 0;
  const double position = static_cast<double>(x - measure.GetContentOffset()) / width * 32768.0;
  return static_cast<int32_t>(std::trunc(position));
}

bool IsSelectable(const TDisplayListItem& item, uint32_t modeFlags, int32_t toolId,
                  uint32_t flags) {
  return item.chunk && item.chunk->AcceptsTool(modeFlags, toolId, flags);
}

bool IsAboveMiddle(const TDisplayListItem& item, int32_t y) {
  return (static_cast<int64_t>(item.top) + item.bottom) / 2 < y;
}

// Touching edges count: 0 to 10 against 10 to 20 gives dx 20 and width 20. Absolute sizes make the
// order of a box's edges unimportant.
bool Intersects(const TDisplayListItem& item, const CRect& rect) {
  // By centres and half sizes, in doubled units to stay exact.
  const int64_t dx =
      std::llabs((int64_t{item.left} + item.right) - (int64_t{rect.left} + rect.right));
  const int64_t dy =
      std::llabs((int64_t{item.top} + item.bottom) - (int64_t{rect.top} + rect.bottom));
  const int64_t width =
      std::llabs(int64_t{item.right} - item.left) + std::llabs(int64_t{rect.right} - rect.left);
  const int64_t height =
      std::llabs(int64_t{item.bottom} - item.top) + std::llabs(int64_t{rect.bottom} - rect.top);
  return dx <= width && dy <= height;
}

bool Contains(const TDisplayListItem& item, int32_t x, int32_t y) {
  return x >= item.left && x <= item.right && y >= item.top && y <= item.bottom;
}

THandleKey GetKey(const TDragHandle& handle) {
  return {handle.chunk ? handle.chunk->GetPersistentId() : 0, handle.value, handle.kind};
}

bool IsHandleAt(const TDragHandle& handle, CPoint devicePoint) {
  return std::abs(handle.deviceX - devicePoint.x) < kHandleReach &&
         std::abs(handle.deviceY - devicePoint.y) < kHandleReach;
}

void Apply(TDragHandle& handle, int32_t x, int32_t y, COperationManager& manager) {
  CChunk* chunk = handle.chunk;
  CStaffLineLayout* staffLine = StaffLineOf(handle);
  if (!chunk || !staffLine) return;
  int32_t at = 0;
  // The offset counts from the staff line's left for a spanner handle, within the chunk's own
  // measure for a measure chunk, and otherwise within the measure found at x. If no measure can be
  // matched, nothing is edited.
  if (handle.flags & TDragHandle::kSpannerHandle) {
    at = x - staffLine->GetLeft();
  } else if (chunk->IsMeasureChunk()) {
    const auto* measureChunk = static_cast<const CMeasureChunk*>(chunk);
    if (!staffLine->OffsetInMeasure(measureChunk->GetMeasure(), x, at)) return;
  } else if (!staffLine->FindMeasureAtX(x, at, false)) {
    return;
  }
  // A spanner's covered objects are marked afresh around the drag: the
  // drag may change what it covers.
  CLongChunkData* spanner = nullptr;
  // The data is fetched before the edit and used after it, so it has to outlive ApplyHandleDrag.
  if (auto* segment = dynamic_cast<CLongChunk*>(chunk)) spanner = segment->GetData();
  if (spanner) spanner->MarkCovered(false);
  chunk->ApplyHandleDrag(handle, at, y, manager);
  if (spanner) spanner->MarkCovered(true);
}

void DragTo(TDragHandle& handle, int32_t x, int32_t y, COperationManager& manager) {
  Apply(handle, x + handle.x, y + handle.y, manager);
}

void Drag(TDragHandle& handle, int32_t x, int32_t y, COperationManager& manager) {
  CStaffLineLayout* staffLine = StaffLineOf(handle);
  if (!handle.chunk || !handle.chunk->IsSelectedForEdit() || !staffLine) {
    Apply(handle, x, y, manager);
    return;
  }
  // Shift and kind are read before the loop, which may drag this very handle too. With the handle
  // at 100 and x at 110, another at 250 goes to 260.
  const int32_t dx = x - handle.x;
  const int32_t dy = y - handle.y;
  const int32_t kind = handle.kind;
  // The drag edits chunks, which may give handles back: walk a copy, and
  // look every handle up again by index.
  const std::vector<int32_t> handles = staffLine->GetHandles();
  for (int32_t index : handles) {
    TDragHandle* other = staffLine->GetHandle(index);
    if (other && other->pool && other->kind == kind && other->chunk &&
        other->chunk->IsSelectedForEdit())
      DragTo(*other, dx, dy, manager);
  }
}

}  // namespace layout

void TScaledPoint::SetFromDevice(CPoint device, double zoomPercent) {
  scaled = device;
  // The lower bound keeps a zoom of zero out of the division. At 200 percent, device 151 becomes
  // 75.
  const double zoom = std::max(0.01, zoomPercent);
  point.x = static_cast<int32_t>(device.x * 100.0 / zoom);
  point.y = static_cast<int32_t>(device.y * 100.0 / zoom);
}

void TScaledPoint::OffsetDevice(CPoint offset, double zoomPercent) {
  // Starting again from the device point keeps the truncation in point from adding up over
  // repeated moves.
  SetFromDevice({scaled.x + offset.x, scaled.y + offset.y}, zoomPercent);
}

void TScaledPoint::Set(CPoint at, int32_t scalePercent) {
  point = at;
  // Truncation means a round trip can lose a pixel: 75 at 200 percent gives 150, not the 151 it
  // may have come from.
  scaled.x = static_cast<int32_t>(std::trunc(at.x * scalePercent * 0.01));
  scaled.y = static_cast<int32_t>(std::trunc(at.y * scalePercent * 0.01));
}
