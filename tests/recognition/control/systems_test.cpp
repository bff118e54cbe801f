// Systems and skew on stave tables the tests fill, and the split of a
// system at a white gap on drawn pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/control/recognition_test_support.h"

namespace nv {
namespace {

using namespace recognition;

// A stave of gap 20 from x = 100, whose top line drifts from y1 to y1 + drift.
TStaveRecord Stave(int length, int y1, int drift) {
  TStaveRecord stave;
  stave.lineGap = 20;
  stave.left = 100;
  stave.right = 100 + length;
  stave.sampleCount = 2;
  stave.samples[0].x = stave.left;
  stave.samples[1].x = stave.right;
  for (int line = 0; line < kStaffLines; ++line) {
    stave.samples[0].y[line] = y1 + 20 * line;
    stave.samples[1].y[line] = y1 + drift + 20 * line;
  }
  return stave;
}

class SystemsTest : public ::testing::Test {
 protected:
  // A prepared blank page: the engine holds an empty stave table.
  SystemsTest() {
    TImagePtr page = test::BlankPage();
    test::PreparePage(engine_, page.get());
  }
  TStaveTable& Table() { return *engine_.StaveTable(); }
  void SetStaves(const std::vector<TStaveRecord>& staves) {
    Table() = TStaveTable{};
    for (size_t s = 0; s < staves.size(); ++s) Table().records[s] = staves[s];
    Table().count = static_cast<int>(staves.size());
  }

