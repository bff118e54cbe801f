#pragma once
// The system templates of the new-document dialog, read from the text file
// "SysTempl.dat": white-space separated tokens, strings one word each.
//
//   <template count>
//   <label> <name> <value A> <value B> <entry count> <value D>     per template
//   <e0> <e1> <e2> <e3> <e4> 0x<hex4> <e6> <e7>                    per staff entry
//
// The user's copy in the user data folder comes first, else the shipped one
// in the resource folder; saving writes the user's copy.
#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

struct TSystemTemplate {
  static constexpr int kMaxEntries = 32;
  static constexpr int kEntryValues = 8;
  static constexpr int kHexValue = 5;  // entry value stored as a hex token

  // The label token in front of each template is not used; it is kept so that
  // a saved file reads like the loaded one.
  std::string label;
  std::string name;
  int32_t valueA = 0;  // header value for every paper but A4
  int32_t valueB = 0;  // header value for A4 paper
  int32_t entryCount = 0;
  int32_t valueD = 0;
  // Staff entries: e0, e1, e2, e3, e4, hex value, e6, e7.
  std::array<std::array<int32_t, kEntryValues>, kMaxEntries> entries{};
};

// A six-character token "0xHHHH" as a 16-bit number: the last four characters
// are hex digits (any other character counts 0); other lengths give 0.
int32_t ParseHex16(std::string_view token);

class TSystemTemplates {
 public:
  static constexpr int kMaxTemplates = 20;
  static constexpr const char* kFileName = "SysTempl.dat";

  enum class LoadResult {
    kLoaded,   // the templates read, possibly fewer than declared (short file)
    kMissing,  // no file: no templates
    kRejected  // a template declares more staff entries than a record holds
  };

  // Reads FindFile(). A refused file leaves no templates and is reported to
  // the user with a message box.
  TSystemTemplates();

  // The user's copy when it exists, else the shipped one.
  static std::filesystem::path FindFile();
  static std::filesystem::path UserFile();

  // Reads a file or a stream; on kRejected `error` says why.
  LoadResult Load(const std::filesystem::path& file, std::string* error = nullptr);
  LoadResult Read(std::istream& in, std::string* error = nullptr);

  // Writes the templates in the file form, safely (temporary file, then
  // rename); the default target is the user's copy.
  bool Save(const std::filesystem::path& file = UserFile()) const;
  std::string ToText() const;

  int32_t GetCount() const { return m_count; }
  const TSystemTemplate& GetTemplate(int index) const;
  TSystemTemplate& GetTemplate(int index);

 private:
  std::array<TSystemTemplate, kMaxTemplates> m_templates;
  int32_t m_count = 0;
};
