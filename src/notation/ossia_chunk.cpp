/*
 * Gives an ossia span its layout, editing and hit-testing behaviour on top of the general
 * long-chunk classes. The data object creates one kind of segment and sets the segments' extents
 * from bar widths and from the two end markers. NormalizeEndsWithUndo works on the marker
 * positions alone, and the extents follow at the next LayoutSegments.
 */
#include "notation/ossia_chunk.h"

#include <algorithm>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_end.h"

namespace {}  // namespace

// ---------------------------------------------------------------- data

COssiaChunkData::COssiaChunkData(ObjectId id) : CLongChunkData(MakeTag("oss-"), id) {}

CLongChunk* COssiaChunkData::CreateSegment(ObjectId id) {
  return new COssiaChunk(id, this);
}

// Full bars are set first and the outer edges trimmed after. When one segment is both front and
// back, the second trim reads back the start x that the first one set, so both cuts survive.
void COssiaChunkData::LayoutSegments() {
  const auto& segments = GetSegments();
  if (segments.empty()) return;
  for (CLongChunk* segment : segments) {
    const CMeasure* measure = segment->GetMeasure();
    segment->SetExtent(0, measure ? measure->GetBarWidth() : 0);
  }
  // An end at a bar's edge shows the whole bar, whatever its markers' x.
  if (const CLongChunkEnd* start = GetStartMarker(); start && start->GetPosition() != 0)
    segments.front()->SetExtent(start->GetX(), segments.front()->GetEndX());
  if (const CLongChunkEnd* end = GetEndMarker(); end && end->GetPosition() != kLastPosition)
    segments.back()->SetExtent(segments.back()->GetStartX(), end->GetX());
  SetWidthsAroundSegments();
}

void COssiaChunkData::NormalizeEndsWithUndo(COperationManager& manager) {
  CLongChunkEnd* start = GetStartMarker();
  CLongChunkEnd* end = GetEndMarker();
  // With the limits 1638 and 31130, position 1000 becomes 0 and 31500 becomes kLastPosition, while
  // 1638 itself stays where it is.
  for (CLongChunkEnd* marker : {start, end}) {
    if (!marker) continue;
    if (marker->GetPosition() < kSnapToStart)
      marker->SetPositionWithUndo(manager, 0);
    else if (marker->GetPosition() > kSnapToEnd)
      marker->SetPositionWithUndo(manager, kLastPosition);
  }
  if (!start || !end || start->GetMeasure() != end->GetMeasure()) return;
  // Read after the snapping, so the order test sees the final positions. Both ends at 0 become 0
  // and 1, both at 32767 become 32766 and 32767, and a crossed pair of 20000 and 10000 becomes
  // 9999 and 20001.
  const MeasurePos s = start->GetPosition();
  const MeasurePos e = end->GetPosition();
  if (s < e) return;
  // Kept inside the bar: two ends snapped to one edge would otherwise leave
  // it.
  start->SetPositionWithUndo(manager, static_cast<MeasurePos>(std::max(e - 1, 0)));
  end->SetPositionWithUndo(manager, static_cast<MeasurePos>(std::min(s + 1, int{kLastPosition})));
}

bool COssiaChunkData::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(0);
  // The visibility is the one setting a re-created span would lose.
  if (manager.GetHistory()) HideWithUndo(manager, false);
  // The result is kept in a local because the span may be gone after this call; from here on only
  // the manager is used.
  const bool result = DeleteMarkersAndSelf(manager);
  manager.End();
  return result;
}

void COssiaChunkData::PasteInto(CStaff& target, COperationManager& manager,
                                const CPasteAssociationsMap* associations,
                                const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter;
  PasteCommon(target, manager, associations, offset);
}

// ---------------------------------------------------------------- segment

COssiaChunk::COssiaChunk(ObjectId id, COssiaChunkData* data)
    : CLongChunk(id, tags::kOssiaSegment, data) {}

bool COssiaChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  (void)toolId;
  // Tested before the mode, so a secondary hit is refused in select mode too.
  if (extra & chunk_tools::kSecondaryHit) return false;
  return (modeFlags & chunk_tools::kSelectMode) != 0;
}

void COssiaChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                     std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  constexpr int32_t kMiddle = static_cast<int32_t>(COssiaChunkData::kBasePosition);
  AddDisplayItem(pool, list, xOffset, unit, kMiddle - 256, kMiddle + 256);
}
