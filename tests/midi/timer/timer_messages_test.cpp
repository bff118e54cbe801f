// What the library posts to the program, and how the pending flags
// coalesce it.
#include <gtest/gtest.h>

#include "timer_test_support.h"

namespace nv::test {
namespace {

std::vector<TPosted> WithoutClock(std::vector<TPosted> posted) {
  std::erase_if(posted, [](const TPosted& p) { return p.message == WM_PERIOD; });
  return posted;
}

TEST_F(TimerEngineTest, TakenRecordIsReportedOnceUntilReArmedThenTheLatestComes) {
  Put(0, Word(kOn, 60, 100), 11);
  Put(10, Word(kOn, 61, 100), 12);
  Put(20, Word(kOn, 62, 100), 0);  // records without a cookie are not reported
  Put(30, Word(kOn, 63, 100), 13);
  Put(40, Word(kOn, 64, 100), 14);
  Put(10'000, Word(kOn, 65, 100), 15);  // keeps the buffer from running out
  Play();
  clock.AdvanceTo(45 * kTickUs);
  auto taken = sink.Of(WM_TAKENEVENT);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0], (TPosted{WM_TAKENEVENT, 0, 11}));
  EXPECT_EQ(engine.IsPending(out, Kind::kTaken), 1);
  sink.Take();
  engine.SetPending(out, Kind::kTaken, 0);
  taken = sink.Of(WM_TAKENEVENT);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0], (TPosted{WM_TAKENEVENT, 40, 14}));
  // Re-arming with nothing new posts nothing.
  sink.Take();
  engine.SetPending(out, Kind::kTaken, 0);
  engine.SetPending(out, Kind::kTaken, 0);
  EXPECT_TRUE(sink.Of(WM_TAKENEVENT).empty());
}

TEST_F(TimerEngineTest, ClockMessagesComeEveryPeriodWhileReArmed) {
  Put(100'000, Word(kOn, 60, 100));
  Play();
  // Re-armed after each: one message per period, with the time in ticks.
  std::vector<intptr_t> times;
  for (int i = 0; i < 5; ++i) {
    clock.AdvanceBy(CTimerEngine::kPeriodUs);
    for (const auto& posted : sink.Take())
      if (posted.message == WM_PERIOD) times.push_back(posted.lParam);
    engine.SetPending(out, Kind::kPeriod, 0);
  }
  EXPECT_EQ(times, (std::vector<intptr_t>{4, 8, 12, 16, 20}));
  // Not re-armed: five periods pass and only one message waits.
  sink.Take();
  engine.SetPending(out, Kind::kPeriod, 1);
  clock.AdvanceBy(5 * CTimerEngine::kPeriodUs);
  EXPECT_TRUE(sink.Of(WM_PERIOD).empty());
  engine.SetPending(out, Kind::kPeriod, 0);
  ASSERT_EQ(sink.Of(WM_PERIOD).size(), 1u);
  EXPECT_EQ(sink.Of(WM_PERIOD)[0].lParam, 40);
}

TEST_F(TimerEngineTest, PlayEndWhenTheBufferRunsLowAndWhenItRunsOut) {
  const TTimerBuffer small = engine.AllocBuffer(8);
  for (int i = 0; i < 8; ++i) {
    TTimerEvent record{i * 10, Word(kOn, static_cast<uint8_t>(60 + i), 100), 0, 0, 0};
    engine.PutEvent(small, record);
  }
  EXPECT_EQ(engine.IsBufFull(small), 1);
  TTimerStart start = StartAt(0);
  start.output = small;
  engine.EnableSound(1);
  engine.StartTimer(start);
  clock.AdvanceTo(25 * kTickUs);  // three taken: five left, above half
  EXPECT_TRUE(sink.Of(WM_PLAYEND).empty());
  clock.AdvanceTo(35 * kTickUs);  // four left: low
  EXPECT_EQ(sink.Of(WM_PLAYEND).size(), 1u);
  clock.AdvanceTo(65 * kTickUs);  // low is told once
  EXPECT_EQ(sink.Of(WM_PLAYEND).size(), 1u);
  clock.AdvanceTo(75 * kTickUs);  // ran out
  EXPECT_EQ(sink.Of(WM_PLAYEND).size(), 2u);
  clock.AdvanceTo(200 * kTickUs);
  EXPECT_EQ(sink.Of(WM_PLAYEND).size(), 2u);
}

TEST_F(TimerEngineTest, RunningOutIsToldAgainAfterTheLastTakenRecordsWereReArmed) {
  Put(0, Word(kOn, 60, 100), 21);
  Put(10, Word(kOn, 61, 100), 22);
  Play();
  clock.AdvanceTo(20 * kTickUs);
  // Taken 21 posted and the buffer low from the start; 22 deferred (pending),
  // then the buffer ran out.
  EXPECT_EQ(WithoutClock(sink.Take()),
            (std::vector<TPosted>{{WM_TAKENEVENT, 0, 21}, {WM_PLAYEND, 0, 0}, {WM_PLAYEND, 0, 0}}));
  engine.SetPending(out, Kind::kTaken, 0);
  EXPECT_EQ(WithoutClock(sink.Take()),
            (std::vector<TPosted>{{WM_TAKENEVENT, 10, 22}, {WM_PLAYEND, 0, 0}}));
}

TEST_F(TimerEngineTest, StopEndsMessagesSilencesNotesAndDropsDeferredOnes) {
  Put(0, Word(kOn, 60, 100), 1);
  Put(10, Word(kOn, 61, 100), 2);
  Put(10'000, Word(kOn, 62, 100), 3);
  Play();
  clock.AdvanceTo(20 * kTickUs);
  engine.StopTimer();
  engine.DisableSound();
  sink.Take();
  engine.SetPending(out, Kind::kTaken, 0);
  engine.SetPending(out, Kind::kPeriod, 0);
  clock.AdvanceBy(1'000'000);
  EXPECT_TRUE(sink.Take().empty());
  const auto captured = Port(0);
  ASSERT_EQ(captured.size(), 4u);
  EXPECT_EQ(captured[2].bytes[0], 0x80);
  EXPECT_EQ(captured[3].bytes[0], 0x80);
  EXPECT_FALSE(engine.IsRunning());
}

TEST_F(TimerEngineTest, MessagesGoToTheWindowOfTheStart) {
  CCollectingSink other;
  Put(0, Word(kOn, 60, 100), 5);
  TTimerStart start = StartAt(0);
  start.sink = &other;
  engine.EnableSound(1);
  engine.StartTimer(start);
  clock.AdvanceTo(1000);
  EXPECT_EQ(other.Of(WM_TAKENEVENT).size(), 1u);
  EXPECT_TRUE(sink.Of(WM_TAKENEVENT).empty());
}

}  // namespace
}  // namespace nv::test
