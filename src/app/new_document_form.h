#pragma once
// The rules of the New document dialog without its window: the system types
// offered in document and part mode, the numbers a type brings, the Custom
// numbers kept in the settings, the range of every number and what OK makes
// of them; and the set-up a new score is built from.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/new_score_info.h"
#include "app/system_staff_table.h"

class IPropertiesOwner;
class TPageFormatList;
class TSystemTemplates;
struct TNewScoreSetup;

namespace nv::newdoc {

inline constexpr int kTypeCount = 15;
inline constexpr int kCustomType = 14;
// The system type list: "+" offers the type in part mode, the next two
// characters are cut off before the list shows it.
inline constexpr std::array<const char*, kTypeCount> kSystemTypeEntries = {
    "+01Solo / Part",   "+02Piano",      "-03Vocal, Piano",      "-03Solo, Piano", "-02SA, TB",
    "-04SA, TB, Piano", "-04S, A, T, B", "-06S, A, T, B, Piano", "+02Duet",        "+03Organ",
    "-04Quartet",       "-05Quintet",    "-11Small Orchestra",   "-16Orchestra",   "-01Custom"};

// A number of the dialog: its edit and spin, the record's field, its range
// and the setting that keeps it for Custom.
struct TNumberField {
  int edit;
  int spin;
  int32_t TNewScoreInfo::*field;
  int32_t lower;
  int32_t upper;
  int32_t setting;
};
inline constexpr std::array<TNumberField, 6> kNumberFields = {{
    {1152, 1168, &TNewScoreInfo::stavesPerSystem, 1, 32, 225},
    {1153, 1169, &TNewScoreInfo::systemCount, 1, 32, 226},
    {1157, 1173, &TNewScoreInfo::measuresPerSystem, 1, 16, 230},
    {1154, 1170, &TNewScoreInfo::staffSpacing, 72, 720, 227},
    {1155, 1171, &TNewScoreInfo::systemSpacing, 120, 1200, 228},
    {1156, 1172, &TNewScoreInfo::lineSpacing, 18, 180, 229},
}};

}  // namespace nv::newdoc

class CNewDocumentForm {
 public:
  // Document mode offers every type; part mode only those marked "+".
  CNewDocumentForm(const TSystemTemplates& templates, IPropertiesOwner& settings,
                   bool documentMode);

  // The dialog's start: the stored type (setting 224), the list, the numbers.
  void Start();

  bool IsDocumentMode() const { return m_documentMode; }
  // The texts the list shows, and the one selected.
  const std::vector<std::string>& GetEntries() const { return m_entries; }
  int GetSelectedEntry() const { return m_selected; }
  // Custom enables the six numbers and the clef box.
  bool IsCustom() const { return m_info.systemTypeIndex == nv::newdoc::kCustomType; }

  TNewScoreInfo& GetInfo() { return m_info; }
  const TNewScoreInfo& GetInfo() const { return m_info; }
  const TSystemStaffTable& GetStaffTable() const { return m_staves; }

  // Another list entry chosen (the record holds what the controls show).
  void ChooseEntry(int shown);
  // The first number outside its range; null when all are in range.
  const nv::newdoc::TNumberField* FindRangeFault() const;
  // OK, after the numbers are checked.
  void Confirm();

  // What the score is built from: the record, the staves and the pages.
  TNewScoreSetup MakeSetup(const TPageFormatList& pages) const;

 private:
  int TypeOfEntry(int shown) const;
  void ApplyType(int type);
  void LoadCustomNumbers();

  const TSystemTemplates& m_templates;
  IPropertiesOwner& m_settings;
  bool m_documentMode;
  std::vector<std::string> m_entries;
  std::vector<int> m_entryTypes;  // the type of each entry shown
  int m_selected = 0;
  TNewScoreInfo m_info;
  TSystemStaffTable m_staves;
};
