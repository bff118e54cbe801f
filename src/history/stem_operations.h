#pragma once
// Undoable changes of stems, rests and vertical events: inserting and
// deleting a stem or rest in a voice slot, the stem's height and
// articulations, the rest's vertical position, the event's grace flag and
// the order of its voices. An event is addressed from its measure (levels 0
// to 3) with its id at level 4; a stem or rest with its id at level 5.
#include <cstdint>

#include "history/value_atom.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"

class CDurationChunk;
class COperationManager;
class CRestChunk;

// The kinds of duration chunk the insertion knows.
enum class TDurationKind : int32_t { kStem = 0, kRest = 1 };

// A new stem or rest with the id and code in the event's slot of the voice
// (-1: the first free one); the voice becomes the slot it took. False for
// an unknown kind, and when the slot is taken: the new chunk is then freed
// at once, so that nothing is left hanging.
bool CreateDurationChunk(CVerticalEventChunk* ve, int32_t& voice, TDurationKind kind, int32_t code,
                         ObjectId id);
// Takes the chunk out of its event and deletes it.
bool DeleteDurationChunk(CDurationChunk* chunk);
// What the undoable insertions and deletions of stems and rests call: with
// an undo history they record an atom, without one they act directly.
bool InsertDurationChunkUndoable(COperationManager& manager, CVerticalEventChunk* ve, int32_t voice,
                                 TDurationKind kind, int32_t code, ObjectId id);
bool DeleteDurationChunkUndoable(COperationManager& manager, CDurationChunk* chunk);
// Without an undo history: the stem's height, its heads laid out again.
bool SetStemHeightDirect(CStemChunk* stem, int32_t height);

class COpStemIns : public CScoreAtomOperation {
 public:
  COpStemIns(CVerticalEventChunk* ve, int32_t voice, TDurationKind kind, int32_t code, ObjectId id);
  COpStemIns(CScore* score, const IdPath& ids, int32_t voice, TDurationKind kind, int32_t code);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
  int32_t GetVoice() const { return m_voice; }

 private:
  int32_t m_voice;
  TDurationKind m_kind;
  int32_t m_code;
};

class COpStemDel : public CScoreAtomOperation {
 public:
  explicit COpStemDel(CDurationChunk* chunk);
  COpStemDel(CScore* score, const IdPath& ids, int32_t voice, TDurationKind kind, int32_t code);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_voice;
  TDurationKind m_kind;
  int32_t m_code;
};

// The stored stem height; successive changes of one stem merge.
class COpStemHeight : public TValueAtom<COpStemHeight, int32_t> {
 public:
  COpStemHeight(CStemChunk* stem, int32_t height);
  COpStemHeight(const COpStemHeight& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(int32_t height);
};

class COpStemArticulationChg : public TValueAtom<COpStemArticulationChg, TStemArticulations> {
 public:
  COpStemArticulationChg(CStemChunk* stem, const TStemArticulations& record);
  COpStemArticulationChg(const COpStemArticulationChg& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(const TStemArticulations& record);
};

// The rest's pitch word; successive changes merge.
class COpRestBasePitch : public TValueAtom<COpRestBasePitch, uint32_t> {
 public:
  COpRestBasePitch(CRestChunk* rest, uint32_t pitch);
  COpRestBasePitch(const COpRestBasePitch& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(uint32_t pitch);
};

class COpVeGrace : public TValueAtom<COpVeGrace, bool> {
 public:
  COpVeGrace(CVerticalEventChunk* ve, bool grace);
  COpVeGrace(const COpVeGrace& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(bool grace);
};

// Slot i receives the chunk of slot p[i]; the inverse applies q, q[p[i]] = i.
class COpVeReorderVoices : public CScoreAtomOperation {
 public:
  using Permutation = CVerticalEventChunk::Permutation;
  COpVeReorderVoices(CVerticalEventChunk* ve, const Permutation& p);
  COpVeReorderVoices(CScore* score, const IdPath& ids, const Permutation& p);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
  const Permutation& GetPermutation() const { return m_permutation; }

 private:
  Permutation m_permutation;
};
