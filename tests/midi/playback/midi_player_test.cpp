// Playback of a document through the player, its feeder, the playback
// window and the timer library, on the virtual clock with capturing ports:
// what sounds and when, the ends of play, looping, positions and seeks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sstream>

#include "history/undo_history.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_test_document.h"
#include "midi/model/play_order.h"
#include "midi/playback/midi_keyboard_map.h"
#include "midi/playback/midi_play_feeder.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_recorder.h"
#include "midi/playback/midi_score_player.h"
#include "midi/playback/timer_binding.h"
#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/timer_clock.h"
#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/jump_chunk.h"
#include "platform/profile_store.h"

namespace nv::test {
namespace {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "midi_playback_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// One note word that reached the synthesizer: the time in whole
// milliseconds, on or off, and the key.
struct TSounded {
  int64_t ms;
  bool on;
  int key;
  bool operator==(const TSounded&) const = default;
};
void PrintTo(const TSounded& s, std::ostream* os) {
  *os << s.ms << (s.on ? " on " : " off ") << s.key;
}

// Keeps the highlights playback sends: the key, on or off.
class CPlayDocument : public CMidiTestDocument {
 public:
  void UpdatePlayViews(int code, CHint* hint) override {
    if (auto* lit = dynamic_cast<CPlayHighlight*>(hint)) {
      const auto* note = dynamic_cast<const CMidiNote*>(lit->GetEvent());
      highlights.emplace_back(note ? note->GetKey() : -1, lit->IsOn());
    }
    if (auto* time = dynamic_cast<CPlayTimeHint*>(hint)) {
      lastPartPositions = time->GetPartPositions();
      lastRunning = time->IsRunning();
    }
    CMidiTestDocument::UpdatePlayViews(code, hint);
  }
  std::vector<std::pair<int, bool>> highlights;
  std::vector<int32_t> lastPartPositions;
  bool lastRunning = false;
};

class PlayerTest : public ::testing::Test {
 protected:
  static constexpr int32_t kBar = 480;  // 4/4 at division 120

  PlayerTest() {
    EnsureApp();
    SetTimerBackendFactory([this] { return TTimerBackend{clock, devices}; });
    playback = std::make_unique<CMidiPlayback>();
    EXPECT_TRUE(LoadTimerLibrary(playback->GetMessageSink()));
    CMidiPlayer::InstallFactory();
  }
  ~PlayerTest() override {
    doc.midi().ReleasePlayer();
    playback.reset();
    FreeTimerLibrary();
    SetTimerBackendFactory({});
    SetMidiPlayerFactory({});
  }

  CMidiPlayer& Player() { return *static_cast<CMidiPlayer*>(doc.midi().GetPlayer(false)); }

  // Moves the clock in steps of 5 ms, handing the library's messages to
  // the playback window after each, until play stops or the time is up.
  void RunFor(int64_t ms, const std::function<bool()>& until = {}) {
    const int64_t end = clock->NowUs() + ms * 1000;
    while (clock->NowUs() < end) {
      clock->AdvanceBy(5000);
      QCoreApplication::processEvents();
      if (!playback->IsPlaying()) return;
      if (until && until()) return;
    }
  }
  std::vector<TSounded> Sounded() const {
    std::vector<TSounded> notes;
    for (const TCapturedMessage& message : devices->Captured(0)) {
      if (message.bytes.size() != 3) continue;
      const uint8_t kind = message.bytes[0] & 0xF0;
      const bool on = kind == 0x90 && message.bytes[2] != 0;
      if (kind != 0x90 && kind != 0x80) continue;
      notes.push_back({message.us / 1000, on, message.bytes[1]});
    }
    return notes;
  }
  CMidiTempo* AddTempo(CMidiTrack* track, int32_t tick, int32_t microseconds) {
    CMidiMeasure* measure = track->FindMeasureAt(tick, false);
    auto* tempo = new CMidiTempo(doc.midi().NextObjectId());
    tempo->SetMicroseconds(microseconds);
    tempo->SetTimes(tick - measure->GetStart(), tick - measure->GetStart());
    measure->AddEvent(tempo);
    return tempo;
  }

