// Notes, chords and rests written and deleted by click, their dots,
// accidentals, articulations, fermatas and two-note tremolos: each edit is
// one undo step that undo and redo give back byte for byte, and what each
// writes.
#include "editor/note_rest_editing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/palette_set.h"
#include "editor_command_fixture.h"
#include "notation/beam_chunk_data.h"
#include "notation/edit_mode_bits.h"
#include "notation/long_tremolo_chunk_data.h"
#include "notation/palette_tools.h"
#include "render/display_list.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

using nv::test::AddChord;
using nv::test::AddRest;
using nv::test::Own;

// The larger the code, the shorter the note: 2 is a whole, 4 a quarter and 5 an eighth.
constexpr int32_t kCodeQuarter = 4;
constexpr int32_t kCodeEighth = 5;
constexpr int32_t kCodeWhole = 2;

// One staff, two bars of one line. Bar 0: quarters at 0 (a head on the
// bottom line) and 0x2000 (the middle line), a quarter rest at 0x4000, a
// whole note at 0x6000; bar 1 holds two eighths, at 0 and 0x4000, and a
// quarter at 0x6000.
class NoteRestEditing : public nv::test::EditorCommandTest {
 public:
  NoteRestEditing() : editor(manager(), palettes) {
    part = MakePart(1, {21000, 21000});
    // Writes the starting notes outside the undo history, so that the tests count and undo only
    // what the editor under test does.
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    AddChord(direct, Measure(0), 0, 0, kCodeQuarter, {{0}});
    AddChord(direct, Measure(0), 0x2000, 0, kCodeQuarter, {{4}});
    AddRest(direct, Measure(0), 0x4000, 0, kCodeQuarter);
    AddChord(direct, Measure(0), 0x6000, 0, kCodeWhole, {{2}});
    AddChord(direct, Measure(1), 0, 0, kCodeEighth, {{3}});
    AddChord(direct, Measure(1), 0x4000, 0, kCodeEighth, {{5}});
    AddChord(direct, Measure(1), 0x6000, 0, kCodeQuarter, {{5}});
    // Only insert mode is switched on; the other bits named in the first argument are cleared.
    // Stem direction therefore follows the pitch until a test sets the flip bit itself.
    palettes.SetModeFlags(nv::edit_mode::kModeMask | nv::edit_mode::kAutoBeaming |
                              nv::edit_mode::kAutoSpacing | nv::edit_mode::kStemFlip,
                          nv::edit_mode::kInsert);
    RelayoutAll();
  }
  CMeasure& Measure(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  // Finds the first event at exactly this position and gives null when there is none. The tests
  // look events up afresh because an edit may remove an event or put another in its place.
  CVerticalEventChunk* Event(int bar, MeasurePos position) {
    for (CMeasureChunk* chunk : Measure(bar).GetChunks())
      if (auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk); ve && ve->GetPosition() == position)
        return ve;
    return nullptr;
  }
  CStemChunk* Stem(int bar, MeasurePos position, int slot = 0) {
    // Null stands for three cases alike: no event at the position, an empty voice slot, or a slot
    // that holds a rest, for which the cast fails.
    CVerticalEventChunk* ve = Event(bar, position);
    return ve ? dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(slot)) : nullptr;
  }
  CRestChunk* Rest(int bar, MeasurePos position, int slot = 0) {
    CVerticalEventChunk* ve = Event(bar, position);
    return ve ? dynamic_cast<CRestChunk*>(ve->GetVoiceChunk(slot)) : nullptr;
  }
  const CStaffLineLayout& StaffLine() {
    return *Pages(*part)[0]->GetLines()[0]->GetStaffLines()[0];
  }
  // The layout x of the measure position in the bar, as a click names it.
  int32_t XOf(int bar, MeasurePos position) {
    const CStaffLineLayout& line = StaffLine();
    int32_t x = line.GetLeft();
    for (int i = 0; i < bar; ++i) x += Measure(i).GetBarWidth();
    const CMeasure& m = Measure(bar);
    // A position is a fraction of the content width in units of 1/0x8000, so 0x2000 lies a quarter
    // of the way in: with a width of 16000 that is 4000. The product is formed in 64 bits before
    // the division. A negative position gives a point left of the content start.
    return x + m.GetContentOffset() +
           static_cast<int32_t>(int64_t{position} * m.GetContentWidth() / 0x8000);
  }
  // The shift from the click at a head's middle to its left edge.
  int32_t HeadShift(bool grace) { return 9 * StaffLine().GetStaffSpace() / (grace ? 16 : 8); }

  // Has to stay above editor, whose initializer takes it: members are built in the order of their
  // declaration.
  nv::CPaletteSet palettes;
  CNoteRestEditor editor;
  CPart* part = nullptr;
};

