/*
 * Keeps the numbers of the score-wide dialogs within their limits. Go To pulls a typed number into
 * its kind's range and writes it straight into the caller's form, while the fault finders change
 * nothing and answer the index of the first bad field.
 */
#include "dialogs/score_wide_rules.h"

#include <algorithm>
#include <array>

namespace nv::scorewide {

// Guards the form's arrays, which are indexed by the result: -1 becomes 0 and 7 becomes 2.
int CGoToChoices::Kind(int kind) {
  return std::clamp(kind, 0, 2);
}

// Never below the minimum, as std::clamp needs its bounds in order.
int32_t CGoToChoices::Maximum(int kind) const {
  return std::max(Minimum(), m_form.upper[static_cast<size_t>(Kind(kind))]);
}

int32_t CGoToChoices::Value(int kind) const {
  return std::clamp(m_form.current[static_cast<size_t>(Kind(kind))], Minimum(), Maximum(kind));
}

std::string CGoToChoices::RangeText(int kind) const {
  return std::to_string(Minimum()) + " ... " + std::to_string(Maximum(kind));
}

void CGoToChoices::Store(int kind, int32_t typed) {
  m_form.current[static_cast<size_t>(Kind(kind))] = std::clamp(typed, Minimum(), Maximum(kind));
}

void CGoToChoices::Finish(int kind, int32_t typed) {
  // Stored first, since Value reads it back: 250 with a maximum of 120 finishes as 120.
  Store(kind, typed);
  m_form.choice = Kind(kind);
  m_form.value = Value(kind);
}

// Ending 3 is bit 2, mask value 4. Checking the range first avoids an invalid shift.
bool HasEnding(uint32_t mask, int ending) {
  return ending >= 1 && ending <= kEndingBoxes && (mask & (1u << (ending - 1))) != 0;
}

uint32_t WithEnding(uint32_t mask, int ending, bool on) {
  if (ending < 1 || ending > kEndingBoxes) return mask;
  const uint32_t bit = 1u << (ending - 1);
  return on ? mask | bit : mask & ~bit;
}

std::optional<int> FindAddEmptyPagesFault(const TAddEmptyPagesForm& form) {
  if (!kEmptySystemsRange.Contains(form.systems)) return 0;
  if (!kMeasuresPerSystemRange.Contains(form.measuresPerSystem)) return 1;
  return std::nullopt;
}

std::optional<int> FindFormatScoreFault(const TFormatScoreForm& form) {
  if (form.setBarsPerLine && !kMeasuresPerSystemRange.Contains(form.barsPerLine)) return 0;
  // Written so that a length that is not a number (NaN) fails too.
  const auto fits = [](double length) {
    return length >= kLeastFormatLength && length <= kMostFormatLength;
  };
  if (form.setupIndents && !fits(form.firstIndent)) return 1;
  // Spacing lengths are checked only when their box is ticked; index 2 + i makes belowStaff 3.
  if (form.setupSpacing) {
    const std::array<double, 3> spaces = {form.overStaff, form.belowStaff, form.betweenSystems};
    for (size_t i = 0; i < spaces.size(); ++i)
      if (!fits(spaces[i])) return static_cast<int>(2 + i);
  }
  return std::nullopt;
}

}  // namespace nv::scorewide