  std::shared_ptr<CVirtualClock> clock = std::make_shared<CVirtualClock>();
  std::shared_ptr<CCaptureMidiDevices> devices = std::make_shared<CCaptureMidiDevices>(
      *clock, std::vector<std::string>{}, std::vector<std::string>{"Keys"});
  std::unique_ptr<CMidiPlayback> playback;
  CPlayDocument doc;
};

// Five bars: |: at bar 1, first ending bar 2, second ending bar 3, Fine
// after bar 1, D.C. al Fine after bar 4. C is tied from bar 0 into the
// repeat, E from the first ending into the second; the tempo doubles at
// bar 3.
class ScorePlayerTest : public PlayerTest {
 protected:
  ScorePlayerTest() {
    part = doc.AddPart(5);
    track = doc.AddTrack(part);
    scorePart.AttachWithOneStaffAndBar(nullptr);
    CSystemManager& manager = *scorePart.GetSystemManager();
    for (int i = 1; i < 5; ++i) manager.InsertBar(i, 1000, CBarlineChunk::kSingle);
    LinkSyncPartners(&scorePart, part);
    for (int i = 0; i < 5; ++i) LinkSyncPartners(manager.GetSystem(i), part->GetSystem(i));
    auto line = [&](int i) {
      return i < 5 ? manager.GetSystem(i)->GetBarline(true)
                   : manager.GetSystem(4)->GetBarline(false);
    };
    line(1)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kLeftRepeat);
    line(2)->SetEndingMask(1);
    line(3)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kRightRepeat);
    line(3)->SetEndingMask(2);
    line(4)->SetEndsEnding(true);
    (new CJumpChunk(900001, CJumpChunk::kFine))->AttachToBarline(line(2));
    (new CJumpChunk(900002, CJumpChunk::kDaCapoAlFine))->AttachToBarline(line(5));

    doc.AddNote(track, 0, 720, 60);               // C, tied over into bar 1
    doc.AddNote(track, 720, 240, 62);             // D
    doc.AddNote(track, 2 * kBar + 240, 480, 64);  // E, tied into bar 3
    doc.AddNote(track, 3 * kBar + 240, 240, 65);  // F
    doc.AddNote(track, 4 * kBar, 480, 67);        // G
    AddTempo(part->GetFirstTrack(), 3 * kBar, 250000);
  }

  CMidiPart* part;
  CMidiTrack* track;
  CPart scorePart{1};
};

// Play ticks to milliseconds: 500000 us a quarter, 250000 from play tick
// 1920 (the second ending, where the tempo event is played).
int64_t Ms(int32_t tick) {
  return tick < 1920 ? tick * 500 / 120 : 8000 + int64_t{tick - 1920} * 250 / 120;
}

TEST_F(ScorePlayerTest, AScorePlaysInPlayOrderWithTiesJumpsAndTempo) {
  std::unique_ptr<TPlayOrder> order = part->BuildPlayOrder();
  ASSERT_NE(order, nullptr);
  std::vector<int32_t> visits;
  for (const TPlayOrderEntry& entry : order->entries) visits.push_back(entry.barIndex);
  ASSERT_EQ(visits, (std::vector<int32_t>{0, 1, 2, 1, 3, 4, 0, 1}));

  doc.midi().Play();
  ASSERT_TRUE(playback->IsPlaying());
  RunFor(20000);
  EXPECT_FALSE(playback->IsPlaying());
  const std::vector<TSounded> expected = {
      {Ms(0), true, 60},
      // The tied C sounds on into bar 1.
      {Ms(720), false, 60},
      {Ms(720), true, 62},
      {Ms(960), false, 62},
      {Ms(1200), true, 64},
      // Back to bar 1: E, held into the second ending, is released at the
      // jump; C is struck again, since play did not come from bar 0.
      {Ms(1440), false, 64},
      {Ms(1440), true, 60},
      {Ms(1680), false, 60},
      {Ms(1680), true, 62},
      {Ms(1920), false, 62},
      // The second ending, at the new tempo: E is struck again.
      {Ms(1920), true, 64},
      {Ms(2160), false, 64},
      {Ms(2160), true, 65},
      {Ms(2400), false, 65},
      {Ms(2400), true, 67},
      {Ms(2880), false, 67},
      // D.C. al Fine: bars 0 and 1 once more, the tie held again.
      {Ms(2880), true, 60},
      {Ms(3600), false, 60},
      {Ms(3600), true, 62},
      {Ms(3840), false, 62},
  };
  EXPECT_EQ(Sounded(), expected);
  // The end of the data goes back to the start.
  EXPECT_EQ(Player().GetCurrentPlayTime(), 0);
  EXPECT_FALSE(Player().HasLeftStart());
}

