// Runs the real vazdump program on files written through CVazWriter.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "model/vaz_writer.h"

namespace {
namespace fs = std::filesystem;

struct Result {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

Result RunVazdump(const fs::path& file) {
  const std::string command = std::string(NV_VAZDUMP) + " '" + file.string() + "' 2>&1";
  Result result;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) result.output += buf;
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

fs::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const fs::path path = fs::path(NV_TEST_BINARY_DIR) / name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

std::vector<uint8_t> SampleFile() {
  CVazWriter w;
  w.WriteFileHeader();
  w.BeginChunk(MakeTag("scor"), 0);
  w.WriteU16(0);
  w.EndChunk();
  w.BeginChunk(MakeTag("part"), 17);
  w.WriteStdString("Piano");
  w.EndChunk();
  return w.Bytes();
}

TEST(Vazdump, PrintsOneLinePerRecordOfASoundFile) {
  const Result r = RunVazdump(WriteFile("sound.vaz", SampleFile()));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("header magic \"VAZ \" version 530"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("       6 scor          0    12"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("      18 part         17    17"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("2 records"), std::string::npos);
}

TEST(Vazdump, StopsAtTheFirstFaultWithAMessage) {
  auto overrun = SampleFile();
  overrun.resize(overrun.size() - 2);
  auto badLength = SampleFile();
  badLength[11] = 4;  // the score record's length
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"overrun.vaz", overrun, "offset 18: record runs past the end"},
      {"badlength.vaz", badLength, "offset 6: record length below 10"},
      {"short.vaz", {'V', 'A', 'Z'}, "truncated file header"},
      {"magic.vaz", {'R', 'I', 'F', 'F', 0, 0}, "not a VAZ file"},
      {"newer.vaz", {'V', 'A', 'Z', ' ', 2, 0x13}, "version 531 is newer"},
  };
  for (const auto& c : cases) {
    const Result r = RunVazdump(WriteFile(c.name, c.bytes));
    EXPECT_NE(r.exitCode, 0) << c.name;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
  }
  EXPECT_NE(RunVazdump(fs::path(NV_TEST_BINARY_DIR) / "missing.vaz").exitCode, 0);
}

}  // namespace
