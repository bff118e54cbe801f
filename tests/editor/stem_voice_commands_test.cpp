// The "Special" commands over the selected stems and events, automatic
// beaming and spacing of selected measures, the Voice-mode click and the
// stem side of the insert cursor.
#include "editor/stem_voice_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "editor_command_fixture.h"
#include "notation/beam_chunk_data.h"
#include "notation/edit_mode_bits.h"
#include "notation/tuplet_chunk_data.h"
#include "platform/string_ids.h"

namespace {

using nv::test::AddChord;

// Keeps the ids instead of opening a message box, in the order they come. A test can read both
// which message was asked for and how often, so an unchanged size shows that a command stayed
// silent.
class RecordingHost : public IEditMessageHost {
 public:
  void ShowMessage(uint32_t stringId) override { shown.push_back(stringId); }
  std::vector<uint32_t> shown;
};

// One staff, two bars. Bar 0 holds four eighths in voice 0, the third of
// them with a quarter in voice 1 beside it; the first has a staccato, the
// second a permanent voice.
class StemCommands : public nv::test::EditorCommandTest {
 public:
  static constexpr int32_t kEighth = 5;
  static constexpr int32_t kQuarter = 4;

  // Goes through a manager of its own, not the fixture's manager() that the tests hand to the
  // commands. The layout comes last because it has to see every chord, the staccato and the
  // permanent voice.
  StemCommands() {
    part = MakePart(1, {21000, 21000});
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    for (MeasurePos position : {0, 0x2000, 0x4000, 0x6000})
      eighths.push_back(AddChord(direct, Measure(0), position, 0, kEighth, {{4}}));
    lower = AddChord(direct, Measure(0), 0x4000, 1, kQuarter, {{0}});
    // The record is a local value: setting the staccato in it reaches the stem only through
    // SetArticulations. It gives "delete articulations" something to delete, as the permanent
    // voice does for "default voices".
    TStemArticulations record = eighths[0]->GetArticulations();
    record[TStemArticulations::kStaccato] = 1;
    eighths[0]->SetArticulations(record);
    eighths[1]->SetPermanentVoice(0);
    RelayoutAll();
  }
  // A CSystem is one bar here, not a line of bars, and its measures are indexed by staff. The bar
  // is looked up on each call, so no measure pointer is kept across an undo.
  CMeasure& Measure(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  void SelectAll() {
    for (CStemChunk* stem : eighths) stem->Select();
    lower->Select();
  }

  CPart* part = nullptr;
  // In the order of their positions; eighths[2] and lower stand in the same event at first. The
  // pointers are borrowed from the score and go stale once an undo replaces the chunks.
  std::vector<CStemChunk*> eighths;
  CStemChunk* lower = nullptr;
};

TEST_F(StemCommands, EachIsOneStepThatUndoAndRedoGiveBack) {
  struct Case {
    const char* name;
    int32_t command;
    // Selects what the command works on.
    std::function<void(StemCommands&)> select;
  };
  // The selections take the fixture as an argument and run inside the loop, so they use the stems
  // found for that case and not those of the constructor. Command 32936 stands in the table twice
  // because the selection decides what it does: one voice is split off, several events are joined.
  const auto all = [](StemCommands& t) { t.SelectAll(); };
  const Case cases[] = {
      {"beam notes", 32776, all},
      {"flip stems", 32837, all},
      {"split the voices of one event", 32936, [](StemCommands& t) { t.lower->Select(); }},
      {"join the selected events", 32936, all},
      {"vertical alignment", 32901, all},
      {"swap stems", 63502, all},
      {"half-beam direction", 63547, all},
      {"delete articulations", 32900, all},
      {"default voices", 32892, all},
  };
  for (const Case& c : cases) {
    // Undo brings back new objects: the stems are found again.
    eighths.clear();
    // Chunks come in measure order, which puts the eighths back at their old indexes. A voice that
    // is missing, or is no stem, fails the cast and is passed over; only the third event has a
    // voice 1.
    for (CMeasureChunk* chunk : Measure(0).GetChunks())
      if (auto* ve = dynamic_cast<CVerticalEventChunk*>(chunk)) {
        if (auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(0))) eighths.push_back(stem);
        if (auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(1))) lower = stem;
      }
    ASSERT_EQ(eighths.size(), 4u) << c.name;
    c.select(*this);
    CheckOneStep(c.name, [&] { EXPECT_TRUE(RunStemCommand(manager(), *part, c.command)); });
  }
  // A number outside the set is refused by the query and by the runner alike, so a false result
  // means that the command belongs to somebody else.
  EXPECT_FALSE(IsStemCommand(32777));
  EXPECT_FALSE(RunStemCommand(manager(), *part, 32777));
}

