// When buffered records sound: tempo, division, loops, reverse play, moves
// of a running play and of the shuttle.
#include <gtest/gtest.h>

#include "timer_test_support.h"

namespace nv::test {
namespace {

// Times (us) at which port 0 received a note-on, and their keys.
std::vector<std::pair<int64_t, int>> NoteOns(const std::vector<TCapturedMessage>& captured) {
  std::vector<std::pair<int64_t, int>> found;
  for (const auto& message : captured)
    if ((message.bytes[0] & 0xF0) == kOn && message.bytes[2] > 0)
      found.push_back({message.us, message.bytes[1]});
  return found;
}

TEST_F(TimerEngineTest, RecordsSoundAtTheirTicks) {
  Put(0, Word(kOn, 60, 100));
  Put(120, Word(kOn, 62, 100));
  Put(360, Word(kOn, 64, 100));
  Play();
  clock.AdvanceTo(3'000'000);
  EXPECT_EQ(NoteOns(Port(0)), (std::vector<std::pair<int64_t, int>>{
                                  {0, 60}, {120 * kTickUs, 62}, {360 * kTickUs, 64}}));
  EXPECT_TRUE(engine.IsRunning());
}

TEST_F(TimerEngineTest, PortByteChoosesTheOutputAndTheMaskFiltersIt) {
  Put(0, Word(kOn, 60, 100, 0));
  Put(0, Word(kOn, 61, 100, 2));
  Put(0, Word(kOn, 62, 100, 1));
  engine.EnableSound(0b101);
  TTimerStart start = StartAt(0);
  start.outputMask = 0b101;  // the synthesizer and device 1
  engine.StartTimer(start);
  clock.AdvanceTo(1000);
  EXPECT_EQ(NoteOns(Port(0)).size(), 1u);
  EXPECT_EQ(NoteOns(Port(2)).size(), 1u);
  EXPECT_TRUE(Port(1).empty());
}

struct TTempoCase {
  const char* name;
  // How the change to 300000 us per quarter (2.5 ms a tick) at tick 120 arrives.
  enum { kBuffered, kScheduled, kAtOnceMidway } how;
  int64_t expectedSecondUs;  // the note at tick 240
};

class TempoChangeTest : public TimerEngineTest, public ::testing::WithParamInterface<TTempoCase> {};

TEST_P(TempoChangeTest, LaterRecordsFollowTheNewTempo) {
  const TTempoCase& c = GetParam();
  Put(0, Word(kOn, 60, 100));
  if (c.how == TTempoCase::kBuffered) Put(120, TempoWord(300'000));
  Put(240, Word(kOn, 62, 100));
  if (c.how == TTempoCase::kScheduled) engine.MidiMessage(TempoWord(300'000), 120);
  Play();
  if (c.how == TTempoCase::kAtOnceMidway) {
    clock.AdvanceTo(120 * kTickUs);
    engine.MidiMessage(TempoWord(300'000), -1);
  }
  clock.AdvanceTo(5'000'000);
  const auto ons = NoteOns(Port(0));
  ASSERT_EQ(ons.size(), 2u) << c.name;
  EXPECT_EQ(ons[1].first, c.expectedSecondUs) << c.name;
  EXPECT_EQ(engine.GetTempo(), 300'000) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Timer, TempoChangeTest,
    ::testing::Values(TTempoCase{"buffered", TTempoCase::kBuffered, 120 * 5000 + 120 * 2500},
                      TTempoCase{"scheduled", TTempoCase::kScheduled, 120 * 5000 + 120 * 2500},
                      TTempoCase{"at once", TTempoCase::kAtOnceMidway, 120 * 5000 + 120 * 2500}));

TEST_F(TimerEngineTest, DivisionChangesTheLengthOfATick) {
  engine.MidiMessage(DivisionWord(240), 0);
  Put(240, Word(kOn, 60, 100));
  Play();
  clock.AdvanceTo(2'000'000);
  ASSERT_EQ(NoteOns(Port(0)).size(), 1u);
  EXPECT_EQ(NoteOns(Port(0))[0].first, 600'000);  // a quarter at 600000 us
}

TEST_F(TimerEngineTest, ScheduledTempoDueByTheStartAppliesAtOnce) {
  engine.MidiMessage(TempoWord(300'000), 100);
  Put(200, Word(kOn, 60, 100));
  Play(100);
  clock.AdvanceTo(1'000'000);
  ASSERT_EQ(NoteOns(Port(0)).size(), 1u);
  EXPECT_EQ(NoteOns(Port(0))[0].first, 100 * 2500);
}

TEST_F(TimerEngineTest, LoopRecordRestartsWithoutAGap) {
  Put(0, Word(kOn, 60, 100));
  Put(60, Word(kOn, 62, 100));
  Put(120, Control(timer_code::kLoop, 0));  // range end at 120 goes back to 0
  Put(0, Word(kOn, 60, 100));
  Put(60, Word(kOn, 62, 100));
  Play();
  clock.AdvanceTo(1'000'000);
  EXPECT_EQ(NoteOns(Port(0)), (std::vector<std::pair<int64_t, int>>{
                                  {0, 60}, {300'000, 62}, {600'000, 60}, {900'000, 62}}));
  // The clock message after the loop tells the restarted time.
  const auto periods = sink.Of(WM_PERIOD);
  ASSERT_FALSE(periods.empty());
}

TEST_F(TimerEngineTest, ReversePlayRunsBackwardsAndSoundsTheReverseWords) {
  engine.SetDir(out, -1);
  Put(240, Word(kOff, 64, 0), 0, Word(kOn, 64, 90));
  Put(120, Word(kOn, 62, 100), 0, Word(kOff, 62, 0));
  Put(0, Word(kOff, 60, 0), 0, Word(kOn, 60, 90));
  Play(240);
  clock.AdvanceTo(600'000);
  EXPECT_EQ(engine.CurrentTime(), 240 - 120);
  clock.AdvanceTo(2'000'000);
  EXPECT_EQ(NoteOns(Port(0)), (std::vector<std::pair<int64_t, int>>{{0, 64}, {1'200'000, 60}}));
  // The forward note-on of tick 120 sounded as its reverse word, a note-off,
  // which finds no sounding note and stays silent.
  for (const auto& message : Port(0)) EXPECT_NE(message.bytes[1], 62);
}

TEST_F(TimerEngineTest, ShuttleGlidesToTheTargetAndHolds) {
  Put(120, Word(kOn, 60, 100));
  Put(240, Word(kOn, 62, 100));
  Put(300, Word(kOn, 64, 100));  // beyond the target: stays in the buffer
  engine.EnableSound(1);
  ASSERT_EQ(engine.SetTimerData(StartAt(0)), 1);
  clock.AdvanceTo(1'000'000);
  EXPECT_TRUE(Port(0).empty()) << "a held shuttle plays nothing";
  ASSERT_EQ(engine.GoToTime(240, &sink, out), 1);
  clock.AdvanceTo(3'000'000);
  // 240 ticks at tempo would take 1.2 s; the shuttle glides there in 100 ms.
  EXPECT_EQ(NoteOns(Port(0)), (std::vector<std::pair<int64_t, int>>{{1'000'000 + 50'000, 60},
                                                                    {1'000'000 + 100'000, 62}}));
  EXPECT_EQ(engine.CurrentTime(), 240);
  EXPECT_EQ(engine.GetNextTime(out), 300);
  // Arrival is told with a clock message carrying the target (once the
  // program has taken the earlier one).
  engine.SetPending(out, Kind::kPeriod, 0);
  const auto periods = sink.Of(WM_PERIOD);
  ASSERT_FALSE(periods.empty());
  EXPECT_EQ(periods.back().lParam, 240);
}

TEST_F(TimerEngineTest, ShuttleGoesBackwardsWithAReversedBuffer) {
  engine.EnableSound(1);
  ASSERT_EQ(engine.SetTimerData(StartAt(100)), 1);
  engine.SetDir(out, -1);
  Put(90, Word(kOn, 60, 100), 0, Word(kOn, 61, 100));
  ASSERT_EQ(engine.GoToTime(80, &sink, out), 1);
  clock.AdvanceTo(500'000);
  // Short moves run at the tempo: 10 ticks back, 50 ms.
  EXPECT_EQ(NoteOns(Port(0)), (std::vector<std::pair<int64_t, int>>{{50'000, 61}}));
  EXPECT_EQ(engine.CurrentTime(), 80);
}

TEST_F(TimerEngineTest, GoToTimeInARunningPlayJumpsSilencingWhatSounds) {
  Put(0, Word(kOn, 60, 100), 7);
  Put(100, Word(kOn, 62, 100), 8);
  Put(400, Word(kOn, 64, 100), 9);
  Play();
  clock.AdvanceTo(10'000);
  engine.SetPending(out, CTimerCircularBuffer::kTaken, 0);
  ASSERT_EQ(engine.GoToTime(300, &sink, out), 1);
  clock.AdvanceTo(10'000 + 100 * kTickUs);
  const auto captured = Port(0);
  // The sounding note stopped at the jump; the passed-over note never sounded.
  ASSERT_GE(captured.size(), 3u);
  EXPECT_EQ(captured[1], (TCapturedMessage{10'000, {kOff, 60, 0}}));
  EXPECT_EQ(NoteOns(captured), (std::vector<std::pair<int64_t, int>>{{0, 60}, {510'000, 64}}));
}

}  // namespace
}  // namespace nv::test
