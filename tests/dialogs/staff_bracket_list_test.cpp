/*
 * Checks the editing of brace, bracket and barline groups, which are packed as small fields into
 * one word per staff. The fixture puts the given words on a new part, loads its table from that
 * part and lends the table to a list; the tests then read the list's edits back from the same
 * table. In a field 3 opens a group, 1 continues it, 5 closes it, 7 is a group of one staff and 0
 * is no group. In hex the last digit holds barlines, the next brackets, the third braces.
 */
#include "dialogs/staff_bracket_list.h"

#include <gtest/gtest.h>

#include "support/score_fixture.h"
#include "support/test_document.h"

namespace {

using L = TStaffBracketList;

class StaffBracketListTest : public nv::test::ScoreTest {
 protected:
  // A table over a part whose staves carry the words.
  TBracketTable& Table(const std::vector<uint32_t>& words) {
    CPart* part = nv::test::AddPart(score(), static_cast<int>(words.size()), 1);
    for (size_t i = 0; i < words.size(); ++i)
      part->GetSystemManager()->GetStaff(static_cast<int>(i))->SetBracketing(words[i]);
    table_.BuildFromPart(*part);
    return table_;
  }
  std::vector<uint32_t> FieldValues(L::Field field) const {
    std::vector<uint32_t> values;
    // The list writes to the table it is given, so this const method reads through a copy.
    TBracketTable copy = table_;
    const L list(copy);
    for (int i = 0; i < list.GetCount(); ++i) values.push_back(list.FieldValue(i, field));
    return values;
  }
  std::vector<uint32_t> Words() const {
    std::vector<uint32_t> words;
    for (const auto& entry : table_.GetEntries()) words.push_back(entry.flags);
    return words;
  }

  TBracketTable table_;
};

using Values = std::vector<uint32_t>;

TEST_F(StaffBracketListTest, SetAndClearSelection) {
  L list(Table(Values(8, 0)));
  list.SetSelection({1, 2, 3}, L::kBraceField);
  EXPECT_EQ(FieldValues(L::kBraceField), (Values{0, 3, 1, 5, 0, 0, 0, 0}));
  list.SetSelection({6}, L::kBracketField);
  EXPECT_EQ(FieldValues(L::kBracketField), (Values{0, 0, 0, 0, 0, 0, 7, 0}));
  // Unselected staves between the selected ones keep their value.
  list.SetSelection({0, 4, 5}, L::kBracketField);
  EXPECT_EQ(FieldValues(L::kBracketField), (Values{3, 0, 0, 0, 1, 5, 7, 0}));
  list.ClearSelection({2, 6}, L::kBracketField);
  // Taking the middle staff out leaves its neighbours at 3 and 5; they do not become groups of
  // one.
  list.ClearSelection({2}, L::kBraceField);
  EXPECT_EQ(FieldValues(L::kBracketField), (Values{3, 0, 0, 0, 1, 5, 0, 0}));
  EXPECT_EQ(FieldValues(L::kBraceField), (Values{0, 3, 0, 5, 0, 0, 0, 0}));
  list.ClearSelectionAll({0, 1});
  EXPECT_EQ(Words()[0], 0u);
  EXPECT_EQ(Words()[1], 0u);
}

TEST_F(StaffBracketListTest, OtherBitsOfTheWordAreKept) {
  L list(Table({0xF008, 0x1000}));
  list.SetSelection({0, 1}, L::kBraceField);
  // Clearing the barline field of 0xF008 keeps the 8, so the field is three bits wide, not the
  // whole digit.
  list.ClearAllBarlines();
  EXPECT_EQ(Words(), (Values{0xF308, 0x1500}));
}

TEST_F(StaffBracketListTest, BreakBarlinesRebuildsEveryBarlineGroup) {
  // Two staves in a bracket with a brace, one alone, two in a bracket.
  L list(Table({0x307 | 0x030, 0x501 | 0x050, 0x005, 0x030, 0x050}));
  list.BreakBarlinesByBrackets();
  EXPECT_EQ(FieldValues(L::kBarlineField), (Values{3, 5, 7, 3, 5}));
}

TEST_F(StaffBracketListTest, ClearAllTakesEveryStaffOutOfItsBarlineGroup) {
  L list(Table({0x033, 0x055, 0x007}));
  list.ClearAllBarlines();
  EXPECT_EQ(FieldValues(L::kBarlineField), (Values{0, 0, 0}));
  EXPECT_EQ(FieldValues(L::kBracketField), (Values{3, 5, 0}));
}

TEST_F(StaffBracketListTest, NormalisingPutsEveryStaffInABarlineGroup) {
  struct Case {
    Values before;
    Values after;
  };
  // Without a group the staves join in one; a lone staff beside a closed group becomes 7, and a
  // group left open, as in 3 1 0 0, runs on to the last staff.
  const Case cases[] = {
      {{0, 0, 0}, {3, 1, 5}},
      {{0, 3, 5, 0}, {7, 3, 5, 7}},
      {{7, 0, 7}, {7, 7, 7}},
      {{3, 1, 0, 0}, {3, 1, 1, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.before));
    L list(Table(c.before));
    list.NormaliseBarlines();
    EXPECT_EQ(FieldValues(L::kBarlineField), c.after);
  }
}

TEST_F(StaffBracketListTest, GroupCheckFindsAndRepairsFaults) {
  struct Case {
    const char* name;
    Values words;
    int fault;
    Values repaired;
  };
  // The number is the first faulty staff, even where two are repaired: in 0x050, 0x010 the stray
  // end becomes 7 and the member after it must then open a group.
  const Case cases[] = {
      {"sound groups", {0x330, 0x550, 0x070}, -1, {0x330, 0x550, 0x070}},
      {"a group never closed passes", {0x030, 0x010}, -1, {0x030, 0x010}},
      {"a member without a start", {0x000, 0x010}, 1, {0x000, 0x030}},
      {"a group of one, then a member", {0x050, 0x010}, 0, {0x070, 0x030}},
      {"a start inside a group", {0x030, 0x030, 0x050}, 1, {0x070, 0x030, 0x050}},
      {"an outsider inside a group", {0x030, 0x000}, 1, {0x070, 0x000}},
      // A bracket opened inside a brace group opens the brace group too.
      {"bracket opens inside a brace", {0x300, 0x130, 0x550}, 1, {0x700, 0x330, 0x550}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    L list(Table(c.words));
    EXPECT_EQ(list.CheckGroups(false), c.fault);
    EXPECT_EQ(Words(), c.words);  // checking changes nothing
    EXPECT_EQ(list.CheckGroups(true), c.fault);
    EXPECT_EQ(Words(), c.repaired);
    EXPECT_EQ(list.CheckGroups(false), -1);
  }
}

}  // namespace
