/*
 * Carries the recognition options between the settings and plain members a dialog can show. Load
 * fills the members, the dialog reads and changes them, and Store writes them back. Check boxes
 * are addressed by control id and looked up in kOptionBoxes; m_checked runs in the same order, so
 * one index serves both.
 */
#include "recognition/control/recog_option_form.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "options/option_ids.h"
#include "options/properties_owner.h"

using namespace nv::recog_options;

namespace {

// Gives -1 for a control outside the table. The callers test for it before indexing, so such a
// control reads as unchecked and checking it does nothing.
int BoxIndex(int control) {
  const auto* it =
      std::find_if(kOptionBoxes.begin(), kOptionBoxes.end(),
                   [control](const TOptionBox& box) { return box.control == control; });
  return it == kOptionBoxes.end() ? -1 : static_cast<int>(it - kOptionBoxes.begin());
}

// The number an entry's text begins with; 0 when it begins with none.
int32_t LeadingNumber(std::string_view text) {
  int32_t value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

template <size_t N>
int ClampEntry(int entry, const std::array<std::string_view, N>& entries, int fallback) {
  return entry >= 0 && entry < static_cast<int>(entries.size()) ? entry : fallback;
}

}  // namespace

void CRecogOptionForm::Load(const IPropertiesOwner& settings) {
  for (size_t i = 0; i < kOptionBoxes.size(); ++i)
    m_checked[i] = settings.GetSettingBool(kOptionBoxes[i].setting);
  // Neither font switch outlives the run; each showing starts them off.
  SetChecked(kHymnalBox, false);
  // Both calls must come after the loop, which has just copied the stored values into these boxes.
  SetChecked(kHeavyBeamsBox, false);
  m_partLinking = ClampEntry(settings.GetSettingInt(nv::opt::kRecogPartLinking), kPartLinkings, 0);
  // The stored choice is shown, so that it survives the next showing.
  m_joinOffsetVoices = ClampEntry(settings.GetSettingInt(nv::opt::kRecogJoinOffsetVoices),
                                  kJoinOffsetVoices, kDefaultJoinOffsetVoices);
  const int32_t strings = settings.GetSettingInt(nv::opt::kRecogFretboardStrings);
  m_showFretboard = strings > 0;
  m_fretboardEntry = -1;
  if (m_showFretboard) {
    // The entry is found by its leading characters: 10 matches "10 " at index 0, while 7 matches
    // none and leaves -1.
    const std::string shown = std::to_string(strings);
    for (size_t i = 0; i < kFretboardStrings.size(); ++i)
      if (kFretboardStrings[i].substr(0, shown.size()) == shown) {
        m_fretboardEntry = static_cast<int>(i);
        break;
      }
  }
}

void CRecogOptionForm::Store(IPropertiesOwner& settings) const {
  for (size_t i = 0; i < kOptionBoxes.size(); ++i)
    settings.SetSettingBool(kOptionBoxes[i].setting, m_checked[i]);
  // An index of -1 means no entry is chosen, and the stored choice then stays as it was.
  if (m_partLinking >= 0) settings.SetSettingInt(nv::opt::kRecogPartLinking, m_partLinking);
  if (m_joinOffsetVoices >= 0)
    settings.SetSettingInt(nv::opt::kRecogJoinOffsetVoices, m_joinOffsetVoices);
  // The stored count is read again, so a setting of 0 or less is left alone. Entry 2 stores 6.
  if (settings.GetSettingInt(nv::opt::kRecogFretboardStrings) > 0 && m_fretboardEntry >= 0 &&
      m_fretboardEntry < static_cast<int>(kFretboardStrings.size()))
    settings.SetSettingInt(nv::opt::kRecogFretboardStrings,
                           LeadingNumber(kFretboardStrings[static_cast<size_t>(m_fretboardEntry)]));
}

bool CRecogOptionForm::IsChecked(int control) const {
  const int index = BoxIndex(control);
  return index >= 0 && m_checked[static_cast<size_t>(index)];
}

void CRecogOptionForm::SetChecked(int control, bool checked) {
  if (const int index = BoxIndex(control); index >= 0)
    m_checked[static_cast<size_t>(index)] = checked;
}

bool CRecogOptionForm::IsEnabled(int control) const {
  switch (control) {
    // Only the clicking depends on the other box; a disabled box keeps its own check mark and is
    // stored with it.
    case kImpliedBox: return IsChecked(kTripletsBox);
    case kLyricsBox:
    case kChordFretsBox: return IsChecked(kTextBox);
    default: return true;
  }
}
