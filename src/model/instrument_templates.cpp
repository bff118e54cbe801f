/*
 * Keeps a table of instrument templates and moves it between memory, a text file and the binary
 * score stream. WriteText and ReadText form one pair, WriteVaz and ReadVaz the other; each reader
 * relies on the exact field order of its writer. Templates are addressed by position, and those
 * added here get their position as index. Add and Merge bring in templates of another table
 * without doubling equal ones. The text reader updates rows in place, while the binary reader
 * replaces the table only after everything was read.
 */
#include "model/instrument_templates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "model/instrument_names.h"
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/program_paths.h"
#include "platform/string_table.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_versions.h"
#include "vazfile/vaz_writer.h"

namespace {

constexpr uint32_t kDefaultNameId = 24737;  // "Piano"
// The top bit of the stored word is the drum flag and the lower 15 bits are the index: drum
// template 5 is stored as 0x8005.
constexpr uint16_t kDrumBit = 0x8000;
constexpr uint16_t kIndexMask = 0x7FFF;
// Files older than this carry four more bytes after the program.

// The template files: the text kept from a name and an abbreviation, and the
// characters between the quotes of their fields (text, "\0", dots).
constexpr size_t kFileNameChars = 25;
// The field constants below add 2 for the '\' and '0' that follow the text, so a reading window
// covers just what QuotedField puts between the quotes.
constexpr size_t kFileAbbreviationChars = 11;
constexpr size_t kFileNameField = kFileNameChars + 2;
constexpr size_t kFileAbbreviationField = kFileAbbreviationChars + 2;
// A template file is a few hundred short lines.
constexpr size_t kMaxTextFileBytes = 1024 * 1024;

// ---- the text form ----

// A quoted field of the template file: the text cut to `chars` characters,
// the two characters '\' '0', then dots up to `chars` characters in all.
std::string QuotedField(const std::string& utf8, size_t chars) {
  // Converted before the cut, so that one character is one byte and the cut cannot split a UTF-8
  // sequence. "Piano" in a field of 11 gives 5 letters, "\0" and 6 dots, 13 characters in all.
  std::string text = nv::Utf8ToCp1252(utf8).substr(0, chars);
  const size_t dots = chars - text.size();
  return '"' + text + "\\0" + std::string(dots, '.') + '"';
}

// Reads like atoi: leading blanks, a sign, digits; anything else ends it.
int64_t LeadingNumber(std::string_view s) {
  size_t i = s.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (s[i] == '-' || s[i] == '+') negative = s[i++] == '-';
  int64_t value = 0;
  // The value is held at INT32_MAX after each digit, so a long row of digits cannot overflow the
  // 64-bit product. Without digits the result is 0.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (s[i] - '0'), INT32_MAX);
  return negative ? -value : value;
}

// A line of the template file read field by field; every step stays inside
// the line, whatever it holds.
class LineCursor {
 public:
  explicit LineCursor(std::string_view line) : m_line(line) {}

  // Moves just past the next `c` (to the end when there is none).
  void SkipPast(char c) {
    // The position never passes the end of the line, which matters because substr throws beyond
    // it. Once at the end, further steps stay there and numbers read as 0.
    const size_t at = m_line.find(c, m_pos);
    m_pos = at == std::string_view::npos ? m_line.size() : at + 1;
  }
  // The number in front of the next `c`; moves past that `c`.
  int64_t NumberBefore(char c) {
    const size_t start = m_pos;
    SkipPast(c);
    // The piece still includes `c` itself, which ends the number as any other non-digit does.
    return LeadingNumber(m_line.substr(start, m_pos - start));
  }
  // The text of a quoted field that starts at the position: of the next
  // `window` characters, the part before the last backslash (empty when there
  // is none), cut to `keep`. Moves past that backslash.
  std::string FieldBeforeBackslash(size_t window, size_t keep) {
    const std::string_view span = m_line.substr(m_pos, window);
    // The last backslash is taken because the text may hold one of its own. In "Piano\0......" it
    // is at 5, so the text is "Piano" and the position ends up on the '0'.
    const size_t slash = span.rfind('\\');
    if (slash == std::string_view::npos) {
      m_pos += span.size();
      return {};
    }
    m_pos += slash + 1;
    return nv::Cp1252ToUtf8(span.substr(0, std::min(slash, keep)));
  }

