/*
 * Checks the shapes a chord diagram is planned as, without drawing them. Each test fills a chord
 * record, has a drawer plan it at one fixed place and size, and compares the returned shapes with
 * coordinates worked out by hand from that anchor. One helper runs the drawer and another picks
 * out the shapes of one kind, so a test can look at its marks apart from the rest. Planning can
 * also write default counts into the record, so the state of the record after a plan is part of
 * what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "notation/guitar_chord_chunk.h"

namespace {

// At scale 100, size 100 in device units: strings 18 apart, frets 20, the
// grid centred on x = 100 (first string at 55) with its last fret at
// y = 200 (nut at 120).
constexpr int32_t kX = 100;
constexpr int32_t kY = 200;
// Five gaps of 18 are 90 wide, and 100 - 90 / 2 = 55. This holds for six strings; a grid of four
// starts at 73.
constexpr int32_t kLeft = 55;
// Five fret lines enclose four spaces: 200 - 4 x 20 = 120.
constexpr int32_t kNut = 120;

// The drawer gets the record's address, so default counts land in the caller's chord; that is why
// the parameter is not const.
std::vector<TChordShape> Plan(CGuitarChunkData& chord, int32_t appearance = 0) {
  LOGFONTA font;
  font.lfHeight = -13;
  const CGuitarChordChunkDrawer drawer(&chord, "Am", font, 0);
  return drawer.Plan(kX, kY, 100, 100.0, appearance);
}

std::vector<TChordShape> OfKind(const std::vector<TChordShape>& shapes, TChordShape::Kind kind) {
  std::vector<TChordShape> found;
  std::copy_if(shapes.begin(), shapes.end(), std::back_inserter(found),
               [&](const TChordShape& shape) { return shape.kind == kind; });
  return found;
}

// Bit 4 marks a finger and the low four bits hold the fret: Finger(2) is 0x12. A fret above 15
// would spill into the flag.
uint16_t Finger(int32_t fret) {
  return static_cast<uint16_t>(0x10 | fret);
}

TEST(ChordDiagramTest, EmptyCountsBecomeSixStringsAndFiveFretsAndAreKept) {
  CGuitarChunkData chord;  // zero strings and frets
  std::vector<int32_t> strings, frets;
  LOGFONTA font;
  const CGuitarChordChunkDrawer drawer(&chord, "C", font, 0);
  drawer.Plan(kX, kY, 100, 100.0, 1, &strings, &frets);
  EXPECT_EQ(chord.GetStringCount(), 6);
  EXPECT_EQ(chord.GetFretCount(), 5);
  EXPECT_EQ(strings, (std::vector<int32_t>{55, 73, 91, 109, 127, 145}));
  EXPECT_EQ(frets, (std::vector<int32_t>{120, 140, 160, 180, 200}));
  // A copy given to the drawer leaves the caller's record alone.
  CGuitarChunkData other;
  const CGuitarChordChunkDrawer copying(other, "C", font, 0);
  copying.Plan(kX, kY, 100, 100.0, 1);
  EXPECT_EQ(other.stringsAndFrets, 0);
  EXPECT_EQ(copying.GetChord().stringsAndFrets, CGuitarChunkData::kDefaultStringsAndFrets);
}

TEST(ChordDiagramTest, MarksOfTheStrings) {
  CGuitarChunkData chord;
  chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
  chord.strings[0] = 0x20;       // muted
  chord.strings[1] = Finger(0);  // open
  chord.strings[2] = Finger(2);  // a finger on the second fret
  // Its dot would sit about (5 - 0.5) x 20 = 90 below the nut, past the 80 the grid covers.
  chord.strings[3] = Finger(5);  // below the frets shown: nothing
  const auto shapes = Plan(chord, 1);
  const auto crosses = OfKind(shapes, TChordShape::kCross);
  ASSERT_EQ(crosses.size(), 1u);
  // Radius 5, twelve above the nut, widened by one for a thin pen.
  EXPECT_EQ(crosses[0].x[0], kLeft - 5);
  EXPECT_EQ(crosses[0].y[0], kNut - 12 - 5);
  EXPECT_EQ(crosses[0].x[1], kLeft + 5 + 1);
  const auto open = OfKind(shapes, TChordShape::kOpenCircle);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].x[0], kLeft + 18);
  EXPECT_EQ(open[0].y[0], kNut - 12 + 1);
  const auto dots = OfKind(shapes, TChordShape::kDot);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].x[0], kLeft + 36);
  EXPECT_EQ(dots[0].y[0], kNut + 29 + 1);  // (2 - 0.5) x 20 - 0.5, truncated, + 1
  EXPECT_EQ(dots[0].width, 5);
}

TEST(ChordDiagramTest, BaseFretLabelOnlyAboveTheFirstFret) {
  for (uint8_t base : {0, 1, 5, 12}) {
    SCOPED_TRACE(int{base});
    CGuitarChunkData chord;
    chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
    chord.baseFret = base;
    const auto labels = OfKind(Plan(chord, 1), TChordShape::kBaseFretLabel);
    if (base <= 1) {
      EXPECT_TRUE(labels.empty());
      continue;
    }
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, std::to_string(base) + "fr.");
    // 55 + 99 = 154, nine to the right of the last string at 145.
    EXPECT_EQ(labels[0].x[0], kLeft + 99);  // right of the grid
    EXPECT_EQ(labels[0].fontHeight, 38);
  }
}

TEST(ChordDiagramTest, BarreEndsOnTheLastStringShown) {
  CGuitarChunkData chord;
  chord.stringsAndFrets = 0x45;  // four strings
  // Bit 7 marks a barre, bits 8 and up give its fret, and the top four bits say how far it
  // reaches. The 9 goes past the four strings, so the curve is cut at index 3, x = 73 + 54 = 127.
  chord.strings[1] = static_cast<uint16_t>(0x80 | (1 << 8) | (9 << 12));
  const auto curves = OfKind(Plan(chord, 1), TChordShape::kCurve);
  ASSERT_EQ(curves.size(), 5u);  // arch height 10: a thick arch
  const int32_t left = kX - 27;
  EXPECT_EQ(curves[0].x[0], left + 18);
  EXPECT_EQ(curves[0].x[3], left + 3 * 18);
  EXPECT_EQ(curves[0].y[0], kNut + 20 - 10);
  EXPECT_EQ(curves[4].y[1], kNut + 20 - 10 - 10 - 4);
  // A barre that starts on the last string draws nothing.
  chord.strings[1] = 0;
  chord.strings[3] = static_cast<uint16_t>(0x80 | (1 << 8) | (3 << 12));
  EXPECT_TRUE(OfKind(Plan(chord, 1), TChordShape::kCurve).empty());
}

TEST(ChordDiagramTest, AppearanceChoosesNameAndGrid) {
  CGuitarChunkData chord;
  chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
  struct {
    int32_t appearance;
    bool grid;
    // Zero is free to mean this because the real positions are 90 and 200.
    int32_t nameY;  // 0: no name
  } const cases[] = {{0, true, kNut - 30}, {1, true, 0}, {2, false, kNut + 80}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.appearance);
    const auto shapes = Plan(chord, test.appearance);
    EXPECT_EQ(OfKind(shapes, TChordShape::kLine).empty(), !test.grid);
    const auto names = OfKind(shapes, TChordShape::kName);
    ASSERT_EQ(names.size(), test.nameY ? 1u : 0u);
    if (test.nameY) {
      EXPECT_EQ(names[0].y[0], test.nameY);
      EXPECT_EQ(names[0].x[0], kLeft + 45 + 1);
      EXPECT_EQ(names[0].text, "Am");
    }
  }
}

TEST(ChordDiagramTest, UnitModes) {
  CGuitarChunkData chord;
  chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
  LOGFONTA font;
  CGuitarChordChunkDrawer drawer(&chord, "C", font, 0);
  std::vector<int32_t> strings;
  drawer.SetUnitMode(CGuitarChordChunkDrawer::kScorePoints);
  drawer.Plan(0, 0, 100, 100.0, 1, &strings);
  EXPECT_EQ(strings[1] - strings[0], 510);  // 18 points of the score
  // An unknown mode puts each string at zero. The vector still holds the first call's result here,
  // so the check also shows that Plan replaces the content instead of appending.
  drawer.SetUnitMode(7);
  drawer.Plan(0, 0, 100, 100.0, 1, &strings);
  EXPECT_EQ(strings, std::vector<int32_t>(6, 0));
}

}  // namespace