TEST_F(NoteRestEditing, EachEditIsOneNamedStepThatUndoAndRedoGiveBack) {
  using Case = nv::test::TNamedEdit<NoteRestEditing>;
  using T = NoteRestEditing;
  const Case cases[] = {
      {"note at a point", "Insert note",
       [](T& t) {
         // A click names the middle of the head, and the editor takes the shift off again to find
         // where the note begins. With a staff space of 250 the shift is 9 * 250 / 8 = 281, and
         // 140 for a grace note.
         t.editor.InsertNoteAt(t.StaffLine(), t.XOf(1, 0x2000) + t.HeadShift(false), kCodeQuarter,
                               Own(2), 0, false, false, false);
       }},
      {"grace note at a point", "Insert note",
       [](T& t) {
         t.editor.InsertNoteAt(t.StaffLine(), t.XOf(1, 0x2000) + t.HeadShift(true), kCodeEighth,
                               Own(2), 0, false, true, false);
       }},
      {"hidden rest at a point", "Insert rest",
       [](T& t) {
         t.editor.InsertRestAt(t.StaffLine(), t.XOf(1, 0x3000), kCodeEighth, Own(4), 1, true);
       }},
      {"note into an event", "Insert note",
       [](T& t) {
         t.editor.AddNoteToEvent(*t.Event(0, 0), kCodeQuarter, Own(7), 0, false, false);
       }},
      {"rest into an event", "Insert rest",
       [](T& t) { t.editor.AddRestToEvent(*t.Event(0, 0x2000), kCodeQuarter, Own(8), 0, false); }},
      {"stem flipped by a right click", "Flip selected stems",
       [](T& t) { t.editor.ChangeStem(*t.Stem(0, 0), kCodeQuarter, Own(0), 0, true, false); }},
      {"stem given another value", "Change note",
       [](T& t) { t.editor.ChangeStem(*t.Stem(0, 0), kCodeEighth, Own(5), 1, false, false); }},
      {"whole note made a quarter", "Change note",
       [](T& t) {
         // ChangeStem picks its step from what differs. Another value gives "Change note"; the
         // stem's own value at a new pitch gives "Add notehead"; the stem's own value with a right
         // click flips the stem.
         t.editor.ChangeStem(*t.Stem(0, 0x6000), kCodeQuarter, Own(6), 0, false, false);
       }},
      {"head added by the note tool", "Add notehead",
       [](T& t) { t.editor.ChangeStem(*t.Stem(0, 0), kCodeQuarter, Own(4), 0, false, false); }},
      {"rest changed", "Change rest",
       [](T& t) { t.editor.ChangeRest(*t.Rest(0, 0x4000), kCodeEighth, 1, true); }},
      {"head added", "Add notehead", [](T& t) { t.editor.AddNoteHead(*t.Stem(0, 0), Own(-2)); }},
      {"last head deleted", "Delete notehead",
       [](T& t) { t.editor.DeleteNoteHead(*t.Stem(0, 0)->GetNotes().front()); }},
      {"note deleted", "Delete note", [](T& t) { t.editor.DeleteNote(*t.Stem(1, 0)); }},
      {"rest deleted", "Delete rest", [](T& t) { t.editor.DeleteRest(*t.Rest(0, 0x4000)); }},
      {"dot added", "Change number of dots", [](T& t) { t.editor.SetDots(*t.Stem(0, 0), 1); }},
      {"accidental", "Insert accidental",
       [](T& t) { t.editor.SetAccidental(*t.Stem(0, 0)->GetNotes().front(), 0xC4); }},
      {"fermata above", "Delete fermata", [](T& t) { t.editor.SetFermata(*t.Stem(0, 0), 1); }},
      {"staccato below", "Change articulation",
       [](T& t) { t.editor.SetArticulation(*t.Stem(0, 0), nv::kToolStaccato, 0); }},
      {"two-note tremolo", "Insert tremolo", [](T& t) { t.editor.SetTremolo(*t.Stem(0, 0), 2); }},
  };
  // The cases build on the same starting score: "last head deleted" removes the stem at 0 that
  // "dot added" looks up later, so every check has to leave the document as it found it.
  for (const Case& c : cases) CheckNamedStep(c.name, c.step, [&] { c.edit(*this); });
}