// Linear play (the MIDI views' transport) holds the clock; a move sounds
// what lies on the way along the stored timeline, repeats or not.
TEST_F(ScorePlayerTest, LinearPlayFollowsTheStoredTimelineWithoutRepeats) {
  doc.midi().PlayLinear();
  ASSERT_TRUE(playback->IsPlaying());
  RunFor(500);
  EXPECT_TRUE(Sounded().empty() || Sounded().front().key == 60);
  Player().GoToTime(960);
  RunFor(500);
  std::vector<int> keys;
  for (const TSounded& s : Sounded())
    if (s.on) keys.push_back(s.key);
  EXPECT_EQ(keys, (std::vector<int>{60, 62}));
  EXPECT_TRUE(Player().IsLinear());
  EXPECT_EQ(Player().GetPosition(), 960);
  doc.midi().Stop();
}

TEST_F(ScorePlayerTest, PlayTimeAndMidiTimeMapAcrossTheRepeats) {
  CMidiPlayer& player = Player();
  const std::pair<int32_t, int32_t> playToMidi[] = {{0, 0},       {500, 500}, {1500, 540},
                                                    {1920, 1440}, {2900, 20}, {3400, 520}};
  for (const auto& [play, midi] : playToMidi)
    EXPECT_EQ(player.PlayTimeToMidiTime(0, play), midi) << play;
  // A MIDI time maps to the first visit of its bar.
  const std::pair<int32_t, int32_t> midiToPlay[] = {
      {-5, 0}, {540, 540}, {1500, 1980}, {2000, 2480}};
  for (const auto& [midi, play] : midiToPlay)
    EXPECT_EQ(player.MidiTimeToPlayTime(0, midi), play) << midi;
  EXPECT_EQ(player.GetPartPlayLength(0), 8 * kBar);
}

TEST_F(ScorePlayerTest, AUserStopKeepsThePositionAndASeekWhilePlayingRestartsThere) {
  doc.midi().Play();
  RunFor(2100);  // into bar 1
  doc.midi().Pause();
  EXPECT_FALSE(playback->IsPlaying());
  EXPECT_TRUE(doc.midi().IsPaused());
  const int32_t stoppedAt = Player().GetCurrentPlayTime();
  EXPECT_GT(stoppedAt, kBar);
  RunFor(1000);
  EXPECT_EQ(Player().GetCurrentPlayTime(), stoppedAt);

  doc.midi().Play();
  ASSERT_TRUE(playback->IsPlaying());
  devices->ClearCaptured();
  const int64_t seekUs = clock->NowUs();
  Player().Seek(5 * kBar);  // the first visit of bar 4
  EXPECT_TRUE(playback->IsPlaying());
  RunFor(100);
  const std::vector<TSounded> sounded = Sounded();
  ASSERT_FALSE(sounded.empty());
  // The clock restarts a tick before the bar (4 ms at this tempo).
  EXPECT_EQ(sounded.front(), (TSounded{(seekUs + 4167) / 1000, true, 67}));
  doc.midi().Stop();
  EXPECT_FALSE(playback->IsPlaying());
  EXPECT_EQ(Player().GetCurrentPlayTime(), 0);
}

// Six plain bars, one note at the start of each, and a shorter second part.
class PlainPlayerTest : public PlayerTest {
 protected:
  PlainPlayerTest() {
    part = doc.AddPart(6);
    track = doc.AddTrack(part);
    for (int bar = 0; bar < 6; ++bar) doc.AddNote(track, bar * kBar, 240, 60 + bar);
    shortPart = doc.AddPart(2);
    doc.AddNote(doc.AddTrack(shortPart), 0, 240, 48);
  }
  std::vector<int> KeysOn() const {
    std::vector<int> keys;
    for (const TSounded& s : Sounded())
      if (s.on) keys.push_back(s.key);
    return keys;
  }

