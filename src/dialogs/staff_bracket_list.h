#pragma once
// The bracketing dialog's rules over the part's bracketing table: groups
// set and cleared over a selection of staves, the barline groups rebuilt
// from the brackets or normalised, and the check (or repair) of the
// bracket and brace groups.
#include <cstdint>
#include <string>
#include <vector>

#include "model/bracket_table.h"

class TStaffBracketList {
 public:
  // The three fields of a staff's word, as the table's groups.
  enum Field { kBarlineField = 0, kBracketField = 1, kBraceField = 2 };
  // Field values: inside a group, its first staff, its last, a group of one.
  static constexpr uint32_t kInside = 1, kFirst = 3, kLast = 5, kAlone = 7;

  explicit TStaffBracketList(TBracketTable& table) : m_table(table) {}

  int GetCount() const { return m_table.GetCount(); }
  uint32_t FieldValue(int staff, Field field) const;
  std::string StaffName(int staff) const { return m_table.GetStaffName(staff); }

  // The selected staves (ascending indices) become one group of the field.
  void SetSelection(const std::vector<int>& selected, Field field);
  // The selected staves leave the field's groups.
  void ClearSelection(const std::vector<int>& selected, Field field);
  // The selected staves leave every group.
  void ClearSelectionAll(const std::vector<int>& selected);
  // Every staff leaves its barline group.
  void ClearAllBarlines();
  // Barlines run through each bracket or brace group and break between.
  void BreakBarlinesByBrackets();
  // Every staff ends up in one barline group; runs of ungrouped staves
  // form one group each.
  void NormaliseBarlines();
  // One pass over the bracket and brace groups: the index of the first
  // faulty staff (-1 for none); with repair, mends every fault on the way.
  int CheckGroups(bool repair);

 private:
  void SetField(int staff, Field field, uint32_t value);
  // The table row of one field (the bracket or the brace group) checked
  // against the inside flag; false on a fault.
  bool CheckField(int staff, Field field, bool& inside, bool repair);

  TBracketTable& m_table;
};
