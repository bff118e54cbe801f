// Threshold, rotations, shears and downscaling.
#include "imaging/image_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "image_test_support.h"

namespace nv {
namespace {

using test::ArtOf;
using test::BilevelFromArt;
using test::GrayFromValues;
using test::ValuesOf;
using Art = std::vector<std::string>;
using Values = std::vector<std::vector<uint8_t>>;

// The histogram is laid out as one row of runs: {10, 30}, {240, 70} gives 30 pixels of 10 followed
// by 70 of 240.
TImagePtr GrayPage(const std::vector<std::pair<uint8_t, int>>& valueCounts) {
  std::vector<uint8_t> row;
  for (const auto& [value, count] : valueCounts)
    row.insert(row.end(), static_cast<size_t>(count), value);
  return GrayFromValues({row});
}

TEST(Threshold, AutomaticThresholdSplitsTheClasses) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, int>> histogram;
    int expected;
  };
  // The threshold lies 20 above the darker class. With three levels, 0 and 100 fall together and
  // give 100 + 20 = 120. The uniform page gets 20, far below its 128, so it stays all paper.
  const Case cases[] = {
      {"uniform page", {{128, 100}}, 20},
      {"black on white", {{10, 30}, {240, 70}}, 30},     // split at 10, ink below 30
      {"two light grays", {{245, 50}, {250, 50}}, 254},  // 245 + 20 is capped
      {"three levels", {{0, 10}, {100, 10}, {200, 80}}, 120},
  };
  for (const Case& c : cases) {
    TImagePtr page = GrayPage(c.histogram);
    EXPECT_EQ(ComputeAutoThreshold(page.get()), c.expected) << c.name;
  }
}

TEST(Threshold, PixelsBelowTheThresholdBecomeInk) {
  // 29, 30 and 31 show that the threshold itself counts as paper. The ninth pixel makes the result
  // spill into a second byte.
  TImagePtr gray = GrayFromValues({{0, 29, 30, 31, 255, 10, 200, 30, 5}});
  SetImageXResolution(gray.get(), 11811);
  gray->x = 7;
  TImage bilevel;
  ASSERT_EQ(ThresholdToBilevel(&bilevel, gray.get(), 30), 0);
  EXPECT_EQ(ArtOf(&bilevel), Art{"##...#..#"});
  // Whole dpi are taken at 39 pixels per metre each: 11811 / 39 = 302.8, cut to 302.
  EXPECT_EQ(GetImageXDpi(&bilevel), 302);
  // The position of the gray page is not carried over to the result.
  EXPECT_EQ(bilevel.x, 0);
  FreeImageDib(&bilevel);

  ASSERT_EQ(ThresholdImage(gray.get(), 30), 0);
  EXPECT_EQ(GetImageType(gray.get()), kImageBilevel);
  // A null image is reported with the out-of-memory code.
  EXPECT_EQ(ThresholdImage(nullptr, 30), kImageNoMemory);
}

TEST(Threshold, AskingUsesTheInstalledQuestion) {
  EXPECT_EQ(AskThreshold(77), 77);
  SetThresholdQuestion([](int proposed) { return proposed + 1; });
  EXPECT_EQ(AskThreshold(77), 78);
  // The question is global, so it is removed lest it answer in later tests.
  SetThresholdQuestion(nullptr);
}

TEST(Gray, RgbBecomesTheMeanOfItsChannels) {
  TImagePtr color(AllocImage());
  ASSERT_EQ(InitImage(color.get(), 1, 2, kImageTrueColor), 0);
  const uint8_t pixels[6] = {10, 20, 31, 255, 255, 254};
  std::memcpy(GetImageRow(color.get(), 0), pixels, 6);
  // The colour image is handed over for good, and only the image returned is deleted afterwards.
  TImage* gray = ConvertToGrayImage(color.release());
  ASSERT_TRUE(gray);
  // The mean is cut, not rounded: 61 / 3 gives 20 and 764 / 3 gives 254.
  EXPECT_EQ(ValuesOf(gray), (Values{{20, 254}}));
  DeleteImage(gray);
}

// Four wide, three high and without symmetry, so each different turn gives a different picture.
const Art kShape = {
    "##..",
    "#...",
    "...#",
};

