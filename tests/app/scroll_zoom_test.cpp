/*
 * Checks the arithmetic behind scrolling and zooming a document view, with plain numbers and no
 * window. CScrollState turns document, window and strip sizes into a range, a unit and a position
 * for each axis, and scroll requests then move that position within the range. The zoom functions
 * limit the factor, convert it to a percentage by page unit, and decide from both which zoom
 * commands are enabled or marked. Axis 0 is horizontal and axis 1 vertical.
 */
#include "app/scroll_zoom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A range up to 32760 keeps unit 1; above that the results fit range / 32760 + 1 in whole numbers.
// So 65519 gives 1 + 1 = 2, while 65520, exactly twice 32760, already gives 3.
TEST(ScrollUnits, RangesPastSixteenBitsUseUnits) {
  const struct {
    int32_t range, unit;
  } cases[] = {{0, 1}, {32760, 1}, {32761, 2}, {65519, 2}, {65520, 3}, {69000, 3}, {1000000, 31}};
  for (const auto& c : cases) EXPECT_EQ(nv::ScrollUnitFor(c.range), c.unit) << c.range;
}

TEST(ScrollState, ALongDocumentScrollsInUnitsAndPagesByTheVisibleSize) {
  nv::CScrollState state;
  // The range is the document less the visible size: 69400 - 400 = 69000. Its unit is 3, so the
  // bar runs to 69000 / 3 = 23000.
  state.SetScrollSizes(500, 69000 + 400, 10, 10, 500, 400);
  const nv::TScrollAxis& y = state.Axis(1);
  EXPECT_EQ(y.range, 69000);
  EXPECT_EQ(y.unit, 3);
  EXPECT_EQ(y.barMax, 23000);
  // The thumb position arrives in bar units and is multiplied by the unit: 1000 * 3 = 3000. A page
  // then adds the visible 400 in document pixels, not in units.
  EXPECT_TRUE(state.Scroll(1, nv::kScrollThumbTrack, 1000));
  EXPECT_EQ(y.position, 3000);
  EXPECT_TRUE(state.Scroll(1, nv::kScrollPageDown, 0));
  EXPECT_EQ(y.position, 3400);
  EXPECT_TRUE(state.Scroll(1, nv::kScrollBottom, 0));
  EXPECT_EQ(y.position, state.GetScrollLimit(1));
  EXPECT_EQ(y.position, 69000);
  // Scroll returns whether the position changed, so a step beyond either end gives false.
  EXPECT_FALSE(state.Scroll(1, nv::kScrollLineDown, 0));
  EXPECT_TRUE(state.Scroll(1, nv::kScrollTop, 0));
  EXPECT_EQ(y.position, 0);
  EXPECT_FALSE(state.Scroll(1, nv::kScrollLineUp, 0));
}

TEST(ScrollState, ANarrowDocumentHasNoHorizontalBar) {
  nv::CScrollState state;
  state.SetScrollSizes(300, 2000, 10, 10, 500, 400);
  // 300 - 500 would be negative; the range stops at 0 and the unit stays 1.
  EXPECT_EQ(state.Axis(0).range, 0);
  EXPECT_EQ(state.Axis(0).unit, 1);
  EXPECT_FALSE(state.Axis(0).HasBar());
  EXPECT_FALSE(state.Scroll(0, nv::kScrollLineDown, 0));
  EXPECT_EQ(state.Axis(0).position, 0);
}

TEST(ScrollState, StripsStayOutOfTheVisibleSizeAndThePlaceIsKept) {
  nv::CScrollState state;
  state.SetStrips(20, 20);
  state.SetScrollSizes(2000, 2000, 10, 10, 520, 420);
  // Each strip is taken off the window size: 520 - 20 = 500 and 420 - 20 = 400.
  EXPECT_EQ(state.Axis(0).visible, 500);
  EXPECT_EQ(state.Axis(1).visible, 400);
  state.ScrollTo(700, 900);
  // A larger document keeps the place; a smaller one clamps it.
  state.SetScrollSizes(100000, 100000, 10, 10, 520, 420);
  EXPECT_EQ(state.Axis(1).unit, 4);
  EXPECT_EQ(state.Axis(0).position, 700);
  EXPECT_EQ(state.Axis(1).position, 900);
  state.SetScrollSizes(800, 1000, 10, 10, 520, 420);
  // The new limits are 800 - 500 = 300 and 1000 - 400 = 600, both below the old place of 700, 900.
  EXPECT_EQ(state.Axis(0).position, 300);
  EXPECT_EQ(state.Axis(1).position, 600);
}

