// Stave traces: starting from long runs, missing lines, trimming and
// padding, end clusters and the following of line ends.
#include "recognition/control/stave_trace.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/control/long_runs.h"
#include "recognition/control/recognition_test_support.h"

namespace nv {
namespace {

using recognition::kMadeLineFirstPoint;

// An entry over x = left .. left + 2048 whose right end lies `rise` rows
// below its left end: slope x 1024 = rise / 2.
TLongRunEntry SlopedEntry(int left, int row, int rise) {
  TLongRunEntry e;
  e.left = static_cast<int16_t>(left);
  e.right = static_cast<int16_t>(left + 2048);
  e.leftRow = e.bestRow = e.firstRow = static_cast<int16_t>(row);
  e.rightRow = static_cast<int16_t>(row + rise);
  e.coreLeft = 1140;
  e.coreRight = 1340;
  return e;
}

// A line of a trace through the given points.
void SetLine(TStaveTrace& trace, int slot, const std::vector<TTracePoint>& points) {
  TTraceLine& line = trace.Line(slot);
  line = TTraceLine{};
  line.first = kMadeLineFirstPoint;
  line.end = static_cast<int16_t>(kMadeLineFirstPoint + points.size());
  for (size_t k = 0; k < points.size(); ++k) line.points[kMadeLineFirstPoint + k] = points[k];
}

// A made line: left end, core left, core right, right end, all at one row.
void SetLevelLine(TStaveTrace& trace, int slot, int left, int right, int row) {
  const auto y = static_cast<int16_t>(row);
  SetLine(
      trace, slot,
      {{static_cast<int16_t>(left), y}, {1140, y}, {1340, y}, {static_cast<int16_t>(right), y}});
}

void SetSlots(TStaveTrace& trace, int first, int end, int gap) {
  trace.header.first = static_cast<int16_t>(first);
  trace.header.end = static_cast<int16_t>(end);
  trace.header.gap = static_cast<int16_t>(gap);
}

class StaveTraceTest : public ::testing::Test {
 protected:
  // A blank A4 page at 300 dpi (q = 50, unit = 4) with its run tables.
  void Prepare(TImage* page = nullptr) {
    TImagePtr blank = test::BlankPage();
    test::PreparePage(engine_, page ? page : blank.get());
  }
  CRecogEngine engine_;
};

TEST_F(StaveTraceTest, NeighbouringLinesMustAgreeInSlope) {
  Prepare();
  struct Case {
    int secondLeft;  // the first line starts at 200
    int secondRise;  // slope x 1024 = rise / 2
    bool accepted;
  };
  const Case cases[] = {
      {200, 20, false},  // slopes 4 and 10, ends together: 6 is not below 5
      {450, 20, true},   // ends more than 4q apart: below 9 will do
      {200, 14, true},   // slopes 4 and 7
      {200, 30, false},  // slopes 4 and 15
  };
  for (const Case& c : cases) {
    TLongRunList list{};
    list.Entry(1) = SlopedEntry(200, 400, 8);
    list.Entry(2) = SlopedEntry(c.secondLeft, 423, c.secondRise);
    for (int i = 3; i <= 5; ++i) list.Entry(i) = SlopedEntry(200, 400 + 23 * (i - 1), 14);
    list.header.count = 6;
    list.header.gap = 23;
    list.header.minDistance = 17;
    TStaveTrace trace{};
    const int taken = engine_.BuildStaveTrace(1, 1, trace, list);
    EXPECT_EQ(taken > 0, c.accepted) << c.secondLeft << " " << c.secondRise;
    if (c.accepted) {
      EXPECT_EQ(taken, 5);
      EXPECT_EQ(trace.header.gap, 23) << "a level distance needs no correction";
      EXPECT_EQ(trace.header.first, 4);
      EXPECT_EQ(trace.header.end, 9);
    }
  }
}

TEST_F(StaveTraceTest, AMissingMiddleLineIsSearchedAndInserted) {
  // The third line has no long run: it is white over the collection core.
  TImagePtr page = test::BlankPage();
  test::DrawStaff(page.get(), 150, 400, 2330, 23);
  FillImageRect(page.get(), 2480 / 2 - 200, 446, 200, 3, 0);
  Prepare(page.get());
  TLongRunList list{};
  ASSERT_EQ(engine_.CollectLongRuns(list), 5) << "four lines collected";
  const TStaveTable& table = *engine_.StaveTable();
  ASSERT_EQ(table.count, 1) << test::DescribeStaves(table);
  for (int k = 0; k < table.records[0].sampleCount; ++k)
    EXPECT_EQ(table.records[0].samples[k].y[2], 447) << "sample " << k;
}

TEST_F(StaveTraceTest, TrimmingKeepsTheLongestLinesAndPaddingAddsLinesWhereThereIsRoom) {
  Prepare();
  TStaveTrace trace{};
  const int extents[] = {100, 200, 200, 200, 200, 200, 150};
  for (int k = 0; k < 7; ++k) SetLevelLine(trace, 3 + k, 1000, 1000 + extents[k], 400 + 23 * k);
  SetSlots(trace, 3, 10, 23);
  EXPECT_EQ(engine_.TrimTrace(trace, 0), 5);
  EXPECT_EQ(trace.header.first, 4);
  EXPECT_EQ(trace.header.end, 9);

  // Room above and below: one padded line on each side, level lines placed
  // around the middle of the page.
  EXPECT_EQ(engine_.TrimTrace(trace, 1), 7);
  EXPECT_EQ(trace.header.first, 3);
  EXPECT_EQ(trace.header.end, 10);
  const TTraceLine& above = trace.Line(3);
  EXPECT_EQ(above.BestRow(), 423 - 23);
  EXPECT_EQ(above.FirstPoint().x, 1240 - 46);
  EXPECT_EQ(above.LastPoint().x, 1240 + 46);
  EXPECT_EQ(trace.Line(9).BestRow(), 515 + 23);

  // A stave cropped tightly at the top and bottom of its page: nothing to
  // pad, and the loop ends.
  CRecogEngine cropped;
  BITMAPINFOHEADER header;
  header.biWidth = 2480;
  header.biHeight = 140;
  header.biXPelsPerMeter = test::PelsPerMetreFor(300);
  cropped.SetPageGeometry(header);
  TStaveTrace tight{};
  for (int k = 0; k < 5; ++k) SetLevelLine(tight, 4 + k, 100, 2300, 25 + 23 * k);
  SetSlots(tight, 4, 9, 23);
  EXPECT_EQ(cropped.TrimTrace(tight, 1), 5);
  EXPECT_EQ(tight.header.first, 4);
  EXPECT_EQ(tight.header.end, 9);
}

TEST_F(StaveTraceTest, EndClusters) {
  Prepare();
  TStaveTrace trace{};
  const int lefts[] = {100, 100, 150, 150, 150};
  const int rights[] = {900, 900, 900, 1000, 1000};
  for (int k = 0; k < 5; ++k) SetLevelLine(trace, 4 + k, lefts[k], rights[k], 400 + 23 * k);
  SetSlots(trace, 4, 9, 23);
  engine_.FindTraceEndClusters(trace, 0);
  engine_.FindTraceEndClusters(trace, 1);
  auto cluster = [](const TTraceCluster& c) { return std::vector<int>{c.x, c.count, c.line}; };
  EXPECT_EQ(cluster(trace.header.rightMain), (std::vector<int>{1000, 2, 7}))
      << "the line that opened it";
  EXPECT_EQ(cluster(trace.header.rightSecond), (std::vector<int>{900, 3, 4}));
  EXPECT_EQ(cluster(trace.header.leftMain), (std::vector<int>{100, 2, 5}))
      << "the last line that joined";
  EXPECT_EQ(cluster(trace.header.leftSecond), (std::vector<int>{150, 3, 8}));

  // A stored stave takes the end of the cluster with more lines.
  TStaveTable table{};
  SetLevelLine(trace, 4, 100, 2300, 400);
  for (int k = 0; k < 5; ++k)
    trace.Line(4 + k).LastPoint().x = static_cast<int16_t>(k < 3 ? 2200 : 2300);
  engine_.FindTraceEndClusters(trace, 1);
  ASSERT_TRUE(engine_.StoreStave(table, trace));
  EXPECT_EQ(table.records[0].left, 150);
  EXPECT_EQ(table.records[0].right, 2200);
  EXPECT_EQ(table.records[0].sampleCount, 5) << "four points per line: h = 2";
}

TEST_F(StaveTraceTest, LineEndsAreFollowedOnlyAlongTheLine) {
  // Each case: a line from x = 100 to 1000 and its continuation `rise` rows
  // higher, from 1000 to the given end.
  struct Case {
    int rise, end, type;
    bool followed;
  };
  const Case cases[] = {
      {2, 1200, 1, true},   // slope -10: close to level
      {5, 1050, 1, false},  // slope -102: rises more than 63/1024
      {3, 1200, 1, true},   // slope -15: far enough (over 2q) for 63
      {4, 1080, 1, false},  // slope -51: not far enough for type 1
      {4, 1080, 2, true},   // ... but far enough (over q) for type 2
  };
  TImagePtr page = test::BlankPage();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int y = 300 + 100 * static_cast<int>(i);
    FillImageRect(page.get(), 100, y, 900, 1, 1);
    FillImageRect(page.get(), 1000, y - cases[i].rise, cases[i].end - 1000, 1, 1);
  }
  Prepare(page.get());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const auto y = static_cast<int16_t>(300 + 100 * static_cast<int>(i));
    TTraceSegment segment{{100, y}, {1000, y}, {900, y}};
    EXPECT_EQ(engine_.FollowLineEnd(segment, 2, c.type), c.followed) << i;
    if (c.followed) {
      EXPECT_EQ(std::vector<int>({segment.right.x, segment.right.y}),
                std::vector<int>({c.end, y - c.rise}));
    }
  }
}

TEST_F(StaveTraceTest, LineHeightBetweenPoints) {
  TStaveTrace trace{};
  SetLine(trace, 4, {{100, 10}, {200, 20}, {300, 10}});
  const int xs[] = {50, 100, 150, 199, 250, 350};
  const int ys[] = {10, 10, 15, 19, 15, 10};
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(CRecogEngine::TraceLineYAt(trace, xs[k], 4), ys[k]) << xs[k];
}

}  // namespace
}  // namespace nv
