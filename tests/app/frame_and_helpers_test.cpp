/*
 * Checks small helpers of the main window with tables of inputs and expected results: captions,
 * splitter and cascade geometry, length conversion, paper sizes, custom colours and status bar
 * texts. Most are plain functions whose result depends on the arguments alone. The custom colours
 * and the status icons carry state from call to call, so the order of the steps in their tests
 * matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/frame_layout.h"
#include "app/shell_helpers.h"
#include "app/status_panes.h"

namespace {

// The limit of 515 characters covers title and number, not the suffix, which is appended whole
// even after a cut title. Number 0 adds nothing. A number that does not fit is dropped entirely:
// 513 characters plus ":12" would make 516.
TEST(FrameCaption, TitleNumberAndSuffix) {
  const std::string long520(520, 'a');
  const std::string long513(513, 'b');
  const struct {
    std::string title;
    int number;
    std::string suffix;
    std::string caption;
  } cases[] = {
      {"Title", 0, "", "Title"},
      {"Title", 1, "", "Title:1"},
      {"Title", 2, "", "Title:2"},
      {"Song", 2, nv::FrameTitleSuffix("Piano"), "Song:2 : Piano"},
      {"Song", 0, nv::FrameTitleSuffix(""), "Song"},
      // Cut to 515 characters; no room left for the number.
      {long520, 2, "", std::string(515, 'a')},
      // The number only when it still fits: 513 + ":2" = 515.
      {long513, 2, "", long513 + ":2"},
      {long513, 12, "", long513},
      {long520, 1, " : x", std::string(515, 'a') + " : x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nv::BuildFrameCaption(c.title, c.number, c.suffix), c.caption)
        << c.title.size() << " " << c.number;
}

TEST(SplitterRows, TopRowKeepsHalfTheHeight) {
  // The results match (height - scrollBar - 10) / 2 rounded down, with a minimum of 20: (500 - 17
  // - 10) / 2 gives 236, while a height of 60 would give 16 and is raised to 20.
  const struct {
    int height, scrollBar, top;
  } cases[] = {{500, 17, 236}, {501, 17, 237}, {100, 17, 36}, {60, 17, 20}, {0, 17, 20}};
  for (const auto& c : cases)
    EXPECT_EQ(nv::SplitterTopRowHeight(c.height, c.scrollBar), c.top) << c.height;
}

// Windows cascade one step apart at two thirds of the area and start
// again at the top left before one would reach past it.
TEST(CascadedWindows, TwoThirdsOfTheAreaStepByStepInside) {
  // An area of 900 by 600 gives windows of 600 by 400. At index 10 the bottom edge is 200 + 400 =
  // 600, exactly the area's height; index 11 would reach 620 and so starts again. An empty area
  // must still give a rectangle.
  const struct {
    int index, width, height, step;
    CRect rect;
  } cases[] = {
      {0, 900, 600, 20, {0, 0, 600, 400}},
      {3, 900, 600, 20, {60, 60, 660, 460}},
      {10, 900, 600, 20, {200, 200, 800, 600}},  // the last that fits
      {11, 900, 600, 20, {0, 0, 600, 400}},
      {2, 30, 30, 20, {0, 0, 20, 20}},  // no room for a step
      {5, 0, 0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nv::CascadedChildRect(c.index, c.width, c.height, c.step), c.rect) << c.index;
}

TEST(ShellHelpers, ConvertLength) {
  // The resolution counts pixels per unit on the other side of the conversion: 300 pixels at 300
  // are one inch, and half a metre at 1000 is 500 pixels. An unknown unit gives 0.
  const struct {
    double value;
    int from, to;
    double resolution, result;
  } cases[] = {
      {300, nv::kUnitPixels, nv::kUnitInches, 300, 1.0},
      {2, nv::kUnitInches, nv::kUnitMetres, 300, 0.0508},
      {1, nv::kUnitMetres, nv::kUnitInches, 300, 39.37007874015748},
      {2, nv::kUnitInches, nv::kUnitPixels, 300, 600},
      {0.5, nv::kUnitMetres, nv::kUnitPixels, 1000, 500},
      {600, nv::kUnitPixels, nv::kUnitMetres, 300, 2},
      {7, nv::kUnitInches, nv::kUnitInches, 300, 7},
      {7, 3, nv::kUnitInches, 300, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(nv::ConvertLength(c.value, c.from, c.to, c.resolution), c.result, 1e-12)
        << c.from << "->" << c.to;
}

TEST(ShellHelpers, PaperSizes) {
  const double sizes[4][2] = {{8.5, 11}, {8.284, 11.716}, {8.5, 14}, {8.5, 11}};
  for (int code = 0; code < 4; ++code) {
    EXPECT_EQ(nv::GetPaperWidthInches(code), sizes[code][0]);
    EXPECT_EQ(nv::GetPaperHeightInches(code), sizes[code][1]);
  }
}

TEST(CustomColors, SeventeenthColourOverwritesTheFirst) {
  nv::TCustomColors colors = nv::DefaultCustomColors();
  EXPECT_EQ(colors[0], 0xF0FFFFu);
  EXPECT_EQ(colors[6], 0xF0F0F0u);
  EXPECT_EQ(colors[7], nv::kNoCustomColor);
  // Present already: nothing changes.
  nv::AddCustomColor(colors, 0xFFF0F0);
  EXPECT_EQ(colors, nv::DefaultCustomColors());
  // Seven of the sixteen slots are filled at the start, so these nine colours take slots 7 to 15
  // in order and leave none free for the next one.
  for (uint32_t c = 1; c <= 9; ++c) nv::AddCustomColor(colors, c);
  EXPECT_EQ(colors[7], 1u);
  EXPECT_EQ(colors[15], 9u);
  nv::AddCustomColor(colors, 0x123456);
  EXPECT_EQ(colors[0], 0x123456u);
  EXPECT_EQ(colors[1], 0xFFF0F0u);
}

TEST(StatusPanes, PositionTextByPageUnits) {
  // One inch is 9144 units and one centimetre 3600. The sign of a distance is dropped, so -4572
  // shows as 0.50, and an unknown page unit gives an empty text.
  const struct {
    int32_t dx, dy;
    int units;
    const char* text;
  } cases[] = {
      {9144, 18288, 0, " 1.00,2.00 inches"},
      {-4572, 0, 0, " 0.50,0.00 inches"},
      {3600, 36000, 1, " 1.0,10.0 cm"},
      {3600, 36000, 2, ""},
      {3600, 36000, -1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(nv::FormatPositionStatus(c.dx, c.dy, c.units), c.text);
  // 99.2 shows as 100 rather than the nearer 99, and the number is padded to three places.
  EXPECT_EQ(nv::FormatZoomStatus(99.2), "100%");
  EXPECT_EQ(nv::FormatZoomStatus(8.0), "  8%");
}

TEST(StatusPanes, IconStatesFollowModeAndEnabling) {
  nv::CStatusIcons icons;
  for (int p = 0; p < nv::kIconPaneCount; ++p) EXPECT_EQ(icons.GetState(p), 3);
  icons.SetPagingMode(2);
  icons.SetEnabled({true, true, true, true, false});
  // State 0 is idle, 1 hovered, 2 the current paging mode and 3 disabled. Mode 2 belongs to pane 3
  // and mode 0 to pane 1.
  const int expected[] = {0, 0, 0, 2, 3};
  for (int p = 0; p < nv::kIconPaneCount; ++p) EXPECT_EQ(icons.GetState(p), expected[p]) << p;
  icons.SetHover(1);
  EXPECT_EQ(icons.GetState(1), 1);
  EXPECT_EQ(icons.GetState(3), 2);
  // Moving the hover to a disabled pane still takes it away from pane 1.
  icons.SetHover(4);  // disabled: no hover
  EXPECT_EQ(icons.GetState(4), 3);
  EXPECT_EQ(icons.GetState(1), 0);
  icons.SetPagingMode(0);
  icons.Update();
  EXPECT_EQ(icons.GetState(1), 2);
  EXPECT_EQ(icons.GetState(3), 0);
  EXPECT_EQ(nv::CStatusIcons::IconId(4, 3), 40919u);
}

}  // namespace
