// The MIDI views' shared behaviour: snapping to the grid point nearest a
// time (or the time the object had before a drag while that is nearer), the
// shared commands, the reactions to the update codes and the edit
// transaction that leaves no undo step when the edit fails.
#include "app/midi_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "midi/model/midi_clipboard.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_test_document.h"
#include "options/program_options.h"
#include "platform/profile_store.h"
#include "support/test_support.h"

namespace {

using nv::test::CMidiTestDocument;
using nv::test::NoteSpansOf;
using nv::test::TNoteSpan;

// One row for SnapToGrid: the dragged time, the time the object had before the drag, the grid step
// and the result wanted, all in ticks. A grid of 1 stands for no snapping.
struct TSnapCase {
  int32_t tick;
  int32_t reference;
  int32_t grid;
  int32_t expected;
};

TEST(MidiViewSnap, TimesSnapToTheNearestGridPointOrStayNearTheirOwnTime) {
  // Both distances are measured from the dragged time. For 90 with reference 95 and grid 60, the
  // grid point 60 is 30 away and the old time only 5, so 95 wins. For -40 the point -60 is 20
  // away, while 0, both grid point and old time, is 40 away, so the result may be negative.
  const TSnapCase cases[] = {
      {90, 0, 60, 60},                      // an exact half rounds down
      {91, 0, 60, 120},                     // past the half: up
      {29, 0, 60, 0},    {90, 95, 60, 95},  // nearer to the object's own time
      {90, 75, 60, 75},                     // 15 against 30
      {90, 30, 60, 60},                     // the grid point is nearer
      {45, 30, 60, 60},                     // a tie (15 each way) goes to the grid point
      {-20, 0, 60, 0},                      // before the start: the grid still holds
      {-40, 0, 60, -60}, {77, 0, 1, 77},    // no grid
  };
  for (const TSnapCase& c : cases)
    EXPECT_EQ(SnapToGrid(c.tick, c.reference, c.grid), c.expected)
        << c.tick << " ref " << c.reference << " grid " << c.grid;
}

// A track view that writes down what it was asked to do.
class CTrackTestView : public CMidiView, public CMidiPerTrackView {
 public:
  CMidi* GetMidi() const override { return midi; }
  void OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) override {
    (void)sender;
    // Passes the code straight on, so an update sent by the document and a direct call of
    // ReactToUpdate take the same path.
    ReactToUpdate(code, hint);
  }
  CMidiTrack* GetTrack() const override { return track; }
  void SetTrack(CMidiTrack* shown) override { track = shown; }
  IPropertiesOwner* GetAppSettings() const override { return settings; }

  CMidi* midi = nullptr;
  CMidiTrack* track = nullptr;
  IPropertiesOwner* settings = nullptr;
  // The log of the overrides below, in call order. It grows until a test clears it, which is why
  // Reaction empties it before each code.
  std::vector<std::string> done;

 protected:
  void RebuildAll() override { done.push_back("rebuild"); }
  void Redraw() override { done.push_back("redraw"); }
  void RebuildTitle() override { done.push_back("title"); }
  void ShowPlayHighlight(const CPlayHighlight& lit) override {
    // The hint is read here and not just counted, so the log also shows that the view passed on
    // the right hint object.
    done.push_back(lit.IsOn() ? "light" : "unlight");
  }
  void ShowPlayTime(const CPlayTimeHint& time) override {
    done.push_back("line " + std::to_string(time.GetTick()));
  }
  void RemovePlayLine() override { done.push_back("no line"); }
  void ScrollToTick(int32_t tick, int32_t part) override {
    done.push_back("scroll " + std::to_string(tick) + " " + std::to_string(part));
  }
  void LeaveShownTrackOrPart() override { done.push_back("leave"); }
  void OpenSelectionDialog() override { done.push_back("select"); }
  // Stands for a dialog closed with OK: the scripted percents replace whatever the caller preset,
  // and the answer is yes even for 100 and 100.
  bool AskVelocityDuration(int32_t& velocity, int32_t& duration) override {
    velocity = percents.first;
    duration = percents.second;
    return true;
  }
  CMidiClipboard* GetClipboard() const override { return clipboard; }
  bool AskPaste(CMidiPart& part, TMidiPasteChoice& choice) override {
    (void)part;
    // Recorded before the answer is looked at, so a test can check the presets of a cancelled
    // dialog too.
    asked = choice;
    if (!answer) return false;
    // Only these three values are taken from the script. The track and the target keep what the
    // view preset, so a paste that lands in the shown track proves the preset and not the script.
    choice.mode = answer->mode;
    choice.startTime = answer->startTime;
    choice.repetitions = answer->repetitions;
    return true;
  }

