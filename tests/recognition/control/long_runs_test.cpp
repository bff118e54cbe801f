// Long horizontal runs: collection from drawn pages, bridging, merging,
// and the line gap of a list.
#include "recognition/control/long_runs.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/control/recognition_test_support.h"

namespace nv {
namespace {

// An engine set up for an A4 page at 300 dpi (q = 50, unit = 4), no tables.
void SetA4Geometry(CRecogEngine& engine) {
  BITMAPINFOHEADER header;
  header.biWidth = 2480;
  header.biHeight = 3508;
  header.biXPelsPerMeter = test::PelsPerMetreFor(300);
  engine.SetPageGeometry(header);
}

TLongRunEntry Entry(int left, int right, int row) {
  TLongRunEntry e;
  e.left = static_cast<int16_t>(left);
  e.right = static_cast<int16_t>(right);
  e.coreLeft = 1140;
  e.coreRight = 1340;
  e.leftRow = e.rightRow = e.bestRow = e.firstRow = static_cast<int16_t>(row);
  return e;
}

TLongRunList ListOf(const std::vector<TLongRunEntry>& entries) {
  TLongRunList list{};
  for (size_t i = 0; i < entries.size(); ++i) list.Entry(static_cast<int>(i) + 1) = entries[i];
  list.header.count = static_cast<int16_t>(entries.size() + 1);
  return list;
}

TEST(LongRuns, ABlackTopBorderIsSkippedButNotBeyondASixthAndTwoUnits) {
  struct Case {
    int borderRows;
    int firstBestRow;
  };
  for (const Case c : {Case{30, 400}, Case{80, 58}}) {
    TImagePtr page = test::BlankPage();
    FillImageRect(page.get(), 0, 0, 2480, c.borderRows, 1);
    test::DrawStaff(page.get(), 150, 400, 2330, 23);
    CRecogEngine engine;
    test::PreparePage(engine, page.get());
    TLongRunList list{};
    ASSERT_GT(engine.CollectLongRuns(list), 1) << c.borderRows;
    EXPECT_EQ(list.Entry(1).bestRow, c.firstBestRow) << c.borderRows;
  }
}

TEST(LongRuns, AThickLineIsCollectedInGroupsAndMergedIntoOne) {
  TImagePtr page = test::BlankPage();
  test::DrawStaff(page.get(), 300, 300, 2200, 23);  // the line distances of the page
  FillImageRect(page.get(), 300, 600, 1900, 12, 1);
  CRecogEngine engine;
  test::PreparePage(engine, page.get());
  TLongRunList list{};
  const int count = engine.CollectLongRuns(list);
  ASSERT_EQ(count, 1 + 5 + 2) << "a group ends after q / 8 rows";
  for (int i = 7; i < count; ++i)
    EXPECT_LE(list.Entry(i).bestRow - list.Entry(i - 1).bestRow, 50 / 8 + 1);
  EXPECT_EQ(engine.MergeCloseLongRuns(list), 1 + 5 + 1);
  EXPECT_EQ(list.Entry(6).bestRow, 600);
  EXPECT_EQ(list.Entry(6).right, 2200);
}

TEST(LongRuns, EntriesOneRowApartMergeIntoTheLongerOne) {
  CRecogEngine engine;
  SetA4Geometry(engine);
  TLongRunList list = ListOf({Entry(300, 1300, 700), Entry(200, 1700, 701), Entry(200, 1700, 730)});
  EXPECT_EQ(engine.MergeCloseLongRuns(list), 3);
  EXPECT_EQ(list.Entry(1).left, 200);
  EXPECT_EQ(list.Entry(1).bestRow, 701);
  EXPECT_EQ(list.Entry(2).bestRow, 730);
}

TEST(LongRuns, ShortGapsOfDashedLinesAreBridged) {
  TImagePtr page = test::BlankPage();
  // Ten dashes of 20 pixels with gaps of 4 (below dpi / 32) from x = 100.
  for (int k = 0; k < 10; ++k) FillImageRect(page.get(), 100 + 24 * k, 300, 20, 1, 1);
  // Dashes of 3 pixels with gaps of 8: gaps too long for such dashes.
  for (int k = 0; k < 10; ++k) FillImageRect(page.get(), 100 + 11 * k, 310, 3, 1, 1);
  CRecogEngine engine;
  test::PreparePage(engine, page.get());
  struct Case {
    int row, x, length, end;
  };
  const Case cases[] = {
      {300, 105, 20, 120},   // the first dash: plain
      {300, 121, 0, 0},      // the gap after the first dash
      {300, 146, 44, 168},   // a later gap: the two dashes around it
      {300, 200, 116, 264},  // a dash in the middle: two dashes either side join
      {300, 320, 20, 336},   // the last dash: plain
      {300, 50, 0, 0},       // before the first run
      {310, 134, 3, 136},    // no bridging for dashes shorter than their gaps
  };
  for (const Case& c : cases) {
    int end = 0;
    EXPECT_EQ(engine.BridgedRunLength(engine.RunImage().GetRowRecord(c.row), c.x, &end), c.length)
        << c.x;
    if (c.length > 0) {
      EXPECT_EQ(end, c.end) << c.x;
    }
  }

  // A dashed line whose dashes are longer than q / 2 is followed to its ends.
  TImagePtr dashed = test::BlankPage();
  for (int x = 100; x + 30 <= 2300; x += 35) FillImageRect(dashed.get(), x, 800, 30, 2, 1);
  CRecogEngine follower;
  test::PreparePage(follower, dashed.get());
  TLongRunList list{};
  ASSERT_EQ(follower.CollectLongRuns(list), 2);
  follower.ExtendLongRuns(list, 3);
  EXPECT_EQ(list.Entry(1).left, 100);
  EXPECT_EQ(list.Entry(1).right, 100 + 35 * ((2300 - 130) / 35) + 30);
}

// The estimate taken in the middle window (x 1140 to 1340 here) is only a
// seed: a line that ends or starts inside the window ends where its black
// does, not in the white beyond it; a line across the window keeps the ends
// its runs reach.
TEST(LongRuns, ALineEndingInsideTheMiddleWindowEndsWhereItsBlackEnds) {
  struct Case {
    int left, right;
  };
  for (const Case c : {Case{600, 1270}, Case{1010, 1175}, Case{1210, 1900}, Case{300, 2200}}) {
    SCOPED_TRACE(c.left);
    TImagePtr page = test::BlankPage();
    FillImageRect(page.get(), c.left, 500, c.right - c.left, 2, 1);
    CRecogEngine engine;
    test::PreparePage(engine, page.get());
    TLongRunList list{};
    ASSERT_EQ(engine.CollectLongRuns(list), 2);
    const TLongRunEntry& e = list.Entry(1);
    EXPECT_EQ(e.left, c.left);
    EXPECT_EQ(e.right, c.right);
    EXPECT_LE(c.left, e.coreLeft);
    EXPECT_LE(e.coreLeft, e.coreRight);
    EXPECT_LE(e.coreRight, c.right);
  }
}

// A page turned back level pixel by pixel leaves a thin staff line one row
// thick, stepping a row down where the turn left it and jogging a pixel up
// every 19 along it: no row holds more than a stretch of it, yet it is
// collected from end to end as one line, wherever it steps.
TEST(LongRuns, AThinLineThatJogsARowIsCollectedEndToEnd) {
  for (const int step : {1160, 1226, 1300, 1800}) {
    SCOPED_TRACE(step);
    TImagePtr page = test::BlankPage();
    for (int x = 300; x < 2200; ++x) {
      const int row = 500 + (x >= step ? 1 : 0) - (x % 19 == 0 ? 1 : 0);
      FillImageRect(page.get(), x, row, 1, 1, 1);
    }
    CRecogEngine engine;
    test::PreparePage(engine, page.get());
    TLongRunList list{};
    ASSERT_EQ(engine.CollectLongRuns(list), 2);
    EXPECT_EQ(list.Entry(1).left, 300);
    EXPECT_EQ(list.Entry(1).right, 2200);
  }
}

TEST(LongRuns, MoreThan198CandidateLinesFailThePage) {
  for (int lines : {198, 199}) {
    TImagePtr page = test::BlankPage();
    for (int k = 0; k < lines; ++k) FillImageRect(page.get(), 400, 40 + 5 * k, 1500, 1, 1);
    CRecogEngine engine;
    const bool prepared = test::PreparePage(engine, page.get());
    TLongRunList list{};
    EXPECT_EQ(engine.CollectLongRuns(list), lines == 198 ? 199 : -1) << lines;
    if (lines == 199) {
      EXPECT_FALSE(prepared);
      EXPECT_TRUE(engine.TakeMessages().empty()) << "failed without a message";
      EXPECT_EQ(list.header.count, 0);
    }
  }
}

TEST(LongRuns, LineGapAndIsolatedEntries) {
  CRecogEngine engine;
  SetA4Geometry(engine);
  // Two staves of gap 20, a lone line well below them and one far above.
  std::vector<TLongRunEntry> entries = {Entry(200, 2200, 100)};
  for (int staff : {400, 700})
    for (int line = 0; line < 5; ++line) entries.push_back(Entry(200, 2200, staff + 20 * line));
  entries.push_back(Entry(200, 2200, 1200));
  TLongRunList list = ListOf(entries);
  EXPECT_EQ(engine.EstimateLineGap(list), 11);
  EXPECT_EQ(list.header.gap, 20);
  EXPECT_EQ(list.Entry(1).bestRow, 400);
  EXPECT_EQ(list.Entry(10).bestRow, 780);

  // Too few distances: no gap, and the smallest line distance is all the
  // detector has.
  TLongRunList few = ListOf({Entry(200, 2200, 400), Entry(200, 2200, 420), Entry(200, 2200, 440)});
  engine.EstimateLineGap(few);
  EXPECT_EQ(few.header.gap, 0);
}

}  // namespace
}  // namespace nv
