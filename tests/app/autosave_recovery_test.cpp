// Crash recovery at start-up, on a fixture of the autosave folder: which
// files are offered, what an accepted file becomes, and what is deleted.
#include "app/autosave_recovery.h"

#include <gtest/gtest.h>

#include "options/autosave_counter.h"
#include "support/document_app.h"

namespace {
namespace fs = std::filesystem;
using nv::test::AnyMessageHas;

class AutosaveRecoveryTest : public nv::test::DocumentAppTest {
 protected:
  AutosaveRecoveryTest() : DocumentAppTest("autosave_recovery") {
    folder_ = GetAutosaveFolder();
    // A job left by a crash, one that was cut short, and what is not ours.
    fs::copy_file(WriteScore("job.vaz", 3), folder_ / "recover0007.vaz");
    const std::string damaged = "VAZ \x02\x12 cut short";
    EXPECT_TRUE(
        nv::WriteFileAtomically(folder_ / "recover0042.vaz", damaged.data(), damaged.size()));
    EXPECT_TRUE(nv::WriteFileAtomically(folder_ / "notes.txt", "mine", 4));
    EXPECT_TRUE(nv::WriteFileAtomically(folder_ / "recover12.vaz", "mine", 4));
    fs::create_directories(folder_ / "recover0099.vaz");
  }

  int Questions() const {
    return static_cast<int>(std::count_if(messages_.begin(), messages_.end(), [](const auto& m) {
      return m == "Notevander ended abnormally.\nWould you like to retrieve your latest job?";
    }));
  }

  void ExpectForeignFilesKept() const {
    EXPECT_TRUE(fs::exists(folder_ / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder_ / "recover12.vaz"));
    EXPECT_TRUE(fs::is_directory(folder_ / "recover0099.vaz"));
  }

