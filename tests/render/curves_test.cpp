#include "render/curves.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <functional>

#include "render/music_font_painter.h"
#include "support/qt_app.h"

namespace curves_test {
namespace {

constexpr uint32_t kMiddle = 0x8800400;  // the middle line's position word

// A staff whose layout x are device x and whose middle line lies at y 100;
// a step (256 position units) is half a spacing.
class CFlatStaff : public ICurveStaff {
 public:
  explicit CFlatStaff(int spacing) : m_spacing(spacing) {}
  int32_t ToDeviceX(int32_t x) const override { return x; }
  int32_t PositionWordToY(uint32_t p) const override {
    return 100 - static_cast<int32_t>(static_cast<int64_t>(static_cast<int32_t>(p - kMiddle)) *
                                      m_spacing / 512);
  }
  int32_t PitchWordToY(uint32_t p) const override { return PositionWordToY(p << 8); }
  int32_t GetStaffSize() const override { return m_spacing; }
  double GetScale() const override { return 4.0; }
  int32_t GetThickness() const override { return 1; }
  COLORREF ComputeColor(int32_t, uint32_t flags, COLORREF) const override {
    return flags & 0x10 ? RGB(0, 0, 255) : RGB(0, 0, 0);
  }

 private:
  int m_spacing;
};

constexpr uint32_t Steps(int steps) {
  return static_cast<uint32_t>(static_cast<int32_t>(kMiddle) + steps * 256);
}

QImage Blank() {
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

bool Ink(const QImage& image, int x, int y) {
  return image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 128;
}

// The runs of ink down one column: (first y, length).
std::vector<std::pair<int, int>> ColumnRuns(const QImage& image, int x) {
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < image.height(); ++y) {
    if (!Ink(image, x, y)) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == y)
      ++runs.back().second;
    else
      runs.push_back({y, 1});
  }
  return runs;
}

int InkCount(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += Ink(image, x, y);
  return n;
}

// Draws with a black pen and brush through a curve painter over the staff.
QImage Curves(int spacing, const std::function<void(CCurvePainter&, CDC&)>& draw) {
  QImage image = Blank();
  CDC dc(&image);
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CBrush brush(RGB(0, 0, 0));
  dc.SelectObject(&pen);
  dc.SelectObject(&brush);
  CMusicFontPainter fonts;
  fonts.PrepareDC(&dc, spacing);
  CFlatStaff staff(spacing);
  CCurvePainter curves(fonts, staff);
  draw(curves, dc);
  return image;
}

TEST(Curves, ThickCurvesTakeTwentyStepsPerUnitAndAtLeastAHundred) {
  const std::pair<int, int> cases[] = {{2, 100}, {3, 100},  {4, 100}, {5, 100},
                                       {6, 120}, {10, 200}, {25, 500}};
  for (const auto& [thickness, steps] : cases)
    EXPECT_EQ(ThickBezierSteps(thickness), steps) << thickness;
}

TEST(Curves, RoundingWithCarryPicksTheLowerCandidateOnlyWhenStrictlyNearer) {
  struct Case {
    double value, carryIn;
    int rounded;
    double carryOut;
  };
  const Case cases[] = {
      {2.4, 0.0, 2, -0.4},  {2.5, 0.0, 3, 0.5}, {2.4, 0.2, 3, 0.6},
      {2.6, -0.2, 2, -0.6}, {7.0, 0.0, 7, 0.0}, {7.0, 0.6, 8, 1.0},
  };
  for (const Case& c : cases) {
    double carry = c.carryIn;
    EXPECT_EQ(RoundWithCarry(c.value, &carry), c.rounded) << c.value << " " << c.carryIn;
    EXPECT_NEAR(carry, c.carryOut, 1e-9);
  }
  EXPECT_EQ(RoundWithCarry(2.4), 2);
}

TEST(Curves, SlursOnSmallStavesArePlainCurvesAndOnLargerOnesThickTaperedStrokes) {
  const int32_t x[4] = {20, 60, 140, 180};
  const uint32_t p[4] = {Steps(0), Steps(8), Steps(8), Steps(0)};
  // Spacing 5: thickness 1, the plain curve.
  QImage plain = Blank();
  {
    CDC dc(&plain);
    CFlatStaff staff(5);
    const CPoint points[4] = {{20, staff.PositionWordToY(p[0])},
                              {60, staff.PositionWordToY(p[1])},
                              {140, staff.PositionWordToY(p[2])},
                              {180, staff.PositionWordToY(p[3])}};
    dc.PolyBezier(points, 4);
  }
  EXPECT_EQ(Curves(5, [&](CCurvePainter& c, CDC&) { c.DrawSlur(x, p, 0, 200); }), plain);
  // Spacing 12: thickness 2, more ink than a plain curve over the same points.
  const QImage thick = Curves(12, [&](CCurvePainter& c, CDC&) { c.DrawSlur(x, p, 0, 200); });
  QImage plain12 = Blank();
  {
    CDC dc(&plain12);
    CFlatStaff staff(12);
    CPoint points[4];
    for (int i = 0; i < 4; ++i) points[i] = {x[i], staff.PositionWordToY(p[i])};
    dc.PolyBezier(points, 4);
  }
  EXPECT_GT(InkCount(thick), InkCount(plain12) * 3 / 2);
  // A tie whose ends coincide draws nothing.
  const int32_t same[4] = {50, 60, 70, 50};
  EXPECT_EQ(InkCount(Curves(
                12,
                [&](CCurvePainter& c, CDC&) {
                  c.DrawSlur(same,
                             std::array<uint32_t, 4>{Steps(0), Steps(4), Steps(4), Steps(0)}.data(),
                             0, 200);
                })),
            0);
}

TEST(Curves, AThickCurveIsFullyCoveredAtItsMiddleAndTapersTowardItsEnds) {
  const CPoint points[4] = {{10, 150}, {60, 50}, {140, 50}, {190, 150}};
  QImage filled = Blank(), outline = Blank();
  for (QImage* image : {&filled, &outline}) {
    CDC dc(image);
    DrawThickBezier(&dc, points, 10, image == &filled);
  }
  // At the middle the stroke has its full thickness in one run.
  const auto middle = ColumnRuns(filled, 100);
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_NEAR(middle[0].second, 10, 2);
  // No pin holes anywhere: every column between the ends is one run.
  for (int x = 15; x <= 185; ++x) EXPECT_EQ(ColumnRuns(filled, x).size(), 1u) << x;
  // Near the ends a flat stroke is about a third as thick as in the middle.
  QImage flat = Blank();
  {
    CDC dc(&flat);
    const CPoint arc[4] = {{10, 100}, {70, 94}, {130, 94}, {190, 100}};
    DrawThickBezier(&dc, arc, 10, true);
  }
  EXPECT_NEAR(ColumnRuns(flat, 100)[0].second, 10, 1);
  EXPECT_LE(ColumnRuns(flat, 13)[0].second, 5);
  // Not filled: only the two edges cross the middle.
  EXPECT_EQ(ColumnRuns(outline, 100).size(), 2u);
}

TEST(Curves, SecondaryBeamsAreHalfAsThickAndHalfASpacingShorterAtEachEnd) {
  const int s = 16;
  const QImage primary = Curves(s, [](CCurvePainter& c, CDC&) {
    c.DrawTremoloBeams(1, 100, 0, 50, 50, 150, Steps(4), false);
  });
  const QImage both = Curves(s, [](CCurvePainter& c, CDC&) {
    c.DrawTremoloBeams(2, 100, 0, 50, 50, 150, Steps(4), false);
  });
  const auto first = ColumnRuns(primary, 100);
  ASSERT_EQ(first.size(), 1u);
  const auto strokes = ColumnRuns(both, 100);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_NEAR(strokes[1].second * 2, first[0].second, 2);
  // The second stroke lies one beam distance (375) lower.
  EXPECT_NEAR(strokes[1].first - strokes[0].first, 375 * s / 512, 1);
  // Ends: the first from 50, the second from 58 to 142.
  const int y2 = strokes[1].first + 1;
  EXPECT_TRUE(Ink(both, 50, first[0].first + 1));
  EXPECT_FALSE(Ink(both, 57, y2));
  EXPECT_TRUE(Ink(both, 58, y2));
  EXPECT_TRUE(Ink(both, 141, y2));
  EXPECT_FALSE(Ink(both, 142, y2));
  // Nothing without length or clip.
  EXPECT_EQ(
      InkCount(Curves(s, [](CCurvePainter& c,
                            CDC&) { c.DrawBeam(0, 0, 50, 50, 150, Steps(4), false, false); })),
      0);
  EXPECT_EQ(
      InkCount(Curves(s, [](CCurvePainter& c,
                            CDC&) { c.DrawBeam(90, 0, 50, 150, 150, Steps(4), false, false); })),
      0);
}

TEST(Curves, SlantedBeamEndsDifferByAtMostOnePixel) {
  for (int rise : {100, 300, 700, -500}) {
    const QImage beam = Curves(13, [=](CCurvePainter& c, CDC&) {
      c.DrawBeam(120, rise, 40, 40, 160, Steps(2), false, false);
    });
    const auto left = ColumnRuns(beam, 40);
    const auto right = ColumnRuns(beam, 159);
    ASSERT_EQ(left.size(), 1u) << rise;
    ASSERT_EQ(right.size(), 1u) << rise;
    EXPECT_LE(std::abs(left[0].second - right[0].second), 1) << rise;
  }
}

TEST(Curves, BeamsStackAwayFromTheirFirstPosition) {
  const int s = 16;
  const QImage down = Curves(s, [](CCurvePainter& c, CDC&) {
    c.DrawBeams(3, 100, 0, 50, 50, 150, Steps(6), false, false);
  });
  const QImage grace = Curves(
      s, [](CCurvePainter& c, CDC&) { c.DrawBeams(2, 100, 0, 50, 50, 150, Steps(6), true, true); });
  const auto runs = ColumnRuns(down, 100);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].first, 100 - 6 * s / 2);
  EXPECT_NEAR(runs[1].first - runs[0].first, 375 * s / 512, 1);
  const auto graceRuns = ColumnRuns(grace, 100);
  ASSERT_EQ(graceRuns.size(), 2u);
  // Upward: the first half a distance above the position, the next higher.
  EXPECT_NEAR(graceRuns[1].first, 100 - (6 * 256 + 93) * s / 512, 1);
  EXPECT_NEAR(graceRuns[1].first - graceRuns[0].first, 187 * s / 512, 1);
}

