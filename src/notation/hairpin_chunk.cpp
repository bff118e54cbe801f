/*
 * Keeps, edits and draws the crescendo and decrescendo wedges. One data object holds what the
 * whole wedge shares (base height, half opening, velocities, voice), and its per-measure segments
 * read these values back through GetHairpin, so an edit to the data reaches every segment. Items
 * and handles are built from the same values, and a handle drag goes back into the data as edits
 * through the operation manager. Drawing rebuilds the full wedge from a segment's own place in the
 * span.
 */
#include "notation/hairpin_chunk.h"

#include <cstdlib>

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "notation/item_pools.h"
#include "notation/symbol_painter_interface.h"
#include "platform/string_ids.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {
constexpr ChunkTag kHairpinSegmentTag = MakeTag("dyn~");
}

// ---------------------------------------------------------------- data

CHairpinChunkData::CHairpinChunkData(ObjectId id, int32_t kind)
    : CDynamicsChunkData(MakeTag("dyn-"), id, kind) {
  m_basePosition = kDefaultBasePosition;
}

CLongChunk* CHairpinChunkData::CreateSegment(ObjectId id) {
  return new CHarpinChunk(id, this);
}

// Both branches meet at End, so the step begun here is closed whether or not the deletion
// succeeds. With a history the parts are deleted one by one as recorded operations; without one
// there is nothing to restore and DeleteMarkersAndSelf does the whole job.
bool CHairpinChunkData::DeleteWithUndo(COperationManager& manager) {
  manager.Begin(GetKind() == kCrescendo ? IDS_DELETE_CRESCENDO : IDS_DELETE_DECRESCENDO);
  SetVoiceWithUndo(manager, -1);
  HideWithUndo(manager, false);
  const bool history = manager.GetHistory() != nullptr;
  // The atoms that follow the markers' deletion record what a plain
  // re-creation would lose; their inverses run after it on undo.
  const int32_t begin = GetBeginVelocity();
  // Velocities, base and opening are read before the markers go, because the operations added
  // further down must record the values of the intact hairpin.
  const int32_t end = GetEndVelocity();
  const uint32_t base = GetBasePitch();
  const int32_t opening = GetExtraValue();
  bool result = true;
  if (history) {
    for (CLongChunkEnd* marker : {GetStartMarker(), GetEndMarker()})
      if (marker) DeleteMarker(manager, marker);
    manager.Add(new COpDynamicsBeginEndVelocity(this, begin, end));
    SetBasePitchWithUndo(manager, base);
    SetExtraValueWithUndo(manager, opening);
    HideWithUndo(manager, false);
    // Added last, so undo, which runs backwards, brings the hairpin back first; the inverses that
    // restore its opening, base and velocities then have an object to work on.
    result = manager.Add(new COpLongChunkDel(this));
  } else {
    result = DeleteMarkersAndSelf(manager);
  }
  manager.End();
  return result;
}

// The filter is not consulted: a hairpin is pasted whole through the common path.
void CHairpinChunkData::PasteInto(CStaff& target, COperationManager& manager,
                                  const CPasteAssociationsMap* associations,
                                  const TPasteFilter* filter, MeasurePos offset) const {
  (void)filter;
  PasteCommon(target, manager, associations, offset);
}

void CHairpinChunkData::CopyPropertiesFromWithUndo(COperationManager& manager,
                                                   const CLongChunkData& other) {
  // A source of another type changes nothing. No step is begun here, so the caller groups these
  // edits.
  const auto* hairpin = dynamic_cast<const CHairpinChunkData*>(&other);
  if (!hairpin) return;
  SetBasePitchWithUndo(manager, hairpin->GetBasePitch());
  SetExtraValueWithUndo(manager, hairpin->GetExtraValue());
  SetVoiceWithUndo(manager, hairpin->GetVoice());
  manager.Apply(new COpDynamicsBeginEndVelocity(this, hairpin->GetBeginVelocity(),
                                                hairpin->GetEndVelocity()));
}

void CHairpinChunkData::WriteBody(CVazWriter& writer) const {
  CDynamicsChunkData::WriteBody(writer);
  // The opening follows the dynamics body, and ReadBody must take both in the same order. The
  // casts through uint32_t keep the bit pattern, so a negative value survives the round trip.
  writer.WriteU32(static_cast<uint32_t>(m_opening));
}

void CHairpinChunkData::ReadBody(CVazReader& reader) {
  CDynamicsChunkData::ReadBody(reader);
  m_opening = static_cast<int32_t>(reader.ReadU32());
}

// ---------------------------------------------------------------- segment

CHarpinChunk::CHarpinChunk(ObjectId id, CHairpinChunkData* data)
    : CLongChunk(id, kHairpinSegmentTag, data) {}

