// The real program killed after an autosave and started again: it offers the
// saved job, and the job holds every edit up to that autosave. Both runs are
// offscreen with every folder in the test's own; edits and answers come
// through the program's test switches.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <chrono>
#include <thread>

#include "app/notevander4_doc.h"
#include "history/operation_manager.h"
#include "model/score.h"
#include "options/autosave_counter.h"
#include "platform/profile_store.h"
#include "platform/progress.h"
#include "support/program_process.h"
#include "support/test_support.h"
#include "vazfile/vaz_reader.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CrashRecoveryTest : public nv::test::ScratchDirTest {
 protected:
  CrashRecoveryTest() : ScratchDirTest("cr") {
    // Autosave every third step, never by minutes.
    nv::CProfileStore settings(dir_ / "c" / "Notevander" / "Notevander.conf");
    settings.WriteProfileInt("Settings", "70", 1);  // 112: by steps
    settings.WriteProfileInt("Settings", "76", 3);  // 118: three steps
  }

  void Start(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(env_);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(NV_PROGRAM, arguments);
    ASSERT_TRUE(process.waitForStarted(60000));
  }

  static void Kill(QProcess& process) {
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished(60000);
  }

  fs::path AutosaveFolder() const { return dir_ / "k" / "Notevander" / "Autosave"; }

  // The recovery files of the folder.
  std::vector<fs::path> RecoveryFiles() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(AutosaveFolder(), ec))
      if (IsRecoveryFileName(entry.path().filename().string())) files.push_back(entry.path());
    return files;
  }

  // Waits for a recovery file holding a score of that many parts.
  bool WaitForRecoveryWithParts(int parts, fs::path* found) {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
      for (const fs::path& file : RecoveryFiles())
        if (PartsIn(file) == parts) {
          *found = file;
          return true;
        }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  static int PartsIn(const fs::path& file) {
    CNotevander4Doc document;
    CVazReader reader(file.string(), &document);
    if (!reader.LoadFile()) return -1;
    CScore score;
    CNullProgress progress;
    return score.OpenFromBuffer(&document, reader, progress).Loaded() ? score.GetPartCount() : -1;
  }

  QProcessEnvironment env_ = nv::test::ScratchProgramEnvironment(dir_);
};

TEST_F(CrashRecoveryTest, AKilledProgramOffersItsLastAutosaveAtTheNextStart) {
  const std::string score = (dir_ / "song.vaz").string();
  {
    CNotevander4Doc document;
    document.SetScore(std::make_unique<CScore>());
    COperationManager manager(&document, nullptr, &document.GetIdCounter());
    document.GetScore()->InsertPartUndoable(manager, 0);
    ASSERT_TRUE(document.OnSaveDocument(score));
  }

  // Four edits: the third is autosaved, the fourth is not.
  QProcess first;
  Start(first, {"--test-answer=yes", "--test-edits=4", QString::fromStdString(score)});
  fs::path saved;
  ASSERT_TRUE(WaitForRecoveryWithParts(4, &saved)) << first.readAll().toStdString();
  Kill(first);
  ASSERT_EQ(RecoveryFiles(), std::vector<fs::path>{saved});

  // The next start asks; the job it opens is saved again after three more
  // edits, so its file shows what the recovered document held.
  QProcess second;
  Start(second, {"--test-answer=yes", "--test-edits=3",
                 QString::fromStdString("--test-shot=" + (dir_ / "recovered.png").string())});
  fs::path again;
  EXPECT_TRUE(WaitForRecoveryWithParts(7, &again));
  std::string output;
  for (const auto end = std::chrono::steady_clock::now() + 60s;
       output.find("caption: child") == std::string::npos &&
       std::chrono::steady_clock::now() < end;)
    if (second.waitForReadyRead(100)) output += second.readAll().toStdString();
  Kill(second);
  output += second.readAll().toStdString();
  // Untitled, not named after the recovery file.
  EXPECT_NE(output.find("caption: child Untitled\n"), std::string::npos) << output;
  // The question names the job by the file it was.
  EXPECT_NE(output.find("message: Notevander ended abnormally.\nWould you like to retrieve your "
                        "latest job, \"" +
                        score + "\"?"),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(saved)) << "the offered file is deleted once it is open";
  EXPECT_NE(again, saved);
  // The score file itself was never written by autosave.
  EXPECT_EQ(PartsIn(score), 1);
}

// A program ended by a signal (logout, kill -TERM) cannot ask to save: it
// keeps the unsaved work, including the edits after the last autosave, for
// the next start.
TEST_F(CrashRecoveryTest, AProgramEndedBySignalKeepsItsUnsavedWork) {
  const std::string score = (dir_ / "song.vaz").string();
  {
    CNotevander4Doc document;
    document.SetScore(std::make_unique<CScore>());
    COperationManager manager(&document, nullptr, &document.GetIdCounter());
    document.GetScore()->InsertPartUndoable(manager, 0);
    ASSERT_TRUE(document.OnSaveDocument(score));
  }

  // Four edits made before the message loop runs; the third is autosaved.
  QProcess first;
  Start(first, {"--test-answer=yes", "--test-edits=4", QString::fromStdString(score)});
  fs::path autosaved;
  ASSERT_TRUE(WaitForRecoveryWithParts(4, &autosaved)) << first.readAll().toStdString();
  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_EQ(first.exitCode(), 0);
  fs::path kept;
  ASSERT_TRUE(WaitForRecoveryWithParts(5, &kept)) << "every edit is kept";

  QProcess second;
  Start(second, {"--test-answer=yes", "--test-edits=3"});
  fs::path again;
  EXPECT_TRUE(WaitForRecoveryWithParts(8, &again));
  Kill(second);
  EXPECT_EQ(PartsIn(score), 1) << "the score file itself is not written unasked";
}

}  // namespace