TEST(Curves, HairpinsOpenTowardTheEndForCrescendoAndTowardTheStartOtherwise) {
  for (bool crescendo : {true, false}) {
    const QImage wedge = Curves(16, [=](CCurvePainter& c, CDC&) {
      c.DrawHairpin(20, 0, 200, 180, crescendo, Steps(-8), Steps(-4));
    });
    const auto atStart = ColumnRuns(wedge, 22);
    const auto atEnd = ColumnRuns(wedge, 178);
    const auto& open = crescendo ? atEnd : atStart;
    const auto& closed = crescendo ? atStart : atEnd;
    ASSERT_EQ(open.size(), 2u) << crescendo;
    ASSERT_EQ(closed.size(), 1u) << crescendo;
    // The open end spans the two positions (y 164 and 132).
    EXPECT_NEAR(open[1].first - open[0].first, 32, 3) << crescendo;
  }
}

TEST(Curves, PedalLinesCrossFromPressToReleaseAndBracketsRunAlongTheirBase) {
  const int s = 16;
  const int y1 = 100 + 12 * s / 2, y2 = 100 + 10 * s / 2;
  // The plain line: a press stroke at the start, a diagonal up to the top at
  // the end and the release stroke down from there; nothing along the base.
  const QImage plain = Curves(s, [](CCurvePainter& c, CDC&) {
    c.DrawPedalBracket(20, 0, 200, 180, Steps(-12), Steps(-10));
  });
  EXPECT_EQ(ColumnRuns(plain, 20).front(), std::make_pair(y2, y1 - y2 + 1));
  EXPECT_EQ(ColumnRuns(plain, 180).front().first, y2);
  EXPECT_GE(ColumnRuns(plain, 180).front().second, y1 - y2);
  for (int x : {60, 100, 140}) {
    ASSERT_EQ(ColumnRuns(plain, x).size(), 1u) << x;
    const int expected = y1 + (y2 - y1) * (x - 20) / 160;
    EXPECT_NEAR(ColumnRuns(plain, x).front().first, expected, 2) << x;
    EXPECT_FALSE(Ink(plain, x, y1)) << x;
  }
  // The bracket runs along the base between its hooks, notched half way up
  // at each change.
  const QImage bracket = Curves(s, [](CCurvePainter& c, CDC&) {
    c.DrawPedalBracketWithChanges(20, 0, 200, 180, Steps(-12), Steps(-10), {});
  });
  for (int x : {30, 100, 170}) {
    EXPECT_TRUE(Ink(bracket, x, y1)) << x;
    EXPECT_EQ(ColumnRuns(bracket, x).size(), 1u) << x;
  }
  EXPECT_EQ(ColumnRuns(bracket, 20).front(), std::make_pair(y2, y1 - y2 + 1));
  EXPECT_TRUE(Ink(bracket, 180, y2 + 1));
  const QImage changed = Curves(s, [](CCurvePainter& c, CDC&) {
    c.DrawPedalBracketWithChanges(20, 0, 200, 180, Steps(-12), Steps(-10), {100});
  });
  EXPECT_TRUE(Ink(changed, 100, (y1 + y2) / 2));
  EXPECT_FALSE(Ink(changed, 100, y1));
  EXPECT_TRUE(Ink(changed, 60, y1));
}