// The command is a toggle over an unchanged selection: the first run joins the four eighths under
// one beam object, the second finds them beamed and takes it away. The quarter shares an event
// with the third eighth but is not selected and gets no beam, so beaming goes by stem and not by
// event.
TEST_F(StemCommands, BeamingTheSelectionAgainUnbeamsIt) {
  for (CStemChunk* stem : eighths) stem->Select();
  ASSERT_TRUE(RunStemCommand(manager(), *part, 32776));
  CBeamChunkData* beam = eighths[0]->GetBeam();
  ASSERT_NE(beam, nullptr);
  for (CStemChunk* stem : eighths) EXPECT_EQ(stem->GetBeam(), beam);
  EXPECT_EQ(lower->GetBeam(), nullptr);
  ASSERT_TRUE(RunStemCommand(manager(), *part, 32776));
  for (CStemChunk* stem : eighths) EXPECT_EQ(stem->GetBeam(), nullptr);
}

TEST_F(StemCommands, SplittingOneEventGivesTheSelectedVoiceAnEventOfItsOwn) {
  lower->Select();
  ASSERT_TRUE(RunStemCommand(manager(), *part, 32936));
  ASSERT_NE(lower->GetVe(), eighths[2]->GetVe());
  EXPECT_EQ(eighths[2]->GetVe()->CountVoices(), 1);
  EXPECT_EQ(lower->GetVe()->CountVoices(), 1);
  // Spread between the events around it: (0x2000 + 2 x 0x4000) / 3 and on.
  EXPECT_GT(lower->GetVe()->GetPosition(), 0x2000);
  // Worked out, the first third is 0xA000 / 3 = 0x3555 and the second 0xE000 / 3 = 0x4AAA. Only
  // the bounds are checked here, the positions of the second and fourth events.
  EXPECT_LT(lower->GetVe()->GetPosition(), 0x6000);
}

TEST_F(StemCommands, FlippingNothingRecordsNothing) {
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  // True says that the command was recognised, not that it changed something; with no selection it
  // must not leave an empty undo step either.
  EXPECT_TRUE(RunStemCommand(manager(), *part, 32837));
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps);
}

TEST_F(StemCommands, AutomaticPassesAskForSelectedMeasures) {
  RecordingHost host;
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  // No measure is selected yet, so each pass returns false and shows the same message once, which
  // makes the two equal ids below.
  EXPECT_FALSE(ApplyAutoBeamsCommand(manager(), score(), host));
  EXPECT_FALSE(ApplyAutoSpacingCommand(manager(), score(), host));
  EXPECT_EQ(host.shown,
            (std::vector<uint32_t>{IDS_SELECT_MEASURES_FIRST, IDS_SELECT_MEASURES_FIRST}));
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps);

  // One selection serves both passes. The undo and redo inside the first check must leave the
  // measure selected, or the second pass would ask for a selection and add a third message.
  Measure(0).SelectWhole();
  CheckOneStep("auto beams", [&] { EXPECT_TRUE(ApplyAutoBeamsCommand(manager(), score(), host)); });
  CheckOneStep("auto spacing",
               [&] { EXPECT_TRUE(ApplyAutoSpacingCommand(manager(), score(), host)); });
  EXPECT_EQ(host.shown.size(), 2u);
}

TEST_F(StemCommands, AutoBeamingFollowsARhythmChangeInItsStep) {
  COperationManager& op = manager();
  op.Begin(1);
  // Called between Begin and End, so the beams join whatever step the caller has open. The quarter
  // in voice 1 does not keep the eighths of voice 0 from being beamed.
  RunRhythmFollowUps(op, Measure(0), nv::edit_mode::kAutoBeaming);
  op.End();
  ASSERT_NE(eighths[0]->GetBeam(), nullptr);
  EXPECT_EQ(eighths[0]->GetBeam(), eighths[1]->GetBeam());
  // The second eighth becomes a quarter: the beam it was in goes, the
  // eighths around it are beamed anew.
  op.Begin(1);
  // Voice 0 now reads eighth, quarter, eighth, eighth. The first eighth has no neighbour left to
  // share a beam with, and only the last two are joined.
  eighths[1]->SetDurationWithUndo(op, kQuarter);
  RunRhythmFollowUps(op, Measure(0), nv::edit_mode::kAutoBeaming);
  op.End();
  EXPECT_EQ(eighths[1]->GetBeam(), nullptr);
  EXPECT_EQ(eighths[0]->GetBeam(), nullptr);
  ASSERT_NE(eighths[2]->GetBeam(), nullptr);
  EXPECT_EQ(eighths[2]->GetBeam(), eighths[3]->GetBeam());
}

