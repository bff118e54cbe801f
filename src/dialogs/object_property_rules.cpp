/*
 * Converts between stored values and what the small property dialogs show or accept, with free
 * functions that keep no state. Typed time signatures are trimmed, checked for the C forms and
 * only then read as numbers. The results are written once both numbers have passed.
 */
#include "dialogs/object_property_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace nv::objprops {

namespace {

constexpr int kArpeggioStyleStep = 32;
constexpr int kArpeggioMiddleStop = 2;

bool IsNoteValue(int32_t denominator) {
  // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4 and is
  // refused.
  return denominator >= 1 && denominator <= 128 && (denominator & (denominator - 1)) == 0;
}

// The decimal number at the start of the text (after blanks and a sign),
// 0 when there is none, as a C library reader takes it; saturated rather
// than overflowing on a long run of digits.
int32_t LeadingNumber(const std::string& text, size_t from) {
  size_t at = from;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int64_t value = 0;
  // The 64-bit product cannot overflow, as value is capped at INT32_MAX after each digit. The
  // negative result stops at -INT32_MAX, which std::abs in ParseTimeSignature can still turn
  // positive.
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
    value = std::min<int64_t>(value * 10 + (text[at] - '0'), INT32_MAX);
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  const auto first = std::find_if_not(text.begin(), text.end(), blank);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  // For a text of blanks alone, first is the end and last the beginning, so the comparison yields
  // an empty string.
  return first < last ? std::string(first, last) : std::string();
}

int ArpeggioPositionOfStyle(int32_t playStyle) {
  // Style 96 is stop 3; 40 lies between stops and 160 past the last one, so both open at stop 2.
  if (playStyle < 0 || playStyle % kArpeggioStyleStep != 0 ||
      playStyle / kArpeggioStyleStep >= kArpeggioStops)
    return kArpeggioMiddleStop;
  return playStyle / kArpeggioStyleStep;
}

uint8_t ArpeggioStyleOfPosition(int position) {
  return static_cast<uint8_t>(std::clamp(position, 0, kArpeggioStops - 1) * kArpeggioStyleStep);
}

std::string FormatTimeSignature(int32_t numerator, int32_t denominator) {
  if (denominator != 0) return std::to_string(numerator) + "/" + std::to_string(denominator);
  return numerator == 2 ? "C|" : "C";
}

bool ParseTimeSignature(const std::string& typed, int32_t& numerator, int32_t& denominator) {
  const std::string text = TrimBlanks(typed);
  if (text == "c" || text == "C") {
    numerator = 4;
    denominator = 0;
    return true;
  }
  if (text == "c|" || text == "C|") {
    numerator = 2;
    denominator = 0;
    return true;
  }
  if (text.empty() || text.front() == '/') return false;
  const size_t slash = text.find('/');
  const int32_t n = std::abs(LeadingNumber(text, 0));
  // Without a slash the same number serves as both parts: "4" reads as 4/4, while "3" fails
  // because 3 is no note value. "3/" gives denominator 0 and fails too.
  const int32_t d = std::abs(LeadingNumber(text, slash == std::string::npos ? 0 : slash + 1));
  if (n == 0 || !IsNoteValue(d)) return false;
  numerator = n;
  denominator = d;
  return true;
}

std::array<int32_t, 5> TrillExamples(int32_t level) {
  // Divides rounding up, so short notes still get a pair: level 5 gives 20, 10, 6, 4 and 2 notes.
  const auto up = [level](int32_t by) { return (level + by - 1) / by; };
  return {4 * level, 2 * level, 2 * up(2), 2 * up(4), 2 * up(8)};
}

TStaffEnabling StaffEnabling(const TStaffChecks& checks) {
  TStaffEnabling out;
  const bool allParts = checks.applyTo == TStaffPropertiesForm::kAllParts;
  out.lineSpacing = checks.lineSpacingOffered;
  // Hiding is not offered for all parts; there showForced is set instead.
  out.hideStaff = checks.visibility && !allParts;
  out.showStaff = checks.visibility;
  out.measures = checks.setMeasures;
  out.showForced = checks.visibility && allParts;
  return out;
}

}  // namespace nv::objprops
