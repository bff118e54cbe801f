#pragma once
// The rules of the note and rest properties dialog over the form the editor
// fills: which tabs and boxes it offers, the articulation tabs' sliders
// (the fermata's runs the other way), "Don't use", "Back to default" and
// "Reset defaults".
#include <vector>

#include "editor/property_dialogs.h"

class CNotePropertiesRules {
 public:
  using TTab = TDurationPropertiesForm::TTab;

  explicit CNotePropertiesRules(TDurationPropertiesForm& form) : m_form(form) {}

  // The form's tab indices in the order the dialog shows them: the stem's
  // staccato, tenuto and accents, then the fermata.
  std::vector<int> ShownTabs() const;
  // The tab that opens: the first whose articulation is present, else the
  // first shown; -1 without tabs.
  int FirstTab() const;

  // The tab's value in percent as the slider and the number show it, and
  // the slider's position (the fermata's slider is reversed).
  int32_t Percent(int tab) const;
  int32_t SliderPosition(int tab) const;
  void MoveSlider(int tab, int32_t position);
  bool IsDontUse(int tab) const;
  void SetDontUse(int tab, bool dontUse);
  // The value and "Don't use" from the setting in effect.
  void BackToDefault(int tab);
  // The factory value becomes the tab's setting (the editor stores it).
  void ResetDefaults(int tab);

  // Which boxes are shown: the head style, the half beam, and the ornament
  // accidentals above and below with their caption's string id (0: none).
  bool ShowsHalfBeam() const;
  bool ShowsAccidentalUp() const;
  bool ShowsAccidentalDown() const;
  uint32_t AccidentalCaption() const;

 private:
  static constexpr int32_t kDontUseBit = 0x80;
  static constexpr int32_t kValueBits = 0x7F;
  // Tenuto and accents store their percent less 100.
  static int32_t StoredOffset(const TTab& tab);
  TTab& Tab(int tab) { return m_form.tabs.at(static_cast<size_t>(tab)); }
  const TTab& Tab(int tab) const { return m_form.tabs.at(static_cast<size_t>(tab)); }

  TDurationPropertiesForm& m_form;
};
