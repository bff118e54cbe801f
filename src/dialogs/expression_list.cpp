/*
 * Reads a glossary of musical terms from a text file and answers look-ups by term or language.
 * Load turns the file's bytes into UTF-8 and hands them to Parse, which appends one entry for each
 * usable line to a single vector. The look-ups scan that vector from the front, so file order
 * decides which of two equal terms wins. Loading twice into one object keeps both sets of entries.
 */
#include "dialogs/expression_list.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/program_paths.h"

namespace {

constexpr size_t kShortestLine = 4;

struct TLanguageDirective {
  std::string_view line;
  TExpressionLanguage language;
};
constexpr TLanguageDirective kDirectives[] = {
    {"@italian", TExpressionLanguage::kItalian},
    {"@german", TExpressionLanguage::kGerman},
    {"@french", TExpressionLanguage::kFrench},
    {"@english", TExpressionLanguage::kEnglish},
};

std::string_view TrimBlanks(std::string_view text) {
  // The cast matters: std::isspace is undefined for negative values, which accented bytes have
  // where char is signed. The carriage return of a Windows line end counts as blank and goes here
  // too.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  return text;
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Cuts a UTF-8 line to kMaxLineChars characters.
std::string_view CutLine(std::string_view line) {
  return nv::FirstUtf8Chars(line, CExpressionList::kMaxLineChars);
}

}  // namespace

std::filesystem::path CExpressionList::GetDefaultPath() {
  return nv::ResourceFolder() / "expressions.dat";
}

bool CExpressionList::Load(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  if (!nv::ReadWholeFile(path, bytes, kMaxFileBytes)) return false;
  Parse(nv::Cp1252ToUtf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  return true;
}

void CExpressionList::Parse(const std::string& text) {
  // Each call starts in Italian again; a language set by an earlier text does not carry over.
  TExpressionLanguage language = TExpressionLanguage::kItalian;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line =
        TrimBlanks(CutLine(std::string_view(text).substr(start, end - start)));
    start = end + 1;
    // Counted in bytes after trimming, so blank lines go and so does a short entry such as "p|x"
    // with its 3 bytes.
    if (line.size() < kShortestLine) continue;
    if (line.front() == '@') {
      const std::string lowered = Lowered(line);
      for (const TLanguageDirective& directive : kDirectives)
        if (lowered == directive.line) language = directive.language;
      continue;
    }
    TExpressionEntry entry;
    entry.language = language;
    const size_t bar = line.find('|');
    if (bar == std::string_view::npos) {
      // Without a bar the whole line is the definition and the term stays empty.
      entry.definition = std::string(line);
    } else {
      entry.term = std::string(line.substr(0, bar));
      entry.definition = std::string(line.substr(bar + 1));
    }
    m_entries.push_back(std::move(entry));
  }
}

std::vector<std::string> CExpressionList::TermsOf(TExpressionLanguage language) const {
  std::vector<std::string> terms;
  for (const TExpressionEntry& entry : m_entries)
    if (entry.language == language) terms.push_back(entry.term);
  return terms;
}

// Compares lowercased copies, so case is ignored. The pointer aims into m_entries and holds only
// until more entries are appended.
const TExpressionEntry* CExpressionList::Find(const std::string& text) const {
  const std::string wanted = Lowered(text);
  for (const TExpressionEntry& entry : m_entries)
    if (Lowered(entry.term) == wanted) return &entry;
  return nullptr;
}

TExpressionLanguage CExpressionList::LanguageOf(const std::string& text) const {
  const TExpressionEntry* entry = Find(text);
  return entry ? entry->language : TExpressionLanguage::kItalian;
}

std::string CExpressionList::DefinitionOf(const std::string& text) const {
  const TExpressionEntry* entry = Find(text);
  return entry ? entry->definition : std::string();
}
