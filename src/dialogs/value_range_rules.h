#pragma once
// The rules of the value-range dialog (one or two sliders) over the form
// the editor fills: the sliders keep their order, "Back to default" and
// "Reset Defaults", and the "None" box that takes the second slider out.
#include "editor/property_dialogs.h"

class CValueRangeRules {
 public:
  enum Slider { kStartSlider = 0, kEndSlider = 1 };

  explicit CValueRangeRules(TSliderPropertiesForm& form) : m_form(form) {}

  // A slider moved to the value (kept in the range); the other one follows
  // when the order the form keeps would break.
  void MoveSlider(Slider slider, int32_t value);
  // The values (and "None", when shown) from the defaults in effect.
  void BackToDefault();
  // The factory values become the defaults; the shown values stay.
  void ResetDefaults();
  // The name as OK keeps it: without blanks at both ends.
  void FinishName();

  bool IsStartShown() const { return m_form.startLabel != 0; }
  bool IsNoneShown() const { return m_form.noneText != 0; }
  // The second slider is taken out while "None" is ticked.
  bool IsEndEnabled() const { return !IsNoneShown() || !m_form.none; }

 private:
  TSliderPropertiesForm& m_form;
};
