// Unify Signatures over a part: key signatures made alike in every bar (or
// collapsed into each staff's first measure), time signatures reduced to
// the opening one and clefs reduced to each staff's opening clef. Every
// change is an edit inside the caller's step.
#include <vector>

#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score_types.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/time_signature_chunk.h"

namespace {
// What a staff opens with: its first shown measure, else its first one.
CMeasure* FirstShownMeasure(const CStaff& staff, int barCount) {
  // Measure 0 is the fallback when every measure is hidden; it may be null, so callers test the
  // result.
  for (int bar = 0; bar < barCount; ++bar)
    if (CMeasure* measure = staff.GetMeasure(bar); measure && measure->IsShown()) return measure;
  return staff.GetMeasure(0);
}

void GiveKey(COperationManager& manager, CMeasure& measure, const CKeySignatureChunk& reference) {
  // A measure that owns a sign has it changed in place; otherwise a new one is inserted, which can
  // fail and give null. Ownership is asked first because GetKeySignature alone does not tell
  // whether the sign is the measure's own.
  CKeySignatureChunk* key =
      measure.OwnsKeySignature()
          ? measure.GetKeySignature()
          : InsertKeySignatureWithUndo(manager, manager.NewObjectId(), &measure);
  if (key && key != &reference)
    key->SetKeyWithUndo(manager, reference.GetCount(), reference.GetKind(), reference.IsCourtesy());
}
}  // namespace

// Works across the staves of one bar. The first shown measure sets the key, or slot 0 when none is
// shown: if slot 0 is hidden and slot 1 owns a key of two sharps, slots 0, 2 and so on all get two
// sharps.
void CSystem::UnifyKeySignatures(COperationManager& manager) {
  CMeasure* reference = nullptr;
  for (int slot = 0; slot < GetSlotCount() && !reference; ++slot)
    if (CMeasure* measure = GetMeasure(slot); measure && measure->IsShown()) reference = measure;
  if (!reference) reference = GetMeasure(0);
  if (!reference) return;
  // Null when the reference measure has no sign of its own. The loop then removes the signs of the
  // other staves instead of copying one.
  CKeySignatureChunk* key = reference->OwnsKeySignature() ? reference->GetKeySignature() : nullptr;
  for (int slot = 0; slot < GetSlotCount(); ++slot) {
    CMeasure* measure = GetMeasure(slot);
    if (!measure || measure == reference) continue;
    if (key)
      GiveKey(manager, *measure, *key);
    else if (measure->OwnsKeySignature())
      measure->GetKeySignature()->DeleteWithUndo(manager);
  }
}

// Count and kind are copied out first, because the loop may delete the very sign they come from.
// The replacement goes into measure 0 even if the opening measure found was a later one.
void CStaff::CollapseKeySignatures(COperationManager& manager, int barCount) {
  const CMeasure* opening = FirstShownMeasure(*this, barCount);
  const CKeySignatureChunk* key = opening ? opening->GetKeySignature() : nullptr;
  const int32_t count = key ? key->GetCount() : 0;
  const uint8_t kind = key ? key->GetKind() : CKeySignatureChunk::kSharps;
  for (int bar = 0; bar < barCount; ++bar)
    if (CMeasure* measure = GetMeasure(bar); measure && measure->OwnsKeySignature())
      measure->GetKeySignature()->DeleteWithUndo(manager);
  // Made even when the staff had no key at all, then with count 0 and kind kSharps. The courtesy
  // flag is set to true here, not taken over from the old sign.
  if (CMeasure* first = GetMeasure(0))
    if (CKeySignatureChunk* made =
            InsertKeySignatureWithUndo(manager, manager.NewObjectId(), first))
      made->SetKeyWithUndo(manager, count, kind, true);
}

void CStaff::CollapseClefs(COperationManager& manager, int barCount, bool flag) {
  const CMeasure* opening = FirstShownMeasure(*this, barCount);
  const CClefChunk* clef = opening ? opening->GetStartClef() : nullptr;
  // Kept as a plain value because the clef itself may be among those deleted below. A staff
  // without a clef ends up with a treble clef at position 0 of its first measure.
  const int32_t kind = clef ? clef->GetKind() : CClefChunk::kTreble;
  for (int bar = 0; bar < barCount; ++bar)
    if (CMeasure* measure = GetMeasure(bar)) measure->DeleteAllOfTag(manager, tags::kClef, flag);
  if (CMeasure* first = GetMeasure(0))
    if (CClefChunk* made = InsertClefWithUndo(manager, first, 0, manager.NewObjectId()))
      made->SetKindWithUndo(manager, kind);
}

