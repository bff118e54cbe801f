/*
 * Maps mouse positions to slider values and values to control words.
 */
#include "app/tempo_slider.h"

#include <algorithm>

uint32_t TempoSliderWord(int value) {
  value = std::clamp(value, 0, 100);
  uint32_t slow = 100, fast = 100;
  // Value 25 gives slow = 100 + 200 * 25 / 50 = 200, value 0 gives 300.
  if (value < kTempoSliderRest) slow = 100 + 200 * (kTempoSliderRest - value) / kTempoSliderRest;
  if (value > kTempoSliderRest) fast = 100 + 200 * (value - kTempoSliderRest) / kTempoSliderRest;
  return 0x9D000000u | (fast & 0xFFF) << 12 | (slow & 0xFFF);
}

int TempoSliderValueAt(int x, int width) {
  const int track = std::max(1, width - kTempoThumbWidth);
  return std::clamp((x - 7) * 100 / track, 0, 100);
}
