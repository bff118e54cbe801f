#pragma once
// Checking written MusicXML files: validation against the MusicXML 1.1 DTD
// (offline, through the DTD folder's catalog) and XPath queries, both with
// xmllint. Header-only.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace nv::test {

// The folder with the MusicXML 1.1 DTD and its "validate" script: the
// environment's NV_MUSICXML_DTD_DIR, else "shared/musicxml-1.1" beside the
// source tree.
inline std::filesystem::path MusicXmlDtdFolder() {
  if (const char* folder = std::getenv("NV_MUSICXML_DTD_DIR")) return folder;
  return std::filesystem::weakly_canonical(std::filesystem::path(NV_TEST_DATA_DIR) /
                                           "../../../shared/musicxml-1.1");
}

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command's output (stdout and stderr) and its exit status.
inline std::pair<std::string, int> RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {"cannot run: " + command, -1};
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Fails the test, naming the folder, when the DTD is not there: an export
// that nobody validated must not pass as checked.
#define NV_REQUIRE_MUSICXML_DTD()                                                             \
  do {                                                                                        \
    if (!std::filesystem::exists(::nv::test::MusicXmlDtdFolder() / "validate"))               \
      FAIL() << "no MusicXML 1.1 DTD in " << ::nv::test::MusicXmlDtdFolder()                 \
             << " (set NV_MUSICXML_DTD_DIR to the folder holding its validate script)"; \
  } while (0)

// Empty when the file is valid, else xmllint's complaint.
inline std::string MusicXmlValidationErrors(const std::filesystem::path& file) {
  const auto [output, status] =
      RunCommand(Quoted((MusicXmlDtdFolder() / "validate").string()) + " " + Quoted(file.string()));
  return status == 0 ? std::string() : output.empty() ? std::string("invalid") : output;
}

// The result of an XPath expression over the file, as xmllint prints it
// (use string() or count() for a plain value).
inline std::string XPath(const std::filesystem::path& file, const std::string& expression) {
  const std::string catalog = (MusicXmlDtdFolder() / "catalog.xml").string();
  const auto [output, status] =
      RunCommand("XML_CATALOG_FILES=" + Quoted(catalog) + " xmllint --nonet --xpath " +
                 Quoted(expression) + " " + Quoted(file.string()));
  (void)status;
  std::string value = output;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

}  // namespace nv::test
