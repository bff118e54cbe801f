// Runs the real vazdump program on files written through CVazWriter.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/notevander4_doc.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "model/score.h"
#include "model/vaz_writer.h"
#include "model_dump.h"
#include "platform/file_io.h"

namespace {
namespace fs = std::filesystem;

struct Result {
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

Result RunVazdump(const std::vector<std::string>& args) {
  std::string command = NV_VAZDUMP;
  for (const auto& arg : args) command += " '" + arg + "'";
  command += " 2>&1";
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
  part->AttachWithOneStaffAndBar(&score);
  part->SetName("Piano");
  score.AddPart(part);
  CSystemManager& manager = *part->GetSystemManager();
  manager.InsertStaff(0, CStaff::kOssiaBelow, 1)->CreateMeasuresForAllBars();
  manager.GetStaff(0)->SetName("Right hand");
  manager.InsertBar(1, 9000, CBarlineChunk::kFinal)->SetMeasureCount(3);
  // A load numbers the objects in file order: once through a load, the file
  // holds the ids every later load gives.
  const fs::path first = fs::path(NV_TEST_BINARY_DIR) / "model-first.vaz";
  ASSERT_TRUE(original.OnSaveDocument(first.string()));
  CNotevander4Doc loaded;
  ASSERT_TRUE(loaded.OnOpenDocument(first.string()));
  const fs::path saved = fs::path(NV_TEST_BINARY_DIR) / "model.vaz";
  ASSERT_TRUE(loaded.OnSaveDocument(saved.string()));

  const Result dump = RunVazdump({"--model", saved.string()});
  ASSERT_EQ(dump.exitCode, 0) << dump.output;
  EXPECT_EQ(dump.output, Dump(loaded));
  EXPECT_NE(dump.output.find("  title \"Nocturne\""), std::string::npos);
  EXPECT_NE(dump.output.find("part id 1 index 0 name \"Piano\""), std::string::npos);
  EXPECT_NE(dump.output.find("  system-manager staves 2 bars 2"), std::string::npos);
  EXPECT_NE(dump.output.find("name \"Right hand\""), std::string::npos);
  EXPECT_NE(dump.output.find("width 9000 multi-rest 3"), std::string::npos) << dump.output;
  EXPECT_NE(dump.output.find("number 5 kind 3"), std::string::npos) << dump.output;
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
