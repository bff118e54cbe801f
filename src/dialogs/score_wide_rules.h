#pragma once
// The rules of the small score-wide dialogs (Go To, Repeats, Add empty
// pages, Format Score) apart from their windows.
#include <cstdint>
#include <optional>
#include <string>

#include "editor/page_settings_commands.h"
#include "editor/property_dialogs.h"

namespace nv::scorewide {

// Go To keeps a number per kind (score part, page, measure) within the
// kind's range: the editor's current values and upper bounds, from its base.
class CGoToChoices {
 public:
  explicit CGoToChoices(TGoToForm& form) : m_form(form) {}
  int32_t Minimum() const { return m_form.base; }
  int32_t Maximum(int kind) const;
  int32_t Value(int kind) const;
  // "%d ... %d" of the kind's range.
  std::string RangeText(int kind) const;
  // The typed number becomes the kind's value, kept within its range.
  void Store(int kind, int32_t typed);
  // OK: the chosen kind and its number.
  void Finish(int kind, int32_t typed);

 private:
  static int Kind(int kind);
  TGoToForm& m_form;
};

// Ending n (1 to 8) of a barline's ending mask; the bits above the eight
// boxes are kept.
inline constexpr int kEndingBoxes = 8;
bool HasEnding(uint32_t mask, int ending);
uint32_t WithEnding(uint32_t mask, int ending, bool on);

// A number field's range, for the range message.
struct TIntRange {
  int32_t lower;
  int32_t upper;
  bool Contains(int32_t value) const { return value >= lower && value <= upper; }
};
inline constexpr TIntRange kEmptySystemsRange{1, 100};
inline constexpr TIntRange kMeasuresPerSystemRange{1, 10};
// The first of the form's numbers outside its range (0 systems, 1
// measures per system), none when both fit.
std::optional<int> FindAddEmptyPagesFault(const TAddEmptyPagesForm& form);

// Format Score's fields in the order of the dialog: the lengths of the
// boxes that are ticked within 0 to 1000 units (never a negative space),
// the measures per system in 1 to 10.
inline constexpr double kLeastFormatLength = 0;
inline constexpr double kMostFormatLength = 1000;
// The index of the first faulty field: 0 measures, 1 indent, 2 over,
// 3 below, 4 between.
std::optional<int> FindFormatScoreFault(const TFormatScoreForm& form);

}  // namespace nv::scorewide
