#pragma once
// A score's table of up to 256 instrument templates (name, abbreviation, MIDI
// program, transposition, colour, drum flag). Staves refer to templates by
// index, so templates are only ever appended. The table is a plain value:
// the score, the templates dialog and the undo operations copy it whole.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi_types.h"

class CVazReader;
class CVazWriter;

struct TInstrumentTemplate {
  // Widths of the stored fields; a field may be filled without terminator.
  static constexpr size_t kNameSize = 26;
  static constexpr size_t kAbbreviationSize = 12;

  uint16_t index = 0;         // own position in the table; 15 bits are stored
  int16_t program = 0;        // MIDI program, or the drum note of a drum template
  int16_t transposition = 0;  // halftones
  COLORREF color = 0;
  uint8_t drum = 0;  // nonzero for a drum template

  // Name and abbreviation (the staff's default name and short name) in UTF-8,
  // kept to what their fields hold: up to the first NUL, at most kNameSize
  // or kAbbreviationSize Windows-1252 characters.
  const std::string& Name() const { return m_name; }
  void SetName(std::string_view utf8);
  const std::string& Abbreviation() const { return m_abbreviation; }
  void SetAbbreviation(std::string_view utf8);

  // Templates are the same when everything but the index agrees.
  bool IsSameTemplate(const TInstrumentTemplate& other) const;
  bool operator==(const TInstrumentTemplate&) const = default;

 private:
  std::string m_name;
  std::string m_abbreviation;
};

class CInstrumentTemplates {
 public:
  static constexpr int kMaxTemplates = 256;
  static constexpr char kUserFileName[] = "instemp.def";
  static constexpr char kFactoryFileName[] = "instemp.dat";
  // Schemes of a table that neither template file could fill: General MIDI
  // names for programs and for drum notes.
  static constexpr int16_t kDefaultInstrumentScheme = 0;
  static constexpr int16_t kDefaultDrumScheme = 7;

  // Fills the table from the user's template file, else from the factory file.
  CInstrumentTemplates();
  // An empty table that reads no file.
  static CInstrumentTemplates MakeEmpty() { return CInstrumentTemplates(NoFiles{}); }

  int GetCount() const { return static_cast<int>(m_templates.size()); }
  // Keeps the first count templates (all when there are fewer).
  void Truncate(int count) {
    if (count >= 0 && static_cast<size_t>(count) < m_templates.size())
      m_templates.resize(static_cast<size_t>(count));
  }
  // Throws std::out_of_range for an index outside 0..count-1.
  const TInstrumentTemplate& GetTemplate(int index) const;
  TInstrumentTemplate& GetTemplate(int index);
  // Row of the naming-scheme table for programs (0 to 5) and drum notes (6 to 11).
  int16_t GetInstrumentScheme() const { return m_instrumentScheme; }
  void SetInstrumentScheme(int16_t scheme) { m_instrumentScheme = scheme; }
  int16_t GetDrumScheme() const { return m_drumScheme; }
  void SetDrumScheme(int16_t scheme) { m_drumScheme = scheme; }

  // "$UserDataFolder/instemp.def" and "$ResourceFolder/instemp.dat".
  static std::filesystem::path GetUserPath();
  static std::filesystem::path GetFactoryPath();
  bool LoadUser() { return ReadText(GetUserPath()); }
  bool LoadFactory() { return ReadText(GetFactoryPath()); }
  // The text form of the template files. A read that fails part-way keeps
  // the templates read so far; a failed write leaves the old file in place.
  bool ReadText(const std::filesystem::path& path);
  bool WriteText(const std::filesystem::path& path) const;

  // VAZ block: u16 count, u16 instrument scheme, then per template u16 index
  // (bit 15 = drum), u16 26 + name field, u16 12 + abbreviation field, u16
  // program, (4 bytes skipped in files below version 276), u16 transposition,
  // u32 colour. The drum scheme is not stored. A block that is truncated or
  // holds more than 256 templates marks the reader failed and leaves the
  // table unchanged.
  void ReadVaz(CVazReader& reader);
  void WriteVaz(CVazWriter& writer) const;

  // Index of the first template here that is the same as template i of
  // `other`, or -1.
  int Find(const CInstrumentTemplates& other, int i) const;
  // That index, else a copy appended (its index set to its position), else -1
  // when the table is full.
  int Add(const CInstrumentTemplates& other, int i);
  // Add for every template of `other`; out[i] receives the result.
  void Merge(const CInstrumentTemplates& other, std::vector<int>& out);
  // Appends a "Piano" template (program 0, no transposition, black, not a
  // drum); -1 when the table is full.
  int AddDefault();

  int FindByProgram(int program) const;
  // Exact, case-sensitive.
  int FindByName(std::string_view name) const;
  int FindByNameAndProgram(std::string_view name, int program) const;

  bool operator==(const CInstrumentTemplates&) const = default;

 private:
  struct NoFiles {};
  explicit CInstrumentTemplates(NoFiles) {}

  int16_t m_instrumentScheme = kDefaultInstrumentScheme;
  int16_t m_drumScheme = kDefaultDrumScheme;
  std::vector<TInstrumentTemplate> m_templates;  // the templates in use
};

// The name of template n's program (its drum note for a drum template) under
// the table's naming scheme; empty for an index outside the table.
std::string GetInstrumentRecordProgramName(const CInstrumentTemplates& table, int n);