TEST(Zoom, ClampedToItsLimits) {
  EXPECT_DOUBLE_EQ(nv::ClampZoom(100.0), 14.11111111111111);
  EXPECT_DOUBLE_EQ(nv::ClampZoom(0.1), 0.2160763888888889);
  EXPECT_EQ(nv::ClampZoom(nv::kMinZoom), nv::kMinZoom);
  EXPECT_EQ(nv::ClampZoom(nv::kMaxZoom), nv::kMaxZoom);
  EXPECT_EQ(nv::ClampZoom(1.5), 1.5);
}

TEST(Zoom, FourStepsDoubleOrHalve) {
  double zoom = 1.0;
  for (int i = 0; i < 4; ++i) zoom *= nv::kZoomInStep;
  // Repeated multiplication rounds a little each time, hence the tolerance. Eight steps out from
  // 2.0 halve it twice, to 0.5.
  EXPECT_NEAR(zoom, 2.0, 1e-12);
  for (int i = 0; i < 8; ++i) zoom *= nv::kZoomOutStep;
  EXPECT_NEAR(zoom, 0.5, 1e-12);
}

TEST(Zoom, PercentFactorByPageUnits) {
  // Page unit 0 gives 4.3 * 20.952 = 90.0936, unit 1 the same divided by 2.54, and unit 2 has no
  // percentage, shown as 0.
  EXPECT_NEAR(nv::ZoomPercentFactor(0, 4.3), 90.0936, 1e-9);
  EXPECT_NEAR(nv::ZoomPercentFactor(1, 4.3), 4.3 * 20.952 / 2.54, 1e-9);
  EXPECT_EQ(nv::ZoomPercentFactor(2, 4.3), 0.0);
}

TEST(Zoom, VisibleCentreInDocumentUnits) {
  // Zoom 2 (a pixel is 50 document units): pixels 100..600 across are
  // document 5000..30000.
  EXPECT_EQ(nv::VisibleCentre(100, 0, 500, 400, 2.0), CPoint(17500, 10000));
  // A zoom of 0 gives the origin instead of a division by zero.
  EXPECT_EQ(nv::VisibleCentre(0, 0, 0, 0, 0.0), CPoint());
}

TEST(ZoomCommands, LevelsEnabledWithinTheZoomLimits) {
  const double k = nv::ZoomPercentFactor(0, 4.3);  // 90.0936
  // 19.47 .. 1271.32 reachable: 20% is the lowest, 800% the highest level.
  const struct {
    uint32_t command;
    bool enabled;
  } cases[] = {{40270, false}, {40274, false}, {40275, true}, {40279, true},
               {40282, true},  {40283, false}, {40284, true}, {40285, true}};
  // 40284 has level 0, which is no percentage to hold against the limits, so it stays enabled.
  for (const auto& c : cases)
    EXPECT_EQ(nv::ZoomCommandState(c.command, 1.0, k).enabled, c.enabled) << c.command;
}

TEST(ZoomCommands, RadioMarkOnlyWhenTheShownPercentIsALevel) {
  const double k = 100.0;
  // 100%: the mark on 40279 and off elsewhere.
  EXPECT_EQ(nv::ZoomCommandState(40279, 1.0, k).radio, true);
  // The mark has three states: true sets it, false clears it, and an empty value means the
  // command's mark is not to be touched.
  EXPECT_EQ(nv::ZoomCommandState(40280, 1.0, k).radio, false);
  // 37%: no level, marks left alone.
  EXPECT_FALSE(nv::ZoomCommandState(40277, 0.37, k).radio.has_value());
  EXPECT_FALSE(nv::ZoomCommandState(40279, 0.37, k).radio.has_value());
  // The percentage is rounded up: 99.2% shows as 100%.
  EXPECT_EQ(nv::ZoomCommandState(40279, 0.992, k).radio, true);
  EXPECT_EQ(nv::ZoomLevelOfCommand(40270), 8);
  EXPECT_EQ(nv::ZoomLevelOfCommand(40283), 1600);
  EXPECT_EQ(nv::ZoomLevelOfCommand(40284), 0);
}

TEST(ZoomCommands, ZoomTargetCentresThePoint) {
  // Document x 1000 at zoom 150 is pixel 1500; half a 400-pixel window
  // to its left.
  EXPECT_EQ(nv::ZoomTargetPosition(1000, 150.0, 400), 1300);
  // The result is not limited to the document: 10 at zoom 1 is less than a pixel, and half the
  // window is still taken off, giving -200.
  EXPECT_EQ(nv::ZoomTargetPosition(10, 1.0, 400), -200);
}

}  // namespace