  CMidiPart* part;
  CMidiTrack* track;
  CMidiPart* shortPart;
};

TEST_F(PlainPlayerTest, ARangeEndStopsAndResetsWithNothingPlayedPastIt) {
  doc.midi().SetPlayRange(1, 3, false, false);  // bars 1 to 3: ticks 480 to 1920
  CMidiPlayer& player = Player();
  player.Reset();
  EXPECT_EQ(player.GetRangeStart(), kBar);
  EXPECT_EQ(player.GetRangeEnd(), 4 * kBar);
  doc.midi().Play();
  RunFor(20000);
  EXPECT_FALSE(playback->IsPlaying());
  EXPECT_EQ(KeysOn(), (std::vector<int>{61, 62, 63}));
  for (const TSounded& s : Sounded()) EXPECT_LE(s.ms, 6005);  // three bars after the start
  EXPECT_EQ(player.GetPosition(), kBar);
  EXPECT_FALSE(player.HasLeftStart());
}

TEST_F(PlainPlayerTest, ALoopRestartsTheRangeWithoutAGap) {
  doc.midi().SetPlayRange(0, 1, false, true);
  doc.midi().Play();
  RunFor(10010);
  EXPECT_TRUE(playback->IsPlaying());
  std::vector<TSounded> ons;
  for (const TSounded& s : Sounded())
    if (s.on && s.key != 48) ons.push_back(s);
  const std::vector<TSounded> expected = {{0, true, 60},    {2000, true, 61}, {4000, true, 60},
                                          {6000, true, 61}, {8000, true, 60}, {10000, true, 61}};
  EXPECT_EQ(ons, expected);
  doc.midi().Stop();
}

TEST_F(PlainPlayerTest, APartShorterThanTheOthersReportsItsEnd) {
  doc.midi().Play();
  RunFor(4100);
  ASSERT_TRUE(playback->IsPlaying());
  EXPECT_EQ(Player().GetPartPosition(1), -2);
  EXPECT_GT(Player().GetPartPosition(0), 2 * kBar);
  // The views hear it too.
  ASSERT_EQ(doc.lastPartPositions.size(), 2u);
  EXPECT_EQ(doc.lastPartPositions[1], -2);
  EXPECT_TRUE(doc.lastRunning);
  RunFor(20000);
  EXPECT_EQ(KeysOn(), (std::vector<int>{60, 48, 61, 62, 63, 64, 65}));
}

TEST_F(PlainPlayerTest, PlayingLightsTheNotesAndAStopPutsTheLightsOut) {
  doc.midi().Play();
  RunFor(2010);  // the second bar's note has just started
  EXPECT_EQ(doc.highlights, (std::vector<std::pair<int, bool>>{
                                {60, true}, {48, true}, {60, false}, {48, false}, {61, true}}));
  int times = 0;
  for (const CMidiTestDocument::Notice& notice : doc.notices)
    times += notice.code == nv::midi_update::kPlayTime;
  EXPECT_GT(times, 50);  // every 20 ms
  doc.highlights.clear();
  doc.midi().Pause();
  EXPECT_EQ(doc.highlights, (std::vector<std::pair<int, bool>>{{61, false}}));
}

// A note deleted while it sounds (as a score edit rebuilds its measure)
// is forgotten by the playback: its note-off that the library still holds
// finds nothing, and playing goes on with the notes after it.
TEST_F(PlainPlayerTest, ANoteDeletedWhileItSoundsIsForgottenByThePlayback) {
  doc.midi().Play();
  RunFor(2010);  // the second bar's note has just started
  ASSERT_EQ(doc.highlights.back(), (std::pair<int, bool>{61, true}));
  CMidiMeasure* measure = track->GetMeasure(1);
  CMidiNote* sounding = nullptr;
  for (CMidiTrackEvent* event : measure->GetEvents())
    if (auto* note = dynamic_cast<CMidiNote*>(event)) sounding = note;
  ASSERT_TRUE(sounding);
  sounding->DetachFromMeasure(measure, true);
  RunFor(2400);
  EXPECT_TRUE(playback->IsPlaying());
  EXPECT_EQ(KeysOn(), (std::vector<int>{60, 48, 61, 62}));
  doc.midi().Stop();
}

