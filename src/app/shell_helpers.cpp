/*
 * Converts lengths, answers paper sizes and keeps one list of custom colours for the whole
 * program. CustomColors builds the list from DefaultCustomColors on its first call and hands out a
 * reference, so what AddCustomColor changes in it is seen by every later caller.
 */
#include "app/shell_helpers.h"

#include <algorithm>

namespace nv {

double ConvertLength(double value, int from, int to, double resolution) {
  if (from == to) return value;
  // The resolution is in pixels per the other unit, inch or metre: 192 pixels at 96 per inch are 2
  // inches.
  if (from == kUnitPixels && (to == kUnitInches || to == kUnitMetres)) return value / resolution;
  if ((from == kUnitInches || from == kUnitMetres) && to == kUnitPixels) return value * resolution;
  if (from == kUnitInches && to == kUnitMetres) return value * 0.0254;
  if (from == kUnitMetres && to == kUnitInches) return value * 39.37007874015748;
  return 0.0;
}

namespace {
constexpr double kPaperSizes[4][2] = {{8.5, 11}, {8.284, 11.716}, {8.5, 14}, {8.5, 11}};
int PaperIndex(int code) {
  return code >= 0 && code < 4 ? code : 0;
}
}  // namespace

double GetPaperWidthInches(int code) {
  return kPaperSizes[PaperIndex(code)][0];
}
double GetPaperHeightInches(int code) {
  return kPaperSizes[PaperIndex(code)][1];
}

TCustomColors DefaultCustomColors() {
  TCustomColors colors;
  colors.fill(kNoCustomColor);
  const uint32_t first[] = {0xF0FFFF, 0xFFF0F0, 0xFFF0FF, 0xF0FFF0, 0xFFFFF0, 0xF0F0FF, 0xF0F0F0};
  std::copy(std::begin(first), std::end(first), colors.begin());
  return colors;
}

TCustomColors& CustomColors() {
  static TCustomColors colors = DefaultCustomColors();
  return colors;
}

// The defaults leave nine entries empty; once those are filled, each further new colour replaces
// entry 0.
void AddCustomColor(TCustomColors& colors, uint32_t color) {
  if (std::find(colors.begin(), colors.end(), color) != colors.end()) return;
  auto empty = std::find(colors.begin(), colors.end(), kNoCustomColor);
  *(empty != colors.end() ? empty : colors.begin()) = color;
}

}  // namespace nv
