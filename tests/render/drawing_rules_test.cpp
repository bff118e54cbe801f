/*
 * Checks the layout rules for ledger lines, barlines and articulation stacks as plain numbers,
 * without drawing anything. Tables of cases feed in a staff size, a scale or step positions, and
 * the returned lists are compared whole, so the order of lines, strokes, dots and signs counts as
 * much as their values. Steps grow upward, with the staff lines on the even values 0x8000 to
 * 0x8008; the articulation cases carry further bits above these sixteen.
 */
#include "render/drawing_rules.h"

#include <gtest/gtest.h>

#include "notation/stem_chunk.h"

using drawing::TLedgerLine;
using drawing::TStackedSign;

namespace {

// ---------------------------------------------------------------- ledger lines

struct TLedgerCase {
  const char* name;
  // Lowest and highest head step of the columns left and right of the stem. A column that needs no
  // ledger line itself still affects how far the other column's lines reach.
  uint32_t lowLeft, highLeft, lowRight, highRight;
  int32_t kind;
  // Step, reach to the left and reach to the right, listed from the staff outward.
  std::vector<TLedgerLine> expected;
};

TEST(LedgerLinesTest, CountAndReachByColumnAndHeadKind) {
  // The reach is one and a half times s on the side of a column that needs the line, and half of s
  // on the other. With the left column at 0x7FFC and the right at 0x7FFE, the line at 0x7FFE
  // reaches 18 both ways, but the one at 0x7FFC reaches 18 and 6. Grace heads halve 18 to 9; whole
  // notes widen it to 21, below the staff only.
  constexpr int32_t s = 12;  // head reach 18, short side 6
  const TLedgerCase cases[] = {
      {"inside the staff", 0x8002, 0x8006, 0x8002, 0x8006, 0, {}},
      {"space just below", 0x7FFF, 0x8000, 0x7FFF, 0x8000, 0, {}},
      {"three steps below", 0x7FFD, 0x8000, 0x7FFD, 0x8000, 0, {{0x7FFE, 18, 18}}},
      {"on the second line below",
       0x7FFC,
       0x8000,
       0x7FFC,
       0x8000,
       0,
       {{0x7FFE, 18, 18}, {0x7FFC, 18, 18}}},
      {"left column only", 0x7FFC, 0x8004, 0x8000, 0x8008, 0, {{0x7FFE, 18, 6}, {0x7FFC, 18, 6}}},
      {"right column only", 0x8000, 0x8008, 0x7FFC, 0x8004, 0, {{0x7FFE, 6, 18}, {0x7FFC, 6, 18}}},
      {"columns of different depth",
       0x7FFC,
       0x8000,
       0x7FFE,
       0x8000,
       0,
       {{0x7FFE, 18, 18}, {0x7FFC, 18, 6}}},
      {"grace heads", 0x7FFE, 0x8000, 0x7FFE, 0x8000, 1, {{0x7FFE, 9, 9}}},
      {"whole note", 0x7FFE, 0x8000, 0x7FFE, 0x8000, 2, {{0x7FFE, 21, 21}}},
      {"space just above", 0x8004, 0x8009, 0x8004, 0x8009, 0, {}},
      {"first line above", 0x8004, 0x800A, 0x8004, 0x800A, 0, {{0x800A, 18, 18}}},
      {"whole note above keeps the normal reach",
       0x8004,
       0x800A,
       0x8004,
       0x800A,
       2,
       {{0x800A, 18, 18}}},
      {"above, left column higher",
       0x8004,
       0x800D,
       0x8004,
       0x800A,
       0,
       {{0x800A, 18, 18}, {0x800C, 18, 6}}},
      {"placement bits are ignored", 0x87FFD, 0x88000, 0x87FFD, 0x88000, 0, {{0x7FFE, 18, 18}}},
  };
  for (const TLedgerCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawing::LedgerLines(s, c.lowLeft, c.highLeft, c.lowRight, c.highRight, c.kind),
              c.expected);
  }
}

// ---------------------------------------------------------------- barlines

