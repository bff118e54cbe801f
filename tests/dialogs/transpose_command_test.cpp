// The Transpose command on a score: what the sheet opens with, the bars and
// staves it changes, the one undoable step, the kept settings and the notes
// left alone; and, on random scores, that the notes
// sound as the change says.
#include "dialogs/transpose_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "dialogs/transpose_job.h"
#include "history/undo_history.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"
#include "support/test_support.h"

namespace {

using nv::test::AddChord;

// A sheet that lets the test look at the pages and choose, then presses OK
// or Cancel.
struct TScriptedSheet : ITransposeSheet {
  // Called while the command waits for the sheet, so expectations inside it see the pages as the
  // command filled them. Left empty, the sheet answers with the opening values.
  std::function<void(CTransposeTypeForm&, CTransposeRangeForm&)> choose;
  bool ok = true;
  std::vector<std::string> staffNames;
  bool Run(CTransposeTypeForm& type, CTransposeRangeForm& range,
           const std::vector<std::string>& names) override {
    // Copied, so that a test can check the names after the command has returned.
    staffNames = names;
    if (choose) choose(type, range);
    return ok;
  }
};

// A settings file of the test's own, removed at the end.
struct TScratchSettings {
  // A folder per test name keeps tests apart when several run at once from the same build.
  std::filesystem::path dir = std::filesystem::path(NV_TEST_BINARY_DIR) / "transpose_command" /
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
  TScratchSettings() {
    // Clears what an aborted earlier run may have left, since old settings would change what the
    // sheet opens with.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~TScratchSettings() { std::filesystem::remove_all(dir); }
};

// Two staves of four bars in treble clef; bar 1 of the upper staff is in
// two flats from there on. Each measure holds one note.
class TransposeCommand : public nv::test::ScoreTest {
 public:
  TransposeCommand() : store(scratch.dir / "settings.ini"), settings(store) {
    // The options are registered before a test can run the command, which reads and keeps its
    // choices in these settings.
    RegisterProgramOptions(settings);
    part = nv::test::AddPart(score(), 2, 4);
    manager = part->GetSystemManager();
    for (int staff = 0; staff < 2; ++staff) {
      // The order is clef, relinking, then notes, the same as in the random test below.
      nv::test::AddClef(M(0, staff), 0, CClefChunk::kTreble);
      manager->GetStaff(staff)->RelinkClefs();
      for (int bar = 0; bar < 4; ++bar)
        notes[staff][bar] = AddChord(direct, M(bar, staff), 0, 0, 4, {{2}})->GetNotes()[0];
    }
    // Changes the upper staff alone, so its bars 1 to 3 have key -2 while the lower staff stays at
    // 0. The notes are G, which two flats do not alter.
    M(1, 0).ChangeKeySignature(direct, 2, CKeySignatureChunk::kFlats, false);
  }

  // Bars and staves count from 0 here, but the range page counts bars from 1, and its part 0 means
  // every staff.
  CMeasure& M(int bar, int staff) { return *manager->GetSystem(bar)->GetMeasure(staff); }
  TTransposeOutcome Run(TScriptedSheet& sheet, std::vector<CMeasure*> selection = {}) {
    // The current line is the lower staff at its first bar. That gives the sheet key 0 and part 2
    // when nothing is selected.
    TTransposeTarget target{part, 1, &M(0, 1), std::move(selection)};
    return RunTransposeCommand(*doc.GetOperationManager(), settings, target, sheet);
  }
  static int32_t Steps(const CNoteChunk* note) {
    // The low 16 bits of the pitch hold the staff step. Both sides are made signed before
    // subtracting, so a note below the bottom line gives a negative number instead of a huge one.
    return static_cast<int32_t>(note->GetPitch() & 0xffff) - static_cast<int32_t>(kBottomLineStep);
  }

