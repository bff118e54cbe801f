/*
 * Draws one measure's share of a tuplet and turns handle drags into undoable edits. The segment
 * keeps no tuplet settings of its own: ratio, label, style, voice and heights are read from the
 * shared CTupletChunkData on each call. Display items, handles and drawing take their heights from
 * GetDrawnPitch, so they agree on where the bracket lies in the current style.
 */
#include "notation/tuplet_chunk.h"

#include <algorithm>

#include "notation/item_pools.h"
#include "notation/symbol_painter_interface.h"
#include "notation/tuplet_chunk_data.h"

namespace {

constexpr ChunkTag kTupletSegmentTag = MakeTag("tup~");

}  // namespace

CTupletChunk::CTupletChunk(ObjectId id, CTupletChunkData* data)
    : CLongChunk(id, kTupletSegmentTag, data) {}

CTupletChunkData* CTupletChunk::GetTuplet() const {
  return static_cast<CTupletChunkData*>(GetData());
}

int32_t CTupletChunk::GetToolId() const {
  const CTupletChunkData* tuplet = GetTuplet();
  return tuplet ? TupletToolId(tuplet->GetCount(), tuplet->GetInTheTimeOf()) : 0;
}

// In delete-by-group mode any tuplet tool matches, whatever ratio this tuplet has.
bool CTupletChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  if (AcceptsSpannerTool(modeFlags, toolId, extra, 0, 0)) return true;
  return (modeFlags & chunk_tools::kDeleteByGroupMode) && IsTupletTool(toolId);
}

void CTupletChunk::CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                      std::vector<int32_t>& list, uint32_t layoutFlags) {
  (void)layoutFlags;
  const CTupletChunkData* tuplet = GetTuplet();
  const int32_t start = static_cast<int32_t>(tuplet->GetDrawnPitch(0));
  const int32_t end = static_cast<int32_t>(tuplet->GetDrawnPitch(1));
  // Either end may be the higher one, hence min and max. With both heights at 0x8801000 the item
  // spans 0x8800E00 to 0x8801200.
  AddDisplayItem(pool, list, xOffset, unit, std::min(start, end) - 512, std::max(start, end) + 512);
}

void CTupletChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                                 const TDisplayListItem& item) {
  const CTupletChunkData* tuplet = GetTuplet();
  // The two tests are independent: a tuplet within one measure gets both handles, a middle segment
  // none.
  if (IsStartSegment())
    AddHandle(pool, list, item, item.left, static_cast<int32_t>(tuplet->GetDrawnPitch(0)),
              spanner_handles::kStart, GetStartHandleOffset(GetUnit()));
  if (IsEndSegment())
    AddHandle(pool, list, item, item.right, static_cast<int32_t>(tuplet->GetDrawnPitch(1)),
              spanner_handles::kEnd, GetEndHandleOffset(GetUnit()));
}

void CTupletChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                   COperationManager& manager) {
  CTupletChunkData* tuplet = GetTuplet();
  if (!tuplet) return;
  const uint32_t word = static_cast<uint32_t>(value);
  // A style with two heights changes only the dragged end. Otherwise both are written, so the
  // stored end height stays level with the start and a later change to a sloped style begins flat.
  if (!tuplet->DrawsBothEndsAtStartHeight()) {
    if (handle.kind & spanner_handles::kStart) tuplet->SetBracketPitchWithUndo(manager, 0, word);
    if (handle.kind & spanner_handles::kEnd) tuplet->SetBracketPitchWithUndo(manager, 1, word);
  } else {
    tuplet->SetBracketPitchWithUndo(manager, 0, word);
    tuplet->SetBracketPitchWithUndo(manager, 1, word);
  }
  DragMarkerOfHandle(handle, x - handle.chunkData1, manager);
}

void CTupletChunk::Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
                        const CRect* clip) const {
  (void)clip;
  const CTupletChunkData* tuplet = GetTuplet();
  if (!tuplet) return;
  if (tuplet->IsSelected()) flags |= ISymbolPainter::kSelected;
  painter.PushDrawState(flags, tuplet->GetVoice(), 0);
  // Segments before the last run on past their right edge; with a unit of 16 the tail is 18 + 9 =
  // 27.
  const int32_t tail = IsEndSegment() ? 0 : tuplet->GetEndHandleOffset(GetUnit());
  const int32_t x0 = item.left - GetBeforeWidth();
  const int32_t x1 = item.right + GetAfterWidth() + tail;
  painter.DrawTupletMark(x0, static_cast<int32_t>(tuplet->GetDrawnPitch(0)), item.left, item.right,
                         x1, static_cast<int32_t>(tuplet->GetDrawnPitch(1)), tuplet->GetLabel(),
                         tuplet->GetBracketStyle());
  // Balances the single push above; the early return comes before that push.
  painter.PopDrawState(1);
}
