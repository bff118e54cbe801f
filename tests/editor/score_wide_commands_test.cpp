// The edit context's page and score-wide commands through its command
// dispatch (each one named step, none when a dialog is cancelled, enabled
// as their dialogs allow), Unify Signatures, the score header, new parts,
// the voice tables, and the drawing support: the active staff line, the
// insert cursor, the mapping onto the page images and drawing on a DC.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "editor/layout_handles.h"
#include "editor/page_settings_commands.h"
#include "editor/palette_set.h"
#include "editor/score_command_dialogs.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "editor_command_fixture.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/palette_tools.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/time_signature_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/draw/dc.h"
#include "platform/profile_store.h"
#include "platform/progress.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"
#include "support/quiet_edit_view.h"
#include "worker_host.h"

namespace {

using nv::test::AddChord;

// Used both as the note value of the fixture's chords and as the first field of the tempo given to
// its metronome marks.
constexpr int32_t kWideQuarter = 4;

// The flags are public so that a test can switch the preview or Caps Lock between two questions to
// the same context, which keeps a pointer to this view.
class CQuietView : public nv::test::CQuietEditView {
 public:
  bool IsPreviewActive() const override { return preview; }
  void UpdateAllViews() override { ++updates; }
  bool IsCapsLockOn() const override { return capsLock; }
  bool preview = false;
  bool capsLock = false;
  int updates = 0;
};

// Every dialog answers `ok` after its edit (none: as shown).
class CScriptedScoreDialogs : public IScoreCommandDialogs, public IPageSettingsDialogs {
 public:
  bool RunUnifyScore(TUnifyScoreForm& form) override { return Run(unify, form); }
  bool RunScoreHeader(TScoreHeaderForm& form) override {
    // Copied before the script edits the form, so a test can check what the context filled in
    // separately from what the script put there.
    shownHeader = form;
    return Run(header, form);
  }
  bool RunDrumSet(TPercussionMap& map) override { return Run(drumSet, map); }
  bool RunAutoDrumTrack(TAutoDrumTrackForm& form) override { return Run(drumTrack, form); }
  bool RunNewPart(TNewPartSettings& settings) override { return Run(newPart, settings); }
  PageSetupResult RunPageSetup(TPageSetupForm& form) override {
    return Run(pageSetup, form) ? kOk : kCancel;
  }
  bool RunFormatScore(TFormatScoreForm& form) override { return Run(format, form); }

  // One answer for all the dialogs; it stays in force until a test changes it or replaces the
  // whole object.
  bool ok = true;
  std::function<void(TUnifyScoreForm&)> unify;
  std::function<void(TScoreHeaderForm&)> header;
  std::function<void(TPercussionMap&)> drumSet;
  std::function<void(TAutoDrumTrackForm&)> drumTrack;
  std::function<void(TNewPartSettings&)> newPart;
  std::function<void(TPageSetupForm&)> pageSetup;
  std::function<void(TFormatScoreForm&)> format;
  TScoreHeaderForm shownHeader;

