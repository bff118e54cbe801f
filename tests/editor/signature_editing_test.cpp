// The palette clicks for time and key signatures, clefs, barlines, ties and
// the tempo band: each edit is one undo step that undo and redo give back
// byte for byte, and what each tool puts where.
#include "editor/signature_editing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include "editor_command_fixture.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/edit_mode_bits.h"
#include "notation/item_pools.h"
#include "notation/key_signature_chunk.h"
#include "notation/palette_tools.h"
#include "notation/simple_measure_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "platform/string_ids.h"
#include "render/staff_line_layout.h"

namespace {

using nv::test::AddChord;
using nv::test::AddClef;

// Three bars of two staves on one line, in 4/4 with two sharps on the upper
// staff and a bass clef on the lower one. Bar 0 of the upper staff holds
// quarters on the middle line at 0 and 0x2000, on the top line at 0x4000
// and a three-head chord at 0x6000 (the top line its highest head) whose
// heads come back in bar 1.
class SignatureEditing : public nv::test::EditorCommandTest {
 public:
  static constexpr int32_t kQuarter = 4;
  // X() adds up the laid-out widths, not this one. Offsets such as 5000, 9000 and 12000 are meant
  // to land inside a bar, while 1000000 lies far past the end of the three-bar line.
  static constexpr int32_t kBarWidth = 20000;

