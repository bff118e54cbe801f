// The arpeggio collector: pieces of one wavy line joined, the segment
// limit, and which chord a segment belongs to.
#include "recognition/staffsigns/arpeggio_collector.h"

#include <gtest/gtest.h>

#include "recognition/freesymbols/note_test_page.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/bilevel_test_page.h"

namespace nv {
namespace {

TShortRect ChordBox(int l, int t, int r, int b) {
  TShortRect box;
  box.Set(l, t, r, b);
  return box;
}

// One collector is used throughout, so each step depends on the segments left by the steps before
// it. The counts use ASSERT, which ends the test before a segment that was not stored is read by
// index.
TEST(ArpeggioCollector, PiecesOfOneLineJoinAndTheHundredAndFirstLineIsDropped) {
  test::TNoteTestPage page;
  page.Encode();
  CArpeggioCollector collector(&page.engine->PageLocalizer());
  // Pieces 6 wide: the mean of twice the widths is 12.
  EXPECT_EQ(collector.AddSegment(400, 300, 406, 340, 0), 1);
  // The rows run from 340 to 350, a gap of 10 against the join width of 12.
  EXPECT_EQ(collector.AddSegment(401, 350, 407, 390, 0), 1);  // below it, 10 rows apart
  EXPECT_EQ(collector.AddSegment(400, 250, 406, 289, 0), 1);  // above it, 11 rows apart
  ASSERT_EQ(collector.GetCount(), 1);
  EXPECT_EQ(collector.Segment(0).top, 250);
  EXPECT_EQ(collector.Segment(0).bottom, 390);
  // The piece added second reached column 407, yet the right edge reads 406: joining extends the
  // rows but does not take the union of the columns.
  EXPECT_EQ(collector.Segment(0).right, 406);
  // The joined line now ends at row 390, so a piece from row 410 is 20 rows off, more than the 12
  // allowed.
  EXPECT_EQ(collector.AddSegment(400, 410, 406, 450, 0), 1);  // 20 rows below: a line of its own
  // Only one row below the first line's end, but 24 columns right of it, so closeness in rows
  // alone does not join.
  EXPECT_EQ(collector.AddSegment(430, 391, 436, 420, 0), 1);  // beside it: another
  EXPECT_EQ(collector.GetCount(), 3);
  // Three segments exist already, hence the start at 3. The grid leaves 14 columns and 60 rows
  // between pieces, both above 12, so each one adds a segment.
  for (int i = 3; i < CArpeggioCollector::kMostSegments; ++i)
    EXPECT_EQ(collector.AddSegment(500 + 20 * (i % 20), 100 * (i / 20), 506 + 20 * (i % 20),
                                   100 * (i / 20) + 40, 0),
              1);
  ASSERT_EQ(collector.GetCount(), CArpeggioCollector::kMostSegments);
  // With the collector full, a piece that joins nothing is refused with 0.
  EXPECT_EQ(collector.AddSegment(50, 50, 56, 90, 0), 0);
  // The limit holds for new segments only: 455 is 5 rows below the second line's end at 450, so
  // that line grows to 480.
  EXPECT_EQ(collector.AddSegment(400, 455, 406, 480, 0), 1);  // still joins the second line
  EXPECT_EQ(collector.Segment(1).bottom, 480);
}

TEST(ArpeggioCollector, ASegmentBelongsToTheChordJustRightOfIt) {
  test::TNoteTestPage page;
  page.Encode();
  CArpeggioCollector collector(&page.engine->PageLocalizer());
  collector.AddSegment(400, 300, 406, 380, 0);  // the mean of twice the widths: 12
  struct Case {
    const char* what;
    int stave;
    TShortRect chord;
    bool found;
  };
  // The segment's right edge is 406. A chord from 410 is 4 columns away, one from 424 is 18,
  // beyond the 12. In rows, ending at 299 misses the segment's top at 300, while starting at 380,
  // its bottom, still counts.
  const Case cases[] = {
      {"a chord just right of it", 0, ChordBox(410, 320, 440, 360), true},
      {"a chord of another stave", 1, ChordBox(410, 320, 440, 360), false},
      {"a chord 18 columns right of it", 0, ChordBox(424, 320, 450, 360), false},
      {"a chord reaching round it", 0, ChordBox(395, 320, 405, 360), false},
      {"a chord above it", 0, ChordBox(410, 250, 440, 299), false},
      {"a chord touching its bottom", 0, ChordBox(410, 380, 440, 400), true},
  };
  for (const Case& c : cases) {
    TShortRect segment;
    int index = -1;
    EXPECT_EQ(collector.FindForChord(c.stave, c.chord, &segment, &index) == 1, c.found) << c.what;
    if (c.found) EXPECT_EQ(segment.left, 400) << c.what;
  }
}

TEST(ArpeggioCollector, ALineReachingIntoTheNextStaveCoversBoth) {
  test::TNoteTestPage page;
  page.Encode();
  TStaveTable table;
  table.count = 2;
  table.records[0] = test::LevelStave(3, 100, 1100, 300, 20, 15);  // lines 300..380
  table.records[1] = test::LevelStave(3, 100, 1100, 500, 20, 15);  // lines 500..580
  TStaveTable* address = &table;
  TStaveTableRef staves(&address);
  CLocPageLocalizer localizer(page.engine->RunImage(), staves, *page.engine);
  localizer.GetStave(0);
  localizer.GetStave(1);
  struct Case {
    const char* what;
    int top, bottom, stave;
    int first, last;
  };
  // The stave passed in is only the starting point: top 370 lies above the upper stave's last line
  // at 380, so the first stave becomes 0. Ends at 490 or 390 stay in the gap between the staves
  // and add nothing.
  const Case cases[] = {
      {"inside the lower stave", 490, 590, 1, 1, 1},
      {"up past the bottom line of the stave above", 370, 590, 1, 0, 1},
      {"down past the top line of the stave below", 290, 510, 0, 0, 1},
      {"inside the upper stave", 290, 390, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CArpeggioCollector collector(&localizer);
    collector.AddSegment(400, c.top, 406, c.bottom, c.stave);
    EXPECT_EQ(collector.FirstStave(0), c.first) << c.what;
    EXPECT_EQ(collector.LastStave(0), c.last) << c.what;
  }
}

TEST(ArpeggioCollector, LinesOfTwoSystemsStayApart) {
  // Two systems of two staves each, the gap between them like the gap
  // between the staves of one system.
  test::TNoteTestPage page;
  page.Encode();
  TStaveTable table;
  table.count = 4;
  const int tops[] = {100, 260, 440, 600};
  for (int n = 0; n < 4; ++n) table.records[n] = test::LevelStave(3, 100, 1100, tops[n], 20, 15);
  // The flag sits on the upper stave of each pair. Stave 1 lacks it, which ends the first system
  // there.
  table.records[0].systemFlags |= recognition::kJoinedToNext;
  table.records[2].systemFlags |= recognition::kJoinedToNext;
  TStaveTable* address = &table;
  TStaveTableRef staves(&address);
  CLocPageLocalizer localizer(page.engine->RunImage(), staves, *page.engine);
  for (int n = 0; n < 4; ++n) localizer.GetStave(n);
  // Pieces 10 wide: the join width is 20; each second piece starts 12 rows
  // below the first.
  CArpeggioCollector oneSystem(&localizer);
  oneSystem.AddSegment(400, 90, 410, 250, 0);
  oneSystem.AddSegment(400, 262, 410, 350, 1);
  ASSERT_EQ(oneSystem.GetCount(), 1);
  EXPECT_EQ(oneSystem.FirstStave(0), 0);
  EXPECT_EQ(oneSystem.LastStave(0), 1);
  CArpeggioCollector twoSystems(&localizer);
  // The gap is again 12 rows, from 360 to 372, and within the join width of 20. Only the system
  // boundary between staves 1 and 2 keeps these pieces apart.
  twoSystems.AddSegment(400, 90, 410, 360, 1);
  twoSystems.AddSegment(400, 372, 410, 690, 2);
  ASSERT_EQ(twoSystems.GetCount(), 2);
  EXPECT_EQ(twoSystems.Segment(0).bottom, 360);
  EXPECT_EQ(twoSystems.FirstStave(1), 2);
  EXPECT_EQ(twoSystems.LastStave(1), 3);
}

}  // namespace
}  // namespace nv
