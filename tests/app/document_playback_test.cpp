// A document plays through its player on the virtual clock: a score and the
// MIDI file written from it sound the same notes at the same times, and the
// document's Play, Space, Stop and Rewind commands drive it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>

#include "app/midi_file_formats.h"
#include "app/midi_view.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_score_player.h"
#include "midi/playback/timer_binding.h"
#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/midi_device_system.h"
#include "midi/timer/timer_clock.h"
#include "platform/file_io.h"
#include "support/document_app.h"
#include "support/smf_builder.h"

namespace {

// One captured note message: its time in milliseconds from the start of a run, and its raw bytes.
// The defaulted equality covers both fields, so a single EXPECT_EQ compares two whole
// performances.
struct TWord {
  int64_t ms;
  std::vector<uint8_t> bytes;
  bool operator==(const TWord&) const = default;
};
// GoogleTest finds this by argument-dependent lookup when a comparison fails. The bytes are
// widened to int because a uint8_t would be streamed as a character.
void PrintTo(const TWord& w, std::ostream* os) {
  *os << w.ms << ":";
  for (uint8_t b : w.bytes) *os << " " << static_cast<int>(b);
}

// Replaces the timer and the MIDI ports by a clock that moves only when a test advances it and by
// devices that record what they are sent, so a performance is exact and takes no real time.
class DocumentPlaybackTest : public nv::test::DocumentAppTest {
 protected:
  // The backend factory has to be in place before LoadTimerLibrary, and playback_ has to exist
  // before its message sink is passed on. QCoreApplication keeps references to argc and argv,
  // hence the statics; one instance serves all tests of the process.
  DocumentPlaybackTest() : DocumentAppTest("document_playback") {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    RegisterMidiFileFormats();
    // The lambda reads clock_ and devices_ when it is called, not now, so a derived fixture can
    // change devices_ and load the library again.
    SetTimerBackendFactory([this] { return TTimerBackend{clock_, devices_}; });
    playback_ = std::make_unique<CMidiPlayback>();
    EXPECT_TRUE(LoadTimerLibrary(playback_->GetMessageSink()));
    CMidiPlayer::InstallFactory();
  }
  // The factories and format registrations outlive a test, so each is taken back here. Clearing
  // the backend factory also drops its captured `this` before the members go away.
  ~DocumentPlaybackTest() override {
    playback_.reset();
    FreeTimerLibrary();
    SetTimerBackendFactory({});
    SetMidiPlayerFactory({});
    RegisterImport(ImportKind::kMidi, nullptr);
    RegisterExport(SaveType::kMidiFormat0, nullptr);
    RegisterExport(SaveType::kMidiFormat1, nullptr);
  }

  // Plays the document to its end; the note words that sounded, timed from
  // the start.
  std::vector<TWord> PlayToTheEnd(CNotevander4Doc& document) {
    // Drops what an earlier run left behind. The clock is not reset between runs, so times are
    // taken relative to `start`; otherwise a second performance could not equal the first.
    devices_->ClearCaptured();
    const int64_t start = clock_->NowUs();
    document.OnPlayCommand(32922);
    EXPECT_TRUE(playback_->IsPlaying());
    // At most 10000 steps of 5 ms, which is 50 s of virtual time: a player that never finishes
    // fails the check below instead of hanging the test. Events are processed after each step so
    // that work posted to the Qt loop runs before time moves on.
    for (int step = 0; step < 10000 && playback_->IsPlaying(); ++step) {
      clock_->AdvanceBy(5000);
      QCoreApplication::processEvents();
    }
    EXPECT_FALSE(playback_->IsPlaying());
    std::vector<TWord> words;
    for (const TCapturedMessage& message : devices_->Captured(0)) {
      // The high nibble is the message kind and the low one the channel: 0x93 & 0xF0 is 0x90, a
      // note-on. An empty message becomes 0 and is skipped with everything else that is not a
      // note. Microseconds are cut, not rounded, to milliseconds.
      const uint8_t kind = message.bytes.empty() ? 0 : message.bytes[0] & 0xF0;
      if (kind == 0x80 || kind == 0x90)
        words.push_back({(message.us - start) / 1000, message.bytes});
    }
    return words;
  }