TEST(Rotation, QuarterAndHalfTurnsMapPixels) {
  struct Case {
    double angle;
    Art expected;
  };
  // Turned by 90, the last column of the shape, read downwards, becomes the top row "..#". 270
  // must give the same picture as -90.
  const Case cases[] = {
      {90, {"..#", "...", "#..", "##."}},  // counter-clockwise
      {-90, {".##", "..#", "...", "#.."}},
      {270, {".##", "..#", "...", "#.."}},
      {180, {"#...", "...#", "..##"}},
      {-180, {"#...", "...#", "..##"}},
      {0, kShape},
  };
  for (const Case& c : cases) {
    TImagePtr source = BilevelFromArt(kShape);
    TImage turned;
    ASSERT_EQ(Rotate(&turned, source.get(), c.angle, 1), 0) << c.angle;
    EXPECT_EQ(ArtOf(&turned), c.expected) << c.angle;
    // Gray pages turn the same way.
    TImagePtr gray(AllocImage());
    ASSERT_EQ(InitImage(gray.get(), 3, 4, kImageGray), 0);
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t col = 0; col < 4; ++col)
        GetImageRow(gray.get(), r)[col] = kShape[r][col] == '#' ? 0 : 255;
    TImage grayTurned;
    ASSERT_EQ(Rotate(&grayTurned, gray.get(), c.angle, 1), 0);
    // A gray pixel must be 0 exactly where the bilevel result has ink, which ties the two pixel
    // paths together.
    for (int32_t r = 0; r < GetImageHeight(&turned); ++r)
      for (int32_t col = 0; col < GetImageWidth(&turned); ++col)
        EXPECT_EQ(GetImageRow(&grayTurned, r)[col] == 0, test::Pixel(&turned, r, col)) << c.angle;
    FreeImageDib(&turned);
    FreeImageDib(&grayTurned);
  }
}

TEST(Rotation, TransformFollowsTheTurns) {
  // A point of the first image, followed through a turn, lands on the same
  // pixel content.
  TImagePtr source = BilevelFromArt(kShape);
  TImage turned;
  ASSERT_EQ(Rotate90(&turned, source.get()), 0);
  // The turned image records where it came from. A quarter turn stores an angle of 90 degrees in
  // radians and an offset of 4, the width of the source.
  EXPECT_NEAR(turned.angle, M_PI / 2, 1e-12);
  EXPECT_NEAR(turned.x, 0, 1e-12);
  EXPECT_NEAR(turned.y, 4, 1e-12);
  TImage back;
  ASSERT_EQ(RotateMinus90(&back, &turned), 0);
  // Turned back: the transform is the identity again.
  EXPECT_NEAR(back.angle, 0, 1e-12);
  EXPECT_NEAR(back.x, 0, 1e-9);
  EXPECT_NEAR(back.y, 0, 1e-9);
  EXPECT_EQ(ArtOf(&back), kShape);
  FreeImageDib(&turned);
  FreeImageDib(&back);
}

TEST(Rotation, HalfTurnOfAPartialByteRowKeepsItsLastPixels) {
  const Art row = {"#.##....#.###"};  // 13 pixels: the last 5 in a partial byte
  TImagePtr source = BilevelFromArt(row);
  TImage turned;
  // 13 pixels leave 3 padding bits in the second byte. They must not slide into the front of the
  // reversed row.
  ASSERT_EQ(Rotate180(&turned, source.get()), 0);
  EXPECT_EQ(ArtOf(&turned), Art{"###.#....##.#"});
  FreeImageDib(&turned);
  TImagePtr whole = BilevelFromArt({"#.......##......"});
  ASSERT_EQ(Rotate180(&turned, whole.get()), 0);
  EXPECT_EQ(ArtOf(&turned), Art{"......##.......#"});
  FreeImageDib(&turned);
}

TEST(Rotation, RotateImageSwapsResolutionForExactQuarterTurnsOnly) {
  struct Case {
    double angle;
    bool swapped;
  };
  // 270 moves the pixels just as -90 does, yet only the exact values 90 and -90 exchange the two
  // resolutions.
  for (const Case c : {Case{90, true}, Case{-90, true}, Case{270, false}, Case{180, false}}) {
    TImagePtr image = BilevelFromArt(kShape);
    SetImageXDpi(image.get(), 300);
    SetImageYDpi(image.get(), 150);
    ASSERT_EQ(RotateImage(image.get(), c.angle), 0);
    EXPECT_EQ(GetImageXDpi(image.get()), c.swapped ? 150 : 300) << c.angle;
  }
}

TEST(Rotation, ForwardMappingWithoutGrowthIsACopy) {
  TImagePtr page = BilevelFromArt({"#...", ".#..", "..#.", "...#"});
  TImage turned;
  // Over 4 pixels, 0.01 degrees moves a point by less than a thousandth of a pixel, so each one
  // lands where it was.
  ASSERT_EQ(RotateBilevelAnyAngle(&turned, page.get(), 0.01), 0);
  EXPECT_EQ(ArtOf(&turned), ArtOf(page.get()));
  FreeImageDib(&turned);
}