 public:
  std::pair<int32_t, int32_t> percents{100, 100};
  CMidiClipboard* clipboard = nullptr;
  std::optional<TMidiPasteChoice> answer;  // none: the dialog is cancelled
  TMidiPasteChoice asked;
};

// A part view (the overview) with scripted dialogs.
class CPartTestView : public CMidiView, public CMidiPerPartView {
 public:
  CMidi* GetMidi() const override { return midi; }
  void OnMidiUpdate(IDocumentView* sender, int code, CHint* hint) override {
    (void)sender;
    ReactToUpdate(code, hint);
  }
  // The view keeps its part through this pair of accessors, and the initial update can choose one
  // by calling SetPart on a view that has none.
  CMidiPart* GetPart() const override { return part; }
  void SetPart(CMidiPart* shown) override { part = shown; }

  CMidi* midi = nullptr;
  CMidiPart* part = nullptr;
  CMidiClipboard* clipboard = nullptr;
  std::optional<TMidiPasteChoice> answer;
  TMidiPasteChoice asked;
  std::pair<int32_t, int32_t> percents{100, 100};
  // Counts full rebuilds, which is all the initial update test needs to know about drawing.
  int rebuilds = 0;

 protected:
  void RebuildAll() override { ++rebuilds; }
  CMidiClipboard* GetClipboard() const override { return clipboard; }
  bool AskPaste(CMidiPart& shown, TMidiPasteChoice& choice) override {
    (void)shown;
    asked = choice;
    if (!answer) return false;
    // The whole answer overwrites the choice below, so the preset track is saved first. It is put
    // back when the script names no track, and the const_cast only removes the const added by this
    // local.
    const CMidiTrack* preset = choice.track;
    choice = *answer;
    if (!answer->track) choice.track = const_cast<CMidiTrack*>(preset);
    return true;
  }
  bool AskVelocityDuration(int32_t& velocity, int32_t& duration) override {
    velocity = percents.first;
    duration = percents.second;
    return true;
  }
};

using Spans = std::vector<TNoteSpan>;

// Returns the same note, so that a note can be added and marked in a single expression.
CMidiNote* Marked(CMidiNote* note) {
  note->Mark();
  return note;
}

class MidiViewTest : public nv::test::ScratchDirTest {
 protected:
  // Builds a part with two tracks, a second part, and a view on the first track. The view only
  // borrows pointers to the document and the settings, so both must stay alive as long as it is
  // used.
  MidiViewTest() : ScratchDirTest("midi_view") {
    DefineProgramPreferencesTree(settings);
    RegisterProgramOptions(settings);
    part = doc.AddPart(2);
    shown = doc.AddTrack(part);
    other = doc.AddTrack(part);
    otherPart = doc.AddPart(2);
    view.midi = &doc.midi();
    view.track = shown;
    view.settings = &settings;
    // Building the document may have sent notices of its own. Dropping them lets the tests expect
    // an empty list, or exactly one entry, after their own action.
    doc.notices.clear();
  }
  // Runs one code on a fresh log and returns a copy, so the result of one case cannot leak into
  // the next.
  std::vector<std::string> Reaction(int code, CHint* hint) {
    view.done.clear();
    view.ReactToUpdate(code, hint);
    return view.done;
  }

  // Members are initialised in the order of their declaration, so the store must stay above the
  // settings that are constructed from it.
  nv::CProfileStore store{dir_ / "settings.conf"};
  IPropertiesOwner settings{store};
  CMidiTestDocument doc;
  CMidiPart* part;
  CMidiTrack* shown;
  CMidiTrack* other;
  CMidiPart* otherPart;
  CTrackTestView view;
};

