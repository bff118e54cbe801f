#pragma once
// Small helpers the shell's windows and dialogs share: length units and
// paper sizes, and the program-wide custom colours.
#include <array>
#include <cstdint>
#include <string>

namespace nv {

// Length units: 0 pixels, 1 inches, 2 metres.
enum LengthUnit : int { kUnitPixels = 0, kUnitInches = 1, kUnitMetres = 2 };
// 0 for a pair of units it does not convert.
double ConvertLength(double value, int from, int to, double resolution);
// Paper by code (0 letter, 1 A4, 2 legal, 3 letter), in inches; codes
// outside 0-3 answer the letter size.
double GetPaperWidthInches(int code);
double GetPaperHeightInches(int code);

// The sixteen custom colours of the colour dialogs (0x00BBGGRR), shared by
// every dialog while the program runs.
inline constexpr uint32_t kNoCustomColor = 0xFFFFFFFF;
using TCustomColors = std::array<uint32_t, 16>;
TCustomColors& CustomColors();
TCustomColors DefaultCustomColors();
// A colour already there is not added again; else it takes the first empty
// entry, or entry 0 when none is empty.
void AddCustomColor(TCustomColors& colors, uint32_t color);

}  // namespace nv