  fs::path folder_;
};

TEST_F(AutosaveRecoveryTest, AnAcceptedJobOpensUntitledAndModified) {
  answer_ = IDYES;
  RecoverAutosavedJobs(app_);
  EXPECT_EQ(Questions(), 2);

  // Exactly one document: the one opened from the recovery file; the one
  // File-New was making is gone.
  const auto& documents = ScoreTemplate().GetDocuments();
  ASSERT_EQ(documents.size(), 1u);
  const auto& recovered = static_cast<const CNotevander4Doc&>(*documents.front());
  // Untitled: the recovery file's name means nothing to the user, and its
  // windows are told.
  EXPECT_TRUE(recovered.GetPathName().empty());
  EXPECT_EQ(recovered.GetTitle(), "Untitled");
  EXPECT_TRUE(AnyMessageHas(shell_.events, "title Untitled"));
  EXPECT_TRUE(recovered.IsModified());
  EXPECT_TRUE(recovered.IsFromRecoveryFile());
  ASSERT_NE(recovered.GetScore(), nullptr);
  EXPECT_EQ(recovered.GetScore()->GetPartCount(), 3);
  EXPECT_FALSE(app_.HasFlag(CNotevander4App::OpenRecoveredFile));
  // A file that is deleted now has no place among the recent files.
  for (const std::string& recent : app_.GetRecentFiles())
    EXPECT_FALSE(IsRecoveryFileName(fs::path(recent).filename().string())) << recent;

  // The job has a copy of its own before its old file goes: a crash before
  // its first autosave still brings it back.
  const fs::path ownCopy =
      const_cast<CNotevander4Doc&>(recovered).GetAutosaveCounter().GetRecoveryPath();
  EXPECT_NE(ownCopy.filename(), "recover0007.vaz");
  EXPECT_EQ(ReadRecoveryJobName(ownCopy), "Untitled");
  CNotevander4Doc copy;
  ASSERT_TRUE(copy.OnOpenDocument(ownCopy.string()));
  ASSERT_NE(copy.GetScore(), nullptr);
  EXPECT_EQ(copy.GetScore()->GetPartCount(), 3);

  // The opened job's file goes; the damaged one stays and the user is told
  // where.
  EXPECT_FALSE(fs::exists(folder_ / "recover0007.vaz"));
  EXPECT_TRUE(fs::exists(folder_ / "recover0042.vaz"));
  EXPECT_TRUE(
      AnyMessageHas(messages_, "The recovered job \"recover0042.vaz\" could not be opened"));
  ExpectForeignFilesKept();

  // Closing asks for the untitled job.
  messages_.clear();
  answer_ = IDNO;
  EXPECT_TRUE(const_cast<CNotevander4Doc&>(recovered).SaveModified());
  EXPECT_EQ(messages_, std::vector<std::string>{"Save changes to \"Untitled\"?"});
}

TEST_F(AutosaveRecoveryTest, DeclinedJobsAreDeleted) {
  answer_ = IDNO;
  RecoverAutosavedJobs(app_);
  EXPECT_EQ(Questions(), 2);
  EXPECT_TRUE(ScoreTemplate().GetDocuments().empty());
  EXPECT_FALSE(fs::exists(folder_ / "recover0007.vaz"));
  EXPECT_FALSE(fs::exists(folder_ / "recover0042.vaz"));
  ExpectForeignFilesKept();
}

// Each question names its job by the name kept beside its file; the name
// goes with the file whatever the answer.
TEST_F(AutosaveRecoveryTest, EachQuestionNamesItsJob) {
  fs::copy_file(folder_ / "recover0007.vaz", folder_ / "recover0008.vaz");
  const std::string song = "/home/me/Sänger.vaz";
  ASSERT_TRUE(nv::WriteFileAtomically(folder_ / "recover0007.name", song.data(), song.size()));
  ASSERT_TRUE(nv::WriteFileAtomically(folder_ / "recover0008.name", "Untitled", 8));
  answer_ = IDNO;
  RecoverAutosavedJobs(app_);
  EXPECT_EQ(Questions(), 1) << "the damaged job has no name beside it";
  const std::string ask =
      "Notevander ended abnormally.\nWould you like to retrieve your latest job, ";
  EXPECT_TRUE(AnyMessageHas(messages_, ask + "\"/home/me/Sänger.vaz\"?"));
  EXPECT_TRUE(AnyMessageHas(messages_, ask + "\"Untitled\"?"));
  EXPECT_FALSE(fs::exists(folder_ / "recover0007.name"));
  EXPECT_FALSE(fs::exists(folder_ / "recover0008.name"));
  ExpectForeignFilesKept();
}

// Two programs may run at once (two starts at the same moment, or no
// session folder to meet in): the jobs of the one still running are its
// own, and only the end of that program leaves them to be offered.
TEST_F(AutosaveRecoveryTest, ARunningProgramsJobsAreNeitherOfferedNorDeleted) {
  auto running = std::make_unique<CNotevander4Doc>();
  running->SetScore(std::make_unique<CScore>());
  ASSERT_TRUE(running->GetAutosaveCounter().Save());
  const fs::path live = running->GetAutosaveCounter().GetRecoveryPath();
  auto asked = [&] {
    return std::count_if(messages_.begin(), messages_.end(), [](const std::string& m) {
      return m.find("ended abnormally") != std::string::npos;
    });
  };
  answer_ = IDNO;
  RecoverAutosavedJobs(app_);
  EXPECT_EQ(asked(), 2) << ::testing::PrintToString(messages_);
  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(folder_ / "recover0007.vaz"));

  // It ends without being asked (logout) and keeps its job for the next
  // start.
  ASSERT_TRUE(running->GetAutosaveCounter().SaveAndKeep());
  running.reset();
  messages_.clear();
  RecoverAutosavedJobs(app_);
  EXPECT_EQ(asked(), 1);
  EXPECT_FALSE(fs::exists(live));
  ExpectForeignFilesKept();
}

TEST_F(AutosaveRecoveryTest, AnEmptyOrMissingFolderAsksNothing) {
  fs::remove_all(folder_);
  RecoverAutosavedJobs(app_);
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