// Drives ReactToUpdate from a table of codes and hints and compares the complete list of steps. An
// extra redraw therefore fails a case just as a missing one does.
TEST_F(MidiViewTest, EachUpdateCodeGetsItsReaction) {
  namespace up = nv::midi_update;
  using Steps = std::vector<std::string>;
  CMidiTrackRemoveHint shownGoing(up::kTrackRemoving, shown, 1);
  // The view shows the first track, so removing this one must not make it leave. Hints for both
  // tracks and both parts let the table tell the two situations apart.
  CMidiTrackRemoveHint otherGoing(up::kTrackRemoving, other, 2);
  CMidiTrackRemoveHint otherGone(up::kTrackRemoved, other, 2);
  CMidiTrackInsertHint inserted(other);
  CMidiPartRemoveHint ownPartGoing(up::kPartRemoving, part, 3);
  CMidiPartRemoveHint otherPartGoing(up::kPartRemoving, otherPart, 4);
  CMidiPartRemoveHint partGone(up::kPartRemoved, otherPart, 4);
  CMidiPartInsertHint partCame(otherPart);
  CPlayHighlight lit(nullptr, nullptr, true);
  CPlayTimeHint time(&doc.midi(), {240, -2}, 240, true, false, true);
  CSynchronizeHint sync(960, 1);
  struct TCase {
    int code;
    CHint* hint;
    Steps expected;
  };
  // The removing codes come while the object still exists, and only they can lead to leaving. The
  // removed and inserted codes bring a new title, since the numbering may have changed.
  const TCase cases[] = {
      {up::kRefreshAll, nullptr, {"rebuild"}},
      {up::kPlayHighlight, &lit, {"light"}},
      {up::kPlayTime, &time, {"line 240"}},
      {up::kScoreRepaint, nullptr, {}},
      {up::kTrackRemoving, &shownGoing, {"leave"}},
      {up::kTrackRemoving, &otherGoing, {"redraw"}},
      {up::kTrackRemoved, &otherGone, {"redraw", "title"}},
      {up::kTrackInserted, &inserted, {"title"}},
      {up::kPartRemoving, &ownPartGoing, {"leave"}},  // the shown track's part
      {up::kPartRemoving, &otherPartGoing, {}},
      {up::kPartRemoved, &partGone, {"title"}},
      {up::kPartInserted, &partCame, {"title"}},
      {up::kSelectionChanged, nullptr, {"redraw"}},
      {up::kSynchronize, &sync, {"scroll 960 1"}},
      {up::kPlayCursor, nullptr, {"redraw"}},
      {up::kPlayState, nullptr, {"no line"}},  // reset and not playing
      {up::kPlayHighlight, nullptr, {}},       // a code without its hint
      {up::kSynchronize, nullptr, {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Reaction(c.code, c.hint), c.expected) << c.code;
  // Goes through the whole range up to the last code, so a code added inside that range is also
  // expected to leave the view alone.
  for (int code = up::kTempo; code <= up::kLastCode; ++code)
    EXPECT_EQ(Reaction(code, nullptr), Steps{}) << "the console's own code " << code;

  view.track = nullptr;  // a view that shows nothing ignores everything
  // The same table, hints included, now has to give no step at all: the missing track is decisive
  // even for a plain refresh.
  for (const TCase& c : cases) EXPECT_EQ(Reaction(c.code, c.hint), Steps{}) << c.code;
}

// Choosing a snap command changes both the grid that is used and the item that is checked. Every
// command is tried, and after each one the whole menu is read back.
TEST_F(MidiViewTest, TheSnapMenuChoosesTheModelsGridAndEighthWithoutAModel) {
  bool enabled = false;
  bool checked = false;
  // The ticks follow from the document's 120 per quarter: 480 is four quarters, 60 half of one and
  // 40 a third. The command numbers do not run in order of length, as 22406 stands for 120 between
  // 240 and 60, so no value can be derived from its neighbour.
  const std::map<uint32_t, int32_t> ticks = {{22401, 1},  {22402, 480}, {22403, 240}, {22406, 120},
                                             {22404, 60}, {22405, 40},  {22407, 30},  {22408, 20},
                                             {22409, 15}, {22410, 10}};
  for (const auto& [command, grid] : ticks) {
    ASSERT_TRUE(view.OnMidiViewCommand(command));
    EXPECT_EQ(view.GetSnapTicks(), grid) << command;
    for (const auto& [item, unused] : ticks) {
      ASSERT_TRUE(view.UpdateMidiViewCommand(item, enabled, checked));
      // Exactly the chosen item may be checked. Comparing each item with the command also catches
      // an old check mark that was left standing.
      EXPECT_EQ(checked, item == command) << command << " shows " << item;
    }
  }
  view.OnMidiViewCommand(nv::midi_snap::kNone);
  EXPECT_EQ(view.SnapTime(91, 0), 91) << "no snap changes nothing";

  // Without a model there is nowhere to read a snap from: the menu shows the eighth, but times
  // pass through unchanged. An eighth grid of 60 would have moved 91 to 120.
  view.midi = nullptr;
  for (const auto& [item, unused] : ticks) {
    view.UpdateMidiViewCommand(item, enabled, checked);
    EXPECT_EQ(checked, item == nv::midi_snap::kEighth) << item;
  }
  EXPECT_EQ(view.SnapTime(91, 0), 91);
  // False tells the caller that the command was not handled here, while a handled one gives true
  // even when it has no effect.
  EXPECT_FALSE(view.OnMidiViewCommand(32869)) << "not a view command";
}

TEST_F(MidiViewTest, ActualPlaybackNeedsTheDocumentsOwnScoreAndSyncFollowsTheSetting) {
  namespace cmd = nv::midi_view_command;
  // Both start as true, so the two false values below must have been written by the call.
  bool enabled = true;
  bool checked = true;
  // A model without a document's own score stays in the notated values.
  view.UpdateMidiViewCommand(cmd::kShowActualPlayback, enabled, checked);
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(checked);
  // The command counts as handled although it is refused: the mode stays notated and the log stays
  // empty, so nothing was rebuilt for it.
  EXPECT_TRUE(view.OnMidiViewCommand(cmd::kShowActualPlayback));
  EXPECT_EQ(view.GetValueMode(), CMidiView::kNotatedValues);
  EXPECT_TRUE(view.done.empty());

  view.OnMidiViewCommand(cmd::kSelect);
  EXPECT_EQ(view.done, std::vector<std::string>{"select"});

  // Scrolling tells the other views only while synchronising.
  view.SendSynchronize(480, 0);
  EXPECT_TRUE(doc.notices.empty());
  // The command toggles a stored setting. It switches synchronising on here, and the second use at
  // the end switches it off again.
  view.OnMidiViewCommand(cmd::kSynchronize);
  view.UpdateMidiViewCommand(cmd::kSynchronize, enabled, checked);
  EXPECT_TRUE(checked);
  // Sent while synchronising is on, so only the negative time can be the reason that no notice
  // appears.
  view.SendSynchronize(-1, 0);
  EXPECT_TRUE(doc.notices.empty()) << "a negative time is not sent";
  view.SendSynchronize(480, 0);
  ASSERT_EQ(doc.notices.size(), 1u);
  EXPECT_EQ(doc.notices[0].code, nv::midi_update::kSynchronize);
  view.OnMidiViewCommand(cmd::kSynchronize);
  EXPECT_FALSE(settings.GetSettingBool(nv::opt::kMidiViewsSameTimeRange));
}

// RunMidiEdit wraps a callback in a transaction. The callback's result decides between keeping the
// change and rolling it back, and the settle callback and the refresh belong to the successful
// case only.
TEST_F(MidiViewTest, AnEditIsOneUndoStepAndAFailedOneLeavesNone) {
  CMidiInstrument* piano = doc.Instrument(0);
  const int32_t program = piano->GetProgram();
  bool settled = false;
  const auto settle = [&] { settled = true; };
  // The change is made, then the edit reports failure: it is taken back.
  EXPECT_FALSE(RunMidiEdit(
      doc.midi(), 44183,
      [&] {
        // The program really changes before false is returned. An edit that failed without
        // touching anything would not show whether the rollback works.
        piano->ChangeProgram(doc.manager(), program + 5);
        return false;
      },
      settle));
  EXPECT_EQ(piano->GetProgram(), program);
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
  EXPECT_FALSE(settled);
  // A failed edit is silent. The views need no refresh, because the model is back at the values
  // they already show.
  EXPECT_TRUE(doc.notices.empty());

  EXPECT_TRUE(RunMidiEdit(
      doc.midi(), 44183, [&] { return piano->ChangeProgram(doc.manager(), program + 5); }, settle));
  EXPECT_EQ(piano->GetProgram(), program + 5);
  EXPECT_TRUE(settled);
  EXPECT_TRUE(doc.GetUndoHistory().CanUndo());
  // One notice for the whole edit, sent as a full refresh and not as one message per changed
  // object.
  ASSERT_EQ(doc.notices.size(), 1u);
  EXPECT_EQ(doc.notices[0].code, nv::midi_update::kRefreshAll);
}

// Checks the limits of scaling, the handling of tied notes and the single undo step with four
// notes, three of which are marked.
TEST_F(MidiViewTest, ScalingChangesTheMarkedChainsOnceAsOneUndoStep) {
  CMidiNote* loud = doc.AddNote(shown, 0, 240, 60);
  // Runs from 360 to 600 and is therefore split at 480 into two tied notes of 120 ticks each, with
  // a total of 240.
  CMidiNote* tied = doc.AddNote(shown, 360, 240, 62);  // over the bar line at 480
  CMidiNote* untouched = doc.AddNote(shown, 120, 100, 64);
  CMidiNote* shortest = doc.AddNote(shown, 600, 1, 65);
  loud->SetVelocity(100, true);
  // Head and tail of the tie are both marked. Scaling each marked note by itself would handle the
  // chain twice and give 60 ticks instead of 120.
  for (CMidiNote* note : {loud, tied, tied->GetTieTail(), shortest}) note->Mark();
  ASSERT_NE(tied->GetTieTail(), tied);

  view.percents = {100, 100};  // nothing to do: no transaction at all
  EXPECT_TRUE(view.VelocityDurationCommand());
  // Shows also that adding and marking the notes above left no undo step, so the count further
  // down starts from nothing.
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());

  view.percents = {150, 50};
  EXPECT_TRUE(view.VelocityDurationCommand());
  // 100 times 1.5 would be 150, beyond the largest MIDI velocity of 127.
  EXPECT_EQ(loud->GetVelocity(), 127) << "kept to 7 bits";
  EXPECT_EQ(loud->GetTotalDuration(), 120);
  // A new note has velocity 64, as the untouched one below shows, and 64 times 1.5 is 96. Applied
  // twice it would have reached 127.
  EXPECT_EQ(tied->GetVelocity(), 96);
  EXPECT_EQ(tied->GetTotalDuration(), 120) << "the chain once, through its head";
  EXPECT_EQ(untouched->GetVelocity(), 64);
  EXPECT_EQ(untouched->GetTotalDuration(), 100);
  // Half of one tick would round down to nothing, and a note without length could not be kept.
  EXPECT_EQ(shortest->GetTotalDuration(), 1) << "never shorter than a tick";
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo()) << "one step";
  EXPECT_EQ(loud->GetVelocity(), 100);
  EXPECT_EQ(loud->GetTotalDuration(), 240);

  shown->SetEditable(false);  // the automatic drum track
  // Factors here, where the command takes percents. True with no change and no undo step is the
  // answer for a locked track; only a view without a track answers false.
  EXPECT_TRUE(view.ScaleVelocityDuration(0.5, 0.5));
  EXPECT_EQ(loud->GetTotalDuration(), 240);
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
  view.track = nullptr;
  EXPECT_FALSE(view.ScaleVelocityDuration(0.5, 0.5));
}

