#include "app/tempo_slider.h"

#include <gtest/gtest.h>

namespace {

TEST(TempoSlider, WordsFromSlowToFast) {
  const struct {
    int value;
    uint32_t word;
  } cases[] = {
      {0, 0x9D06412C},    // fully left: three times slower
      {100, 0x9D12C064},  // fully right: three times faster
      {50, 0x9D064064},   // at rest
      {25, 0x9D0640C8},   // 200
      {-10, 0x9D06412C}, {140, 0x9D12C064},
  };
  for (const auto& c : cases) EXPECT_EQ(TempoSliderWord(c.value), c.word) << c.value;
  EXPECT_EQ(TempoSliderValueAt(7), 0);
  EXPECT_EQ(TempoSliderValueAt(7 + 105), 100);
  EXPECT_EQ(TempoSliderValueAt(0), 0);
  EXPECT_EQ(TempoSliderValueAt(500), 100);
}

}  // namespace
