/*
 * Holds a profile file as a list of typed lines and answers lookups by scanning it. Parse converts
 * the bytes to UTF-8 and sorts each line into section, key or other; Serialize turns the list back
 * into bytes. Lookups find the section line first, then search for the key up to the next section
 * line. SetString edits the list in memory only, so a change reaches the disk when Write is
 * called.
 */
#include "platform/ini_file.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/codepage.h"
#include "platform/file_io.h"

namespace nv {

namespace {

constexpr size_t npos = static_cast<size_t>(-1);

// The result is a view into the caller's text, so it must not outlive that text.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Compares byte by byte after lowering each one, so names of different byte lengths never match.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A break left in a name or value would split the line in two when the file is read again.
std::string WithoutLineBreaks(std::string text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace

CIniFile CIniFile::Parse(const std::vector<uint8_t>& bytes) {
  CIniFile file;
  const std::string text =
      Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view raw(text.data() + start, end - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // Steps past the '\n'. A last line without one sets start beyond the size and ends the loop,
    // and a final '\n' adds no empty line.
    start = end + 1;

    Line line;
    const std::string_view trimmed = Trim(raw);
    const size_t equals = trimmed.find('=');
    if (!trimmed.empty() && trimmed.front() == '[') {
      // For "[Main] x" the bracket is at 5, so four characters from 1 give "Main"; what follows
      // the bracket is not kept. Without a closing bracket the rest of the line is the name.
      const size_t close = trimmed.find(']');
      line.kind = Line::kSection;
      line.name = std::string(Trim(
          trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    } else if (!trimmed.empty() && trimmed.front() != ';' && equals != std::string_view::npos) {
      line.kind = Line::kKey;
      // The first '=' divides the line: "a=b=c" is key "a" with value "b=c".
      line.name = std::string(Trim(trimmed.substr(0, equals)));
      line.value = std::string(trimmed.substr(equals + 1));
    } else {
      line.text = std::string(raw);
    }
    file.m_lines.push_back(std::move(line));
  }
  return file;
}

// Parsing starts only after the whole file was read, so a failed read leaves the lines already
// held unchanged.
bool CIniFile::Read(const std::filesystem::path& path, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kMaxFileBytes, error)) return false;
  *this = Parse(bytes);
  return true;
}

// Section and key lines are rebuilt from their parts, so blanks around names are not written back.
// Every line ends in CR LF, the last one too, whatever ending it was read with.
std::vector<uint8_t> CIniFile::Serialize() const {
  std::string text;
  for (const Line& line : m_lines) {
    switch (line.kind) {
      case Line::kSection: text += "[" + line.name + "]"; break;
      case Line::kKey: text += line.name + "=" + line.value; break;
      case Line::kOther: text += line.text; break;
    }
    text += "\r\n";
  }
  const std::string bytes = Utf8ToCp1252(text);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool CIniFile::Write(const std::filesystem::path& path, std::string* error) const {
  const std::vector<uint8_t> bytes = Serialize();
  return WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

// The first match wins: keys under a later section of the same name are not found.
size_t CIniFile::FindSection(const std::string& section) const {
  for (size_t i = 0; i < m_lines.size(); ++i)
    if (m_lines[i].kind == Line::kSection && SameName(m_lines[i].name, section)) return i;
  return npos;
}

// The index one past the section's last line, which is the line count for the last section.
size_t CIniFile::SectionEnd(size_t sectionLine) const {
  size_t i = sectionLine + 1;
  while (i < m_lines.size() && m_lines[i].kind != Line::kSection) ++i;
  return i;
}

size_t CIniFile::FindKey(size_t sectionLine, const std::string& key) const {
  const size_t end = SectionEnd(sectionLine);
  for (size_t i = sectionLine + 1; i < end; ++i)
    if (m_lines[i].kind == Line::kKey && SameName(m_lines[i].name, key)) return i;
  return npos;
}

bool CIniFile::HasSection(const std::string& section) const {
  return FindSection(section) != npos;
}

std::optional<std::string> CIniFile::GetValue(const std::string& section,
                                              const std::string& key) const {
  const size_t sectionLine = FindSection(section);
  if (sectionLine == npos) return std::nullopt;
  const size_t keyLine = FindKey(sectionLine, key);
  if (keyLine == npos) return std::nullopt;
  // Blanks go before the quotes, so blanks inside the quotes survive. The size test keeps a lone
  // quote character from counting as a pair.
  std::string_view value = Trim(m_lines[keyLine].value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(FirstUtf8Chars(value, kMaxValueChars));
}

// The default stands in for a missing key only; a key with nothing after '=' gives an empty
// string.
std::string CIniFile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
  return GetValue(section, key).value_or(defaultValue);
}

void CIniFile::SetString(const std::string& section, const std::string& key,
                         const std::string& value) {
  size_t sectionLine = FindSection(section);
  if (sectionLine == npos) {
    Line header;
    header.kind = Line::kSection;
    header.name = WithoutLineBreaks(section);
    m_lines.push_back(std::move(header));
    sectionLine = m_lines.size() - 1;
  }
  const size_t keyLine = FindKey(sectionLine, key);
  if (keyLine != npos) {
    // Only the value changes; the key keeps its place and the spelling it has in the file.
    m_lines[keyLine].value = WithoutLineBreaks(value);
    return;
  }
  // After the section's last key, so that blank lines between sections stay
  // between them.
  size_t at = SectionEnd(sectionLine);
  // With the header at 0, a key at 1, a blank line at 2 and the next section at 3, this steps from
  // 3 back to 2. A comment line stops it, so the new key goes below the comment.
  while (at > sectionLine + 1 && m_lines[at - 1].kind == Line::kOther &&
         Trim(m_lines[at - 1].text).empty())
    --at;
  Line line;
  line.kind = Line::kKey;
  line.name = WithoutLineBreaks(key);
  line.value = WithoutLineBreaks(value);
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

}  // namespace nv
