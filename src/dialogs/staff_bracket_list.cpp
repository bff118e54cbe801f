/*
 * Sets, clears, rebuilds and repairs the barline, bracket and brace groups kept in a bracket
 * table. A group field of a staff's word is translated to a small value (1 member, 2 first, 4
 * last), changed there and translated back, with SetField as the single writer. The table is held
 * by reference, so a change is in it at once, and the rebuilding and checking passes run from the
 * first staff down because they look back at the staff before.
 */
#include "dialogs/staff_bracket_list.h"

namespace {

constexpr uint32_t kBracketGroupsMembers = 0x110;  // the bracket and the brace member bits
constexpr uint32_t kBracketGroupsFirsts = 0x220;

const TBracketTable::TGroupBits& BitsOf(TStaffBracketList::Field field) {
  // The enum value is the index into the table's groups, so the two orders must agree.
  return TBracketTable::kGroups[static_cast<size_t>(field)];
}

uint32_t FieldMask(TStaffBracketList::Field field) {
  const TBracketTable::TGroupBits& bits = BitsOf(field);
  return bits.member | bits.first | bits.last;
}

// The field's value (1 member, 2 first, 4 last) within a whole word.
uint32_t ValueOf(uint32_t word, TStaffBracketList::Field field) {
  const TBracketTable::TGroupBits& bits = BitsOf(field);
  return ((word & bits.member) ? 1u : 0u) | ((word & bits.first) ? 2u : 0u) |
         ((word & bits.last) ? 4u : 0u);
}

uint32_t WordOf(uint32_t value, TStaffBracketList::Field field) {
  const TBracketTable::TGroupBits& bits = BitsOf(field);
  return ((value & 1u) ? bits.member : 0u) | ((value & 2u) ? bits.first : 0u) |
         ((value & 4u) ? bits.last : 0u);
}

}  // namespace

uint32_t TStaffBracketList::FieldValue(int staff, Field field) const {
  return ValueOf(m_table.GetFlags(staff), field);
}

void TStaffBracketList::SetField(int staff, Field field, uint32_t value) {
  if (staff < 0 || staff >= GetCount()) return;
  // Just the bits of this field are replaced; the rest of the staff's word stays as it was.
  m_table.SetFlags(staff, (m_table.GetFlags(staff) & ~FieldMask(field)) | WordOf(value, field));
}

void TStaffBracketList::SetSelection(const std::vector<int>& selected, Field field) {
  if (selected.empty()) return;
  if (selected.size() == 1) return SetField(selected.front(), field, kAlone);
  // The staves become members first and the ends are written over: staves 2, 3 and 4 go from 1, 1,
  // 1 to 3, 1, 5. The ends are the front and back of the list, hence the ascending order.
  for (int staff : selected) SetField(staff, field, kInside);
  SetField(selected.front(), field, kFirst);
  SetField(selected.back(), field, kLast);
}

void TStaffBracketList::ClearSelection(const std::vector<int>& selected, Field field) {
  for (int staff : selected) SetField(staff, field, 0);
}

void TStaffBracketList::ClearSelectionAll(const std::vector<int>& selected) {
  for (int staff : selected) {
    SetField(staff, kBracketField, 0);
    SetField(staff, kBraceField, 0);
    SetField(staff, kBarlineField, 0);
  }
}

void TStaffBracketList::ClearAllBarlines() {
  for (int staff = 0; staff < GetCount(); ++staff) SetField(staff, kBarlineField, 0);
}

void TStaffBracketList::BreakBarlinesByBrackets() {
  for (int staff = 0; staff < GetCount(); ++staff) {
    const uint32_t word = m_table.GetFlags(staff);
    // The first staff opens a group too: every group has a first staff.
    const bool starts =
        staff == 0 ||
        (word & kBracketGroupsMembers) != (m_table.GetFlags(staff - 1) & kBracketGroupsMembers) ||
        (word & kBracketGroupsFirsts) != 0;
    SetField(staff, kBarlineField, starts ? kFirst : kInside);
    // The end of a group is known only when the next one starts, so the staff before is closed
    // afterwards. With staves 0 and 1 in a bracket and staff 2 outside it, the values end as 3, 5,
    // 7.
    if (starts && staff > 0)
      SetField(staff - 1, kBarlineField, FieldValue(staff - 1, kBarlineField) | 4u);
  }
  if (GetCount() > 0)
    SetField(GetCount() - 1, kBarlineField, FieldValue(GetCount() - 1, kBarlineField) | 4u);
}