TEST(Curves, DashedLinesAlternateDashAndGapAlongTheirMainAxis) {
  QImage image = Blank();
  {
    CDC dc(&image);
    DrawDashedLine(&dc, 10, 20, 40, 20, 3);
    DrawDashedLine(&dc, 100, 10, 103, 40, 4);  // steep: along y
  }
  std::string row;
  for (int x = 10; x <= 40; ++x) row += Ink(image, x, 20) ? '#' : '.';
  EXPECT_EQ(row, "###...###...###...###...###...#");
  int ink = 0;
  for (int y = 10; y <= 40; ++y)
    ink += Ink(image, 100, y) || Ink(image, 101, y) || Ink(image, 102, y) || Ink(image, 103, y);
  EXPECT_EQ(ink, 16);
}

bool Blue(const QImage& image, int x, int y) {
  return image.pixel(x, y) == qRgb(0, 0, 255);
}

class CurvesWithText : public ::testing::Test {
 protected:
  void SetUp() override { nv::test::QtApp<QGuiApplication>(); }
};

TEST_F(CurvesWithText, TupletNumbersSitBelowOrAboveTheBracketByKind) {
  const int s = 12;
  struct Case {
    int kind;
    int start, end;  // steps
    int numberY;
  };
  // Below the notes: + 2 s (3 s round); above: - s / 2 (- s round).
  const CFlatStaff staff(s);
  const int yLow = staff.PositionWordToY(Steps(-8)), yHigh = staff.PositionWordToY(Steps(8));
  const Case cases[] = {{3, -8, -8, yLow + 2 * s}, {3, 8, 8, yHigh - s / 2}};
  for (const Case& c : cases) {
    const QImage tuplet = Curves(s, [&](CCurvePainter& p, CDC&) {
      p.DrawTuplet(40, Steps(c.start), 0, 200, 160, Steps(c.end), "3", c.kind);
    });
    QImage expected = Blank();
    {
      CDC dc(&expected);
      CMusicFontPainter fonts;
      fonts.PrepareDC(&dc, s);
      fonts.DrawTextCentred(100, c.numberY, kTupletSlot, "3");
    }
    EXPECT_EQ(tuplet, expected) << c.kind << " " << c.start;
  }
  // A bracket below the notes hooks upward at both ends; a round one bows.
  const QImage bracket = Curves(s, [](CCurvePainter& p, CDC&) {
    p.DrawTuplet(40, Steps(-8), 0, 200, 160, Steps(-8), "", 0);
  });
  const auto hook = ColumnRuns(bracket, 41);
  ASSERT_EQ(hook.size(), 1u);
  // From two steps above the start down through the bar (k = 1 pixel).
  EXPECT_EQ(hook[0].first, yLow - s);
  EXPECT_EQ(hook[0].first + hook[0].second - 1, yLow + 1);
  const QImage round = Curves(
      s, [](CCurvePainter& p, CDC&) { p.DrawTuplet(40, Steps(8), 0, 200, 160, Steps(8), "", 2); });
  EXPECT_TRUE(ColumnRuns(round, 100).front().first < yHigh - s / 2);
}

