// The play order: repeats, endings and jumps unfolded into bar visits, each
// jump taken once, and the mapping between play time and the visits.
#include "midi/model/play_order.h"

#include <gtest/gtest.h>

#include <functional>

#include "midi/model/midi_test_document.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"

namespace {

namespace jk = nv::jump_kind;
using nv::test::CMidiTestDocument;

// Bars 0..n-1 and their n+1 barlines: barline i starts bar i and ends bar
// i - 1.
class TableBars : public IPlayOrderBars {
 public:
  explicit TableBars(int bars) : m_lines(static_cast<size_t>(bars) + 1) {}
  TPlayBarline& Line(int index) { return m_lines[static_cast<size_t>(index)]; }
  int32_t GetBarCount() const override { return static_cast<int32_t>(m_lines.size()) - 1; }
  TPlayBarline GetBarline(int32_t bar, bool start) const override {
    return m_lines[static_cast<size_t>(start ? bar : bar + 1)];
  }
  CMidiSystem* GetMidiSystem(int32_t) const override { return nullptr; }

 private:
  std::vector<TPlayBarline> m_lines;
};

uint32_t Jumps(std::initializer_list<int> kinds) {
  uint32_t bits = 0;
  // One bit per kind, so a single line can carry several marks, such as a jump and the Coda that
  // starts the next bar.
  for (int kind : kinds) bits |= 1u << kind;
  return bits;
}

std::vector<int32_t> Unfold(const TableBars& bars) {
  TPlayOrder order;
  CPlayOrder(bars).Build(order);
  std::vector<int32_t> visits;
  for (const TPlayOrderEntry& entry : order.entries) visits.push_back(entry.barIndex);
  return visits;
}

struct UnfoldCase {
  const char* name;
  int bars;
  std::function<void(TableBars&)> mark;
  std::vector<int32_t> visits;
};

TEST(PlayOrder, RepeatsEndingsAndJumpsUnfold) {
  const UnfoldCase cases[] = {
      {"plain bars", 4, [](TableBars&) {}, {0, 1, 2, 3}},
      {"A B repeated",
       3,
       [](TableBars& b) {
         b.Line(0).kind = 4;
         b.Line(2).kind = 5;
       },
       {0, 1, 0, 1, 2}},
      {"three times",
       2,
       [](TableBars& b) {
         b.Line(0).kind = 4;
         // The count sits on the opening barline and is the total number of plays, not the extra
         // ones; left unset, the section plays twice.
         b.Line(0).repeatCount = 3;
         b.Line(1).kind = 5;
       },
       {0, 0, 0, 1}},
      {"first and second ending",
       4,
       [](TableBars& b) {
         b.Line(0).kind = 4;
         b.Line(1).endingMask = 1;
         b.Line(2).endingMask = 2;
         b.Line(2).kind = 5;
         b.Line(3).endsEnding = true;
       },
       {0, 1, 0, 2, 3}},
      {"a right repeat first plays from the start",
       3,
       [](TableBars& b) { b.Line(2).kind = 5; },
       {0, 1, 0, 1, 2}},
      {"D.C. al Fine",
       4,
       [](TableBars& b) {
         b.Line(2).jumps = Jumps({jk::kFine});
         b.Line(4).jumps = Jumps({jk::kDaCapoAlFine});
       },
       {0, 1, 2, 3, 0, 1}},
      {"D.C. once", 2, [](TableBars& b) { b.Line(2).jumps = Jumps({jk::kDaCapo}); }, {0, 1, 0, 1}},
      {"D.C. outside a repeat waits for a second visit",
       3,
       [](TableBars& b) {
         b.Line(0).kind = 4;
         b.Line(1).kind = 5;
         // Bar 2 is visited only once, so this jump is not taken; in the case above, which has no
         // repeat, it goes at the first visit.
         b.Line(3).jumps = Jumps({jk::kDaCapo});
       },
       {0, 0, 1, 2}},
      {"D.C. al Fine is taken at the first visit even with repeats",
       3,
       [](TableBars& b) {
         b.Line(0).kind = 4;
         b.Line(1).kind = 5;
         b.Line(1).jumps = Jumps({jk::kFine});
         b.Line(3).jumps = Jumps({jk::kDaCapoAlFine});
       },
       {0, 0, 1, 2, 0}},
      {"D.S.",
       3,
       [](TableBars& b) {
         b.Line(1).jumps = Jumps({jk::kSegno});
         b.Line(3).jumps = Jumps({jk::kDalSegno});
       },
       {0, 1, 2, 1, 2}},
      {"To Coda waits for the D.C. al Coda",
       4,
       [](TableBars& b) {
         b.Line(1).jumps = Jumps({jk::kToCoda});
         b.Line(3).jumps = Jumps({jk::kDaCapoAlCoda, jk::kCoda});
       },
       {0, 1, 2, 0, 3}},
      {"D.S. al Coda",
       5,
       [](TableBars& b) {
         b.Line(1).jumps = Jumps({jk::kSegno});
         b.Line(2).jumps = Jumps({jk::kToCoda});
         b.Line(4).jumps = Jumps({jk::kDalSegnoAlCoda, jk::kCoda});
       },
       {0, 1, 2, 3, 1, 4}},
      {"a jump without its target plays nothing more",
       3,
       [](TableBars& b) { b.Line(3).jumps = Jumps({jk::kDalSegnoAlFine}); },
       {0, 1, 2}},
      {"after D.C. al Fine repeats stop at the Fine",
       3,
       [](TableBars& b) {
         b.Line(0).kind = 4;
         b.Line(2).kind = 5;
         b.Line(1).jumps = Jumps({jk::kFine});
         b.Line(3).jumps = Jumps({jk::kDaCapoAlFine});
       },
       {0, 1, 0, 1, 2, 0}},
  };
  for (const UnfoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    TableBars bars(c.bars);
    c.mark(bars);
    EXPECT_EQ(Unfold(bars), c.visits);
  }
}

TEST(PlayOrder, VisitsCountTheirPasses) {
  TableBars bars(3);
  bars.Line(0).kind = 4;
  bars.Line(2).kind = 5;
  TPlayOrder order;
  CPlayOrder(bars).Build(order);
  // Passes count from 0 for each bar by itself, so bar 2, reached last, still has pass 0.
  EXPECT_EQ(
      order.entries,
      (std::vector<TPlayOrderEntry>{
          {0, nullptr, 0}, {1, nullptr, 0}, {0, nullptr, 1}, {1, nullptr, 1}, {2, nullptr, 0}}));
}

TEST(PlayOrder, ARepeatCountBeyondTheBitsOfAMaskStaysBounded) {
  TableBars bars(1);
  bars.Line(0).kind = 4;
  bars.Line(0).repeatCount = 255;
  bars.Line(1).kind = 5;
  EXPECT_EQ(Unfold(bars).size(), 64u);
}

class PlayOrderTimes : public ::testing::Test {
 protected:
  PlayOrderTimes() {
    part_ = doc_.AddPart(3);  // 4/4 at 120: 480 ticks a bar
    for (int i = 0; i < 3; ++i) bars_.push_back(part_->GetSystem(i));
    // Set by hand, not built: bar 0 plays twice and bar 2 never, so the visits start at 0, 480 and
    // 960.
    order_.entries = {{0, bars_[0], 0}, {1, bars_[1], 0}, {0, bars_[0], 1}};
  }
  CMidiTestDocument doc_;
  CMidiPart* part_;
  std::vector<CMidiSystem*> bars_;
  TPlayOrder order_;
};

TEST_F(PlayOrderTimes, PlayTimesMapToVisitsAndBack) {
  // Times outside the order are clamped: -5 goes to the first visit, 5000 to the last. A boundary
  // tick belongs to the visit it starts, so 479 is in visit 0 and 480 in visit 1.
  const std::pair<int32_t, int32_t> atTime[] = {{-5, 0},  {0, 0},    {479, 0},
                                                {480, 1}, {1439, 2}, {5000, 2}};
  for (const auto& [time, entry] : atTime) EXPECT_EQ(order_.EntryAtPlayTime(time), entry) << time;
  EXPECT_EQ(order_.PlayTimeOfEntry(-1), 0);
  EXPECT_EQ(order_.PlayTimeOfEntry(2), 960);
  EXPECT_EQ(order_.TotalPlayLength(), 1440);
  EXPECT_EQ(order_.MidiSystemOfEntry(2), bars_[0]);
  EXPECT_EQ(order_.MidiSystemOfEntry(3), nullptr);
  EXPECT_EQ(TPlayOrder().EntryAtPlayTime(0), -1);
  EXPECT_EQ(TPlayOrder().TotalPlayLength(), 0);
}

TEST_F(PlayOrderTimes, ABarWithoutVisitFindsTheNearestOneInTheDirectionsAsked) {
  EXPECT_EQ(order_.IndexOfBar(bars_[0]), 0);
  EXPECT_EQ(order_.IndexOfBar(bars_[2]), -1);
  EXPECT_EQ(order_.FindEntryNear(bars_[2], true, true), 1);
  // The last flag admits earlier bars. With it the search above falls back to bar 1 at entry 1;
  // without it nothing is found, as no bar follows bar 2.
  EXPECT_EQ(order_.FindEntryNear(bars_[2], true, false), -1);
}

TEST_F(PlayOrderTimes, AMidiPartPlaysItsScoreTwinsBarlinesOrNoOrderAtAll) {
  EXPECT_EQ(part_->BuildPlayOrder(), nullptr);
  CPart score(1);
  score.AttachWithOneStaffAndBar(nullptr);
  CSystemManager& manager = *score.GetSystemManager();
  for (int i = 1; i < 3; ++i) manager.InsertBar(i, 1000, CBarlineChunk::kSingle);
  // Part is linked to part and then each bar to its own twin, so the score was first brought to
  // three bars. Before these links BuildPlayOrder gives null, as checked above.
  LinkSyncPartners(&score, part_);
  for (int i = 0; i < 3; ++i) LinkSyncPartners(manager.GetSystem(i), bars_[static_cast<size_t>(i)]);
  manager.GetSystem(1)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind,
                                                   CBarlineChunk::kLeftRepeat);
  manager.GetSystem(1)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind,
                                                    CBarlineChunk::kRightRepeat);
  std::unique_ptr<TPlayOrder> order = part_->BuildPlayOrder();
  ASSERT_NE(order, nullptr);
  std::vector<CMidiSystem*> visits;
  for (const TPlayOrderEntry& entry : order->entries) visits.push_back(entry.bar);
  EXPECT_EQ(visits, (std::vector<CMidiSystem*>{bars_[0], bars_[1], bars_[1], bars_[2]}));

  // Bars selected as a whole: their first run, once each.
  manager.GetSystem(1)->GetMeasure(0)->SelectWhole();
  // Bars 1 and 2 adjoin and so form one run. The repeat around bar 1 does not count for a
  // selection: the bar plays once instead of twice.
  manager.GetSystem(2)->GetMeasure(0)->SelectWhole();
  order = part_->BuildPlayOrder();
  visits.clear();
  for (const TPlayOrderEntry& entry : order->entries) visits.push_back(entry.bar);
  EXPECT_EQ(visits, (std::vector<CMidiSystem*>{bars_[1], bars_[2]}));
}

}  // namespace
