#pragma once
// Undoable changes of note heads: inserting and deleting a head, its
// parameters (accidental, pitch word, velocity, head style) and moving it
// to another stem. A head is addressed from its event's measure (levels 0
// to 3), the event at level 4, its stem at level 5 and itself at level 6.
#include <cstdint>

#include "history/value_atom.h"

class CNoteChunk;
class CStemChunk;

// A new head with the id (level 6) and pitch word in the stem.
class COpNoteHeadIns : public CScoreAtomOperation {
 public:
  COpNoteHeadIns(CStemChunk* stem, uint32_t pitch, ObjectId id);
  COpNoteHeadIns(CScore* score, const IdPath& ids, uint32_t pitch);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  uint32_t m_pitch;
};

class COpNoteHeadDel : public CScoreAtomOperation {
 public:
  explicit COpNoteHeadDel(CNoteChunk* note);
  COpNoteHeadDel(CScore* score, const IdPath& ids, uint32_t pitch);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  uint32_t m_pitch;
};

// One parameter by index; successive changes of the same parameter merge.
class COpNoteHeadParam : public TValueAtom<COpNoteHeadParam, int32_t> {
 public:
  COpNoteHeadParam(CNoteChunk* note, int32_t index, int32_t value);
  COpNoteHeadParam(const COpNoteHeadParam& other, TSwapValues swap)
      : TValueAtom(other, swap), m_index(other.m_index) {}
  bool Set(int32_t value);
  bool SameSelector(const COpNoteHeadParam& other) const { return other.m_index == m_index; }
  int32_t GetIndex() const { return m_index; }

 private:
  int32_t m_index;
};

// Moves the head to another stem; the second path names the new stem. The
// inverse exchanges the paths.
class COpNoteHeadChgStem : public CScoreAtomOperation {
 public:
  // The second object may stand in another bar.
  bool ReachesPastItsBar() const override {
    return CScoreAtomOperation::ReachesPastItsBar() || m_stemIds[1] != m_targetIds[1];
  }
  COpNoteHeadChgStem(CNoteChunk* note, CStemChunk* target);
  COpNoteHeadChgStem(CScore* score, const IdPath& ids, const IdPath& target);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  IdPath m_stemIds{};
  TargetPath m_stem{};
};

// Without an undo history: the head leaves its stem and is deleted.
bool DeleteNoteHeadDirect(CNoteChunk* note);
// Without an undo history: a new head with the id and pitch word in the
// stem; false when the stem is missing or the head cannot be added.
bool InsertNoteHeadDirect(CStemChunk* stem, uint32_t pitch, ObjectId id);
// Without an undo history: one parameter (accidental, pitch word, velocity,
// head style) of the head.
bool SetNoteHeadParamDirect(CNoteChunk* note, int32_t index, int32_t value);