// Applies the settings twice, first to one track and then to the whole bar, and then undoes both
// to see that each call was one step and that everything returns.
TEST_F(MidiViewTest, FileSettingsChangeTheFirstBarAndTheModelAsOneUndoStep) {
  struct TKeyOf {
    int32_t sharpsFlats;
    int32_t tonality;
    // Needed by EXPECT_EQ, which compares the two values as a whole.
    bool operator==(const TKeyOf&) const = default;
  };
  const auto keyOf = [](const CMidiMeasure* measure) {
    const CMidiMetaKeySignature* key = measure->GetKeySignatureEvent(false);
    // 99 cannot be a count of sharps or flats, so it marks a measure that has no key signature
    // event of its own.
    return key ? TKeyOf{key->GetSharpsFlats(), key->GetTonality()} : TKeyOf{99, 99};
  };
  const auto tempoOfFirstBar = [&]() -> int32_t {
    for (CMidiTrackEvent* event : part->GetFirstSystem()->GetFirstMeasure()->GetEvents())
      if (auto* tempo = dynamic_cast<CMidiTempo*>(event)) return tempo->GetMicroseconds();
    // No tempo event was found. A real one has a positive length of the quarter, so -1 cannot be
    // mistaken for it.
    return -1;
  };
  CMidiSystem* first = part->GetFirstSystem();
  // Hides the fixture's member of the same name; from here on the name means the file settings and
  // not the program options. The denominator is not set, so the 4 expected below is the default.
  TMidiFileSettings settings;
  settings.bpm = 60;
  settings.division = 240;
  settings.numerator = 3;
  settings.key = -2;
  settings.minor = true;
  ASSERT_TRUE(ApplyMidiFileSettings(doc.midi(), *part, shown, settings));
  EXPECT_EQ(first->GetNumerator(), 3);
  EXPECT_EQ(first->GetDenominator(), 4);
  EXPECT_EQ(keyOf(first->GetMeasure(shown)), (TKeyOf{-2, 1}));
  EXPECT_EQ(keyOf(first->GetMeasure(other)), (TKeyOf{99, 99})) << "only the given track's";
  // Stored as microseconds per quarter: 60,000,000 divided by 60 gives 1,000,000, and by 120 gives
  // 500,000.
  EXPECT_EQ(tempoOfFirstBar(), 1'000'000) << "created at the start of the first bar";
  EXPECT_EQ(doc.midi().GetDivision(), 240);
  ASSERT_FALSE(doc.notices.empty());
  EXPECT_EQ(doc.notices.back().code, nv::midi_update::kRefreshAll);

  // Again without a track: every measure of the bar; the tempo event found
  // is changed, and a time base the model refuses changes nothing else.
  settings.bpm = 120;
  // Zero is refused by the model, so the 240 of the first call stays, while the key and the tempo
  // are still applied and the call still succeeds.
  settings.division = 0;
  settings.key = 3;
  settings.minor = false;
  ASSERT_TRUE(ApplyMidiFileSettings(doc.midi(), *part, nullptr, settings));
  EXPECT_EQ(keyOf(first->GetMeasure(shown)), (TKeyOf{3, 0}));
  EXPECT_EQ(keyOf(first->GetMeasure(other)), (TKeyOf{3, 0}));
  EXPECT_EQ(tempoOfFirstBar(), 500'000);
  EXPECT_EQ(doc.midi().GetDivision(), 240);

  // Two calls, two undos. Afterwards the key and tempo events are gone altogether and not merely
  // set back to other values.
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo()) << "one step each";
  EXPECT_EQ(first->GetNumerator(), 4);
  EXPECT_EQ(keyOf(first->GetMeasure(shown)), (TKeyOf{99, 99}));
  EXPECT_EQ(tempoOfFirstBar(), -1);
  EXPECT_EQ(doc.midi().GetDivision(), 120);
}

