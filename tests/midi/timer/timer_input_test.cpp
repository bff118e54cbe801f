// Input: recording with time stamps, echo to the outputs, keys of the
// computer keyboard, synchronised start and the external clock.
#include <gtest/gtest.h>

#include "timer_test_support.h"

namespace nv::test {
namespace {

// Injects messages into captured input devices and checks what reaches the input buffer, the
// outputs and the message sink. Record() prepares the engine in a fixed order: sound, timer data,
// then StartRecord. Injected messages are stamped with the engine's time and wait in the buffer
// until Input() drains it, so a second call returns only newer records. Echo works without
// recording. Time moves only when a test advances the virtual clock or sends clock messages, which
// makes the expected stamps exact.
class RecordingTest : public TimerEngineTest {
 protected:
  // Bit 0 of inputMask is device 0, unlike the echo mask below, where device 0 has bit 1. An end
  // of -1 sets no limit, and mode 0 is step time.
  void Record(uint32_t inputMask = 0b01, bool synchro = false, int32_t end = -1, int32_t mode = 1,
              uint32_t flags = 0) {
    engine.EnableSound(1);
    ASSERT_EQ(engine.SetTimerData(StartAt(0, flags)), 1);
    TRecordStart record;
    record.mode = mode;
    record.sink = &sink;
    record.output = out;
    record.input = in;
    record.inputMask = inputMask;
    record.synchro = synchro;
    record.endTime = end;
    ASSERT_EQ(engine.StartRecord(record), 1);
  }
  std::vector<TTimerEvent> Input() {
    std::vector<TTimerEvent> records;
    TTimerEvent record;
    while (engine.GetEvent(in, record)) records.push_back(record);
    return records;
  }
};

TEST_F(RecordingTest, InputIsStampedWithTheClockAndTheDevice) {
  Record(0b11);
  clock.AdvanceTo(120 * kTickUs);
  ASSERT_TRUE(devices->Inject(0, Bytes(kOn, 60, 100)));
  clock.AdvanceTo(240 * kTickUs);
  ASSERT_TRUE(devices->Inject(1, Bytes(0x80, 60, 0)));
  ASSERT_TRUE(devices->Inject(1, {0xC0, 5}));
  const auto records = Input();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].time, 120);
  EXPECT_EQ(records[0].word, Word(kOn, 60, 100, 0));
  EXPECT_EQ(records[1].time, 240);
  // The last argument is the device the message came from. The program change after it has a
  // single data byte, so its second one is 0.
  EXPECT_EQ(records[1].word, Word(0x80, 60, 0, 1));
  EXPECT_EQ(records[2].word, Word(0xC0, 5, 0, 1));
  // One input message until it is re-armed.
  EXPECT_EQ(sink.Of(WM_INPUTEVENT).size(), 1u);
  // Clearing the flag sends another notice at once, for input that came while it was set, even
  // though Input() has already emptied the buffer.
  engine.SetPending(in, Kind::kInput, 0);
  EXPECT_EQ(sink.Of(WM_INPUTEVENT).size(), 2u);
}

TEST_F(RecordingTest, OnlyChosenDevicesRecordAndOnlyWhileRecording) {
  Record(0b10);
  EXPECT_FALSE(devices->IsInputOpen(0));
  EXPECT_TRUE(devices->IsInputOpen(1));
  devices->Inject(1, Bytes(kOn, 61, 100));
  // Stopping closes the device but leaves the buffer alone, so the note that was taken can still
  // be read.
  engine.StopRecord();
  EXPECT_FALSE(devices->IsInputOpen(1));
  EXPECT_EQ(Input().size(), 1u);
}

TEST_F(RecordingTest, StopMessageIsPassedOnAndInputAfterTheEndIsDropped) {
  Record(0b01, false, 100);
  // Tick 150 is past the end at 100, so the note is dropped; the stop status must still get
  // through.
  clock.AdvanceTo(150 * kTickUs);
  devices->Inject(0, Bytes(kOn, 60, 100));
  devices->Inject(0, {kMidiStopStatus});
  const auto records = Input();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].word & 0xFF, kMidiStopStatus);
}

