// Autosave of a document: the step and minute counters against the user's
// preferences, one counted minute per minute of time however many views
// tick, the recovery numbers and files.
#include "options/autosave_counter.h"

#include <gtest/gtest.h>

#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/file_io.h"
#include "platform/profile_store.h"
#include "support/test_document.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
constexpr int64_t kMinute = AutosaveCounter::kMinuteMs;

// A document that writes a small recovery file and counts the writes.
class RecoveryCountingDocument : public nv::test::CTestDocument {
 public:
  bool WriteRecoveryFile(const std::string& path) override {
    ++writes;
    return nv::WriteFileAtomically(path, "copy", 4);
  }
  bool HasUnsavedChanges() const override { return unsaved; }
  std::string GetRecoveryJobName() const override { return jobName; }
  int writes = 0;
  bool unsaved = true;
  std::string jobName = "/music/Étude.vaz";
};

class AutosaveCounterTest : public nv::test::ScratchDirTest {
 protected:
  AutosaveCounterTest() : ScratchDirTest("autosave_counter") {
    DefineProgramPreferencesTree(options_);
    RegisterProgramOptions(options_);
    SetProgramOptions(&options_);
  }
  ~AutosaveCounterTest() override { SetProgramOptions(nullptr); }

  void Prefer(int32_t mode, int32_t minutes, int32_t steps) {
    options_.SetPrefInt(nv::opt::kAutosaveRule, mode);
    options_.SetPrefInt(nv::opt::kAutosaveMinutes, minutes);
    options_.SetPrefInt(nv::opt::kAutosaveSteps, steps);
  }

  fs::path Folder() const { return dir_ / "cache" / "Notevander" / "Autosave"; }

  nv::test::ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
  nv::CProfileStore store_{dir_ / "Notevander.conf"};
  IPropertiesOwner options_{store_};
};

