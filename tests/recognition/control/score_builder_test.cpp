// The score builder's page structure on stave tables the tests fill: scales,
// shown staves, staff distances and margins, bar splits, cursors.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "recognition/control/score_builder_test_support.h"

namespace nv {
namespace {

using test::BuilderFixture;
using test::Stave;

// Checks the two unit conversions later expectations rely on: pixels to page units at the page's
// resolution, and a y inside a staff to a fixed-point staff position.
TEST(ScoreBuilderScale, PixelsAndStaffSteps) {
  test::CTestDocument document;
  CScore score;
  score.SetDocument(&document);
  CScoreBuilder builder(&score, {});
  builder.BeginPart();
  // The resolution of 300 given here sets the scale for ToUnits: 300 pixels make 9144 units, so
  // one pixel is 30.48 and is cut to 30. Expected values elsewhere therefore go through ToUnits on
  // the whole distance, because multiplying 30 by a pixel count would drift.
  builder.BeginPage("page.tif", 1, TPageFormat{}, 300);
  EXPECT_EQ(builder.ToUnits(300), 9144);
  EXPECT_EQ(builder.ToUnits(1), 30);  // truncated

  TBuilderStaff staff;
  staff.rect = {100, 200, 900, 240};  // 40 pixels high: k = 51
  EXPECT_EQ(staff.GetVerticalPosition(240), 0x800000);
  // Positions grow upwards from the staff's bottom edge: 40 pixels times 51 is 2040. The middle at
  // y 220 gives 20 * 51 = 1020, and 1020 >> 8 is 3, not 4, because the truncated factor leaves it
  // just short of 1024.
  EXPECT_EQ(staff.GetVerticalPosition(200), 0x800000 + 2040);
  // Shifted by 8, the middle line is the middle line step of a position word.
  EXPECT_EQ(*staff.GetVerticalPosition(220) >> 8, 0x8000 + 3);
  staff.rect.top = staff.rect.bottom;
  // A staff of zero height has no scale to divide by, so the result is an empty optional. Callers
  // have to test it before dereferencing.
  EXPECT_FALSE(staff.GetVerticalPosition(220).has_value());
}

// A bar maps x to a position from 0 to 0x8000 over the width left after the signs at its start.
// The cases cover no signs, some signs, and signs that take up the whole bar or more.
TEST(ScoreBuilderScale, PositionFromXWhenSignsFillTheBar) {
  test::CTestDocument document;
  CScore score;
  score.SetDocument(&document);
  score.AddPart(new CPart(document.GetIdCounter().NewId()));
  CPart& part = *score.GetParts()[0];
  part.AttachWithOneStaffAndBar(&score);
  CSystem& bar = *part.GetSystemManager()->GetSystem(0);
  CMeasure& measure = *bar.GetMeasure(0);
  bar.SetWidth(10000);
  struct Case {
    // With width 10000 and content offset 2000, x 6000 is 4000 into the remaining 8000, so 4000 *
    // 0x8000 / 8000 = 0x4000. An x before the content goes negative: -1000 gives -4096. Once the
    // content offset reaches or passes the width nothing remains to divide by, and the result is
    // the bar end, 0x8000, whatever the x.
    int32_t content, offset, position;
  } cases[] = {
      {0, 5000, 0x4000},   {2000, 2000, 0},        {2000, 6000, 0x4000},
      {2000, 1000, -4096}, {10000, 10000, 0x8000}, {12000, 500, 0x8000},
  };
  for (const Case& c : cases) {
    bar.SetContentOffset(c.content);
    EXPECT_EQ(measure.PositionFromX(c.offset), c.position) << c.content << " " << c.offset;
  }
}

// Which of five staves a system of three shows, by the part-linking option.
TEST(ScoreBuilderSystems, ThreeStavesAfterFive) {
  struct Case {
    int32_t linking;
    // Linking 1 matches the short system to the part's staves from the top, linking 0 from the
    // bottom.
    std::vector<bool> shown;
  } cases[] = {{1, {true, true, true, false, false}}, {0, {false, false, true, true, true}}};
  for (const Case& c : cases) {
    BuilderFixture f(c.linking);
    // The third argument tells whether the system goes on with the next stave, so the false at 900
    // and at 1600 cuts the eight staves into systems of five and three.
    f.Build({Stave(100, 5, true), Stave(300, 5, true), Stave(500, 5, true), Stave(700, 5, true),
             Stave(900, 5, false), Stave(1200, 5, true), Stave(1400, 5, true),
             Stave(1600, 5, false)});
    CSystemManager& manager = *f.Part().GetSystemManager();
    ASSERT_EQ(manager.GetStaffCount(), 5);
    // A fatal check, because the next line indexes the second entry.
    ASSERT_EQ(f.builder->GetLineFirstBars().size(), 2u);
    CSystem* second = f.builder->GetLineFirstBars()[1];
    std::vector<bool> shown;
    // The short system still has a measure for each of the part's five staves; the ones it lacks
    // are hidden, not missing.
    for (int i = 0; i < 5; ++i) shown.push_back(second->GetMeasure(i)->IsShown());
    EXPECT_EQ(shown, c.shown) << "linking " << c.linking;
    // The cursor's second staff of the short system is the second shown one.
    ASSERT_TRUE(f.builder->SeekStaffByIndex(0, 6));
    int32_t offset = 0;
    CMeasure* measure = f.builder->FindMeasureAt(0, f.builder->ToUnits(400), &offset);
    ASSERT_NE(measure, nullptr);
    // Stave 6 is counted from zero over the whole page, so it follows the five of the first system
    // and is the second of the next one. With linking 0 the shown staves are 2, 3 and 4, which
    // makes the second one 3.
    EXPECT_EQ(measure->GetStaff()->GetIndex(), c.linking == 1 ? 1 : 3);
    const TBuilderStatistics& stats = f.builder->GetStatistics();
    EXPECT_EQ(stats.systems, 2);
    EXPECT_EQ(stats.largest, 5);
    EXPECT_EQ(stats.smallest, 3);
    EXPECT_EQ(stats.smallestCount, 1);
    EXPECT_EQ(stats.smallestPage, 1);
  }
}

TEST(ScoreBuilderSystems, BarGeometryAndStaffConnections) {
  BuilderFixture f;
  TStaveRecord upper = Stave(300, 5, true), lower = Stave(500, 5, false);
  // Each link is stated on both staves, to the next on the upper and to the previous on the lower.
  // Barline connection and brace are separate flags.
  upper.connectionFlags = recognition::kConnectedToNext;
  lower.connectionFlags = recognition::kConnectedToPrevious;
  upper.braceFlags = recognition::kConnectedToNext;
  lower.braceFlags = recognition::kConnectedToPrevious;
  upper.samples[0].x = 150;  // the system starts at the smaller left
  f.Build({upper, lower});
  CSystem& bar = *f.builder->GetLineFirstBars()[0];
  // Width from the last stave's samples 200..2300; left 150 px = 4572.
  EXPECT_EQ(bar.GetStoredWidth(), f.builder->ToUnits(2100));
  CMeasure& top = *bar.GetMeasure(0);
  // The line distance comes from the converted staff height divided by four: 20 pixels are 609
  // units, which gives 152.
  EXPECT_EQ(top.GetParam(CMeasure::kParamLineDistance), f.builder->ToUnits(5 * 4) / 4);
  EXPECT_EQ(top.GetRecogRect(), (CRecogRect{150, 300, 2300, 320, 0}));
  const CSystemManager& manager = *f.Part().GetSystemManager();
  // The mask drops unrelated bits. Both staves share 0x100; the upper one has 0x200 and 0x002
  // where the lower one has 0x400 and 0x004.
  EXPECT_EQ(manager.GetStaff(0)->GetBracketing() & 0x706u, 0x302u);  // brace first, barline on down
  EXPECT_EQ(manager.GetStaff(1)->GetBracketing() & 0x706u,
            0x504u);  // brace last, barline from above
  // After the page: the left margin is the system's left edge.
  f.builder->EndPage();
  // The only system on the page defines the left margin, so no indent is left over for it.
  EXPECT_EQ(bar.GetParam(CSystem::kParamLeftIndent), 0);
  EXPECT_EQ(bar.GetParam(CSystem::kParamVerticalOffset), 2286 - 4572);
  EXPECT_EQ(f.Part().GetPageFormats().GetRecognizedPages().back().leftMargin, 4572);
}

// Follows vertical space from the builder's first pass, where distances are raw, to EndPage, which
// moves part of the outer space into the page margins.
TEST(ScoreBuilderDistances, SpacesOverlapAndMargins) {
  BuilderFixture f;
  // First staff 3 inches (900 px) down; the second line's staff reaches 10 px
  // into the first line's.
  f.Build({Stave(900, 20, false), Stave(970, 20, false), Stave(1200, 20, false)});
  const auto& bars = f.builder->GetLineFirstBars();
  ASSERT_EQ(bars.size(), 3u);
  CMeasure& first = *bars[0]->GetMeasure(0);
  CMeasure& second = *bars[1]->GetMeasure(0);
  CMeasure& third = *bars[2]->GetMeasure(0);
  EXPECT_EQ(first.GetParam(CMeasure::kParamTopDistance), 27432);
  // The first staff spans 900 to 980 and the second starts at 970, so the gap is -10 pixels. A
  // negative gap is kept as overlap on the lower line, and both neighbouring distances stay 0.
  EXPECT_EQ(bars[1]->GetStaffOverlap(), f.builder->ToUnits(-10));
  EXPECT_EQ(second.GetParam(CMeasure::kParamTopDistance), 0);
  EXPECT_EQ(first.GetParam(CMeasure::kParamBottomDistance), 0);
  EXPECT_EQ(bars[2]->GetStaffOverlap(), 0);
  // The gap from 1050 to 1200 is 150 pixels, or 4572 units, shared equally: 2286 below the second
  // staff and 2286 above the third.
  EXPECT_EQ(third.GetParam(CMeasure::kParamTopDistance), f.builder->ToUnits(150) / 2);
  EXPECT_EQ(second.GetParam(CMeasure::kParamBottomDistance), f.builder->ToUnits(150) / 2);
  // The last staff gets everything down to the page's bottom edge, 100584 units or 11 inches,
  // measured from its own bottom at 1280 pixels.
  EXPECT_EQ(third.GetParam(CMeasure::kParamBottomDistance), 100584 - f.builder->ToUnits(1280));

  f.builder->EndPage();
  const TPageFormat& page = f.Part().GetPageFormats().GetRecognizedPages().back();
  EXPECT_EQ(page.name, "Recognized page 1");
  EXPECT_EQ(page.topMargin, 6858);
  // The margin is taken out of the first staff's distance, so margin plus distance still add up to
  // the original 27432. Reading this value before EndPage gives the full distance instead.
  EXPECT_EQ(first.GetParam(CMeasure::kParamTopDistance), 27432 - 6858);
  EXPECT_EQ(page.bottomMargin, 6858);
  // Ending a page returns the builder to the state in which a part is open and another page may
  // begin.
  EXPECT_EQ(f.builder->GetState(), CScoreBuilder::kPartBegun);
  EXPECT_EQ(f.builder->GetStatistics().pagesEnded, 1);
}

TEST(ScoreBuilderBarlines, SplitsOnlyAwayFromBarEnds) {
  BuilderFixture f;
  f.Build({Stave(300, 10, false)});  // 40 px high: no split within 20 px (600 units)
  ASSERT_TRUE(f.builder->SeekStaffByIndex(0, 0));
  CSystemManager& manager = *f.Part().GetSystemManager();
  CSystem& bar = *manager.GetSystem(0);
  const int32_t width = bar.GetStoredWidth();
  // The x is in pixels from the system's left edge. Closer than half the staff height to a bar
  // end, the call returns the barline already there and adds no bar.
  EXPECT_EQ(f.builder->InsertBarline(0, 19), bar.GetBarline(true));
  EXPECT_EQ(f.builder->InsertBarline(0, 2100 - 19), bar.GetBarline(false));
  EXPECT_EQ(manager.GetSystemCount(), 1);

  // Taken before the split, since afterwards this barline belongs to the new bar and the old bar
  // ends elsewhere.
  CBarlineChunk* end = bar.GetBarline(false);
  CBarlineChunk* split = f.builder->InsertBarline(0, 700);
  ASSERT_EQ(manager.GetSystemCount(), 2);
  CSystem& added = *manager.GetSystem(1);
  EXPECT_EQ(split, added.GetBarline(true));
  EXPECT_EQ(added.GetBarline(false), end);  // the line's end barline stays at the end
  EXPECT_EQ(bar.GetStoredWidth(), f.builder->ToUnits(700));
  EXPECT_EQ(added.GetStoredWidth(), width - f.builder->ToUnits(700));
  EXPECT_TRUE(added.GetMeasure(0)->IsShown());
  EXPECT_EQ(added.GetMeasure(0)->GetParam(CMeasure::kParamLineDistance),
            bar.GetMeasure(0)->GetParam(CMeasure::kParamLineDistance));
  // The recognised rectangle is divided in proportion to the unit widths: 2100 * 21336 / 64008 is
  // 700, and the staff's left edge at 200 puts the cut at 900. Both halves share that edge, so no
  // gap opens between them.
  const int32_t cut = 200 + 2100 * f.builder->ToUnits(700) / width;
  EXPECT_EQ(bar.GetMeasure(0)->GetRecogRect().right, cut);
  EXPECT_EQ(added.GetMeasure(0)->GetRecogRect().left, cut);
  // The next bar is found past the first one.
  int32_t offset = 0;
  EXPECT_EQ(f.builder->FindBarAt(0, f.builder->ToUnits(800), &offset), &added);
  // The offset is counted from the start of the bar that was found, not from the start of the
  // line.
  EXPECT_EQ(offset, f.builder->ToUnits(800) - f.builder->ToUnits(700));
}

TEST(ScoreBuilderCursors, SeeksAndSearchesByY) {
  BuilderFixture f;
  f.Build({Stave(100, 10, true), Stave(250, 10, false), Stave(600, 10, false)});
  CScoreBuilder& b = *f.builder;
  // The builder counts lines here, while the system manager's count in the barline test rises with
  // each bar split off.
  EXPECT_EQ(b.GetSystemCount(), 2);
  EXPECT_EQ(b.GetTotalStaffCount(), 3);
  EXPECT_TRUE(b.SeekSystem(0, 0));
  // Seeking a system leaves the cursor before its first staff, so the first step to the next index
  // lands on staff 0.
  EXPECT_EQ(b.GetCursorStaffIndex(0), -1);
  EXPECT_TRUE(b.SeekStaff(0, CScoreBuilder::kNextIndex));
  EXPECT_TRUE(b.SeekStaff(0, CScoreBuilder::kNextIndex));
  EXPECT_EQ(b.GetCursorStaveIndex(0), 1);
  // Stepping past the last staff of the system fails and clears the staff index; it does not run
  // on into the next system.
  EXPECT_FALSE(b.SeekStaff(0, CScoreBuilder::kNextIndex));
  EXPECT_EQ(b.GetCursorStaffIndex(0), -1);
  EXPECT_TRUE(b.SeekSystem(0, CScoreBuilder::kNextIndex));
  EXPECT_FALSE(b.SeekSystem(0, CScoreBuilder::kNextIndex));
  EXPECT_EQ(b.GetCursorSystem(0), nullptr);
  b.CopyCursor(0, 1);
  EXPECT_EQ(b.GetCursorSystem(1), nullptr);

  struct Case {
    int which;  // 0 near y, 1 near rect, 2 containing y, 3 containing rect
    int32_t y;
    bool found;
    int stave;
  } cases[] = {
      {0, 0, true, 0},   {0, 300, true, 1},  {0, 10000, true, 2}, {1, 90, true, 0},
      {1, 200, true, 1}, {1, 5000, true, 2}, {2, 100, false, -1}, {2, 200, true, 0},
      {2, 700, true, 2}, {3, 50, true, 0},   {3, 200, false, -1}, {3, 500, true, 2},
  };
  for (const Case& c : cases) {
    // Starts each case from a clean cursor, so no stave found by the case before can affect the
    // result.
    b.ResetCursor(2);
    const bool found = c.which == 0   ? b.SeekStaffNearY(2, c.y)
                       : c.which == 1 ? b.SeekStaffNearRect(2, c.y)
                       : c.which == 2 ? b.SeekStaffContainingY(2, c.y)
                                      : b.SeekStaffContainingRect(2, c.y);
    EXPECT_EQ(found, c.found) << c.which << " y " << c.y;
    if (c.found) EXPECT_EQ(b.GetCursorStaveIndex(2), c.stave) << c.which << " y " << c.y;
  }
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

// The drawn page through page preparation and the builder: a grand staff
// and two single staves become three lines, each split at its barline.
TEST(ScoreBuilderDrawnPage, PreparedPageBecomesThreeLines) {
  TImagePtr page = test::DrawBuilderPage();
  CRecogEngine engine;
  ASSERT_TRUE(test::PreparePage(engine, page.get()));
  const TStaveTable& table = *engine.StaveTable();
  // The line and staff counts below hold only if preparation finds exactly these four staves; on
  // failure the message lists what it did find.
  ASSERT_EQ(table.count, 4) << test::DescribeStaves(table);
  BuilderFixture f;
  test::BuildDrawnPage(*f.builder, table);
  const CSystemManager& manager = *f.Part().GetSystemManager();
  EXPECT_EQ(manager.GetStaffCount(), 2);
  ASSERT_EQ(f.builder->GetLineFirstBars().size(), 3u) << test::DescribeStaves(table);
  // Three lines, each split once, make six bars, while the list of first bars keeps one entry per
  // line.
  EXPECT_EQ(manager.GetSystemCount(), 6);
  EXPECT_EQ(f.builder->GetStatistics().largest, 2);
  EXPECT_EQ(f.builder->GetStatistics().smallest, 1);
  EXPECT_EQ(f.builder->GetStatistics().smallestCount, 2);
  // The single staves show the top staff of the part (part linking 1).
  EXPECT_TRUE(f.builder->GetLineFirstBars()[1]->GetMeasure(0)->IsShown());
  EXPECT_FALSE(f.builder->GetLineFirstBars()[1]->GetMeasure(1)->IsShown());
}

}  // namespace
}  // namespace nv
