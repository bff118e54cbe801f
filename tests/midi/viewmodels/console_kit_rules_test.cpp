// The console controls' arithmetic: number box, pop-up placement, thumb
// mapping and the press-and-hold clock.
#include "midi/viewmodels/console_kit_rules.h"

#include <gtest/gtest.h>

#include <vector>

// Checks the arithmetic behind the console's controls by calling it directly with numbers, so no
// window is needed. The colour, number box, popup and scroll step rules are plain functions whose
// result depends on their arguments. The thumb track and the repeat clock keep state: the track
// has its range set before it converts between pixels and positions, and the clock is started
// before its ticks are counted. The expected values sit at the edges, where rounding, limits or a
// pause change the result.
TEST(NumberBox, TextColourAndText) {
  struct Case {
    COLORREF fill;
    bool white;
  };
  // R + 2G + B: 384 is the last dark sum.
  for (const Case& c : {Case{RGB(0, 0, 0), true}, Case{RGB(128, 64, 128), true},
                        Case{RGB(129, 64, 128), false}, Case{RGB(100, 142, 0), true},
                        Case{RGB(100, 142, 1), false}, Case{RGB(255, 255, 255), false}}) {
    EXPECT_EQ(NumberBoxUsesWhiteText(c.fill), c.white) << std::hex << c.fill;
  }
  EXPECT_EQ(NumberBoxText(-1), "");
  EXPECT_EQ(NumberBoxText(0), " 1");
  EXPECT_EQ(NumberBoxText(15), "16");
}

TEST(ShiftColor, EachComponentStaysInRange) {
  // 250 + 10 would be 260, so red stops at 255 while the other two components still take the whole
  // shift.
  EXPECT_EQ(ShiftColor(RGB(250, 10, 128), 10), RGB(255, 20, 138));
  EXPECT_EQ(ShiftColor(RGB(250, 3, 128), -5), RGB(245, 0, 123));
  EXPECT_EQ(ShiftColor(RGB(1, 2, 3), -300), RGB(0, 0, 0));
}

TEST(PopupPlacement, RowsBarAndCentring) {
  TPopupRequest request;
  request.itemHeight = 14;
  request.comboTop = 400;
  request.comboBottom = 420;
  request.width = 60;
  request.workTop = 0;
  request.workBottom = 1000;

  request.itemCount = 9;
  request.selection = 0;
  // The combo's middle is (400 + 420) / 2 = 410. Less the 1-pixel frame and half of a 14-pixel
  // item, that puts the top at 402.
  TPopupPlacement nine = PlacePopup(request);
  EXPECT_EQ(nine.rows, 9);
  EXPECT_FALSE(nine.more);
  EXPECT_EQ(nine.height, 9 * 14 + 2);
  EXPECT_EQ(nine.width, 60) << "no bar";
  // The selected first item's middle lies on the combo's middle.
  EXPECT_EQ(nine.top + 1 + 7, 410);

  request.itemCount = 10;
  request.selection = 9;
  // Ten items no longer fit the nine rows, so the popup gains 11 pixels for the bar. Item 9 lands
  // on row 9 - 5 = 4, the middle one, and the top becomes 410 - 1 - 56 - 7 = 346.
  TPopupPlacement ten = PlacePopup(request);
  EXPECT_EQ(ten.rows, 9);
  EXPECT_TRUE(ten.more);
  EXPECT_EQ(ten.width, 60 + 11);
  EXPECT_EQ(ten.topIndex, 9 - 4);
  EXPECT_EQ(ten.top + 1 + (9 - 5) * 14 + 7, 410);

  request.itemCount = 3;
  request.selection = 2;
  EXPECT_EQ(PlacePopup(request).height, 3 * 14 + 2);
}

TEST(PopupPlacement, StaysInsideTheWorkArea) {
  TPopupRequest request;
  request.itemCount = 40;
  request.width = 50;
  request.workTop = 30;
  request.workBottom = 600;
  request.selection = 0;
  request.comboTop = 20;
  request.comboBottom = 38;
  // The combo's middle is 29, already above the work area, so centring the first item there would
  // put the popup's top above 30.
  EXPECT_EQ(PlacePopup(request).top, 30) << "moved down to the work area";
  request.selection = 20;
  request.comboTop = 590;
  request.comboBottom = 608;
  TPopupPlacement low = PlacePopup(request);
  EXPECT_EQ(low.top + low.height, 600) << "moved up so the bottoms meet";
}

