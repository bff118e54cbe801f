#pragma once
// The bracketing of a part's staves worked on as a whole: one entry per
// staff with its bracketing word, edited here and written back as one
// undoable step. The word holds three bracket kinds (barlines drawn through
// the group, square brackets, curly braces), each as a member bit, a first
// bit (the staff opens the group) and a last bit (it closes the group);
// other bits are carried along unchanged.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class COperationManager;
class CPart;
class CStaff;

class TBracketTable {
 public:
  struct TGroupBits {
    uint32_t member;
    uint32_t first;
    uint32_t last;
  };
  static constexpr std::array<TGroupBits, 3> kGroups = {{
      {0x1, 0x2, 0x4},        // barline group
      {0x10, 0x20, 0x40},     // bracket group
      {0x100, 0x200, 0x400},  // brace group
  }};
  struct TEntry {
    CStaff* staff;
    uint32_t flags;
  };

  // One entry per staff of the part, in order, with its present word.
  void BuildFromPart(const CPart& part);
  // An entry for the staff with its present word, at the index.
  void InsertEntry(int index, CStaff* staff);
  // InsertEntry; with a reference staff (the one the new staff was made
  // next to) the new entry joins the reference's groups: those of the entry
  // before it when the reference stands above, else those of the one after.
  void InsertStaffEntry(int index, CStaff* staff, const CStaff* reference);
  // The entry at the index joins the groups of the entry after it.
  void JoinWithNext(int index, const TGroupBits& group);
  // The entry at the index joins the groups of the entry before it.
  void JoinWithPrevious(int index, const TGroupBits& group);
  // Adds the first and last bits that the member bits imply; never clears one.
  void RecomputeGroupEnds();
  // Step "Change bracketing": every staff whose word differs takes the
  // entry's word.
  void ApplyUndoable(COperationManager& manager) const;
  // The shown name of the entry's staff.
  std::string GetStaffName(int index) const;

  const std::vector<TEntry>& GetEntries() const { return m_entries; }
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  uint32_t GetFlags(int index) const;
  void SetFlags(int index, uint32_t flags);

 private:
  // The entry at the index joins the groups of its neighbour (the entry
  // after it for step +1, before it for -1): the neighbour's opening (or
  // closing) bit passes to the new entry.
  void Join(int index, const TGroupBits& group, int step);

  std::vector<TEntry> m_entries;
};
