#pragma once
// The System Manager's copy of the facts about the normal staves of a part:
// names, abbreviation, instrument template and the programs of the four
// voices, and whether the staff is in the current system line. Ossia staves
// never get a record. The dialog edits the copy and writes it back when the
// user applies.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CInstrumentTemplates;
class CPart;
class CStaff;
class CStaffLineLayout;
class CSystemLineLayout;

struct TPartRecord {
  CStaff* staff = nullptr;                // not owned
  CStaffLineLayout* staffLine = nullptr;  // null when built from the part
  std::string name;
  std::string abbreviation;
  int32_t templateIndex = 0;
  std::array<int32_t, 4> programs{};
  bool inSystem = false;
  bool ossia = false;

  static TPartRecord FromStaff(CStaff& staff);
  static TPartRecord FromStaffLine(CStaffLineLayout& staffLine);
  // The staff's index among the normal staves of its part; -1 without one.
  int NormalIndex() const;
};

// Names compare without regard to case, as the file's character set
// (Windows-1252) knows upper and lower case.
bool SamePartName(std::string_view a, std::string_view b);

class TPartRecordList {
 public:
  void BuildFromPart(CPart& part);
  // The shown normal staves of the line; the part is the first one's.
  void BuildFromLine(CSystemLineLayout& line);

  CPart* GetPart() const { return m_pPart; }
  int GetCount() const { return static_cast<int>(m_records.size()); }
  const TPartRecord& operator[](int position) const {
    return m_records.at(static_cast<size_t>(position));
  }
  TPartRecord& operator[](int position) { return m_records.at(static_cast<size_t>(position)); }
  const std::vector<TPartRecord>& GetRecords() const { return m_records; }

  int FindByNormalIndex(int index) const;
  // The position of the record of that normal staff, inserted in ascending
  // order from the part when missing; -1 when the part has no such staff.
  int InsertByNormalIndex(int index);
  void SetInSystem(int position, bool value) { (*this)[position].inSystem = value; }
  void SetNames(int position, const std::string& abbreviation, const std::string& name);
  void SetAbbreviation(int position, const std::string& text) {
    (*this)[position].abbreviation = text;
  }
  void SetVoiceProgram(int position, int voice, int32_t program);
  // Names, abbreviation, template and voice programs.
  void CopyRecordFrom(int to, int from);
  void SetFromTemplate(int position, int templateIndex, const CInstrumentTemplates& templates);
  // No record before the position has the same name.
  bool IsFirstOccurrence(int position) const;
  // A name chosen from the name editor's list: another record's (whose
  // facts are copied) or a template's; false when the text is neither.
  bool ChooseName(int position, std::string_view text, const CInstrumentTemplates& templates);

 private:
  CPart* m_pPart = nullptr;
  std::vector<TPartRecord> m_records;
};
