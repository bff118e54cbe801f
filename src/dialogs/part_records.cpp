/*
 * Copies names, template and voice programs of a part's normal staves into records and edits only
 * these copies. A list is filled from the part or from one system line; staves missing from it can
 * be added later, which needs the records in ascending staff order. Choosing a name and finding
 * its first occurrence share one comparison without case. Staves and staff lines are held by plain
 * pointer, so a list is usable only while they exist.
 */
#include "dialogs/part_records.h"

#include <algorithm>

#include "model/instrument_templates.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "platform/codepage.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {

// Windows-1252 upper case letters to lower case.
unsigned char FoldRecordNameChar(unsigned char c) {
  // In both ranges the small letter lies 0x20 above the capital: 0xC4 becomes 0xE4. 0xD7 is the
  // multiplication sign amid the capitals and has no case.
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
  // Four capitals lie outside the ranges. Three have their small form 0x10 higher; 0x9F has it at
  // 0xFF.
  switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
  }
}

}  // namespace

bool SamePartName(std::string_view a, std::string_view b) {
  // Converted first, so that an accented letter, several bytes in UTF-8, is folded as one byte.
  // Names of different length are unequal.
  const std::string x = nv::Utf8ToCp1252(a);
  const std::string y = nv::Utf8ToCp1252(b);
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return FoldRecordNameChar(static_cast<unsigned char>(p)) ==
           FoldRecordNameChar(static_cast<unsigned char>(q));
  });
}

TPartRecord TPartRecord::FromStaff(CStaff& staff) {
  TPartRecord record;
  record.staff = &staff;
  record.name = staff.GetDisplayName();
  record.abbreviation = staff.GetDisplayShortName();
  record.templateIndex = staff.GetTemplate();
  for (int v = 0; v < 4; ++v) record.programs[static_cast<size_t>(v)] = staff.GetVoiceProgram(v);
  record.ossia = staff.GetKind() != CStaff::kNormal;
  return record;
}

TPartRecord TPartRecord::FromStaffLine(CStaffLineLayout& staffLine) {
  // The staff is dereferenced unchecked: callers must rule out a line without one, as
  // BuildFromLine does.
  TPartRecord record = FromStaff(*staffLine.GetStaff());
  record.staffLine = &staffLine;
  record.inSystem = true;
  return record;
}

int TPartRecord::NormalIndex() const {
  return staff ? staff->GetNormalStaffIndex() : -1;
}

void TPartRecordList::BuildFromPart(CPart& part) {
  m_records.clear();
  // Set before the manager is looked up, so GetPart answers even when the list stays empty.
  m_pPart = &part;
  const CSystemManager* manager = part.GetSystemManager();
  if (!manager) return;
  for (CStaff* staff : manager->GetStaves())
    if (staff && staff->GetKind() == CStaff::kNormal)
      m_records.push_back(TPartRecord::FromStaff(*staff));
}

void TPartRecordList::BuildFromLine(CSystemLineLayout& line) {
  m_records.clear();
  // The part is known only from the first record. A line that yields none leaves it null, and
  // InsertByNormalIndex then returns -1.
  m_pPart = nullptr;
  for (const auto& staffLine : line.GetStaffLines()) {
    if (!staffLine->GetStaff() || staffLine->GetStaff()->GetKind() != CStaff::kNormal) continue;
    if (IsLayoutEntryFlagged(*staffLine)) continue;
    m_records.push_back(TPartRecord::FromStaffLine(*staffLine));
  }
  if (!m_records.empty()) m_pPart = m_records.front().staff->GetPart();
}

int TPartRecordList::FindByNormalIndex(int index) const {
  for (size_t i = 0; i < m_records.size(); ++i)
    if (m_records[i].NormalIndex() == index) return static_cast<int>(i);
  return -1;
}

int TPartRecordList::InsertByNormalIndex(int index) {
  // A staff already listed keeps its record with any edits, so no staff gets a second one.
  const int found = FindByNormalIndex(index);
  if (found >= 0) return found;
  const CSystemManager* manager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
  CStaff* staff = manager ? manager->GetNormalStaff(index) : nullptr;
  if (!staff) return -1;
  // Finds the first record with a higher index, or the end. With staves 0, 2 and 5 listed, staff 3
  // goes before 5 and gets position 2.
  auto at = std::find_if(m_records.begin(), m_records.end(),
                         [index](const TPartRecord& r) { return r.NormalIndex() > index; });
  // The insert may move the records: the index is taken from its result only.
  const auto placed = m_records.insert(at, TPartRecord::FromStaff(*staff));
  return static_cast<int>(placed - m_records.begin());
}

void TPartRecordList::SetNames(int position, const std::string& abbreviation,
                               const std::string& name) {
  TPartRecord& record = (*this)[position];
  record.abbreviation = abbreviation;
  record.name = name;
}

// Position and voice both go through at(), so a voice outside 0 to 3 throws instead of writing
// past the array.
void TPartRecordList::SetVoiceProgram(int position, int voice, int32_t program) {
  (*this)[position].programs.at(static_cast<size_t>(voice)) = program;
}

void TPartRecordList::CopyRecordFrom(int to, int from) {
  const TPartRecord source = (*this)[from];
  TPartRecord& target = (*this)[to];
  // Only the descriptive facts are taken over. Staff, staff line, inSystem and ossia stay, as they
  // say which staff the record stands for.
  target.name = source.name;
  target.abbreviation = source.abbreviation;
  target.templateIndex = source.templateIndex;
  target.programs = source.programs;
}

void TPartRecordList::SetFromTemplate(int position, int templateIndex,
                                      const CInstrumentTemplates& templates) {
  const TInstrumentTemplate& source = templates.GetTemplate(templateIndex);
  TPartRecord& target = (*this)[position];
  target.name = source.Name();
  target.abbreviation = source.Abbreviation();
  target.templateIndex = templateIndex;
  // A template has a single program, so all four voices start with it.
  target.programs.fill(source.program);
}

bool TPartRecordList::IsFirstOccurrence(int position) const {
  const std::string& name = (*this)[position].name;
  // With "Flute", "Oboe", "FLUTE" the position 2 is a repeat, as case does not count.
  for (int i = 0; i < position; ++i)
    if (SamePartName((*this)[i].name, name)) return false;
  return true;
}

bool TPartRecordList::ChooseName(int position, std::string_view text,
                                 const CInstrumentTemplates& templates) {
  // Records come before templates, so a name already used in the list brings that record's
  // abbreviation and programs, even if a template is called the same.
  for (int i = 0; i < GetCount(); ++i)
    if (SamePartName((*this)[i].name, text)) {
      // Matching its own name leaves the record as it is, with its edits.
      if (i != position) CopyRecordFrom(position, i);
      return true;
    }
  for (int t = 0; t < templates.GetCount(); ++t)
    if (SamePartName(templates.GetTemplate(t).Name(), text)) {
      SetFromTemplate(position, t, templates);
      return true;
    }
  return false;
}
