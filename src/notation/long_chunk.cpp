/*
 * Implements the piece of a spanner that stands in one measure. Visibility, selection, voice and
 * deletion are forwarded to the data object, so acting on one piece acts on the whole spanner, and
 * a piece without data answers neutral values. The layout sets the extents first; AddDisplayItem
 * then turns them into an item and remembers the size unit, CreateHandles places handles on that
 * item's edges, and ApplyHandleDrag turns a drag into operations on the data object or a marker.
 */
#include "notation/long_chunk.h"

#include "history/long_chunk_operations.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "notation/item_pools.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"

CLongChunk::CLongChunk(ObjectId id, ChunkTag tag, CLongChunkData* data)
    : CMeasureChunk(tag, id), m_pData(data) {
  SetPosition(kSegmentPosition);
}

CLongChunk::~CLongChunk() {
  // Leaves no dangling pointer in the data object's list. When the data object itself is deleting
  // its segments, it has emptied the list first and this finds nothing to remove.
  if (m_pData) m_pData->ForgetSegment(this);
}

bool CLongChunk::IsStartSegment() const {
  return m_pData && m_pData->GetFirstSegment() == this;
}
bool CLongChunk::IsEndSegment() const {
  return m_pData && m_pData->GetLastSegment() == this;
}

int32_t CLongChunk::GetBeforeExtent(int32_t unit) const {
  // The stored width counts from the marker's x, so an inner piece corrects it by how far the
  // drawn start is shifted: width 200 with offset 10 gives 190. The first piece reports its offset
  // through GetStartHandleOffset instead.
  return IsStartSegment() ? m_beforeWidth
                          : m_beforeWidth - (m_pData ? m_pData->GetStartHandleOffset(unit) : 0);
}

int32_t CLongChunk::GetAfterExtent(int32_t unit) const {
  // Here the offset is added, because an end shifted to the right lengthens what follows an inner
  // piece: 200 with offset 10 gives 210.
  return IsEndSegment() ? m_afterWidth
                        : m_afterWidth + (m_pData ? m_pData->GetEndHandleOffset(unit) : 0);
}

int32_t CLongChunk::GetStartHandleOffset(int32_t unit) const {
  // IsStartSegment is true only with a data object, so the pointer needs no further test here.
  return IsStartSegment() ? m_pData->GetStartHandleOffset(unit) : 0;
}

int32_t CLongChunk::GetEndHandleOffset(int32_t unit) const {
  return IsEndSegment() ? m_pData->GetEndHandleOffset(unit) : 0;
}

CScore* CLongChunk::GetScore() const {
  return GetMeasure() ? GetMeasure()->GetScore() : nullptr;
}

bool CLongChunk::IsHidden() const {
  return m_pData && m_pData->IsHidden();
}

void CLongChunk::SetHidden(bool hidden) {
  if (m_pData) m_pData->SetHidden(hidden);
}

bool CLongChunk::IsSelected() const {
  return m_pData && m_pData->IsSelected();
}

void CLongChunk::Select() {
  if (m_pData) m_pData->Select();
}

void CLongChunk::Deselect() {
  if (m_pData) m_pData->Deselect();
}

ObjectId CLongChunk::GetPersistentId() const {
  // Segments come and go with each rebuild, so the id that lasts is the data object's.
  return m_pData ? m_pData->GetId() : GetId();
}

bool CLongChunk::DeleteWithUndo(COperationManager& manager) {
  return m_pData && m_pData->DeleteWithUndo(manager);
}

void CLongChunk::SetVoiceWithUndo(COperationManager& manager, int32_t voice) {
  if (m_pData) m_pData->SetVoiceWithUndo(manager, voice);
}

int32_t CLongChunk::GetVoice() const {
  return m_pData ? m_pData->GetVoice() : -1;
}

void CLongChunk::AddDisplayItem(TDisplayItemPool& pool, std::vector<int32_t>& list, int32_t x0,
                                int32_t unit, int32_t low, int32_t high) {
  // CreateHandles receives no unit, so it relies on this one to ask for the same handle offsets.
  m_unit = unit;
  const int32_t index = pool.Acquire();
  pool.Get(index)->Set(this, x0 + m_startX, low, x0 + m_endX + GetEndHandleOffset(unit), high,
                       x0 + m_startX);
  list.push_back(index);
}

void CLongChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                               const TDisplayListItem& item) {
  // Two separate tests, because a spanner inside one measure has a single segment that is both
  // first and last and needs both handles.
  if (IsStartSegment())
    AddHandle(pool, list, item, item.left, static_cast<int32_t>(GetHandlePitch()),
              spanner_handles::kStart | spanner_handles::kBase, GetStartHandleOffset(m_unit));
  if (IsEndSegment())
    AddHandle(pool, list, item, item.right, static_cast<int32_t>(GetHandlePitch()),
              spanner_handles::kEnd | spanner_handles::kBase, GetEndHandleOffset(m_unit));
}

int32_t CLongChunk::AddHandle(THandlePool& pool, std::vector<int32_t>& list,
                              const TDisplayListItem& item, int32_t x, int32_t y, int32_t kind,
                              int32_t offset) {
  const int32_t index = pool.Acquire();
  TDragHandle* handle = pool.Get(index);
  handle->Bind(x, y, spanner_handles::kDirection, this, kind);
  handle->staffLine = item.staffLine;
  // The offset travels with the handle so that a drag can take it off again. With x0 100, end x
  // 300 and end offset 20 the end handle stands at 420, and ApplyHandleDrag passes 400 to the
  // marker.
  handle->chunkData1 = offset;
  handle->flags |= TDragHandle::kSpannerHandle;
  list.push_back(index);
  return index;
}

void CLongChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                                 COperationManager& manager) {
  if (!m_pData) return;
  // The bits are tested independently: a handle of kind 6 (4 + 2) sets the base word and then
  // moves the end marker as well.
  if (handle.kind & spanner_handles::kBase)
    manager.Apply(new COpLongChunkBasePitchEx(m_pData, static_cast<uint32_t>(value)));
  DragMarkerOfHandle(handle, x - handle.chunkData1, manager);
}

void CLongChunk::DragMarkerOfHandle(const TDragHandle& handle, int32_t x,
                                    COperationManager& manager) const {
  if (!m_pData) return;
  // The end bit wins when both are set. A handle with neither bit, such as one with the base bit
  // alone, moves no marker.
  CLongChunkEnd* marker = (handle.kind & spanner_handles::kEnd)     ? m_pData->GetEndMarker()
                          : (handle.kind & spanner_handles::kStart) ? m_pData->GetStartMarker()
                                                                    : nullptr;
  if (marker) marker->DragToX(x, handle.staffLine, manager);
}

bool CLongChunk::AcceptsSpannerTool(uint32_t modeFlags, int32_t toolId, uint32_t extra,
                                    int32_t ownTool1, int32_t ownTool2) const {
  using namespace chunk_tools;
  constexpr uint32_t kSpannerEditMode = 0x400;
  if (extra & kSecondaryHit) return true;
  // A foreign tool is not refused here; it falls through to the mode tests below.
  if ((modeFlags & kDeleteByGroupMode) && (toolId == 0 || toolId == ownTool1 || toolId == ownTool2))
    return true;
  if (modeFlags & (kSelectMode | kSpannerEditMode | kPropertiesMode)) return true;
  // In insert mode both the flag for no active tool and tool id 0 are required, so a click with a
  // tool in hand is not taken by the spanner.
  return (modeFlags & kInsertMode) && (modeFlags & kNoActiveTool) && toolId == 0;
}
