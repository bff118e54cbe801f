/*
 * Creates, deletes and changes stems and rests, and reorders the voices of a vertical event.
 * CreateDurationChunk, DeleteDurationChunk and SetStemHeightDirect do the work on live objects;
 * atoms wrap them, and the two Undoable functions choose between atom and direct call by whether
 * the manager has a history. Insert and delete atoms invert into each other by passing on the same
 * id path with a different lookup depth. Value atoms fetch their target by level and fail if it
 * has another type.
 */
#include "history/stem_operations.h"

#include <memory>

#include "history/operation_manager.h"
#include "notation/rest_chunk.h"

namespace {

// Path levels count from the part, depths from the measure: the event at level 4 needs depth 1,
// the stem or rest at level 5 needs depth 2.
constexpr int kEventLevel = 4;
constexpr int kDurationLevel = 5;
// How deep below the measure each target is looked up.
constexpr int kEventDepth = 1;
constexpr int kDurationDepth = 2;

// Anything that is not a rest counts as a stem, a null chunk included.
TDurationKind KindOf(const CDurationChunk* chunk) {
  return chunk && chunk->GetTag() == tags::kRest ? TDurationKind::kRest : TDurationKind::kStem;
}

}  // namespace

// `voice` is both input and output: after a successful attach it holds the voice the chunk
// reports, which may differ from the one asked for.
bool CreateDurationChunk(CVerticalEventChunk* ve, int32_t& voice, TDurationKind kind, int32_t code,
                         ObjectId id) {
  if (!ve) return false;
  std::unique_ptr<CDurationChunk> chunk;
  if (kind == TDurationKind::kStem)
    chunk = std::make_unique<CStemChunk>(id, code);
  else if (kind == TDurationKind::kRest)
    chunk = std::make_unique<CRestChunk>(id, code);
  else
    return false;
  chunk->SetVoice(voice);
  // The unique_ptr still owns the chunk here, so a refused attach frees it. Ownership is released
  // only once the event has accepted it.
  if (!chunk->AttachToVe(ve)) return false;
  CDurationChunk* attached = chunk.release();
  voice = attached->GetVoice();
  return true;
}

bool DeleteDurationChunk(CDurationChunk* chunk) {
  if (!chunk) return false;
  chunk->DetachFromVe(true);
  return true;
}

// ---------------------------------------------------------------- insert / delete

COpStemIns::COpStemIns(CVerticalEventChunk* ve, int32_t voice, TDurationKind kind, int32_t code,
                       ObjectId id)
    : m_voice(voice), m_kind(kind), m_code(code) {
  SetPathFromMeasureChunk(ve, m_targetIds, m_targets);
  // The new chunk has an id but no object yet. Depth 1 ends the lookup at the event, so the
  // missing chunk does not make it fail.
  m_targetIds[kDurationLevel] = id;
  SetDepth(kEventDepth);
}

COpStemIns::COpStemIns(CScore* score, const IdPath& ids, int32_t voice, TDurationKind kind,
                       int32_t code)
    : m_voice(voice), m_kind(kind), m_code(code) {
  SetTargetPath(score, ids, kEventDepth);
}

// CreateDurationChunk writes the resulting voice into m_voice, so a later Invert and a repeated
// run both use the voice the chunk really got.
bool COpStemIns::Execute() {
  if (!EnsureResolved()) return false;
  auto* ve = dynamic_cast<CVerticalEventChunk*>(TargetChunk(kEventLevel));
  if (!CreateDurationChunk(ve, m_voice, m_kind, m_code, m_targetIds[kDurationLevel])) return false;
  return true;
}

// The same ids serve the delete, whose depth of 2 makes it look up the chunk at level 5 as well.
std::unique_ptr<COperation> COpStemIns::Invert() {
  return std::make_unique<COpStemDel>(GetScore(), m_targetIds, m_voice, m_kind, m_code);
}

// Voice, kind and code are copied while the chunk is alive, since the inverse rebuilds it from
// these values alone.
COpStemDel::COpStemDel(CDurationChunk* chunk)
    : m_voice(chunk ? chunk->GetVoice() : -1),
      m_kind(KindOf(chunk)),
      m_code(chunk ? chunk->GetDurationCode() : 0) {
  SetPathFromDurationChunk(chunk, m_targetIds, m_targets);
  SetDepth(kDurationDepth);
}

COpStemDel::COpStemDel(CScore* score, const IdPath& ids, int32_t voice, TDurationKind kind,
                       int32_t code)
    : m_voice(voice), m_kind(kind), m_code(code) {
  SetTargetPath(score, ids, kDurationDepth);
}

bool COpStemDel::Execute() {
  if (!EnsureResolved()) return false;
  auto* chunk = dynamic_cast<CDurationChunk*>(TargetChunk(kDurationLevel));
  if (!chunk) return false;
  // The targets are released before the chunk goes, so a later run looks the path up again instead
  // of using the old pointer. The local `chunk` remains usable for the deletion.
  ReleaseTargets();
  return DeleteDurationChunk(chunk);
}

std::unique_ptr<COperation> COpStemDel::Invert() {
  return std::make_unique<COpStemIns>(GetScore(), m_targetIds, m_voice, m_kind, m_code);
}

