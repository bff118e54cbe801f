// Control words: transposition, mute flags, instrument moves, reset, port
// levels, and the metronome with its lead-in.
#include <gtest/gtest.h>

#include "timer_test_support.h"

namespace nv::test {
namespace {

// Sends control words to the engine and compares the bytes that reach the captured ports on a
// virtual clock. A control word has its code in the top byte and 24 bits of arguments, often a
// 7-bit port, a 4-bit channel and a 12-bit value. The engine keeps what the words set, so a word
// has to come before the notes it should affect. Records put in the buffer pass the mute and
// user-set filters when they are played, while words given to MidiMessage go past them. The
// metronome tests set up the clicks by words first, then start the engine and read the clicks back
// from the captured notes.
uint32_t PortChannelValue(uint32_t code, uint32_t port, uint32_t channel, uint32_t value) {
  return code << 24 | (port & 0x7F) << 16 | (channel & 0xF) << 12 | (value & 0xFFF);
}

std::vector<std::vector<uint8_t>> BytesOf(const std::vector<TCapturedMessage>& captured) {
  std::vector<std::vector<uint8_t>> bytes;
  for (const auto& message : captured) bytes.push_back(message.bytes);
  return bytes;
}

TEST_F(TimerEngineTest, TranspositionMovesMelodicNotesAndEndsThemOnTheirOwnKey) {
  engine.MidiMessage(Control(timer_code::kTransposition, 0xFFF << 12 | 2), 0);       // global +2
  // 0xFFD is -3 in twelve bits. It adds to the global +2, so key 60 on channel 1 sounds as 59,
  // while channel 0 sounds as 62.
  engine.MidiMessage(PortChannelValue(timer_code::kTransposition, 0, 1, 0xFFD), 0);  // ch 1: -3
  engine.MidiMessage(Word(kOn | 0, 60, 100), 0);
  engine.MidiMessage(Word(kOn | 1, 60, 100), 0);
  engine.MidiMessage(Word(kOn | 9, 36, 100), 0);  // drums stay where they are
  // The transposition changes while the notes are sounding. Their ends must still go to 62 and 59,
  // the keys that were started; working them out afresh with +5 would leave the old notes hanging.
  engine.MidiMessage(Control(timer_code::kTransposition, 0xFFF << 12 | 5), 0);
  engine.MidiMessage(Word(kOff | 0, 60, 0), 0);
  engine.MidiMessage(Word(kOff | 1, 60, 0), 0);
  engine.MidiMessage(Word(kOff | 9, 36, 0), 0);
  EXPECT_EQ(BytesOf(Port(0)), (std::vector<std::vector<uint8_t>>{{kOn | 0, 62, 100},
                                                                 {kOn | 1, 59, 100},
                                                                 {kOn | 9, 36, 100},
                                                                 {kOff | 0, 62, 0},
                                                                 {kOff | 1, 59, 0},
                                                                 {kOff | 9, 36, 0}}));
}

TEST_F(TimerEngineTest, TranspositionOutOfRangeDropsTheNoteAndItsEnd) {
  engine.MidiMessage(Control(timer_code::kTransposition, 0xFFF << 12 | 12), 0);
  // 120 + 12 is 132, above the highest MIDI key 127, so the note is not sent. Its end is dropped
  // as well, since nothing was started.
  engine.MidiMessage(Word(kOn, 120, 100), 0);
  engine.MidiMessage(Word(kOff, 120, 0), 0);
  EXPECT_TRUE(Port(0).empty());
}

TEST_F(TimerEngineTest, MuteAndUserSetPanAndVolumeFilterBufferedRecordsOnly) {
  // The mute flag 0x80 holds back the notes of channel 2 but lets its controllers through. On
  // channel 3 the flags 4 and 2 together hold back controllers 10 and 7, and controller 1 still
  // passes.
  engine.MidiMessage(PortChannelValue(timer_code::kMuteFlags, 0, 2, 0x80), 0);
  engine.MidiMessage(PortChannelValue(timer_code::kMuteFlags, 0, 3, 4 | 2), 0);
  Put(0, Word(kOn | 2, 60, 100));  // muted
  Put(0, Word(0xB0 | 2, 11, 90));  // expression still passes
  Put(0, Word(0xB0 | 3, 10, 20));  // pan set by the user
  Put(0, Word(0xB0 | 3, 7, 20));   // volume set by the user
  Put(0, Word(0xB0 | 3, 1, 20));   // modulation passes
  Play();
  clock.AdvanceTo(1000);
  engine.MidiMessage(Word(0xB0 | 3, 7, 99), 0);  // the console itself may set it
  EXPECT_EQ(BytesOf(Port(0)),
            (std::vector<std::vector<uint8_t>>{{0xB2, 11, 90}, {0xB3, 1, 20}, {0xB3, 7, 99}}));
}

TEST_F(TimerEngineTest, MovedInstrumentTakesItsBufferedRecordsAndStopsItsOldNotes) {
  Put(0, Word(kOn | 4, 60, 100, 0));
  Put(100, Word(kOff | 4, 60, 0, 0));
  Put(100, Word(kOn | 4, 62, 100, 0));
  Play();
  // The move falls at tick 50, between the start of key 60 at tick 0 and the records at tick 100,
  // so one note is sounding and two records still wait in the buffer.
  clock.AdvanceTo(50 * kTickUs);
  // Port 0 channel 4 -> port 1 channel 6.
  engine.MidiMessage(Control(timer_code::kMoveInstrument, (0 << 4 | 4) << 12 | (1 << 4 | 6)), 0);
  clock.AdvanceTo(200 * kTickUs);
  // Key 60 must be ended on port 0, where it was started. Its buffered end does not show up on
  // port 1, which gets only the new note, now on channel 6.
  EXPECT_EQ(BytesOf(Port(0)),
            (std::vector<std::vector<uint8_t>>{{kOn | 4, 60, 100}, {kOff | 4, 60, 0}}));
  EXPECT_EQ(BytesOf(Port(1)), (std::vector<std::vector<uint8_t>>{{kOn | 6, 62, 100}}));
}

TEST_F(TimerEngineTest, ResetClearsPlayStateAndTempo) {
  engine.MidiMessage(TempoWord(300'000), -1);
  engine.MidiMessage(Control(timer_code::kTransposition, 0xFFF << 12 | 2), 0);
  engine.MidiMessage(PortChannelValue(timer_code::kMuteFlags, 0, 0, 0x80), 0);
  // The note sounds in spite of the mute flag, because that flag filters buffered records only. It
  // goes out as 62, and the reset has to end it as 62 before the transposition is forgotten.
  engine.MidiMessage(Word(kOn, 60, 100), 0);
  engine.MidiMessage(Control(timer_code::kReset, 0), 0);
  EXPECT_EQ(engine.GetTempo(), CTimerEngine::kDefaultTempo);
  // The same key comes from the buffer this time. It reaches the port as 60, which shows that both
  // the mute flag and the transposition are gone.
  Put(0, Word(kOn, 60, 100));
  Play();
  clock.AdvanceTo(1000);
  EXPECT_EQ(BytesOf(Port(0)),
            (std::vector<std::vector<uint8_t>>{{kOn, 62, 100}, {kOff, 62, 0}, {kOn, 60, 100}}));
}

TEST_F(TimerEngineTest, PortLevelsCombineVolumesLevelAndBalance) {
  engine.EnableSound(0b11);
  engine.MidiMessage(Control(timer_code::kPortVolumeLeft, 1 << 16 | 0xCCCC), 0);
  engine.MidiMessage(Control(timer_code::kPortVolumeRight, 1 << 16 | 0x6666), 0);
  engine.MidiMessage(Control(timer_code::kPortLevel, 1 << 16 | 80), 0);
  // 0xCCCC is 80 percent of 0xFFFF and 0x6666 is 40 percent, so the two sides read 80 and 40.
  EXPECT_EQ(devices->Level(1), (std::pair{80, 40}));
  // The balance keeps the left side at 100 percent and halves the right, so port 1 goes from 80
  // and 40 to 80 and 20. Port 0 got no volume words and shows the balance alone, 100 and 50.
  engine.MidiMessage(Control(timer_code::kBalance, 100 << 12 | 50), -1);
  EXPECT_EQ(devices->Level(1), (std::pair{80, 20}));
  EXPECT_EQ(devices->Level(0), (std::pair{100, 50}));
}

// Clicks as (time in ticks, pitch, velocity).
std::vector<std::tuple<int64_t, int, int>> Clicks(const std::vector<TCapturedMessage>& captured,
                                                  int64_t tickUs) {
  std::vector<std::tuple<int64_t, int, int>> clicks;
  // A note-on with velocity 0 is a note-off in MIDI, so only positive velocities count as clicks.
  // The division by the tick length drops any fraction of a tick.
  for (const auto& message : captured)
    if (message.bytes[0] == (kOn | 9) && message.bytes[2] > 0)
      clicks.emplace_back(message.us / tickUs, message.bytes[1], message.bytes[2]);
  return clicks;
}

class MetronomeTest : public TimerEngineTest {
 protected:
  void SetUpMetronome(uint32_t leadIn) {
    engine.MidiMessage(Value16(timer_code::kMetronomePort, 0), 0);
    engine.MidiMessage(Value16(timer_code::kMetronomeChannel, 9), 0);
    engine.MidiMessage(Value16(timer_code::kPrimaryClickPitch, 76), 0);
    engine.MidiMessage(Value16(timer_code::kPrimaryClickVolume, 120), 0);
    engine.MidiMessage(Value16(timer_code::kSecondaryClickPitch, 77), 0);
    engine.MidiMessage(Value16(timer_code::kSecondaryClickVolume, 90), 0);
    engine.MidiMessage(Value16(timer_code::kLeadInMeasures, leadIn), 0);
  }
  // The timer data must be set before StartRecord, which starts from it. Three beats of 120 ticks
  // make the bar of 360 ticks that the expected clicks follow.
  void Record(uint32_t flags) {
    engine.EnableSound(1);
    TTimerStart start = StartAt(0, flags);
    start.barMs = 3 * 600;  // three quarters a bar
    ASSERT_EQ(engine.SetTimerData(start), 1);
    TRecordStart record;
    record.sink = &sink;
    record.output = out;
    record.input = in;
    record.inputMask = 1;
    ASSERT_EQ(engine.StartRecord(record), 1);
  }
};

TEST_F(MetronomeTest, LeadInClicksEvenWithTheMetronomeOff) {
  SetUpMetronome(1);
  Record(0);
  // This covers five beats, one bar of lead-in and two beats more. With no click flags nothing may
  // sound at ticks 360 and 480.
  clock.AdvanceTo(3 * 120 * kTickUs + 2 * 120 * kTickUs);
  EXPECT_EQ(Clicks(Port(0), kTickUs), (std::vector<std::tuple<int64_t, int, int>>{
                                          {0, 76, 120}, {120, 77, 90}, {240, 77, 90}}));
}

TEST_F(MetronomeTest, FlagsChooseTheBeatsAfterTheLeadIn) {
  struct TCase {
    uint32_t flags;
    std::vector<std::tuple<int64_t, int, int>> clicks;
  } cases[] = {
      {kTimerOptionPrimaryClick | kTimerOptionSecondaryClick,
       {{0, 76, 120}, {120, 77, 90}, {240, 77, 90}, {360, 76, 120}, {480, 77, 90}}},
      {kTimerOptionPrimaryClick, {{0, 76, 120}, {120, 77, 90}, {240, 77, 90}, {360, 76, 120}}},
      {kTimerOptionSecondaryClick, {{0, 76, 120}, {120, 77, 90}, {240, 77, 90}, {480, 77, 90}}},
  };
  for (const TCase& c : cases) {
    devices->ClearCaptured();
    SetUpMetronome(1);
    Record(c.flags);
    // 500 ticks hold beats at 0, 120, 240, 360 and 480. The first three are the lead-in and click
    // whatever the flags say; only the last two depend on them, 360 being the primary beat of the
    // next bar and 480 a secondary one.
    clock.AdvanceBy(500 * kTickUs);
    engine.StopRecord();
    engine.StopTimer();
    EXPECT_EQ(Clicks(Port(0), kTickUs).size(), c.clicks.size()) << c.flags;
    auto got = Clicks(Port(0), kTickUs);
    // The clock runs on from case to case, so later cases do not start at tick 0. Taking the first
    // click as the origin makes the times comparable.
    const int64_t origin = got.empty() ? 0 : std::get<0>(got.front());
    for (auto& click : got) std::get<0>(click) -= origin;
    EXPECT_EQ(got, c.clicks) << c.flags;
  }
}

TEST_F(MetronomeTest, TimeSignatureRecordRestartsTheBar) {
  SetUpMetronome(0);
  engine.EnableSound(1);
  // The second number is a power of two: 2 and 3 mean two beats of 1/8. An eighth is 60 ticks, so
  // bars begin at 60 and 180, and the next one, at 300, lies beyond the 200 ticks played.
  Put(60, Control(timer_code::kTimeSignature, 2 << 16 | 3 << 8));  // 2/8 from tick 60
  Put(10'000, Word(kOn, 60, 1));
  engine.StartTimer(StartAt(0, kTimerOptionPrimaryClick));
  clock.AdvanceTo(200 * kTickUs);
  // Bars of two eighths (120 ticks) from tick 60.
  EXPECT_EQ(Clicks(Port(0), kTickUs), (std::vector<std::tuple<int64_t, int, int>>{
                                          {0, 76, 120}, {60, 76, 120}, {180, 76, 120}}));
}

}  // namespace
}  // namespace nv::test