void CStaff::PullStartSignaturesIntoFirstMeasure(COperationManager& manager) {
  CMeasure* first = GetMeasure(0);
  // Only a hidden first measure needs this. The return comes before Begin, so every Begin here is
  // matched by the End at the bottom.
  if (!first || first->IsShown()) return;
  manager.Begin(0);
  // The first later measure that holds the sign, looked for past hidden
  // measures only.
  const auto firstLaterWith = [this](const auto& holds) -> CMeasure* {
    for (int bar = 1; bar < GetMeasureSlotCount(); ++bar) {
      CMeasure* measure = GetMeasure(bar);
      if (!measure) continue;
      // Tested before IsShown, so the first shown measure is still examined and the search ends
      // there. With measures 0 and 1 hidden and 2 shown, 1 and 2 are looked at but 3 is not.
      if (holds(*measure)) return measure;
      if (measure->IsShown()) break;
    }
    return nullptr;
  };
  if (!first->GetClefAtStart())
    if (CMeasure* measure =
            firstLaterWith([](const CMeasure& m) { return m.GetClefAtStart() != nullptr; })) {
      CClefChunk* clef = measure->GetClefAtStart();
      // The new clef is made before the old one is deleted, so a failed insertion leaves the staff
      // with the clef it had.
      const int32_t kind = clef->GetKind();
      if (CClefChunk* made = InsertClefWithUndo(manager, first, 0, manager.NewObjectId())) {
        made->SetKindWithUndo(manager, kind);
        clef->DeleteWithUndo(manager);
      }
    }
  if (!first->OwnsKeySignature())
    if (CMeasure* measure =
            firstLaterWith([](const CMeasure& m) { return m.OwnsKeySignature(); })) {
      CKeySignatureChunk* key = measure->GetKeySignature();
      if (CKeySignatureChunk* made =
              InsertKeySignatureWithUndo(manager, manager.NewObjectId(), first)) {
        // The sign is moved rather than reset, so its courtesy flag goes along with count and
        // kind.
        made->SetKeyWithUndo(manager, key->GetCount(), key->GetKind(), key->IsCourtesy());
        key->DeleteWithUndo(manager);
      }
    }
  // Relinking waits until both signs are in their final places.
  RelinkClefs();
  RelinkKeySignatures();
  manager.End();
}

void CSystemManager::ResetTimeSignatures(COperationManager& manager) {
  // A part that never set a time signature opens in 4/4.
  CSystem* first = GetSystem(0);
  if (first && !first->GetTimeSignature())
    if (CTimeSignatureChunk* made =
            InsertTimeSignatureWithUndo(manager, first, manager.NewObjectId()))
      made->SetWithUndo(manager, 4, 0, true);
  // Starts at 1 so that the opening signature stays. Only signatures are deleted, not bars, so the
  // indexes hold throughout the loop.
  for (int index = 1; index < GetSystemCount(); ++index) {
    CSystem* bar = GetSystem(index);
    if (bar && bar->OwnsTimeSignature()) bar->GetTimeSignature()->DeleteWithUndo(manager);
  }
}

void CPart::RemoveRedundantKeySignatures(COperationManager& manager) {
  if (!m_pManager) return;
  for (int s = 0; s < m_pManager->GetStaffCount(); ++s)
    if (CStaff* staff = m_pManager->GetStaff(s)) staff->RemoveRedundantKeySignatures(manager);
}

void CPart::UnifyKeySignatures(COperationManager& manager, bool fromFirstMeasure) {
  if (!m_pManager) return;
  // The two ways give different results. From the first measure, each staff keeps its own opening
  // key and loses later changes; otherwise the staves of a bar are made to agree, and key changes
  // from bar to bar remain.
  if (fromFirstMeasure) {
    for (int s = 0; s < m_pManager->GetStaffCount(); ++s)
      if (CStaff* staff = m_pManager->GetStaff(s))
        staff->CollapseKeySignatures(manager, m_pManager->GetSystemCount());
  } else {
    for (CSystem* bar : std::vector<CSystem*>(m_pManager->GetSystems()))
      if (bar) bar->UnifyKeySignatures(manager);
  }
  // One relink after all staves or bars are done, since the edits above add and remove signs
  // throughout the part.
  m_pManager->RelinkStaves();
}

void CPart::UnifyTimeSignatures(COperationManager& manager) {
  if (m_pManager) m_pManager->ResetTimeSignatures(manager);
}

void CPart::UnifyClefs(COperationManager& manager, bool parseForChanges) {
  if (!m_pManager) return;
  // Each staff is reduced to its own opening clef, so staves may still differ from one another.
  // The flag is only handed through to DeleteAllOfTag.
  for (int s = 0; s < m_pManager->GetStaffCount(); ++s)
    if (CStaff* staff = m_pManager->GetStaff(s))
      staff->CollapseClefs(manager, m_pManager->GetSystemCount(), parseForChanges);
  m_pManager->RelinkStaves();
}
