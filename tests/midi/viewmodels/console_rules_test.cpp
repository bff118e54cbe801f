// The console's values and words, its reactions to update codes and the
// position gate.
#include "midi/viewmodels/console_rules.h"

#include <gtest/gtest.h>

#include "midi/viewmodels/console_kit_rules.h"

// Checks the rules that turn console input into values, packed words, refresh decisions and window
// rectangles. Volume is tested in both directions, since a percentage must survive the trip to a
// port value and back. Update codes are mapped to a set of flags plus two item ranges, where a
// range whose last item precedes its first is empty. The position gate is the one object here that
// remembers earlier calls, so the order of its reports matters; the other rules are called as
// plain functions.
TEST(ConsoleVolume, PercentAndPortValue) {
  struct Case {
    int value;
    int percent;
  };
  // 327 and 328 straddle half a percent: 32700 / 65535 is 0.499 and gives 0, 32800 / 65535 is
  // 0.5005 and gives 1.
  for (const Case& c : {Case{0, 0}, Case{65535, 100}, Case{0xCCCC, 80}, Case{327, 0}, Case{328, 1},
                        Case{32767, 50}}) {
    EXPECT_EQ(RoundedPortVolumePercent(c.value), c.percent) << c.value;
  }
  EXPECT_EQ(PortVolumeFromPercent(100), 65535);
  // 65535 * 50 / 100 is 32767.5 and the fraction is dropped.
  EXPECT_EQ(PortVolumeFromPercent(50), 32767);
  EXPECT_EQ(PortVolumeFromPercent(1), 655);
  // The way out truncates and the way back rounds. The loss is under one unit, where a percent is
  // about 655, so the same percentage returns.
  for (int percent = 0; percent <= 100; ++percent) {
    EXPECT_EQ(RoundedPortVolumePercent(PortVolumeFromPercent(percent)), percent) << percent;
  }
}

TEST(ConsoleWords, VolumeAndTransposition) {
  // The first argument sits in bits 16 to 23 and the percentage in the low byte: 80 is 0x50.
  EXPECT_EQ(ConsoleVolumeWord(2, 80), 0x85020050u);
  EXPECT_EQ(ConsoleVolumeWord(0, 100), 0x85000064u);
  EXPECT_EQ(ConsoleTranspositionWord(5), 0x82FFF005u);
  // -3 in 12 bits is 0xFFD. The bits above must not be touched by the sign, or the leading 0x82
  // would be lost.
  EXPECT_EQ(ConsoleTranspositionWord(-3), 0x82FFFFFDu) << "12 bits of two's complement";
}

TEST(ConsoleTransposition, FortyNineItemsFromTheTop) {
  const auto items = MakeTranspositionItems();
  ASSERT_EQ(items.size(), 49u);
  EXPECT_EQ(items.front().label, "24");
  EXPECT_EQ(items[24].value, 0);
  EXPECT_EQ(items.back().label, "-24");
  // The index is 24 minus the value, so -40 would give 64 and is held at the last item, 48.
  EXPECT_EQ(TranspositionItemIndex(24), 0);
  EXPECT_EQ(TranspositionItemIndex(-24), 48);
  EXPECT_EQ(TranspositionItemIndex(-40), 48);
}

TEST(ConsoleUpdates, EachCodeHasItsReaction) {
  struct Case {
    int code;
    bool rebuild, transport, position, tempo;
    // Both ranges include their last item; 0, -1 stands for nothing to refresh.
    int first0, last0, first1, last1;
  };
  // Code 13 refreshes the union of what 15 to 18 refresh singly: 10..11, 12..13 and 14 in the
  // first range, 4..7 in the second.
  const Case cases[] = {
      {0, false, false, false, false, 0, 15, 0, -1},
      {5, true, false, false, false, 0, -1, 0, -1},
      {6, true, false, false, false, 0, -1, 0, -1},
      {8, true, false, false, false, 0, -1, 0, -1},
      {9, true, false, false, false, 0, -1, 0, -1},
      {19, true, false, false, false, 0, -1, 0, -1},
      {13, false, true, true, true, 10, 14, 4, 7},
      {14, false, false, false, true, 0, -1, 0, -1},
      {15, false, false, false, false, 10, 11, 0, -1},
      {16, false, false, false, false, 12, 13, 0, -1},
      {17, false, false, false, false, 14, 14, 0, -1},
      {18, false, false, false, false, 4, 7, 0, -1},
  };
  for (const Case& c : cases) {
    const TConsoleReaction r = ConsoleReactionTo(c.code);
    SCOPED_TRACE(c.code);
    EXPECT_EQ(r.rebuild, c.rebuild);
    EXPECT_EQ(r.transport, c.transport);
    EXPECT_EQ(r.position, c.position);
    EXPECT_EQ(r.tempo, c.tempo);
    EXPECT_EQ(r.refresh[0].first, c.first0);
    EXPECT_EQ(r.refresh[0].last, c.last0);
    EXPECT_EQ(r.refresh[1].first, c.first1);
    EXPECT_EQ(r.refresh[1].last, c.last1);
  }
  for (int code : {1, 2, 3, 4, 7, 10, 11, 12, 20, 99, -1}) {
    const TConsoleReaction r = ConsoleReactionTo(code);
    EXPECT_FALSE(r.rebuild || r.transport || r.position || r.tempo) << code;
    // Only emptiness matters for these codes, so the test does not insist on the exact pair 0, -1.
    EXPECT_LT(r.refresh[0].last, r.refresh[0].first) << code;
    EXPECT_LT(r.refresh[1].last, r.refresh[1].first) << code;
  }
}

