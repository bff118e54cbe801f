#pragma once
// The managers of the symbols found once per place: segno and coda signs,
// multi-measure rests and grace notes. Each emits its items as they stand;
// none is erased before the second stage.
#include <cstdint>

#include "recognition/freesymbols/loc_managers.h"

// A jump sign: its code is 'S' (segno) or 'C' (coda).
struct TLocJumpData : TLocMgrData {
  char code = 0;
};

class CLocMgrJumps : public CLocMgr {
 public:
  void AddJump(int32_t stave, const CRect& rect, char code);
  char Code(int i) const { return static_cast<const TLocJumpData*>(GetItem(i))->code; }
  // A segno as jump kind 6, a coda as 8; other codes emit nothing.
  void EmitItem(int i, CScoreBuilder& builder, int slot) override;
};

// The value is the count of bars the rest stands for.
class CLocMgrMultiMeasureRests : public CLocMgr {
 public:
  void EmitItem(int i, CScoreBuilder& builder, int slot) override;
};

// The value is the staff position code of the grace note's head.
class CLocMgrGraceNotes : public CLocMgr {
 public:
  void EmitItem(int i, CScoreBuilder& builder, int slot) override;
};
