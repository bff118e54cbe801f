// Walking the model's events in time order: one track along a play order
// (bar markers where it jumps), many tracks merged, seeks, and reversing.
#include "midi/model/midi_iterators.h"

#include <gtest/gtest.h>

#include "midi/model/midi_test_document.h"
#include "midi/model/midi_text_events.h"

namespace {

using nv::test::CMidiTestDocument;

// One step: play time, the text of the event (its global track index
// first) or "|" for a bar marker.
struct Step {
  int32_t time;
  std::string what;
  bool operator==(const Step&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints a failed step as, say, "960 |"
// instead of raw bytes.
void PrintTo(const Step& s, std::ostream* os) {
  *os << s.time << " " << s.what;
}

// A position without an event is a bar marker. Otherwise the track index is put before the text,
// so "a100" on track 1 becomes "1a100".
std::string Describe(const TPlayEventRef& position) {
  if (!position.event) return "|";
  const CMidiTrack* track = position.GetMeasure()->GetTrack();
  return std::to_string(track->GetGlobalIndex()) + position.event->GetText();
}

// The position comes through a callback, asked after each successful Step, so the walk itself
// needs only the common interface. The limit ends the loop even if an iterator never reports its
// end.
std::vector<Step> Walk(IMidiIterator& it, const std::function<const TPlayEventRef&()>& position,
                       int limit = 100) {
  std::vector<Step> steps;
  while (limit-- > 0 && it.Step()) steps.push_back({it.GetCurrentTime(), Describe(position())});
  return steps;
}

class IteratorTest : public ::testing::Test {
 protected:
  IteratorTest() {
    part_ = doc_.AddPart(3);                                 // 4/4 at 120: bars of 480 ticks
    part_->GetFirstTrack()->GetFirstMeasure()->Clear(true);  // its time signature
    a_ = doc_.AddTrack(part_);
    b_ = doc_.AddTrack(part_);
    // Bar 0: a@0 b@0 a@100; bar 1: b@500; bar 2: a@960.
    Text(a_, 0, "a0");
    Text(b_, 0, "b0");
    Text(a_, 100, "a100");
    Text(b_, 500, "b500");
    Text(a_, 960, "a960");
  }
  // Takes an absolute tick but stores times relative to the bar: tick 500 falls into bar 1, which
  // starts at 480, and is stored as 20.
  void Text(CMidiTrack* track, int32_t tick, const std::string& text) {
    CMidiMeasure* measure = track->FindMeasureAt(tick, false);
    auto* event = new CMidiMetaText(doc_.midi().NextObjectId(), nv::meta_type::kText);
    event->SetString(text);
    event->SetTimes(tick - measure->GetStart(), tick - measure->GetStart());
    measure->AddEvent(event);
  }
  CMidiSystem* Bar(int i) { return part_->GetSystem(i); }

  CMidiTestDocument doc_;
  CMidiPart* part_;
  CMidiTrack* a_;
  CMidiTrack* b_;
};

TEST_F(IteratorTest, ASeekBeforeTheStartYieldsEveryEventInTimeThenTrackOrder) {
  CMidiFlatIterator it(true, doc_.midi(), false);
  // Time -1 lies before the first tick, so the events at tick 0 are still ahead and the first Step
  // yields one of them.
  it.SeekTo(0, -1);
  EXPECT_TRUE(it.IsPending());
  EXPECT_EQ(
      Walk(it, [&]() -> const TPlayEventRef& { return it.GetPosition(); }),
      (std::vector<Step>{{0, "1a0"}, {0, "2b0"}, {100, "1a100"}, {500, "2b500"}, {960, "1a960"}}));
  EXPECT_TRUE(it.IsAtEnd());
  EXPECT_FALSE(it.Step());
}

TEST_F(IteratorTest, ASeekYieldsFromTheFirstEventAtOrAfterItForwardAndBeforeItBackward) {
  CMidiTrackIterator it(true, a_, nullptr, false);
  // Going forward, an event exactly at the sought time is included.
  it.SeekTo(0, 100);
  ASSERT_TRUE(it.Step());
  EXPECT_EQ(it.GetPosition().event->GetText(), "a100");
  // Going backward it is excluded: a960 stands exactly at 960, so the first Step gives a100.
  it.SeekDir(false, 0, 960);
  ASSERT_TRUE(it.Step());
  EXPECT_EQ(it.GetPosition().event->GetText(), "a100");
  ASSERT_TRUE(it.Step());
  EXPECT_EQ(it.GetPosition().event->GetText(), "a0");
  EXPECT_FALSE(it.Step());
  EXPECT_TRUE(it.IsAtEnd());
}

TEST_F(IteratorTest, APlayOrderThatJumpsGivesABarMarkerAndShiftedTimes) {
  TPlayOrder order;
  // The third entry starts after two bars of 480 ticks, at play time 960; a100 is therefore given
  // again at 960 + 100 = 1060.
  order.entries = {{0, Bar(0), 0}, {1, Bar(1), 0}, {0, Bar(0), 1}};
  CMidiTrackIterator it(true, a_, &order, false);
  it.SeekTo(0, -1);
  // Bar 1 holds nothing of track a: entered in stored order it passes
  // silently; bar 0 entered by the jump gives its marker first.
  EXPECT_EQ(
      Walk(it, [&]() -> const TPlayEventRef& { return it.GetPosition(); }),
      (std::vector<Step>{{0, "1a0"}, {100, "1a100"}, {960, "|"}, {960, "1a0"}, {1060, "1a100"}}));
}

TEST_F(IteratorTest, AnEmptyBarEnteredByAJumpGivesItsMarker) {
  TPlayOrder order;
  // Going from bar 1 to bar 1 again is a jump, so a marker comes at 960 although track a has
  // nothing there. Bar 2 then follows in stored order without a marker, and a960 is played at 3 *
  // 480 = 1440.
  order.entries = {{0, Bar(0), 0}, {1, Bar(1), 0}, {1, Bar(1), 1}, {2, Bar(2), 0}};
  CMidiTrackIterator it(true, a_, &order, false);
  it.SeekTo(0, -1);
  std::vector<Step> steps = Walk(it, [&]() -> const TPlayEventRef& { return it.GetPosition(); });
  EXPECT_EQ(steps, (std::vector<Step>{{0, "1a0"}, {100, "1a100"}, {960, "|"}, {1440, "1a960"}}));
}

TEST_F(IteratorTest, AFlatIteratorGivesOneMarkerPerPartThenTheTracksInOrder) {
  auto* order = new TPlayOrder;
  order->entries = {{0, Bar(0), 0}, {1, Bar(1), 0}, {0, Bar(0), 1}};
  CMidiFlatIterator it(true, *part_, order, true);
  it.SeekTo(0, -1);
  // Both tracks jump back at 960, but the part gives a single marker, ahead of the events of
  // either track.
  EXPECT_EQ(Walk(it, [&]() -> const TPlayEventRef& { return it.GetPosition(); }),
            (std::vector<Step>{{0, "1a0"},
                               {0, "2b0"},
                               {100, "1a100"},
                               {500, "2b500"},
                               {960, "|"},
                               {960, "1a0"},
                               {960, "2b0"},
                               {1060, "1a100"}}));
  EXPECT_EQ(it.GetPlayOrder(0), order);
}

TEST_F(IteratorTest, ReversingKeepsTheEventAndThenGoesBackInTime) {
  CMidiFlatIterator it(true, doc_.midi(), false);
  it.SeekTo(0, -1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(it.Step());
  ASSERT_EQ(Describe(it.GetPosition()), "2b500");
  // The current event stays 2b500 after the turn, and the next Step moves on to 1a100 without
  // giving it twice. Tracks at one tick also come in reverse, 2b0 before 1a0.
  it.SetDirection(false);
  EXPECT_EQ(Describe(it.GetPosition()), "2b500");
  EXPECT_FALSE(it.IsForward());
  EXPECT_EQ(Walk(it, [&]() -> const TPlayEventRef& { return it.GetPosition(); }),
            (std::vector<Step>{{100, "1a100"}, {0, "2b0"}, {0, "1a0"}}));
}

TEST_F(IteratorTest, TheBarPlayedBeforeFollowsThePlayOrder) {
  TPlayOrder order;
  // Leaving out bar 1 makes the entry into bar 2 a jump, even though it leads forward.
  order.entries = {{0, Bar(0), 0}, {2, Bar(2), 0}};
  CMidiTrackIterator it(true, a_, &order, false);
  it.SeekTo(0, -1);
  while (it.Step() && it.GetSystem() != Bar(2)) {
  }
  EXPECT_EQ(it.GetSystem(), Bar(2));
  EXPECT_TRUE(it.IsBarJump());
  EXPECT_EQ(it.GetBarBefore(), Bar(0));
  // Without a play order the stored order applies, so the bar before bar 2 is bar 1 here, not bar
  // 0 as above.
  CMidiTrackIterator stored(true, a_, nullptr, false);
  stored.SeekToMidiTime(0, 960);
  ASSERT_TRUE(stored.Step());
  EXPECT_EQ(stored.GetBarBefore(), Bar(1));
}

TEST_F(IteratorTest, TracksJoinAndLeaveAFlatIteratorWhereItStands) {
  CMidiFlatIterator it(true, std::vector<CMidiTrack*>{a_}, false);
  it.SeekTo(0, -1);
  ASSERT_TRUE(it.Step());
  ASSERT_TRUE(it.Step());
  EXPECT_EQ(Describe(it.GetPosition()), "1a100");
  // Track b joins at time 100: its b0 at tick 0 is already past and is not given, and b500 comes
  // next.
  it.AddTrack(b_);
  EXPECT_EQ(Walk(it, [&]() -> const TPlayEventRef& { return it.GetPosition(); }),
            (std::vector<Step>{{500, "2b500"}, {960, "1a960"}}));
  it.RemoveTrack(a_);
  EXPECT_EQ(it.GetFront()->GetTrack(), b_);
  // With no tracks the iterator is at its end from the start, and its time is the largest int32_t.
  CMidiFlatIterator empty(true, std::vector<CMidiTrack*>{}, false);
  EXPECT_TRUE(empty.IsAtEnd());
  EXPECT_FALSE(empty.IsPending());
  EXPECT_EQ(empty.GetTime(0), INT32_MAX);
  EXPECT_FALSE(empty.Step());
}

}  // namespace