TEST(Rotation, InverseMappingFillsTheUncoveredCorners) {
  std::vector<std::vector<uint8_t>> rows(40, std::vector<uint8_t>(40, 128));
  TImagePtr gray = GrayFromValues(rows);
  for (int fill : {1, 0}) {
    TImage turned;
    ASSERT_EQ(RotateAnyAngle(fill, &turned, gray.get(), 30), 0);
    const int32_t w = GetImageWidth(&turned), h = GetImageHeight(&turned);
    // 20 + 34.6 = 54.6, rounded to 55.
    EXPECT_EQ(w, 55);  // 40 sin 30 + 40 cos 30
    // The corners lie outside the turned page, so they show the fill: 1 gives white, 0 gives
    // black.
    const uint8_t corner = fill ? 255 : 0;
    EXPECT_EQ(GetImageRow(&turned, 0)[0], corner);
    EXPECT_EQ(GetImageRow(&turned, h - 1)[w - 1], corner);
    EXPECT_EQ(GetImageRow(&turned, h / 2)[w / 2], 128);
    FreeImageDib(&turned);
  }
}

TEST(Rotation, OtherTypesAreRefused) {
  TImagePtr color(AllocImage());
  ASSERT_EQ(InitImage(color.get(), 2, 2, kImageTrueColor), 0);
  TImage turned;
  EXPECT_EQ(Rotate(&turned, color.get(), 90, 1), kImageBadType);
  EXPECT_EQ(Rotate(&turned, color.get(), 12, 1), kImageBadType);
  // RotateImage reports the refusal as out of memory, not as a bad type.
  EXPECT_EQ(RotateImage(color.get(), 90), kImageNoMemory);
}

TEST(Shear, RowShiftsFillWithSetBitsAndKeepPaddingSet) {
  struct Case {
    int32_t shift;
    std::vector<uint8_t> before, after;  // one 4-byte row of 20 pixels
  };
  const Case cases[] = {
      {0, {0x0F, 0x00, 0x00, 0x00}, {0x0F, 0x00, 0x00, 0x00}},
      {4, {0x0F, 0x00, 0x00, 0x00}, {0xF0, 0xF0, 0x0F, 0xFF}},
      {-4, {0x0F, 0xF0, 0x30, 0x00}, {0xFF, 0x03, 0xFF, 0xFF}},
      {9, {0x80, 0x00, 0x00, 0x00}, {0xFF, 0xC0, 0x0F, 0xFF}},
      {20, {0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> row = c.before;
    // The last argument is the number of padding bits: 32 - 20 = 12 here, and 32 - 24 = 8 for the
    // gray row below.
    ShiftDibRow(row.data(), c.shift, 1, 4, 12);
    EXPECT_EQ(row, c.after) << c.shift;
  }
  std::vector<uint8_t> gray = {1, 2, 3, 9};  // three 8-bit pixels and a padding byte
  ShiftDibRow(gray.data(), 1, 8, 4, 8);
  // In 8-bit rows the vacated pixel and the padding byte become 0, where one-bit rows get set
  // bits.
  EXPECT_EQ(gray, (std::vector<uint8_t>{0, 1, 2, 0}));
}

TEST(Shear, ColumnShiftsMoveTowardsHigherRows) {
  // Four stored rows of one byte each (stride 4): column 1 holds 1, 0, 1, 1.
  uint8_t bits[16] = {0x40, 0, 0, 0, 0x00, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0, 0, 0};
  // Moved by one, the column 1, 0, 1, 1 becomes 1, 1, 0, 1: the first is filled in and the last
  // drops out.
  ShiftDibColumn(bits, 1, 1, 1, 4, 4);
  EXPECT_EQ(bits[0], 0x40);  // vacated: set
  EXPECT_EQ(bits[4], 0x40);
  EXPECT_EQ(bits[8], 0x00);
  EXPECT_EQ(bits[12], 0x40);
}

TEST(Shear, RotationByZeroLeavesTheDibUnchanged) {
  TImagePtr page = test::DrawMusicPage(20, 400, 300);
  // Covers everything from the start of the DIB to the end of the 300th row, so header changes
  // would be noticed too.
  std::vector<uint8_t> before(page->dib, page->bits + page->stride * 300);
  EXPECT_EQ(RotateDibByShears(page.get(), 0, 1), 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), page->dib));
  // With 0 as the last argument the call returns 0 and leaves the page alone, even for 5 degrees.
  EXPECT_EQ(RotateDibByShears(page.get(), 5, 0), 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), page->dib));
}