// The clipboard edits of a track view: each one undo step that refreshes
// every view, nothing at all without a clipboard or with an empty one, and
// the paste dialog's four modes reaching the clipboard as add into a new
// track, add, replace and make room, always into the shown track.
TEST_F(MidiViewTest, ClipboardEditsOfATrackViewAreOneStepEach) {
  CMidiClipboard clipboard;
  EXPECT_FALSE(view.PasteAt(0)) << "no clipboard";
  view.clipboard = &clipboard;
  EXPECT_FALSE(view.PasteAt(0)) << "an empty clipboard";
  EXPECT_FALSE(view.CopyTrack()) << "nothing marked";
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
  EXPECT_TRUE(doc.notices.empty());

  Marked(doc.AddNote(other, 0, 120, 72));
  // Comes between marking the note and copying it, as it does before the copy of a whole part in
  // the next test.
  other->SaveMarkAll(true);
  ASSERT_TRUE(clipboard.CopyTrack(*other));
  // Added after the copy, so the clipboard holds only the 120 ticks at pitch 72 and the shown
  // track only this note from 480 to 960.
  doc.AddNote(shown, 480, 480, 48);
  const Spans before = NoteSpansOf(*shown);
  const int32_t tracks = part->GetTrackCount();

  // Cancelled: nothing, and the dialog was preset for the shown track.
  EXPECT_TRUE(view.PasteSpecialCommand(480));
  EXPECT_EQ(view.asked.referenceTime, 480);
  EXPECT_EQ(view.asked.track, shown);
  EXPECT_EQ(view.asked.target, 1);
  EXPECT_FALSE(view.asked.trackChoiceEnabled);
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());

  struct TCase {
    int32_t mode;
    Spans shownAfter;
    int32_t addedTracks;
  };
  // The spans are start, length and pitch. Pasting 120 ticks at 480 in mode 2 overwrites 480 to
  // 600, so the old note keeps 600 to 960, which is 360 ticks. Mode 3 moves it by 120 and leaves
  // its 480 ticks whole; mode 1 lets both sound together.
  const TCase cases[] = {
      {0, before, 1},
      {1, {{480, 480, 48}, {480, 120, 72}}, 0},
      {2, {{480, 120, 72}, {600, 360, 48}}, 0},
      {3, {{480, 120, 72}, {600, 480, 48}}, 0},
  };
  for (const TCase& c : cases) {
    TMidiPasteChoice answer;
    answer.mode = c.mode;
    // The command itself is given time 0 below, so notes landing at 480 show that the time from
    // the dialog is the one used.
    answer.startTime = 480;
    view.answer = answer;
    doc.notices.clear();
    ASSERT_TRUE(view.PasteSpecialCommand(0)) << c.mode;
    EXPECT_EQ(NoteSpansOf(*shown), c.shownAfter) << "mode " << c.mode;
    EXPECT_EQ(part->GetTrackCount(), tracks + c.addedTracks) << "mode " << c.mode;
    // The new track is appended, so the old count is its index.
    if (c.addedTracks) EXPECT_EQ(NoteSpansOf(*part->GetTrack(tracks)), (Spans{{480, 120, 72}}));
    ASSERT_FALSE(doc.notices.empty());
    EXPECT_EQ(doc.notices.back().code, nv::midi_update::kRefreshAll);
    // Also puts the document back for the next mode, whose expected spans assume the state from
    // before the paste.
    ASSERT_TRUE(doc.GetUndoHistory().Undo()) << c.mode;
    EXPECT_FALSE(doc.GetUndoHistory().CanUndo()) << "one step, mode " << c.mode;
    EXPECT_EQ(NoteSpansOf(*shown), before) << "undone, mode " << c.mode;
  }

  ASSERT_TRUE(view.PasteAt(0));
  EXPECT_EQ(NoteSpansOf(*shown), (Spans{{0, 120, 72}, {480, 480, 48}}));
  EXPECT_TRUE(NoteSpansOf(*other).size() == 1) << "pasted only into the shown track";

  // Cut and delete take the marks of the moment; cut keeps a copy.
  for (CMidiTrackEvent* event : shown->GetMeasure(1)->GetEvents()) event->Mark();
  ASSERT_TRUE(view.CutMarked());
  EXPECT_EQ(NoteSpansOf(*shown), (Spans{{0, 120, 72}}));
  // The cut replaced the earlier copy, whose length was 120.
  EXPECT_EQ(clipboard.GetLength(), 480);
  ASSERT_TRUE(view.PasteAt(480));
  EXPECT_EQ(NoteSpansOf(*shown), (Spans{{0, 120, 72}, {480, 480, 48}}));
  for (CMidiTrackEvent* event : shown->GetFirstMeasure()->GetEvents()) event->Mark();
  // Unmarks what the paste may have left marked, so that the delete can only reach the first bar.
  for (CMidiTrackEvent* event : shown->GetMeasure(1)->GetEvents()) event->Unmark();
  ASSERT_TRUE(view.DeleteMarked());
  EXPECT_EQ(NoteSpansOf(*shown), (Spans{{480, 480, 48}}));
  EXPECT_EQ(clipboard.GetLength(), 480) << "delete copies nothing";
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(NoteSpansOf(*shown), (Spans{{0, 120, 72}, {480, 480, 48}}));

  // Nothing marked any more: the cut fails and leaves no step.
  for (CMidiMeasure* m = shown->GetFirstMeasure(); m; m = m->GetNextMeasure())
    for (CMidiTrackEvent* event : m->GetEvents()) event->Unmark();
  // Earlier edits are still in the history, so CanUndo would be true anyway; only the count shows
  // that the failed cut added nothing.
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  EXPECT_FALSE(view.CutMarked());
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps);
  view.track = nullptr;
  EXPECT_FALSE(view.PasteAt(0));
  EXPECT_FALSE(view.CutMarked());
  EXPECT_FALSE(view.CopyTrack());
}

