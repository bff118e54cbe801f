#pragma once
// The mini console's spring-loaded tempo slider: 0-100, back to 50 when
// released; each value is one control word to the MIDI timer library that
// slows playing down (below 50) or speeds it up (above), up to threefold.
#include <cstdint>

inline constexpr int kTempoSliderRest = 50;
inline constexpr int kTempoSliderWidth = 120;
inline constexpr int kTempoThumbWidth = 15;

// 0x9D000000 | fast figure << 12 | slow figure; both 100 at rest.
uint32_t TempoSliderWord(int value);
// The value under the mouse at x in a slider of the width.
int TempoSliderValueAt(int x, int width = kTempoSliderWidth);
