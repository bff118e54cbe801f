#pragma once
// A profile (INI) file as the Windows profile functions read and write it:
// "[section]" lines, "key=value" lines, ';' comments, names compared without
// regard to case, values of at most kMaxValueChars characters. The file holds
// Windows-1252 bytes; in memory every text is UTF-8. Lines are kept in file
// order, so a file read and written again changes only what was set.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nv {

class CIniFile {
 public:
  // What a reader's 1024-character buffer keeps of a value.
  static constexpr size_t kMaxValueChars = 1023;
  // Profile files are small; anything larger is not one.
  static constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;

  // Parses the file's bytes; never fails (lines that are neither a section
  // nor a key are kept as they are and ignored).
  static CIniFile Parse(const std::vector<uint8_t>& bytes);
  // False when the file cannot be read or is larger than kMaxFileBytes.
  bool Read(const std::filesystem::path& path, std::string* error = nullptr);
  std::vector<uint8_t> Serialize() const;
  // Replaces the file whole; a failed save keeps the old file.
  bool Write(const std::filesystem::path& path, std::string* error = nullptr) const;

  bool HasSection(const std::string& section) const;
  // The value without the blanks around it and without one pair of
  // enclosing quotes, cut to kMaxValueChars; nullopt when the key is missing.
  std::optional<std::string> GetValue(const std::string& section, const std::string& key) const;
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& defaultValue = std::string()) const;
  // Replaces the key's value or adds the key at the end of its section (the
  // section at the end of the file). A line break cannot be stored in a
  // profile value: each becomes a blank.
  void SetString(const std::string& section, const std::string& key, const std::string& value);

 private:
  struct Line {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string name;   // section or key, blanks trimmed (UTF-8)
    std::string value;  // raw value after '=' (UTF-8)
    std::string text;   // other lines as they stood (UTF-8)
  };
  // Index of the section line, or npos.
  size_t FindSection(const std::string& section) const;
  // Index of the key's line within the section starting at `sectionLine`.
  size_t FindKey(size_t sectionLine, const std::string& key) const;
  size_t SectionEnd(size_t sectionLine) const;

  std::vector<Line> m_lines;
};

}  // namespace nv