// A part view pastes copied tracks from the index the first one had, or
// from the track chosen in the dialog; its scaling covers every track.
TEST_F(MidiViewTest, APartViewPastesByTrackIndexAndScalesEveryTrack) {
  CMidiClipboard clipboard;
  CPartTestView overview;
  overview.midi = &doc.midi();
  overview.part = part;
  overview.clipboard = &clipboard;
  Marked(doc.AddNote(other, 0, 120, 72));
  part->SaveMarkAll(true);
  ASSERT_TRUE(clipboard.CopyPart(*part));
  ASSERT_EQ(clipboard.GetFirstTrackIndex(), part->GetTrackIndex(other));

  // No track is named, so the note returns to the track it was copied from, and the first track
  // stays empty.
  ASSERT_TRUE(overview.PasteAt(480));
  EXPECT_EQ(NoteSpansOf(*other), (Spans{{0, 120, 72}, {480, 120, 72}}));
  EXPECT_TRUE(NoteSpansOf(*shown).empty());

  // The dialog is preset with the track at the index, kept to the last.
  EXPECT_TRUE(overview.PasteSpecialCommand(0, 99));
  EXPECT_EQ(overview.asked.track, part->GetTrack(part->GetTrackCount() - 1));
  EXPECT_EQ(overview.asked.target, 0);
  EXPECT_TRUE(overview.asked.trackChoiceEnabled);
  TMidiPasteChoice answer;
  answer.track = shown;
  answer.target = 1;
  answer.mode = 1;
  answer.startTime = 240;
  answer.repetitions = 2;
  overview.answer = answer;
  // The index 2 only sets the preset; the track chosen in the dialog wins. Two repetitions mean
  // two copies in all, at 240 and, 120 ticks later, at 360.
  ASSERT_TRUE(overview.PasteSpecialCommand(0, 2));
  EXPECT_EQ(NoteSpansOf(*shown), (Spans{{240, 120, 72}, {360, 120, 72}}));

  for (CMidiTrack* track : {shown, other})
    for (CMidiMeasure* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
      for (CMidiTrackEvent* event : m->GetEvents()) event->Mark();
  // 100 leaves the velocity alone and 50 halves each length from 120 to 60, while the start times
  // stay where they are.
  overview.percents = {100, 50};
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  ASSERT_TRUE(overview.VelocityDurationCommand());
  EXPECT_EQ(NoteSpansOf(*shown), (Spans{{240, 60, 72}, {360, 60, 72}}));
  EXPECT_EQ(NoteSpansOf(*other), (Spans{{0, 60, 72}, {480, 60, 72}}));
  // Both tracks changed, but in one transaction, so a single undo takes back the whole scaling.
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps + 1);

  ASSERT_TRUE(overview.CutMarked());
  EXPECT_TRUE(NoteSpansOf(*shown).empty());
  EXPECT_TRUE(NoteSpansOf(*other).empty());
  overview.part = nullptr;
  EXPECT_FALSE(overview.PasteAt(0));
  EXPECT_FALSE(overview.DeleteMarked());
  EXPECT_FALSE(overview.ScaleVelocityDuration(0.5, 0.5));
}

TEST_F(MidiViewTest, TheInitialUpdateTakesTheStoredSnapTheFirstPartAndTheNotatedValues) {
  CPartTestView overview;
  overview.midi = &doc.midi();
  // Set to the other mode beforehand, so the notated values found later must come from the initial
  // update.
  overview.SetValueMode(CMidiView::kSoundingValues);
  doc.midi().SetSnap(nv::midi_snap::kSixteenth);
  overview.OnMidiInitialUpdate();
  EXPECT_EQ(overview.GetPart(), part);
  // A sixteenth is a quarter of the 120 ticks per quarter note.
  EXPECT_EQ(overview.GetSnapTicks(), 30);
  EXPECT_EQ(overview.GetValueMode(), CMidiView::kNotatedValues) << "the model has no score";
  EXPECT_EQ(overview.rebuilds, 1);
  // A part once chosen stays.
  overview.part = otherPart;
  // Runs the update again on a view that already has a part: the first part is only a fallback for
  // a view without one.
  overview.OnMidiInitialUpdate();
  EXPECT_EQ(overview.GetPart(), otherPart);
}

}  // namespace
