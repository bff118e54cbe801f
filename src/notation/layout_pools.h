#pragma once
// The five pools of small layout records the score owns: display items,
// drag handles, velocity and tempo lane points (display items too, sharing
// their leading fields) and the staff placement records of laid-out lines.
// Each starts with room for one block of records.
#include <cstdint>

#include "notation/item_pools.h"
#include "platform/geometry.h"

class CStaff;
class TStaffPlacementPool;

// Where one staff of a part stands in a laid-out line: its y from the
// line's first staff, and the staff line showing it (null while the staff is
// hidden in that line). The line and staff line are the layout's.
struct TStaffPlacement {
  TStaffPlacementPool* pool = nullptr;  // null: the record is free
  int32_t index = -1;
  CStaff* staff = nullptr;
  IStaffLine* staffLine = nullptr;
  const void* line = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  CRect deviceRect;

  void Init(TStaffPlacementPool* owner, int32_t at);
  // Back to the pool's free stack; nothing for a free record.
  void Release();
};

class TStaffPlacementPool : public TRecordPool<TStaffPlacement, TStaffPlacementPool> {};

struct TLayoutPools {
  TLayoutPools();

  TDisplayItemPool items;
  THandlePool handles;
  TDisplayItemPool velocityItems;
  TDisplayItemPool tempoItems;
  TStaffPlacementPool placements;
};
