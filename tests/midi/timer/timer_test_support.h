/*
 * Runs a timer engine on a clock the tests advance themselves, so the moment a record sounds can
 * be compared exactly. A test fills the output buffer with Put, starts the engine with Play or
 * with an altered StartAt, moves the clock, then reads the posted messages from the sink and the
 * sounded bytes from Port. The fixture's constructor sends division and tempo before the test body
 * runs, so tests can count in ticks.
 */
#pragma once
// A timer engine on a virtual clock with capturing devices, a sink that
// keeps the posted messages, and word builders, for the timer tests.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/timer_clock.h"
#include "midi/timer/timer_engine.h"

namespace nv::test {

inline constexpr uint8_t kOn = 0x90;
inline constexpr uint8_t kOff = 0x80;
using Kind = CTimerCircularBuffer::Kind;

struct TPosted {
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const TPosted&) const = default;
};

class CCollectingSink : public ITimerMessageSink {
 public:
  void PostTimerMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back({message, wParam, lParam});
  }
  // Empties the list while returning it, so a later Of finds just what was posted after this call.
  std::vector<TPosted> Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_posted, {});
  }
  std::vector<TPosted> Of(uint32_t message) {
    std::lock_guard lock(m_mutex);
    std::vector<TPosted> found;
    for (const TPosted& posted : m_posted)
      if (posted.message == message) found.push_back(posted);
    return found;
  }

 private:
  std::mutex m_mutex;
  std::vector<TPosted> m_posted;
};

// Status goes in the lowest byte and port in the highest: Word(0x90, 60, 100) gives 0x00643C90 for
// port 0.
inline uint32_t Word(uint8_t status, uint8_t data1, uint8_t data2, uint8_t port = 0) {
  return status | uint32_t{data1} << 8 | uint32_t{data2} << 16 | uint32_t{port} << 24;
}
// The payload has to fit in 24 bits, since a higher bit would be ORed into the code.
inline uint32_t Control(uint32_t code, uint32_t payload) {
  return code << 24 | payload;
}
inline uint32_t TempoWord(uint32_t microsecondsPerQuarter) {
  return Control(timer_code::kTempo, microsecondsPerQuarter);
}
inline uint32_t DivisionWord(uint32_t division) {
  return Control(timer_code::kDivision, division << 10);
}
inline uint32_t Value16(uint32_t code, uint32_t value) {
  return Control(code, value << 8);
}

inline std::vector<uint8_t> Bytes(uint8_t status, uint8_t data1, uint8_t data2) {
  return {status, data1, data2};
}

// Division 120 at 600000 us per quarter: one tick lasts exactly 5 ms.
class TimerEngineTest : public ::testing::Test {
 protected:
  static constexpr int64_t kTickUs = 5000;

  TimerEngineTest() {
    engine.SetSink(&sink);
    engine.MidiMessage(DivisionWord(120), 0);
    engine.MidiMessage(TempoWord(600'000), -1);
  }

  // A cookie of 0 keeps the record out of the taken messages.
  void Put(int32_t time, uint32_t word, uintptr_t cookie = 0, uint32_t reverse = 0) {
    TTimerEvent record;
    record.time = time;
    record.word = word;
    record.reverseWord = reverse;
    record.cookie = cookie;
    engine.PutEvent(out, record);
  }
  TTimerStart StartAt(int32_t time, uint32_t flags = 0) {
    TTimerStart start;
    start.startTime = time;
    start.sink = &sink;
    start.output = out;
    start.optionFlags = flags;
    // One bit per port: port 0 and the two sequencer outputs.
    start.outputMask = 0b111;
    start.barMs = 4 * 600;
    start.beatMs = 600;
    return start;
  }
  void Play(int32_t time = 0, uint32_t flags = 0) {
    engine.EnableSound(0b111);
    ASSERT_EQ(engine.StartTimer(StartAt(time, flags)), 1);
  }
  std::vector<TCapturedMessage> Port(int port) { return devices->Captured(port); }

  // Members are built in this order: devices and engine take the clock, and both buffers come from
  // the engine.
  CVirtualClock clock;
  std::shared_ptr<CCaptureMidiDevices> devices = std::make_shared<CCaptureMidiDevices>(
      clock, std::vector<std::string>{"Sequencer A", "Sequencer B"},
      std::vector<std::string>{"Keys", "Pads"});
  CTimerEngine engine{clock, devices};
  CCollectingSink sink;
  TTimerBuffer out = engine.AllocBuffer(4096);
  TTimerBuffer in = engine.AllocBuffer(4096);
};

}  // namespace nv::test