TEST_F(PlainPlayerTest, StoppingWhenNotPlayingTellsNobodyAndAPlayEndWithoutPlayerStops) {
  doc.midi().GetPlayer(false);
  doc.notices.clear();
  playback->Stop();
  EXPECT_TRUE(doc.notices.empty());

  doc.midi().Play();
  ASSERT_TRUE(playback->IsPlaying());
  doc.midi().ReleasePlayer();  // the document's model goes away
  EXPECT_EQ(playback->GetPlayer(), nullptr);
  EXPECT_FALSE(playback->IsPlaying());
}

// An event of three control-change words (controllers 20, 21, 22, the
// value its number), as a multi-word event plays.
class CThreeWordEvent : public CMidiTrackEvent {
 public:
  CThreeWordEvent(int32_t id, int32_t value) : CMidiTrackEvent(id, 0xB0), m_value(value) {}
  int32_t GetMessageCount() const override { return 3; }
  uint32_t GetMessage(int32_t selector) const override {
    return 0xB0u | static_cast<uint32_t>(19 + selector) << 8 |
           static_cast<uint32_t>(m_value & 0x7F) << 16;
  }

 private:
  int32_t m_value;
};

// A fill that stops inside an event goes on with the event's next word: the
// buffer holds 4,096 records, the start record and 1,365 three-word events
// fill it, and the next event's first word is the last record that fits.
TEST_F(PlayerTest, AFillThatStopsInsideAnEventResumesWithItsNextWord) {
  CMidiPart* part = doc.AddPart(5);
  CMidiTrack* track = doc.AddTrack(part);
  constexpr int kEvents = 2000;
  for (int i = 0; i < kEvents; ++i) {
    CMidiMeasure* measure = track->FindMeasureAt(i, false);
    auto* event = new CThreeWordEvent(doc.midi().NextObjectId(), i);
    event->SetTimes(i - measure->GetStart(), i - measure->GetStart());
    measure->AddEvent(event);
  }
  doc.midi().Play();
  RunFor(20000);
  std::vector<std::pair<int, int>> words;  // (controller, value)
  for (const TCapturedMessage& message : devices->Captured(0))
    if (message.bytes.size() == 3 && message.bytes[0] == 0xB0 && message.bytes[1] >= 20 &&
        message.bytes[1] <= 22)
      words.emplace_back(message.bytes[1], message.bytes[2]);
  ASSERT_EQ(words.size(), static_cast<size_t>(3 * kEvents));
  for (int i = 0; i < 3 * kEvents; ++i)
    ASSERT_EQ(words[static_cast<size_t>(i)], std::make_pair(20 + i % 3, (i / 3) & 0x7F)) << i;
}

TEST_F(PlayerTest, APreviewNoteSoundsAtItsVelocityForItsTicksOrUntilStoppedWhenHeld) {
  CMidiInstrument* instrument = doc.Instrument(4);
  // Without a player a quarter of 120 ticks lasts 500 ms.
  playback->PlayPreviewNote(64, 120, instrument, false);
  EXPECT_EQ(playback->GetPreviewMilliseconds(), 500);
  playback->PlayPreviewNote(65, 0, nullptr, true);  // held: ends the first one
  EXPECT_TRUE(playback->IsPreviewSounding());
  playback->PlayPreviewNote(66, 0, nullptr, false);  // nothing: not held, no length
  EXPECT_FALSE(playback->IsPreviewSounding());
  std::vector<std::vector<uint8_t>> words;
  for (const TCapturedMessage& message : devices->Captured(0)) words.push_back(message.bytes);
  EXPECT_EQ(words, (std::vector<std::vector<uint8_t>>{
                       {0x94, 64, 85}, {0x84, 64, 85}, {0x90, 65, 85}, {0x80, 65, 85}}));
  // With a player, its document's tempo.
  doc.midi().GetDefaultTempo()->SetMicroseconds(1'000'000);
  playback->SetPlayer(&Player());
  playback->PlayPreviewNote(60, 120, nullptr, false);
  EXPECT_EQ(playback->GetPreviewMilliseconds(), 1000);
  playback->StopPreview();
}

