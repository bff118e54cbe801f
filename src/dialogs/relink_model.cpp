/*
 * Moves the shown measures of bars to other staves of the part, or merges the current line with a
 * neighbour, each as one step of the operation manager. Reload takes the ticks and the required
 * count from the current line, SetLinked changes the ticks, and Relink carries them out once the
 * count fits again. A failed check leaves its text in m_message and the score unchanged.
 */
#include "dialogs/relink_model.h"

#include <algorithm>
#include <map>

#include "editor/score_edit_context.h"
#include "history/operation_manager.h"
#include "history/system_operations.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "platform/string_table.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

constexpr uint32_t kRelinkTooFewId = 78;
constexpr uint32_t kRelinkTooManyId = 79;
constexpr int kRelinkStepId = 44102;
constexpr int kMergeStepId = 44101;

// The normal staves whose measures the bar shows, in staff order.
std::vector<CStaff*> ShownNormalStaves(const CSystem& bar) {
  std::vector<CStaff*> staves;
  for (int i = 0; i < bar.GetSlotCount(); ++i) {
    const CMeasure* measure = bar.GetMeasure(i);
    if (measure && measure->IsShown() && !measure->IsOnOssiaStaff())
      staves.push_back(bar.GetMeasureStaff(i));
  }
  return staves;
}

}  // namespace

// Pairs the k-th shown measure with the k-th ticked staff, so the measures keep their order from
// top to bottom. Returns false, with nothing changed, when the bar shows a different number of
// normal measures than there are ticks.
bool RelinkBar(COperationManager& manager, CSystem& bar, const std::vector<int>& ticked) {
  const std::vector<CStaff*> shown = ShownNormalStaves(bar);
  if (shown.size() != ticked.size()) return false;
  const CSystemManager* parts = bar.GetSystemManager();
  // where[k]: the staff that holds the k-th shown measure now.
  std::vector<CStaff*> where = shown;
  for (size_t k = 0; k < ticked.size(); ++k) {
    CStaff* target = parts->GetNormalStaff(ticked[k]);
    if (!target || where[k] == target) continue;
    // The swap also displaces whatever stood on the target, perhaps a shown measure still waiting
    // for its turn, so its new place is noted. Entries before k are settled and not searched. With
    // measures on staves 0 and 1 and ticks 1 and 2, the first swap turns where into 1, 0; the
    // second swaps staves 0 and 2 and gives 1, 2.
    const auto moved = std::find(where.begin() + static_cast<long>(k) + 1, where.end(), target);
    manager.Apply(new COpSwapMeasures(where[k], &bar, target, &bar));
    SwapOssiaMeasures(manager, where[k], &bar, target, &bar);
    if (moved != where.end()) *moved = where[k];
    where[k] = target;
  }
  return true;
}

void CRelinkModel::Reload() {
  // Has to come first, as the part and line read below depend on the current position.
  m_editor.EnsurePositionCurrent();
  const CPart* part = m_editor.GetCurrentPart();
  const CSystemManager* bars = part ? part->GetSystemManager() : nullptr;
  m_linked.assign(bars ? static_cast<size_t>(bars->GetNormalStaffCount()) : 0, false);
  m_required = 0;
  if (const CSystemLineLayout* line = m_editor.GetCurrentLine()) {
    m_required = line->CountVisibleStaffLines();
    int found = 0;
    for (const auto& staffLine : line->GetStaffLines()) {
      if (found >= m_required) break;
      const auto& measures = staffLine->GetMeasures();
      // A staff line counts only if at least one of its measures is shown; one without measures is
      // passed over too.
      if (std::none_of(measures.begin(), measures.end(),
                       [](const CMeasure* m) { return m && m->IsShown(); }))
        continue;
      ++found;
      const int normal = bars->GetNormalStaffIndex(staffLine->GetStaff());
      if (normal >= 0 && normal < GetStaffCount()) m_linked[static_cast<size_t>(normal)] = true;
    }
  }
  // Starts equal to the required count, so CheckTicked passes until a tick changes.
  m_ticked = m_required;
  m_pending = false;
}

void CRelinkModel::SetLinked(int normalIndex, bool on) {
  if (normalIndex < 0 || normalIndex >= GetStaffCount()) return;
  m_pending = true;
  m_linked[static_cast<size_t>(normalIndex)] = on;
  // Each call must be a real change of the tick: the count moves by one without a look at the old
  // state.
  m_ticked += on ? 1 : -1;
}

