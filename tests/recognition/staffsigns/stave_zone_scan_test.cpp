// The stave-zone scan on a small drawn stave (line gap 20, top line at row
// 300): which strokes become vertical pieces, how the band lists merge, and
// the column list's capacity.
#include "recognition/staffsigns/stave_zone_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/note_test_page.h"

namespace nv {
namespace {

using namespace nv::recognition;
using Page = test::TNoteTestPage;

// The zone of the whole drawn stave: two stave heights above and below.
TStaveZone WholeZone() {
  TStaveZone zone;
  const int top = Page::LineY(0), bottom = Page::LineY(4);
  zone.above.Set(Page::kLeft + 4, top - 160, Page::kRight - 4, top);
  zone.stave.Set(Page::kLeft + 4, top - 40, Page::kRight - 4, bottom + 40);
  zone.below.Set(Page::kLeft + 4, bottom, Page::kRight - 4, bottom + 160);
  return zone;
}

struct TScanLists {
  std::array<std::array<int16_t, CColumnList::kMostValues>, 4> values{};
  CColumnList result{values[0].data()};
  CColumnList bands[3] = {CColumnList(values[1].data()), CColumnList(values[2].data()),
                          CColumnList(values[3].data())};
};

TEST(StaveZoneScan, TallStrokesBecomePiecesAndTheRestStaysOut) {
  Page page;
  // A clef-like stroke through the stave and beyond it, with a speck in
  // its columns above the stave, shorter than half a line gap.
  page.Box(200, 270, 207, 400);
  page.Box(200, 230, 207, 236);
  // A stroke wholly inside an exclusion box.
  page.Box(600, 280, 607, 390);
  // A natural-like pair of strokes between the lines, the right one lower.
  page.Box(800, 305, 803, 360);
  page.Box(814, 322, 817, 377);
  page.Encode();
  const std::vector<TShortRect> upper = {[] {
    TShortRect r;
    r.Set(590, 250, 620, 420);
    return r;
  }()};
  TScanLists lists;
  const CStaveZoneScan scan(page.engine->RunImage(), page.stave, page.engine->Unit());
  ASSERT_EQ(scan.ScanStaveZone(WholeZone(), upper, {}, lists.result, lists.bands), 1);
  std::vector<TShortRect> pieces;
  for (int i = 0; i < lists.result.Count(); ++i) pieces.push_back(PieceRect(lists.result.Get(i)));
  // Sorted by x: the clef stroke, then the natural's two strokes.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_LE(pieces[0].left, 200);
  EXPECT_GE(pieces[0].right, 207);
  EXPECT_NEAR(pieces[0].top, 270, 2);
  EXPECT_NEAR(pieces[0].bottom, 400, 2);
  for (const TShortRect& piece : pieces) {
    SCOPED_TRACE(piece.left);
    // Neither the speck nor the excluded stroke nor the bare staff lines.
    EXPECT_FALSE(piece.top < 240 && piece.bottom < 250);
    EXPECT_FALSE(piece.left < 607 && piece.right > 600);
    EXPECT_TRUE(piece.right <= 220 || piece.left >= 780) << piece.right;
  }
  // The natural's right stroke lies lower than its left one.
  EXPECT_GT(pieces[2].left, pieces[1].right);
  EXPECT_GT(pieces[2].top, pieces[1].top + Page::kGap / 2);
  EXPECT_GT(pieces[2].bottom, pieces[1].bottom + Page::kGap / 2);
}

TEST(StaveZoneScan, AZoneWithoutABandAboveGivesNothing) {
  Page page;
  page.Box(200, 270, 207, 400);
  page.Encode();
  TStaveZone zone = WholeZone();
  zone.above.Set(Page::kLeft, 100, Page::kLeft, 300);
  TScanLists lists;
  lists.result.Append({1, 2, 3, 4});
  const CStaveZoneScan scan(page.engine->RunImage(), page.stave, page.engine->Unit());
  EXPECT_EQ(scan.ScanStaveZone(zone, {}, {}, lists.result, lists.bands), 0);
  EXPECT_EQ(lists.result.Count(), 0);
}

TEST(StaveZoneScan, BandListsMergeInColumnOrder) {
  Page page;
  page.Encode();
  TScanLists lists;
  // u = 4 at 300 dpi: entries are widened by u/2 on the left and u in all;
  // one starting within u/2 of the last one's end - u joins it.
  lists.bands[1].Append({100, 10, 40, 341});
  lists.bands[2].Append({105, 5, 8, 420});
  lists.bands[0].Append({105, 3, 80, 250});
  lists.bands[0].Append({200, 6, 20, 250});
  const CStaveZoneScan scan(page.engine->RunImage(), page.stave, page.engine->Unit());
  ASSERT_EQ(scan.MergeColumnRuns(lists.result, lists.bands), 2);
  const TColumnEntry first = lists.result.Get(0), second = lists.result.Get(1);
  EXPECT_EQ(first.x, 98);
  EXPECT_EQ(first.width, 14);
  // The largest quarter of a highest count, at least 2u.
  EXPECT_EQ(first.value, 20);
  EXPECT_EQ(first.y, 341);
  EXPECT_EQ(second.x, 198);
  EXPECT_EQ(second.width, 10);
  EXPECT_EQ(second.value, 8);
}

TEST(StaveZoneScan, TheColumnListStopsAtItsCapacity) {
  std::array<int16_t, CColumnList::kMostValues> values{};
  CColumnList list(values.data());
  list.Clear();
  int appended = 0;
  while (list.Append({static_cast<int16_t>(appended), 1, 1, 1})) ++appended;
  EXPECT_EQ(appended, (CColumnList::kMostValues - CColumnList::kFirstEntry) / 4);
  EXPECT_EQ(values[0], CColumnList::kFirstEntry + 4 * appended);
  EXPECT_FALSE(list.Insert(0, {}));
  list.Remove(0);
  EXPECT_EQ(list.Get(0).x, 1);
  EXPECT_TRUE(list.Insert(0, {7, 1, 1, 1}));
  EXPECT_EQ(list.Get(0).x, 7);
  EXPECT_EQ(list.Get(1).x, 1);
}

}  // namespace
}  // namespace nv