// Any kind other than kDiminuendo counts as a crescendo, as in Draw and CreateHandles.
int32_t CHarpinChunk::GetToolId() const {
  return GetData()->GetKind() == CDynamicsChunkData::kDiminuendo ? kDecrescendoTool
                                                                 : kCrescendoTool;
}

bool CHarpinChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  return AcceptsSpannerTool(modeFlags, toolId, extra, kCrescendoTool, kDecrescendoTool);
}

void CHarpinChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                      std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  const int32_t base = static_cast<int32_t>(GetData()->GetBasePitch());
  const int32_t opening = GetHairpin()->GetExtraValue();
  // Each segment's rectangle has the height of the open end, even where its piece of the wedge is
  // narrow. With the defaults, base 0x8801300 and opening 0x200, it spans 0x8801100 to 0x8801500.
  AddDisplayItem(pool, list, xOffset, unit, base - opening, base + opening);
}

void CHarpinChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                        const CRect* clip) const {
  (void)clip;
  // The extents come from the segment's first item; the item passed in serves only when there is
  // none.
  const TDisplayListItem* first = GetFirstDisplayItem();
  if (!first) first = &item;
  if (GetData()->IsSelected()) flags |= ISymbolPainter::kSelected;
  const CHairpinChunkData* data = GetHairpin();
  painter.PushDrawState(flags, data->GetVoice(), 0);
  const int32_t unit = GetUnit();
  // The last segment's item already includes the end handle offset. Other segments add it here, so
  // that all of them compute the same right end and their pieces join in one wedge. A unit of 16
  // gives 18; the division drops any remainder.
  const int32_t tail = IsEndSegment() ? 0 : (9 * unit) / 8;
  const int32_t base = static_cast<int32_t>(data->GetBasePitch());
  THairpinShape shape;
  shape.fullLeft = first->left - GetBeforeWidth();
  shape.fullRight = first->right + GetAfterWidth() + tail;
  shape.visibleLeft = first->left;
  shape.visibleRight = first->right;
  shape.opensAtEnd = data->GetKind() != CDynamicsChunkData::kDiminuendo;
  shape.low = base - data->GetExtraValue();
  shape.high = base + data->GetExtraValue();
  painter.DrawHairpin(shape);
  painter.PopDrawState(1);
}

// Handles sit only at the ends of the span: one at the point and two at the lips of the open end.
// A segment that both starts and ends the hairpin gets all three, one strictly between gets none.
void CHarpinChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                                 const TDisplayListItem& item) {
  using namespace spanner_handles;
  const CHairpinChunkData* data = GetHairpin();
  const int32_t base = static_cast<int32_t>(data->GetBasePitch());
  const int32_t opening = data->GetExtraValue();
  const int32_t endOffset = (9 * GetUnit()) / 8;
  const bool crescendo = data->GetKind() != CDynamicsChunkData::kDiminuendo;
  if (IsStartSegment()) {
    if (crescendo) {
      AddHandle(pool, list, item, item.left, base, kStart | kBase, 0);
    } else {
      AddHandle(pool, list, item, item.left, base + opening, kStart | kExtra | kUpper, 0);
      AddHandle(pool, list, item, item.left, base - opening, kStart | kExtra | kLower, 0);
    }
  }
  if (IsEndSegment()) {
    if (crescendo) {
      AddHandle(pool, list, item, item.right, base + opening, kEnd | kExtra | kUpper, endOffset);
      AddHandle(pool, list, item, item.right, base - opening, kEnd | kExtra | kLower, endOffset);
    } else {
      AddHandle(pool, list, item, item.right, base, kEnd | kBase, endOffset);
    }
  }
}

void CHarpinChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                   COperationManager& manager) {
  using namespace spanner_handles;
  CHairpinChunkData* data = GetHairpin();
  if (handle.kind & kExtra) {
    // The distance from the base is the new opening, so either lip moves both symmetrically. The
    // subtraction is done in 64 bits because two int32_t values can differ by more than int32_t
    // holds. From base 0x8801300, a drag to 0x8801000 gives 768, while one to 0x8801340 gives 64
    // and is raised to 128.
    const int64_t opening = std::llabs(int64_t{static_cast<int32_t>(value)} -
                                       static_cast<int32_t>(data->GetBasePitch()));
    data->SetExtraValueWithUndo(manager, opening < CHairpinChunkData::kMinOpening
                                             ? CHairpinChunkData::kMinOpening
                                             : SaturateToInt32(opening));
  }
  if (handle.kind & kBase)
    manager.Apply(new COpLongChunkBasePitchEx(data, static_cast<uint32_t>(value)));
  // Runs for lips and point alike, so one drag can change height and time together. The handle's
  // stored offset comes off first: x 118 with 18 stored moves the marker to 100.
  DragMarkerOfHandle(handle, x - handle.chunkData1, manager);
}
