// The library's entries as the program binds them: the export table, the
// buffers, neutral answers outside an initialised library, and the real-time
// clock thread.
#include "midi/timer/timer_library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "midi/timer/system_midi_devices.h"
#include "timer_test_support.h"

namespace nv::test {
namespace {

// Tests the library's entries as free functions, from their lookup by name to playing against a
// running clock thread. The entries do useful work only between InitializeDll and BeforeFreeDll;
// outside that span they give neutral answers. The fixture sets the backend factory before
// initialising and hands over its sink, then undoes both in the opposite order. Buffers are known
// to callers only by handles, with 0 for none. The last test goes round the entries and drives an
// engine directly, so that two threads can share one buffer.
const char* const kEntryNames[] = {"InitializeDll",
                                   "BeforeFreeDll",
                                   "SetTimerData",
                                   "StartTimer",
                                   "StopTimer",
                                   "EnableSound",
                                   "DisableSound",
                                   "StartNote",
                                   "StopNote",
                                   "MidiMessage",
                                   "GoToTime",
                                   "StopRecord",
                                   "StartRecord",
                                   "StartEcho",
                                   "StopEcho",
                                   "AllocCircularBuffer",
                                   "ClearCircularBuffer",
                                   "FreeCircularBuffer",
                                   "IsBufFull",
                                   "IsBufEmpty",
                                   "PutEvent",
                                   "GetEvent",
                                   "GetNextTime",
                                   "GetLastPutTime",
                                   "GetLastPutEvent",
                                   "ChangeDir",
                                   "CBufGetDir",
                                   "CBufSetDir",
                                   "IsPending_WM_PERIOD",
                                   "IsPending_WM_TAKENEVENT",
                                   "IsPending_WM_INPUTEVENT",
                                   "SetPending_WM_PERIOD",
                                   "SetPending_WM_TAKENEVENT",
                                   "SetPending_WM_INPUTEVENT"};

TEST(TimerLibrary, ExportsEveryEntryByName) {
  // The count and the names guard each other: an entry added to the table but not to the list
  // changes the count, and a renamed one fails its lookup.
  EXPECT_EQ(TimerLibraryEntryCount(), 34);
  for (const char* name : kEntryNames) EXPECT_NE(TimerLibraryFindEntry(name), nullptr) << name;
  EXPECT_EQ(TimerLibraryFindEntry("NoSuchEntry"), nullptr);
  EXPECT_EQ(TimerLibraryFindEntry(nullptr), nullptr);
}

TEST(TimerLibrary, EntriesAnswerNeutrallyBeforeInitialisation) {
  using namespace timerlib;
  TTimerEvent record;
  EXPECT_EQ(AllocCircularBuffer(4096), 0u);
  // A buffer that does not exist is full and empty at once, so a caller that checks first neither
  // puts nor gets.
  EXPECT_EQ(IsBufFull(1), 1);
  EXPECT_EQ(IsBufEmpty(1), 1);
  EXPECT_EQ(GetEvent(1, &record), 0);
  // The answer is -1 because 0 is a valid time for a record.
  EXPECT_EQ(GetNextTime(1), -1);
  EXPECT_EQ(GetLastPutTime(1), 0);
  EXPECT_EQ(GetLastPutEvent(1, &record), 0);
  EXPECT_EQ(ChangeDir(1), 0);
  EXPECT_EQ(CBufGetDir(1), 0);
  EXPECT_EQ(StartTimer(1, 2000, 500, -1, 0, nullptr, 1, 0, 1), 0);
  EXPECT_EQ(StartNote(0x903C64, 1), 0);
  EXPECT_EQ(StopNote(0x903C64, 1), 0);
  EXPECT_EQ(IsPending_WM_PERIOD(1), 0);
  EXPECT_EQ(SetPending_WM_TAKENEVENT(1, 0), 0);
  PutEvent(1, &record);  // nothing happens
  StopTimer();
}

class LibraryEntriesTest : public ::testing::Test {
 protected:
  LibraryEntriesTest() {
    // The factory has to be in place before InitializeDll, so that the library runs on the virtual
    // clock and the captured devices and not on real ones.
    SetTimerBackendFactory([this] { return TTimerBackend{clock, devices}; });
    // ASSERT macros return from the function and cannot be used in a constructor, so this is an
    // EXPECT.
    EXPECT_EQ(timerlib::InitializeDll(&sink), 1);
  }
  ~LibraryEntriesTest() override {
    // The library was given a pointer to the sink, so it is shut down here, while the members are
    // still alive.
    timerlib::BeforeFreeDll();
    SetTimerBackendFactory({});
  }

