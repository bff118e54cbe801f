#pragma once
// Undoable changes of bars: inserting and deleting a bar with the barline it
// brings or takes along, its layout parameters, width and multi-measure-rest
// count, and exchanging two measure slots.
#include "history/value_atom.h"

class CPart;
class CStaff;
class CSystem;

// Without an undo history: the bar leaves its part with the barline on the
// given side (true: its start barline) and is deleted.
bool DeleteBarDirect(CSystem* bar, bool startSide);

// Inserts an empty bar under the recorded id at the recorded index; a new
// barline with the recorded id stands on the side the before flag and the
// index give (CSystemManager::InsertSystem). Its inverse is COpSystemDel
// taking that barline along.
class COpSystemIns : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpSystemIns(CPart* part, ObjectId barId, ObjectId barlineId, int index, bool before);
  COpSystemIns(CScore* score, ObjectId partId, ObjectId barId, ObjectId barlineId, int index,
               bool before);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  ObjectId m_barId;
  ObjectId m_barlineId;
  int m_index;
  bool m_before;
  // Where the new barline went when the atom last ran.
  bool m_barlineAtStart;
};

// Removes a bar; startSide: its start barline leaves with it (its end
// barline becomes the previous bar's), else its end barline leaves (its start
// barline becomes the next bar's). Keeps the bar's index and the id of the
// barline that leaves, for the inverse COpSystemIns.
class COpSystemDel : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpSystemDel(CSystem* bar, bool startSide);
  COpSystemDel(CScore* score, ObjectId partId, ObjectId barId, ObjectId barlineId, int index,
               bool startSide);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  ObjectId m_barlineId;
  int m_index;
  bool m_startSide;
};

// Layout parameter 0 to 5 of a bar.
class COpSystemFavSysParam : public TValueAtom<COpSystemFavSysParam, int32_t> {
 public:
  COpSystemFavSysParam(CSystem* bar, int index, int32_t value);
  COpSystemFavSysParam(const COpSystemFavSysParam& other, TSwapValues swap)
      : TValueAtom(other, swap), m_index(other.m_index) {}
  bool Set(int32_t value);
  int GetIndex() const { return m_index; }

 private:
  int m_index;
};

// The stored width; successive resizes of one bar fold into one atom.
class COpSystemResize : public TValueAtom<COpSystemResize, int32_t> {
 public:
  COpSystemResize(CSystem* bar, int32_t width);
  COpSystemResize(const COpSystemResize& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(int32_t width);
};

// The number of bars the bar stands for as a multi-measure rest.
class COpSystemSetMultiRest : public TValueAtom<COpSystemSetMultiRest, int32_t> {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpSystemSetMultiRest(CSystem* bar, int32_t count);
  COpSystemSetMultiRest(const COpSystemSetMultiRest& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(int32_t count);
};

// Exchanges the measure of staff A in bar A with the measure of staff B in
// bar B (one part); a swap undoes itself.
class COpSwapMeasures : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpSwapMeasures(CStaff* staffA, CSystem* barA, CStaff* staffB, CSystem* barB);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpSwapMeasures(CScore* score, const IdPath& first, const IdPath& second);

  IdPath m_secondIds{};
  TargetPath m_secondTargets{};
};