// A preview on an instrument of a model that goes stops with it, while the
// instrument is still there; the timer cannot reach it afterwards.
TEST_F(PlayerTest, APreviewOfAModelThatGoesStopsWithIt) {
  auto other = std::make_unique<CMidiTestDocument>();
  playback->PlayPreviewNote(64, 480, other->Instrument(4), false);
  ASSERT_TRUE(playback->IsPreviewSounding());
  // Another model's going leaves it sounding.
  std::make_unique<CMidiTestDocument>().reset();
  EXPECT_TRUE(playback->IsPreviewSounding());
  other.reset();
  EXPECT_FALSE(playback->IsPreviewSounding());
}

// A recording into two tracks split at key 59, with an input device.
class RecorderTest : public PlayerTest {
 protected:
  RecorderTest() {
    SetMidiDeviceSystem(devices);
    ports = std::make_unique<CMidiPortManager>(&store);
    ports->SetDeviceMasks(1, 2);  // the synthesizer; input device 0
    part = doc.AddPart(4);
    low = doc.AddTrack(part);
    high = doc.AddTrack(part);
  }
  ~RecorderTest() override {
    doc.midi().ReleasePlayer();
    ports.reset();
    SetMidiDeviceSystem(nullptr);
  }
  CMidiRecorder& StartRecording(int32_t type) {
    CMidiPlayer& player = Player();
    player.Recorder().SetTargets({low, high}, {59, 128});
    doc.midi().Record(type);
    EXPECT_TRUE(playback->IsRecording());
    return *player.GetRecorder();
  }
  template <class T>
  static std::vector<T*> Events(const CMidiTrack* track) {
    std::vector<T*> found;
    for (CMidiMeasure* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
      for (CMidiTrackEvent* event : m->GetEvents())
        if (auto* typed = dynamic_cast<T*>(event)) found.push_back(typed);
    return found;
  }
  // Notes as (absolute start, duration, key).
  static std::vector<std::tuple<int32_t, int32_t, int32_t>> Notes(const CMidiTrack* track) {
    std::vector<std::tuple<int32_t, int32_t, int32_t>> notes;
    for (CMidiNote* note : Events<CMidiNote>(track))
      notes.emplace_back(note->GetAbsoluteTime(), note->GetDuration(), note->GetKey());
    return notes;
  }
  static uint32_t Word(uint32_t status, uint32_t data1, uint32_t data2, uint32_t port = 0) {
    return status | data1 << 8 | data2 << 16 | port << 24;
  }

  nv::CProfileStore store{std::filesystem::path(NV_TEST_BINARY_DIR) / "recorder.conf"};
  std::unique_ptr<CMidiPortManager> ports;
  CMidiPart* part;
  CMidiTrack* low;
  CMidiTrack* high;
};

// The console's Default: the tempo override goes, the instruments take the
// volume their track has at the position and go out again.
TEST_F(RecorderTest, DefaultsReadTheTracksControllersBackAndSendThemAgain) {
  CMidiInstrument* strings = doc.Instrument(2);
  ASSERT_TRUE(doc.midi().UpdateInstrumentList());
  doc.AddNote(low, 0, 120, 60, strings);
  auto* volume = new CMidiControlEvent(doc.midi().NextObjectId());
  volume->SetData1(7);
  volume->SetValue(90 * 128);
  low->GetMeasure(1)->AddEvent(volume);
  volume->SetInstrument(strings);
  strings->SetVolume(20);

  CMidiPlayer& player = Player();
  player.SetTempoOverride(60);
  ASSERT_TRUE(player.IsTempoOverridden());
  player.ResetDefaults();  // at the start: before the controller
  EXPECT_FALSE(player.IsTempoOverridden());
  EXPECT_EQ(player.GetTempo(), CMidiTempo::kDefaultMicroseconds);
  EXPECT_EQ(strings->GetVolume(), 100) << "the default volume";

  player.MovePosition(kBar);
  strings->SetVolume(20);
  devices->ClearCaptured();
  player.ResetDefaults();
  EXPECT_EQ(strings->GetVolume(), 90);
  bool sent = false;
  for (const TCapturedMessage& message : devices->Captured(0))
    sent |= message.bytes.size() == 3 && (message.bytes[0] & 0xF0) == 0xB0 &&
            message.bytes[1] == 7 && message.bytes[2] == 90;
  EXPECT_TRUE(sent) << "the read volume goes out again";
}

TEST_F(RecorderTest, InputFromTheDeviceBecomesNotesInTheSplitsTracksAsOneUndoStep) {
  StartRecording(nv::midi_record::kRealTime);
  // Two bars of lead-in (4 s), then a note on channel 2 from 0 to 120 ticks
  // above the split and one below it.
  RunFor(4000);
  ASSERT_TRUE(devices->Inject(0, {0x91, 60, 100}));
  ASSERT_TRUE(devices->Inject(0, {0x91, 40, 90}));
  RunFor(500);
  ASSERT_TRUE(devices->Inject(0, {0x81, 60, 0}));
  ASSERT_TRUE(devices->Inject(0, {0x91, 40, 0}));
  RunFor(100);
  doc.midi().Stop();
  EXPECT_FALSE(playback->IsRecording());
  EXPECT_EQ(Notes(high), (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 120, 60}}));
  EXPECT_EQ(Notes(low), (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 120, 40}}));
  ASSERT_EQ(Events<CMidiNote>(high).size(), 1u);
  EXPECT_EQ(Events<CMidiNote>(high)[0]->GetVelocity(), 100);
  EXPECT_EQ(Events<CMidiNote>(high)[0]->GetInstrument()->GetChannel(), 0);

  CUndoHistory& history = doc.GetUndoHistory();
  ASSERT_TRUE(history.Undo());
  EXPECT_TRUE(Notes(high).empty());
  EXPECT_TRUE(Notes(low).empty());
  EXPECT_FALSE(history.CanUndo());
}

