/*
 * Edits the value-range form in place, copying between its shown, saved and factory values.
 */
#include "dialogs/value_range_rules.h"

#include <algorithm>

#include "dialogs/object_property_rules.h"

void CValueRangeRules::MoveSlider(Slider slider, int32_t value) {
  // std::clamp needs the lower bound first, so limits given in reverse are put in order here.
  const int32_t kept = std::clamp(value, std::min(m_form.minimum, m_form.maximum),
                                  std::max(m_form.minimum, m_form.maximum));
  int32_t& moved = slider == kStartSlider ? m_form.start : m_form.end;
  int32_t& other = slider == kStartSlider ? m_form.end : m_form.start;
  moved = kept;
  // Equal values count as in order. With kEndLarger, start 40 and end 60, moving start to 75 takes
  // end to 75 as well; a lone second slider has no partner to move.
  const bool broken = m_form.larger == TSliderPropertiesForm::kEndLarger
                          ? m_form.end < m_form.start
                          : m_form.start < m_form.end;
  if (broken && IsStartShown()) other = moved;
}

void CValueRangeRules::BackToDefault() {
  m_form.start = m_form.savedStart;
  m_form.end = m_form.savedEnd;
  if (IsNoneShown()) m_form.none = m_form.savedNone;
}

// A later BackToDefault then brings up the factory values.
void CValueRangeRules::ResetDefaults() {
  m_form.savedStart = m_form.factoryStart;
  m_form.savedEnd = m_form.factoryEnd;
  m_form.savedNone = m_form.factoryNone;
  m_form.reset = true;
}

void CValueRangeRules::FinishName() {
  m_form.uncommonName = nv::objprops::TrimBlanks(m_form.uncommonName);
}
