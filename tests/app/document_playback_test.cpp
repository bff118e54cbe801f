// A document plays through its player on the virtual clock: a score and the
// MIDI file written from it sound the same notes at the same times, and the
// document's Play, Space, Stop and Rewind commands drive it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/midi_file_formats.h"
#include "midi/model/midi_part.h"
#include "midi/performance/midi_playback.h"
#include "midi/performance/midi_port_manager.h"
#include "midi/performance/midi_score_player.h"
#include "midi/performance/timer_binding.h"
#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/midi_device_system.h"
#include "midi/timer/timer_clock.h"
#include "support/document_app.h"

namespace {

struct TWord {
  int64_t ms;
  std::vector<uint8_t> bytes;
  bool operator==(const TWord&) const = default;
};
void PrintTo(const TWord& w, std::ostream* os) {
  *os << w.ms << ":";
  for (uint8_t b : w.bytes) *os << " " << static_cast<int>(b);
}

class DocumentPlaybackTest : public nv::test::DocumentAppTest {
 protected:
  DocumentPlaybackTest() : DocumentAppTest("document_playback") {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    RegisterMidiFileFormats();
    SetTimerBackendFactory([this] { return TTimerBackend{clock_, devices_}; });
    playback_ = std::make_unique<CMidiPlayback>();
    EXPECT_TRUE(LoadTimerLibrary(playback_->GetMessageSink()));
    CMidiPlayer::InstallFactory();
  }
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
    devices_->ClearCaptured();
    const int64_t start = clock_->NowUs();
    document.OnPlayCommand(32922);
    EXPECT_TRUE(playback_->IsPlaying());
    for (int step = 0; step < 10000 && playback_->IsPlaying(); ++step) {
      clock_->AdvanceBy(5000);
      QCoreApplication::processEvents();
    }
    EXPECT_FALSE(playback_->IsPlaying());
    std::vector<TWord> words;
    for (const TCapturedMessage& message : devices_->Captured(0)) {
      const uint8_t kind = message.bytes.empty() ? 0 : message.bytes[0] & 0xF0;
      if (kind == 0x80 || kind == 0x90) words.push_back({(message.us - start) / 1000, message.bytes});
    }
    return words;
  }

  std::shared_ptr<CVirtualClock> clock_ = std::make_shared<CVirtualClock>();
  std::shared_ptr<CCaptureMidiDevices> devices_ = std::make_shared<CCaptureMidiDevices>(*clock_);
  std::unique_ptr<CMidiPlayback> playback_;
};

TEST_F(DocumentPlaybackTest, AScoreAndItsMidiFileSoundTheSameNotes) {
  const std::string fixture =
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string();
  CNotevander4Doc score;
  ASSERT_TRUE(score.OnOpenDocument(fixture));
  const std::vector<TWord> fromScore = PlayToTheEnd(score);
  // Eight notes, the tied ones struck once; the last ends with the tempo
  // change taken into account (600 ticks at 500 ms, 840 at 666.666 ms a
  // quarter).
  ASSERT_EQ(fromScore.size(), 16u);
  EXPECT_EQ(fromScore.back().ms, 7166);

  TExportJob job;
  job.midi = score.GetMidi();
  job.score = score.GetScore();
  job.path = PathOf("ties.mid");
  std::string error;
  ASSERT_TRUE(FindExport(SaveType::kMidiFormat1)->Write(job, &error)) << error;
  score.GetMidi()->ReleasePlayer();
  CNotevander4Doc file;
  ASSERT_TRUE(file.OnOpenDocument(job.path));
  EXPECT_EQ(PlayToTheEnd(file), fromScore);
}

TEST_F(DocumentPlaybackTest, PlayPausesAndStopAndRewindGoBackToTheStart) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string()));
  bool enabled = false;
  ASSERT_TRUE(document.UpdatePlayCommand(32869, enabled));
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(document.UpdatePlayCommand(57603, enabled));

  shell_.miniConsoleCodes.clear();
  shell_.consoleCodes.clear();
  document.OnPlayCommand(32869);
  ASSERT_TRUE(playback_->IsPlaying());
  // Both consoles hear that it plays.
  EXPECT_FALSE(shell_.miniConsoleCodes.empty());
  EXPECT_NE(std::find(shell_.consoleCodes.begin(), shell_.consoleCodes.end(), 13),
            shell_.consoleCodes.end());
  for (int step = 0; step < 200; ++step) {
    clock_->AdvanceBy(5000);
    QCoreApplication::processEvents();
  }
  document.OnPlayCommand(32922);  // Space again: pause where it is
  EXPECT_FALSE(playback_->IsPlaying());
  EXPECT_TRUE(document.GetMidi()->IsPaused());
  document.OnPlayCommand(32871);  // Rewind
  EXPECT_FALSE(document.GetMidi()->IsPaused());
  EXPECT_EQ(document.GetMidi()->GetCurrentTime(), -1);
  document.OnPlayCommand(32869);
  EXPECT_TRUE(playback_->IsPlaying());
  document.OnPlayCommand(32870);  // Stop
  EXPECT_FALSE(playback_->IsPlaying());
  EXPECT_FALSE(document.GetMidi()->IsPaused());
}

class StubView : public IDocumentView {};

// Record arms the piano roll of the track chosen in the record dialog, or
// nothing when the dialog is cancelled or no input can record; pressed
// again it disarms. The consoles hear each press.
TEST_F(DocumentPlaybackTest, RecordArmsTheChosenTracksPianoRollAndDisarmsWhenArmed) {
  auto devices = std::make_shared<CCaptureMidiDevices>(*clock_, std::vector<std::string>{"Out"},
                                                       std::vector<std::string>{"Keys"});
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string()));
  CMidiTrack* track = document.GetMidi()->GetPart(0)->GetTrack(1);
  StubView pianoRoll;
  shell_.midiView = &pianoRoll;
  bool enabled = true;

  {
    // No input port: nothing to record from, and no dialog.
    SetMidiDeviceSystem(std::make_shared<CCaptureMidiDevices>(
        *clock_, std::vector<std::string>{"Out"}, std::vector<std::string>{}));
    CMidiPortManager noInputs(&store_);
    ASSERT_TRUE(document.UpdatePlayCommand(22442, enabled));
    EXPECT_FALSE(enabled);
    shell_.recordTracks.track = track;
    document.OnPlayCommand(22442);
    EXPECT_EQ(document.GetArmedRecordingView(), nullptr);
  }
  SetMidiDeviceSystem(devices);
  CMidiPortManager ports(&store_);
  ASSERT_NE(ports.GetInputMask(), 0u);
  ASSERT_TRUE(document.UpdatePlayCommand(22442, enabled));
  EXPECT_TRUE(enabled);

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
  ASSERT_TRUE(document.OnPlayCommand(32889));
  EXPECT_EQ(shell_.events,
            std::vector<std::string>{"tempo dialog " + std::to_string(before.perMinute)});
  EXPECT_EQ(document.GetScore()->GetDefaultTempo(), before) << "cancelled";

  shell_.tempoAnswer = before.perMinute + 30;
  document.OnPlayCommand(32889);
  EXPECT_EQ(document.GetScore()->GetDefaultTempo().perMinute, before.perMinute + 30);
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + 1);
  ASSERT_TRUE(document.GetUndoHistory().Undo());
  EXPECT_EQ(document.GetScore()->GetDefaultTempo(), before);
}

}  // namespace
