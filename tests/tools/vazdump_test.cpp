// Runs the real vazdump program on files written through CVazWriter.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/notevander4_doc.h"
#include "model/part.h"
#include "model/score.h"
#include "model/vaz_writer.h"
#include "model_dump.h"
#include "platform/file_io.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

using Result = nv::test::CommandResult;

// Output: stdout and stderr.
Result RunVazdump(const std::vector<std::string>& args) {
  std::string command = NV_VAZDUMP;
  for (const auto& arg : args) command += " '" + arg + "'";
  return nv::test::RunCommand(command + " 2>&1");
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
  const Result r = RunVazdump({WriteFile("sound.vaz", SampleFile()).string()});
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
      {"magic.vaz", {'R', 'I', 'F', 'F', 0, 0}, "not a VAZ score file"},
      {"newer.vaz", {'V', 'A', 'Z', ' ', 2, 0x13}, "version 531 is newer"},
  };
  for (const auto& c : cases) {
    const Result r = RunVazdump({WriteFile(c.name, c.bytes).string()});
    EXPECT_NE(r.exitCode, 0) << c.name;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
  }
  EXPECT_NE(RunVazdump({(fs::path(NV_TEST_BINARY_DIR) / "missing.vaz").string()}).exitCode, 0);
}

}  // namespace

namespace {

// The model modes load and save through the program's own code.
class VazdumpModel : public ::testing::Test {
 protected:
  static std::string Dump(const CNotevander4Doc& document) {
    std::ostringstream out;
    DumpScoreModel(document, out);
    return out.str();
  }
};

TEST_F(VazdumpModel, DumpsTheLoadedModelAndResavesIdentically) {
  CNotevander4Doc original;
  original.SetScore(std::make_unique<CScore>());
  CScore& score = *original.GetScore();
  score.SetTitle("Nocturne");
  score.SetDefaultTempo(4, 1, 66);
  auto* part = new CPart(original.GetIdCounter().NewId());
  part->SetName("Piano");
  score.AddPart(part);
  const fs::path saved = fs::path(NV_TEST_BINARY_DIR) / "model.vaz";
  ASSERT_TRUE(original.OnSaveDocument(saved.string()));

  const Result dump = RunVazdump({"--model", saved.string()});
  ASSERT_EQ(dump.exitCode, 0) << dump.output;
  EXPECT_EQ(dump.output, Dump(original));
  EXPECT_NE(dump.output.find("  title \"Nocturne\""), std::string::npos);
  EXPECT_NE(dump.output.find("part id 1 index 0 name \"Piano\""), std::string::npos);
  EXPECT_NE(dump.output.find("document-options"), std::string::npos);

  const fs::path resaved = fs::path(NV_TEST_BINARY_DIR) / "model-resaved.vaz";
  const Result resave = RunVazdump({"--resave", saved.string(), resaved.string()});
  ASSERT_EQ(resave.exitCode, 0) << resave.output;
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(nv::ReadWholeFile(saved, a));
  ASSERT_TRUE(nv::ReadWholeFile(resaved, b));
  EXPECT_EQ(a, b);
}

TEST_F(VazdumpModel, DamagedFilesAreReported) {
  const Result r = RunVazdump({"--model", WriteFile("damaged.vaz", {'V', 'A', 'Z', ' ', 2, 0x12, 's'}).string()});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("damaged or incomplete"), std::string::npos) << r.output;
  EXPECT_NE(RunVazdump({"--resave", "/nonexistent/in.vaz", "/tmp/out.vaz"}).exitCode, 0);
  EXPECT_EQ(RunVazdump({"--bogus"}).exitCode, 2);
}

}  // namespace
