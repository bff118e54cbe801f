/*
 * Binds pooled display items and drag handles to their chunks and returns them to the pool. A
 * record is acquired, filled and attached by index, then released, which unhooks it from chunk and
 * staff line before its index becomes free again. A null pool marks a free record.
 */
#include "notation/item_pools.h"

#include <algorithm>

#include "notation/chunk.h"
#include "notation/symbol_painter_interface.h"

void TDisplayListItem::Init(TDisplayItemPool* owner, int32_t at) {
  *this = TDisplayListItem();
  pool = owner;
  index = at;
}

void TDisplayListItem::Set(CChunk* owner, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t x) {
  // Ordered by number, not by sight: position words grow upwards, so top holds the lower edge on
  // the staff.
  left = std::min(x1, x2);
  right = std::max(x1, x2);
  top = std::min(y1, y2);
  bottom = std::max(y1, y2);
  value = x;
  SetChunk(owner);
}

void TDisplayListItem::SetChunk(CChunk* owner) {
  chunk = owner;
  if (owner) owner->AttachDisplayItem(pool, index);
}

void TDisplayListItem::Release() {
  if (!pool) return;
  // The chunk's detach unbinds the item (chunk becomes null) without
  // releasing it again.
  if (chunk && !(kindFlags & (kVelocityItem | kTempoItem))) chunk->DetachDisplayItem(index, false);
  if (staffLine) staffLine->RemoveDisplayItem(index, kindFlags);
  // Pool and index are saved because the reset wipes them. The cleared pool makes a second Release
  // do nothing, so an index is not pushed twice.
  TDisplayItemPool* owner = pool;
  const int32_t at = index;
  *this = TDisplayListItem();
  index = at;
  owner->PushFree(at);
}

void TDisplayListItem::Draw(ISymbolPainter& painter, uint32_t flags, const CRect* clip) const {
  if (!chunk) return;
  // Edges that just touch still count as a hit: an item ending at 100 is drawn for a clip starting
  // at 100.
  if (clip &&
      (right < clip->left || left > clip->right || bottom < clip->top || top > clip->bottom))
    return;
  if (chunk->IsSelected()) flags |= ISymbolPainter::kSelected;
  if (chunk->IsMarked()) flags |= ISymbolPainter::kMarked;
  if (chunk->IsHidden()) flags |= ISymbolPainter::kHidden;
  chunk->Draw(painter, *this, flags, clip);
}

void TDragHandle::Reset(THandlePool* owner, int32_t at) {
  *this = TDragHandle();
  pool = owner;
  index = at;
}

void TDragHandle::Bind(int32_t atX, int32_t atY, int32_t directionCode, CChunk* owner,
                       int32_t handleKind) {
  x = atX;
  y = atY;
  value = directionCode;
  chunk = owner;
  kind = handleKind;
  if (owner) owner->AttachHandle(pool, index);
}

void TDragHandle::Link(int32_t other) {
  if (!pool || other == index) return;
  TDragHandle* target = pool->Get(other);
  if (!target) return;
  // Both sides leave their old partners first. If A is paired with B, linking A to C sets B's
  // partner to -1.
  for (TDragHandle* side : {this, target}) {
    if (TDragHandle* old = pool->Get(side->partner); old && old->partner == side->index)
      old->partner = -1;
  }
  partner = other;
  target->partner = index;
}

void TDragHandle::Release() {
  if (!pool) return;
  if (chunk) {
    CChunk* owner = chunk;
    // Cleared before the detach call, so the chunk finds the handle already unbound.
    chunk = nullptr;
    owner->DetachHandle(index, false);
  }
  if (staffLine) staffLine->RemoveHandle(index);
  if (TDragHandle* other = pool->Get(partner); other && other->partner == index)
    other->partner = -1;
  THandlePool* owner = pool;
  const int32_t at = index;
  *this = TDragHandle();
  index = at;
  owner->PushFree(at);
}

TDisplayListItem* AddStaffSpanItem(TDisplayItemPool& pool, CChunk* chunk, int32_t x, int32_t width,
                                   uint32_t layoutFlags, std::vector<int32_t>& list) {
  const int32_t index = pool.Acquire();
  // Fetched only after Acquire, which may grow the pool and move its records. For the same reason
  // the returned pointer holds only until the pool next grows; the index in the list stays valid.
  TDisplayListItem* item = pool.Get(index);
  item->Set(chunk, x, static_cast<int32_t>(kStaffSpanTopWord), x + width,
            static_cast<int32_t>(kStaffSpanBottomWord), x);
  item->layoutFlags = layoutFlags;
  list.push_back(index);
  return item;
}