TEST_F(RecorderTest, ControllersJoinTheirHalvesAndProgramsAreRecordedTwice) {
  Player().Recorder().SetSingleTarget(high);
  doc.midi().Record(nv::midi_record::kRealTime);
  CMidiRecorder& recorder = *Player().GetRecorder();
  recorder.RecordEvent(0, Word(0xB0, 7, 100));
  recorder.RecordEvent(0, Word(0xB0, 39, 5));
  recorder.RecordEvent(10, Word(0xB0, 39, 5));
  recorder.RecordEvent(20, Word(0xB0, 64, 127));
  recorder.RecordEvent(30, Word(0xC0, 12, 0));
  // A port byte that names no input device counts as the first one.
  recorder.RecordEvent(40, Word(0xB0, 10, 64, 7));
  std::vector<std::pair<int32_t, int32_t>> controls;
  for (CMidiControlEvent* control : Events<CMidiControlEvent>(high))
    controls.emplace_back(control->GetController(), control->GetValue());
  EXPECT_EQ(controls, (std::vector<std::pair<int32_t, int32_t>>{
                          {7, 100 * 128 + 5}, {39, 5}, {64, 127}, {10, 64 * 128}}));
  const std::vector<CMidiProgramChange*> programs = Events<CMidiProgramChange>(high);
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0]->GetInstrument()->GetProgram(), 12);
  EXPECT_EQ(Events<CMidiControlEvent>(high).back()->GetInstrument(), programs[0]->GetInstrument());
}

// A track deleted during a take leaves it: its keys go to the tracks
// left, and the take stops with the last one.
TEST_F(RecorderTest, ATrackRemovedDuringATakeLeavesItAndTheLastOneEndsIt) {
  CMidiRecorder& recorder = StartRecording(nv::midi_record::kRealTime);
  part->RemoveTrack(high, true);
  EXPECT_TRUE(playback->IsRecording());
  recorder.RecordEvent(0, Word(0x90, 60, 100));
  recorder.RecordEvent(120, Word(0x80, 60, 0));
  EXPECT_EQ(Notes(low), (std::vector<std::tuple<int32_t, int32_t, int32_t>>{{0, 120, 60}}));
  part->RemoveTrack(low, true);
  EXPECT_FALSE(playback->IsRecording());
}