TEST_F(NoteRestEditing, DeletingAndRemovingAreStepsOfTheirOwn) {
  // What the removals take away is put there first, in steps of their own.
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // Set on the stem itself and not through the editor, so neither this fermata nor the tenuto
  // below adds a step.
  Stem(0, 0x2000)->SetFermata(CDurationChunk::kFermataAbove);
  TStemArticulations record = Stem(0, 0x2000)->GetArticulations();
  record[TStemArticulations::kTenuto] = 1;
  Stem(0, 0x2000)->SetArticulations(record);
  // A second voice with two heads serves two cases: deleting one head leaves a chord of one, and
  // deleting the whole note leaves the first voice in the event.
  AddChord(direct, Measure(0), 0x2000, 1, kCodeQuarter, {{0}, {2}});
  // Puts the tremolo in place for the last two cases. Calling SetTremolo again with 4 changes the
  // strokes of this one, under the same step name as a new tremolo.
  editor.SetTremolo(*Stem(0, 0), 3);
  RelayoutAll();
  using Case = nv::test::TNamedEdit<NoteRestEditing>;
  using T = NoteRestEditing;
  const Case cases[] = {
      {"fermata removed", "Delete fermata",
       [](T& t) { t.editor.RemoveFermata(*t.Stem(0, 0x2000)); }},
      {"tenuto removed", "Delete articulation",
       [](T& t) { t.editor.RemoveArticulation(*t.Stem(0, 0x2000), nv::kToolTenuto); }},
      {"head of a chord deleted", "Delete notehead",
       [](T& t) { t.editor.DeleteNoteHead(*t.Stem(0, 0x2000, 1)->GetNotes().back()); }},
      {"one of two voices deleted", "Delete note",
       [](T& t) { t.editor.DeleteNote(*t.Stem(0, 0x2000, 1)); }},
      {"tremolo strokes changed", "Insert tremolo",
       [](T& t) { t.editor.SetTremolo(*t.Stem(0, 0), 4); }},
      {"tremolo removed", "Delete tremolo", [](T& t) { t.editor.RemoveTremolo(*t.Stem(0, 0)); }},
  };
  for (const Case& c : cases) CheckNamedStep(c.name, c.step, [&] { c.edit(*this); });
}

TEST_F(NoteRestEditing, AClickWritesTheNoteWhereItsHeadBegins) {
  palettes.SetModeFlags(nv::edit_mode::kAutoSpacing | nv::edit_mode::kAutoBeaming, 0);
  struct Case {
    const char* name;
    int bar;
    MeasurePos position;  // where the head's left edge is clicked
    bool grace;
    MeasurePos expected;
  };
  // The lowest position a click writes is 1: both 0 and a point 0x40 left of the content start end
  // there. The eighth already at 0 therefore keeps its event to itself.
  const Case cases[] = {
      {"middle of the second bar", 1, 0x2000, false, 0x2000},
      {"grace note, half the shift", 1, 0x2000, true, 0x2000},
      {"at the content start: position 1", 1, 0, false, 1},
      {"before the content start: position 1", 1, -0x40, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int steps = CountSteps();
    editor.InsertNoteAt(StaffLine(), XOf(c.bar, c.position) + HeadShift(c.grace), kCodeQuarter,
                        Own(2), 0, false, c.grace, false);
    ASSERT_EQ(CountSteps(), steps + 1);
    // The click's x goes through the same truncations as the layout's.
    CVerticalEventChunk* found = nullptr;
    // The tolerance of 2 around position 1 also covers the eighth that stands at 0, so the
    // duration code is what tells the new quarter from it. The quarter written by the constructor
    // at 0x6000 is left out by its position.
    for (CMeasureChunk* chunk : Measure(c.bar).GetChunks())
      if (auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk);
          ve && std::abs(ve->GetPosition() - c.expected) <= 2 && ve->GetVoiceChunk(0) &&
          ve->GetVoiceChunk(0)->GetDurationCode() == kCodeQuarter && ve->GetPosition() != 0x6000)
        found = ve;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->IsGrace(), c.grace);
    // Not covered by the search above: with 1 expected, the tolerance would also let 0 and -1
    // through.
    EXPECT_GE(found->GetPosition(), 1);
    // Takes the note out again so that the next case clicks into the same bar, and lays the part
    // out anew because XOf and StaffLine read the layout.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    RelayoutAll();
  }
}