TEST(BarlineShapeTest, WidthsFollowTheScaleWithMinimums) {
  const drawing::TBarlineWidths large = drawing::TBarlineWidths::ForScale(100.0);
  EXPECT_EQ(large.thin, 91);
  EXPECT_EQ(large.thick, 274);
  EXPECT_EQ(large.gap, 182);
  EXPECT_EQ(large.gap2, 182);
  // Halves of odd widths round up: 91 gives 46 here, and at scale 1 the thick 3 gives 2.
  EXPECT_EQ(large.halfThin, 46);
  EXPECT_EQ(large.halfGap, 91);
  EXPECT_EQ(large.halfThick, 137);
  const drawing::TBarlineWidths small = drawing::TBarlineWidths::ForScale(1.0);
  EXPECT_EQ(small.thin, 1);
  EXPECT_EQ(small.thick, 3);
  // The two gaps agree at scale 100 but part here, so they can't be swapped for one another on
  // small scales.
  EXPECT_EQ(small.gap, 1);
  EXPECT_EQ(small.gap2, 2);
  EXPECT_EQ(small.halfThin, 1);
  EXPECT_EQ(small.halfGap, 1);
  EXPECT_EQ(small.halfThick, 2);
}

struct TBarlineCase {
  const char* name;
  int32_t type;
  bool atStart, atEnd;
  // Left edge and width of a stroke, in the order the shape returns them.
  std::vector<std::pair<int32_t, int32_t>> strokes;
  std::vector<int32_t> dots;
};

TEST(BarlineShapeTest, StrokesAndDotsAtLineStartMiddleAndEnd) {
  // Scale 100 at x 10000: thin 91, thick 274 at 9863, gaps 182.
  const std::pair<int32_t, int32_t> thin{10000, 91}, thick{9863, 274};
  // A gap of 182 separates the thin strokes from the thick one: 9863 + 274 + 182 = 10319 on the
  // right, 9863 - 182 - 91 = 9590 on the left.
  const std::pair<int32_t, int32_t> rightThin{10319, 91}, leftThin{9590, 91};
  const std::vector<std::pair<int32_t, int32_t>> doubleBar{{9863, 91}, {10091, 91}};
  // Dots stand two gaps, 364, beyond the thin stroke's outer edge: 10319 + 91 + 364 = 10774 and
  // 9590 - 364 = 9226.
  constexpr int32_t rightDots = 10774, leftDots = 9226;
  // Types 7 and 8 look like a start repeat within a line, but at a line's end they show the double
  // or final bar that precedes the repeat. Likewise a double repeat at the end keeps just its left
  // half, dots included.
  const TBarlineCase cases[] = {
      {"single", 1, false, false, {thin}, {}},
      {"double", 2, false, false, doubleBar, {}},
      {"final", 3, false, false, {thick, leftThin}, {}},
      {"start repeat", 4, false, false, {thick, rightThin}, {rightDots}},
      {"end repeat", 5, false, false, {thick, leftThin}, {leftDots}},
      {"double repeat", 6, false, false, {thick, rightThin, leftThin}, {rightDots, leftDots}},
      {"start repeat after double", 7, false, false, {thick, rightThin}, {rightDots}},
      {"start repeat after final", 8, false, false, {thick, rightThin}, {rightDots}},
      {"line start: start repeat", 4, true, false, {thin}, {}},
      {"line start: final", 3, true, false, {thin}, {}},
      {"line start: double repeat", 6, true, false, {thin}, {}},
      {"line end: start repeat", 4, false, true, {thin}, {}},
      {"line end: double repeat ends the repeat", 6, false, true, {thick, leftThin}, {leftDots}},
      {"line end: after double", 7, false, true, doubleBar, {}},
      {"line end: after final", 8, false, true, {thick, leftThin}, {}},
      {"line end: end repeat", 5, false, true, {thick, leftThin}, {leftDots}},
  };
  for (const TBarlineCase& c : cases) {
    SCOPED_TRACE(c.name);
    const drawing::TBarlineShape shape =
        drawing::BarlineShape(c.type, c.atStart, c.atEnd, 10000, 100.0);
    EXPECT_EQ(shape.strokes, c.strokes);
    EXPECT_EQ(shape.dots, c.dots);
  }
}

// ---------------------------------------------------------------- articulations

TStemArticulations Record(std::initializer_list<std::pair<size_t, int8_t>> bytes) {
  // Bytes left out of the list keep their default, so a case names just the signs it needs.
  TStemArticulations record;
  for (const auto& [index, value] : bytes) record[index] = value;
  return record;
}

TStackedSign Sign(int32_t kind, uint32_t step, bool above) {
  return {TStackedSign::kArticulation, kind, step, above};
}
TStackedSign Accidental(int32_t code, uint32_t step, bool above) {
  return {TStackedSign::kSmallAccidental, code, step, above};
}

