// The program's threshold for gray pages: one for the whole page where the
// paper is even, one that follows the paper where it is not (a photograph
// lit from one side, a copier's dark band).
#include "imaging/page_threshold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "image_test_support.h"
#include "imaging/image_ops.h"

namespace nv {
namespace {

constexpr int32_t kWidth = 600, kHeight = 450, kDpi = 150;

// Ink where the strokes of a small page of music are: five lines a stave
// two pixels thick, stems, and a filled head beside every stem.
bool Ink(int32_t x, int32_t y) {
  for (int32_t stave = 0; stave < 3; ++stave) {
    const int32_t top = 60 + stave * 130;
    if (x >= 30 && x < 570 && y >= top && y < top + 66 && (y - top) % 16 < 2) return true;
    for (int32_t stem = 60; stem < 560; stem += 40) {
      if (x >= stem && x < stem + 2 && y >= top - 10 && y < top + 40) return true;
      if (x >= stem - 12 && x < stem && y >= top + 34 && y < top + 44) return true;
    }
  }
  return false;
}

// The page with the paper's brightness at each pixel; ink a quarter of it.
TImagePtr LitPage(const std::function<double(int32_t, int32_t)>& paper) {
  TImagePtr page(AllocImage());
  EXPECT_EQ(InitImage(page.get(), kHeight, kWidth, kImageGray), 0);
  SetImageXDpi(page.get(), kDpi);
  SetImageYDpi(page.get(), kDpi);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      GetImageRow(page.get(), y)[x] = static_cast<uint8_t>(paper(x, y) * (Ink(x, y) ? 0.25 : 1.0));
  return page;
}

// Pixels the bilevel page gets wrong: ink lost and ink made up.
int32_t Wrong(const TImage* bilevel) {
  int32_t wrong = 0;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) wrong += test::Pixel(bilevel, y, x) != Ink(x, y);
  return wrong;
}

TEST(PageThreshold, FollowsThePaperWhereItsBrightnessVaries) {
  struct Case {
    const char* name;
    std::function<double(int32_t, int32_t)> paper;
    bool uneven;
  };
  const Case cases[] = {
      {"evenly lit", [](int32_t, int32_t) { return 240.0; }, false},
      {"slightly darker to the right", [](int32_t x, int32_t) { return 245.0 - 20.0 * x / kWidth; },
       false},
      {"photograph lit from the left",
       [](int32_t x, int32_t) { return 250.0 - 170.0 * x / kWidth; }, true},
      {"copier's dark band", [](int32_t, int32_t y) { return y >= 180 && y < 270 ? 100.0 : 250.0; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TImagePtr gray = LitPage(c.paper);
    EXPECT_EQ(MeasurePaperSpread(gray.get()) >= kUnevenPaperSpread, c.uneven);
    TImagePtr page(AllocImage()), global(AllocImage());
    ASSERT_EQ(ThresholdPageToBilevel(page.get(), gray.get()), 0);
    ASSERT_EQ(ThresholdToBilevel(global.get(), gray.get(), ComputeAutoThreshold(gray.get())), 0);
    EXPECT_EQ(Wrong(page.get()), 0);
    EXPECT_EQ(GetImageXDpi(page.get()), kDpi);
    if (c.uneven) {
      // One threshold for the page loses the ink or makes the dark paper ink.
      EXPECT_GT(Wrong(global.get()), kWidth * kHeight / 100);
    } else {
      // An even page gets the page's one threshold, pixel for pixel.
      EXPECT_TRUE(test::SamePixels(page.get(), global.get()));
    }
  }
}

// A loaded page is made bilevel in its own pixels, not in a copy: it must
// come out as the copy would, pixel for pixel.
TEST(PageThreshold, LoadedGrayPagesTakeIt) {
  const std::function<double(int32_t, int32_t)> papers[] = {
      [](int32_t, int32_t) { return 240.0; },
      [](int32_t x, int32_t) { return 250.0 - 170.0 * x / kWidth; },
      [](int32_t, int32_t y) { return y >= 180 && y < 270 ? 100.0 : 250.0; },
  };
  for (size_t i = 0; i < std::size(papers); ++i) {
    SCOPED_TRACE(i);
    const TImagePtr gray = LitPage(papers[i]);
    TImagePtr copied(AllocImage());
    ASSERT_EQ(ThresholdPageToBilevel(copied.get(), gray.get()), 0);
    TImage page;
    ASSERT_EQ(CopyImage(&page, gray.get()), 0);
    ASSERT_EQ(MakePageBilevel(&page, 0), 0);
    EXPECT_EQ(Wrong(&page), 0);
    EXPECT_TRUE(test::SamePixels(&page, copied.get()));
    EXPECT_EQ(GetImageXDpi(&page), kDpi);
    FreeImageDib(&page);
  }
}

}  // namespace
}  // namespace nv
