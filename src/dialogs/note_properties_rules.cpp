/*
 * Works directly on the caller's form, so each change to a tab is in the form at once. A tab's
 * value packs a number into the low seven bits and "Don't use" into bit 0x80; the methods that
 * change one part carry the other over. Percent and MoveSlider convert between that packed number
 * and what the user sees.
 */
#include "dialogs/note_properties_rules.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kTurnAccidentalsCaption = 52038;
constexpr uint32_t kMordentAccidentalCaption = 52039;
// The tabs in the order shown.
constexpr std::array<int, 4> kNoteTabOrder = {
    TDurationPropertiesForm::TTab::kStaccato, TDurationPropertiesForm::TTab::kTenuto,
    TDurationPropertiesForm::TTab::kAccents, TDurationPropertiesForm::TTab::kFermata};
constexpr int32_t kLongestBeamlessCode = 4;  // a quarter and longer carry no half beam

}  // namespace

std::vector<int> CNotePropertiesRules::ShownTabs() const {
  std::vector<int> shown;
  for (int tab : kNoteTabOrder)
    if (Tab(tab).shown) shown.push_back(tab);
  return shown;
}

int CNotePropertiesRules::FirstTab() const {
  const std::vector<int> shown = ShownTabs();
  // A present articulation wins over an earlier tab that is shown but not present.
  for (int tab : shown)
    if (Tab(tab).present) return tab;
  return shown.empty() ? -1 : shown.front();
}

int32_t CNotePropertiesRules::StoredOffset(const TTab& tab) {
  return tab.kind == TTab::kTenuto || tab.kind == TTab::kAccents ? 100 : 0;
}

int32_t CNotePropertiesRules::Percent(int tab) const {
  const TTab& t = Tab(tab);
  // A tenuto at 130 percent is stored as 30 and read back as 30 + 100.
  return (t.value & kValueBits) + StoredOffset(t);
}

int32_t CNotePropertiesRules::SliderPosition(int tab) const {
  const TTab& t = Tab(tab);
  const int32_t percent = std::clamp(Percent(tab), t.minimum, t.maximum);
  // Mirrors the fermata within its limits: between 10 and 90, 30 percent sits at position 70.
  // MoveSlider applies the same formula to get 30 back.
  return t.kind == TTab::kFermata ? t.minimum + t.maximum - percent : percent;
}

void CNotePropertiesRules::MoveSlider(int tab, int32_t position) {
  TTab& t = Tab(tab);
  const int32_t kept = std::clamp(position, t.minimum, t.maximum);
  const int32_t percent = t.kind == TTab::kFermata ? t.minimum + t.maximum - kept : kept;
  // Seven bits hold 0 to 127, so the tab's limits must lie within 0 to 127 percent, or 100 to 227
  // for tenuto and accents; a number outside would wrap.
  t.value = ((percent - StoredOffset(t)) & kValueBits) | (t.value & kDontUseBit);
}

bool CNotePropertiesRules::IsDontUse(int tab) const {
  return (Tab(tab).value & kDontUseBit) != 0;
}

void CNotePropertiesRules::SetDontUse(int tab, bool dontUse) {
  TTab& t = Tab(tab);
  t.value = (t.value & kValueBits) | (dontUse ? kDontUseBit : 0);
}

void CNotePropertiesRules::BackToDefault(int tab) {
  TTab& t = Tab(tab);
  t.value = t.saved & (kValueBits | kDontUseBit);
}

void CNotePropertiesRules::ResetDefaults(int tab) {
  TTab& t = Tab(tab);
  // The tab's current value stays as it is; a BackToDefault after this call picks up the factory
  // setting from saved.
  t.saved = t.factory;
  t.reset = true;
}

bool CNotePropertiesRules::ShowsHalfBeam() const {
  // Duration 3 gives 4 and hides the box; duration 4 gives 5 and shows it.
  return m_form.isNote && m_form.duration + 1 > kLongestBeamlessCode;
}

bool CNotePropertiesRules::ShowsAccidentalUp() const {
  // A turn offers both accidentals, an inverted mordent the upper one alone and a mordent the
  // lower one alone.
  return m_form.isNote && (m_form.ornament == TDurationPropertiesForm::kTurn ||
                           m_form.ornament == TDurationPropertiesForm::kInvertedMordent);
}

bool CNotePropertiesRules::ShowsAccidentalDown() const {
  return m_form.isNote && (m_form.ornament == TDurationPropertiesForm::kTurn ||
                           m_form.ornament == TDurationPropertiesForm::kMordent);
}

uint32_t CNotePropertiesRules::AccidentalCaption() const {
  if (!m_form.isNote) return 0;
  switch (m_form.ornament) {
    case TDurationPropertiesForm::kTurn: return kTurnAccidentalsCaption;
    case TDurationPropertiesForm::kMordent:
    case TDurationPropertiesForm::kInvertedMordent: return kMordentAccidentalCaption;
    default: return 0;
  }
}
