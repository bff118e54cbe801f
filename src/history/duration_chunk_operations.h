#pragma once
// Undoable changes of duration chunks (stems and rests): visibility,
// properties by index, permanent voice, voice slot and vertical event. A
// duration chunk is addressed from its event's measure (levels 0 to 3),
// the event at level 4 and the chunk at level 5.
#include "history/value_atom.h"

class CDurationChunk;
class CVerticalEventChunk;

// Without an undo history: one property of the stem or rest.
bool SetDurationPropertyDirect(CDurationChunk* chunk, int32_t index, int32_t value);

class COpHideDurationChunk : public TValueAtom<COpHideDurationChunk, bool> {
 public:
  COpHideDurationChunk(CDurationChunk* chunk, bool hidden);
  COpHideDurationChunk(const COpHideDurationChunk& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(bool hidden);
};

// Property index (dots, column, duration code, fermata, fermata tempo and
// the stems' own ones) and value.
class COpStemParamChg : public TValueAtom<COpStemParamChg, int32_t> {
 public:
  COpStemParamChg(CDurationChunk* chunk, int32_t index, int32_t value);
  COpStemParamChg(const COpStemParamChg& other, TSwapValues swap)
      : TValueAtom(other, swap), m_index(other.m_index) {}
  bool Set(int32_t value);
  int32_t GetIndex() const { return m_index; }

 private:
  int32_t m_index;
};

// The voice the user fixed (-1 none).
class COpDurationChunkPermanentVoice : public TValueAtom<COpDurationChunkPermanentVoice, int32_t> {
 public:
  COpDurationChunkPermanentVoice(CDurationChunk* chunk, int32_t voice);
  COpDurationChunkPermanentVoice(const COpDurationChunkPermanentVoice& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(int32_t voice);
};

// The voice slot inside the chunk's event: a chunk in the new slot goes to
// the old one.
class COpDurationChunkVoice : public TValueAtom<COpDurationChunkVoice, int32_t> {
 public:
  COpDurationChunkVoice(CDurationChunk* chunk, int32_t voice);
  COpDurationChunkVoice(const COpDurationChunkVoice& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(int32_t voice);
};

// Moves the chunk into a slot of another vertical event (-1: the first free
// one), which may stand in another measure. The second path names the
// target event; the inverse moves the chunk back with its old voice. Fails,
// leaving the chunk in its own slot, when the target slot is taken.
class COpDurationChunkChangeVe : public CScoreAtomOperation {
 public:
  // The second object may stand in another bar.
  bool ReachesPastItsBar() const override {
    return CScoreAtomOperation::ReachesPastItsBar() || m_eventIds[1] != m_targetIds[1];
  }
  COpDurationChunkChangeVe(CDurationChunk* chunk, CVerticalEventChunk* target, int32_t voice);
  COpDurationChunkChangeVe(CScore* score, const IdPath& ids, const IdPath& target, int32_t newVoice,
                           int32_t oldVoice);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  IdPath m_eventIds{};
  TargetPath m_event{};
  int32_t m_newVoice;
  int32_t m_oldVoice;
};