TEST(ThumbTrack, PositionAndThumbRoundHalfUp) {
  // Track 3..103 with a 10-pixel thumb: 90 pixels of travel.
  CThumbTrack track(3, 103, 10);
  track.SetRange(0, 127);
  struct Case {
    int edge;
    int position;
  };
  for (const Case& c :
       {Case{3, 0}, Case{93, 127}, Case{4, 1}, Case{48, 64}, Case{0, 0}, Case{200, 127}}) {
    // Edges 0 and 200 lie outside the travel 3..93 and give the end positions instead of
    // extrapolating.
    EXPECT_EQ(track.PosFromThumb(c.edge), c.position) << c.edge;
  }
  // 127 * 45 / 90 = 63.5 rounds up; 90 * 1 / 127 = 0.7 rounds up.
  EXPECT_EQ(track.PosFromThumb(48), 64);
  EXPECT_EQ(track.ThumbFromPos(1), 4);
  EXPECT_EQ(track.ThumbFromPos(0), 3);
  EXPECT_EQ(track.ThumbFromPos(127), 93);
  EXPECT_EQ(track.ThumbFromPos(500), 93) << "kept in the travel";
  // More positions than pixels: every thumb place maps back to itself.
  for (int edge = 3; edge <= 93; ++edge) {
    // This holds because a pixel is worth 127 / 90 = 1.41 positions: rounding to a whole position
    // shifts the thumb by at most 0.36 pixel, which rounds back to the same edge.
    EXPECT_EQ(track.ThumbFromPos(track.PosFromThumb(edge)), edge) << edge;
  }

  CThumbTrack range20(0, 290, 10);
  // The travel of 280 pixels equals the span 300 - 20, so a pixel is one position and only the
  // minimum is added: 140 + 20 = 160.
  range20.SetRange(20, 300);
  EXPECT_EQ(range20.ThumbFromPos(20), 0);
  EXPECT_EQ(range20.PosFromThumb(140), 160);
}

TEST(ThumbTrack, AnEmptyRangeCentresTheThumb) {
  CThumbTrack track(3, 103, 10);
  for (auto [minimum, maximum] : {std::pair{5, 5}, std::pair{9, 2}}) {
    track.SetRange(minimum, maximum);
    EXPECT_EQ(track.ThumbFromPos(minimum), 3 + 45);
    EXPECT_EQ(track.ThumbFromPos(0), 3 + 45);
  }
  track.SetRange(5, 5);
  EXPECT_EQ(track.PosFromThumb(90), 5);
  track.SetRange(9, 2);
  // A reversed range answers 0, which is neither of its ends, while equal ends answer their common
  // value.
  EXPECT_EQ(track.PosFromThumb(90), 0);
}

TEST(RepeatClock, StepsAt350Then150ThenEvery50Ms) {
  CRepeatClock clock;
  clock.Start();
  std::vector<int> repeatsAtMs;
  for (int tick = 1; tick <= 16; ++tick) {
    if (clock.Tick()) repeatsAtMs.push_back(tick * CRepeatClock::kTickMs);
  }
  EXPECT_EQ(repeatsAtMs, (std::vector<int>{350, 500, 550, 600, 650, 700, 750, 800}));
}

TEST(RepeatClock, PausesOutsideAndStops) {
  CRepeatClock clock;
  clock.Start();
  for (int tick = 0; tick < 6; ++tick) EXPECT_FALSE(clock.Tick());
  clock.SetInside(false);
  // Ticks outside are not counted, so the six from before are kept and the next one inside
  // completes the first wait of seven.
  for (int tick = 0; tick < 20; ++tick) EXPECT_FALSE(clock.Tick()) << "paused outside";
  clock.SetInside(true);
  EXPECT_TRUE(clock.Tick()) << "the seventh tick counted inside";
  clock.Stop();
  for (int tick = 0; tick < 10; ++tick) EXPECT_FALSE(clock.Tick());
  clock.Start();
  for (int tick = 0; tick < 6; ++tick) EXPECT_FALSE(clock.Tick()) << "a new press waits again";
}

TEST(StepBarValue, CodesStepsAndLimits) {
  struct Case {
    int value, code, position, expected;
    bool handled;
  };
  // Volume bar: line 1, page 10, range 0..100.
  for (const Case& c :
       {Case{50, nv::kScrollLineUp, 0, 49, true}, Case{50, nv::kScrollLineDown, 0, 51, true},
        Case{5, nv::kScrollPageUp, 0, 0, true}, Case{95, nv::kScrollPageDown, 0, 100, true},
        Case{50, nv::kScrollTop, 0, 0, true}, Case{50, nv::kScrollBottom, 0, 100, true},
        Case{50, nv::kScrollThumbTrack, 77, 77, true},
        Case{50, nv::kScrollThumbPosition, 140, 100, true},
        Case{50, nv::kScrollEnd, 3, 50, false}}) {
    // The end code reports itself as unhandled and leaves 50 alone, ignoring its position 3. The
    // thumb codes take the position but still limit it, so 140 becomes 100.
    bool handled = false;
    EXPECT_EQ(StepBarValue(c.value, c.code, c.position, 1, 10, 0, 100, &handled), c.expected)
        << c.code;
    EXPECT_EQ(handled, c.handled) << c.code;
  }
}
