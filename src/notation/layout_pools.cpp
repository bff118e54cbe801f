/*
 * Resets and recycles staff placement records and gives each layout pool its first block.
 */
#include "notation/layout_pools.h"

void TStaffPlacement::Init(TStaffPlacementPool* owner, int32_t at) {
  *this = TStaffPlacement();
  pool = owner;
  index = at;
}

void TStaffPlacement::Release() {
  if (!pool) return;
  // Saved because the reset clears both. The index is restored for reuse, while the null pool
  // makes a second release do nothing.
  TStaffPlacementPool* owner = pool;
  const int32_t at = index;
  *this = TStaffPlacement();
  index = at;
  owner->PushFree(at);
}

TLayoutPools::TLayoutPools() {
  items.Grow(TDisplayItemPool::kGrowth);
  handles.Grow(THandlePool::kGrowth);
  velocityItems.Grow(TDisplayItemPool::kGrowth);
  tempoItems.Grow(TDisplayItemPool::kGrowth);
  placements.Grow(TStaffPlacementPool::kGrowth);
}