  // Must stay ahead of devices_, whose initializer dereferences it; members are initialized in
  // declaration order.
  std::shared_ptr<CVirtualClock> clock_ = std::make_shared<CVirtualClock>();
  std::shared_ptr<CCaptureMidiDevices> devices_ = std::make_shared<CCaptureMidiDevices>(*clock_);
  std::unique_ptr<CMidiPlayback> playback_;
};

TEST_F(DocumentPlaybackTest, AScoreAndItsMidiFileSoundTheSameNotes) {
  const std::string fixture =
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string();
  CNotevander4Doc score;
  ASSERT_TRUE(score.OnOpenDocument(fixture));
  // Sixteen words are expected, one note-on and one note-off for each of the eight notes.
  const std::vector<TWord> fromScore = PlayToTheEnd(score);
  // Eight notes, the tied ones struck once; the last ends with the tempo
  // change taken into account (600 ticks at 500 ms, 840 at 666.666 ms a
  // quarter).
  ASSERT_EQ(fromScore.size(), 16u);
  // With 120 ticks a quarter, 600 ticks are 5 quarters or 2500 ms, and 840 ticks are 7 quarters or
  // 4666.66 ms. The sum, 7166.66 ms, is cut to 7166.
  EXPECT_EQ(fromScore.back().ms, 7166);

  TExportJob job;
  job.midi = score.GetMidi();
  job.score = score.GetScore();
  job.path = PathOf("ties.mid");
  std::string error;
  ASSERT_TRUE(FindExport(SaveType::kMidiFormat1)->Write(job, &error)) << error;
  // The score's model gives up its player before the second document is played through the same
  // playback_.
  score.GetMidi()->ReleasePlayer();
  CNotevander4Doc file;
  ASSERT_TRUE(file.OnOpenDocument(job.path));
  // The comparison includes channel, key and velocity bytes as well as the times, so the export
  // and the import together may not shift or alter a single note.
  EXPECT_EQ(PlayToTheEnd(file), fromScore);
}

TEST_F(DocumentPlaybackTest, PlayPausesAndStopAndRewindGoBackToTheStart) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string()));
  bool enabled = false;
  // The return value says whether the command is one of the play commands at all, and `enabled`
  // whether it may be used now. 57603 is not one of them, so the call returns false.
  ASSERT_TRUE(document.UpdatePlayCommand(32869, enabled));
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(document.UpdatePlayCommand(57603, enabled));

  // Whatever was sent while opening the document must not count as a reaction to Play.
  shell_.miniConsoleCodes.clear();
  shell_.consoleCodes.clear();
  document.OnPlayCommand(32869);
  ASSERT_TRUE(playback_->IsPlaying());
  // Both consoles hear that it plays.
  EXPECT_FALSE(shell_.miniConsoleCodes.empty());
  EXPECT_NE(std::find(shell_.consoleCodes.begin(), shell_.consoleCodes.end(), 13),
            shell_.consoleCodes.end());
  // 200 steps of 5 ms are one second, well short of the 7166 ms this score lasts, so the next
  // press meets a running player.
  for (int step = 0; step < 200; ++step) {
    clock_->AdvanceBy(5000);
    QCoreApplication::processEvents();
  }
  document.OnPlayCommand(32922);  // Space again: pause where it is
  EXPECT_FALSE(playback_->IsPlaying());
  EXPECT_TRUE(document.GetMidi()->IsPaused());
  document.OnPlayCommand(32871);  // Rewind
  EXPECT_FALSE(document.GetMidi()->IsPaused());
  // Rewind drops the pause together with the position. A time of -1 is the state in which no
  // position is held, unlike the pause just before.
  EXPECT_EQ(document.GetMidi()->GetCurrentTime(), -1);
  document.OnPlayCommand(32869);
  EXPECT_TRUE(playback_->IsPlaying());
  document.OnPlayCommand(32870);  // Stop
  EXPECT_FALSE(playback_->IsPlaying());
  // Stop ends the playback without leaving a pause behind, which is where it differs from Space.
  EXPECT_FALSE(document.GetMidi()->IsPaused());
}

// Adds nothing to the interface, since the record test only compares its address with the armed
// view.
class StubView : public IDocumentView {};

