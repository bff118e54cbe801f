// The recognition exceptions and the stem record's own operations: head
// order, direction, dots, and the limits of its slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/shapes/loc_exc.h"
#include "recognition/shapes/loc_stem.h"

namespace nv {
namespace {

using namespace recognition;

// The text is the class name, followed by the data in parentheses where the exception carries any;
// the base class gives an empty text.
TEST(LocExceptions, TextsNameTheFailureAndItsData) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {CLocExc_BadNumStem(256).GetText(), "CLocExc_BadNumStem(256)"},
      {CLocExc_BadNumStave(64).GetText(), "CLocExc_BadNumStave(64)"},
      {CLocExc_BadNumNote(-1).GetText(), "CLocExc_BadNumNote(-1)"},
      {CLocExc_BadNum(3).GetText(), "CLocExc_BadNum(3)"},
      {CLocExc_BadRect(1, 2, 3, -4).GetText(), "CLocExc_BadRect(1,2,3,-4)"},
      {CLocExc_NoEmptyStem().GetText(), "CLocExc_NoEmptyStem"},
      {CLocExc_NoEmptyNoteTry().GetText(), "CLocExc_NoEmptyNoteTry"},
      {CLocExc_NoMemory().GetText(), "CLocExc_NoMemory"},
      {CLocExc().GetText(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

// The index family passes the handlers that skip an unusable item.
TEST(LocExceptions, IndexFailuresPassTheItemHandlers) {
  // The handler catches only the CLocExc family. For 0 the stem index failure escapes the lambda,
  // so no return is needed after the try block.
  const auto raise = [](int which) {
    try {
      if (which == 0) throw CLocExc_BadNumStem(300);
      throw CLocExc_NoEmptyNote();
    } catch (const CLocExc&) {
      return std::string("item");
    }
  };
  EXPECT_EQ(raise(1), "item");
  try {
    // The failure raised as CLocExc_BadNumStem must be catchable as CLocExc_BadNum and still carry
    // its index, 300.
    raise(0);
    FAIL() << "nothing thrown";
  } catch (const CLocExc_BadNum& e) {
    EXPECT_EQ(e.Index(), 300);
  }
}

// Builds a head 20 wide and 16 high that touches the default stem at x 100..103: left heads end at
// 100, right heads start at 103. Dots are 8 wide with gaps of 6, so n dots span 14 * n - 6 pixels
// from x = 130; two dots reach 152.
CLocNote Head(int position, bool left, int top, int dots = 0) {
  CLocNote note;
  note.position = position;
  note.leftOfStem = left ? 1 : 0;
  note.headRect = CRect(left ? 80 : 103, top, left ? 100 : 123, top + 16);
  note.dotCount = dots;
  if (dots > 0) note.dotRect = CRect(130, top + 4, 130 + 14 * dots - 6, top + 12);
  return note;
}

// Heads fill the slots in the order given, which need not be their order on the page.
// UpdateChordRect must come last, since it works from the filled slots and also sets the head
// counts of each side.
CLocStem StemWith(std::vector<CLocNote> heads, CRect stem = CRect(100, 100, 103, 220)) {
  CLocStem s;
  s.stemRect = stem;
  for (const CLocNote& head : heads) s.notes[static_cast<size_t>(s.noteCount++)] = head;
  s.UpdateChordRect(true);
  return s;
}

TEST(LocStem, HeadsAreOrderedFromTheTopWithRightHeadsFirstOnTies) {
  CLocStem s = StemWith(
      {Head(131, true, 180), Head(129, true, 200), Head(133, false, 160), Head(131, false, 180)});
  ASSERT_EQ(s.leftHeadCount, 2);
  ASSERT_EQ(s.rightHeadCount, 2);
  std::vector<std::pair<int, bool>> order;
  for (int i = 0; i < s.noteCount; ++i)
    order.emplace_back(s.Ordered(i).position, s.Ordered(i).leftOfStem != 0);
  EXPECT_EQ(order, (std::vector<std::pair<int, bool>>{
                       {133, false}, {131, false}, {131, true}, {129, true}}));
  // The order survives a copy of the record and a removal.
  CLocStem copy = s;
  // The argument is a slot, not a place in the sorted order: slot 0 holds the left 131, so 133 is
  // still the topmost head afterwards.
  copy.RemoveNote(0);
  EXPECT_EQ(copy.Ordered(0).position, 133);
  EXPECT_EQ(copy.Ordered(2).position, 129);
}

// A beam outweighs the head side: a head right of the stem alone gives direction 1, but with a
// beam at the top end it gives 0. With heads on both sides the lengths beyond the chord decide,
// and equal lengths give 1.
TEST(LocStem, DirectionFollowsBeamsThenHeadSidesThenStemLength) {
  struct Case {
    const char* what;
    std::vector<CLocNote> heads;
    CRect stem;
    int topBeams, bottomBeams, direction;
  };
  // In the equal case the heads cover rows 130..156 of a stem from 100 to 186, leaving 30 on
  // either side. In the next they cover 150..176 of 100..180, leaving 50 above and 4 below.
  const Case cases[] = {
      {"heads right of the stem", {Head(130, false, 100)}, CRect(100, 100, 103, 170), 0, 0, 1},
      {"heads left of the stem", {Head(130, true, 150)}, CRect(100, 100, 103, 166), 0, 0, 0},
      {"both sides, stem as long above as below",
       {Head(130, true, 140), Head(131, false, 130)},
       CRect(100, 100, 103, 186),
       0,
       0,
       1},
      {"both sides, stem longer above",
       {Head(130, true, 160), Head(131, false, 150)},
       CRect(100, 100, 103, 180),
       0,
       0,
       0},
      {"a beam at the top end", {Head(130, false, 100)}, CRect(100, 100, 103, 170), 1, 0, 0},
      {"a beam at the bottom end", {Head(130, true, 150)}, CRect(100, 100, 103, 166), 0, 2, 1},
  };
  for (const Case& c : cases) {
    CLocStem s = StemWith(c.heads, c.stem);
    // end[0] is the top end of the stem and end[1] the bottom one; a beam on either side of an end
    // counts.
    s.end[0].leftCount = c.topBeams;
    s.end[1].rightCount = c.bottomBeams;
    s.ComputeDirection();
    EXPECT_EQ(s.direction, c.direction) << c.what;
  }
}

TEST(LocStem, TheChordTakesTheDotsMostHeadsHave) {
  struct Case {
    std::vector<int> dots;
    int expected;
  };
  // An even split, as in {0, 1}, leaves the chord without dots.
  const Case cases[] = {{{0, 1, 1}, 1}, {{0, 1}, 0}, {{3, 3, 1}, 3}, {{2}, 2}, {{0, 0}, 0}};
  for (const Case& c : cases) {
    std::vector<CLocNote> heads;
    for (size_t i = 0; i < c.dots.size(); ++i)
      heads.push_back(
          Head(130 + 2 * static_cast<int>(i), true, 200 - 20 * static_cast<int>(i), c.dots[i]));
    CLocStem s = StemWith(heads);
    s.ComputeDots();
    EXPECT_EQ(s.dots, c.expected) << ::testing::PrintToString(c.dots);
    // The chord's rectangle must grow to take in the dots; three dots end at x = 166, well past
    // the heads.
    if (c.expected > 0) EXPECT_GE(s.chordRect.right, 130 + 14 * c.expected - 6);
  }
}

// The two dots cover x 130..138 and 144..152. The symbol starts at the middle of their rectangle,
// x = 141, so it covers the second dot and misses the first.
TEST(LocStem, ASymbolOverTheSecondDotLeavesOne) {
  CLocStem s = StemWith({Head(130, true, 180, 2)});
  s.ComputeDots();
  ASSERT_EQ(s.dots, 2);
  const CRect dots = s.notes[0].dotRect;  // two dots of 8 pixels, 6 apart
  EXPECT_TRUE(s.DropDotsInRect(
      CRect(dots.left + dots.Width() / 2, dots.top - 2, dots.right + 5, dots.bottom + 2)));
  EXPECT_EQ(s.notes[0].dotCount, 1);
  // The chord's own count follows without another call to ComputeDots.
  EXPECT_EQ(s.dots, 1);
  EXPECT_FALSE(CLocStem().DropDotsInRect(dots)) << "a chord without dots";
}

TEST(LocStem, SlotLimitsAndSideRemoval) {
  CLocStem s = StemWith({Head(130, true, 180), Head(132, true, 170)});
  // The indices just outside the 16 slots must throw and report the index that was asked for.
  for (int bad : {16, -1}) {
    try {
      s.GetNote(bad);
      ADD_FAILURE() << bad;
    } catch (const CLocExc_BadNumNote& e) {
      EXPECT_EQ(e.Index(), bad);
    }
  }
  // GetNote is bounded by the slots, so an unused slot can be reached, while RemoveNote is bounded
  // by the heads present: with two heads, index 2 throws.
  EXPECT_NO_THROW(s.GetNote(15));
  EXPECT_THROW(s.RemoveNote(2), CLocExc_BadNumNote);
  // Side 1 stands for the heads right of the stem and side 0 for those left of it.
  s.RemoveSideNotes(1);
  EXPECT_EQ(s.noteCount, 2) << "no heads right of the stem";
  s.RemoveSideNotes(0);
  EXPECT_EQ(s.noteCount, 0);
  EXPECT_EQ(s.leftHeadCount, 0);
  // A slot emptied by the removal must read as having no accidental.
  EXPECT_EQ(s.notes[0].accidental, kNoAccidental);
}

}  // namespace
}  // namespace nv
