#pragma once
// The rules of the small property dialogs of single notation objects
// (arpeggio, time signature, trill, staff), kept apart from their
// windows so that they can be checked without a screen.
#include <array>
#include <cstdint>
#include <string>

#include "editor/property_dialogs.h"

namespace nv::objprops {

// The text without blanks at both ends, as the dialogs read typed texts.
std::string TrimBlanks(const std::string& text);

// The arpeggio's play style against the slider's five stops (0, 32, 64, 96
// and 128); a style between stops opens at the middle stop.
inline constexpr int kArpeggioStops = 5;
int ArpeggioPositionOfStyle(int32_t playStyle);
uint8_t ArpeggioStyleOfPosition(int position);

// The time signature's text as the box shows it: "n/d", or "C" and "C|"
// for the denominator 0 (common and cut time).
std::string FormatTimeSignature(int32_t numerator, int32_t denominator);
// Reads a typed text into the numerator and denominator; false, leaving
// both alone, when the text names no valid signature.
bool ParseTimeSignature(const std::string& text, int32_t& numerator, int32_t& denominator);

// The trill's permutation level (1 to 32) and the number of notes it plays
// on a whole, half, quarter, eighth and 16th note.
inline constexpr int kTrillMinLevel = 1;
inline constexpr int kTrillMaxLevel = 32;
std::array<int32_t, 5> TrillExamples(int32_t level);

// Which controls of the staff dialog are enabled, for the dialog's check
// boxes as they stand; `showForced` tells that "Show Staff" must be chosen.
struct TStaffEnabling {
  bool lineSpacing = false;
  bool hideStaff = false;
  bool showStaff = false;
  bool measures = false;
  bool showForced = false;
};
struct TStaffChecks {
  bool visibility = false;
  bool lineSpacingOffered = false;
  bool setMeasures = false;
  int32_t applyTo = TStaffPropertiesForm::kCurrentLine;
};
TStaffEnabling StaffEnabling(const TStaffChecks& checks);
inline constexpr int kStaffMinMeasures = 1;
inline constexpr int kStaffMaxMeasures = 20;

}  // namespace nv::objprops