  // Members are constructed in this order and destroyed in reverse: the folder must exist before
  // the store opens its file there, and it goes only after the store and the settings have ended.
  TScratchSettings scratch;
  nv::CProfileStore store;
  IPropertiesOwner settings;
  // Built without a history, so that preparing the score leaves no undo step and CanUndo speaks
  // for the command alone.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CPart* part = nullptr;
  CSystemManager* manager = nullptr;
  // Indexed by staff, then bar; the score owns the notes. Tests read these pointers after a
  // command and after an undo, so they rely on both changing the notes in place.
  CNoteChunk* notes[2][4] = {};
};

TEST_F(TransposeCommand, OneUndoStepWithTheClampedHalfStepsKept) {
  // Taken before the command runs, to compare with the score after the undo.
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  TScriptedSheet sheet;
  sheet.choose = [](CTransposeTypeForm& type, CTransposeRangeForm& range) {
    EXPECT_EQ(range.GetRange(), CTransposeRangeForm::kEntireScore);
    EXPECT_FALSE(range.GetEnabling().selectedArea);
    EXPECT_EQ(range.GetPart(), 0);
    type.SwitchType(kTransposeChangePitch, range.GetPart());
    type.Settings().halfSteps = 20;  // typed past the range
  };
  const TTransposeOutcome outcome = Run(sheet);
  EXPECT_TRUE(outcome.transposed);
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(sheet.staffNames.size(), 2u);
  // The typed 20 is cut to 12, and the cut value is what the settings keep. An octave is seven
  // staff steps, so the notes go from 2 to 9.
  EXPECT_EQ(settings.GetSettingInt(787), 12);
  EXPECT_EQ(settings.GetSettingInt(785), kTransposeChangePitch);
  for (int staff = 0; staff < 2; ++staff)
    for (int bar = 0; bar < 4; ++bar) EXPECT_EQ(Steps(notes[staff][bar]), 9) << staff << "/" << bar;
  const std::vector<std::string> names = doc.GetUndoHistory().GetNameList(nv::kUndoCommandId);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "Transpose");
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  // A single undo must use up exactly one step and still restore every saved byte; a change split
  // over several steps would fail one of these checks.
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps - 1);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
}

TEST_F(TransposeCommand, TheSheetStartsFromTheSelectionOrTheCurrentLine) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> selection;  // bar, staff
    int range, first, last;
    int32_t key;
    int part;  // the Clef mode's "Part" choice
  };
  // The second selection is given out of order: bars 3, 1, 2 open the page at 2 to 4, and the key
  // is that of bar 1, two flats. Part stays 2 although the upper staff is selected, as it follows
  // the current line.
  const Case cases[] = {
      {"no selection: the current line's key", {}, CTransposeRangeForm::kEntireScore, 1, 4, 0, 2},
      {"the first selected bar's key",
       {{3, 0}, {1, 0}, {2, 0}},
       CTransposeRangeForm::kSelectedArea,
       2,
       4,
       -2,
       2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<CMeasure*> selection;
    for (const auto& [bar, staff] : k.selection) selection.push_back(&M(bar, staff));
    TScriptedSheet sheet;
    sheet.ok = false;
    sheet.choose = [&](CTransposeTypeForm& type, CTransposeRangeForm& range) {
      EXPECT_EQ(range.GetRange(), k.range);
      EXPECT_EQ(range.GetFirstBar(), k.first);
      EXPECT_EQ(range.GetLastBar(), k.last);
      EXPECT_EQ(type.GetInitialKey(), k.key);
      EXPECT_EQ(type.GetKey(), k.key);
      EXPECT_EQ(type.GetInitialClef(), CClefChunk::kTreble);
      EXPECT_EQ(type.SwitchType(kTransposeClef, range.GetPart()), k.part);
      // Set so that a cancelled sheet has something to lose; the setting must still read 0
      // afterwards.
      type.Settings().halfSteps = 7;
    };
    EXPECT_FALSE(Run(sheet, selection).transposed);
    EXPECT_EQ(settings.GetSettingInt(787), 0) << "Cancel keeps nothing";
    EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
  }
}

