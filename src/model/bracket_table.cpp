/*
 * Edits a working copy of the staves' bracketing words, so groups can be reshaped without touching
 * a staff until ApplyUndoable writes the words back. BuildFromPart fills the table;
 * InsertStaffEntry adds an entry and lets Join fit it into its neighbour's groups, one bracket
 * kind at a time. Join may change the neighbour's entry as well, so the entries must stand in
 * staff order. The table points at the staves without owning them.
 */
#include "model/bracket_table.h"

#include <algorithm>

#include "history/operation_manager.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "platform/string_ids.h"

void TBracketTable::BuildFromPart(const CPart& part) {
  m_entries.clear();
  if (const CSystemManager* manager = part.GetSystemManager())
    for (CStaff* staff : manager->GetStaves()) m_entries.push_back({staff, staff->GetBracketing()});
}

// An index below 0 inserts at the front, one past the end appends.
void TBracketTable::InsertEntry(int index, CStaff* staff) {
  if (!staff) return;
  const int at = std::clamp(index, 0, GetCount());
  m_entries.insert(m_entries.begin() + at, {staff, staff->GetBracketing()});
}

void TBracketTable::InsertStaffEntry(int index, CStaff* staff, const CStaff* reference) {
  InsertEntry(index, staff);
  if (!reference || !staff) return;
  // Finds the entry just inserted: index 9 in a table of 3 went to place 3, and with 4 entries now
  // the clamp gives 3 again.
  const int at = std::clamp(index, 0, GetCount() - 1);
  const bool referenceAbove = reference->GetIndex() < staff->GetIndex();
  for (const TGroupBits& group : kGroups) {
    if (referenceAbove)
      JoinWithPrevious(at, group);
    else
      JoinWithNext(at, group);
  }
}

// The 0 for an index outside the table reads as a staff in no group, which RecomputeGroupEnds
// relies on at both ends.
uint32_t TBracketTable::GetFlags(int index) const {
  return index >= 0 && index < GetCount() ? m_entries[static_cast<size_t>(index)].flags : 0;
}

void TBracketTable::SetFlags(int index, uint32_t flags) {
  if (index >= 0 && index < GetCount()) m_entries[static_cast<size_t>(index)].flags = flags;
}

void TBracketTable::JoinWithNext(int index, const TGroupBits& group) {
  Join(index, group, +1);
}

void TBracketTable::JoinWithPrevious(int index, const TGroupBits& group) {
  Join(index, group, -1);
}

void TBracketTable::Join(int index, const TGroupBits& group, int step) {
  if (index < 0 || index >= GetCount()) return;
  TEntry& entry = m_entries[static_cast<size_t>(index)];
  uint32_t& n = entry.flags;
  // No neighbour counts as one outside every group.
  uint32_t none = 0;
  const int at = index + step;
  uint32_t& neighbour =
      at >= 0 && at < GetCount() ? m_entries[static_cast<size_t>(at)].flags : none;
  // The bit by which the neighbour ends the group on the new entry's side.
  const uint32_t end = step > 0 ? group.first : group.last;
  if (!(neighbour & group.member)) {
    n &= ~(group.member | group.first | group.last);
    return;
  }
  n &= ~(group.first | group.last);
  const bool neighbourEnds = (neighbour & end) != 0;
  if (entry.staff && !entry.staff->IsNormal()) {
    // An ossia staff beyond a group's end stays outside it; only a barline
    // group gives it a group of its own.
    if (!neighbourEnds)
      n |= group.member;
    else if (group.member == kGroups[0].member)
      n |= group.member | group.first | group.last;
    return;
  }
  n |= group.member;
  // The group's end moves outwards to the new entry. Joining the entry before it, with word 0x5
  // (member, last), leaves that one 0x1 and gives the new entry 0x5; a neighbour with 0x1 is
  // inside the group and stays unchanged.
  if (neighbourEnds) {
    neighbour &= ~end;
    n |= end;
  }
}

void TBracketTable::RecomputeGroupEnds() {
  for (const TGroupBits& group : kGroups) {
    for (int i = 0; i < GetCount(); ++i) {
      uint32_t& d = m_entries[static_cast<size_t>(i)].flags;
      if (!(d & group.member)) continue;
      const uint32_t p = GetFlags(i - 1);
      const uint32_t n = GetFlags(i + 1);
      // A border marked on one side is completed on the other. Words 0x1, 0x1, 0x1 become 0x3,
      // 0x1, 0x5, while 0x1, 0x3 become two groups, 0x7 and 0x7.
      if (!(p & group.member) || (p & group.last)) d |= group.first;
      if (!(n & group.member) || (n & group.first)) d |= group.last;
    }
  }
}

void TBracketTable::ApplyUndoable(COperationManager& manager) const {
  manager.Begin(IDS_CHANGE_BRACKETING);
  for (const TEntry& entry : m_entries)
    if (entry.staff && entry.staff->GetBracketing() != entry.flags)
      entry.staff->SetBracketingUndoable(manager, entry.flags);
  manager.End();
}

std::string TBracketTable::GetStaffName(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  const CStaff* staff = m_entries[static_cast<size_t>(index)].staff;
  return staff ? staff->GetDisplayName() : std::string();
}
