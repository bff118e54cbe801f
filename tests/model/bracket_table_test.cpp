/*
 * Checks a table of per-staff bracket words: how it is built from a part, edited and written back.
 * The cases treat a word as one hex digit per kind of group, with bit 1 for a member, 2 for the
 * first staff of a group and 4 for the last, so 7 is a group of one staff. The tests build a part
 * with chosen words, fill a table from it, run a table operation and compare the flags in staff
 * order. The undo test also follows the words back into the staves.
 */
#include "model/bracket_table.h"

#include <gtest/gtest.h>

#include "history/operation.h"
#include "support/score_fixture.h"
#include "support/test_document.h"

namespace {

class BracketTableTest : public nv::test::ScoreTest {
 protected:
  // A part whose staves have the given kinds and words.
  CPart* MakePart(const std::vector<int32_t>& kinds, const std::vector<uint32_t>& words) {
    CPart* part = nv::test::AddPart(score(), kinds, 1);
    // Staves past the end of words keep the word they were created with, so an empty list leaves
    // the part as AddPart made it.
    for (size_t i = 0; i < words.size(); ++i)
      part->GetSystemManager()->GetStaff(static_cast<int>(i))->SetBracketing(words[i]);
    return part;
  }
  static std::vector<uint32_t> Flags(const TBracketTable& table) {
    std::vector<uint32_t> flags;
    for (const auto& entry : table.GetEntries()) flags.push_back(entry.flags);
    return flags;
  }
};

TEST_F(BracketTableTest, NewStavesJoinTheirReferencesGroups) {
  struct Case {
    const char* name;
    std::vector<uint32_t> words;  // of the staves there before
    int32_t kind;                 // of the new staff
    uint32_t word;                // the new staff's own word
    int index;                    // where it goes
    int reference;                // index of the reference staff before
    std::vector<uint32_t> expected;
  };
  // In the first case the new last staff takes bit 4 over from its reference: 0x507 becomes 0x103
  // and the new staff gets 0x505. The low digit splits the same way, 7 into 3 and 5. An ossia
  // keeps its own low digit 7 and gains just the member bit inside a group, 0x017.
  const Case cases[] = {
      {"normal staff below the last of a brace group",
       {0x307, 0x507},
       0,
       0x007,
       2,
       1,
       {0x307, 0x103, 0x505}},
      {"normal staff above the first of a brace group",
       {0x307, 0x507},
       0,
       0x007,
       0,
       0,
       {0x303, 0x105, 0x507}},
      {"ossia above the first of a bracket group",
       {0x037, 0x057},
       1,
       0x007,
       0,
       0,
       {0x007, 0x037, 0x057}},
      {"ossia below inside a bracket group", {0x037, 0x057}, 2, 0x007, 1, 0, {0x037, 0x017, 0x057}},
      {"next to a staff outside every group", {0x000}, 0, 0x777, 1, 0, {0x000, 0x000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPart* part = MakePart(std::vector<int32_t>(c.words.size(), 0), c.words);
    CSystemManager& m = *part->GetSystemManager();
    TBracketTable table;
    table.BuildFromPart(*part);
    // The reference index counts staves before the insertion, so the pointer must be fetched
    // before InsertStaff shifts them.
    CStaff* reference = m.GetStaff(c.reference);
    CStaff* added = m.InsertStaff(0, c.kind, c.index);
    added->SetBracketing(c.word);
    table.InsertStaffEntry(c.index, added, reference);
    EXPECT_EQ(Flags(table), c.expected);
  }
}

TEST_F(BracketTableTest, GroupEndsFollowTheMemberBits) {
  struct Case {
    std::vector<uint32_t> words;
    std::vector<uint32_t> expected;
  };
  // In the second row a staff without the member bit parts its neighbours, so both become groups
  // of one, 1 into 7. In the last row 0x002 lacks the member bit and gains nothing.
  const Case cases[] = {
      {{0x010, 0x010, 0x010}, {0x030, 0x010, 0x050}},
      {{0x001, 0x000, 0x001}, {0x007, 0x000, 0x007}},
      // Two groups meeting: the last of one, the first of the next.
      {{0x100, 0x500, 0x300, 0x100}, {0x300, 0x500, 0x300, 0x500}},
      // Bits are only ever added.
      {{0x002, 0x011}, {0x002, 0x077}},
  };
  for (const Case& c : cases) {
    TBracketTable table;
    table.BuildFromPart(*MakePart(std::vector<int32_t>(c.words.size(), 0), c.words));
    table.RecomputeGroupEnds();
    EXPECT_EQ(Flags(table), c.expected);
  }
}

TEST_F(BracketTableTest, ApplyingRecordsOneAtomPerChangedStaffInItsOwnStep) {
  CPart* part = MakePart({0, 0, 0}, {0x7, 0x7, 0x7});
  TBracketTable table;
  table.BuildFromPart(*part);
  COperationManager& manager = *doc.GetOperationManager();
  manager.Begin(1);
  table.ApplyUndoable(manager);
  // The table still equals the staves, so the outer step gets no atom.
  EXPECT_EQ(manager.GetOpenStep()->GetCount(), 0);
  EXPECT_EQ(manager.GetDepth(), 1);  // its own nested step was closed again
  table.SetFlags(1, 0x307);
  table.SetFlags(2, 0x507);
  table.ApplyUndoable(manager);
  // Staves 1 and 2 differ from the table and staff 0 does not, hence two atoms.
  EXPECT_EQ(manager.GetOpenStep()->GetCount(), 2);
  manager.End();
  EXPECT_EQ(part->GetSystemManager()->GetStaff(2)->GetBracketing(), 0x507u);
  doc.GetUndoHistory().Undo();
  EXPECT_EQ(part->GetSystemManager()->GetStaff(2)->GetBracketing(), 0x7u);
}

TEST_F(BracketTableTest, StaffNamesForTheDialog) {
  CPart* part = MakePart({0, 1, 2}, {});
  part->GetSystemManager()->GetStaff(0)->SetName("Violin");
  TBracketTable table;
  table.BuildFromPart(*part);
  EXPECT_EQ(table.GetStaffName(0), "Violin");
  EXPECT_EQ(table.GetStaffName(1), "Ossia (top)");
  EXPECT_EQ(table.GetStaffName(2), "Ossia (bottom)");
  // Index 3 is one past the last entry and yields an empty name.
  EXPECT_EQ(table.GetStaffName(3), "");
}

}  // namespace