  std::shared_ptr<CVirtualClock> clock = std::make_shared<CVirtualClock>();
  std::shared_ptr<CCaptureMidiDevices> devices = std::make_shared<CCaptureMidiDevices>(*clock);
  CCollectingSink sink;
};

TEST_F(LibraryEntriesTest, BuffersKeepOrderDirectionAndTheLastPut) {
  using namespace timerlib;
  // All three places can be used: the buffer takes the records at 10, 20 and 30 before it answers
  // full.
  const TTimerBuffer buffer = AllocCircularBuffer(3);
  ASSERT_NE(buffer, 0u);
  EXPECT_EQ(IsBufEmpty(buffer), 1);
  for (int32_t time : {10, 20, 30}) {
    TTimerEvent record{time, static_cast<uint32_t>(time), 0, 0, 0};
    PutEvent(buffer, &record);
  }
  EXPECT_EQ(IsBufFull(buffer), 1);
  TTimerEvent extra{40, 40, 0, 0, 0};
  PutEvent(buffer, &extra);  // full: not stored
  // The refused record must not change the last put either, so the time stays 30 and not 40.
  EXPECT_EQ(GetLastPutTime(buffer), 30);
  TTimerEvent record;
  ASSERT_EQ(GetLastPutEvent(buffer, &record), 1);
  EXPECT_EQ(record.word, 30u);
  // This only looks at the next record; the GetEvent that follows still returns the one at 10.
  EXPECT_EQ(GetNextTime(buffer), 10);
  ASSERT_EQ(GetEvent(buffer, &record), 1);
  EXPECT_EQ(record.time, 10);
  EXPECT_EQ(IsBufFull(buffer), 0);
  EXPECT_EQ(CBufGetDir(buffer), 1);
  // ChangeDir turns the direction round and answers with the new one, so 1 becomes -1.
  EXPECT_EQ(ChangeDir(buffer), -1);
  EXPECT_EQ(CBufSetDir(buffer, 1), 1);
  EXPECT_EQ(CBufGetDir(buffer), 1);
  ClearCircularBuffer(buffer);
  EXPECT_EQ(IsBufEmpty(buffer), 1);
  EXPECT_EQ(GetNextTime(buffer), -1);
  FreeCircularBuffer(buffer);
  EXPECT_EQ(IsBufFull(buffer), 1);  // a freed handle answers as full
  EXPECT_EQ(AllocCircularBuffer(0), 0u);
  EXPECT_EQ(AllocCircularBuffer(-5), 0u);
}

TEST_F(LibraryEntriesTest, CookiesKeepWholePointers) {
  using namespace timerlib;
  const TTimerBuffer buffer = AllocCircularBuffer(16);
  int target = 0;
  // The same address goes into both pointer-sized fields, and it must come back in lParam with all
  // its bits. Held in 32 bits it would lose its upper half on a 64-bit system.
  TTimerEvent record{0, 0x403C90, 0, reinterpret_cast<uintptr_t>(&target),
                     reinterpret_cast<uintptr_t>(&target)};
  PutEvent(buffer, &record);
  EnableSound(1);
  ASSERT_NE(StartTimer(1, 2000, 500, -1, 0, &sink, buffer, 0, 1), 0);
  // The record lies at time 0, so a millisecond is enough for it to be taken.
  clock->AdvanceTo(1000);
  const auto taken = sink.Of(WM_TAKENEVENT);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(reinterpret_cast<int*>(taken[0].lParam), &target);
}

TEST_F(LibraryEntriesTest, PendingFlagsAreKeptPerBuffer) {
  using namespace timerlib;
  const TTimerBuffer a = AllocCircularBuffer(16);
  const TTimerBuffer b = AllocCircularBuffer(16);
  // Each buffer has its own flag for each kind of message. The flag set for a must not show up in
  // b, and setting one kind must leave the others clear.
  EXPECT_EQ(SetPending_WM_PERIOD(a, 1), 1);
  EXPECT_EQ(SetPending_WM_INPUTEVENT(b, 1), 1);
  EXPECT_EQ(IsPending_WM_PERIOD(a), 1);
  EXPECT_EQ(IsPending_WM_PERIOD(b), 0);
  EXPECT_EQ(IsPending_WM_INPUTEVENT(b), 1);
  EXPECT_EQ(IsPending_WM_TAKENEVENT(a), 0);
  EXPECT_EQ(SetPending_WM_TAKENEVENT(a, 1), 1);
  EXPECT_EQ(IsPending_WM_TAKENEVENT(a), 1);
}

TEST_F(LibraryEntriesTest, PreviewNotesStartAndStopOnTheirPort) {
  using namespace timerlib;
  EXPECT_EQ(StartNote(0x00643C90, 1), 1);
  // StopNote is given the same word as StartNote. It turns the status 0x90 into 0x80 and the
  // velocity 0x64 into 0, and keeps the key.
  EXPECT_EQ(StopNote(0x00643C90, 1), 1);
  const auto captured = devices->Captured(0);
  ASSERT_EQ(captured.size(), 2u);
  EXPECT_EQ(captured[0].bytes, (std::vector<uint8_t>{0x90, 0x3C, 0x64}));
  EXPECT_EQ(captured[1].bytes, (std::vector<uint8_t>{0x80, 0x3C, 0}));
}

TEST(TimerLibrary, PortNamesLoseTheirSessionNumbers) {
  // Only the number pair at the end, here 14:0, is cut off together with its space. A number that
  // belongs to the name stays, as in MIDI 1 below, and a name without such a pair is left as it
  // is.
  EXPECT_EQ(StableMidiPortName("Midi Through:Midi Through Port-0 14:0"),
            "Midi Through:Midi Through Port-0");
  EXPECT_EQ(StableMidiPortName("USB Keys:USB Keys MIDI 1 24:0"), "USB Keys:USB Keys MIDI 1");
  EXPECT_EQ(StableMidiPortName("Plain"), "Plain");
}

// The real clock thread plays a short, fast sequence while the test keeps
// putting records from its own thread (the program's case: the user-interface
// thread fills the buffer while the clock thread empties it).
TEST(TimerRealTime, ThreadPlaysRecordsInOrderWhileTheBufferIsFilled) {
  CRealTimeClock clock;
  auto devices = std::make_shared<CCaptureMidiDevices>(clock);
  CCollectingSink sink;
  int64_t started = 0;
  {
    // The clock, the devices and the sink are declared outside this block so that they outlive the
    // engine, whose thread uses them. The results are read once the engine is gone.
    CTimerEngine engine(clock, devices);
    engine.SetSink(&sink);
    engine.MidiMessage(Control(timer_code::kDivision, 120 << 10), 0);
    engine.MidiMessage(Control(timer_code::kTempo, 12'000), -1);  // 100 us a tick
    // 64 places hold all 40 records even if the clock thread has not taken one yet, so no put can
    // be refused.
    const TTimerBuffer out = engine.AllocBuffer(64);
    engine.EnableSound(1);
    TTimerStart start;
    start.sink = &sink;
    start.output = out;
    // Read before StartTimer, so that it cannot be later than the real start and the lower bound
    // below holds.
    started = clock.NowUs();
    ASSERT_EQ(engine.StartTimer(start), 1);
    for (int i = 0; i < 40; ++i) {
      // The key equals the index, which lets the check read the order straight from the captured
      // bytes. The cookie is i + 1 and so never 0.
      TTimerEvent record{i * 10, Word(0x90, static_cast<uint8_t>(i), 1), 0,
                         static_cast<uintptr_t>(i + 1), 0};
      engine.PutEvent(out, record);
      // Clears the taken flag after every eighth record, at 7, 15 and so on up to 39, from this
      // thread while the clock thread may be playing.
      if (i % 8 == 7) engine.SetPending(out, CTimerCircularBuffer::kTaken, 0);
    }
    // The limit only ends a failing run; a loaded machine may be slow.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (devices->Captured(0).size() < 40 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine.StopTimer();
  }
  const auto captured = devices->Captured(0);
  // At least 40, because other messages may follow the notes; the loop looks at the first 40 only.
  ASSERT_GE(captured.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(captured[i].bytes[1], i);
    // Never early: tick 10 i comes i ms after the start at the soonest.
    EXPECT_GE(captured[i].us, started + i * 1000) << i;
  }
  EXPECT_FALSE(sink.Of(WM_TAKENEVENT).empty());
}

}  // namespace
}  // namespace nv::test
