#pragma once
// The rules of the generated options dialog that its control descriptors
// cannot express, and where it puts the controls; no window here.
#include <string>

#include "platform/geometry.h"

namespace nv::prefs {

// The fixed controls of the dialog template.
inline constexpr int kPageList = 2039;
inline constexpr int kHeader = 2040;
inline constexpr int kApply = 3;
inline constexpr int kRestoreDefault = 4;

// Controls of the program preferences that depend on each other.
inline constexpr int kUnitList = 48;  // 0 inches, 1 cm
inline constexpr int kCalibrationEdit = 49;
inline constexpr int kFirstAutosaveRadio = 112;  // 112 to 115: rules 0 to 3
inline constexpr int kAutosaveRuleCount = 4;
inline constexpr int kAutosaveMinutesEdit = 116;  // its spin is 117
inline constexpr int kAutosaveStepsEdit = 118;    // its spin is 119

// The calibration length converted between the units of the unit list; the
// same number for any other pair.
double ConvertCalibration(double value, int fromUnit, int toUnit);
// Two decimals, as the calibration edit shows it.
std::string FormatCalibration(double value);

struct TAutosaveEnabling {
  bool minutes = false;  // edit 116 and its spin
  bool steps = false;    // edit 118 and its spin
};
// Rule 0 saves by minutes, 1 by steps, 2 by whichever comes first, 3 never.
TAutosaveEnabling AutosaveEnabling(int rule);

// A spin step: position + delta, clamped to the upper and then the lower end.
int StepSpin(int position, int delta, int lower, int upper);

// The top left of every page, from the pixel sizes of the page list and the
// header.
CPoint PageOrigin(int pageListWidth, int headerHeight);
// A group box: its rectangle moved by the page origin.
CRect GroupBoxRect(CPoint origin, const CRect& group);
// A control of a group: inside the group box frame, below its caption.
CRect GroupControlRect(CPoint origin, const CRect& group, const CRect& control);

}  // namespace nv::prefs