// ---------------------------------------------------------------- values

COpStemHeight::COpStemHeight(CStemChunk* stem, int32_t height)
    : TValueAtom(stem && stem->GetDurationCode() >= 3 ? stem->GetStoredHeight() : 0, height) {
  SetPathFromDurationChunk(stem, m_targetIds, m_targets);
  SetDepth(kDurationDepth);
  SetMergeKey(nv::kMergeStemHeight);
}

// Both branches end in CreateDurationChunk. `voice` is passed by value, so the caller does not
// learn of a voice changed during the attach.
bool InsertDurationChunkUndoable(COperationManager& manager, CVerticalEventChunk* ve, int32_t voice,
                                 TDurationKind kind, int32_t code, ObjectId id) {
  if (manager.GetHistory()) return manager.Apply(new COpStemIns(ve, voice, kind, code, id));
  return CreateDurationChunk(ve, voice, kind, code, id);
}

bool DeleteDurationChunkUndoable(COperationManager& manager, CDurationChunk* chunk) {
  if (manager.GetHistory()) return manager.Apply(new COpStemDel(chunk));
  return DeleteDurationChunk(chunk);
}

bool SetStemHeightDirect(CStemChunk* stem, int32_t height) {
  if (!stem) return false;
  // Storing the height lays the heads out again.
  stem->SetStemHeight(height);
  return true;
}

// The cast yields null for a rest or a missing target, and SetStemHeightDirect turns that into a
// failure.
bool COpStemHeight::Set(int32_t height) {
  return SetStemHeightDirect(dynamic_cast<CStemChunk*>(TargetChunk(kDurationLevel)), height);
}

COpStemArticulationChg::COpStemArticulationChg(CStemChunk* stem, const TStemArticulations& record)
    : TValueAtom(stem ? stem->GetArticulations() : TStemArticulations{}, record) {
  SetPathFromDurationChunk(stem, m_targetIds, m_targets);
  SetDepth(kDurationDepth);
}

// The record is replaced whole, so a caller changing one articulation must pass the others along
// with it.
bool COpStemArticulationChg::Set(const TStemArticulations& record) {
  auto* stem = dynamic_cast<CStemChunk*>(TargetChunk(kDurationLevel));
  if (!stem) return false;
  stem->SetArticulations(record);
  return true;
}

// Without a rest the old value is the default base pitch. As with stem heights, the merge key
// allows successive changes to one rest to match.
COpRestBasePitch::COpRestBasePitch(CRestChunk* rest, uint32_t pitch)
    : TValueAtom(rest ? rest->GetBasePitch() : CRestChunk::kDefaultBasePitch, pitch) {
  SetPathFromDurationChunk(rest, m_targetIds, m_targets);
  SetDepth(kDurationDepth);
  SetMergeKey(nv::kMergeBasePitch);
}

bool COpRestBasePitch::Set(uint32_t pitch) {
  auto* rest = dynamic_cast<CRestChunk*>(TargetChunk(kDurationLevel));
  if (!rest) return false;
  rest->SetBasePitch(pitch);
  return true;
}

// The grace flag belongs to the event and not to one of its stems, so the path stops at level 4.
COpVeGrace::COpVeGrace(CVerticalEventChunk* ve, bool grace)
    : TValueAtom(ve && ve->IsGrace(), grace) {
  SetPathFromMeasureChunk(ve, m_targetIds, m_targets);
  SetDepth(kEventDepth);
}

bool COpVeGrace::Set(bool grace) {
  auto* ve = dynamic_cast<CVerticalEventChunk*>(TargetChunk(kEventLevel));
  if (!ve) return false;
  ve->SetGrace(grace);
  return true;
}

// ---------------------------------------------------------------- voice order

COpVeReorderVoices::COpVeReorderVoices(CVerticalEventChunk* ve, const Permutation& p)
    : m_permutation(p) {
  SetPathFromMeasureChunk(ve, m_targetIds, m_targets);
  SetDepth(kEventDepth);
}

COpVeReorderVoices::COpVeReorderVoices(CScore* score, const IdPath& ids, const Permutation& p)
    : m_permutation(p) {
  SetTargetPath(score, ids, kEventDepth);
}

// Fails when level 4 is not a vertical event or when the event rejects the permutation.
bool COpVeReorderVoices::Execute() {
  if (!EnsureResolved()) return false;
  auto* ve = dynamic_cast<CVerticalEventChunk*>(TargetChunk(kEventLevel));
  return ve && ve->ReorderVoices(m_permutation);
}

// If entry i holds t, entry t of the inverse holds i. For three voices {1, 2, 0} gives {2, 0, 1},
// and applying both restores the order. Entries outside the voice range are skipped, and inverse
// slots that nothing maps to stay 0.
std::unique_ptr<COperation> COpVeReorderVoices::Invert() {
  Permutation inverse{};
  for (int i = 0; i < CVerticalEventChunk::kVoiceCount; ++i) {
    const int target = m_permutation[static_cast<size_t>(i)];
    if (target >= 0 && target < CVerticalEventChunk::kVoiceCount)
      inverse[static_cast<size_t>(target)] = i;
  }
  return std::make_unique<COpVeReorderVoices>(GetScore(), m_targetIds, inverse);
}