  CRecogEngine engine_;
};

TEST_F(SystemsTest, SkewRules) {
  struct Case {
    std::vector<int> drifts;  // of staves 2000 long
    int skew;
  };
  const Case cases[] = {
      {{20, 20, 20, 20}, 100},      // length / drift, rounded mean
      {{20, 20, 30, 40}, 79},       // (100 + 100 + 67 + 50) / 4
      {{30, 30, 30, -30}, 0},       // neither rule applies
      {{30, 30, 30, 30, -30}, 67},  // more than three against one
      {{-20, -20, -20, -20}, -100},
      {{-30, -40}, -59},  // (-67 - 50) / 2 rounded away from zero
      {{20, 20, 0}, 0},   // level staves hold the page
      {{0, 0, 0}, 0},
      {{-50, -50, -50, -50, -50, -50, -50, 0, 3}, -40},  // more than six against two
  };
  for (const Case& c : cases) {
    std::vector<TStaveRecord> staves;
    for (size_t s = 0; s < c.drifts.size(); ++s)
      staves.push_back(Stave(2000, 200 + 150 * static_cast<int>(s), c.drifts[s]));
    SetStaves(staves);
    EXPECT_EQ(engine_.MeasureSkew(), c.skew) << ::testing::PrintToString(c.drifts);
    EXPECT_EQ(Table().skew, c.skew);
  }
}

TEST_F(SystemsTest, StavesShorterThan16SixthsHaveNoDrift) {
  // 16q is 800 pixels at 300 dpi.
  SetStaves({Stave(2000, 200, 20), Stave(2000, 350, 20), Stave(2000, 500, 20), Stave(2000, 650, 20),
             Stave(700, 800, 25)});
  EXPECT_EQ(engine_.MeasureSkew(), 100);
  EXPECT_EQ(Table().records[0].drift, 20);
  EXPECT_EQ(Table().records[4].drift, 0);
}

TEST_F(SystemsTest, StavePairsAreCompletedWhenMostHaveTheirConnection) {
  for (int connected : {3, 4}) {
    std::vector<TStaveRecord> staves;
    for (int s = 0; s < 6; ++s) {
      TStaveRecord stave = Stave(2000, 200 + 150 * s, 0);
      stave.systemFlags = s % 2 == 0 ? kJoinedToNext : kJoinedToPrevious;
      staves.push_back(stave);
    }
    // Every odd stave found the join, and one even stave when four have it.
    for (int s : {1, 3, 5}) staves[static_cast<size_t>(s)].connectionFlags = kConnectedToPrevious;
    if (connected == 4) staves[0].connectionFlags = kConnectedToNext;
    SetStaves(staves);
    engine_.CompleteStavePairs();
    for (int s = 0; s < 6; ++s) {
      const int32_t pairBit = s % 2 == 0 ? kConnectedToNext : kConnectedToPrevious;
      const bool expected = connected == 4 || s % 2 == 1;
      EXPECT_EQ((Table().records[s].connectionFlags & pairBit) != 0, expected)
          << connected << " stave " << s;
    }
  }
}

TEST_F(SystemsTest, BackwardSamplesAreRemoved) {
  TStaveRecord stave = Stave(1100, 200, 0);
  const int xs[] = {100, 500, 400, 900, 900, 1200};
  stave.sampleCount = 6;
  for (int k = 0; k < 6; ++k) {
    stave.samples[k].x = xs[k];
    stave.samples[k].y[0] = k;
  }
  SetStaves({stave});
  engine_.RemoveBackwardSamples();
  const TStaveRecord& cleaned = Table().records[0];
  ASSERT_EQ(cleaned.sampleCount, 4);
  std::vector<int> kept;
  for (int k = 0; k < 4; ++k) kept.push_back(cleaned.samples[k].y[0]);
  EXPECT_EQ(kept, (std::vector<int>{0, 1, 3, 5}));
  EXPECT_EQ(cleaned.right, 1200);
  EXPECT_EQ(cleaned.samples[4].x, 0) << "the freed slots are cleared";
}

TEST(StaveTable, StaffLinesBetweenSamples) {
  TStaveRecord stave = Stave(1000, 200, 10);  // x 100 .. 1100, drifting 10
  int32_t at[6] = {100};
  EXPECT_FALSE(TStaveTableRef::GetStaffLinesAt(at, stave)) << "at the left end";
  EXPECT_EQ(std::vector<int32_t>(at, at + 6), (std::vector<int32_t>{100, 200, 220, 240, 260, 280}));
  at[0] = 101;
  EXPECT_TRUE(TStaveTableRef::GetStaffLinesAt(at, stave));
  EXPECT_EQ(at[1], 200);
  at[0] = 600;
  EXPECT_TRUE(TStaveTableRef::GetStaffLinesAt(at, stave));
  EXPECT_EQ(std::vector<int32_t>(at, at + 6), (std::vector<int32_t>{600, 205, 225, 245, 265, 285}));
  at[0] = 1500;
  EXPECT_FALSE(TStaveTableRef::GetStaffLinesAt(at, stave));
  EXPECT_EQ(std::vector<int32_t>(at, at + 6),
            (std::vector<int32_t>{1100, 210, 230, 250, 270, 290}));
}

// A page of `staves` staves of gap 16; the fifth has a white gap of 3q in
// its middle.
TImagePtr StavesWithAGap(int staves) {
  TImagePtr page = test::BlankPage(2480, 100 + 120 * staves + 100);
  for (int s = 0; s < staves; ++s) test::DrawStaff(page.get(), 200, 100 + 120 * s, 2300, 16);
  FillImageRect(page.get(), 1100, 100 + 120 * 4 - 10, 150, 90, 0);
  return page;
}

// Prepares that page and checks that it ends with 36 staves.
const TStaveTable& PrepareStavesWithAGap(CRecogEngine& engine, int staves) {
  TImagePtr page = StavesWithAGap(staves);
  EXPECT_TRUE(test::PreparePage(engine, page.get()));
  const TStaveTable& table = *engine.StaveTable();
  EXPECT_EQ(table.count, 36) << test::DescribeStaves(table);
  return table;
}

TEST(SplitSystems, ASystemInterruptedByAWhiteGapBecomesTwo) {
  CRecogEngine engine;
  const TStaveTable& table = PrepareStavesWithAGap(engine, 35);
  // The left part stays in place, the right part follows it.
  const TStaveRecord& left = table.records[4];
  const TStaveRecord& right = table.records[5];
  EXPECT_EQ(left.right, 1100);
  EXPECT_EQ(left.Last().x, 1100);
  EXPECT_EQ(left.splitFlags, kSplitLeftPart | kSplitLeftFirst | kSplitLeftLast);
  EXPECT_EQ(right.left, 1250);
  EXPECT_EQ(right.First().x, 1250);
  EXPECT_EQ(right.right, 2300);
  EXPECT_EQ(right.splitFlags, kSplitRightPart | kSplitRightFirst | kSplitRightLast);
  EXPECT_EQ(right.First().y[0], left.First().y[0]);
  EXPECT_EQ(table.records[6].First().y[0], left.First().y[0] + 120)
      << "the staves below moved down one record";
}

TEST(SplitSystems, ASplitThatWouldOverfillTheTableIsLeftOut) {
  CRecogEngine engine;
  const TStaveTable& table = PrepareStavesWithAGap(engine, 36);
  for (int s = 0; s < 36; ++s) EXPECT_EQ(table.records[s].splitFlags, 0) << s;
  EXPECT_EQ(table.records[4].right, 2300);
  EXPECT_EQ(table.records[35].First().y[0], table.records[34].First().y[0] + 120);
}

}  // namespace
}  // namespace nv
