// Shape moments of small drawn shapes against values worked out by hand.
#include "recognition/freesymbols/shape_moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recognition/control/run_image.h"
#include "recognition/shapes/bilevel_test_page.h"

namespace nv {
namespace {

// A page from rows of '#' (ink) and '.', encoded into its run tables.
struct TArtPage : test::TBilevelTestPage {
  explicit TArtPage(const std::vector<std::string>& art)
      : TBilevelTestPage(static_cast<int>(art[0].size()), static_cast<int>(art.size())) {
    for (int y = 0; y < info.height; ++y)
      for (int x = 0; x < info.width; ++x)
        if (art[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') Fill(x, y, x + 1, y + 1);
    EXPECT_TRUE(Encode());
  }
};

TEST(ShapeMoments, InvariantsOfSmallShapes) {
  const std::vector<std::string> art = {
      "..........",  //
      ".##..###..",  //
      ".#...###..",  //
      ".....###..",  //
      "#.........",  //
      "...#......",  //
  };
  TArtPage page(art);
  struct Case {
    const char* what;
    int left, top, right, bottom;
    int count;
    double meanX, meanY, hu[6];
  };
  const double third = 1 / std::sqrt(2.0) / -1.5;  // -2 / 3 / sqrt 2
  const Case cases[] = {
      // Three pixels of a 2 x 2 box: R = sqrt 2, offsets (-1, -1), (0, -1),
      // (-1, 0); mu20 = mu02 = 1/9, mu11 = -1/18, the third-order central
      // moments 2k, 2k, -k, -k with k = 1 / (54 sqrt 2).
      {"corner",
       1,
       1,
       3,
       3,
       3,
       third,
       third,
       {2.0 / 9, 1.0 / 9, 5.0 / 54, 1.0 / 54, std::sqrt(20.0) / 5832, 1.0 / 162}},
      // A solid 3 x 3 square: centred, symmetric, only invariant 1 left:
      // 2 x (6/9) / R^2 with R^2 = 4.5.
      {"odd square", 5, 1, 8, 4, 9, 0, 0, {2 * 6.0 / 9 / 4.5, 0, 0, 0, 0, 0}},
      // Two pixels at (-2, -1) and (1, 0) of a 4 x 2 box (R = sqrt 5):
      // mu20 0.45, mu02 0.05, mu11 0.15; every third-order moment 0.
      {"two pixels",
       0,
       4,
       4,
       6,
       2,
       -0.5 / std::sqrt(5.0),
       -0.5 / std::sqrt(5.0),
       {0.5, 0.5, 0, 0, 0, 0}},
      // Without ink, and one column wide with ink: every value 0.
      {"empty", 0, 0, 4, 1, 0, 0, 0, {0, 0, 0, 0, 0, 0}},
      {"one column", 1, 1, 2, 4, 2, 0, 0, {0, 0, 0, 0, 0, 0}},
      {"one row", 5, 1, 8, 2, 3, 0, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CShapeMoments moments(page.image);
    moments.Compute(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(moments.BlackCount(), c.count) << c.what;
    EXPECT_NEAR(moments.MeanX(), c.meanX, 1e-12) << c.what;
    EXPECT_NEAR(moments.MeanY(), c.meanY, 1e-12) << c.what;
    const double hu[6] = {moments.GetHu1(), moments.GetHu2(), moments.GetHu3(),
                          moments.GetHu4(), moments.GetHu5(), moments.GetHu6()};
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(hu[i], c.hu[i], 1e-9) << c.what << " invariant " << i + 1;
    EXPECT_DOUBLE_EQ(moments.GetHu2Root(), moments.GetHu2()) << c.what;
  }
}

TEST(ShapeMoments, AnEvenSquareLeansToItsTopLeftAndStaysRound) {
  // The centre of an even side is truncated, so the offsets run -2 .. 1
  // and the means are -0.5 / R, R = sqrt 32 / 2.
  TArtPage page({"######", "#....#", "#.##.#", "#.##.#", "#....#", "######"});
  CShapeMoments moments(page.image);
  moments.Compute(1, 1, 5, 5);
  EXPECT_EQ(moments.BlackCount(), 4);
  moments.Compute(0, 0, 6, 6);
  EXPECT_EQ(moments.BlackCount(), 24);
  const double r = std::sqrt(72.0) / 2;
  EXPECT_NEAR(moments.Scale(), r, 1e-12);
  EXPECT_NEAR(moments.MeanX(), -0.5 / r, 1e-12);
  EXPECT_NEAR(moments.MeanY(), -0.5 / r, 1e-12);
  EXPECT_NEAR(moments.GetHu2(), 0, 1e-12);
  EXPECT_GT(moments.GetHu1(), 0);
}

}  // namespace
}  // namespace nv