void TStaffBracketList::NormaliseBarlines() {
  for (int staff = 0; staff < GetCount(); ++staff) {
    uint32_t value = FieldValue(staff, kBarlineField);
    const uint32_t previous = staff > 0 ? FieldValue(staff - 1, kBarlineField) : 0;
    if (value == kFirst || value == kAlone) {
      if (previous & 1u) SetField(staff - 1, kBarlineField, previous | 4u);
    } else if (value == 0 || value == kInside || value == kLast) {
      value |= 1u;
      // A staff joins the group above unless there is none or it is closed; values 0, 0, 3, 5, 0
      // end as 3, 5, 3, 5, 7.
      if (staff == 0 || !(previous & 1u) || (previous & 4u)) value |= 2u;
      SetField(staff, kBarlineField, value);
    }
  }
  const int last = GetCount() - 1;
  if (last >= 0 && (FieldValue(last, kBarlineField) & 1u))
    SetField(last, kBarlineField, FieldValue(last, kBarlineField) | 4u);
}

bool TStaffBracketList::CheckField(int staff, Field field, bool& inside, bool repair) {
  const uint32_t value = FieldValue(staff, field);
  const auto closePrevious = [&] {
    if (staff > 0) SetField(staff - 1, field, FieldValue(staff - 1, field) | 4u);
  };
  switch (value) {
    case kInside:
      if (inside) return true;
      if (repair) SetField(staff, field, value | 2u);
      inside = true;
      return false;
    case kFirst:
      if (!inside) {
        inside = true;
        return true;
      }
      // A first within an open group closes the old group one staff earlier; inside stays true
      // because the new group is open now.
      if (repair) closePrevious();
      return false;
    case kLast:
      if (inside) {
        inside = false;
        return true;
      }
      // A last without a first turns into a group of one: 5 | 2 = 7.
      if (repair) SetField(staff, field, value | 2u);
      return false;
    case 0:
    case kAlone:
      if (!inside) return true;
      if (repair) closePrevious();
      inside = false;
      return false;
    default: return true;  // not a valid value: drawn as nothing, left alone
  }
}

int TStaffBracketList::CheckGroups(bool repair) {
  bool insideBracket = false;
  bool insideBrace = false;
  int firstFault = -1;
  const auto fault = [&](int staff) {
    if (firstFault < 0) firstFault = staff;
    return !repair;  // check mode stops at the first fault
  };
  for (int staff = 0; staff < GetCount(); ++staff) {
    if (!CheckField(staff, kBracketField, insideBracket, repair) && fault(staff)) break;
    const uint32_t bracket = FieldValue(staff, kBracketField);
    const uint32_t brace = FieldValue(staff, kBraceField);
    // A bracket opening or closing inside a brace group opens or closes
    // the brace group with it.
    if (insideBrace && (bracket & 3u) == 3u && !(brace & 2u)) {
      if (repair) SetField(staff, kBraceField, brace | 2u);
      if (fault(staff)) break;
    }
    // The brace is read again because the step above may have just given it the first bit.
    if (insideBrace && (bracket & 5u) == 5u && !(FieldValue(staff, kBraceField) & 4u)) {
      if (repair) SetField(staff, kBraceField, FieldValue(staff, kBraceField) | 4u);
      if (fault(staff)) break;
    }
    // The brace is checked after these additions, so a first bit added inside an open group makes
    // CheckField close that group on the staff before.
    if (!CheckField(staff, kBraceField, insideBrace, repair) && fault(staff)) break;
  }
  return firstFault;
}