// Record arms the piano roll of the track chosen in the record dialog, or
// nothing when the dialog is cancelled or no input can record; pressed
// again it disarms. The consoles hear each press.
TEST_F(DocumentPlaybackTest, RecordArmsTheChosenTracksPianoRollAndDisarmsWhenArmed) {
  // One output and one input. It is installed only after the block below has tried a system
  // without inputs.
  auto devices = std::make_shared<CCaptureMidiDevices>(*clock_, std::vector<std::string>{"Out"},
                                                       std::vector<std::string>{"Keys"});
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string()));
  CMidiTrack* track = document.GetMidi()->GetPart(0)->GetTrack(1);
  StubView pianoRoll;
  // The view the shell spy hands over when the document asks for a track's piano roll.
  shell_.midiView = &pianoRoll;
  bool enabled = true;

  {
    // No input port: nothing to record from, and no dialog.
    SetMidiDeviceSystem(std::make_shared<CCaptureMidiDevices>(
        *clock_, std::vector<std::string>{"Out"}, std::vector<std::string>{}));
    // Created after its device system is installed, and destroyed at the end of the block, before
    // `ports` is created for the other system.
    CMidiPortManager noInputs(&store_);
    ASSERT_TRUE(document.UpdatePlayCommand(22442, enabled));
    EXPECT_FALSE(enabled);
    // The dialog's answer is filled in, so a dialog would have armed the track. That nothing is
    // armed shows the command gave up before asking.
    shell_.recordTracks.track = track;
    document.OnPlayCommand(22442);
    EXPECT_EQ(document.GetArmedRecordingView(), nullptr);
  }
  SetMidiDeviceSystem(devices);
  CMidiPortManager ports(&store_);
  // Makes sure that an input is selected for recording; without one the command would stay
  // disabled and the rest would prove nothing.
  ASSERT_NE(ports.GetInputMask(), 0u);
  ASSERT_TRUE(document.UpdatePlayCommand(22442, enabled));
  EXPECT_TRUE(enabled);

  // An answer without a track stands for a cancelled dialog.
  shell_.recordTracks = {};
  shell_.events.clear();
  document.OnPlayCommand(22442);
  EXPECT_EQ(shell_.events, std::vector<std::string>{"record tracks dialog"});
  EXPECT_EQ(document.GetArmedRecordingView(), nullptr) << "cancelled";

  shell_.recordTracks.track = track;
  shell_.consoleCodes.clear();
  shell_.miniConsoleCodes.clear();
  document.OnPlayCommand(22442);
  EXPECT_EQ(document.GetArmedRecordingView(), &pianoRoll);
  EXPECT_TRUE(document.HasMidiRecordTarget());
  document.OnPlayCommand(22442);
  EXPECT_EQ(document.GetArmedRecordingView(), nullptr);
  // The lists were cleared after the cancelled attempt, so the two codes belong to the arming and
  // the disarming press, one each.
  EXPECT_EQ(shell_.consoleCodes, (std::vector<int>{13, 13}));
  EXPECT_EQ(shell_.miniConsoleCodes, (std::vector<int>{13, 13}));
  SetMidiDeviceSystem(nullptr);
}

// Default Tempo shows the score's tempo mark in the tempo dialog and keeps
// the answer as one undo step; Cancel changes nothing.
TEST_F(DocumentPlaybackTest, DefaultTempoIsOneUndoStepOfTheScore) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string()));
  const CScore::TDefaultTempo before = document.GetScore()->GetDefaultTempo();
  const int steps = document.GetUndoHistory().CountUndoSteps();
  shell_.events.clear();
  // No answer has been set, so the dialog counts as cancelled. The command still returns true,
  // because it was handled.
  ASSERT_TRUE(document.OnPlayCommand(32889));
  EXPECT_EQ(shell_.events,
            std::vector<std::string>{"tempo dialog " + std::to_string(before.perMinute)});
  EXPECT_EQ(document.GetScore()->GetDefaultTempo(), before) << "cancelled";

  // Thirty more than the present tempo, so the answer is sure to be a change.
  shell_.tempoAnswer = before.perMinute + 30;
  document.OnPlayCommand(32889);
  EXPECT_EQ(document.GetScore()->GetDefaultTempo().perMinute, before.perMinute + 30);
  // `steps` was counted before the cancelled dialog, so exactly one more step also shows that
  // Cancel added none.
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + 1);
  ASSERT_TRUE(document.GetUndoHistory().Undo());
  EXPECT_EQ(document.GetScore()->GetDefaultTempo(), before);
}

}  // namespace