  SignatureEditing() {
    part = MakePart(2, std::vector<int32_t>(3, kBarWidth));
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    part->GetSystemManager()->GetSystem(0)->ChangeTimeSignature(direct, 4, 4);
    AddClef(M(0, 0), 0, CClefChunk::kTreble);
    AddClef(M(0, 1), 0, CClefChunk::kBass);
    // The key belongs to the upper staff's first measure, and bars 1 and 2 of that staff inherit
    // it. The key tests need this: they assert that bar 1 owns no key and later look for the two
    // sharps still standing in bar 0.
    M(0, 0).ChangeKeySignature(direct, 2, CKeySignatureChunk::kSharps, false);
    // Heads are given in staff steps counted up from the bottom line, so 4 is the middle line and
    // 8 the top line. The quarter at 0x2000 repeats step 4, which gives this note a partner of its
    // own pitch to tie to.
    middle = AddChord(direct, M(0, 0), 0, 0, kQuarter, {{4}});
    AddChord(direct, M(0, 0), 0x2000, 0, kQuarter, {{4}});
    top = AddChord(direct, M(0, 0), 0x4000, 0, kQuarter, {{8}});
    // Its head on step 8 is the tie partner of the top-line quarter before it. The same three
    // heads open bar 1, so this chord can tie across the barline; nothing follows that second
    // chord, so it cannot be tied itself.
    chord = AddChord(direct, M(0, 0), 0x6000, 0, kQuarter, {{2}, {6}, {8}});
    AddChord(direct, M(1, 0), 0, 0, kQuarter, {{2}, {6}, {8}});
    // At() and X() read pages, lines, edges and widths from the layout, so it has to be built
    // after the last setup edit and before a test works out a click.
    RelayoutAll();
  }
  CMeasure& M(int bar, int staff) {
    return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  CSystem& Bar(int bar) { return *part->GetSystemManager()->GetSystem(bar); }
  int BarCount() const { return part->GetSystemManager()->GetSystemCount(); }
  // Looks no further than the first line of the first page, so the tests depend on the bars all
  // fitting there.
  TStructurePosition At(int staffLine) {
    const CScorePageLayout* page = Pages(*part)[0].get();
    CSystemLineLayout* line = page->GetLines()[0].get();
    return {part, page, line, line->GetStaffLines()[static_cast<size_t>(staffLine)].get()};
  }
  // The x of a distance into a bar, from the staff line's left edge.
  int32_t X(int bar, int32_t into, int staffLine = 0) {
    // X(1, 5000) is the staff line's left edge plus the width of bar 0 plus 5000. The offset is
    // not clamped, which lets the tests click past the end of the line.
    int32_t x = At(staffLine).staffLine->GetLeft() + into;
    for (int i = 0; i < bar; ++i) x += M(i, staffLine).GetBarWidth();
    return x;
  }
  // The x of a measure position of a bar.
  int32_t XAtPosition(int bar, MeasurePos position) {
    const CMeasure& measure = M(bar, 0);
    // A measure position runs over 0x8000 units, scaled here onto the content width: at a width of
    // 16000, position 0x1800 gives 16000 * 6144 / 32768 = 3000. The product is taken in 64 bits
    // because a width of 65536 or more could overflow 32.
    return X(bar, measure.GetContentOffset() +
                      static_cast<int32_t>(int64_t{measure.GetContentWidth()} * position / 0x8000));
  }
  // The clefs keep the order of the measure's chunks. The tests rely on it when they take the
  // first entry for the opening clef and the last for the one just placed.
  std::vector<CClefChunk*> Clefs(int bar, int staff) {
    std::vector<CClefChunk*> clefs;
    for (CMeasureChunk* chunk : M(bar, staff).GetChunks())
      if (chunk->GetTag() == tags::kClef) clefs.push_back(static_cast<CClefChunk*>(chunk));
    return clefs;
  }
  CTempoMarkChunk* TempoMark(int bar) {
    return static_cast<CTempoMarkChunk*>(M(bar, 0).GetFirstChunk(tags::kTempoMark));
  }
  // Refused commands are checked by comparing this count before and after. A step that has been
  // undone no longer counts: the tie test deletes, undoes and finds the earlier number again.
  int Steps() { return doc.GetUndoHistory().CountUndoSteps(); }

  CPart* part = nullptr;
  CStemChunk* middle = nullptr;
  CStemChunk* top = nullptr;
  CStemChunk* chord = nullptr;
};

TEST_F(SignatureEditing, EachIsOneStepThatUndoAndRedoGiveBack) {
  // The commands take the fixture as an argument, so the lambdas in the table capture nothing and
  // the loop at the end binds them to the running test.
  struct Case {
    const char* name;
    std::function<void(SignatureEditing&)> command;
  };
  const Case cases[] = {
      {"a time signature in a later bar",
       [](SignatureEditing& t) {
         EXPECT_TRUE(InsertTimeSignatureAt(t.manager(), t.At(0), t.X(1, 5000),
                                           nv::kToolThreeFourTime, 0, 0, false));
       }},
      {"the opening time signature changed, hidden",
       [](SignatureEditing& t) {
         // The custom tool takes its numerator and denominator from the arguments, here 5 and 8,
         // where the named tools are passed 0 and 0. The x is worked out along the lower staff,
         // the one At(1) points to.
         EXPECT_TRUE(InsertTimeSignatureAt(t.manager(), t.At(1), t.X(0, 5000, 1),
                                           nv::kToolCustomTimeSignature, 5, 8, true));
       }},
      {"a key signature where the key was inherited",
       [](SignatureEditing& t) {
         EXPECT_TRUE(InsertKeySignatureAt(t.manager(), t.At(0), t.X(2, 5000),
                                          nv::kToolKeyEFlatMajor, false));
       }},
      {"a clef inside a bar",
       [](SignatureEditing& t) {
         EXPECT_TRUE(
             InsertClefAt(t.manager(), t.At(0), t.X(1, 10000), nv::kToolAltoClef, false, nullptr));
       }},
      {"the opening clef changed",
       [](SignatureEditing& t) {
         EXPECT_TRUE(
             InsertClefAt(t.manager(), t.At(1), t.X(0, 10, 1), nv::kToolTenorClef, true, nullptr));
       }},
      {"a percussion staff",
       [](SignatureEditing& t) { EXPECT_TRUE(MakePercussionStaff(t.manager(), t.At(0))); }},
      {"a barline kind",
       [](SignatureEditing& t) {
         // GetBarline(true) is the barline that opens a bar. The bar before reaches the same
         // object through GetBarline(false), so this changes the line between bars 0 and 1.
         ChangeBarlineType(t.manager(), *t.Bar(1).GetBarline(true), CBarlineChunk::kDouble, false);
       }},
      {"a new barline",
       [](SignatureEditing& t) {
         EXPECT_TRUE(InsertBarlineAt(t.manager(), t.At(0), t.X(1, 9000), CBarlineChunk::kFinal,
                                     nv::edit_mode::kAutoBeaming | nv::edit_mode::kAutoSpacing));
       }},
      {"a tie",
       [](SignatureEditing& t) {
         EXPECT_TRUE(TieNote(t.manager(), *t.top->GetNotes()[0], true, false));
       }},
      {"a multiple tie",
       [](SignatureEditing& t) { EXPECT_TRUE(TieChord(t.manager(), *t.chord, true)); }},
      {"a metronome mark in the caller's step",
       [](SignatureEditing& t) {
         // The tempo command runs inside a step that its caller opens and closes, while the other
         // commands in this table are called without one.
         t.manager().Begin(IDS_EDIT_TEMPO);
         EXPECT_TRUE(InsertTempoMarkAt(t.manager(), t.At(0), t.X(1, 10000), 0x8800000));
         t.manager().End();
       }},
  };
  for (const Case& c : cases) CheckOneStep(c.name, [&] { c.command(*this); });
}

TEST_F(SignatureEditing, TimeSignatureToolsGiveTheirValues) {
  struct Case {
    int32_t tool, numerator, storedDenominator;
  };
  // Common and cut time are stored with denominator 0, which keeps them apart from 4/4 and 2/2
  // although the numerators agree.
  const Case cases[] = {{nv::kToolCommonTime, 4, 0},     {nv::kToolCutTime, 2, 0},
                        {nv::kToolTwoTwoTime, 2, 2},     {nv::kToolTwoFourTime, 2, 4},
                        {nv::kToolThreeFourTime, 3, 4},  {nv::kToolFourFourTime, 4, 4},
                        {nv::kToolThreeEightTime, 3, 8}, {nv::kToolSixEightTime, 6, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    ASSERT_TRUE(InsertTimeSignatureAt(manager(), At(0), X(1, 5000), c.tool, 0, 0, false));
    CTimeSignatureChunk* signature = Bar(1).GetTimeSignature();
    ASSERT_NE(signature, nullptr);
    // GetTimeSignature also answers for an inherited signature, handing back the very object of
    // the earlier bar, so ownership has to be asked separately to prove that the sign was placed
    // here.
    EXPECT_TRUE(Bar(1).OwnsTimeSignature());
    EXPECT_EQ(signature->GetNumerator(), c.numerator);
    EXPECT_EQ(signature->GetStoredDenominator(), c.storedDenominator);
    // The bars after it follow; the bar before keeps its own.
    EXPECT_EQ(Bar(2).GetTimeSignature(), signature);
    EXPECT_EQ(Bar(0).GetTimeSignature()->GetNumerator(), 4);
    // Bar 1 goes back to inheriting its 4/4, so the next tool again meets a bar with no signature
    // of its own.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
  const int steps = Steps();
  // Three refusals: a tool that is no time signature, a click past the end of the line and one
  // left of it. None may leave a step behind.
  EXPECT_FALSE(
      InsertTimeSignatureAt(manager(), At(0), X(1, 5000), nv::kToolKeyCFlatMajor, 0, 0, false));
  EXPECT_FALSE(
      InsertTimeSignatureAt(manager(), At(0), X(0, 1000000), nv::kToolFourFourTime, 0, 0, false));
  EXPECT_FALSE(InsertTimeSignatureAt(manager(), At(0), -5000, nv::kToolFourFourTime, 0, 0, false));
  EXPECT_EQ(Steps(), steps);
}

TEST_F(SignatureEditing, TwoFourInTheFirstBarSetsAQuarterAtSixty) {
  const CScore::TDefaultTempo before = score().GetDefaultTempo();
  ASSERT_TRUE(
      InsertTimeSignatureAt(manager(), At(0), X(1, 5000), nv::kToolTwoFourTime, 0, 0, false));
  EXPECT_EQ(score().GetDefaultTempo(), before) << "2/4 in a later bar";
  // Neither this edit nor the one before it is undone. Both leave the tempo alone, so the single
  // undo at the end is enough to bring the first value back.
  ASSERT_TRUE(InsertTimeSignatureAt(manager(), At(0), X(0, 5000), nv::kToolCutTime, 0, 0, false));
  EXPECT_EQ(score().GetDefaultTempo(), before) << "cut time";
  // The click is on the lower staff this time: the default tempo belongs to the score, so the bar
  // decides and not the staff.
  ASSERT_TRUE(
      InsertTimeSignatureAt(manager(), At(1), X(0, 5000, 1), nv::kToolTwoFourTime, 0, 0, false));
  EXPECT_EQ(score().GetDefaultTempo(), (CScore::TDefaultTempo{4, 0, 60}));
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(score().GetDefaultTempo(), before);
}

TEST_F(SignatureEditing, KeyToolsSetTheClickedMeasureOfTheCurrentStaff) {
  struct Case {
    int32_t tool, count;
    uint8_t kind;
  };
  const Case cases[] = {{nv::kToolKeyCMajor, 0, 0},
                        {nv::kToolKeyGMajor, 1, CKeySignatureChunk::kSharps},
                        {nv::kToolKeyCSharpMajor, 7, CKeySignatureChunk::kSharps},
                        {nv::kToolKeyFMajor, 1, CKeySignatureChunk::kFlats},
                        {nv::kToolKeyCFlatMajor, 7, CKeySignatureChunk::kFlats}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    ASSERT_FALSE(M(1, 0).OwnsKeySignature());
    ASSERT_TRUE(InsertKeySignatureAt(manager(), At(0), X(1, 5000), c.tool, false));
    ASSERT_TRUE(M(1, 0).OwnsKeySignature());
    EXPECT_EQ(M(1, 0).GetKeySignature()->GetCount(), c.count);
    EXPECT_EQ(M(1, 0).GetKeySignature()->GetKind(), c.kind);
    // Inheriting means pointing at the same object, so the pointers are compared. A key reaches
    // later bars of its own staff but not the other staff, unlike a time signature, which belongs
    // to the whole bar.
    EXPECT_EQ(M(2, 0).GetKeySignature(), M(1, 0).GetKeySignature());
    EXPECT_EQ(M(0, 0).GetKeySignature()->GetCount(), 2);
    EXPECT_FALSE(M(1, 1).OwnsKeySignature());
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(SignatureEditing, APercussionStaffTakesNoKeyAndNoNewClef) {
  ASSERT_TRUE(MakePercussionStaff(manager(), At(0)));
  EXPECT_TRUE(part->GetSystemManager()->GetStaff(0)->IsPercussion());
  EXPECT_FALSE(part->GetSystemManager()->GetStaff(1)->IsPercussion());
  // Bar 0 owned the two sharps until now, so turning the staff into percussion also removes a key
  // that was already there. The treble clef changes its kind in place, which is why a single clef
  // remains.
  EXPECT_FALSE(M(0, 0).OwnsKeySignature());
  ASSERT_EQ(Clefs(0, 0).size(), 1u);
  EXPECT_EQ(Clefs(0, 0)[0]->GetKind(), CClefChunk::kPercussion);
  const int steps = Steps();
  EXPECT_FALSE(InsertKeySignatureAt(manager(), At(0), X(1, 5000), nv::kToolKeyGMajor, false));
  EXPECT_FALSE(InsertClefAt(manager(), At(0), X(1, 10000), nv::kToolTrebleClef, false, nullptr));
  EXPECT_EQ(Steps(), steps);
  // Its own clef, touched, still changes.
  TDisplayListItem item;
  item.chunk = Clefs(0, 0)[0];
  item.layoutFlags = TDisplayListItem::kAtLineStart;
  // Leaving percussion goes through the clef: once the percussion clef becomes a treble clef, the
  // staff no longer counts as a percussion staff.
  EXPECT_TRUE(InsertClefAt(manager(), At(0), X(0, 10), nv::kToolTrebleClef, false, &item));
  EXPECT_EQ(Clefs(0, 0)[0]->GetKind(), CClefChunk::kTreble);
  EXPECT_FALSE(part->GetSystemManager()->GetStaff(0)->IsPercussion());
}

TEST_F(SignatureEditing, ClefToolsChangeAnOpeningClefAndInsertElsewhere) {
  struct Case {
    const char* name;
    int bar;
    int32_t into;  // < 0: at the content's start
    size_t clefsAfter;
  };
  // In bar 0 a click at or before the content's start changes the treble clef, so the count stays
  // 1, while one at 12000 adds a second. Bar 1 has no clef to change, so the same click at its
  // start inserts one.
  const Case cases[] = {
      {"at the start of a bar opening with a clef", 0, -1, 1},
      {"left of the content of that bar", 0, 10, 1},
      {"inside that bar", 0, 12000, 2},
      {"at the start of a bar without one", 1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t x = c.into < 0 ? XAtPosition(c.bar, 0) : X(c.bar, c.into);
    ASSERT_TRUE(InsertClefAt(manager(), At(0), x, nv::kToolBassClef, true, nullptr));
    const std::vector<CClefChunk*> clefs = Clefs(c.bar, 0);
    ASSERT_EQ(clefs.size(), c.clefsAfter);
    EXPECT_EQ(clefs.back()->GetKind(), CClefChunk::kBass);
    EXPECT_TRUE(clefs.back()->IsHidden());
    if (c.into < 0) EXPECT_EQ(clefs.back()->GetPosition(), 0);
    // The lower staff is untouched: its bass clef in bar 0 and nothing in bar 1.
    EXPECT_EQ(Clefs(c.bar, 1).size(), c.bar == 0 ? 1u : 0u);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

// In a new part (no clef, key or time yet) a clef clicked on the first beat
// of the first bar is that bar's clef, not a change after its start: the
// key and the time signature added next are drawn after it. Once a note
// stands before the click, the clef is a change.
TEST_F(SignatureEditing, AClefWithNoNoteBeforeItIsTheBarsOwnAndComesFirst) {
  // The helpers M(), At() and X() go through this member, so replacing it points them at the new
  // part.
  part = MakePart(1, {kBarWidth, kBarWidth});
  RelayoutAll();
  ASSERT_TRUE(Clefs(0, 0).empty());
  // The click lies three sixteenths of the way into the content, yet the clef is expected at
  // position 0, because no note stands before it.
  ASSERT_TRUE(
      InsertClefAt(manager(), At(0), XAtPosition(0, 0x1800), nv::kToolTrebleClef, false, nullptr));
  ASSERT_TRUE(InsertKeySignatureAt(manager(), At(0), X(0, 5000), nv::kToolKeyGMajor, false));
  ASSERT_TRUE(
      InsertTimeSignatureAt(manager(), At(0), X(0, 5000), nv::kToolFourFourTime, 0, 0, false));
  RelayoutAll();
  ASSERT_EQ(Clefs(0, 0).size(), 1u);
  EXPECT_EQ(Clefs(0, 0)[0]->GetPosition(), 0);
  EXPECT_EQ(M(0, 0).GetStartClef(), Clefs(0, 0)[0]);
  // Where the line draws each sign first.
  CStaffLineLayout& staffLine = *At(0).staffLine;
  staffLine.BuildDisplayList(At(0).line->GetBarEntries(), false);
  const auto leftOf = [&](ChunkTag tag) {
    // A sign may be drawn as several items, so the smallest left edge counts. A tag with no item
    // leaves INT32_MAX.
    int32_t left = INT32_MAX;
    for (int32_t index : staffLine.GetChunkItems())
      if (const TDisplayListItem* item = staffLine.GetItem(index);
          item->chunk && item->chunk->GetTag() == tag)
        left = std::min(left, item->left);
    return left;
  };
  EXPECT_LT(leftOf(tags::kClef), leftOf(tags::kKeySignature));
  EXPECT_LT(leftOf(tags::kKeySignature), leftOf(tags::kTimeSignature));

  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  AddChord(direct, M(0, 0), 0x2000, 0, kQuarter, {{4}});
  RelayoutAll();
  // The chord at 0x2000 now stands before the click at 0x5000, so the treble clef keeps its place
  // as the opening one and the bass clef goes in after the chord.
  ASSERT_TRUE(
      InsertClefAt(manager(), At(0), XAtPosition(0, 0x5000), nv::kToolBassClef, false, nullptr));
  ASSERT_EQ(Clefs(0, 0).size(), 2u);
  EXPECT_EQ(Clefs(0, 0)[0]->GetKind(), CClefChunk::kTreble);
  EXPECT_GT(Clefs(0, 0)[1]->GetPosition(), 0x2000);
  EXPECT_EQ(Clefs(0, 0)[1]->GetKind(), CClefChunk::kBass);
}

TEST_F(SignatureEditing, AClefOnTheLineStartStandsForAnEarlierOneAndIsNotChanged) {
  AddClef(M(1, 0), 0, CClefChunk::kAlto);
  RelayoutAll();
  TDisplayListItem item;
  item.chunk = Clefs(0, 0)[0];
  item.layoutFlags = TDisplayListItem::kAtLineStart;
  // The touched item is flagged as standing at the line's start, so the click's own place decides:
  // 12000 into bar 0 a second clef is inserted and the treble clef stays.
  ASSERT_TRUE(InsertClefAt(manager(), At(0), X(0, 12000), nv::kToolBassClef, false, &item));
  EXPECT_EQ(Clefs(0, 0)[0]->GetKind(), CClefChunk::kTreble);
  ASSERT_EQ(Clefs(0, 0).size(), 2u);
  item.chunk = Clefs(1, 0)[0];
  item.layoutFlags = 0;
  // Without the flag the touched clef wins over the x. The click lies in bar 2, yet the alto clef
  // of bar 1 turns into a tenor clef and bar 2 receives nothing.
  ASSERT_TRUE(InsertClefAt(manager(), At(0), X(2, 12000), nv::kToolTenorClef, false, &item));
  EXPECT_EQ(Clefs(1, 0)[0]->GetKind(), CClefChunk::kTenor);
  EXPECT_TRUE(Clefs(2, 0).empty());
}

TEST_F(SignatureEditing, ABarlineSplitsTheBarIntoWidthsThatAddUp) {
  // The line's bars keep the widths they are shown with.
  const int32_t width = M(1, 0).GetBarWidth();
  ASSERT_TRUE(InsertBarlineAt(manager(), At(0), X(1, 9000), CBarlineChunk::kDouble, 0));
  ASSERT_EQ(BarCount(), 4);
  EXPECT_EQ(Bar(1).GetStoredWidth(), 9000);
  // The split point becomes the left bar's width and the right bar takes the rest: a shown width
  // of 20000 would give 9000 and 11000. Any other sum would shift the bars that follow.
  EXPECT_EQ(Bar(1).GetStoredWidth() + Bar(2).GetStoredWidth(), width);
  EXPECT_EQ(Bar(2).GetBarline(true)->GetKind(), CBarlineChunk::kDouble);
  EXPECT_EQ(Bar(2).GetBarline(true), Bar(1).GetBarline(false));
  // The chord of bar 1 stood left of the split and stays.
  EXPECT_NE(M(1, 0).GetFirstChunk(tags::kVerticalEvent), nullptr);
  EXPECT_EQ(M(2, 0).GetFirstChunk(tags::kVerticalEvent), nullptr);
  // Both measures of the new bar follow the key of the staff.
  EXPECT_EQ(M(2, 0).GetKeySignature(), M(0, 0).GetKeySignature());

  const int steps = Steps();
  EXPECT_FALSE(InsertBarlineAt(manager(), At(0), X(0, 1000000), CBarlineChunk::kSingle, 0));
  EXPECT_EQ(Steps(), steps);
  EXPECT_EQ(BarCount(), 4);
}

TEST_F(SignatureEditing, BarlineKindsKeepARepeatWhenAsked) {
  struct Case {
    int32_t current, tool, repeatAware, expected;
  };
  // With the repeat kept, a single line leaves a left repeat as it is, and a double or final line
  // merges with it into a combined kind. A right repeat replaces it, and so does a double line
  // when the repeat is not to be kept.
  const Case cases[] = {
      {CBarlineChunk::kSingle, CBarlineChunk::kDouble, true, CBarlineChunk::kDouble},
      {CBarlineChunk::kLeftRepeat, CBarlineChunk::kSingle, true, CBarlineChunk::kLeftRepeat},
      {CBarlineChunk::kLeftRepeat, CBarlineChunk::kDouble, true,
       CBarlineChunk::kLeftRepeatDoubleAtEnd},
      {CBarlineChunk::kLeftRepeatDoubleAtEnd, CBarlineChunk::kFinal, true,
       CBarlineChunk::kLeftRepeatFinalAtEnd},
      {CBarlineChunk::kLeftRepeat, CBarlineChunk::kRightRepeat, true, CBarlineChunk::kRightRepeat},
      {CBarlineChunk::kLeftRepeat, CBarlineChunk::kDouble, false, CBarlineChunk::kDouble},
  };
  CBarlineChunk& barline = *Bar(1).GetBarline(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Sets the starting kind directly, so a case does not depend on what the previous one left
    // behind and needs no undo.
    barline.SetParam(CBarlineChunk::kParamKind, c.current);
    ChangeBarlineType(manager(), barline, c.tool, c.repeatAware);
    EXPECT_EQ(barline.GetKind(), c.expected);
  }
}

TEST_F(SignatureEditing, TiesGoAwayFromTheMiddleLineUnlessRightClicked) {
  struct Case {
    const char* name;
    bool top, rightClick;
    bool below;
  };
  const Case cases[] = {
      {"top line, left click", true, false, false},
      {"top line, right click", true, true, true},
      {"middle line, left click", false, false, true},
      {"middle line, right click", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CNoteChunk& note = *(c.top ? top : middle)->GetNotes()[0];
    ASSERT_TRUE(TieNote(manager(), note, false, c.rightClick));
    ASSERT_NE(note.GetTieOut(), nullptr);
    // Parameter 1 of the tie holds its side: 1 below the note, 0 above.
    EXPECT_EQ(note.GetTieOut()->GetParam(1), c.below ? 1 : 0);
    EXPECT_EQ(note.GetNextTiedNote()->GetPitch(), note.GetPitch());
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
  // The chord's heads tie across the barline; right-clicked, each turns.
  ASSERT_TRUE(TieChord(manager(), *chord, false));
  EXPECT_EQ(chord->GetNotes()[0]->GetTieOut()->GetParam(1), 1);
  EXPECT_EQ(chord->GetNotes()[1]->GetTieOut()->GetParam(1), 0);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  ASSERT_TRUE(TieChord(manager(), *chord, true));
  EXPECT_EQ(chord->GetNotes()[0]->GetTieOut()->GetParam(1), 0);
  EXPECT_EQ(chord->GetNotes()[1]->GetTieOut()->GetParam(1), 1);
  // Tied already, or with nothing of its pitch after it: no step.
  const int steps = Steps();
  EXPECT_FALSE(TieChord(manager(), *chord, false));
  // The chord's ties go together, as one step of their own.
  chord->DeleteAllTiesWithUndo(manager());
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(LastStepName(), "Delete multiple tie");
  for (const CNoteChunk* note : chord->GetNotes()) EXPECT_EQ(note->GetTieOut(), nullptr);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  for (const CNoteChunk* note : chord->GetNotes()) EXPECT_NE(note->GetTieOut(), nullptr);
  // The chord in bar 1 is the last music on the staff, so its heads find no later note of their
  // pitch.
  auto* last = static_cast<CVerticalEventChunk*>(M(1, 0).GetFirstChunk(tags::kVerticalEvent));
  auto* lastStem = static_cast<CStemChunk*>(last->GetVoiceChunk(0));
  EXPECT_FALSE(TieNote(manager(), *lastStem->GetNotes()[0], false, false));
  EXPECT_FALSE(TieChord(manager(), *lastStem, false));
  EXPECT_EQ(Steps(), steps);
}

TEST_F(SignatureEditing, TheTempoBandRunsFromThirtyToTwoHundred) {
  struct Case {
    const char* name;
    uint32_t word;
    int32_t perMinute;  // 0: nothing inserted
  };
  // The tempo is 30 plus one for every 33 units above 0x7FF900, rounded down. The top gives 0x1600
  // / 33 = 170, hence 200; the bottom line gives 0x700 / 33 = 54, hence 84. The bits above the
  // height play no part, as 0x2800000 shows.
  const Case cases[] = {
      {"top of the band", 0x8800F00, 200},
      {"bottom of the band", 0x87FF900, 30},
      {"the bottom line, other placement bits", 0x2800000, (0x700 / 33) + 30},
      {"above the band", 0x8801000, 0},
      {"below the band", 0x87FF8FF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int steps = Steps();
    manager().Begin(IDS_EDIT_TEMPO);
    EXPECT_EQ(InsertTempoMarkAt(manager(), At(0), X(1, 10000), c.word), c.perMinute != 0);
    // Closing a step in which nothing was inserted must not record it, which the unchanged count
    // confirms for the clicks outside the band.
    manager().End();
    CTempoMarkChunk* mark = TempoMark(1);
    if (c.perMinute == 0) {
      EXPECT_EQ(mark, nullptr);
      EXPECT_EQ(Steps(), steps);
      continue;
    }
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetTempo(), (CTempoMarkChunk::TTempo{4, 0, c.perMinute}));
    EXPECT_TRUE(mark->IsHidden());
    // The bar after it starts in that tempo.
    EXPECT_EQ(Bar(2).GetStartTempo(), c.perMinute);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
  // At a bar's very start nothing goes in.
  manager().Begin(IDS_EDIT_TEMPO);
  EXPECT_FALSE(InsertTempoMarkAt(manager(), At(0), XAtPosition(1, 0), 0x8800000));
  manager().End();
  EXPECT_EQ(TempoMark(1), nullptr);
}

}  // namespace
