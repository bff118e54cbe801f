#pragma once
#include <cstdint>

// The General MIDI percussion channel (channel 10 counted from one).
inline constexpr int32_t kDrumChannel = 9;