TEST_F(RecordingTest, StepTimeHoldsTheClock) {
  Record(0b01, false, -1, 0);
  clock.AdvanceTo(1'000'000);
  devices->Inject(0, Bytes(kOn, 60, 100));
  const auto records = Input();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].time, 0);
}

TEST_F(RecordingTest, SynchroStartWaitsForTheFirstMessage) {
  Record(0b01, true);
  clock.AdvanceTo(1'000'000);
  EXPECT_EQ(engine.CurrentTime(), 0);
  EXPECT_TRUE(sink.Of(WM_PERIOD).empty());
  // This message starts the clock and is itself stamped 0. The second that passed before it does
  // not count.
  devices->Inject(0, Bytes(kOn, 60, 100));
  clock.AdvanceBy(120 * kTickUs);
  devices->Inject(0, Bytes(0x80, 60, 0));
  const auto records = Input();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].time, 0);
  EXPECT_EQ(records[1].time, 120);
}

TEST_F(RecordingTest, ExternalClockMovesTimeByClockMessages) {
  Record(0b01, false, -1, 1, kTimerOptionExternalClock);
  clock.AdvanceTo(1'000'000);
  EXPECT_EQ(engine.CurrentTime(), 0);
  // MIDI sends 24 clock messages a quarter, so 36 are one and a half quarters, or 180 ticks at 120
  // a quarter. They move the time but are not recorded, which is why only the note is found
  // afterwards.
  for (int i = 0; i < 36; ++i) devices->Inject(0, {0xF8});  // a quarter and a half
  EXPECT_EQ(engine.CurrentTime(), 180);
  devices->Inject(0, Bytes(kOn, 60, 100));
  ASSERT_EQ(Input().size(), 1u);
}

TEST_F(RecordingTest, KeyboardWordIsRecordedAndSounded) {
  Record(0);
  clock.AdvanceTo(60 * kTickUs);
  // The control word carries an ordinary three-byte message in its lower 24 bits. No input device
  // is chosen, so the record can only have come from this word.
  engine.MidiMessage(Control(timer_code::kKeyboardInput, Word(kOn | 9, 36, 85)), 0b1);
  const auto records = Input();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].time, 60);
  EXPECT_EQ(records[0].word, Word(kOn | 9, 36, 85));
  ASSERT_EQ(Port(0).size(), 1u);
  EXPECT_EQ(Port(0)[0].bytes, Bytes(kOn | 9, 36, 85));
}

TEST_F(TimerEngineTest, EchoRoutesInputToTheOutputs) {
  engine.StartEcho(0b10, 0b100);  // input device 0 to output device 1
  ASSERT_TRUE(devices->Inject(0, Bytes(kOn | 3, 64, 70)));
  EXPECT_EQ(Port(2).size(), 1u);
  // A target port and channel take echoed input there instead.
  engine.MidiMessage(Control(timer_code::kEchoTarget, 0 << 16 | 9 << 12), 0);
  devices->Inject(0, Bytes(0x80 | 3, 64, 0));
  ASSERT_EQ(Port(0).size(), 1u);
  EXPECT_EQ(Port(0)[0].bytes, Bytes(0x80 | 9, 64, 0));
  // Port 127 (the masked "none") gives the outputs back.
  engine.MidiMessage(Control(timer_code::kEchoTarget, 0x7F << 16 | 0xF << 12), 0);
  // With the target gone the echo follows the output mask again, and port 2 receives its second
  // message.
  devices->Inject(0, Bytes(kOn, 65, 1));
  EXPECT_EQ(Port(2).size(), 2u);
  EXPECT_EQ(engine.StopEcho(), 1);
  EXPECT_FALSE(devices->Inject(0, Bytes(kOn, 66, 1)));
}

}  // namespace
}  // namespace nv::test
