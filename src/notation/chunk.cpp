/*
 * Gives chunks their shared bookkeeping for display items and drag handles, plus do-nothing
 * defaults for operations a kind may override. A chunk keeps pool indices, not records: attaching
 * lists an index and remembers its pool, and drawing or searching looks the records up again
 * through that pool. Both lists live in a block made by the first attach, so the other methods
 * check for it before use. Detaching unlists an index before its record is released, because a
 * release comes back into the detach. Saving writes the chunk's own record and then those of its
 * dependants.
 */
#include "notation/chunk.h"

#include <algorithm>

#include "notation/item_pools.h"
#include "notation/symbol_painter_interface.h"
#include "vazfile/vaz_writer.h"

CChunk::~CChunk() {
  if (!m_display) return;
  // Releasing an item or a handle calls back into the detach, which unlists
  // it: release from copies.
  if (m_display->itemPool) {
    const std::vector<int32_t> items = m_display->items;
    for (int32_t index : items) DetachDisplayItem(index, true);
  }
  if (m_display->handlePool) {
    const std::vector<int32_t> handles = m_display->handles;
    for (int32_t index : handles) DetachHandle(index, true);
  }
}

// One shared empty list lets the const getters return a reference for a chunk that was never laid
// out, without making its display block.
const std::vector<int32_t>& CChunk::NoIndices() {
  static const std::vector<int32_t> none;
  return none;
}

// Only the two attach methods come through here; the others test m_display themselves, so a query
// never allocates.
CChunk::TDisplay& CChunk::Display() {
  if (!m_display) m_display = std::make_unique<TDisplay>();
  return *m_display;
}

void CChunk::AttachHandle(THandlePool* pool, int32_t index) {
  TDisplay& display = Display();
  // One pool serves the whole list: the latest one replaces the earlier, and all listed indices
  // are then looked up in it.
  display.handlePool = pool;
  display.handles.push_back(index);
}

void CChunk::DetachHandle(int32_t index, bool release) {
  if (!m_display) return;
  std::vector<int32_t>& handles = m_display->handles;
  auto it = std::find(handles.begin(), handles.end(), index);
  if (it == handles.end()) return;
  // Must come before Release: the nested detach then no longer finds the index and returns at
  // once.
  handles.erase(it);
  THandlePool* pool = m_display->handlePool;
  if (!release || !pool) return;
  // Indices go back to the pool for reuse, so the handle is released only while it still names
  // this chunk.
  if (TDragHandle* handle = pool->Get(index); handle && handle->chunk == this) {
    handle->chunk = nullptr;
    handle->Release();
  }
}

void CChunk::ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                             COperationManager& manager) {
  (void)handle, (void)x, (void)value, (void)manager;
}

void CChunk::CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                           const TDisplayListItem& item) {
  (void)pool, (void)list, (void)item;
}

void CChunk::DetachDisplayItem(int32_t index, bool release) {
  if (!m_display) return;
  std::vector<int32_t>& items = m_display->items;
  auto it = std::find(items.begin(), items.end(), index);
  if (it == items.end()) return;
  items.erase(it);
  if (!m_display->itemPool) return;
  TDisplayListItem* item = m_display->itemPool->Get(index);
  if (!item || item->chunk != this) return;
  // The item is unbound even without release, whereas DetachHandle leaves a handle bound in that
  // case.
  item->chunk = nullptr;
  if (release) item->Release();
}

void CChunk::AttachDisplayItem(TDisplayItemPool* pool, int32_t index) {
  TDisplay& display = Display();
  display.itemPool = pool;
  display.items.push_back(index);
}

TDisplayListItem* CChunk::GetFirstDisplayItem() const {
  if (!m_display || !m_display->itemPool || m_display->items.empty()) return nullptr;
  return m_display->itemPool->Get(m_display->items.front());
}

TDisplayListItem* CChunk::FindDisplayItemOnStaff(const IStaffLine* staffLine) const {
  if (!m_display || !m_display->itemPool) return nullptr;
  for (int32_t index : m_display->items) {
    TDisplayListItem* item = m_display->itemPool->Get(index);
    if (item && (!staffLine || item->staffLine == staffLine)) return item;
  }
  return nullptr;
}

void CChunk::DrawDisplayItems(ISymbolPainter& painter, IStaffLine* staffLine, uint32_t flags,
                              const CRect* clip) const {
  if (!m_display || !m_display->itemPool) return;
  IStaffLine* previous = painter.GetCurrentStaff();
  for (int32_t index : m_display->items) {
    const TDisplayListItem* item = m_display->itemPool->Get(index);
    if (!item) continue;
    painter.SetCurrentStaff(item->staffLine);
    painter.UseCurrentStaffRow();
    const bool active = !staffLine || item->staffLine == staffLine;
    // The flag is set or cleared anew for each item, so its state in the incoming flags has no
    // effect.
    item->Draw(painter,
               active ? flags | ISymbolPainter::kActiveStaffLine
                      : flags & ~ISymbolPainter::kActiveStaffLine,
               clip);
  }
  painter.SetCurrentStaff(previous);
}

void CChunk::DrawDisplayItemsOnStaff(IStaffLine* staffLine, ISymbolPainter& painter,
                                     IStaffLine* activeStaffLine, uint32_t flags,
                                     const CRect* clip) const {
  if (!m_display || !m_display->itemPool) return;
  IStaffLine* previous = painter.GetCurrentStaff();
  // Unlike in DrawDisplayItems, the staff is set once and is the active one, even when the items
  // drawn lie on another; those are then drawn with the flag cleared.
  painter.SetCurrentStaff(activeStaffLine);
  painter.UseCurrentStaffRow();
  for (int32_t index : m_display->items) {
    const TDisplayListItem* item = m_display->itemPool->Get(index);
    if (!item || item->staffLine != staffLine) continue;
    const bool active = item->staffLine == activeStaffLine;
    item->Draw(painter,
               active ? flags | ISymbolPainter::kActiveStaffLine
                      : flags & ~ISymbolPainter::kActiveStaffLine,
               clip);
  }
  painter.SetCurrentStaff(previous);
}

bool CChunk::DeleteWithUndo(COperationManager& manager) {
  (void)manager;
  return false;
}

void CChunk::SetVoiceWithUndo(COperationManager& manager, int32_t voice) {
  (void)manager, (void)voice;
}

CChunk* CChunk::FindChildById(ObjectId id) const {
  (void)id;
  return nullptr;
}

bool CChunk::AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const {
  (void)modeFlags, (void)toolId, (void)extra;
  return false;
}

int32_t CChunk::GetExtraToolId1(uint32_t filter) const {
  (void)filter;
  return 0;
}

int32_t CChunk::GetExtraToolId2(uint32_t filter) const {
  (void)filter;
  return 0;
}

int32_t CChunk::GetExtraToolId3(uint32_t filter) const {
  (void)filter;
  return 0;
}

void CChunk::Write(CVazWriter& writer) const {
  WriteRecord(writer);
  WriteDependants(writer);
}

void CChunk::WriteDependants(CVazWriter& writer) const {
  (void)writer;
}

void CChunk::InitReferenceIds() {
  // Also drops ids left from an earlier read, leaving three empty groups.
  m_refGroups.assign(kReferenceGroupCount, {});
}

void CChunk::ReadBody(CVazReader& reader) {
  (void)reader;
  InitReferenceIds();
}
