/*
 * Alters time signatures and decides which bars each one governs. One signature chunk is shared by
 * a run of bars, so the atoms record a bar and reach the chunk through it. Insertion moves the
 * rest of a run to a new chunk, and deletion hands a run back to the signature before it. These
 * two are inverses and exchange the same id path, with the signature's id at level 4.
 */
#include "history/time_signature_operations.h"

#include "model/system.h"
#include "notation/time_signature_chunk.h"

namespace {
// The signature's own id stands here; it is not looked up.
constexpr int kTimeSignatureLevel = 4;

// Takes the stored denominator, so that the symbol form, stored as 0, survives an undo. No
// signature gives zeros and false.
TTimeSignatureValues TimeSignatureValuesOf(const CTimeSignatureChunk* signature) {
  if (!signature) return {};
  return {signature->GetNumerator(), signature->GetStoredDenominator(), signature->IsCourtesy()};
}

CTimeSignatureChunk* TimeSignatureAtBar(const CSystem* bar) {
  return bar ? bar->GetTimeSignature() : nullptr;
}
}  // namespace

COpTimeSignatureChg::COpTimeSignatureChg(CTimeSignatureChunk* signature, int32_t numerator,
                                         int32_t denominator, bool courtesy)
    : TValueAtom(TimeSignatureValuesOf(signature), {numerator, denominator, courtesy}) {
  SetPathFromBar(signature ? signature->GetFirstHolder() : nullptr, m_targetIds, m_targets, true);
}

// Writes to the signature in effect at the bar when the atom runs, so all bars sharing it are
// affected.
bool COpTimeSignatureChg::Set(const TTimeSignatureValues& values) {
  CTimeSignatureChunk* signature = TimeSignatureAtBar(TargetBar());
  if (!signature) return false;
  signature->Set(values.numerator, values.denominator, values.courtesy);
  return true;
}

COpHideTimeSignature::COpHideTimeSignature(CTimeSignatureChunk* signature, bool hidden)
    : TValueAtom(signature && signature->IsHidden(), hidden) {
  SetPathFromBar(signature ? signature->GetFirstHolder() : nullptr, m_targetIds, m_targets, true);
}

bool COpHideTimeSignature::Set(bool hidden) {
  CTimeSignatureChunk* signature = TimeSignatureAtBar(TargetBar());
  if (!signature) return false;
  signature->SetHidden(hidden);
  return true;
}

COpTimeSignatureIns::COpTimeSignatureIns(CSystem* bar, ObjectId id) {
  SetPathFromBar(bar, m_targetIds, m_targets, true);
  m_targetIds[kTimeSignatureLevel] = id;
}

COpTimeSignatureIns::COpTimeSignatureIns(CScore* score, const IdPath& ids) {
  SetScore(score);
  m_targetIds = ids;
}

bool COpTimeSignatureIns::Execute() {
  if (!EnsureResolved() || !TargetBar()) return false;
  CSystem* bar = TargetBar();
  CTimeSignatureChunk* previous = bar->GetTimeSignature();
  // A signature written in this bar would be left without a bar (callers
  // change that one instead).
  if (bar->OwnsTimeSignature()) return false;
  auto* signature = new CTimeSignatureChunk(m_targetIds[kTimeSignatureLevel]);
  // The run ends at the first bar with a different signature. If bars 3 to 6 share one and bar 7
  // has another, inserting at bar 5 moves 5 and 6 and stops at 7. With no previous signature, the
  // run consists of the following bars that have none either.
  for (CSystem* next = bar; next && next->GetTimeSignature() == previous;) {
    CSystem* following = next->GetNextSystem();
    if (previous) previous->DetachSystem(next, false);
    signature->AttachSystem(next, false);  // visited in bar order
    next = following;
  }
  return true;
}

std::unique_ptr<COperation> COpTimeSignatureIns::Invert() {
  return std::make_unique<COpTimeSignatureDel>(GetScore(), m_targetIds);
}

COpTimeSignatureDel::COpTimeSignatureDel(CTimeSignatureChunk* signature) {
  SetPathFromBar(signature ? signature->GetFirstHolder() : nullptr, m_targetIds, m_targets, true);
  m_targetIds[kTimeSignatureLevel] = signature ? signature->GetId() : 0;
}

COpTimeSignatureDel::COpTimeSignatureDel(CScore* score, const IdPath& ids) {
  SetScore(score);
  m_targetIds = ids;
}

bool COpTimeSignatureDel::Execute() {
  if (!EnsureResolved() || !TargetBar()) return false;
  CTimeSignatureChunk* signature = TargetBar()->GetTimeSignature();
  if (!signature) return false;
  // Starts from the first bar governed, even if the path names a later one.
  CSystem* bar = signature->GetFirstHolder();
  const CSystem* before = bar ? bar->GetPrevSystem() : nullptr;
  CTimeSignatureChunk* fallback = before ? before->GetTimeSignature() : nullptr;
  // Bars must not be attached back to the signature being deleted.
  if (fallback == signature) fallback = nullptr;
  while (bar && bar->GetTimeSignature() == signature) {
    CSystem* next = bar->GetNextSystem();
    // Counted before detaching, because the signature deletes itself with its last bar and cannot
    // be read afterwards. With bars 5 and 6 governed, the count is 2 and then 1, so the loop
    // breaks after bar 6.
    const bool last = signature->GetBars().size() == 1;
    signature->DetachSystem(bar, true);
    // Without a fallback the bar is left with no signature.
    if (fallback) fallback->AttachSystem(bar, false);
    if (last) break;  // the signature deleted itself
    bar = next;
  }
  // The bars were attached unsorted, so one sort at the end puts the list in order.
  if (fallback) fallback->SortBars();
  return true;
}

// The path still holds the signature's id, so the insertion creates its chunk under that id.
std::unique_ptr<COperation> COpTimeSignatureDel::Invert() {
  return std::make_unique<COpTimeSignatureIns>(GetScore(), m_targetIds);
}
