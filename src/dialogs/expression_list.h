#pragma once
// The glossary of musical terms the Expression dialog offers: entries of a
// term and its definition in one of four languages, read from the text file
// "expressions.dat". "@italian", "@german", "@french" and "@english" lines
// switch the language of the entries after them; an entry line is
// "term|definition". The dialog reads it anew each time it opens.
#include <filesystem>
#include <string>
#include <vector>

enum class TExpressionLanguage { kItalian = 0, kGerman = 1, kFrench = 2, kEnglish = 3 };

struct TExpressionEntry {
  TExpressionLanguage language = TExpressionLanguage::kItalian;
  std::string term;
  std::string definition;
  bool operator==(const TExpressionEntry&) const = default;
};

class CExpressionList {
 public:
  // Lines longer than this are cut there; the rest of such a line is not read.
  static constexpr size_t kMaxLineChars = 1023;
  // A glossary is small; a larger file is not one.
  static constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;

  // The shipped glossary.
  static std::filesystem::path GetDefaultPath();

  // Appends the file's entries; false, with nothing appended, when it
  // cannot be read. The file holds Windows-1252 text.
  bool Load(const std::filesystem::path& path);
  // Appends the entries of the glossary text (UTF-8).
  void Parse(const std::string& text);

  const std::vector<TExpressionEntry>& GetEntries() const { return m_entries; }
  // The terms of one language, in file order.
  std::vector<std::string> TermsOf(TExpressionLanguage language) const;
  // The language of the first entry whose term is the text (ignoring case);
  // Italian when none.
  TExpressionLanguage LanguageOf(const std::string& text) const;
  // The definition of the first such entry of any language; empty when none.
  std::string DefinitionOf(const std::string& text) const;

 private:
  const TExpressionEntry* Find(const std::string& text) const;

  std::vector<TExpressionEntry> m_entries;
};
