/*
 * Holds the state behind the dialog in two records that have to agree: the numbers the controls
 * show and the table of staves. Start fills the list and both records from the stored type, and
 * ChooseEntry refills the records when another type is picked. FindRangeFault then checks the
 * edited numbers, Confirm carries the Custom ones into the staves and the settings, and MakeSetup
 * only copies. Start has to come first, because ChooseEntry clamps against a list that must not be
 * empty.
 */
#include "app/new_document_form.h"

#include <algorithm>

#include "model/new_part_settings.h"
#include "model/page_format.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"

using namespace nv::newdoc;

CNewDocumentForm::CNewDocumentForm(const TSystemTemplates& templates, IPropertiesOwner& settings,
                                   bool documentMode)
    : m_templates(templates), m_settings(settings), m_documentMode(documentMode) {}

void CNewDocumentForm::Start() {
  int type = m_settings.GetSettingInt(nv::opt::kNewDocSystemType);
  if (type > kCustomType || type < 0) type = 1;
  m_entries.clear();
  m_entryTypes.clear();
  for (int i = 0; i < kTypeCount; ++i) {
    const std::string entry = kSystemTypeEntries[static_cast<size_t>(i)];
    if (!m_documentMode && entry[0] != '+') continue;
    m_entries.push_back(entry.substr(3));
    // List positions and types differ in part mode: only types 0, 1, 8 and 9 are shown, so
    // position 2 means type 8.
    m_entryTypes.push_back(i);
  }
  if (!m_documentMode) type = 0;
  m_selected = static_cast<int>(std::find(m_entryTypes.begin(), m_entryTypes.end(), type) -
                                m_entryTypes.begin());
  ApplyType(type);
}

int CNewDocumentForm::TypeOfEntry(int shown) const {
  if (shown < 0 || shown >= static_cast<int>(m_entryTypes.size())) return 0;
  return m_entryTypes[static_cast<size_t>(shown)];
}

void CNewDocumentForm::LoadCustomNumbers() {
  for (const TNumberField& number : kNumberFields)
    m_info.*number.field = m_settings.GetSettingInt(number.setting);
}

void CNewDocumentForm::ApplyType(int type) {
  m_info.systemTypeIndex = type;
  const bool filled =
      FillStavesFromSystemTemplate(m_staves, m_templates, type, TPageFormat::kLetter);
  if (!filled) m_staves = TSystemStaffTable{};
  // At least 1, even for an empty table, so that the index count - 1 below stays valid.
  const int count = std::clamp(m_staves.entryCount, 1, TSystemStaffTable::kMaxEntries);
  // The per-staff values come with the staves; staves the file does not
  // describe start as a new score does, not with another type's values.
  m_info.ResetStaffTables();
  for (size_t i = 0; i < TNewScoreInfo::kStaffTableSize && i < static_cast<size_t>(count); ++i) {
    m_info.staffTable1[i] = m_staves.entries[i].value1;
    m_info.staffTable2[i] = m_staves.entries[i].value2;
  }
  // A type the template file does not hold (or a missing file) starts from
  // the Custom numbers, so that the dialog never shows numbers out of range.
  if (type == kCustomType || !filled) {
    LoadCustomNumbers();
    return;
  }
  m_info.stavesPerSystem = m_staves.entryCount;
  m_info.systemCount = m_staves.valueD;
  m_info.measuresPerSystem = m_settings.GetSettingInt(nv::opt::kNewDocValue230);
  m_info.staffSpacing = m_staves.entries[0].distance;
  // The last staff's distance is the gap to the next system: with three staves, entry 0 gives the
  // staff spacing and entry 2 the system spacing.
  m_info.systemSpacing = m_staves.entries[static_cast<size_t>(count - 1)].distance;
  m_info.lineSpacing = m_staves.firstValue;
}

void CNewDocumentForm::ChooseEntry(int shown) {
  m_selected = std::clamp(shown, 0, static_cast<int>(m_entries.size()) - 1);
  const int type = TypeOfEntry(m_selected);
  m_settings.SetSettingInt(nv::opt::kNewDocSystemType, type);
  ApplyType(type);
}

const TNumberField* CNewDocumentForm::FindRangeFault() const {
  for (const TNumberField& number : kNumberFields) {
    const int32_t value = m_info.*number.field;
    if (value < number.lower || value > number.upper) return &number;
  }
  return nullptr;
}

void CNewDocumentForm::Confirm() {
  // Raising cannot leave the checked range, as staff spacing ends at 720 and system spacing at
  // 1200; 200 and 150 become 200 and 200.
  m_info.systemSpacing = std::max(m_info.systemSpacing, m_info.staffSpacing);
  if (IsCustom()) {
    const int count = std::clamp(m_info.stavesPerSystem, 1, TSystemStaffTable::kMaxEntries);
    m_staves.entryCount = count;
    m_staves.valueD = m_info.systemCount;
    m_staves.firstValue = m_info.lineSpacing;
    for (int i = 0; i < count; ++i) {
      TSystemStaffSlot& slot = m_staves.entries[static_cast<size_t>(i)];
      // Three staves with spacings 100 and 150 get the distances 100, 100, 150, the layout
      // ApplyType reads back.
      slot.distance =
          static_cast<uint16_t>(i + 1 < count ? m_info.staffSpacing : m_info.systemSpacing);
      slot.number = static_cast<uint8_t>(i);
    }
    // Saved for Custom only, so the numbers of a ready-made type never replace the user's own.
    for (const TNumberField& number : kNumberFields)
      m_settings.SetSettingInt(number.setting, m_info.*number.field);
  }
  m_info.systemTypeIndex = TypeOfEntry(m_selected);
}

TNewScoreSetup CNewDocumentForm::MakeSetup(const TPageFormatList& pages) const {
  TNewScoreSetup setup;
  setup.title = m_info.title;
  setup.composer = m_info.composer;
  setup.tempoNoteValue = m_info.tempo[0];
  setup.tempoDotted = m_info.tempo[1];
  setup.tempoPerMinute = m_info.tempo[2];
  setup.pageFormats = pages;
  TNewPartSettings& part = setup.part;
  part.param0 = m_info.showTitle != 0;
  part.param1 = m_info.showComposer != 0;
  part.partName = m_info.partName;
  part.staffCount = m_info.stavesPerSystem;
  part.lineCount = m_info.systemCount;
  part.barsPerLine = m_info.measuresPerSystem;
  part.w = m_info.staffSpacing;
  part.v = m_info.systemSpacing;
  part.h = m_info.lineSpacing;
  part.scoreKind = m_info.systemTypeIndex;
  part.clefsAndKeys = m_info.insertClefs != 0;
  // Copies every slot, not just the staves in use: Custom may ask for more staves than the
  // template describes, and those take the reset values 1 and 0.
  for (size_t i = 0; i < TNewPartSettings::kMaxStaves; ++i) {
    part.clefs[i] = m_info.staffTable1[i];
    part.keys[i] = m_info.staffTable2[i];
    part.bracketing[i] = m_staves.entries[i].bracketing;
  }
  part.pageFormats = pages;
  return setup;
}
