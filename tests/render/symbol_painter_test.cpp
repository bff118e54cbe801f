/*
 * Checks the symbol painter's arithmetic with no drawing context: where staves and pages land, how
 * note positions are packed into words and turned back into y, and which colour a set of flags
 * selects. The geometry tests reset the painter, add a page row, then add staff rows that stack
 * downward from it, and look the results up by staff line address. Words are read relative to the
 * current staff, so the conversion tests select a staff before converting. Most expectations sit
 * in case tables whose names appear in the failure trace.
 */
#include "render/symbol_painter.h"

#include <gtest/gtest.h>

#include "notation/item_pools.h"
#include "render/layout_painter.h"

namespace {

// Stands in for a staff line where only its address matters: the tests use it as the key of a
// registered row, so two instances are two different staves.
class CFakeStaffLine : public IStaffLine {
 public:
  void RemoveDisplayItem(int32_t, uint8_t) override {}
  void RemoveHandle(int32_t) override {}
  CMeasure* GetFirstMeasure() const override { return nullptr; }
  CMeasure* GetLastMeasure() const override { return nullptr; }
};

TPageSheet Sheet(int32_t width = 21000, int32_t height = 29700) {
  TPageSheet sheet;
  sheet.width = width;
  sheet.height = height;
  return sheet;
}

// Builds a row of a two-staff line, so callers add two rows, the first with first set and the
// second with last set. Five lines make a staff four spaces high, which the expected tops and
// bottoms rely on.
TStaffRow Row(const IStaffLine* line, int32_t number, int32_t above, int32_t space, int32_t below,
              bool first, bool last) {
  TStaffRow row;
  row.staffLine = line;
  row.staffIndex = number;
  row.spaceAbove = above;
  row.staffSpace = space;
  row.spaceBelow = below;
  row.staffLineCount = 5;
  row.lineStaffCount = 2;
  row.firstOfLine = first;
  row.lastOfLine = last;
  return row;
}

// One page at the origin (the printing arrangement) with a grand staff at
// scale 100: staff A top 100, spacing 10, gap above 100, below 60; staff B
// top 250, spacing 10, gap below 80.
class SymbolPainterGeometryTest : public ::testing::Test {
 protected:
  // Staff B's top follows from A's: 100 + 4 * 10 for the staff, + 60 below it, + 50 above B = 250.
  // The bottom lines, from which steps are counted, are therefore at y 140 and 290.
  void SetUp() override {
    painter.Reset(CSymbolPainter::kPrinting);
    painter.AddPageRow(Sheet(), true);
    painter.AddStaffRow(Row(&a, 0, 100, 10, 60, true, false));
    painter.AddStaffRow(Row(&b, 1, 50, 10, 80, false, true));
    painter.SetCurrentStaff(&a);
  }
  // Declared before the painter, so they are destroyed after it; its rows are keyed by their
  // addresses.
  CFakeStaffLine a, b;
  CSymbolPainter painter;
};

TEST_F(SymbolPainterGeometryTest, StavesRegisterAtTheRunningY) {
  int32_t top = 0, spacing = 0;
  ASSERT_TRUE(painter.GetStaffRow(&a, top, spacing));
  EXPECT_EQ(top, 100);
  EXPECT_EQ(spacing, 10);
  ASSERT_TRUE(painter.GetStaffRow(&b, top, spacing));
  EXPECT_EQ(top, 250);
  EXPECT_EQ(painter.GetRunningY(), 250 + 40 + 80);
  CFakeStaffLine unknown;
  EXPECT_FALSE(painter.GetStaffRow(&unknown, top, spacing));
  // An unknown staff line selects the row's first staff.
  painter.SetCurrentStaff(&b);
  // Staff B is selected just before, so index 0 shows that the unknown line really moved the
  // selection and did not leave it alone.
  painter.SetCurrentStaff(&unknown);
  EXPECT_EQ(painter.GetCurrentStaffIndex(), 0);
}

TEST_F(SymbolPainterGeometryTest, PitchWordsMapToStaffSteps) {
  struct TCase {
    const char* name;
    IStaffLine* current;
    uint32_t word;
    int32_t y;
  };
  // The low 16 bits count half spaces from the bottom line, which is 0x8000; the bits above choose
  // the staff: 0x80000 the current one, 0x10000 the one below, 0x200000 the one above. So 0x88009
  // on A is 140 - 9 * 5 = 95. With no neighbour on that side, the current staff is shifted by its
  // outer gap: 0x208000 on A gives 140 - 100 = 40, and 0x18008 on B gives 250 + 80 = 330.
  const TCase cases[] = {
      {"bottom line", &a, 0x88000, 140},
      {"top line", &a, 0x88008, 100},
      {"middle line", &a, 0x88004, 120},
      {"space above the top line", &a, 0x88009, 95},
      {"space below the bottom line", &a, 0x87FFF, 145},
      {"no placement bits: the current staff", &a, 0x8000, 140},
      {"the staff below", &a, 0x18000, 290},
      {"the staff above", &b, 0x208008, 100},
      {"above the first staff: raised by its gap", &a, 0x208000, 40},
      {"below the last staff: lowered by its gap", &b, 0x18008, 330},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    painter.SetCurrentStaff(c.current);
    EXPECT_EQ(painter.PitchWordToY(c.word), c.y);
    EXPECT_DOUBLE_EQ(painter.PitchWordToYExact(c.word), c.y);
  }
}

TEST_F(SymbolPainterGeometryTest, PositionWordsApplyTheOutOfRowGapOnce) {
  struct TCase {
    const char* name;
    IStaffLine* current;
    uint32_t word;
    int32_t y;
  };
  // A position word is a pitch word shifted left by eight bits, with the low byte holding 256ths
  // of a step. Byte 128 is 2.5 units here, so 137.5 becomes 138. The gap must be added a single
  // time: 0x20800000 on A is 140 - 100 = 40, not -60.
  const TCase cases[] = {
      {"on the bottom line", &a, 0x8800000, 140},
      {"low byte 255: half a spacing up", &a, 0x88000FF, 135},
      {"low byte 128", &a, 0x8800080, 138},
      {"staff below", &a, 0x1800000, 290},
      {"above the first staff", &a, 0x20800000, 40},
      {"above the first staff, half a step up", &a, 0x208000FF, 35},
      {"below the last staff", &b, 0x1800800, 330},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    painter.SetCurrentStaff(c.current);
    EXPECT_EQ(painter.PositionWordToY(c.word), c.y);
    // The whole-number result is rounded, so the exact one may differ from it by a fraction, as
    // with 137.5 against 138.
    EXPECT_NEAR(painter.PositionWordToYExact(c.word), c.y, 1.0);
  }
}

TEST_F(SymbolPainterGeometryTest, PitchWordsRoundTripThroughY) {
  for (IStaffLine* line : {static_cast<IStaffLine*>(&a), static_cast<IStaffLine*>(&b)}) {
    painter.SetCurrentStaff(line);
    // Covers 16 steps below the bottom line to 24 above it. With a spacing of 10 every step is a
    // whole 5 units, so no rounding can blur two neighbouring steps.
    for (uint32_t step = 0x7FF0; step <= 0x8018; ++step) {
      const uint32_t word = 0x80000 | step;
      EXPECT_EQ(painter.YToPitchWord(painter.PitchWordToY(word), false, 0x80000), word)
          << std::hex << step;
    }
  }
  // A quarter spacing above the top line is the step above it.
  EXPECT_EQ(painter.YToPitchWordOnStaff(97, 0, 0), 0x8009u);
}

TEST_F(SymbolPainterGeometryTest, PositionWordsRoundTripThroughY) {
  // Unlike pitch words, these keep every y and not just multiples of 5: one unit is about 51 of
  // the 256 parts of a step.
  for (int32_t y = 90; y <= 150; ++y)
    EXPECT_EQ(painter.PositionWordToY(painter.YToPositionWord(y, false, 0x8000000)), y) << y;
}

TEST_F(SymbolPainterGeometryTest, CrossStaffRules) {
  struct TCase {
    const char* name;
    IStaffLine* current;
    int32_t y;
    bool allow;
    uint32_t preferred;
    uint32_t word;
  };
  // Steps are counted from the bottom line of the staff that is chosen. On B, y 130 is (290 - 130)
  // / 5 = 32 steps up, 0x88020; once crossing is allowed it lies above A's bottom line and becomes
  // 2 steps on A, 0x208002. Between the staves the preference decides: y 200 is 18 steps up on B,
  // or 12 below A's bottom line, 0x207FF4.
  const TCase cases[] = {
      {"not allowed", &b, 130, false, 0x80000, 0x88020},
      {"above the upper staff's bottom line", &b, 130, true, 0x80000, 0x208002},
      {"between the staves stays on the staff", &b, 200, true, 0x80000, 0x88012},
      {"between the staves, preferring above", &b, 200, true, 0x200000, 0x207FF4},
      {"below the lower staff's top line", &a, 260, true, 0x80000, 0x18006},
      {"below the staff, preferring below", &a, 160, true, 0x10000, 0x1801A},
      {"below the staff without preference", &a, 160, true, 0x80000, 0x87FFC},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    painter.SetCurrentStaff(c.current);
    EXPECT_EQ(painter.YToPitchWord(c.y, c.allow, c.preferred), c.word)
        << std::hex << painter.YToPitchWord(c.y, c.allow, c.preferred);
  }
  // A cross-staff word converts back to its y.
  painter.SetCurrentStaff(&a);
  EXPECT_EQ(painter.YToPitchWord(painter.PitchWordToY(0x18006), true, 0x80000), 0x18006u);
}

// Same heights as in the fixture, but the staff indices are 0 and 3 instead of 0 and 1. That alone
// keeps y 130 on the current staff, although crossing is allowed and the point lies above A's
// bottom line.
TEST(SymbolPainterTest, CrossStaffNeedsNeighbouringStavesOfOnePart) {
  CFakeStaffLine a, b;
  CSymbolPainter painter;
  painter.Reset(CSymbolPainter::kPrinting);
  painter.AddPageRow(Sheet(), true);
  painter.AddStaffRow(Row(&a, 0, 100, 10, 60, true, false));
  painter.AddStaffRow(Row(&b, 3, 50, 10, 80, false, true));
  painter.SetCurrentStaff(&b);
  // The mask keeps only the placement bits, so the step does not matter here.
  EXPECT_EQ(painter.YToPitchWord(130, true, 0x80000) & 0x2F0000, 0x80000u);
}

TEST(SymbolPainterTest, SpacingIsScaledAndAtLeastTwo) {
  CFakeStaffLine a, b;
  CSymbolPainter painter;
  painter.SetScale(50.0);
  painter.Reset(CSymbolPainter::kPrinting);
  painter.AddPageRow(Sheet(), true);
  painter.AddStaffRow(Row(&a, 0, 200, 15, 100, true, false));
  painter.AddStaffRow(Row(&b, 1, 100, 3, 100, false, true));
  painter.SetCurrentStaff(&a);
  const TPainterStaff* entry = painter.GetCurrentStaffRow();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->top, 100);
  // 15 at half scale is 7.5, cut to 7 for whole-number drawing, while the exact spacing keeps the
  // fraction. The bottom line is therefore at 100 + 4 * 7 = 128 in whole units but at 100 + 4 *
  // 7.5 = 130 exactly.
  EXPECT_EQ(entry->spacing, 7);
  EXPECT_DOUBLE_EQ(entry->exactSpacing, 7.5);
  EXPECT_EQ(entry->gapAbove, 100);
  EXPECT_EQ(painter.PitchWordToY(0x88000), 128);
  EXPECT_DOUBLE_EQ(painter.PitchWordToYExact(0x88000), 130.0);
  painter.SetCurrentStaff(&b);
  // 3 at half scale would be 1.5; the lower limit raises it to 2.
  EXPECT_EQ(painter.GetStaffSize(), 2);
}