TEST_F(NoteRestEditing, AClickBesideEveryMeasureLeavesNoStep) {
  const int steps = CountSteps();
  const CStaffLineLayout& line = StaffLine();
  // One click lies left of the staff line and the other far beyond its two bars. Neither point
  // falls into a measure, so the editor must give up before it opens a step.
  editor.InsertNoteAt(line, line.GetLeft() - 5000, kCodeQuarter, Own(2), 0, false, false, false);
  editor.InsertRestAt(line, line.GetLeft() + 1000000, kCodeQuarter, Own(2), 0, false);
  EXPECT_EQ(CountSteps(), steps);
}

TEST_F(NoteRestEditing, AFullEventTakesNoFurtherVoice) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // Slot 0 is filled by the constructor and this loop fills slots 1 to 3, which leaves no free
  // voice. The editor then answers with null for a note and a rest alike and records nothing.
  for (int slot = 1; slot < 4; ++slot)
    AddChord(direct, Measure(0), 0, slot, kCodeQuarter, {{slot}});
  RelayoutAll();
  const int steps = CountSteps();
  EXPECT_EQ(editor.AddNoteToEvent(*Event(0, 0), kCodeQuarter, Own(3), 0, false, false), nullptr);
  EXPECT_EQ(editor.AddRestToEvent(*Event(0, 0), kCodeQuarter, Own(3), 0, false), nullptr);
  EXPECT_EQ(CountSteps(), steps);
}

TEST_F(NoteRestEditing, StemDirectionFollowsPitchClickAndFlipBit) {
  struct Case {
    int32_t steps;  // above the bottom line
    bool right;
    bool flipBit;
    bool up;
  };
  // By pitch alone the stem points up as far as the middle line, step 4, and down from step 5. A
  // right click and the flip bit each reverse that, and together they cancel out: step 5 with both
  // is down again.
  const Case cases[] = {
      {4, false, false, true}, {5, false, false, false}, {-3, false, false, true},
      {4, true, false, false}, {5, true, false, true},   {4, false, true, false},
      {5, true, true, false},  {9, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.steps << " right " << c.right << " flip " << c.flipBit);
    palettes.SetModeFlags(nv::edit_mode::kStemFlip, c.flipBit ? nv::edit_mode::kStemFlip : 0);
    CStemChunk* stem =
        editor.AddNoteToEvent(*Event(1, 0x4000), kCodeQuarter, Own(c.steps), 0, c.right, false);
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(!IsStemDown(*stem), c.up);
    // The column goes with the direction: 4 and above for stems that point up, below 4 for those
    // that point down.
    EXPECT_EQ(stem->GetColumn() >= 4, c.up);
    // Needed for more than a clean start: the event has three free voices and there are eight
    // cases, so without the undo it would soon be full and the editor would return null.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(NoteRestEditing, GraceStemsAreHalfHeightAndLongGraceNotesHaveNone) {
  editor.InsertNoteAt(StaffLine(), XOf(1, 0x2000) + HeadShift(true), kCodeEighth, Own(2), 0, false,
                      true, false);
  // A whole note has no stem as a grace note either, so its stored height must be 0, whereas the
  // eighth above gets half of 1792, which is 896.
  editor.InsertNoteAt(StaffLine(), XOf(1, 0x3000) + HeadShift(true), kCodeWhole, Own(6), 0, false,
                      true, false);
  int found = 0;
  for (CMeasureChunk* chunk : Measure(1).GetChunks()) {
    auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk);
    if (!ve || !ve->IsGrace()) continue;
    auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(0));
    ASSERT_NE(stem, nullptr);
    ++found;
    if (stem->GetDurationCode() == kCodeEighth)
      EXPECT_EQ(stem->GetStoredHeight(), 1792 / 2);
    else
      EXPECT_EQ(stem->GetStoredHeight(), 0);
  }
  // Without this count the test would pass even if no grace note had been written, since the loop
  // would skip every event.
  EXPECT_EQ(found, 2);
}

