// The preview pictures: reduction, density gray and content area.
#include "imaging/preview_picture.h"

#include <gtest/gtest.h>

#include "image_test_support.h"

namespace nv {
namespace {

TEST(Preview, ReductionFitsThePageIntoTheControl) {
  struct Case {
    CSize client;
    int32_t width, height, expected;
  };
  const Case cases[] = {
      {{200, 300}, 200, 300, 1},    {{200, 300}, 201, 300, 2}, {{200, 300}, 200, 301, 2},
      {{100, 100}, 2480, 3508, 35}, {{100, 100}, 50, 50, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ComputePreviewReduction(c.client, c.width, c.height), c.expected)
        << c.width << "x" << c.height;
}

TEST(Preview, DensityGrayIsLightBelowTheFullest) {
  struct Case {
    int32_t value, max;
    uint8_t gray;
  };
  const Case cases[] = {
      {0, 255, 255},   // no ink: white
      {255, 255, 0},   // the fullest block: black
      {128, 255, 64},  // x = 0.498: 255 - trunc(0.752 x 255)
      {64, 255, 144}, {0, 0, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(DensityGray(c.value, c.max), c.gray) << c.value;
}

TEST(Preview, DensityPictureStandsUpright) {
  // Holder polarity: paper set, ink clear. Ink in the top-left 4 x 4 block
  // of a 64 x 8 page reduced by 4.
  TImagePtr page(CreateBilevelImage(8, 64));
  FillImageRect(page.get(), 0, 0, 64, 8, 1);
  FillImageRect(page.get(), 0, 0, 4, 4, 0);
  const TDensityPicture picture =
      MakeDensityPicture(page->bits, 64, 8, GetImageStride(page.get()), CSize(16, 2));
  ASSERT_EQ(picture.reduction, 4);
  ASSERT_EQ(picture.width, 16);
  ASSERT_EQ(picture.height, 2);
  EXPECT_EQ(picture.At(0, 0), 0);
  EXPECT_EQ(picture.At(0, 1), 255);
  EXPECT_EQ(picture.At(1, 0), 255);

  FillImageRect(page.get(), 0, 0, 64, 8, 1);  // a blank page
  const TDensityPicture blank =
      MakeDensityPicture(page->bits, 64, 8, GetImageStride(page.get()), CSize(16, 2));
  for (uint8_t gray : blank.gray) EXPECT_EQ(gray, 255);
}

TImagePtr PaperPage(int32_t width, int32_t height) {
  TImagePtr page(CreateBilevelImage(height, width));
  FillImageRect(page.get(), 0, 0, width, height, 1);
  return page;
}

TEST(Preview, ContentAreaOfABlankPageIsEmpty) {
  TImagePtr page = PaperPage(320, 320);
  CRect area;
  EXPECT_FALSE(DetectContentArea(page.get(), 1, &area));
  EXPECT_TRUE(area.IsRectNull());
}

TEST(Preview, ContentAreaSkipsThinNoise) {
  TImagePtr page = PaperPage(320, 320);
  // Print: a block with 10 % ink in rows 100 .. 199, columns 80 .. 239.
  for (int32_t y = 100; y < 200; ++y)
    for (int32_t x = 80; x < 240; x += 10) FillImageRect(page.get(), x, y, 1, 1, 0);
  // Noise: a band of 6 rows at the top, thinner than content must be.
  for (int32_t y = 10; y < 16; ++y)
    for (int32_t x = 0; x < 320; x += 10) FillImageRect(page.get(), x, y, 1, 1, 0);
  CRect area;
  ASSERT_TRUE(DetectContentArea(page.get(), 2, &area));
  // The first pass finds columns 80 .. 224 (the start of the last group
  // with ink) and rows 106 .. 193 (the seventh content row from each end);
  // the second, on that rectangle, 80 .. 216 and 112 .. 187. Each edge is
  // widened by 10 (320 / 32) and halved.
  EXPECT_EQ(area, CRect(35, 51, 113, 98));
}

}  // namespace
}  // namespace nv