 private:
  template <class Form>
  bool Run(const std::function<void(Form&)>& edit, Form& form) {
    // The edit runs whatever the answer, so a test can change a form and still cancel it, as the
    // launch choice test does. The check is needed because calling an empty std::function throws.
    if (edit) edit(form);
    return ok;
  }
};

// Two staves of three bars on one line, a second part of one staff; in
// bar 0 quarters at velocities 60 and 100 on the top staff, a second voice
// on the lower staff, and two metronome marks (120 shown, 60 hidden).
class ScoreCommands : public nv::test::EditorCommandTest {
 public:
  // The store file carries the name of the running test, so two tests of this fixture never share
  // stored options, even when they run side by side.
  ScoreCommands()
      : storeFile_(std::filesystem::path(NV_TEST_BINARY_DIR) /
                   ("score_commands_" +
                    std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                    ".conf")),
        store_(storeFile_),
        options_(store_) {
    DefineProgramPreferencesTree(options_);
    RegisterProgramOptions(options_);
    part = MakePart(2, {20000, 20000, 20000});
    other = MakePart(1, {20000});
    // Edits made through this manager leave no step behind: ACancelledDialogMakesNoStep expects a
    // count of zero right after this set-up. Tests use the same kind of manager to prepare a score
    // without disturbing the count.
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    CStemChunk* soft = AddChord(direct, M(0, 0), 0, 0, kWideQuarter, {{2}});
    CStemChunk* loud = AddChord(direct, M(0, 0), 0x4000, 0, kWideQuarter, {{4}});
    // The two velocities differ from each other, so that resetting or normalising them has
    // something to change.
    soft->GetNotes().front()->SetVelocityWithUndo(direct, 60);
    loud->GetNotes().front()->SetVelocityWithUndo(direct, 100);
    // The fourth argument is the voice. This chord goes into voice 1, which is why the voice
    // tables show {0, 1, 0, 0} for the lower staff.
    AddChord(direct, M(0, 1), 0, 1, kWideQuarter, {{4}});
    for (const auto& [position, bpm, shown] :
         {std::tuple{MeasurePos{0}, 120, true}, std::tuple{MeasurePos{0x4000}, 60, false}}) {
      CTempoMarkChunk* mark =
          InsertTempoMarkWithUndo(direct, &M(0, 0), position, direct.NewObjectId());
      mark->SetTempo({kWideQuarter, 0, bpm}, shown);
    }
    // The mask names the mode bits together with automatic beaming and spacing, while the value
    // names only Insert. Both automatic features are therefore switched off, and the tests start
    // in Insert mode.
    palettes.SetModeFlags(
        nv::edit_mode::kModeMask | nv::edit_mode::kAutoBeaming | nv::edit_mode::kAutoSpacing,
        nv::edit_mode::kInsert);
    // The chunks above were added after the parts were made, so the layout is rebuilt once here,
    // before a context looks at it.
    RelayoutAll();
  }
  ~ScoreCommands() override {
    // The context holds pointers to the view, palettes, options, host and dialogs, so it is
    // destroyed while all of them still exist.
    context_.reset();
    // With an error code the removal reports failure instead of throwing, which a destructor must
    // not do. A file that does not exist is no error either.
    std::error_code error;
    std::filesystem::remove(storeFile_, error);
  }