TEST(PositionGate, TwoReportsPassAfterADrag) {
  CPositionReportGate gate;
  EXPECT_TRUE(gate.Accept(false));
  EXPECT_FALSE(gate.Accept(true));
  EXPECT_FALSE(gate.Accept(true)) << "still dragging";
  // The first two reports after the drag are still dropped, and the third passes. A further report
  // also passes, so the count does not start again without a new drag.
  EXPECT_FALSE(gate.Accept(false));
  EXPECT_FALSE(gate.Accept(false));
  EXPECT_TRUE(gate.Accept(false));
  EXPECT_TRUE(gate.Accept(false));
}

TEST(ControllerSteps, CodesAndLimits) {
  struct Case {
    int value, code, position, expected;
  };
  for (const Case& c :
       {Case{0, nv::kScrollLineUp, 0, 0}, Case{5, nv::kScrollLineUp, 0, 4},
        Case{127, nv::kScrollLineDown, 0, 127}, Case{5, nv::kScrollPageUp, 0, 0},
        Case{120, nv::kScrollPageDown, 0, 127}, Case{40, nv::kScrollPageDown, 0, 50},
        Case{40, nv::kScrollThumbTrack, 99, 99}, Case{40, nv::kScrollThumbPosition, 7, 7},
        Case{40, nv::kScrollTop, 0, 0}, Case{40, nv::kScrollBottom, 0, 127},
        Case{40, nv::kScrollEnd, 90, 40}}) {
    // The limits are 0 and 127 with a page of 10: 120 + 10 stops at 127, and 5 - 10 stops at 0.
    EXPECT_EQ(StepControllerValue(c.value, c.code, c.position), c.expected)
        << c.value << " code " << c.code;
  }
}

TEST(ConsoleWindow, IsKeptInTheWorkArea) {
  const CRect area{0, 30, 1000, 800};
  const CSize smallest{600, 300};
  struct Case {
    CRect window;
    CRect expected;
  } cases[] = {
      {{100, 100, 700, 500}, {100, 100, 700, 500}},    // inside
      {{-50, 100, 550, 500}, {0, 100, 600, 500}},      // off the left: moved in
      {{700, 100, 1300, 500}, {400, 100, 1000, 500}},  // off the right
      {{100, 0, 700, 400}, {100, 30, 700, 400}},      // above the area: only cut, still tall enough
      {{100, 10, 700, 320}, {100, 30, 700, 330}},     // cut below its smallest height: moved down
      {{100, 600, 700, 1000}, {100, 500, 700, 800}},  // below the bottom
      {{100, 100, 700, 1200}, {100, 100, 700, 800}},  // taller than the area: cut
  };
  for (const Case& c : cases) {
    // Width is kept by moving the window, while height is cut first. Cutting 10..320 at 30 leaves
    // 290, under the smallest 300, so the result is 30..330; cutting 600..1000 at 800 leaves 200,
    // so the top rises to 500.
    const CRect got = ClampConsoleRect(c.window, area, smallest);
    EXPECT_EQ(got, c.expected) << c.window.left << "," << c.window.top << " -> " << got.left << ","
                               << got.top << "," << got.right << "," << got.bottom;
  }
  // An area smaller than the window: the smallest size wins from the area's corner.
  EXPECT_EQ(ClampConsoleRect({0, 0, 600, 300}, {0, 0, 500, 200}, smallest), CRect(0, 0, 600, 300));
}

TEST(ConsoleWindow, OnlyTheHeightIsSizedAndTheCornersSizeIt) {
  const CSize window{600, 400};
  EXPECT_EQ(ConsoleHitTest({0, 0}, window, 4), ConsoleHit::kTop) << "top-left corner";
  EXPECT_EQ(ConsoleHitTest({599, 399}, window, 4), ConsoleHit::kBottom) << "bottom-right corner";
  EXPECT_EQ(ConsoleHitTest({0, 200}, window, 4), ConsoleHit::kCaption) << "left edge moves";
  // The border is 4 pixels, rows 0 to 3, so row 4 already belongs to the caption even at the right
  // edge.
  EXPECT_EQ(ConsoleHitTest({599, 4}, window, 4), ConsoleHit::kCaption);

  const CRect start{100, 100, 700, 500};
  EXPECT_EQ(SizeConsoleRect(start, ConsoleHit::kBottom, 50, 300), CRect(100, 100, 700, 550));
  // 400 - 250 would leave 150 pixels, so the bottom stops 300 below the fixed top.
  EXPECT_EQ(SizeConsoleRect(start, ConsoleHit::kBottom, -250, 300), CRect(100, 100, 700, 400))
      << "never below the header";
  EXPECT_EQ(SizeConsoleRect(start, ConsoleHit::kTop, -20, 300), CRect(100, 80, 700, 500));
  // Here the bottom is fixed: the top may go down to 500 - 300 = 200, not to 250.
  EXPECT_EQ(SizeConsoleRect(start, ConsoleHit::kTop, 150, 300), CRect(100, 200, 700, 500));
  EXPECT_EQ(SizeConsoleRect(start, ConsoleHit::kCaption, 40, 300), start);
}
