/*
 * Changes, hides, inserts and deletes key signatures. One signature object is shared by the
 * measures it governs, and the first of them gives the path to it. Insertion takes over the
 * measures from the given one up to the next signature; deletion hands them to the signature in
 * force before. Both finish by relinking the staff's keys.
 */
#include "history/key_signature_operations.h"

#include <vector>

#include "model/measure.h"
#include "model/staff.h"
#include "notation/key_signature_chunk.h"

namespace {
constexpr int kKeySignatureLevel = 4;
// The signature is looked up one level below the measure that writes it.
constexpr int kKeySignatureDepth = 1;

// A null signature gives default values, so the constructor needs no check of its own.
TKeySignatureValues KeyValuesOf(const CKeySignatureChunk* signature) {
  if (!signature) return {};
  return {signature->GetCount(), signature->GetKind(), signature->IsCourtesy()};
}

CKeySignatureChunk* TargetKeySignature(CChunk* chunk) {
  return chunk && chunk->GetTag() == tags::kKeySignature ? static_cast<CKeySignatureChunk*>(chunk)
                                                         : nullptr;
}

// The path of a signature: the measure that writes it and its id.
template <typename Atom>
void SetKeySignaturePath(Atom& atom, CKeySignatureChunk* signature,
                         CScoreAtomOperation::IdPath& ids,
                         CScoreAtomOperation::TargetPath& targets) {
  // The first holder is used because the lookup expects the measure that writes the signature, not
  // a later one that merely stands under it. A null signature leaves a null measure and id 0.
  atom.SetPathFromMeasure(signature ? signature->GetFirstHolder() : nullptr, ids, targets);
  ids[kKeySignatureLevel] = signature ? signature->GetId() : 0;
  targets[kKeySignatureLevel] = signature;
}

void RelinkStaffKeys(CMeasure* measure) {
  if (measure && measure->GetStaff()) measure->GetStaff()->RelinkKeySignatures();
}
}  // namespace

COpKeySignatureChg::COpKeySignatureChg(CKeySignatureChunk* signature, int32_t count, uint8_t kind,
                                       bool courtesy)
    : TValueAtom(KeyValuesOf(signature), {count, kind, courtesy}) {
  SetKeySignaturePath(*this, signature, m_targetIds, m_targets);
  SetDepth(kKeySignatureDepth);
}

bool COpKeySignatureChg::Set(const TKeySignatureValues& values) {
  CKeySignatureChunk* signature = TargetKeySignature(TargetChunk(kKeySignatureLevel));
  if (!signature) return false;
  signature->SetKey(values.count, values.kind, values.courtesy);
  // Every measure under the signature reads its pitches again, not only the first, and only after
  // the new key is set.
  for (CMeasure* measure : signature->GetMeasures()) measure->UpdatePitches();
  return true;
}

COpHideKeySignature::COpHideKeySignature(CKeySignatureChunk* signature, bool hidden)
    : TValueAtom(signature && signature->IsHidden(), hidden) {
  SetKeySignaturePath(*this, signature, m_targetIds, m_targets);
  SetDepth(kKeySignatureDepth);
}

bool COpHideKeySignature::Set(bool hidden) {
  CKeySignatureChunk* signature = TargetKeySignature(TargetChunk(kKeySignatureLevel));
  if (!signature) return false;
  signature->SetHidden(hidden);
  return true;
}

COpKeySignatureIns::COpKeySignatureIns(CMeasure* measure, ObjectId id) {
  SetPathFromMeasure(measure, m_targetIds, m_targets);
  m_targetIds[kKeySignatureLevel] = id;
}

COpKeySignatureIns::COpKeySignatureIns(CScore* score, const IdPath& ids) {
  SetScore(score);
  m_targetIds = ids;
}

bool COpKeySignatureIns::Execute() {
  if (!EnsureResolved() || !TargetMeasure()) return false;
  CMeasure* measure = TargetMeasure();
  // A signature written in this measure would be left without a measure.
  if (measure->OwnsKeySignature()) return false;
  // May be null; the loop below then takes the following measures that have no signature either.
  const CKeySignatureChunk* previous = measure->GetKeySignature();
  // The atom stores no key, so the signature starts with the chunk's own defaults.
  auto* signature = new CKeySignatureChunk(m_targetIds[kKeySignatureLevel]);
  // Objects are compared, not keys. If measures 1 to 4 share one signature and 5 has another,
  // inserting at 3 takes over 3 and 4 and stops at 5, even if the key in 5 is the same.
  for (CMeasure* next = measure; next && next->GetKeySignature() == previous;) {
    CMeasure* following = next->GetNextMeasure();
    signature->AttachMeasure(next);
    next = following;
  }
  RelinkStaffKeys(measure);
  return true;
}

std::unique_ptr<COperation> COpKeySignatureIns::Invert() {
  return std::make_unique<COpKeySignatureDel>(GetScore(), m_targetIds);
}

COpKeySignatureDel::COpKeySignatureDel(CKeySignatureChunk* signature) {
  SetKeySignaturePath(*this, signature, m_targetIds, m_targets);
  SetDepth(kKeySignatureDepth);
}

COpKeySignatureDel::COpKeySignatureDel(CScore* score, const IdPath& ids) {
  SetTargetPath(score, ids, kKeySignatureDepth);
}

bool COpKeySignatureDel::Execute() {
  if (!EnsureResolved()) return false;
  CKeySignatureChunk* signature = TargetKeySignature(TargetChunk(kKeySignatureLevel));
  CMeasure* first = signature ? signature->GetFirstHolder() : nullptr;
  if (!first) return false;
  const CMeasure* before = first->GetPrevMeasure();
  CKeySignatureChunk* fallback = before ? before->GetKeySignature() : nullptr;
  // If the measure before holds this same signature, it cannot be the fallback, as the loop below
  // deletes it.
  if (fallback == signature) fallback = nullptr;
  // A copy, because detaching changes the signature's own list during the walk.
  const std::vector<CMeasure*> measures = signature->GetMeasures();
  // With three measures the delete flag is false, false, true, so the signature lives until its
  // last measure is free.
  for (size_t i = 0; i < measures.size(); ++i) {
    // The last detach deletes the signature.
    signature->DetachMeasure(measures[i], i + 1 == measures.size(), nullptr);
    // Without a fallback, as at the start of a staff, the measures are left with no signature.
    if (fallback) fallback->AttachMeasure(measures[i]);
  }
  ReleaseTargets();
  // Goes through the measure, since the signature no longer exists.
  RelinkStaffKeys(first);
  return true;
}

std::unique_ptr<COperation> COpKeySignatureDel::Invert() {
  // Only the path is handed on; the inverse works out the covered measures again when it runs.
  return std::make_unique<COpKeySignatureIns>(GetScore(), m_targetIds);
}