namespace {

// A piano roll as the document sees it: the track it shows.
class CArmedTrackView : public IDocumentView, public CMidiPerTrackView {
 public:
  CMidiTrack* GetTrack() const override { return track; }
  void SetTrack(CMidiTrack* shown) override { track = shown; }
  // Not owned: it points at a track of the document's model. Tests set it directly.
  CMidiTrack* track = nullptr;
};

// Adds an input port and an opened two-track file to the playback fixture: track 1 holds key 72 as
// the right hand, track 2 holds key 36 as the left.
class DocumentRecordingTest : public DocumentPlaybackTest {
 protected:
  // The base constructor has already loaded the timer library with its own devices. Changing
  // devices_ alone would have no effect, so the library is freed and loaded again, which calls the
  // backend factory anew.
  DocumentRecordingTest() {
    // The timer library opens its devices when loaded: again with an input.
    devices_ = inputDevices_;
    FreeTimerLibrary();
    EXPECT_TRUE(LoadTimerLibrary(playback_->GetMessageSink()));
    SetMidiDeviceSystem(inputDevices_);
    ports_ = std::make_unique<CMidiPortManager>(&store_);
    // Format 1 with 120 ticks a quarter. The first track carries no notes, and each of the others
    // has one note of 480 ticks, four quarters.
    const auto bytes =
        nv::test::Smf(1, 120,
                      {nv::test::SmfTrack().EndOfTrack(),
                       nv::test::SmfTrack().NoteOn(0, 0, 72, 90).NoteOff(480, 0, 72).EndOfTrack(),
                       nv::test::SmfTrack().NoteOn(0, 1, 36, 90).NoteOff(480, 1, 36).EndOfTrack()});
    const std::string path = PathOf("two_hands.mid");
    EXPECT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
    EXPECT_TRUE(document_.OnOpenDocument(path));
  }
  // The port manager goes first, while the device system it was created with is still installed.
  ~DocumentRecordingTest() override {
    ports_.reset();
    SetMidiDeviceSystem(nullptr);
  }
  CMidiTrack* Track(int index) { return document_.GetMidi()->GetPart(0)->GetTrack(index); }
  // Lists struck notes in measure order. A note with a tie predecessor is skipped, so one held
  // over a bar line and split into tied pieces counts once.
  std::vector<int32_t> KeysOf(CMidiTrack* track) {
    std::vector<int32_t> keys;
    for (CMidiMeasure* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
      for (CMidiTrackEvent* event : m->GetEvents())
        if (auto* note = dynamic_cast<CMidiNote*>(event); note && !note->GetTiePrev())
          keys.push_back(note->GetKey());
    return keys;
  }
  // Advances in 5 ms steps, as playback does; a remainder below 5 ms is dropped. RunFor(300) makes
  // 60 steps.
  void RunFor(int ms) {
    for (int step = 0; step < ms / 5; ++step) {
      clock_->AdvanceBy(5000);
      QCoreApplication::processEvents();
    }
  }

  // Built before the constructor body runs, so the body can assign it to devices_. The clock it
  // uses belongs to the base class and already exists.
  std::shared_ptr<CCaptureMidiDevices> inputDevices_ = std::make_shared<CCaptureMidiDevices>(
      *clock_, std::vector<std::string>{"Out"}, std::vector<std::string>{"Keys"});
  std::unique_ptr<CMidiPortManager> ports_;
  CNotevander4Doc document_;
};

// Armed with two hands split at 60, Space records: keys below the split go
// to the first track, the others to the second; Space again stops and
// disarms.
TEST_F(DocumentRecordingTest, SpaceRecordsASplitIntoTheArmedTracksAndStopsIt) {
  CArmedTrackView left, right;
  left.track = Track(2);
  right.track = Track(1);
  // The dialog's answer for two hands: the track for keys below 60, then the track for 60 and
  // above.
  shell_.recordTracks = {true, Track(2), Track(1), 60};
  shell_.midiView = &left;
  shell_.events.clear();
  document_.OnPlayCommand(22442);
  ASSERT_EQ(document_.GetArmedRecordingView(), &left);
  EXPECT_EQ(document_.GetSplitKey(), 60);
  EXPECT_EQ(std::count(shell_.events.begin(), shell_.events.end(), "stacked"), 1);
  // Both rolls came from the spy as one view: the second is the right hand.
  const std::vector<int32_t> leftBefore = KeysOf(Track(2)), rightBefore = KeysOf(Track(1));
  // Since the spy gave one view for both hands, the armed views cannot tell the tracks apart. The
  // recording is therefore started with both tracks named.
  document_.RecordTracks(Track(2), 0, Track(1), 0, 60);
  ASSERT_TRUE(document_.GetMidi()->IsRecording());
  RunFor(4000);  // the lead-in
  // 59 and 60 lie on either side of the split, 0 and 127 are the lowest and highest MIDI keys.
  for (int key : {59, 60, 0, 127}) ASSERT_TRUE(inputDevices_->Inject(0, {0x90, uint8_t(key), 100}));
  RunFor(300);
  for (int key : {59, 60, 0, 127}) ASSERT_TRUE(inputDevices_->Inject(0, {0x80, uint8_t(key), 0}));
  RunFor(100);
  document_.OnPlayCommand(32922);
  EXPECT_FALSE(document_.GetMidi()->IsRecording());
  EXPECT_EQ(document_.GetArmedRecordingView(), nullptr);
  // Sorted because the four keys go down at the same moment, and their order inside a measure is
  // of no interest here.
  std::vector<int32_t> leftKeys = KeysOf(Track(2)), rightKeys = KeysOf(Track(1));
  std::sort(leftKeys.begin(), leftKeys.end());
  std::sort(rightKeys.begin(), rightKeys.end());
  // 0 and 59 join the 36 from the file. The split key itself belongs to the upper hand, so 60
  // lands beside 72 and 127.
  EXPECT_EQ(leftKeys, (std::vector<int32_t>{0, 36, 59}));
  EXPECT_EQ(rightKeys, (std::vector<int32_t>{60, 72, 127}));
}

TEST_F(DocumentRecordingTest, SpaceStartsTheArmedRecordingAndRecordNewTrackArmsAndDisarms) {
  CArmedTrackView roll;
  roll.track = Track(1);
  // Without a second track there is one hand only.
  shell_.recordTracks = {true, Track(1), nullptr, 60};
  shell_.midiView = &roll;
  document_.OnPlayCommand(22442);
  ASSERT_EQ(document_.GetArmedRecordingView(), &roll);
  // Arming alone does not raise the roll; only the start of the recording does.
  EXPECT_TRUE(shell_.raisedViews.empty());
  document_.OnPlayCommand(32922);
  EXPECT_TRUE(document_.GetMidi()->IsRecording());
  EXPECT_EQ(shell_.raisedViews, std::vector<IDocumentView*>{&roll})
      << "the armed roll comes to the top";
  document_.OnPlayCommand(32922);
  EXPECT_FALSE(document_.GetMidi()->IsRecording());
  EXPECT_EQ(document_.GetArmedRecordingView(), nullptr);

  const int tracks = document_.GetMidi()->GetPart(0)->GetTrackCount();
  shell_.events.clear();
  document_.OnPlayCommand(33176);
  ASSERT_EQ(document_.GetMidi()->GetPart(0)->GetTrackCount(), tracks + 1);
  // Tracks count from 0, so the old count is the index of the track just appended.
  EXPECT_EQ(Track(tracks)->GetName(), "new track");
  // The new track's view is opened directly: no record dialog appears among the events.
  EXPECT_EQ(shell_.events, std::vector<std::string>{"midi view 0"});
  EXPECT_EQ(document_.GetArmedRecordingView(), &roll);
  EXPECT_TRUE(document_.IsNewTrackArmed());
  bool enabled = false, checked = false;
  ASSERT_TRUE(document_.UpdatePlayCommand(33176, enabled, checked));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(checked);
  document_.OnPlayCommand(33176);
  EXPECT_EQ(document_.GetArmedRecordingView(), nullptr);
  EXPECT_FALSE(document_.IsNewTrackArmed());
  ASSERT_TRUE(document_.UpdatePlayCommand(33176, enabled, checked));
  EXPECT_FALSE(checked);
}

TEST_F(DocumentRecordingTest, ViewCommandsOpenWithOrWithoutTheNewViewDialog) {
  shell_.events.clear();
  document_.OnPlayCommand(33133);  // one part: no dialog
  document_.OnPlayCommand(33131);
  document_.OnPlayCommand(33132);
  document_.OnPlayCommand(22411);
  document_.OnPlayCommand(33134);
  // In the order of the commands: 33133 gives view 2 at once, 33131, 33132 and 22411 give dialogs
  // 0, 1 and 2, and 33134 gives view 3 at once.
  EXPECT_EQ(shell_.events,
            (std::vector<std::string>{"midi view 2", "new view dialog 0", "new view dialog 1",
                                      "new view dialog 2", "midi view 3"}));
}

TEST_F(DocumentRecordingTest, TheCommandsAreEnabledAndCheckedAsTheModelAndOptionsSay) {
  struct TCase {
    uint32_t command;
    bool enabled;
    bool checked;
  };
  // A document read from a MIDI file: it owns its model and no score.
  const TCase cases[] = {
      {32869, true, false}, {32881, true, false}, {22442, true, false},  {22459, true, false},
      {32883, true, false}, {32890, true, false}, {32794, false, false}, {22466, false, false},
      {22411, true, false}, {33133, true, false}, {32816, true, false},
  };
  for (const TCase& c : cases) {
    // Both start as the opposite of what is expected, so a call that leaves them untouched fails.
    bool enabled = !c.enabled, checked = !c.checked;
    ASSERT_TRUE(document_.UpdatePlayCommand(c.command, enabled, checked)) << c.command;
    EXPECT_EQ(enabled, c.enabled) << c.command;
    EXPECT_EQ(checked, c.checked) << c.command;
  }
  // The option toggles show and switch their settings.
  for (uint32_t command : {22450u, 22451u, 22453u}) {
    bool enabled = false, before = false, after = false;
    ASSERT_TRUE(document_.UpdatePlayCommand(command, enabled, before));
    // Switched once to see the check mark change, and once more at the end of the loop to put the
    // setting back.
    document_.OnPlayCommand(command);
    document_.UpdatePlayCommand(command, enabled, after);
    EXPECT_NE(before, after) << command;
    document_.OnPlayCommand(command);
  }
}

}  // namespace

namespace {

// A recording into a score document quantises the tracks with a staff, in
// one step after the recording's own; a track without a staff keeps its
// times.
TEST_F(DocumentRecordingTest, ARecordingIntoAScoreQuantisesOnlyTracksWithAStaff) {
  CNotevander4Doc score;
  ASSERT_TRUE(score.OnOpenDocument(
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string()));
  CMidiPart* part = score.GetMidi()->GetPart(0);
  CMidiTrack* staffTrack = part->GetTrack(1);
  ASSERT_NE(staffTrack->GetStaff(), nullptr);
  // Appended behind the existing tracks and tied to no staff. This is an edit of its own, made
  // before the undo steps are counted.
  CMidiTrack* loose =
      AddMidiTrack(*score.GetOperationManager(), part, part->GetTrackCount(), "loose");
  ASSERT_NE(loose, nullptr);
  ASSERT_EQ(loose->GetStaff(), nullptr);
  CArmedTrackView roll;
  roll.track = loose;
  // Keys below 60 go to the track without a staff, the others to the one with a staff.
  shell_.recordTracks = {true, loose, staffTrack, 60};
  shell_.midiView = &roll;
  score.OnPlayCommand(22442);
  ASSERT_NE(score.GetArmedRecordingView(), nullptr);
  score.RecordTracks(loose, 0, staffTrack, 0, 60);
  ASSERT_TRUE(score.GetMidi()->IsRecording());
  RunFor(4000);
  RunFor(70);  // off the grid
  // One key for each side of the split: 40 for `loose`, 80 for `staffTrack`.
  for (int key : {40, 80}) ASSERT_TRUE(inputDevices_->Inject(0, {0x90, uint8_t(key), 100}));
  RunFor(300);
  for (int key : {40, 80}) ASSERT_TRUE(inputDevices_->Inject(0, {0x80, uint8_t(key), 0}));
  RunFor(100);
  // Counted while still recording, because the take enters the history only when Space stops it.
  const int steps = score.GetUndoHistory().CountUndoSteps();
  score.OnPlayCommand(32922);
  ASSERT_FALSE(score.GetMidi()->IsRecording());
  EXPECT_LE(score.GetUndoHistory().CountUndoSteps(), steps + 2) << "the take, then the quantising";
  const int32_t grid = score.GetMidi()->GetDivision();
  // Start of the first note with this key, or -1 if there is none. The range checks below must
  // come before the remainders: -1 % 120 is -1, which would pass as "off the grid" for a note that
  // was never recorded.
  auto startOf = [](CMidiTrack* track, int key) {
    for (CMidiMeasure* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
      for (CMidiTrackEvent* event : m->GetEvents())
        if (auto* note = dynamic_cast<CMidiNote*>(event); note && note->GetKey() == key)
          return note->GetAbsoluteTime();
    return -1;
  };
  const int32_t quantised = startOf(staffTrack, 80);
  const int32_t kept = startOf(loose, 40);
  ASSERT_GE(quantised, 0);
  ASSERT_GE(kept, 0);
  EXPECT_EQ(quantised % grid, 0) << quantised;
  EXPECT_NE(kept % grid, 0) << kept;
}

}  // namespace