TEST_F(AutosaveCounterTest, StepsAndMinutesSaveAsTheModeSays) {
  struct Case {
    const char* name;
    int32_t mode, minutes, steps;
    int stepsMade, minutesTicked;
    int saves;
  };
  const Case cases[] = {
      {"first of both, below both thresholds", 2, 10, 30, 29, 9, 0},
      {"first of both, steps reach theirs", 2, 10, 30, 30, 9, 1},
      {"first of both, then the tenth minute on its own", 2, 10, 30, 30, 10, 2},
      {"never", 3, 10, 30, 60, 20, 0},
      {"minutes only: steps never save", 0, 10, 30, 90, 10, 1},
      {"steps only: minutes never save", 1, 10, 30, 30, 50, 1},
      {"steps of 0 count as 1", 1, 10, 0, 3, 0, 3},
      {"negative minutes count as 1", 0, -4, 30, 0, 2, 2},
      {"thresholds above 100 count as 100", 1, 10, 250, 199, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prefer(c.mode, c.minutes, c.steps);
    RecoveryCountingDocument document;
    AutosaveCounter counter;
    counter.SetDocument(&document);
    for (int i = 0; i < c.stepsMade; ++i) counter.OnOperation();
    for (int i = 1; i <= c.minutesTicked; ++i) counter.OnMinuteTickAt(i * kMinute);
    EXPECT_EQ(document.writes, c.saves);
  }
}

// Each threshold resets only its own count, whether or not the mode saves.
TEST_F(AutosaveCounterTest, CountsWrapAtTheirThresholdsEvenInModeNever) {
  Prefer(AutosaveCounter::kNever, 10, 30);
  RecoveryCountingDocument document;
  AutosaveCounter counter;
  counter.SetDocument(&document);
  for (int i = 0; i < 31; ++i) counter.OnOperation();
  for (int i = 1; i <= 12; ++i) counter.OnMinuteTickAt(i * kMinute);
  EXPECT_EQ(counter.GetStepCount(), 1);
  EXPECT_EQ(counter.GetMinuteCount(), 2);
  EXPECT_EQ(document.writes, 0);
}

// Every score view of a document ticks once a minute; the document counts
// one minute per minute of time.
TEST_F(AutosaveCounterTest, OneMinuteCountsOnceHoweverManyViewsTick) {
  Prefer(AutosaveCounter::kByMinutes, 100, 30);
  struct Case {
    const char* name;
    std::vector<int64_t> seconds;
    int counted;
  };
  const Case cases[] = {
      {"one view", {60, 120, 180}, 3},
      {"two views half a minute apart", {60, 90, 120, 150, 180, 210}, 3},
      {"three views", {60, 70, 100, 120, 130, 160, 180}, 3},
      {"a late tick keeps the cadence", {60, 135, 180, 240}, 4},
      {"a tick a little early still counts", {60, 116}, 2},
      {"a pause without views", {60, 660, 690, 720}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutosaveCounter counter;
    for (int64_t second : c.seconds) counter.OnMinuteTickAt(second * 1000);
    EXPECT_EQ(counter.GetMinuteCount(), c.counted);
  }
}

TEST_F(AutosaveCounterTest, NumbersComeFromTheStoredSettingAndWrapAfter9999) {
  struct Case {
    int32_t stored;
    int32_t number;
    const char* file;
  };
  const Case cases[] = {
      {0, 1, "recover0001.vaz"},    {41, 42, "recover0042.vaz"}, {9998, 9999, "recover9999.vaz"},
      {9999, 0, "recover0000.vaz"}, {-7, 1, "recover0001.vaz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    options_.SetSettingInt(nv::opt::kLastAutosaveNumber, c.stored);
    AutosaveCounter counter;
    EXPECT_EQ(counter.GetRecoveryNumber(), c.number);
    EXPECT_EQ(counter.GetFileName(), c.file);
    EXPECT_EQ(counter.GetRecoveryPath(), Folder() / c.file);
    // Stored at once, in the settings file too.
    EXPECT_EQ(options_.GetSettingInt(nv::opt::kLastAutosaveNumber), c.number);
    EXPECT_EQ(nv::CProfileStore(dir_ / "Notevander.conf").GetProfileInt("Settings", "601", -1),
              c.number);
  }
}

TEST_F(AutosaveCounterTest, EachDocumentWritesAndDeletesOnlyItsOwnFile) {
  RecoveryCountingDocument firstDocument, secondDocument;
  auto first = std::make_unique<AutosaveCounter>();
  AutosaveCounter second;
  first->SetDocument(&firstDocument);
  second.SetDocument(&secondDocument);
  ASSERT_NE(first->GetFileName(), second.GetFileName());
  first->Save();
  second.Save();
  const fs::path firstFile = first->GetRecoveryPath();
  EXPECT_TRUE(fs::exists(firstFile));
  EXPECT_TRUE(fs::exists(second.GetRecoveryPath()));
  first.reset();
  EXPECT_FALSE(fs::exists(firstFile));
  EXPECT_TRUE(fs::exists(second.GetRecoveryPath()));
}

// A file of the counter's name that it never wrote belongs to another run
// (a crash's job waiting to be offered, or a tool that drew the same number
// without the program's settings): it stays.
TEST_F(AutosaveCounterTest, AFileTheCounterNeverWroteStays) {
  options_.SetSettingInt(nv::opt::kLastAutosaveNumber, 6);
  const fs::path crashed = GetAutosaveFolder() / "recover0007.vaz";
  ASSERT_TRUE(nv::WriteFileAtomically(crashed, "job", 3));
  {
    AutosaveCounter counter;
    ASSERT_EQ(counter.GetRecoveryPath(), crashed);
  }
  EXPECT_TRUE(fs::exists(crashed));
  // Nor is it written over: a counter of that number writes under another.
  options_.SetSettingInt(nv::opt::kLastAutosaveNumber, 6);
  RecoveryCountingDocument document;
  {
    AutosaveCounter counter;
    counter.SetDocument(&document);
    ASSERT_TRUE(counter.Save());
    EXPECT_EQ(counter.GetFileName(), "recover0008.vaz");
  }
  EXPECT_EQ(nv::test::ReadFileText(crashed), "job");
}

// Two programs running at once may draw the same number (each from the
// setting as it read it at its start): the second to write takes another
// name, and neither program's end deletes the other's copy.
TEST_F(AutosaveCounterTest, TwoDocumentsOfTheSameNumberWriteTwoFiles) {
  RecoveryCountingDocument theirDocument, myDocument;
  options_.SetSettingInt(nv::opt::kLastAutosaveNumber, 6);
  auto theirs = std::make_unique<AutosaveCounter>();
  options_.SetSettingInt(nv::opt::kLastAutosaveNumber, 6);
  AutosaveCounter mine;
  ASSERT_EQ(mine.GetFileName(), theirs->GetFileName());
  theirs->SetDocument(&theirDocument);
  mine.SetDocument(&myDocument);
  theirDocument.jobName = "theirs";
  myDocument.jobName = "mine";
  ASSERT_TRUE(theirs->Save());
  ASSERT_TRUE(mine.Save());
  const fs::path theirFile = theirs->GetRecoveryPath();
  EXPECT_EQ(theirFile.filename(), "recover0007.vaz");
  EXPECT_NE(mine.GetRecoveryPath(), theirFile);
  EXPECT_EQ(ReadRecoveryJobName(theirFile), "theirs");
  EXPECT_EQ(ReadRecoveryJobName(mine.GetRecoveryPath()), "mine");
  // Later copies stay under the names taken.
  ASSERT_TRUE(mine.Save());
  EXPECT_EQ(ReadRecoveryJobName(theirFile), "theirs");
  theirs.reset();
  EXPECT_FALSE(fs::exists(theirFile));
  EXPECT_TRUE(fs::exists(mine.GetRecoveryPath()));
}

TEST_F(AutosaveCounterTest, WithoutProgramOptionsTheDocumentsOfAProcessStillDiffer) {
  SetProgramOptions(nullptr);
  AutosaveCounter first, second;
  EXPECT_NE(first.GetRecoveryNumber(), second.GetRecoveryNumber());
  // The defaults hold: first of both, 30 steps.
  RecoveryCountingDocument document;
  first.SetDocument(&document);
  for (int i = 0; i < 30; ++i) first.OnOperation();
  EXPECT_EQ(document.writes, 1);
}

// Only unsaved work is worth a copy: a document that was never changed
// writes none, and one saved since its last copy loses that copy, which
// would offer outdated work back after a crash.
TEST_F(AutosaveCounterTest, OnlyUnsavedChangesAreCopied) {
  Prefer(AutosaveCounter::kFirstOfBoth, 1, 2);
  RecoveryCountingDocument document;
  document.unsaved = false;
  AutosaveCounter counter;
  counter.SetDocument(&document);
  const fs::path file = counter.GetRecoveryPath();
  const fs::path name = RecoveryJobNamePath(file);
  EXPECT_EQ(name, Folder() / (file.stem().string() + ".name"));
  for (int minute = 1; minute <= 3; ++minute) counter.OnMinuteTickAt(minute * kMinute);
  counter.OnOperation();
  counter.OnOperation();
  EXPECT_EQ(document.writes, 0);
  EXPECT_FALSE(fs::exists(file));

  document.unsaved = true;
  counter.OnMinuteTickAt(4 * kMinute);
  EXPECT_EQ(document.writes, 1);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(ReadRecoveryJobName(file), "/music/Étude.vaz");

  document.unsaved = false;
  counter.OnMinuteTickAt(5 * kMinute);
  EXPECT_EQ(document.writes, 1);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(ReadRecoveryJobName(file), "");
}

TEST_F(AutosaveCounterTest, TheJobNameGoesWithItsFile) {
  RecoveryCountingDocument document;
  document.jobName = "Untitled";
  fs::path file;
  {
    AutosaveCounter counter;
    counter.SetDocument(&document);
    counter.Save();
    file = counter.GetRecoveryPath();
    EXPECT_EQ(ReadRecoveryJobName(file), "Untitled");
  }
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(RecoveryJobNamePath(file)));
  // Kept for the next start when the program ends without asking.
  {
    AutosaveCounter counter;
    counter.SetDocument(&document);
    ASSERT_TRUE(counter.SaveAndKeep());
    file = counter.GetRecoveryPath();
  }
  EXPECT_EQ(ReadRecoveryJobName(file), "Untitled");
}

TEST(RecoveryFileNames, OnlyTheProgramsOwnNamesAreRecoveryFiles) {
  struct Case {
    const char* name;
    bool recovery;
  };
  const Case cases[] = {
      {"recover0001.vaz", true},   {"recover9999.vaz", true},   {"recover12.vaz", false},
      {"recover00001.vaz", false}, {"recover000a.vaz", false},  {"Recover0001.vaz", false},
      {"recover0001.VAZ", false},  {"recover0001.vaz~", false}, {"notes.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRecoveryFileName(c.name), c.recovery) << c.name;
  EXPECT_EQ(RecoveryFileName(7), "recover0007.vaz");
}

}  // namespace
