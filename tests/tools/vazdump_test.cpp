// Runs the real vazdump program on files written through CVazWriter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/notevander4_doc.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "model_dump.h"
#include "notation/barline_chunk.h"
#include "platform/file_io.h"
#include "support/score_skeleton.h"
#include "support/test_support.h"
#include "support/vaz_builder.h"
#include "vazfile/vaz_writer.h"

namespace {
namespace fs = std::filesystem;

using Result = nv::test::CommandResult;

// Output: stdout and stderr.
Result RunVazdump(const std::vector<std::string>& args) {
  std::string command = NV_VAZDUMP;
  // Single quotes keep an argument with spaces in one piece for the shell; an argument that itself
  // holds a single quote would break the command.
  for (const auto& arg : args) command += " '" + arg + "'";
  // A reader that blocked (on a pipe, say) must fail the test, not hang it.
  return nv::test::RunCommand(command, 20);
}

fs::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  // Files go under fixed names into one folder that outlives the run, and "wb" replaces what an
  // earlier run left. Tests that might run side by side therefore need different names.
  const fs::path path = fs::path(NV_TEST_BINARY_DIR) / name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

nv::test::VazBuilder SampleBuilder() {
  // The layout the tests below rely on: a 6-byte file header, then records with a 10-byte head
  // each. "scor" starts at 6 and takes 10 + 2 = 12 bytes, "part" starts at 18 and takes 17, so the
  // file ends at 35. The builder is returned rather than the bytes, so that a caller can still cut
  // the end off.
  nv::test::VazBuilder file;
  file.Record(MakeTag("scor"), 0, [](CVazWriter& w) { w.WriteU16(0); });
  file.Record(MakeTag("part"), 17, [](CVazWriter& w) { w.WriteStdString("Piano"); });
  return file;
}

std::vector<uint8_t> SampleFile() {
  return SampleBuilder().Bytes();
}

TEST(Vazdump, PrintsOneLinePerRecordOfASoundFile) {
  const Result r = RunVazdump({WriteFile("sound.vaz", SampleFile()).string()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("header magic \"VAZ \" version 530"), std::string::npos) << r.output;
  // The columns are offset, tag, id and length. In the "part" line below, 17 appears twice for
  // different reasons: first the id given to the record, then its length.
  EXPECT_NE(r.output.find("       6 scor          0    12"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("      18 part         17    17"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("2 records"), std::string::npos);
}

TEST(Vazdump, StopsAtTheFirstFaultWithAMessage) {
  // Two bytes less leave 33, while the record at 18 claims to reach 35.
  const auto overrun = SampleBuilder().BytesCutBy(2);
  // The stated length of 4 cannot cover even the 10-byte head of a record, whatever follows it.
  const auto badLength =
      nv::test::VazBuilder().RecordWithLength(MakeTag("scor"), 0, 4, {0, 0}).Bytes();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Each file gets past the checks before the one it is meant for: "magic.vaz" has a full 6 bytes,
  // so it is not merely truncated, and "newer.vaz" has the right magic. The version is stored high
  // byte first, so 2, 0x13 is 2 * 256 + 19 = 531, one above the current 530.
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
  // The part starts with one staff and one bar. This staff and the bar inserted below make two of
  // each, which is what the dump must report.
  manager.InsertStaff(0, CStaff::kOssiaBelow, 1)->CreateMeasuresForAllBars();
  manager.GetStaff(0)->SetName("Right hand");
  manager.InsertBar(1, 9000, CBarlineChunk::kFinal)->SetMeasureCount(3);
  nv::test::NameStaves(score);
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
  // The tool prints what the program's own load gives.
  CNotevander4Doc reloaded;
  // The file is loaded again instead of dumping the document that saved it, so both dumps start
  // from the same bytes.
  ASSERT_TRUE(reloaded.OnOpenDocument(saved.string()));
  EXPECT_EQ(dump.output, Dump(reloaded));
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
  // Equal bytes can be asked for because the input had already been through a load and a save, so
  // another round has no ids left to renumber.
  EXPECT_EQ(a, b);
}

TEST_F(VazdumpModel, DamagedFilesAreReported) {
  // The version bytes give 2 * 256 + 18 = 530, which is accepted, so the complaint has to come
  // from the single byte left where a record head should be.
  const Result r = RunVazdump(
      {"--model", WriteFile("damaged.vaz", {'V', 'A', 'Z', ' ', 2, 0x12, 's'}).string()});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("damaged or incomplete"), std::string::npos) << r.output;
  EXPECT_NE(RunVazdump({"--resave", "/nonexistent/in.vaz", "/tmp/out.vaz"}).exitCode, 0);
  EXPECT_EQ(RunVazdump({"--bogus"}).exitCode, 2);
}

}  // namespace

namespace {

// A sound file with one record whose tag this build does not know (as a
// file from a newer version would hold).
std::vector<uint8_t> FileWithUnknownRecord() {
  CNotevander4Doc document;
  document.SetScore(std::make_unique<CScore>());
  auto* part = new CPart(document.GetIdCounter().NewId());
  part->SetName("Piano");
  document.GetScore()->AddPart(part);
  CVazWriter w;
  document.GetScore()->Write(w);
  // The unknown record is written after the whole score, which puts it at the very end of the file
  // and lets the test work out its offset from the file size.
  w.BeginChunk(MakeTag("futr"), 77);
  w.WriteU32(0xDEADBEEF);
  w.EndChunk();
  return w.Bytes();
}

TEST(Vazdump, UnreadRecordsShowInTheDumpAndGuardTheResave) {
  const std::vector<uint8_t> bytes = FileWithUnknownRecord();
  const fs::path in = WriteFile("unknown-record.vaz", bytes);
  // 14 is the 10-byte record head plus the 4 bytes of the one number in it.
  const std::string offset = std::to_string(bytes.size() - 14);

  const Result dump = RunVazdump({"--model", in.string()});
  // An unread record does not make the dump fail; it is reported in the text and the status stays
  // 0.
  EXPECT_EQ(dump.exitCode, 0) << dump.output;
  EXPECT_NE(dump.output.find("unread-record offset " + offset + " tag \"futr\" id 77 length 14"),
            std::string::npos)
      << dump.output;
  EXPECT_NE(dump.output.find("could not be read by this version"), std::string::npos);

  const fs::path out = fs::path(NV_TEST_BINARY_DIR) / "unknown-resaved.vaz";
  // The forced resave further down leaves this file behind, and a copy from an earlier run would
  // make the check after the refusal fail.
  fs::remove(out);
  const Result refused = RunVazdump({"--resave", in.string(), out.string()});
  EXPECT_EQ(refused.exitCode, 3) << refused.output;
  // The refusal names each unread tag with the number of its records, here one.
  EXPECT_NE(refused.output.find("\"futr\" (1)"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(out));

  const Result forced = RunVazdump({"--resave", "--force", in.string(), out.string()});
  EXPECT_EQ(forced.exitCode, 0) << forced.output;
  // --force is the answer: the save's question is not printed.
  EXPECT_EQ(forced.output.find("Save anyway?"), std::string::npos) << forced.output;
  const Result again = RunVazdump({"--model", out.string()});
  EXPECT_EQ(again.exitCode, 0);
  // Forcing the save drops what could not be read: the new file loads without the "futr" record.
  EXPECT_EQ(again.output.find("unread-record"), std::string::npos) << again.output;
}

TEST(Vazdump, PipesAndHugeFilesAreRefusedAtOnce) {
  const fs::path dir = fs::path(NV_TEST_BINARY_DIR) / "vazdump-special";
  // Leftovers must go first, since mkfifo fails on a name that exists and a run that stopped early
  // never reached the removal at the end.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Nothing ever writes to this pipe, so a tool that simply opened it for reading would wait until
  // the time limit of RunVazdump.
  const fs::path fifo = dir / "pipe.vaz";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Sparse files: their size costs no disk, but a reader that read them whole
  // would take seconds and gigabytes.
  const fs::path junk = dir / "junk.vaz";
  const fs::path huge = dir / "huge.vaz";
  // With a valid header for version 530 this file passes the magic check and is refused for its
  // size. The junk file is all zeros and just as large, yet must be refused for its magic, so that
  // check has to come first. The temporary stream closes at the end of the statement, so the
  // header is on disk before the file is stretched.
  std::ofstream(huge) << "VAZ " << '\x02' << '\x12';
  std::ofstream(junk).close();
  fs::resize_file(junk, 2'000'000'000);
  fs::resize_file(huge, 2'000'000'000);
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{fifo.string()}, "is not a regular file"},
      {{"--model", fifo.string()}, "is not a regular file"},
      {{junk.string()}, "not a VAZ score file"},
      {{"--model", junk.string()}, "is not a VAZ score file"},
      {{"--model", huge.string()}, "larger than the 64 MB allowed"},
  };
  // The time comes back through the reference because the return value is the result of the run.
  // It includes starting the process, which the baseline measures as well.
  auto timedRun = [](const std::vector<std::string>& args, double& seconds) {
    const auto start = std::chrono::steady_clock::now();
    Result r = RunVazdump(args);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
  };
  // What "at once" means on this machine: a run that refuses a missing file.
  // A sanitizer build on a busy machine may take seconds just to start.
  double baseline = 0;
  timedRun({(dir / "missing.vaz").string()}, baseline);
  for (const auto& c : cases) {
    double seconds = 0;
    const Result r = timedRun(c.args, seconds);
    EXPECT_NE(r.exitCode, 0) << c.args.back();
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // The limit grows with the machine: a baseline of 0.1 s allows 2.3 s, one of 2 s allows 8 s.
    // The fixed 2 seconds keep a very short baseline from making the limit too tight.
    EXPECT_LT(seconds, 3 * baseline + 2.0) << r.output;
  }
  fs::remove_all(dir);
}

}  // namespace
