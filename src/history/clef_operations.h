#pragma once
// Undoable insertion, change and deletion of clefs. A clef is addressed from
// its measure (levels 0 to 3) with its id at level 4.
#include "history/value_atom.h"

class CClefChunk;
class CMeasure;

// A new clef (treble) under the id at level 4, at the position of the
// measure; its inverse is COpClefDel.
class COpClefIns : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpClefIns(CMeasure* measure, MeasurePos position, ObjectId id);
  COpClefIns(CScore* score, const IdPath& ids, MeasurePos position, int rank = -1);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  MeasurePos m_position;
  int m_rank = -1;
};

// Removes and deletes the clef; keeps its position for the inverse (its
// kind and visibility come back through the atoms recorded before it).
class COpClefDel : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  explicit COpClefDel(CClefChunk* clef);
  COpClefDel(CScore* score, const IdPath& ids, MeasurePos position);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  MeasurePos m_position;
  int m_rank = -1;
};

// The clef kind.
class COpClefChg : public TValueAtom<COpClefChg, int32_t> {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpClefChg(CClefChunk* clef, int32_t kind);
  COpClefChg(const COpClefChg& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(int32_t kind);
};
