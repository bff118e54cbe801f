// Staccato dots at a chord: the size window, the bands above and below,
// and the margin at the band's right edge.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/control/recog_engine.h"
#include "recognition/shapes/bilevel_test_page.h"

namespace nv {
namespace {

struct TMarkPage : test::TEngineTestPage {
  static constexpr int kWidth = 200, kHeight = 200;
  std::vector<int16_t> profile = std::vector<int16_t>(kHeight + 16), runs = std::vector<int16_t>(kHeight + 16);

  TMarkPage() : TEngineTestPage(kWidth, kHeight) {}
  int Marks(const TShortRect& chord, int u, TShortRect* above, TShortRect* below) {
    EXPECT_TRUE(Encode());
    return engine.FindChordMarksF(chord, u, profile.data(), runs.data(), above, below);
  }
};

TEST(ChordMarks, StaccatoDotsWithinTheSizeWindowOfTheLineWeight) {
  struct Case {
    const char* what;
    int size;      // a square dot of this side
    int x, y;      // its top-left corner; the chord box is (60, 80, 120, 120)
    int expected;  // the mark bits
  };
  // u = 20: the band reaches 30 rows out; dots of 4 to 15 pixels, ending
  // more than 4 columns left of the band's right edge.
  const Case cases[] = {
      {"a dot above", 8, 80, 64, 0x400},
      {"a dot below", 8, 80, 126, 0x800},
      {"the smallest", 4, 80, 70, 0x400},
      {"the largest", 15, 80, 60, 0x400},
      {"too small", 3, 80, 70, 0},
      {"too large", 16, 80, 60, 0},
      {"at the right edge", 8, 110, 64, 0},
      {"beyond the band", 8, 80, 40, 0},
  };
  for (const Case& c : cases) {
    TMarkPage page;
    page.Fill(c.x, c.y, c.x + c.size, c.y + c.size);
    TShortRect chord, above, below;
    chord.Set(60, 80, 120, 120);
    EXPECT_EQ(page.Marks(chord, 20, &above, &below), c.expected) << c.what;
    if (c.expected == 0x400) EXPECT_EQ(above.right, c.x + c.size) << c.what;
  }
}

}  // namespace
}  // namespace nv
