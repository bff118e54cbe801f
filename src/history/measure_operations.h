#pragma once
// Undoable changes of measures: creating a measure in a bar and a staff,
// deleting it, and its shown state, parameters, recognition rectangle and
// repeat-last sign.
#include "history/value_atom.h"
#include "notation/recog_rect.h"

class CMeasure;
class CStaff;
class CSystem;

// Without an undo history: the measure leaves its bar and staff, its MIDI
// measure leaves the track, and it is deleted.
bool DeleteMeasureDirect(CMeasure* measure);

// A new measure under the recorded id, hung into the bar and the staff; its
// inverse is COpMeasureDel.
class COpMeasureCreate : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpMeasureCreate(CStaff* staff, CSystem* bar, ObjectId id);
  COpMeasureCreate(CScore* score, const IdPath& ids);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  ObjectId m_id;
};

// Takes the measure out of its bar and staff and deletes it; its inverse
// creates a plain measure under the same id (what else it had comes back
// through the atoms recorded before it).
class COpMeasureDel : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  explicit COpMeasureDel(CMeasure* measure);
  COpMeasureDel(CScore* score, const IdPath& ids);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
};

// The hidden state (not shown).
class COpHideMeasure : public TValueAtom<COpHideMeasure, bool> {
 public:
  COpHideMeasure(CMeasure* measure, bool hide);
  COpHideMeasure(const COpHideMeasure& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(bool hide);
};

// Parameter 0 top distance, 1 bottom distance, 2 line distance, 3 position
// word.
class COpMeasureParam : public TValueAtom<COpMeasureParam, int32_t> {
 public:
  COpMeasureParam(CMeasure* measure, int index, int32_t value);
  COpMeasureParam(const COpMeasureParam& other, TSwapValues swap)
      : TValueAtom(other, swap), m_index(other.m_index) {}
  bool Set(int32_t value);
  int GetIndex() const { return m_index; }

 private:
  int m_index;
};

class COpMeasureRecogRect : public TValueAtom<COpMeasureRecogRect, CRecogRect> {
 public:
  COpMeasureRecogRect(CMeasure* measure, const CRecogRect& rect);
  COpMeasureRecogRect(const COpMeasureRecogRect& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(const CRecogRect& rect);
};

class COpMeasureMakeRepeatLast : public TValueAtom<COpMeasureMakeRepeatLast, bool> {
 public:
  COpMeasureMakeRepeatLast(CMeasure* measure, bool on);
  COpMeasureMakeRepeatLast(const COpMeasureMakeRepeatLast& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(bool on);
};
