/*
 * Holds the plain calculations of the options dialog, with no state between calls: unit
 * conversion, autosave enabling, spin steps and control placement. Positions build on each other,
 * from page origin to group box to the controls inside it.
 */
#include "dialogs/preference_rules.h"

#include <algorithm>
#include <cstdio>

namespace nv::prefs {

namespace {
constexpr int kInches = 0;
constexpr int kCentimetres = 1;
constexpr double kCmPerInch = 2.54;
constexpr double kInchPerCm = 0.39370078740157477;
// The inner origin of a group: past the frame and the caption line.
constexpr CPoint kGroupInset{9, 20};
constexpr int kPageGapX = 23;
constexpr int kPageGapY = 15;
}  // namespace

double ConvertCalibration(double value, int fromUnit, int toUnit) {
  if (fromUnit == kInches && toUnit == kCentimetres) return value * kCmPerInch;
  if (fromUnit == kCentimetres && toUnit == kInches) return value * kInchPerCm;
  return value;
}

std::string FormatCalibration(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

TAutosaveEnabling AutosaveEnabling(int rule) {
  // Rule 2 enables both fields; rule 3 or an unknown number enables neither.
  return {rule == 0 || rule == 2, rule == 1 || rule == 2};
}

int StepSpin(int position, int delta, int lower, int upper) {
  // Added in the wider type, so a position near the int limit cannot overflow before the clamp.
  const long long next = static_cast<long long>(position) + delta;
  return static_cast<int>(std::max<long long>(std::min<long long>(next, upper), lower));
}

CPoint PageOrigin(int pageListWidth, int headerHeight) {
  return {pageListWidth + kPageGapX, headerHeight + kPageGapY};
}

CRect GroupBoxRect(CPoint origin, const CRect& group) {
  CRect rect = group;
  rect.OffsetRect(origin.x, origin.y);
  return rect;
}

CRect GroupControlRect(CPoint origin, const CRect& group, const CRect& control) {
  CRect rect = control;
  // With origin (100, 50) and a group at (10, 5), a control at (0, 0) lands at (119, 75).
  rect.OffsetRect(origin.x + group.left + kGroupInset.x, origin.y + group.top + kGroupInset.y);
  return rect;
}

}  // namespace nv::prefs