struct TStackCase {
  const char* name;
  // Step where the first sign on that side may stand; later signs move outward from there.
  uint32_t above, below;
  TStemArticulations record;
  // Negative puts the fermata above, positive below, and 0 means none. The staccato, tenuto and
  // accent bytes choose their side in the same way.
  int8_t fermata;
  std::vector<TStackedSign> expected;
};

TEST(ArticulationStackTest, SignsStackInOrderWithTheirSteps) {
  using A = TStemArticulations;
  // Each sign moves the next position outward by its own height. Below, a fermata drops two steps
  // more than it would rise above: after the accent at 0x87FF9 the next position is 0x87FF7, and
  // the fermata lands on 0x87FF5. A mordent that would start inside the staff, at 0x88006, is
  // moved out to 0x8800B first.
  const TStackCase cases[] = {
      {"tenuto then staccato above",
       0x8800C,
       0x87FFC,
       Record({{A::kStaccato, -1}, {A::kTenuto, -1}}),
       0,
       {Sign(1, 0x8800C, true), Sign(0, 0x8800E, true)}},
      {"accent below takes three steps, fermata two more",
       0x8800C,
       0x87FFC,
       Record({{A::kStaccato, 1}, {A::kAccent, 1}}),
       1,
       {Sign(0, 0x87FFC, false), Sign(2, 0x87FF9, false), Sign(9, 0x87FF5, false)}},
      {"mordent above raised out of the staff, its accidental above it",
       0x88006,
       0x87FFC,
       Record({{A::kMordent, -1}, {A::kOrnamentAbove, 1}}),
       -1,
       {Sign(5, 0x8800B, true), Accidental(0x80, 0x8800E, true), Sign(9, 0x88010, true)}},
      {"mordent above without accidental",
       0x88006,
       0x87FFC,
       Record({{A::kMordent, -1}}),
       -1,
       {Sign(5, 0x8800B, true), Sign(9, 0x8800D, true)}},
      {"inverted mordent below with the lower accidental under it",
       0x8800C,
       0x88000,
       Record({{A::kInvertedMordent, 1}, {A::kOrnamentBelow, 2}}),
       1,
       {Sign(4, 0x87FFC, false), Accidental(0x20, 0x87FFA, false), Sign(9, 0x87FF6, false)}},
      {"turn above between both accidentals",
       0x8800C,
       0x87FFC,
       Record({{A::kTurn, -1}, {A::kOrnamentAbove, 1}, {A::kOrnamentBelow, 3}}),
       -1,
       {Accidental(0x08, 0x8800C, true), Sign(8, 0x8800E, true), Accidental(0x80, 0x88011, true),
        Sign(9, 0x88013, true)}},
      {"bowings: up bow below, down bow above",
       0x8800C,
       0x87FFC,
       Record({{A::kBowing, 2}}),
       0,
       {Sign(7, 0x87FFC, false)}},
      {"down bow above", 0x8800C, 0x87FFC, Record({{A::kBowing, -1}}), 0, {Sign(6, 0x8800C, true)}},
      {"attached sfz above the stack",
       0x8800C,
       0x87FFC,
       Record({{A::kStaccato, -1}, {A::kSforzato, 2}}),
       0,
       {Sign(0, 0x8800C, true), {TStackedSign::kDynamic, 12, 0x88010, true}}},
  };
  for (const TStackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The record goes in by address because a null one is allowed, as for rests.
    EXPECT_EQ(drawing::StackArticulations(c.above, c.below, &c.record, c.fermata), c.expected);
  }
}

TEST(ArticulationStackTest, RestWithoutRecordGetsOnlyItsFermata) {
  EXPECT_EQ(drawing::StackArticulations(0x8800A, 0x87FFE, nullptr, -1),
            (std::vector<TStackedSign>{Sign(9, 0x8800A, true)}));
  // Even with nothing stacked before it, the fermata below takes its two extra steps: 0x87FFE
  // becomes 0x87FFC, while the one above stays at the given step.
  EXPECT_EQ(drawing::StackArticulations(0x8800A, 0x87FFE, nullptr, 1),
            (std::vector<TStackedSign>{Sign(9, 0x87FFC, false)}));
  EXPECT_TRUE(drawing::StackArticulations(0x8800A, 0x87FFE, nullptr, 0).empty());
}

}  // namespace
