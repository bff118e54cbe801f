// The part's edits of its selected objects: each staff in turn, then the
// bars timed again. None opens a step: the command around them does.
#include <vector>

#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"

namespace {
// Walks a copy of the staff list, so an edit may change the manager's own. A null manager does
// nothing; the staves must not be null, as each is dereferenced.
template <typename Edit>
void ForEachStaff(CSystemManager* manager, Edit edit) {
  if (!manager) return;
  for (CStaff* staff : std::vector<CStaff*>(manager->GetStaves())) edit(*staff);
}
}  // namespace

void CPart::RefreshBars() {
  if (m_pManager) m_pManager->RecomputeTimings();
}

void CPart::BeamSelectedNotes(COperationManager& manager) {
  ForEachStaff(m_pManager, [&](CStaff& staff) { staff.AutoBeamSelection(manager); });
  RefreshBars();
}

bool CPart::FlipSelectedStems(COperationManager& manager) {
  bool flipped = false;
  // The staff's call stands before the || so that it runs for every staff; the other way round,
  // the first success would skip the rest.
  ForEachStaff(m_pManager,
               [&](CStaff& staff) { flipped = staff.FlipSelectedStems(manager) || flipped; });
  if (flipped) RefreshBars();
  return flipped;
}

void CPart::SplitSelectedVoices(COperationManager& manager) {
  // Counted over all staves before anything is edited, because the total decides the action: one
  // event is split, two or more are merged. One selected event on each of two staves therefore
  // calls the merge on both. With none selected, even the retiming is left out.
  int selected = 0;
  ForEachStaff(m_pManager, [&](CStaff& staff) { selected += staff.CountSelectedEvents(); });
  if (selected == 0) return;
  if (selected == 1)
    ForEachStaff(m_pManager, [&](CStaff& staff) { staff.SplitSelectedVoices(manager); });
  else
    ForEachStaff(m_pManager, [&](CStaff& staff) { staff.MergeSelectedEvents(manager); });
  RefreshBars();
}

void CPart::AlignSelectedStems(COperationManager& manager) {
  ForEachStaff(m_pManager, [&](CStaff& staff) { staff.AlignSelectedEvents(manager); });
  RefreshBars();
}

void CPart::SwapSelectedStems(COperationManager& manager) {
  ForEachStaff(m_pManager, [&](CStaff& staff) { staff.SwapSelectedStems(manager); });
  RefreshBars();
}

void CPart::ToggleSelectedHalfBeams(COperationManager& manager) {
  ForEachStaff(m_pManager, [&](CStaff& staff) { staff.ToggleSelectedHalfBeams(manager); });
  RefreshBars();
}

// Neither articulation edit recomputes the timings afterwards.
void CPart::DeleteSelectedArticulations(COperationManager& manager) {
  ForEachStaff(m_pManager, [&](CStaff& staff) { staff.DeleteSelectedArticulations(manager); });
}

void CPart::SetSelectedArticulations(COperationManager& manager, int32_t type, bool above) {
  ForEachStaff(m_pManager,
               [&](CStaff& staff) { staff.SetSelectedArticulations(manager, type, above); });
}

void CPart::SetDefaultVoices(COperationManager& manager) {
  ForEachStaff(m_pManager, [&](CStaff& staff) {
    // Permanent voices are cleared on a staff before its tuplet voices are updated.
    staff.ClearSelectedPermanentVoices(manager);
    staff.UpdateTupletVoices(manager);
  });
  // Only the first bar's measures are invalidated, and before RefreshBars recomputes the timings.
  if (CSystem* first = m_pManager ? m_pManager->GetFirstSystem() : nullptr)
    for (int slot = 0; slot < first->GetSlotCount(); ++slot)
      if (CMeasure* measure = first->GetMeasure(slot)) measure->Invalidate(manager, false, false);
  RefreshBars();
}