TEST_F(NoteRestEditing, ChangingAStemByItsTool) {
  // A whole note made a quarter above the middle line gets a stem, down.
  editor.ChangeStem(*Stem(0, 0x6000), kCodeQuarter, Own(6), 0, false, false);
  // Looked up again, as the edit may have put another stem in the place of the old one. The
  // negative height below stands for a stem that points down, and the single head shows that the
  // new pitch replaced the old head instead of joining it.
  CStemChunk* changed = Stem(0, 0x6000);
  EXPECT_EQ(changed->GetDurationCode(), kCodeQuarter);
  EXPECT_EQ(changed->GetStoredHeight(), -CStemChunk::kDefaultHeight);
  EXPECT_EQ(changed->GetNoteCount(), 1);

  // The same value at a new pitch builds a chord; at a head's pitch it
  // re-applies value and dots.
  editor.ChangeStem(*Stem(0, 0), kCodeQuarter, Own(4), 0, false, false);
  EXPECT_EQ(Stem(0, 0)->GetNoteCount(), 2);
  // The stem now has heads at steps 0 and 4, and this click hits the one at 4. No third head
  // appears; the click's two dots and its hidden flag are written to the stem.
  editor.ChangeStem(*Stem(0, 0), kCodeQuarter, Own(4), 2, false, true);
  EXPECT_EQ(Stem(0, 0)->GetNoteCount(), 2);
  EXPECT_EQ(Stem(0, 0)->GetDots(), 2);
  EXPECT_TRUE(Stem(0, 0)->IsHidden());
  EXPECT_EQ(LastStepName(), "Change note");
}

TEST_F(NoteRestEditing, ARestGoesWhereClickedOnlyBesideAnotherVoice) {
  // The event already holds a chord, so the rest takes a free voice and keeps the clicked pitch.
  // The rest inserted further down has its event to itself and falls back to the default pitch,
  // though the click asks for the same height.
  CRestChunk* beside = editor.AddRestToEvent(*Event(0, 0), kCodeQuarter, Own(8), 0, false);
  ASSERT_NE(beside, nullptr);
  EXPECT_EQ(beside->GetBasePitch(), Own(8));
  editor.InsertRestAt(StaffLine(), XOf(1, 0x2000), kCodeQuarter, Own(8), 0, false);
  CRestChunk* alone = nullptr;
  // The constructor writes no rest into this bar, so whichever rest the loop finds is the new one.
  for (CMeasureChunk* chunk : Measure(1).GetChunks())
    if (auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk))
      for (int slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
        if (auto* rest = dynamic_cast<CRestChunk*>(ve->GetVoiceChunk(slot))) alone = rest;
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->GetBasePitch(), CRestChunk::kDefaultBasePitch);
}

TEST_F(NoteRestEditing, DotsStayWithinNoneAndSix) {
  struct Case {
    int32_t add;
    int32_t dots;
  };
  // The argument is a change, not a total, and the cases build on one another because nothing is
  // undone. The count runs 0, 2, 4, 6, then stays at 6 when one more is added, drops to 4, and
  // stops at 0 when 9 are taken away.
  const Case cases[] = {{-1, 0}, {2, 2}, {2, 4}, {2, 6}, {1, 6}, {-2, 4}, {-9, 0}};
  for (const Case& c : cases) {
    editor.SetDots(*Stem(0, 0), c.add);
    EXPECT_EQ(Stem(0, 0)->GetDots(), c.dots) << c.add;
  }
}

TEST_F(NoteRestEditing, DeletingTheLastVoiceTakesTheEvent) {
  // The stem has a single head and the event a single voice, so deleting the head removes the stem
  // and the event with it. An empty event must not stay behind.
  editor.DeleteNoteHead(*Stem(1, 0)->GetNotes().front());
  EXPECT_EQ(Event(1, 0), nullptr);
  editor.DeleteRest(*Rest(0, 0x4000));
  EXPECT_EQ(Event(0, 0x4000), nullptr);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // With a second voice in the event, deleting that voice must leave the event and its first voice
  // alone.
  AddChord(direct, Measure(0), 0x2000, 1, kCodeQuarter, {{0}});
  editor.DeleteNote(*Stem(0, 0x2000, 1));
  ASSERT_NE(Event(0, 0x2000), nullptr);
  EXPECT_EQ(Event(0, 0x2000)->CountVoices(), 1);
}

