#pragma once
// Checking written MusicXML files: validation against the MusicXML 1.1 DTD
// (offline, through the DTD folder's catalog) and XPath queries, both with
// xmllint. Header-only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace nv::test {

// The folder with the MusicXML 1.1 DTD and its "validate" script: the
// environment's NV_MUSICXML_DTD_DIR, else the copy in the test data, so that
// a checkout validates wherever it lies.
inline std::filesystem::path MusicXmlDtdFolder() {
  if (const char* folder = std::getenv("NV_MUSICXML_DTD_DIR")) return folder;
  return std::filesystem::path(NV_TEST_DATA_DIR) / "musicxml-1.1";
}

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Fails the test, naming the folder, when the DTD is not there: an export
// that nobody validated must not pass as checked.
#define NV_REQUIRE_MUSICXML_DTD()                                                       \
  do {                                                                                  \
    if (!std::filesystem::exists(::nv::test::MusicXmlDtdFolder() / "validate"))         \
      FAIL() << "no MusicXML 1.1 DTD in " << ::nv::test::MusicXmlDtdFolder()            \
             << " (set NV_MUSICXML_DTD_DIR to the folder holding its validate script)"; \
  } while (0)

// Empty when the file is valid, else xmllint's complaint.
inline std::string MusicXmlValidationErrors(const std::filesystem::path& file) {
  const CommandResult result =
      RunCommand(Quoted((MusicXmlDtdFolder() / "validate").string()) + " " + Quoted(file.string()));
  if (result.exitCode == 0) return {};
  return result.output.empty() ? std::string("invalid") : result.output;
}

// The result of an XPath expression over the file, as xmllint prints it
// (use string() or count() for a plain value).
inline std::string XPath(const std::filesystem::path& file, const std::string& expression) {
  const std::string catalog = (MusicXmlDtdFolder() / "catalog.xml").string();
  std::string value =
      RunCommand("env XML_CATALOG_FILES=" + Quoted(catalog) + " xmllint --nonet --xpath " +
                 Quoted(expression) + " " + Quoted(file.string()))
          .output;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

}  // namespace nv::test
