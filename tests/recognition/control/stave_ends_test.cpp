// Stave ends: the end search on traces of drawn staves and the end check of
// stored staves.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/control/long_runs.h"
#include "recognition/control/recognition_test_support.h"
#include "recognition/control/stave_trace.h"

namespace nv {
namespace {

// The trace of the page's first stave as detection starts it: long runs
// collected and filtered, the trace built, trimmed, its ends clustered.
TStaveTrace TraceOf(CRecogEngine& engine, TImage* page) {
  test::PreparePage(engine, page);
  TLongRunList list{};
  EXPECT_GT(engine.CollectLongRuns(list), 0);
  engine.ExtendLongRuns(list, 3);
  engine.MergeCloseLongRuns(list);
  engine.EstimateLineGap(list);
  TStaveTrace trace{};
  EXPECT_GT(engine.BuildStaveTrace(1, 1, trace, list), 0);
  engine.TrimTrace(trace, 0);
  engine.FindTraceEndClusters(trace, 0);
  engine.FindTraceEndClusters(trace, 1);
  return trace;
}

class StaveEndsTest : public ::testing::Test {
 protected:
  CRecogEngine engine_;
};

TEST_F(StaveEndsTest, TheLeftEndSearchConfirmsOnlyAFreeEndInsideThePage) {
  struct Case {
    const char* what;
    std::vector<int> lefts;  // where each of the five lines starts
    int result;
  };
  const Case cases[] = {
      {"level ends", {150, 150, 150, 150, 150}, 0},
      {"lines off the left border", {0, 0, 0, 0, 0}, -1},
      // The two lines of the outer cluster find no other line near them.
      {"too few lines near the end", {150, 150, 400, 400, 400}, 1},
  };
  for (const Case& c : cases) {
    TImagePtr page = test::BlankPage();
    for (int line = 0; line < 5; ++line)
      FillImageRect(page.get(), c.lefts[static_cast<size_t>(line)], 400 + 23 * line,
                    2330 - c.lefts[static_cast<size_t>(line)], 3, 1);
    CRecogEngine engine;
    TStaveTrace trace = TraceOf(engine, page.get());
    const TStaveTrace before = trace;
    EXPECT_EQ(engine.ReachStaveEnds(trace, 0, 0), c.result) << c.what;
    if (c.result > 0) {
      for (int slot = trace.header.first; slot < trace.header.end; ++slot)
        EXPECT_EQ(trace.Line(slot).FirstPoint().x, before.Line(slot).FirstPoint().x) << c.what;
    }
  }
}

TEST_F(StaveEndsTest, LineBandsAroundTheExpectedRow) {
  std::vector<int16_t> profile(40, 0);
  for (int r : {1, 2, 3}) profile[static_cast<size_t>(r)] = 50;
  for (int r : {14, 15, 16, 17}) profile[static_cast<size_t>(r)] = 60;
  struct Case {
    int pos;
    int row, peak, thickness;
  };
  // Searched from the middle of [pos, pos + gap], the level lowered until a
  // band shows: a band met going up answers its bottom row, one met going
  // down its top row.
  for (const Case c : {Case{0, 3, 50, 3}, Case{8, 14, 60, 4}, Case{20, 0, 0, 0}}) {
    int row = c.pos, peak = -1;
    EXPECT_EQ(CRecogEngine::FindLineBand(&row, &peak, 10, 60, 0, profile.data(), 40, 4),
              c.thickness)
        << c.pos;
    EXPECT_EQ(row, c.row) << c.pos;
    EXPECT_EQ(peak, c.peak) << c.pos;
  }
}

TEST_F(StaveEndsTest, TheEndCheckMovesTheStartPastABracketSeparatedByWhite) {
  TImagePtr page = test::BlankPage();
  test::DrawStaff(page.get(), 230, 400, 2330, 23);
  test::DrawBracket(page.get(), 206, 380, 515);
  test::PreparePage(engine_, page.get());
  TStaveTable table{};
  table.count = 1;
  TStaveRecord& stave = table.records[0];
  stave.lineGap = 23;
  stave.left = 200;
  stave.right = 2330;
  stave.sampleCount = 3;
  const int xs[] = {200, 1265, 2330};
  for (int k = 0; k < 3; ++k) {
    stave.samples[k].x = xs[k];
    for (int line = 0; line < 5; ++line) stave.samples[k].y[line] = 401 + 23 * line;
  }
  engine_.CheckStaveEnds(table);
  EXPECT_EQ(stave.left, 230);
  EXPECT_EQ(stave.First().x, 230);
  EXPECT_EQ(stave.right, 2330);
}

// An instrument's name left of the stave, a line gap away, at the height of
// the middle line: that line alone is followed into the word, and the end
// search must bring the start back to where all five lines begin.
TEST_F(StaveEndsTest, AWordBesideTheMiddleLineLeavesTheStartWhereTheLinesBegin) {
  struct Case {
    const char* what;
    int wordLeft, wordRight;
  };
  const Case cases[] = {
      {"a long word", 250, 378},
      {"no word", 0, 0},
  };
  for (const Case& c : cases) {
    TImagePtr page = test::BlankPage();
    test::DrawStaff(page.get(), 400, 400, 2330, 23);
    if (c.wordRight > c.wordLeft)
      FillImageRect(page.get(), c.wordLeft, 436, c.wordRight - c.wordLeft, 20, 1);
    CRecogEngine engine;
    test::PreparePage(engine, page.get());
    const TStaveTable& table = *engine.StaveTable();
    ASSERT_EQ(table.count, 1) << c.what << "\n" << test::DescribeStaves(table);
    EXPECT_NEAR(table.records[0].left, 400, 2) << c.what << "\n" << test::DescribeStaves(table);
  }
}

TEST_F(StaveEndsTest, AFinalBarlineKeepsTheRightEndAfterIt) {
  // Thin and thick bars at the end of the lines, no gap between.
  TImagePtr page = test::BlankPage();
  test::DrawStaff(page.get(), 150, 400, 2330, 23);
  const int bottom = test::StaffBottom(400, 23);
  test::DrawBarline(page.get(), 2300, 400, bottom, 3);
  test::DrawBarline(page.get(), 2315, 400, bottom, 15);
  test::PreparePage(engine_, page.get());
  const TStaveTable& table = *engine_.StaveTable();
  ASSERT_EQ(table.count, 1) << test::DescribeStaves(table);
  EXPECT_EQ(table.records[0].right, 2330) << test::DescribeStaves(table);
}

}  // namespace
}  // namespace nv
