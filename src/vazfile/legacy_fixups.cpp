// What a file older than the chunk format needs after its objects are
// linked: stems with their note heads in order, and no clef that repeats
// the clef already in effect.
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "notation/duration_chunk.h"
#include "platform/progress.h"
#include "vazfile/legacy_vaz_reader.h"

namespace {

constexpr int kRemoveUselessClefsStep = 44094;

}  // namespace

void FixLegacyStems(const ScoreObjectList& objects) {
  for (CScoreObject* object : objects)
    if (object && object->GetTag() == tags::kStem)
      static_cast<CDurationChunk*>(object)->SortNoteHeads();
}

void CPart::RemoveRedundantClefs(COperationManager& manager) {
  if (!m_pManager) return;
  for (int s = 0; s < m_pManager->GetStaffCount(); ++s) {
    CStaff* staff = m_pManager->GetStaff(s);
    if (!staff) continue;
    for (int b = 0; b < m_pManager->GetSystemCount(); ++b)
      if (CMeasure* measure = staff->GetMeasure(b)) measure->RemoveRedundantClefs(manager);
  }
}

void CScore::RemoveUselessClefs(IProgress* progress) {
  COperationManager manager(m_pDocument, nullptr, GetIdCounter());
  manager.SetScoreOverride(this);
  manager.Begin(kRemoveUselessClefsStep);
  if (progress) progress->PushRange(GetPartCount());
  for (CPart* part : m_parts) {
    part->RemoveRedundantClefs(manager);
    if (progress) progress->Step(1);
  }
  if (progress) progress->PopRange();
  manager.End();
}
