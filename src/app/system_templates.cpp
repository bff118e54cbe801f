/*
 * Reads the system templates from a text file of blank-separated words and writes them back in the
 * same order. The constructor takes the path from FindFile and passes it to Load, which reads the
 * bytes and leaves the parsing to Read. Strings are UTF-8 in memory and Windows-1252 in the file.
 * ToText must keep to the token order and hex form that ReadTemplate expects, because values are
 * known only by their place.
 */
#include "app/system_templates.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <istream>
#include <locale>
#include <sstream>
#include <vector>

#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/message_box.h"
#include "platform/program_paths.h"
#include "platform/string_table.h"

namespace {

constexpr size_t kMaxFileBytes = 1 << 20;  // far above 20 templates of 32 entries

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Reads one template; false when the stream ends first. An entry count the
// record cannot hold is reported through `tooMany` before any entry is read.
bool ReadTemplate(std::istream& in, TSystemTemplate& t, bool& tooMany) {
  if (!(in >> t.label >> t.name >> t.valueA >> t.valueB >> t.entryCount >> t.valueD)) return false;
  t.label = nv::Cp1252ToUtf8(t.label);
  t.name = nv::Cp1252ToUtf8(t.name);
  if (t.entryCount < 0 || t.entryCount > TSystemTemplate::kMaxEntries) {
    tooMany = true;
    return false;
  }
  for (int i = 0; i < t.entryCount; ++i) {
    auto& e = t.entries[static_cast<size_t>(i)];
    // Read as a word because the stream's decimal input would not take a value such as 0x012C as
    // one number.
    std::string hex;
    if (!(in >> e[0] >> e[1] >> e[2] >> e[3] >> e[4] >> hex >> e[6] >> e[7])) return false;
    e[TSystemTemplate::kHexValue] = ParseHex16(hex);
  }
  return true;
}

// A token of the file: one word in Windows-1252. White space would split it
// into two tokens and shift every later value, so it becomes '_'.
std::string Token(const std::string& text) {
  std::string token = nv::Utf8ToCp1252(text);
  for (char& c : token)
    if (std::isspace(static_cast<unsigned char>(c))) c = '_';
  // An empty word would vanish between the blanks and shift the values after it.
  return token.empty() ? "_" : token;
}

}  // namespace

// Takes exactly six characters and skips the first two unchecked: 0x012C gives 300. Any other
// length gives 0, and a character that is no hex digit counts as 0.
int32_t ParseHex16(std::string_view token) {
  if (token.size() != 6) return 0;
  int32_t value = 0;
  for (char c : token.substr(2)) value = value * 16 + HexDigit(c);
  return value;
}

TSystemTemplates::TSystemTemplates() {
  const std::filesystem::path file = FindFile();
  std::string error;
  // Only a rejected file is reported; a missing one leaves the list empty without a message.
  if (Load(file, &error) == LoadResult::kRejected) AfxMessageBox(error, MB_OK | MB_ICONWARNING);
}

std::filesystem::path TSystemTemplates::UserFile() {
  return nv::UserDataFolder() / kFileName;
}

// The user's own file goes before the one in the resource folder. An error while looking counts as
// no user file, and the resource path is returned unchecked, since Load answers kMissing for a
// file it cannot read.
std::filesystem::path TSystemTemplates::FindFile() {
  std::error_code ec;
  if (std::filesystem::path user = UserFile(); std::filesystem::is_regular_file(user, ec))
    return user;
  return nv::ResourceFolder() / kFileName;
}

TSystemTemplates::LoadResult TSystemTemplates::Load(const std::filesystem::path& file,
                                                    std::string* error) {
  std::vector<uint8_t> bytes;
  if (!nv::ReadWholeFile(file, bytes, kMaxFileBytes)) {
    m_count = 0;
    return LoadResult::kMissing;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  const LoadResult result = Read(in, error);
  if (result == LoadResult::kRejected && error)
    *error = "The system templates file \"" + file.string() + "\" cannot be used: " + *error + ".";
  return result;
}

TSystemTemplates::LoadResult TSystemTemplates::Read(std::istream& in, std::string* error) {
  // The classic locale keeps the global locale's digit grouping out of the numbers; ToText does
  // the same.
  in.imbue(std::locale::classic());
  m_templates = {};
  m_count = 0;
  int32_t declared = 0;
  if (!(in >> declared)) return LoadResult::kLoaded;
  const int32_t wanted = std::clamp(declared, 0, kMaxTemplates);
  for (int32_t i = 0; i < wanted; ++i) {
    // Filled apart from the list, so a template cut short never gets in: with 3 declared and the
    // file ending inside the third, m_count stays 2.
    TSystemTemplate t;
    bool tooMany = false;
    if (!ReadTemplate(in, t, tooMany)) {
      if (!tooMany) break;  // a short file: the complete templates stay
      // The entries would overflow the record and every later token would be
      // misread, so none of the file is used.
      if (error)
        *error = nv::FormatPercentArgs("template %1 has %2 staff entries (allowed are 0 to 32)",
                                       {std::to_string(i + 1), std::to_string(t.entryCount)});
      m_templates = {};
      m_count = 0;
      return LoadResult::kRejected;
    }
    m_templates[static_cast<size_t>(i)] = std::move(t);
    m_count = i + 1;
  }
  return LoadResult::kLoaded;
}

std::string TSystemTemplates::ToText() const {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << m_count << '\n';
  for (int32_t i = 0; i < m_count; ++i) {
    const TSystemTemplate& t = m_templates[static_cast<size_t>(i)];
    out << Token(t.label) << ' ' << Token(t.name) << ' ' << t.valueA << ' ' << t.valueB << ' '
        << t.entryCount << ' ' << t.valueD << '\n';
    for (int32_t k = 0; k < t.entryCount; ++k) {
      const auto& e = t.entries[static_cast<size_t>(k)];
      char hex[8];
      // The mask keeps the word at the six characters ParseHex16 demands; -1 is written as 0xFFFF
      // and comes back as 65535.
      std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(e[5]) & 0xFFFFu);
      out << e[0] << ' ' << e[1] << ' ' << e[2] << ' ' << e[3] << ' ' << e[4] << ' ' << hex << ' '
          << e[6] << ' ' << e[7] << '\n';
    }
  }
  return out.str();
}

bool TSystemTemplates::Save(const std::filesystem::path& file) const {
  std::error_code ec;
  // An error here is not looked at; the answer is that of the write alone.
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::string text = ToText();
  return nv::WriteFileAtomically(file, text.data(), text.size());
}

// The index is checked against the size of the container, not against m_count: a negative one
// throws, while one between the two yields an empty template. Callers compare with GetCount first,
// as FillStavesFromSystemTemplate does.
const TSystemTemplate& TSystemTemplates::GetTemplate(int index) const {
  return m_templates.at(static_cast<size_t>(index));
}

TSystemTemplate& TSystemTemplates::GetTemplate(int index) {
  return m_templates.at(static_cast<size_t>(index));
}
