/*
 * Holds a working copy of the custom instrument and drum names while they are edited. The
 * constructor loads both lists, the editing methods change the copy through Names(), and Apply
 * writes it back. Until then the program's own names stay as they were, so a form dropped without
 * Apply changes nothing.
 */
#include "dialogs/custom_names_form.h"

#include "model/instrument_names.h"

namespace {

// GetName returns a reference, so a number out of range needs a string that outlives the call.
const std::string kNoName;

}  // namespace

CCustomNamesForm::CCustomNamesForm() {
  for (int i = 0; i < kNameCount; ++i) {
    m_instruments[static_cast<size_t>(i)] =
        GetInstrumentName(i, nv::name_scheme::kCustomInstruments);
    m_drums[static_cast<size_t>(i)] = GetDrumName(i, nv::name_scheme::kCustomDrums);
  }
}

const std::string& CCustomNamesForm::GetName(int number) const {
  if (number < 0 || number >= kNameCount) return kNoName;
  return Names()[static_cast<size_t>(number)];
}

std::vector<std::string> CCustomNamesForm::Rows() const {
  std::vector<std::string> rows;
  // Numbers start at 0 inside the form but at 1 in the rows: number 0 is listed as 1, a tab and
  // its name.
  for (int i = 0; i < kNameCount; ++i)
    rows.push_back(std::to_string(i + 1) + "\t" + Names()[static_cast<size_t>(i)]);
  return rows;
}

std::vector<std::string> CCustomNamesForm::SchemeNames() const {
  std::vector<std::string> names;
  // Schemes share one numbering, with the instrument schemes first and the drum schemes after
  // them.
  const int first = m_tab == kInstruments ? 0 : kSchemesPerTab;
  for (int i = 0; i < kSchemesPerTab; ++i) names.push_back(GetNameSchemeName(first + i));
  return names;
}

void CCustomNamesForm::SetName(int number, const std::string& name) {
  if (number >= 0 && number < kNameCount) Names()[static_cast<size_t>(number)] = name;
}

void CCustomNamesForm::ClearAll() {
  for (std::string& name : Names()) name.clear();
}

// The entry counts within the current tab, as in SchemeNames, so drums add kSchemesPerTab to reach
// their scheme. An entry out of range leaves the names alone.
void CCustomNamesForm::TakeNamesFrom(int entry) {
  if (entry < 0 || entry >= kSchemesPerTab) return;
  for (int i = 0; i < kNameCount; ++i)
    Names()[static_cast<size_t>(i)] = m_tab == kInstruments
                                          ? GetInstrumentName(i, entry)
                                          : GetDrumName(i, entry + kSchemesPerTab);
}

// Writes both lists, whichever tab is showing.
void CCustomNamesForm::Apply() const {
  for (int i = 0; i < kNameCount; ++i) {
    SetCustomInstrumentName(i, m_instruments[static_cast<size_t>(i)]);
    SetCustomDrumName(i, m_drums[static_cast<size_t>(i)]);
  }
}