TEST_F(CurvesWithText, ACrescendoWordShowsOnlyWhereItsSegmentStartsAndItsExtentOnRequest) {
  const int s = 8;
  const uint32_t below = Steps(-10);  // y 140; the hook goes up one step
  const auto draw = [&](int32_t x, bool extent) {
    return Curves(s, [=](CCurvePainter& c, CDC&) {
      c.DrawCrescendoWord(x, below, true, 0, extent, 10, 10, 190, 180);
    });
  };
  const QImage starting = draw(10, false);
  EXPECT_GT(InkCount(starting), 20);
  int blue = 0;
  for (int x = 0; x < 200; ++x) blue += Blue(starting, x, 140);
  EXPECT_EQ(blue, 0);
  // A later line's segment: only the dashed extent, in the hidden colour,
  // from ten spacings after the word to the end and up to the hook.
  const QImage later = draw(5, true);
  EXPECT_FALSE(Blue(later, 10 + 10 * s - 1, 140));
  EXPECT_TRUE(Blue(later, 10 + 10 * s, 140));
  EXPECT_TRUE(Blue(later, 180, 137));
  int ink = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) ink += Ink(later, x, y) && !Blue(later, x, y);
  EXPECT_EQ(ink, 0);
  // The accelerando's gap is five spacings.
  const QImage accel = Curves(s, [=](CCurvePainter& c, CDC&) {
    c.DrawAccelerandoWord(5, below, 3, 0, true, 10, 10, 190, 180);
  });
  EXPECT_TRUE(Blue(accel, 10 + 5 * s, 140));
}

}  // namespace
}  // namespace curves_test
