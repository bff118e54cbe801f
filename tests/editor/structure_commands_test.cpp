// The commands that insert and remove lines of bars, staves and parts:
// each is one undo step that undo and redo give back byte for byte, also
// where chunks share a position; and what each does to the structure.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editor/system_staff_commands.h"
#include "editor_command_fixture.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/ossia_chunk.h"
#include "notation/time_signature_chunk.h"

namespace {

using nv::test::AddChord;
using nv::test::AddClef;

// Nine bars in three lines of two normal staves, a third staff shown only
// in the middle line; the first bar opens with 3/4, two sharps and a bass
// clef, and the middle line holds a clef and a two-voice event at one
// position.
class StructureCommands : public nv::test::EditorCommandTest {
 public:
  // The order matters: staff 2 needs its measures before they can be shown or hidden, and the
  // layout runs last, over the finished music and the second part. The clef and both voices at
  // 0x1000 in bar 4 are the chunks sharing a position whose order undo has to restore.
  StructureCommands() {
    part = MakePart(2, std::vector<int32_t>(9, 21000));
    CSystemManager& m = *part->GetSystemManager();
    m.InsertStaff(0, CStaff::kNormal, 2)->CreateMeasuresForAllBars();
    for (int bar = 0; bar < 9; ++bar) M(bar, 2).SetShown(bar >= 3 && bar <= 5);
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    m.GetSystem(0)->ChangeTimeSignature(direct, 3, 4);
    M(0, 0).ChangeKeySignature(direct, 2, CKeySignatureChunk::kSharps, false);
    AddClef(M(0, 0), 0, CClefChunk::kBass);
    AddClef(M(4, 1), 0x1000, CClefChunk::kAlto);
    AddChord(direct, M(4, 1), 0x1000, 0, 5, {{4}});
    AddChord(direct, M(4, 1), 0x1000, 1, 5, {{1}});
    other = nv::test::AddPart(score(), 1, 2);
    RelayoutAll();
  }
  // Resolved anew on each call by the index in the part. After a line is inserted in front, M(0,
  // 0) is therefore the new bar and M(1, 0) the one that used to open the part.
  CMeasure& M(int bar, int staff) {
    return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  int BarCount() const { return part->GetSystemManager()->GetSystemCount(); }
  // The current position at a line of the first page and a staff line of it.
  TStructurePosition At(int line, int staffLine) {
    // Both indexes count from 0 and are not range-checked, so the line and staff line must exist.
    // The result points into the present layout; take a new one after each change and do not keep
    // it.
    const CScorePageLayout* page = Pages(*part)[0].get();
    CSystemLineLayout* l = page->GetLines()[static_cast<size_t>(line)].get();
    return {part, page, l, l->GetStaffLines()[static_cast<size_t>(staffLine)].get()};
  }

  CPart* part = nullptr;
  CPart* other = nullptr;
};

TEST_F(StructureCommands, EachIsOneStepThatUndoAndRedoGiveBack) {
  ASSERT_EQ(LineStarts(*part), (std::vector<std::vector<int>>{{0, 3, 6}}));
  struct Case {
    const char* name;
    std::function<void(StructureCommands&)> command;
  };
  const Case cases[] = {
      {"a line inserted below",
       [](StructureCommands& t) { EXPECT_TRUE(InsertSystemBelow(t.manager(), t.At(1, 0))); }},
      {"a line inserted above the first",
       [](StructureCommands& t) { EXPECT_TRUE(InsertSystemAbove(t.manager(), t.At(0, 0))); }},
      {"a line inserted above another",
       [](StructureCommands& t) { EXPECT_TRUE(InsertSystemAbove(t.manager(), t.At(1, 1))); }},
      {"the middle line removed",
       [](StructureCommands& t) { EXPECT_TRUE(RemoveSystemLine(t.manager(), t.At(1, 0))); }},
      {"the first line removed",
       [](StructureCommands& t) { EXPECT_TRUE(RemoveSystemLine(t.manager(), t.At(0, 0))); }},
      {"a staff inserted above",
       [](StructureCommands& t) {
         EXPECT_TRUE(InsertStaffNextTo(t.manager(), t.At(1, 1), false));
       }},
      {"a staff inserted below",
       [](StructureCommands& t) { EXPECT_TRUE(InsertStaffNextTo(t.manager(), t.At(1, 1), true)); }},
      {"a staff removed from its line",
       [](StructureCommands& t) { EXPECT_TRUE(RemoveCurrentStaff(t.manager(), t.At(1, 1))); }},
      {"a staff shown in one line only removed from the part",
       [](StructureCommands& t) { EXPECT_TRUE(RemoveCurrentStaff(t.manager(), t.At(1, 2))); }},
      {"the part removed",
       [](StructureCommands& t) { EXPECT_EQ(RemovePart(t.manager(), t.score(), *t.part), 0); }},
  };
  // The check leaves its command undone, so each case starts from the same nine bars. At is called
  // within the command itself and thus reads the layout of that moment.
  for (const Case& c : cases) CheckOneStep(c.name, [&] { c.command(*this); });
}

TEST_F(StructureCommands, InsertingAboveTheFirstLineMovesTheOpeningSigns) {
  ASSERT_TRUE(InsertSystemAbove(manager(), At(0, 0)));
  // One bar is added, not three: nine become ten, the new bar takes index 0 and the old opening
  // bar moves to index 1.
  ASSERT_EQ(BarCount(), 10);
  CSystem* opening = part->GetSystemManager()->GetSystem(0);
  CSystem* former = part->GetSystemManager()->GetSystem(1);
  EXPECT_TRUE(opening->OwnsTimeSignature());
  EXPECT_FALSE(former->OwnsTimeSignature());
  EXPECT_EQ(opening->GetTimeSignature()->GetNumerator(), 3);
  // The time signature hangs on the bar, while key and clef hang on the staff's measure, so each
  // is looked up in its own place. All three must have left the former opening bar, or the signs
  // would stand twice.
  EXPECT_TRUE(M(0, 0).OwnsKeySignature());
  EXPECT_EQ(M(0, 0).GetKeySignature()->GetCount(), 2);
  EXPECT_FALSE(M(1, 0).OwnsKeySignature());
  ASSERT_NE(M(0, 0).GetClefAtStart(), nullptr);
  EXPECT_EQ(M(0, 0).GetClefAtStart()->GetKind(), CClefChunk::kBass);
  EXPECT_EQ(M(1, 0).GetClefAtStart(), nullptr);
  // Its staves show as in the bar it stands before.
  EXPECT_TRUE(M(0, 0).IsShown());
  EXPECT_TRUE(M(0, 1).IsShown());
  EXPECT_FALSE(M(0, 2).IsShown());
  // As wide as the page's text, so that it stands on a line of its own.
  EXPECT_EQ(opening->GetStoredWidth(), Pages(*part)[0]->GetPrintableWidth());
  EXPECT_EQ(LineStarts(*part)[0].front(), 0);
  // The second line starts at bar 1, which leaves bar 0 alone on the first line.
  EXPECT_EQ(LineStarts(*part)[0][1], 1);
}

TEST_F(StructureCommands, RemovingALineHoldingEveryBarLeavesOneEmptyBar) {
  CPart* single = MakePart(1, {9000, 9000, 9000});
  CSystemManager& m = *single->GetSystemManager();
  // A width unlike the other two tells which bar the remaining one takes after: 7000 can only come
  // from the last bar, where 9000 would mean one of the others. The layout has to run after this
  // and the chord, before the page is read.
  m.GetSystem(2)->SetWidth(7000);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  AddChord(direct, *m.GetSystem(2)->GetMeasure(0), 0x2000, 0, 4, {{3}});
  RelayoutAll();
  const CScorePageLayout* page = Pages(*single)[0].get();
  ASSERT_EQ(page->GetLines().size(), 1u);
  CSystemLineLayout* line = page->GetLines()[0].get();
  CheckOneStep("every bar", [&] {
    // The staff line is null because this command works on a whole line of bars.
    EXPECT_TRUE(RemoveSystemLine(manager(), {single, page, line, nullptr}));
    // Looked at within the step, while the three bars are gone. Bar 2 held a chord, so the check
    // that the bar is empty also shows that no music stays behind.
    ASSERT_EQ(m.GetSystemCount(), 1);
    EXPECT_TRUE(m.GetSystem(0)->IsEmpty());
    EXPECT_EQ(m.GetSystem(0)->GetStoredWidth(), 7000);
  });
}

TEST_F(StructureCommands, StaffRemovalHidesInTheLineOrDeletesTheStaff) {
  EXPECT_EQ(At(1, 0).line->CountVisibleStaffLines(), 3);
  EXPECT_TRUE(CanRemoveStaff(At(1, 0).line));
  // The same command has two outcomes, chosen by whether the staff is shown outside the line.
  // Staff 1 is, so its measures in bars 3 to 5 are emptied and hidden, and the staff itself stays
  // in the part.
  ASSERT_TRUE(RemoveCurrentStaff(manager(), At(1, 1)));
  // Staff 1 holds music elsewhere: only its measures in the line go.
  EXPECT_EQ(part->GetSystemManager()->GetStaffCount(), 3);
  EXPECT_FALSE(M(4, 1).IsShown());
  EXPECT_TRUE(M(4, 1).IsEmpty());
  EXPECT_TRUE(M(0, 1).IsShown());
  ASSERT_TRUE(RemoveCurrentStaff(manager(), At(1, 1)));
  // Staff 2 shows nowhere else: it goes from the part.
  EXPECT_EQ(part->GetSystemManager()->GetStaffCount(), 2);
  EXPECT_EQ(At(1, 0).line->CountVisibleStaffLines(), 1);
  // The last visible staff of a line cannot be removed, and a null line is answered with false.
  EXPECT_FALSE(CanRemoveStaff(At(1, 0).line));
  EXPECT_FALSE(CanRemoveStaff(nullptr));
}

TEST_F(StructureCommands, TheOnlyPartStaysAndTheOneBeforeBecomesCurrent) {
  // The result is the index of the part that is current afterwards. The part at index 1 goes, so
  // the one before it, index 0, takes over.
  EXPECT_EQ(RemovePart(manager(), score(), *other), 0);
  EXPECT_EQ(score().GetPartCount(), 1);
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  // -1 is the refusal to remove the only part; the part and the step count stay as they were.
  EXPECT_EQ(RemovePart(manager(), score(), *part), -1);
  EXPECT_EQ(score().GetPartCount(), 1);
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps);
}

TEST_F(StructureCommands, EmptyLinesAppendedShareTheirWidthEvenly) {
  CheckOneStep("two lines of four bars", [&] {
    manager().Begin(1);
    // The arguments are the number of lines and the bars in each: 2 x 4 = 8 bars on top of 9 make
    // 17. The call is made inside an operation that the caller opens and closes.
    part->AddEmptySystems(manager(), 2, 4);
    manager().End();
  });
  manager().Begin(1);
  part->AddEmptySystems(manager(), 2, 4);
  manager().End();
  ASSERT_EQ(BarCount(), 17);
  std::vector<std::vector<CSystem*>> lines = GetPartPages(*part)->GetLineBars();
  ASSERT_GE(lines.size(), 2u);
  const std::vector<CSystem*>& last = lines.back();
  const std::vector<CSystem*>& before = lines[lines.size() - 2];
  ASSERT_EQ(last.size(), 4u);
  ASSERT_EQ(before.size(), 4u);
  // The old bars have indexes 0 to 8, so the first of the two new lines starting at 9 shows that
  // the added bars did not fill up an old line.
  EXPECT_EQ(before.front()->GetIndex(), 9);
  // Staff 2 is hidden in the new bars, as it is in the line before them. The width is a quarter of
  // the line's content width in whole numbers, so a remainder of up to 3 units is left over.
  for (const CSystem* bar : last) {
    EXPECT_EQ(bar->GetStoredWidth(), last.front()->GetStoredWidth());
    EXPECT_TRUE(bar->GetMeasure(1)->IsShown());
    EXPECT_FALSE(bar->GetMeasure(2)->IsShown());
  }
  EXPECT_EQ(last.front()->GetStoredWidth(),
            GetPartPages(*part)->GetContentWidthOfBar(last.front()) / 4);
  // A count of 0 still makes one bar per line.
  manager().Begin(1);
  // One line with 0 bars is taken as one line with 1 bar, from 17 to 18.
  part->AddEmptySystems(manager(), 1, 0);
  manager().End();
  EXPECT_EQ(BarCount(), 18);
}

TEST_F(StructureCommands, EveryBarOfALineAfterTheFirstLooksLikeTheBarAfterTheLine) {
  CSystemManager& m = *part->GetSystemManager();
  // Each bar gets a value of its own, 100 times its index, so that a value found later names the
  // bar it came from.
  for (int bar = 0; bar < 9; ++bar)
    m.GetSystem(bar)->SetParam(CSystem::kParamLeftIndent, 100 * bar);
  RelayoutAll();
  CheckOneStep("propagated", [&] {
    manager().Begin(1);
    part->PropagateLineBarParams(manager());
    manager().End();
  });
  manager().Begin(1);
  part->PropagateLineBarParams(manager());
  manager().End();
  // Lines 0-2, 3-5 and 6-8: the first bars keep theirs, the last line
  // takes its own first bar's.
  const int expected[] = {0, 300, 300, 300, 600, 600, 600, 600, 600};
  // Bars 1 and 2 take 300 from bar 3, bars 4 and 5 take 600 from bar 6. Bars 7 and 8 have no line
  // after them and take 600 from bar 6, the start of their own line.
  for (int bar = 0; bar < 9; ++bar)
    EXPECT_EQ(m.GetSystem(bar)->GetParam(CSystem::kParamLeftIndent), expected[bar]) << bar;
}

TEST_F(StructureCommands, AnOssiaStaffGoesWithItsLastSpan) {
  CPart* withOssia = MakePart(1, std::vector<int32_t>(6, 21000));
  CSystemManager& m = *withOssia->GetSystemManager();
  // Inserted at index 0, the ossia staff stands above and pushes the normal staff to index 1.
  m.InsertStaff(0, CStaff::kOssiaAbove, 0)->CreateMeasuresForAllBars();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  for (int bar = 0; bar < 6; ++bar) {
    CMeasure* ossia = m.GetSystem(bar)->GetMeasure(0);
    // Bar 4 stays without an ossia between bars 3 and 5, which keeps the two spans apart as two
    // ranges.
    ossia->SetShown(bar == 3 || bar == 5);
    if (ossia->IsShown()) ASSERT_TRUE(CreateOssiaWithUndo(direct, ossia, 0, ossia, 0x8000));
  }
  RelayoutAll();
  // The second line holds bars 3 to 5, each ossia span under one bar.
  auto at = [&] {
    const CScorePageLayout* page = Pages(*withOssia)[0].get();
    CSystemLineLayout* line = page->GetLines()[1].get();
    CStaffLineLayout* ossia = line->GetStaffLines()[0].get();
    // The ossia ranges are read from the staff line after its display list has been built, so each
    // new position builds the list first.
    ossia->BuildDisplayList(line->GetBarEntries(), false);
    return TStructurePosition{withOssia, page, line, ossia};
  };
  ASSERT_TRUE(IsOssiaStaffLine(at().staffLine));
  EXPECT_FALSE(IsOssiaStaffLine(at().line->GetStaffLines()[1].get()));
  const auto middleOf = [](const CStaffLineLayout::TOssiaRange& r) {
    return (r.left + r.right) / 2;
  };
  ASSERT_EQ(at().staffLine->GetOssiaRanges().size(), 2u);
  const int32_t first = middleOf(at().staffLine->GetOssiaRanges()[0]);
  // Ten units right of the first range lies in the gap over bar 4, where no span can be hit.
  const int32_t between = at().staffLine->GetOssiaRanges()[0].right + 10;
  // Nothing under the point: no step.
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  EXPECT_FALSE(RemoveOssiaAt(manager(), at(), between));
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps);
  CheckOneStep("one of two spans", [&] { EXPECT_TRUE(RemoveOssiaAt(manager(), at(), first)); });
  // The check above ended with an undo, so the span is removed once more, this time to stay. The
  // span in bar 5 remains, and with it the staff: the count is still 2.
  ASSERT_TRUE(RemoveOssiaAt(manager(), at(), first));
  EXPECT_EQ(m.GetStaffCount(), 2);
  RelayoutAll();
  // Only one range is left after the new layout, so index 0 is now the span of bar 5. Removing it
  // takes the whole staff along, and the normal staff remains alone.
  const int32_t last = middleOf(at().staffLine->GetOssiaRanges()[0]);
  CheckOneStep("the last span", [&] {
    EXPECT_TRUE(RemoveOssiaAt(manager(), at(), last));
    EXPECT_EQ(m.GetStaffCount(), 1);
  });
}

}  // namespace