TEST_F(RecorderTest, StepTimeEntersChordsAtTheStepAndABackStepTakesANoteBack) {
  CMidiRecorder& recorder = StartRecording(nv::midi_record::kStepTime);
  ASSERT_TRUE(recorder.OnStepCommand(319));  // eighths
  for (uint32_t key : {60, 64, 67}) recorder.RecordEvent(0, Word(0x90, key, 80));
  for (uint32_t key : {60, 64, 67}) recorder.RecordEvent(0, Word(0x80, key, 0));
  EXPECT_EQ(Notes(high), (std::vector<std::tuple<int32_t, int32_t, int32_t>>{
                             {0, 60, 60}, {0, 60, 64}, {0, 60, 67}}));
  EXPECT_EQ(Player().GetPosition(), 60);
  EXPECT_EQ(recorder.GetCompletedStepEdits(), 3);

  recorder.RecordEvent(0, Word(0x90, 62, 80));
  recorder.RecordEvent(0, Word(0x80, 62, 0));
  EXPECT_EQ(Player().GetPosition(), 120);
  ASSERT_TRUE(recorder.OnStepCommand(323));
  EXPECT_EQ(Notes(high).size(), 3u);
  EXPECT_EQ(Player().GetPosition(), 60);

  // Beats and bars: 4/4 at 120 ticks a beat.
  const std::pair<int, int32_t> moves[] = {{325, 120}, {325, 240}, {327, 480}, {324, 360},
                                           {326, 0},   {324, 0},   {326, 0}};
  for (const auto& [command, position] : moves) {
    ASSERT_TRUE(recorder.OnStepCommand(command));
    EXPECT_EQ(Player().GetPosition(), position) << command;
  }
  EXPECT_TRUE(playback->IsRecording());
  doc.midi().Stop();
  EXPECT_EQ(Notes(high).size(), 3u);
}

TEST_F(RecorderTest, WithoutAnInputDeviceOnlyTheDrumKitRecords) {
  ports->SetDeviceMasks(1, 0);
  Player().Recorder().SetSingleTarget(high);
  for (int32_t type : {nv::midi_record::kRealTime, nv::midi_record::kStepTime}) {
    doc.midi().Record(type);
    EXPECT_FALSE(playback->IsPlaying()) << type;
  }
}

TEST_F(PlayerTest, TheDrumKitMapsKeyCodesAndSendsNothingForARepeatOrAnUnmappedKey) {
  const std::pair<int, int> defaults[] = {{35, 'Z'}, {46, 0xBC}, {81, 'K'}, {37, 0}, {60, 0}};
  for (const auto& [note, key] : defaults) EXPECT_EQ(DefaultDrumKey(note), key) << note;
  CMidiKeyboardMap map;
  map.LoadDefaults();
  EXPECT_EQ(map.KeyDown('Z', false), 0u);  // inactive
  map.Activate(true);
  // Recording: the note goes to the library as keyboard input on channel 9.
  EXPECT_EQ(map.KeyDown('Z', false), 0x9E000000u | 0x9 << 0 | 0x90 | 35 << 8 | 85 << 16);
  EXPECT_EQ(map.KeyDown('Z', true), 0u);  // held: the repeat sounds nothing
  EXPECT_EQ(map.KeyUp('Z'), 0x9E000000u | 0x89 | 35 << 8 | 85 << 16);
  // Shift+Z is a key of its own.
  EXPECT_EQ(map.KeyDown('Z' | 0x4000, false), 0u);
  map.Assign('Z' | 0x4000, 36);
  EXPECT_EQ(map.NoteOf('Z' | 0x4000), 36);
  EXPECT_EQ(map.NoteOf('Z'), 35);
  // While recording every key but Space is the kit's.
  EXPECT_TRUE(map.OnKey('Q', true, false));
  EXPECT_FALSE(map.OnKey(0x20, true, false));
  map.Deactivate();
  EXPECT_FALSE(map.OnKey('Z', true, false));
}

}  // namespace
}  // namespace nv::test
