// Two starts of the real program: the second hands its file to the first
// and ends. Both run offscreen with their settings, data and session folders
// in the test's own folder, so they never meet a program the user runs.
#include <gtest/gtest.h>

#include <QProcess>
#include <chrono>
#include <thread>

#include "app/notevander4_doc.h"
#include "model/score.h"
#include "platform/profile_store.h"
#include "support/program_process.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class SecondStartTest : public nv::test::ScratchDirTest {
 protected:
  SecondStartTest() : ScratchDirTest("ss") {}

  void Start(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(env_);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(NV_PROGRAM, arguments);
    ASSERT_TRUE(process.waitForStarted(60000));
  }

  // The recent-file list of the running program's settings.
  std::string FirstRecentFile() const {
    nv::CProfileStore store(dir_ / "c" / "Notevander" / "Notevander.conf");
    return store.GetProfileString("Recent File List", "File1", "");
  }

  QProcessEnvironment env_ = nv::test::ScratchProgramEnvironment(dir_);
};

TEST_F(SecondStartTest, HandsOver) {
  const std::string score = (dir_ / "handed over.vaz").string();
  {
    CNotevander4Doc document;
    document.SetScore(std::make_unique<CScore>());
    ASSERT_TRUE(document.OnSaveDocument(score));
  }
  // The first start prints its captions once it has started, and listens.
  QProcess first;
  first.setProcessEnvironment(env_);
  first.setProcessChannelMode(QProcess::MergedChannels);
  first.start(NV_PROGRAM, {"--test-answer=no",
                           "--test-shot=" + QString::fromStdString((dir_ / "shot.png").string())});
  std::string output;
  const auto started = std::chrono::steady_clock::now() + 60s;
  while (output.find("caption: main") == std::string::npos &&
         first.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < started) {
    first.waitForReadyRead(100);
    output += first.readAll().toStdString();
  }
  ASSERT_NE(output.find("caption: main"), std::string::npos) << output;

  // The path in quotes, as a launcher may give it.
  QProcess second;
  Start(second, {QString::fromStdString("\"" + score + "\"")});
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(WaitFor([&] { return FirstRecentFile() == score; })) << FirstRecentFile();

  // Without a file the running program only comes to the front.
  QProcess third;
  Start(third, {});
  ASSERT_TRUE(third.waitForFinished(60000));
  EXPECT_EQ(third.exitCode(), 0);

  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
}

}  // namespace