  // Built on first use, so a test can alter the score before the context sees it. Dialogs are
  // deliberately not attached here: DialogCommandsWaitForTheirDialogs needs a context without
  // them, and other tests call WithDialogs.
  CScoreEditContext& Context() {
    if (!context_) {
      context_ = std::make_unique<CScoreEditContext>(score(), manager(), &view);
      context_->SetPalettes(&palettes);
      context_->SetSettings(&options_);
      context_->SetHost(&host);
      context_->SetZoom(100.0);
    }
    return *context_;
  }
  // One object implements both interfaces, so both setters get the same address. Tests may assign
  // a new value to the dialogs afterwards, since that leaves the address as it is.
  void WithDialogs() {
    Context().SetScoreDialogs(&dialogs);
    Context().SetPageSettingsDialogs(&dialogs);
  }
  // Bar and staff count from zero, and without a part given the first one is meant. Nothing is
  // checked, so the indices must exist: bars 0 to 2 and staves 0 to 1 in the first part, only bar
  // 0 and staff 0 in the second.
  CMeasure& M(int bar, int staff, CPart* of = nullptr) {
    return *(of ? of : part)->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  CSystem& Bar(int bar) { return *part->GetSystemManager()->GetSystem(bar); }

  CPart* part = nullptr;
  CPart* other = nullptr;
  CQuietView view;
  CScriptedScoreDialogs dialogs;
  nv::test::CWorkerHost host{true};
  nv::CPaletteSet palettes;

 protected:
  std::filesystem::path storeFile_;
  nv::CProfileStore store_;
  IPropertiesOwner options_;
  // Declared last, after the store and options it uses. It stays null until Context() is called.
  std::unique_ptr<CScoreEditContext> context_;
};

// One row per command: the number to dispatch, the name its undo step must carry, and what to
// script beforehand. A null preparation means that the command opens no dialog or that accepting
// the dialog as shown is enough.
struct TCommandCase {
  const char* name;
  uint32_t command;
  const char* step;
  std::function<void(ScoreCommands&)> prepare;
};

const TCommandCase kCommandCases[] = {
    {"unify", 32853, "Ziviz Overe",
     [](ScoreCommands& t) {
       // Bar 1 gets its own 3/4 outside the counted step, so that unifying the times finds a
       // signature to deal with.
       COperationManager direct(&t.doc, nullptr, &t.doc.GetIdCounter());
       InsertTimeSignatureWithUndo(direct, &t.Bar(1), direct.NewObjectId())
           ->SetWithUndo(direct, 3, 4, false);
       t.dialogs.unify = [](TUnifyScoreForm& form) { form.unifyTimes = true; };
     }},
    {"header", 32888, "Change header",
     [](ScoreCommands& t) { t.dialogs.header = [](TScoreHeaderForm& f) { f.title = "Sonata"; }; }},
    {"drum set", 32789, "Change Drum Set",
     [](ScoreCommands& t) { t.dialogs.drumSet = [](TPercussionMap& map) { map.keys[0] = 40; }; }},
    {"drum track", 33174, "Change automatic drum track pattern",
     [](ScoreCommands& t) { t.dialogs.drumTrack = [](TAutoDrumTrackForm& f) { f.part = 1; }; }},
    {"page setup", 32818, "Page settings",
     [](ScoreCommands& t) {
       // Starts from the format of position 0, widens it by one centimetre and writes it to every
       // position, so that all positions end up with the same, changed format.
       t.dialogs.pageSetup = [](TPageSetupForm& form) {
         TPageFormat format = form.formats.GetPositionFormat(0);
         format.width += kUnitsPerCentimetre;
         for (int i = 0; i < TPageFormatList::kPositionCount; ++i)
           form.formats.SetPositionFormat(i, format);
       };
     }},
    {"format", 32947, "Format score",
     [](ScoreCommands& t) {
       t.dialogs.format = [](TFormatScoreForm& form) {
         form.setupIndents = true;
         form.firstIndent = 1;
       };
     }},
    {"reset velocities", 32991, "Change velocity", nullptr},
    {"normalise velocities by 40%", 33141, "Change velocity", nullptr},
    {"reset tempi", 32992, "Edit tempo", nullptr},
    {"normalise tempi by 60%", 33146, "Edit tempo", nullptr},
    {"part above", 32828, "Insert part", nullptr},
    {"part below", 32829, "Insert part", nullptr},
};

TEST_F(ScoreCommands, EachCommandIsOneNamedStep) {
  WithDialogs();
  for (const TCommandCase& c : kCommandCases) {
    if (c.prepare) c.prepare(*this);
    // The command runs inside the helper, which compares the recorded step with the expected name.
    // The return value only says that the dispatch knew the command.
    CheckNamedStep(c.name, c.step, [&] { EXPECT_TRUE(Context().OnCommand(c.command)) << c.name; });
    // Clears the script of this row, so that an edit meant for one dialog cannot act in a later
    // row. The context keeps pointing at the same object.
    dialogs = CScriptedScoreDialogs();
  }
}

TEST_F(ScoreCommands, ACancelledDialogMakesNoStep) {
  WithDialogs();
  dialogs.ok = false;
  // The saved bytes are compared as well as the step count, because a change made without
  // recording a step would leave the count at zero.
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  for (const uint32_t command : {32853u, 32888u, 32789u, 33174u, 32818u, 32947u, 32828u}) {
    SCOPED_TRACE(command);
    // A cancelled command still counts as handled, so the dispatch returns true.
    EXPECT_TRUE(Context().OnCommand(command));
    EXPECT_EQ(CountSteps(), 0);
  }
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
  EXPECT_EQ(score().GetPartCount(), 2);
}

TEST_F(ScoreCommands, DialogCommandsWaitForTheirDialogs) {
  const uint32_t dialogCommands[] = {32853, 32888, 32789, 33174, 32818, 32947, 32828, 32829};
  // 33140 to 33143 and 33144 to 33147 are the ends of two runs of normalising commands. The table
  // above uses one from inside each: 33141 for velocities and 33146 for tempi.
  const uint32_t scoreCommands[] = {32991, 33140, 33143, 32992, 33144, 33147};
  for (const bool withDialogs : {false, true}) {
    SCOPED_TRACE(withDialogs);
    if (withDialogs) WithDialogs();
    // Starts as the opposite of the expected answer, so an update handler that leaves the flag
    // alone fails the first check.
    bool enabled = !withDialogs;
    for (const uint32_t command : dialogCommands) {
      ASSERT_TRUE(Context().OnUpdateCommand(command, enabled)) << command;
      EXPECT_EQ(enabled, withDialogs) << command;
    }
    for (const uint32_t command : scoreCommands) {
      // Reset before each command, since the previous one has just set it to true. These commands
      // need no dialog and must be enabled in both passes.
      enabled = false;
      ASSERT_TRUE(Context().OnUpdateCommand(command, enabled)) << command;
      EXPECT_TRUE(enabled) << command;
    }
  }
  bool enabled = false;
  // The number just after the last tempo command belongs to none of them, so both the update and
  // the command itself must report it as not handled.
  EXPECT_FALSE(Context().OnUpdateCommand(33148, enabled));
  EXPECT_FALSE(Context().OnCommand(33148));
}

TEST_F(ScoreCommands, TempoCommandsTouchOnlyTheGraphsMarks) {
  // The fixture has a shown mark of 120 and a hidden one of 60. The reset takes out the hidden
  // one, so the tempi collected below are just {120}.
  ASSERT_TRUE(Context().OnCommand(32992));
  std::vector<int32_t> tempi;
  for (CMeasureChunk* chunk : M(0, 0).GetChunks())
    if (auto* mark = dynamic_cast<CTempoMarkChunk*>(chunk))
      tempi.push_back(mark->GetTempo().beatsPerMinute);
  EXPECT_EQ(tempi, std::vector<int32_t>{120}) << "the written mark stays";
  const int steps = CountSteps();
  // The second run is still handled, but with no hidden mark left it must not add an empty step.
  ASSERT_TRUE(Context().OnCommand(32992));
  EXPECT_EQ(CountSteps(), steps) << "nothing left to reset";
}

TEST_F(ScoreCommands, UnifySignatures) {
  WithDialogs();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // Bar 1: D major on the top staff, F major below; bar 2 owns 3/4 and a
  // bass clef in the middle of the top staff.
  InsertKeySignatureWithUndo(direct, direct.NewObjectId(), &M(1, 0))
      ->SetKeyWithUndo(direct, 2, 0x80, false);
  InsertKeySignatureWithUndo(direct, direct.NewObjectId(), &M(1, 1))
      ->SetKeyWithUndo(direct, 1, 0x20, false);
  InsertTimeSignatureWithUndo(direct, &Bar(2), direct.NewObjectId())
      ->SetWithUndo(direct, 3, 4, false);
  InsertClefWithUndo(direct, &M(2, 0), 0x4000, direct.NewObjectId())
      ->SetKindWithUndo(direct, CClefChunk::kBass);
  RelayoutAll();
  // Gives the count and kind of the key signature a measure owns, or {-1, 0} if it owns none. A
  // removed signature can thus be told from any that is present.
  const auto key = [](const CMeasure& m) {
    return m.OwnsKeySignature()
               ? std::pair{m.GetKeySignature()->GetCount(), int{m.GetKeySignature()->GetKind()}}
               : std::pair{-1, 0};
  };
  // Counts the clef chunks stored in the measure, each comparison adding 0 or 1. The bass clef in
  // bar 2 makes this 1 before clefs are unified.
  const auto clefs = [](const CMeasure& m) {
    int n = 0;
    for (const CMeasureChunk* chunk : m.GetChunks()) n += chunk->GetTag() == tags::kClef;
    return n;
  };

  struct Case {
    const char* name;
    TUnifyScoreForm form;
    std::function<void()> check;
  };
  // The form's defaults unify the keys only, each bar following its top staff. In bar 1 the lower
  // staff goes from {1, 0x20} to {2, 0x80}, while the 3/4 of bar 2 stays.
  TUnifyScoreForm topmost;
  TUnifyScoreForm first;
  // Here each staff follows its own first measure, so both signatures in bar 1 disappear and bar 0
  // keeps the one that counts.
  first.keyBasis = TUnifyScoreForm::kFirstMeasure;
  TUnifyScoreForm timesAndClefs;
  // Keys are on by default and must be switched off, so that this case can show them untouched
  // while times and clefs change.
  timesAndClefs.unifyKeys = false;
  timesAndClefs.unifyTimes = true;
  timesAndClefs.unifyClefs = true;
  const Case cases[] = {
      {"keys of each bar from its top staff", topmost,
       [&] {
         EXPECT_EQ(key(M(1, 1)), (std::pair{2, 0x80}));
         EXPECT_TRUE(Bar(2).OwnsTimeSignature());
       }},
      {"keys of each staff from its first measure", first,
       [&] {
         EXPECT_EQ(key(M(1, 0)), (std::pair{-1, 0}));
         EXPECT_EQ(key(M(1, 1)), (std::pair{-1, 0}));
         EXPECT_TRUE(M(0, 0).OwnsKeySignature());
       }},
      {"times and clefs", timesAndClefs,
       [&] {
         EXPECT_EQ(key(M(1, 1)), (std::pair{1, 0x20}));
         EXPECT_FALSE(Bar(2).OwnsTimeSignature());
         EXPECT_EQ(clefs(M(2, 0)), 0);
         ASSERT_NE(M(0, 0).GetClefAtStart(), nullptr);
         EXPECT_EQ(M(0, 0).GetClefAtStart()->GetKind(), CClefChunk::kTreble);
       }},
  };
  for (const Case& c : cases) {
    dialogs.unify = [&c](TUnifyScoreForm& form) { form = c.form; };
    host.runs = 0;
    // The checks run inside the step because the helper leaves the score as it was before. The
    // last case depends on that: it expects F major on the lower staff of bar 1, which the first
    // case had turned into D major.
    CheckNamedStep(c.name, "Ziviz Overe", [&] {
      Context().UnifyScore();
      c.check();
    });
    // Unifying hands its work to the host exactly once. The counter is set to zero before each
    // case, so the runs do not add up.
    EXPECT_EQ(host.runs, 1) << c.name;
  }
}

TEST_F(ScoreCommands, UnifyStoresTheLaunchChoiceWhateverTheAnswer) {
  WithDialogs();
  for (const bool ok : {true, false})
    for (const bool launch : {true, false}) {
      SCOPED_TRACE(testing::Message() << "ok " << ok << ", launch " << launch);
      dialogs.ok = ok;
      options_.SetPrefBool(nv::opt::kLaunchAfterRecognition, launch);
      // Starts as the wrong answer, so the check below also fails if the dialog is never opened.
      bool shown = launch;
      // The user turns the choice round.
      dialogs.unify = [&](TUnifyScoreForm& form) {
        // With a stored launch of true the box arrives as false, and the script sets it to true.
        // The preference must then read false, even when the dialog is cancelled.
        shown = form.doNotLaunch;
        form.doNotLaunch = launch;
      };
      Context().UnifyScore();
      EXPECT_EQ(shown, !launch) << "the box shows the stored choice negated";
      EXPECT_EQ(options_.GetPrefBool(nv::opt::kLaunchAfterRecognition), !launch);
    }
}

TEST_F(ScoreCommands, TheHeaderShowsAndChangesTitleComposerPartAndStyles) {
  WithDialogs();
  score().SetTitle("Old");
  part->SetName("Flute");
  // A changed copy of the current title style, 40 more in height, so that the check can tell the
  // new style from the old one.
  tagETextStyle bigger = score().GetTextStyles().GetAt(CScorePageLayout::kTitleStyle);
  bigger.font.lfHeight += 40;
  dialogs.header = [&](TScoreHeaderForm& form) {
    form.title = "New";
    form.composer = "Anon";
    form.partName = "Oboe";
    form.showTitle = true;
    form.showComposer = true;
    form.titleStyle = bigger;
  };
  CheckOneStep("header", [&] {
    ASSERT_TRUE(Context().EnsurePositionCurrent());
    Context().EditScoreHeader();
    // The recorded form still has the old texts because it was copied before the script wrote the
    // new ones.
    EXPECT_EQ(dialogs.shownHeader.title, "Old");
    EXPECT_EQ(dialogs.shownHeader.partName, "Flute");
    EXPECT_EQ(score().GetTitle(), "New");
    EXPECT_EQ(score().GetComposer(), "Anon");
    EXPECT_EQ(part->GetName(), "Oboe");
    EXPECT_EQ(part->GetParam(CScorePageLayout::kPartShowTitle), 1);
    EXPECT_EQ(part->GetParam(CScorePageLayout::kPartShowComposer), 1);
    EXPECT_EQ(score().GetTextStyles().GetAt(CScorePageLayout::kTitleStyle).font.lfHeight,
              bigger.font.lfHeight);
    EXPECT_GT(Pages(*part)[0]->GetTitleHeight(), 0) << "the page lays out its title band";
  });
}

TEST_F(ScoreCommands, ANewPartBelowTheLastIsAppendedAndCurrent) {
  WithDialogs();
  dialogs.newPart = [](TNewPartSettings& settings) {
    settings.partName = "Viola";
    settings.staffCount = 2;
  };
  ASSERT_TRUE(Context().EnsurePositionCurrent());
  // Part 1 is the last of the two, so inserting below it has no following part to go before and
  // must append at index 2.
  Context().GoTo(CScoreEditContext::kGoToPart, 1);
  ASSERT_EQ(Context().GetCurrentPartIndex(), 1);
  Context().InsertPartBelow();
  ASSERT_EQ(score().GetPartCount(), 3);
  EXPECT_EQ(score().GetParts()[2]->GetName(), "Viola");
  EXPECT_EQ(Context().GetCurrentPartIndex(), 2);
  EXPECT_EQ(Context().GetCurrentPart(), score().GetParts()[2]);
  EXPECT_EQ(Context().GetCurrentLineIndex(), 0);
}

TEST_F(ScoreCommands, VoiceTablesOfThePartAndTheLine) {
  CScoreEditContext::VoiceTable table;
  // A leftover value in a row without a staff, which must be gone after the call.
  table[99][3] = 7;
  Context().GetPartVoiceTable(table);
  // Rows are staves and columns are voices. The top staff has two chords in voice 0 and still
  // shows 1, so an entry marks that a voice is used and does not count its chords.
  EXPECT_EQ(table[0], (std::array<int32_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(table[1], (std::array<int32_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(table[99], (std::array<int32_t, 4>{0, 0, 0, 0})) << "cleared first";
  Context().GetLineVoiceTable(table);
  EXPECT_EQ(table[1], (std::array<int32_t, 4>{0, 1, 0, 0}));
}

TEST_F(ScoreCommands, TheZoomWindowMapsTheMiddleLineToTheRectanglesMiddle) {
  CRecogRect rect;
  // Image 3 with a rectangle from (1000, 400) to (1800, 600), whose middle is (1400, 500). Only
  // bar 1 gets one.
  rect.Assign(3, 1000, 400, 1800, 600);
  M(1, 0).SetRecogRect(rect);
  CScoreEditContext& context = Context();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  const CStaffLineLayout* staffLine = context.GetCurrentStaffLine();
  ASSERT_NE(staffLine, nullptr);
  const CRect staff = context.GetStaffLineRect(staffLine);
  // The painter needs a current staff before it can turn a pitch into a height. The cast is there
  // because the context hands out its staff line as const.
  context.GetPainter().SetCurrentStaff(const_cast<CStaffLineLayout*>(staffLine));
  const int32_t middle = context.GetPainter().PitchWordToY(0x88004);
  // The left edge of the staff, plus all of bar 0, plus half of bar 1, which is the horizontal
  // middle of the bar with the rectangle.
  const int32_t barX = staff.left + Bar(0).GetCurrentWidth() + Bar(1).GetCurrentWidth() / 2;
  int image = 0;
  const CPoint mapped = context.MapPointToPageImage({barX, middle}, image);
  EXPECT_EQ(image, 3);
  // Two units of leeway allow for rounding when the point is scaled to the image.
  EXPECT_NEAR(mapped.x, 1400, 2);
  EXPECT_NEAR(mapped.y, 500, 2);
  context.MapPointToPageImage({staff.left + 10, middle}, image);
  EXPECT_EQ(image, -1) << "bar 0 was not recognised";
}

TEST_F(ScoreCommands, WhichStaffLinesDrawAsActive) {
  CScoreEditContext& context = Context();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  const CSystemLineLayout* line = context.GetCurrentLine();
  const CStaffLineLayout* current = line->GetStaffLines()[0].get();
  const CStaffLineLayout* below = line->GetStaffLines()[1].get();
  struct Case {
    const char* name;
    std::function<void()> set;
    bool current, below;
  };
  // The order matters, since only the line marks are reset between cases. Hand mode still holds
  // when the staff lock is tried, and the lock still holds in the print preview, so the last two
  // cases also show that the lock outranks hand mode and the preview outranks the lock.
  const Case cases[] = {
      {"show active staff off", [&] { options_.SetPrefBool(nv::opt::kShowActiveStaff, false); },
       true, true},
      {"show active staff on", [&] { options_.SetPrefBool(nv::opt::kShowActiveStaff, true); }, true,
       false},
      {"the line's staves marked", [&] { context.SetLineMarks(true, false); }, true, true},
      {"hand mode", [&] { palettes.SetModeFlags(nv::edit_mode::kModeMask, nv::edit_mode::kHand); },
       true, true},
      {"staff lock, even without the preference",
       [&] {
         options_.SetPrefBool(nv::opt::kShowActiveStaff, false);
         view.capsLock = true;
       },
       true, false},
      {"print preview", [&] { view.preview = true; }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context.SetLineMarks(false, false);
    c.set();
    EXPECT_EQ(context.IsStaffLineActive(current), c.current);
    EXPECT_EQ(context.IsStaffLineActive(below), c.below);
    EXPECT_EQ(context.IsActiveStaffLine(below), c.below) << "as the layout asks";
  }
  // With preview and lock off and the preference still off, both staves would draw as active, as
  // in the first case. Only the controller graph can therefore make the current one inactive.
  view.preview = false;
  view.capsLock = false;
  context.ShowVelocityController();
  EXPECT_FALSE(context.IsStaffLineActive(current)) << "a controller graph is shown";
}

TEST_F(ScoreCommands, TheInsertCursorFollowsANoteTool) {
  CScoreEditContext& context = Context();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  const CRect staff = context.GetStaffLineRect(context.GetCurrentStaffLine());
  TScaledPoint inside;
  // Converted at zoom 100, the same zoom that Context() sets, so the point falls 300 inside the
  // left edge and 2 below the top of the staff line.
  inside.SetFromDevice({staff.left + 300, staff.top + 2}, 100.0);
  TScaledPoint beside;
  beside.SetFromDevice({staff.right + 300, staff.top + 2}, 100.0);
  struct Case {
    const char* name;
    int tool;
    uint32_t mode;
    const TScaledPoint* point;
    bool on;
  };
  // The first case turns the cursor on, so the one after it shows that moving off the staff line
  // turns it off again.
  const Case cases[] = {
      {"quarter note in Insert mode", nv::kToolQuarterNote, nv::edit_mode::kInsert, &inside, true},
      {"beside the staff line", nv::kToolQuarterNote, nv::edit_mode::kInsert, &beside, false},
      {"a rest tool", nv::kToolQuarterRest, nv::edit_mode::kInsert, &inside, false},
      {"Select mode", nv::kToolQuarterNote, nv::edit_mode::kSelect, &inside, false},
      {"the cluster tool on nothing", nv::kToolCluster, nv::edit_mode::kInsert, &inside, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    palettes.SelectTool(c.tool);
    // Set after the tool is chosen, so the mode of the case is the one in force when the cursor is
    // tracked.
    palettes.SetModeFlags(nv::edit_mode::kModeMask, c.mode);
    context.TrackInsertCursor(*c.point);
    EXPECT_EQ(context.GetInsertGuide().IsOn(), c.on);
  }
}

TEST_F(ScoreCommands, DrawingPaintsOnlyThePagesInTheClip) {
  CScoreEditContext& context = Context();
  // Replaces the zoom of 100 set when the context was created, and does so before the position is
  // brought up to date.
  context.SetZoom(2.0);
  ASSERT_TRUE(context.EnsurePositionCurrent());
  const auto inked = [&](const CRect& clip) {
    QImage image(1600, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The inner block ends the life of the DC before the pixels are read.
      CDC dc(&image);
      context.Draw(dc, clip, true);
    }
    int dark = 0;
    // A pixel counts as dark when its grey value is below 128, so the white fill adds nothing.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    return dark;
  };
  EXPECT_GT(inked({0, 0, 1600, 800}), 100);
  // This clip lies wholly at negative coordinates, where there is no page, so nothing dark may
  // appear.
  EXPECT_EQ(inked({-500, -500, -400, -400}), 0);
}

TEST_F(ScoreCommands, TheHeaderBandHasAGuideAndAHandle) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  part->SetParamUndoable(direct, CScorePageLayout::kPartShowTitle, 1);
  score().SetTitle("Title");
  // The title band takes its height from the layout, so the parameter and the title must be set
  // before this call.
  RelayoutAll();
  CScoreEditContext& context = Context();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  std::vector<TRulerGuide> vertical, horizontal;
  context.CollectGuides(vertical, horizontal);
  const CScorePageLayout* page = context.GetCurrentPage();
  ASSERT_GT(page->GetTitleHeight(), 0);
  const auto header = std::find_if(vertical.begin(), vertical.end(),
                                   [](const TRulerGuide& g) { return g.code == kGuideHeader; });
  ASSERT_NE(header, vertical.end());
  EXPECT_EQ(header->position, page->GetTitleHeight() + page->topMargin);
  EXPECT_TRUE(std::none_of(vertical.begin(), vertical.end(), [](const TRulerGuide& g) {
    return g.code == kGuideFooter;
  })) << "no composer band";
  // The handle is moved 500 beyond where the guide stands, and the stored offset must be that
  // distance of 500, not the absolute target.
  const int32_t target = header->position + 500;
  CheckNamedStep("header handle", "Change position", [&] {
    context.MoveRulerHandle(kGuideHeader, target);
    EXPECT_EQ(part->GetParam(CScorePageLayout::kPartTitleOffset), 500);
  });
}

}  // namespace