TEST_F(NoteRestEditing, ArticulationsByTool) {
  using A = TStemArticulations;
  struct Case {
    int32_t tool;
    int placement;
    size_t byte;
    int8_t value;
  };
  // For most marks the sign gives the side: -1 for placement 1 and 1 for placement 0. Other fields
  // hold a kind or a count instead: tremolo 3 stays positive at placement 1, the bowings are -1
  // and -2, and the two sforzato tools share one field with the values 1 and 2.
  const Case cases[] = {
      {nv::kToolStaccato, 1, A::kStaccato, -1},
      {nv::kToolTenuto, 0, A::kTenuto, 1},
      {nv::kToolAccent, 1, A::kAccent, -1},
      {nv::kToolSoftAccent, 0, A::kSoftAccent, 1},
      {nv::kToolTremolo3, 1, A::kTremolo, 3},
      {nv::kToolDownBow, 0, A::kBowing, -1},
      {nv::kToolUpBow, 0, A::kBowing, -2},
      {nv::kToolSforzando, 0, A::kSforzato, 2},
      {nv::kToolSforzato, 0, A::kSforzato, 1},
      {nv::kToolTurn, 1, A::kTurn, -1},
      {nv::kToolMordent, 0, A::kMordent, 1},
      {nv::kToolInvertedMordent, 1, A::kInvertedMordent, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    editor.SetArticulation(*Stem(0, 0), c.tool, c.placement);
    EXPECT_EQ(Stem(0, 0)->GetArticulations()[c.byte], c.value);
    // Removal clears the field, except for the two accents that stay.
    const int steps = CountSteps();
    editor.RemoveArticulation(*Stem(0, 0), c.tool);
    // Both tools write the same field, and removing either leaves the value as it is and records
    // no step.
    const bool kept = c.tool == nv::kToolSforzato || c.tool == nv::kToolSforzando;
    EXPECT_EQ(Stem(0, 0)->GetArticulations()[c.byte], kept ? c.value : 0);
    EXPECT_EQ(CountSteps(), kept ? steps : steps + 1);
  }
  // Ornaments replace one another.
  editor.SetArticulation(*Stem(0, 0), nv::kToolTurn, 1);
  // The mordent is set while the turn from the line before is still there; the turn's field must
  // go back to 0.
  editor.SetArticulation(*Stem(0, 0), nv::kToolMordent, 1);
  EXPECT_EQ(Stem(0, 0)->GetArticulations()[A::kTurn], 0);
  EXPECT_EQ(Stem(0, 0)->GetArticulations()[A::kMordent], -1);
  // Not an articulation tool: no step.
  const int steps = CountSteps();
  editor.SetArticulation(*Stem(0, 0), nv::kToolLegato, 1);
  EXPECT_EQ(CountSteps(), steps);
}

TEST_F(NoteRestEditing, ASelectedStemGivesItsArticulationToEverySelectedStem) {
  Stem(0, 0)->Select();
  Stem(1, 0x6000)->Select();
  // Called on one stem only, yet the selected stem in the next bar gets the accent too. The
  // unselected quarter at 0x2000 shows that the edit does not spread over the rest of the bar.
  editor.SetArticulation(*Stem(0, 0), nv::kToolAccent, 1);
  EXPECT_EQ(Stem(0, 0)->GetArticulations()[TStemArticulations::kAccent], -1);
  EXPECT_EQ(Stem(1, 0x6000)->GetArticulations()[TStemArticulations::kAccent], -1);
  EXPECT_EQ(Stem(0, 0x2000)->GetArticulations()[TStemArticulations::kAccent], 0);
}

TEST_F(NoteRestEditing, FermataSideFollowsTheClick) {
  editor.SetFermata(*Rest(0, 0x4000), 1);
  EXPECT_EQ(Rest(0, 0x4000)->GetFermata(), CDurationChunk::kFermataAbove);
  // A second fermata on the other side replaces the first; the two are not held together.
  editor.SetFermata(*Rest(0, 0x4000), 0);
  EXPECT_EQ(Rest(0, 0x4000)->GetFermata(), CDurationChunk::kFermataBelow);
  editor.RemoveFermata(*Rest(0, 0x4000));
  EXPECT_EQ(Rest(0, 0x4000)->GetFermata(), 0);
}

TEST_F(NoteRestEditing, ATremoloNeedsAFittingPartner) {
  struct Case {
    const char* name;
    int bar;
    MeasurePos position;
    bool made;
  };
  // The partner is the next chunk of the same voice within the measure, and it must be a chord of
  // the same value. The whole note is the last in its bar and the search does not go on into the
  // next one; the eighth at 0x4000 is followed by a quarter.
  const Case cases[] = {
      {"two quarters", 0, 0, true},
      {"next in the voice is a rest", 0, 0x2000, false},
      {"last of the measure", 0, 0x6000, false},
      {"an eighth before a quarter", 1, 0x4000, false},
      {"two unbeamed eighths", 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int steps = CountSteps();
    editor.SetTremolo(*Stem(c.bar, c.position), 2);
    EXPECT_EQ(CountSteps(), c.made ? steps + 1 : steps);
    CLongTremoloChunkData* tremolo = Stem(c.bar, c.position)->GetLongTremolo();
    ASSERT_EQ(tremolo != nullptr, c.made);
    // A refused tremolo recorded no step, so there is nothing of its own to undo.
    if (!c.made) continue;
    EXPECT_EQ(tremolo->GetParam(CLongTremoloChunkData::kBarCountParam), 2);
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
  // Beamed eighths keep their beam and get no tremolo.
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // The same two eighths got a tremolo in the table above, so the beam is the only thing that can
  // make the editor refuse now.
  Measure(1).BeamStems(direct, {Stem(1, 0), Stem(1, 0x4000)});
  const int steps = CountSteps();
  editor.SetTremolo(*Stem(1, 0), 2);
  EXPECT_EQ(CountSteps(), steps);
}

TEST_F(NoteRestEditing, BeamToolsJoinNeighboursAndAlternate) {
  palettes.SelectTool(nv::kToolEighthNote);
  palettes.SelectTool(CNoteRestEditor::kLeftBeamTool);
  ASSERT_EQ(palettes.FindSelectedTool(nv::kToolRightBeam, nv::kToolLeftBeam),
            CNoteRestEditor::kLeftBeamTool);
  CStemChunk* first =
      editor.AddNoteToEvent(*Event(1, 0x4000), kCodeEighth, Own(4), 0, false, false);
  // The eighth at 0 stands before it but is not beamed, so a beam starts.
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GetBeam(), nullptr);
  EXPECT_EQ(palettes.FindSelectedTool(nv::kToolRightBeam, nv::kToolLeftBeam),
            CNoteRestEditor::kRightBeamTool);
  // Right beam: joins the beam of the stem before it.
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // Puts an empty event behind the beamed stem at 0x4000, so that the right beam tool finds that
  // stem as its neighbour to the left.
  CVerticalEventChunk* ve = InsertVeWithUndo(direct, &Measure(1), 0x5000);
  CStemChunk* second = editor.AddNoteToEvent(*ve, kCodeEighth, Own(4), 0, false, false);
  ASSERT_NE(second, nullptr);
  // Compares the pointers: both stems have to share one beam object, not hold two alike.
  EXPECT_EQ(second->GetBeam(), first->GetBeam());
  EXPECT_EQ(palettes.FindSelectedTool(nv::kToolRightBeam, nv::kToolLeftBeam),
            CNoteRestEditor::kLeftBeamTool);
}

TEST_F(NoteRestEditing, NoteClicksWriteOnlyNearTheStaff) {
  struct Case {
    uint32_t pitch;
    bool insertable;
  };
  // The range includes both of its ends: 0x87FF5 and 0x88013 are the outermost pitches accepted,
  // and the values one beyond each are refused.
  const Case cases[] = {
      {0x87FF4, false}, {0x87FF5, true}, {0x88004, true}, {0x88013, true}, {0x88014, false}};
  for (const Case& c : cases)
    EXPECT_EQ(CNoteRestEditor::IsInsertablePitch(c.pitch), c.insertable) << std::hex << c.pitch;
}

// Keeps the pitches it is asked to play and reports success, which AddNoteHead passes on as its
// result.
class RecordingPreview : public INotePreview {
 public:
  bool PlayPreviewNote(const CNoteChunk& note) override {
    played.push_back(note.GetPitch());
    return true;
  }
  std::vector<uint32_t> played;
};

TEST_F(NoteRestEditing, ANewHeadIsPlayed) {
  RecordingPreview preview;
  // Without a preview the result is false, which says only that nothing was played. Since the
  // preview is set after this call, the recorded list holds the second pitch alone.
  EXPECT_FALSE(editor.AddNoteHead(*Stem(0, 0), Own(2)));
  editor.SetPreview(&preview);
  EXPECT_TRUE(editor.AddNoteHead(*Stem(0, 0), Own(6)));
  EXPECT_EQ(preview.played, std::vector<uint32_t>{Own(6)});
}

}  // namespace
