// The wavy-line test on drawn strokes: an arpeggio-like line whose edges
// wave in step, and the straight, levelled or squat boxes that are not one.
#include <gtest/gtest.h>

#include <cmath>

#include "recognition/freesymbols/note_test_page.h"

namespace nv {
namespace {

using Page = test::TNoteTestPage;

// A stroke 6 wide from y 100 to 400 around x 500, its centre moved by
// amplitude x sin(2 pi y / period).
void DrawStroke(Page& page, int amplitude, int period) {
  for (int y = 100; y < 400; ++y) {
    const int x = 500 + static_cast<int>(std::lround(amplitude * std::sin(2 * M_PI * y / period)));
    page.Box(x - 3, y, x + 3, y + 1);
  }
}

TShortRect Box(int left, int top, int right, int bottom) {
  TShortRect r;
  r.Set(left, top, right, bottom);
  return r;
}

TEST(VerticalStroke, OnlyARegularWaveIsWavy) {
  struct Case {
    const char* what;
    int amplitude, period;
    TShortRect box;
    bool wavy;
  };
  const Case cases[] = {
      {"a sine-like line, period a fifth of its height", 3, 60, Box(480, 95, 520, 405), true},
      {"a straight stroke", 0, 60, Box(480, 95, 520, 405), false},
      // The redrawing of a page turned by 3 degrees and levelled again
      // steps a barline's edges a pixel aside every 19 rows.
      {"a levelled barline's steps", 1, 38, Box(480, 95, 520, 405), false},
      {"a box wider than half its height", 3, 60, Box(300, 95, 700, 405), false},
      {"waves longer than the period limit allows", 3, 200, Box(480, 95, 520, 405), false},
  };
  for (const Case& c : cases) {
    Page page(1200, 800);
    DrawStroke(page, c.amplitude, c.period);
    page.Encode();
    EXPECT_EQ(page.engine->IsVerticalStroke(c.box), c.wavy) << c.what;
  }
  // A stroke too tall for the buffer given is not measured.
  Page page(1200, 800);
  DrawStroke(page, 3, 60);
  page.Encode();
  int16_t small[400];
  TShortRect box = Box(480, 95, 520, 405);
  EXPECT_FALSE(page.engine->CheckVerticalStroke(box, small, 400, 62));
  int16_t large[1000];
  EXPECT_TRUE(page.engine->CheckVerticalStroke(box, large, 1000, 62));
  EXPECT_EQ(box.top, 100);
  EXPECT_EQ(box.bottom, 400);
}

}  // namespace
}  // namespace nv