TEST(SymbolPainterTest, PageArrangements) {
  struct TCase {
    const char* name;
    int32_t arrangement;
    // Tells for each page whether it ends its row. Only the facing arrangement places pages by it:
    // the first page stands alone, then the others come in pairs. The row and the column give the
    // same steps whatever the flag.
    std::vector<bool> endsRow;
    std::vector<CPoint> origins;  // layout units
  };
  // Pages 1000 x 2000; the next page is 3 gaps (1371) beyond.
  const TCase cases[] = {
      {"one row", 0, {true, false, true}, {{3600, 3600}, {5971, 3600}, {8342, 3600}}},
      {"one column", 1, {true, false, true}, {{3600, 3600}, {3600, 6971}, {3600, 10342}}},
      {"facing pages",
       2,
       {true, false, true, false, true},
       {{3600, 3600}, {3600, 6971}, {5971, 6971}, {3600, 10342}, {5971, 10342}}},
      {"printing", 4, {true, false}, {{0, 0}, {0, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CSymbolPainter painter;
    painter.Reset(c.arrangement);
    for (size_t i = 0; i < c.endsRow.size(); ++i)
      painter.AddPageRow(Sheet(1000, 2000), c.endsRow[i]);
    ASSERT_EQ(painter.GetRowCount(), static_cast<int32_t>(c.origins.size()));
    for (size_t i = 0; i < c.origins.size(); ++i)
      EXPECT_EQ(painter.GetRowOrigin(static_cast<int32_t>(i)), c.origins[i]) << i;
  }
}

TEST(SymbolPainterTest, ColourRules) {
  CSymbolPainter painter;
  TSymbolColours colours;
  colours.defaultColour = 0x000000;
  colours.pageBackground = 0xFFFFFF;
  colours.voice[2] = 0x0000CC;
  colours.hidden = 0x999999;
  colours.hiddenVoice[1] = 0x777777;
  colours.selected = 0xFF0000;
  colours.highlighted = 0x00FF00;
  colours.highlightedVerticalEvent = 0x123456;
  painter.SetColours(colours);
  struct TCase {
    const char* name;
    int32_t voice;
    uint32_t flags;
    COLORREF colour;
  };
  // Cases combine flags to fix their precedence, such as 0x80 winning over the selection bit 0x01.
  // Without 0x08 the colour is faded toward the page background, keeping a third of the
  // difference: for 0xCC, 255 - (255 - 204) / 3 = 238, or 0xEE.
  const TCase cases[] = {
      {"plain black wins", 2, 0x80 | 0x01, 0x000000},
      {"page background", 2, 0x20, 0xFFFFFF},
      {"highlighted vertical event (full intensity)", 2, 0x04 | 0x08, 0x123456},
      {"highlighted before selected", 2, 0x02 | 0x01, 0x00FF00},
      {"selected before hidden", 2, 0x01 | 0x10, 0xFF0000},
      {"hidden voice", 1, 0x10 | 0x08, 0x777777},
      {"hidden without voice", -1, 0x10 | 0x08, 0x999999},
      {"given colour", 2, 0x40 | 0x08, 0x00ABCD},
      {"voice colour", 2, 0x08, 0x0000CC},
      {"no voice: default", -1, 0x08, 0x000000},
      {"inactive staff: a third of the way from the background", -1, 0, 0xAAAAAA},
      {"inactive voice colour blended", 2, 0, 0xAAAAEE},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(painter.ComputeColor(c.voice, c.flags, 0x00ABCD), c.colour)
        << std::hex << painter.ComputeColor(c.voice, c.flags, 0x00ABCD);
  }
  // Turning voice colours off affects hidden items too: voice 1 now gets the general hidden
  // colour, not its own 0x777777.
  painter.SetVoiceColours(false);
  EXPECT_EQ(painter.ComputeColor(2, 0x08, 0), 0x000000u);
  EXPECT_EQ(painter.ComputeColor(1, 0x18, 0), 0x999999u);
  // An eighth of the way from the white background to the black default: 255 - 32 = 223, or 0xDF.
  EXPECT_EQ(painter.ComputeFaintColor(), 0xDFDFDFu);
}

}  // namespace