std::string CRelinkModel::RowText(int normalIndex) const {
  const CPart* part = m_editor.GetCurrentPart();
  const CStaff* staff = part ? part->GetSystemManager()->GetNormalStaff(normalIndex) : nullptr;
  return staff ? staff->GetDisplayName() + "\t" + staff->GetDisplayShortName() : "\t";
}

uint32_t CRelinkModel::CheckTicked(uint32_t& difference) const {
  // With 3 required and 5 ticked the difference is 2, and the message is the one for too many.
  difference = static_cast<uint32_t>(std::abs(m_ticked - m_required));
  if (m_ticked == m_required) return 0;
  return m_ticked < m_required ? kRelinkTooFewId : kRelinkTooManyId;
}

bool CRelinkModel::Relink(int32_t scope) {
  uint32_t difference = 0;
  m_message.clear();
  if (const uint32_t message = CheckTicked(difference)) {
    m_message = nv::FormatPercentArgs(nv::LoadResString(message), {std::to_string(difference)});
    return false;
  }
  // Cleared only after the count has passed, so a refused attempt leaves the edits pending.
  m_pending = false;
  const CSystemLineLayout* line = m_editor.GetCurrentLine();
  if (!line || !line->GetFirstBar()) return false;
  // Collected in ascending staff order, which RelinkBar needs to keep the measures in order.
  std::vector<int> ticked;
  for (int i = 0; i < GetStaffCount(); ++i)
    if (m_linked[static_cast<size_t>(i)]) ticked.push_back(i);
  // The bars are copied out before the first change, so the loops below do not read the line's
  // layout while measures move.
  std::vector<CSystem*> bars;
  for (const TBarEntry& entry : line->GetBarEntries()) bars.push_back(entry.bar);
  COperationManager& manager = m_editor.GetOperationManager();
  manager.Begin(kRelinkStepId);
  for (CSystem* bar : bars) RelinkBar(manager, *bar, ticked);
  // Beyond the line, the first bar whose number of shown measures does not fit ends the run, and
  // bars already relinked stay so. Within the line such a bar is merely passed over.
  if (scope == kRelinkSystemOn)
    for (CSystem* bar = bars.back()->GetNextSystem(); bar; bar = bar->GetNextSystem())
      if (!RelinkBar(manager, *bar, ticked)) break;
  // A spanner whose ends moved with their measures follows them to their
  // staff; an ossia staff left without a segment goes.
  if (CPart* part = m_editor.GetCurrentPart()) {
    // Runs over a copy of the staff list, so the loop does not depend on the list staying the same
    // during the operations.
    for (CStaff* staff : std::vector<CStaff*>(part->GetSystemManager()->GetStaves()))
      staff->RehomeSpanners(manager);
    part->RemoveUnusedOssiaStaves(manager);
  }
  manager.End();
  m_editor.RefreshPosition();
  return true;
}

bool CRelinkModel::Merge(bool withNext) {
  const CSystemLineLayout* line = m_editor.GetCurrentLine();
  m_message.clear();
  if (!line) return false;
  // The check returns 0 when the merge is possible, otherwise the id of the text that says why
  // not.
  if (const uint32_t message =
          withNext ? line->CheckMergeWithNext() : line->CheckMergeWithPrevious()) {
    m_message = nv::LoadResString(message);
    return false;
  }
  // The pairing below relies on the passed check for a neighbour that exists and has a bar at each
  // index.
  const CSystemLineLayout* other = withNext ? line->GetNextLine(true) : line->GetPreviousLine(true);
  std::vector<std::pair<CSystem*, CSystem*>> pairs;
  for (int i = 0; i < line->GetBarCount(); ++i)
    pairs.emplace_back(line->GetBarEntry(i)->bar, other->GetBarEntry(i)->bar);
  COperationManager& manager = m_editor.GetOperationManager();
  manager.Begin(kMergeStepId);
  bool merged = true;
  // The call stands left of the &&, so the remaining bars are still moved after one has failed.
  for (auto& [bar, target] : pairs) merged = bar->MoveShownMeasuresTo(*target, manager) && merged;
  // A failed merge with the next line is cancelled as a whole. With the previous line the step is
  // ended and kept, though the result is still false.
  if (merged || !withNext) {
    manager.End();
  } else {
    manager.Cancel();
  }
  m_editor.RefreshPosition();
  return merged;
}
