/*
 * Builds, runs and inverts the atoms that insert, delete, change and move note heads. An insert,
 * delete or move can be built from live objects or, as their inverses are, from id paths alone.
 * Execute resolves the path first, then takes the stem or the head from it and changes the model.
 * Atoms that delete or move a head also drop their cached pointers, so a later run finds its
 * objects by id.
 */
#include "history/note_head_operations.h"

#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"

namespace {

constexpr int kStemLevel = 5;
constexpr int kNoteLevel = 6;
constexpr int kStemDepth = 2;
constexpr int kNoteDepth = 3;

// A null note gives a null stem, id 0 and a null target.
void SetPathFromNote(CScoreAtomOperation& atom, CNoteChunk* note, CScoreAtomOperation::IdPath& ids,
                     CScoreAtomOperation::TargetPath& targets) {
  atom.SetPathFromDurationChunk(note ? note->GetStem() : nullptr, ids, targets);
  ids[kNoteLevel] = note ? note->GetId() : 0;
  targets[kNoteLevel] = note;
}

}  // namespace

bool DeleteNoteHeadDirect(CNoteChunk* note) {
  if (!note) return false;
  // The head leaves its stem while it still exists, so the stem is not left holding a freed head.
  note->DetachFromStem();
  delete note;
  return true;
}

bool InsertNoteHeadDirect(CStemChunk* stem, uint32_t pitch, ObjectId id) {
  return stem && stem->AddNoteHead(id, pitch);
}

bool SetNoteHeadParamDirect(CNoteChunk* note, int32_t index, int32_t value) {
  if (!note) return false;
  note->SetParam(index, value);
  return true;
}

// The path is resolved only as far as the stem, because the head does not exist yet. Its id waits
// at level 6 for Execute and Invert.
COpNoteHeadIns::COpNoteHeadIns(CStemChunk* stem, uint32_t pitch, ObjectId id) : m_pitch(pitch) {
  SetPathFromDurationChunk(stem, m_targetIds, m_targets);
  m_targetIds[kNoteLevel] = id;
  SetDepth(kStemDepth);
}

COpNoteHeadIns::COpNoteHeadIns(CScore* score, const IdPath& ids, uint32_t pitch) : m_pitch(pitch) {
  SetTargetPath(score, ids, kStemDepth);
}

bool COpNoteHeadIns::Execute() {
  if (!EnsureResolved()) return false;
  return InsertNoteHeadDirect(dynamic_cast<CStemChunk*>(TargetChunk(kStemLevel)), m_pitch,
                              m_targetIds[kNoteLevel]);
}

std::unique_ptr<COperation> COpNoteHeadIns::Invert() {
  return std::make_unique<COpNoteHeadDel>(GetScore(), m_targetIds, m_pitch);
}

// The pitch is recorded now, since the inverse needs it once the head is gone.
COpNoteHeadDel::COpNoteHeadDel(CNoteChunk* note) : m_pitch(note ? note->GetPitch() : 0) {
  SetPathFromNote(*this, note, m_targetIds, m_targets);
  SetDepth(kNoteDepth);
}

COpNoteHeadDel::COpNoteHeadDel(CScore* score, const IdPath& ids, uint32_t pitch) : m_pitch(pitch) {
  SetTargetPath(score, ids, kNoteDepth);
}

bool COpNoteHeadDel::Execute() {
  if (!EnsureResolved()) return false;
  auto* note = dynamic_cast<CNoteChunk*>(TargetChunk(kNoteLevel));
  // The cached pointers go before the head is freed, or they would dangle; the local pointer is
  // still good for the deletion.
  ReleaseTargets();
  return DeleteNoteHeadDirect(note);
}

std::unique_ptr<COperation> COpNoteHeadDel::Invert() {
  return std::make_unique<COpNoteHeadIns>(GetScore(), m_targetIds, m_pitch);
}

// The current value becomes the old one, so build the atom before changing the parameter.
COpNoteHeadParam::COpNoteHeadParam(CNoteChunk* note, int32_t index, int32_t value)
    : TValueAtom(note ? note->GetParam(index) : 0, value), m_index(index) {
  SetPathFromNote(*this, note, m_targetIds, m_targets);
  SetDepth(kNoteDepth);
  SetMergeKey(nv::kMergeNoteHeadParam);
}

bool COpNoteHeadParam::Set(int32_t value) {
  return SetNoteHeadParamDirect(dynamic_cast<CNoteChunk*>(TargetChunk(kNoteLevel)), m_index, value);
}

COpNoteHeadChgStem::COpNoteHeadChgStem(CNoteChunk* note, CStemChunk* target) {
  SetPathFromNote(*this, note, m_targetIds, m_targets);
  SetPathFromDurationChunk(target, m_stemIds, m_stem);
  SetDepth(kNoteDepth);
}

COpNoteHeadChgStem::COpNoteHeadChgStem(CScore* score, const IdPath& ids, const IdPath& target)
    : m_stemIds(target) {
  SetTargetPath(score, ids, kNoteDepth);
}

bool COpNoteHeadChgStem::Execute() {
  if (!EnsureResolved()) return false;
  // Both paths must resolve before the head is detached, so a failure leaves it on its old stem.
  if (!Resolve(GetScore(), m_stemIds, m_stem, kStemDepth)) return false;
  auto* note = dynamic_cast<CNoteChunk*>(TargetChunk(kNoteLevel));
  auto* target = dynamic_cast<CStemChunk*>(static_cast<CChunk*>(m_stem[kStemLevel]));
  if (!note || !target) return false;
  note->DetachFromStem();
  note->AttachToStem(target);
  // The head's path now runs through its new stem.
  ReleaseTargets();
  return true;
}

// If head 9 moves from stem 3 to stem 7, the inverse finds the head through 7 and 9, and its
// destination ends in stem 3 with level 6 cleared.
std::unique_ptr<COperation> COpNoteHeadChgStem::Invert() {
  IdPath moved = m_stemIds;
  moved[kNoteLevel] = m_targetIds[kNoteLevel];
  IdPath back = m_targetIds;
  back[kNoteLevel] = 0;
  return std::make_unique<COpNoteHeadChgStem>(GetScore(), moved, back);
}