TEST_F(TransposeCommand, ChangesTheChosenBarsStavesAndSelection) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> selection;
    int range, first, last, part;
    std::array<std::array<int32_t, 4>, 2> steps;  // per staff and bar
  };
  // Three half steps move a note two staff steps, so 4 marks a changed note and 2 an untouched
  // one. Bars 2 to 3 on the page are columns 1 and 2 here.
  const Case cases[] = {
      {"bars 2 to 3 of every staff",
       {},
       CTransposeRangeForm::kMeasure,
       2,
       3,
       0,
       {{{2, 4, 4, 2}, {2, 4, 4, 2}}}},
      {"the lower staff",
       {},
       CTransposeRangeForm::kEntireScore,
       1,
       4,
       2,
       {{{2, 2, 2, 2}, {4, 4, 4, 4}}}},
      {"the selection",
       {{3, 1}, {0, 0}},
       CTransposeRangeForm::kSelectedArea,
       1,
       4,
       0,
       {{{4, 2, 2, 2}, {2, 2, 2, 4}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<CMeasure*> selection;
    for (const auto& [bar, staff] : k.selection) selection.push_back(&M(bar, staff));
    TScriptedSheet sheet;
    sheet.choose = [&](CTransposeTypeForm& type, CTransposeRangeForm& range) {
      type.SwitchType(kTransposeChangePitch, range.GetPart());
      type.Settings().halfSteps = 3;
      range.SetRange(k.range);
      range.SetBars(k.first, k.last);
      range.SetPart(k.part);
    };
    ASSERT_TRUE(Run(sheet, selection).transposed);
    for (int staff = 0; staff < 2; ++staff)
      for (int bar = 0; bar < 4; ++bar)
        EXPECT_EQ(Steps(notes[staff][bar]), k.steps[staff][bar]) << staff << "/" << bar;
    // Puts the notes back to step 2, where the next case expects to start.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(TransposeCommand, NotesOutOfReachAreLeftAndCountedAfterTheStep) {
  // In treble clef the lowest step that can be transposed lies 37 below the bottom line, so both
  // notes of this chord are out of reach.
  AddChord(direct, M(0, 0), 0x2000, 0, 4, {{-40}, {-41}});
  TScriptedSheet sheet;
  sheet.choose = [](CTransposeTypeForm& type, CTransposeRangeForm& range) {
    type.SwitchType(kTransposeChangePitch, range.GetPart());
    type.Settings().halfSteps = 2;
  };
  const TTransposeOutcome outcome = Run(sheet);
  EXPECT_EQ(outcome.notesLeft, 2);
  EXPECT_EQ(nv::transpose::NotesLeftMessage(outcome.notesLeft),
            "2 notes lie outside the range that can be transposed and were left unchanged.");
  EXPECT_EQ(Steps(notes[0][0]), 3) << "the others moved";
  // Notes left behind are reported but are no failure: the step is still made and can be undone.
  EXPECT_TRUE(doc.GetUndoHistory().CanUndo());
}

// A selection on the upper staff with the lower staff chosen holds no
// measure: the command reports a failure, and nothing is changed or kept
// as a step.
TEST_F(TransposeCommand, ARangeWithoutMeasuresFailsAndLeavesTheScore) {
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  TScriptedSheet sheet;
  sheet.choose = [](CTransposeTypeForm& type, CTransposeRangeForm& range) {
    type.SwitchType(kTransposeChangePitch, range.GetPart());
    type.Settings().halfSteps = 2;
    range.SetRange(CTransposeRangeForm::kSelectedArea);
    range.SetPart(2);
  };
  const TTransposeOutcome outcome = Run(sheet, {&M(1, 0), &M(2, 0)});
  // Set once the sheet is confirmed, even if the change then fails, so a caller has to look at
  // both flags.
  EXPECT_TRUE(outcome.transposed);
  EXPECT_TRUE(outcome.failed);
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
}

// Random scores: every note sounds its old pitch plus the half steps, and a
// new key with the notes staying keeps every sounding pitch, by the model's
// own reckoning of sounding keys.
TEST(TransposeScore, NotesSoundAsTheChangeSays) {
  // A fixed seed repeats the same scores from run to run, though the distributions may draw other
  // numbers with another standard library.
  std::mt19937 random(20261215);
  constexpr int kTrials = 60;
  for (int trial = 0; trial < kTrials; ++trial) {
    nv::test::CTestDocument doc;
    doc.SetScore(std::make_unique<CScore>());
    COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
    CPart* part = nv::test::AddPart(*doc.GetScore(), 1, 2);
    CSystemManager* manager = part->GetSystemManager();
    CMeasure* measures[] = {manager->GetSystem(0)->GetMeasure(0),
                            manager->GetSystem(1)->GetMeasure(0)};
    nv::test::AddClef(*measures[0], 0, CClefChunk::kTreble);
    manager->GetStaff(0)->RelinkClefs();
    const int32_t key = std::uniform_int_distribution(-7, 7)(random);
    if (key != 0)
      measures[0]->ChangeKeySignature(
          direct, std::abs(key), key < 0 ? CKeySignatureChunk::kFlats : CKeySignatureChunk::kSharps,
          false);
    // Three zeros in six leave about half the notes without a written accidental, so they depend
    // on the key and on earlier notes in the bar.
    const uint8_t codes[] = {
        0, 0, 0, accidentals::kNatural, accidentals::kSharp, accidentals::kFlat};
    std::vector<CNoteChunk*> heads;
    for (CMeasure* measure : measures)
      for (int event = 0; event < 4; ++event) {
        // From -6 to 14, even an octave either way stays inside the range that can be transposed,
        // which is why no note may be left over below.
        const int32_t steps = std::uniform_int_distribution(-6, 14)(random);
        const uint8_t code = codes[std::uniform_int_distribution(0, 5)(random)];
        heads.push_back(AddChord(direct, *measure, static_cast<MeasurePos>(event * 0x1000), 0, 4,
                                 {{steps, code}})
                            ->GetNotes()[0]);
      }
    std::vector<int32_t> before;
    // Read after the whole score is filled, with the accidentals of both bars in place.
    for (const CNoteChunk* head : heads) before.push_back(head->GetSoundingKey());

    const bool pitch = trial % 2 == 0;
    // Trials 0 to 3 go through both kinds of change with both strategies, and the pattern then
    // repeats.
    const int32_t strategy = (trial / 2) % 2;
    // Stays 0 for a key change, so the one check at the end serves both kinds.
    int32_t interval = 0;
    int32_t newKey = key;
    TTransposeJobOptions options{.initialKey = key, .strategy = strategy};
    if (pitch) {
      interval = std::uniform_int_distribution(-12, 12)(random);
      options.newKey = key;
      options.changeType = kTransposeChangePitch;
    } else {
      newKey = std::uniform_int_distribution(-7, 7)(random);
      options.newKey = newKey;
      options.changeType = kTransposeKey;
    }
    COperationManager& ops = *doc.GetOperationManager();
    ops.Begin(nv::transpose::kTransposeStep);
    // The amount is in half steps for a pitch change and a difference of keys otherwise: from key
    // -2 to 3 it is 5.
    const int32_t left =
        CTransposeJob({measures[0], measures[1]}, options)
            .TransposeScore(ops, pitch ? interval : newKey - key, kMoveNone, false);
    ops.End();
    ASSERT_EQ(left, 0);
    for (size_t i = 0; i < heads.size(); ++i)
      ASSERT_EQ(heads[i]->GetSoundingKey(), before[i] + interval)
          << "trial " << trial << (pitch ? " half steps " : " key ") << (pitch ? interval : newKey)
          << " from key " << key << " strategy " << strategy << ", note " << i;
  }
}

}  // namespace