 private:
  std::string_view m_line;
  size_t m_pos = 0;
};

// Splits a file into lines, dropping the line ends ("\n" or "\r\n").
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into `text`, so its bytes must outlive them. Empty lines are kept, since
  // ReadText finds a template by its line number; a line end at the very end of the file adds no
  // extra line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// ---- TInstrumentTemplate ----

void TInstrumentTemplate::SetName(std::string_view utf8) {
  m_name = nv::KeptInFixedField(utf8, kNameSize);
}

void TInstrumentTemplate::SetAbbreviation(std::string_view utf8) {
  m_abbreviation = nv::KeptInFixedField(utf8, kAbbreviationSize);
}

// The index is left out: it tells the place within one table, and Find compares templates of
// different tables.
bool TInstrumentTemplate::IsSameTemplate(const TInstrumentTemplate& other) const {
  return m_name == other.m_name && m_abbreviation == other.m_abbreviation &&
         program == other.program && transposition == other.transposition && color == other.color &&
         drum == other.drum;
}

// ---- CInstrumentTemplates ----

CInstrumentTemplates::CInstrumentTemplates() {
  if (!LoadUser()) LoadFactory();
}

const TInstrumentTemplate& CInstrumentTemplates::GetTemplate(int index) const {
  // A bad index throws instead of giving a substitute, so callers with an unchecked number must
  // test it first.
  if (index < 0 || index >= GetCount()) throw std::out_of_range("instrument template index");
  return m_templates[static_cast<size_t>(index)];
}

TInstrumentTemplate& CInstrumentTemplates::GetTemplate(int index) {
  if (index < 0 || index >= GetCount()) throw std::out_of_range("instrument template index");
  return m_templates[static_cast<size_t>(index)];
}

std::filesystem::path CInstrumentTemplates::GetUserPath() {
  return nv::UserDataFolder() / kUserFileName;
}

std::filesystem::path CInstrumentTemplates::GetFactoryPath() {
  return nv::ResourceFolder() / kFactoryFileName;
}

bool CInstrumentTemplates::WriteText(const std::filesystem::path& path) const {
  std::string text;
  char line[256];
  std::snprintf(line, sizeof line, "%d, %d, %d,\n", GetCount(), m_instrumentScheme, m_drumScheme);
  text += line;
  for (int i = 0; i < GetCount(); ++i) {
    const TInstrumentTemplate& t = m_templates[static_cast<size_t>(i)];
    const std::string name = QuotedField(t.Name(), kFileNameChars);
    const std::string abbreviation = QuotedField(t.Abbreviation(), kFileAbbreviationChars);
    // A quoted name takes at most 29 characters and an abbreviation 15, so a row stays well within
    // the 256 of `line`. The colour is printed as a signed number: 0xFFFFFFFF is written as -1,
    // and the cast in ReadText turns -1 back into it.
    std::snprintf(line, sizeof line,
                  "        %3d, %s, %s, %3d, %3d, 0, %3d, \"\\000\", \"\\000\", 0,\n", i,
                  name.c_str(), abbreviation.c_str(), t.program, t.transposition,
                  static_cast<int32_t>(t.color));
    text += line;
  }
  std::error_code ec;
  // The error code is not looked at; the result of the write below is what the caller gets.
  std::filesystem::create_directories(path.parent_path(), ec);
  return nv::WriteFileAtomically(path, text.data(), text.size());
}

// Rows are overwritten or added as their lines are read, so a false result can leave the first
// ones already changed. The schemes are set, and surplus rows dropped, only after all `n` lines
// were accepted.
bool CInstrumentTemplates::ReadText(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (!nv::ReadWholeFile(path, bytes, kMaxTextFileBytes)) return false;
  const std::vector<std::string_view> lines =
      SplitLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (lines.empty()) return false;

  LineCursor header(lines[0]);
  const int64_t n = header.NumberBefore(',');
  const int64_t instrumentScheme = header.NumberBefore(',');
  const int64_t drumScheme = header.NumberBefore(',');
  if (n < 1) return false;

  for (int64_t i = 0; i < n; ++i) {
    if (i >= GetCount() && GetCount() == kMaxTemplates) return false;
    if (static_cast<size_t>(i) + 1 >= lines.size()) return false;
    LineCursor line(lines[static_cast<size_t>(i) + 1]);
    // Each line must carry its own number, so a missing or doubled line stops the reading instead
    // of shifting the templates after it.
    if (line.NumberBefore(',') != i) return false;
    line.SkipPast('"');
    const std::string name = line.FieldBeforeBackslash(kFileNameField, kFileNameChars);
    // The cursor is past the field's last backslash, with only '0', dots and the closing quote
    // ahead, so the next comma is the separator. A comma within the name was passed already.
    line.SkipPast(',');
    line.SkipPast('"');
    const std::string abbreviation =
        line.FieldBeforeBackslash(kFileAbbreviationField, kFileAbbreviationChars);
    line.SkipPast(',');
    const int64_t program = line.NumberBefore(',');
    const int64_t transposition = line.NumberBefore(',');
    // Passes the constant 0 that WriteText puts between transposition and colour.
    line.SkipPast(',');
    const int64_t color = line.NumberBefore(',');

    // The table grows by at most one row each round, so testing for equality is enough. The check
    // for a full table at the top of the loop keeps AddDefault from refusing here.
    if (i == GetCount()) AddDefault();
    TInstrumentTemplate& t = m_templates[static_cast<size_t>(i)];
    t.SetName(name);
    t.SetAbbreviation(abbreviation);
    t.program = static_cast<int16_t>(program);
    t.transposition = static_cast<int16_t>(transposition);
    t.color = static_cast<COLORREF>(color);
  }
  if (GetCount() > n) m_templates.resize(static_cast<size_t>(n));
  m_instrumentScheme = static_cast<int16_t>(instrumentScheme);
  m_drumScheme = static_cast<int16_t>(drumScheme);
  return true;
}

// The drum scheme is not part of this form, and ReadVaz leaves the table's own as it was.
void CInstrumentTemplates::WriteVaz(CVazWriter& writer) const {
  writer.WriteU16(static_cast<uint16_t>(GetCount()));
  writer.WriteI16(m_instrumentScheme);
  for (const TInstrumentTemplate& t : m_templates) {
    writer.WriteU16(static_cast<uint16_t>((t.index & kIndexMask) | (t.drum ? kDrumBit : 0)));
    writer.WriteFixedField(t.Name(), TInstrumentTemplate::kNameSize);
    writer.WriteFixedField(t.Abbreviation(), TInstrumentTemplate::kAbbreviationSize);
    writer.WriteI16(t.program);
    writer.WriteI16(t.transposition);
    writer.WriteU32(t.color);
  }
}

void CInstrumentTemplates::ReadVaz(CVazReader& reader) {
  const uint16_t count = reader.ReadU16();
  const int16_t scheme = reader.ReadI16();
  if (reader.Failed()) return;
  if (count > kMaxTemplates) {
    // With the position at the end, the unread records cannot be taken for the data that follows
    // them. The count is tested before the vector is sized by it.
    reader.SetFailed();
    reader.SetPosition(reader.GetSize());
    return;
  }
  const bool extraBytes = reader.GetVersion() < vaz::kInstrumentTemplatesPacked;
  std::vector<TInstrumentTemplate> templates(count);
  for (TInstrumentTemplate& t : templates) {
    const uint16_t word = reader.ReadU16();
    t.index = word & kIndexMask;
    t.drum = (word & kDrumBit) ? 1 : 0;
    t.SetName(reader.ReadFixedFieldText(TInstrumentTemplate::kNameSize));
    t.SetAbbreviation(reader.ReadFixedFieldText(TInstrumentTemplate::kAbbreviationSize));
    t.program = reader.ReadI16();
    // The older layout has these four bytes between program and transposition; without the skip
    // all later fields would be read from the wrong place.
    if (extraBytes) reader.Skip(4);
    t.transposition = reader.ReadI16();
    t.color = reader.ReadU32();
  }
  // Checked once after the loop, which the count limit keeps short. On failure the old templates
  // and scheme stay.
  if (reader.Failed()) return;
  m_templates = std::move(templates);
  m_instrumentScheme = scheme;
}

int CInstrumentTemplates::Find(const CInstrumentTemplates& other, int i) const {
  const TInstrumentTemplate& wanted = other.GetTemplate(i);
  for (int k = 0; k < GetCount(); ++k)
    if (m_templates[static_cast<size_t>(k)].IsSameTemplate(wanted)) return k;
  return -1;
}

int CInstrumentTemplates::Add(const CInstrumentTemplates& other, int i) {
  // Searched before the limit is tested, so a full table still answers for a template it already
  // has.
  if (const int found = Find(other, i); found >= 0) return found;
  if (GetCount() >= kMaxTemplates) return -1;
  TInstrumentTemplate copy = other.GetTemplate(i);
  // The copy brings the index of the other table, which must become its place in this one.
  copy.index = static_cast<uint16_t>(GetCount());
  m_templates.push_back(std::move(copy));
  return GetCount() - 1;
}

void CInstrumentTemplates::Merge(const CInstrumentTemplates& other, std::vector<int>& out) {
  // out[i] is where template i of `other` now sits here, or -1 when there was no room. Merging {B,
  // C} into {A, B} gives {1, 2}.
  out.resize(static_cast<size_t>(other.GetCount()));
  for (int i = 0; i < other.GetCount(); ++i) out[static_cast<size_t>(i)] = Add(other, i);
}

int CInstrumentTemplates::AddDefault() {
  if (GetCount() >= kMaxTemplates) return -1;
  TInstrumentTemplate t;
  t.index = static_cast<uint16_t>(GetCount());
  t.SetName(nv::LoadResString(kDefaultNameId));
  // The abbreviation comes from the same string as the name, held to its own field size by
  // SetAbbreviation.
  t.SetAbbreviation(nv::LoadResString(kDefaultNameId));
  m_templates.push_back(std::move(t));
  return GetCount() - 1;
}

// The first match in table order wins, and the drum flag is not considered, so a drum template
// with that number can be the answer.
int CInstrumentTemplates::FindByProgram(int program) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_templates[static_cast<size_t>(i)].program == program) return i;
  return -1;
}

int CInstrumentTemplates::FindByName(std::string_view name) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_templates[static_cast<size_t>(i)].Name() == name) return i;
  return -1;
}

int CInstrumentTemplates::FindByNameAndProgram(std::string_view name, int program) const {
  for (int i = 0; i < GetCount(); ++i) {
    const TInstrumentTemplate& t = m_templates[static_cast<size_t>(i)];
    if (t.program == program && t.Name() == name) return i;
  }
  return -1;
}

std::string GetInstrumentRecordProgramName(const CInstrumentTemplates& table, int n) {
  // Tested here because GetTemplate throws for such numbers, while this function answers them with
  // an empty name.
  if (n < 0 || n >= table.GetCount()) return std::string();
  const TInstrumentTemplate& record = table.GetTemplate(n);
  // The drum flag decides whether the number is read as a key or as a program, each under the
  // table's scheme for that kind.
  return record.drum ? GetDrumName(record.program, table.GetDrumScheme())
                     : GetInstrumentName(record.program, table.GetInstrumentScheme());
}