TEST_F(StemCommands, ABarSplitBeamsAndSpacesBothBarsAsTheModesSay) {
  CSystem& left = *part->GetSystemManager()->GetSystem(0);
  CSystem& right = *part->GetSystemManager()->GetSystem(1);
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  manager().Begin(1);
  // With no mode bit set nothing is beamed or spaced, and the empty Begin and End pair must not
  // count as a step.
  RunBarSplitFollowUps(manager(), left, right, 0);
  manager().End();
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps);
  EXPECT_EQ(eighths[0]->GetBeam(), nullptr);
  CheckOneStep("both modes", [&] {
    manager().Begin(1);
    RunBarSplitFollowUps(manager(), left, right,
                         nv::edit_mode::kAutoBeaming | nv::edit_mode::kAutoSpacing);
    manager().End();
    // Checked inside the step, since the undo that follows may put another object in the place of
    // this stem.
    EXPECT_NE(eighths[0]->GetBeam(), nullptr);
  });
}

TEST_F(StemCommands, DefaultVoicesGiveATupletTheVoiceNearestItsBracket) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // The span from 0x3000 to 0x5000 covers only the event at 0x4000, so the voices to choose from
  // are 0 and 1.
  CTupletChunkData* tuplet = CreateTupletWithUndo(direct, &Measure(0), 0x3000, &Measure(0), 0x5000);
  ASSERT_NE(tuplet, nullptr);
  // Under the notes: the lowest covered chunk, the quarter of voice 1.
  tuplet->SetBracketPitch(0, 0x87ffc00);
  tuplet->SetBracketPitch(1, 0x87ffc00);
  // Neither covered voice is 3, so the 1 expected below can only come from the command.
  tuplet->SetVoice(3);
  ASSERT_TRUE(RunStemCommand(manager(), *part, 32892));
  EXPECT_EQ(tuplet->GetVoice(), lower->GetVoice());
  // Nothing has been selected by this test so far: the tuplet got its voice all the same, while
  // the eighth keeps its permanent one until it is selected. After that -1 stands for having none.
  EXPECT_EQ(eighths[1]->GetPermanentVoice(), 0);
  eighths[1]->Select();
  ASSERT_TRUE(RunStemCommand(manager(), *part, 32892));
  EXPECT_EQ(eighths[1]->GetPermanentVoice(), -1);
}

TEST_F(StemCommands, AVoiceClickMovesIntoAFreeVoiceOnly) {
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  // Voice 1 of the third event holds the quarter.
  EXPECT_FALSE(SetObjectVoice(manager(), *eighths[2], 2));
  EXPECT_EQ(eighths[2]->GetVoice(), 0);
  EXPECT_EQ(lower->GetVoice(), 1);
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps);
  // The voice argument counts from 1 while GetVoice counts from 0, so the 2 above means voice 1.
  // Here 5 would be voice 4, which the event does not hold, yet it is refused as well.
  EXPECT_FALSE(SetObjectVoice(manager(), *eighths[2], 5));
  CheckOneStep("a free voice", [&] { EXPECT_TRUE(SetObjectVoice(manager(), *eighths[3], 3)); });
}

TEST_F(StemCommands, TheInsertCursorTurnsItsStemAtTheMiddleLine) {
  using namespace nv::edit_mode;
  struct Case {
    uint32_t mode;
    uint32_t pitchWord;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0x88005, kStemFlipCursor},  // the space above the middle line
      {0, 0x88004, 0},                // on the middle line
      {kStemFlipCursor, 0x88004, 0},  // crossing down turns it back
      {kStemFlip, 0x88004, kStemFlip | kStemFlipCursor},
      {kStemFlip | kStemFlipCursor, 0x88005, kStemFlip},
      {kHand, 0x88005, kHand},  // not tracked
      {kZoom | kStemFlipCursor, 0x88004, kZoom | kStemFlipCursor},
  };
  for (const Case& c : cases) {
    uint32_t mode = c.mode;
    // The mode is changed in place, hence the copy of the case's value. The cursor bit follows the
    // side of the middle line, with the line itself counted as below, and kStemFlip reverses the
    // outcome. The result is true only if the bit moved: the second row starts and ends at 0 and
    // gives false.
    const bool changed = TrackStemSide(mode, c.pitchWord);
    EXPECT_EQ(mode, c.expected) << std::hex << c.mode << " " << c.pitchWord;
    EXPECT_EQ(changed, c.mode != c.expected);
  }
}

}  // namespace