TEST(Shear, SmallRotationMovesADotAroundTheCentre) {
  // Paper is set (the holder's polarity): one clear dot right of the centre.
  TImagePtr page(CreateBilevelImage(101, 101));
  FillImageRect(page.get(), 0, 0, 101, 101, 1);
  // The dot lies 40 pixels right of the centre at (50, 50).
  FillImageRect(page.get(), 90, 50, 1, 1, 0);
  ASSERT_EQ(RotateDibByShears(page.get(), 10, 1), 1);
  int32_t found = 0, row = 0, col = 0;
  for (int32_t r = 0; r < 101; ++r)
    for (int32_t c = 0; c < 101; ++c)
      if (!test::Pixel(page.get(), r, c)) ++found, row = r, col = c;
  // The shears fill vacated places with set bits, so the dot must remain the one clear pixel. It
  // is expected near row 56.9 and column 89.4. The tolerance allows for shifts by whole pixels.
  ASSERT_EQ(found, 1);
  // Clockwise by 10 degrees on screen: the dot moves down by 40 sin 10.
  EXPECT_NEAR(row, 50 + 40 * std::sin(10 * M_PI / 180), 1.5);
  EXPECT_NEAR(col, 50 + 40 * std::cos(10 * M_PI / 180), 1.5);
}

TEST(Downscale, CountsClearPixelsPerBlock) {
  struct Case {
    Art art;
    int32_t width, height;
    Values expected;
  };
  // The gray is 255 times the clear share of a block, cut to a whole number. In blocks of 2 x 2,
  // three clear pixels give 191, two 127 and one 63. In blocks of 3 x 3, three of nine give 85.
  const Case cases[] = {
      {{"........", "........"}, 4, 1, {{255, 255, 255, 255}}},  // all clear
      {{"########", "########"}, 4, 1, {{0, 0, 0, 0}}},          // all set
      {{"#.##..#.", "..#.##.."}, 4, 1, {{191, 63, 127, 191}}},   // halving
      {{"##########", "##########"}, 5, 1, {{0, 0, 0, 0, 0}}},   // halving, partial byte
      {{"###...", "###...", "......"}, 2, 1, {{85, 255}}},       // general: blocks of 3 x 3
  };
  for (const Case& c : cases) {
    TImagePtr page = BilevelFromArt(c.art);
    TImage gray;
    ASSERT_EQ(ScaleBilevelToGray(&gray, page.get(), c.width, c.height), 0);
    EXPECT_EQ(ValuesOf(&gray), c.expected) << c.art[0];
    FreeImageDib(&gray);
  }
}

TEST(Downscale, ScaledBilevelKeepsThinLines) {
  // A one-pixel line in a 4 x 4 block is a quarter of it: below the
  // preview threshold's gray it stays ink.
  TImagePtr page(CreateBilevelImage(16, 16));
  FillImageRect(page.get(), 0, 5, 16, 1, 1);
  // The line sets 4 of the 16 pixels in each block of the second band, which leaves a gray of 191,
  // below the threshold of 200.
  TImagePtr scaled(CreateScaledBilevelImage(page.get(), 4, 4, 200));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(ArtOf(scaled.get()), (Art{"....", "####", "....", "...."}));
}

TEST(Enlarge, StrokesGrowEvenlyAndTheResolutionWithThem) {
  struct Case {
    int32_t width, height;
    Art expected;
  };
  // A stroke one pixel wide and a block of 2 x 2: enlarged by a half, the
  // stroke stays unbroken (a pixel half covered is ink, so thin lines
  // never thin out) and the block grows about its place; doubled, every
  // pixel becomes a block of four.
  const Art art = {"#...", "#.##", "#.##", "#..."};
  const Case cases[] = {
      {6, 6, {"##....", "##..##", "##.###", "##.###", "##..##", "##...."}},
      {8,
       8,
       {"##......", "##......", "##..####", "##..####", "##..####", "##..####", "##......",
        "##......"}},
  };
  for (const Case& c : cases) {
    TImagePtr page = BilevelFromArt(art);
    SetImageXDpi(page.get(), 150);
    SetImageYDpi(page.get(), 150);
    TImagePtr large(CreateEnlargedBilevelImage(page.get(), c.width, c.height));
    ASSERT_TRUE(large) << c.width;
    EXPECT_EQ(ArtOf(large.get()), c.expected) << c.width;
    // The resolution grows with the size, so the printed size stays the same: 150 dpi becomes 225
    // at 6 pixels and 300 at 8.
    EXPECT_EQ(GetImageXDpi(large.get()), 150 * c.width / 4);
    EXPECT_EQ(GetImageYDpi(large.get()), 150 * c.height / 4);
  }
  // Nothing smaller, nothing the same size, and only bilevel pages.
  TImagePtr page = BilevelFromArt(art);
  EXPECT_FALSE(TImagePtr(CreateEnlargedBilevelImage(page.get(), 4, 4)));
  // Growing in height does not make up for a smaller width.
  EXPECT_FALSE(TImagePtr(CreateEnlargedBilevelImage(page.get(), 3, 6)));
  TImagePtr gray = GrayFromValues({{0, 255}, {255, 0}});
  // Twice the size of this 2 x 2 page, so only its gray type can be the reason for the refusal.
  EXPECT_FALSE(TImagePtr(CreateEnlargedBilevelImage(gray.get(), 4, 4)));
}

}  // namespace
}  // namespace nv
