// The real program showing score files: opened through File > Open it
// shows the pages the page renderer draws, at the zoom and place asked for;
// a damaged file is reported and the program goes on. Offscreen, in the
// test's own folders; the dialog answer, zoom and grab come through the
// program's test switches.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <chrono>
#include <fstream>

#include "app/notevander4_doc.h"
#include "app/ui/score_page_images.h"
#include "model/part.h"
#include "model/score.h"
#include "render/page_breaking.h"
#include "support/program_process.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

const fs::path kWindowFixture = fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-staves-530.vaz";

class ScoreWindowTest : public nv::test::ScratchDirTest {
 protected:
  ScoreWindowTest() : ScratchDirTest("sw") {}

  void Start(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(env_);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(NV_PROGRAM, QStringList{"--test-answer=no"} + arguments);
    ASSERT_TRUE(process.waitForStarted(10000));
  }

  // Reads the program's output until a line holds the text.
  QString WaitForLine(QProcess& process, const QString& text, int timeoutMs = 20000) {
    QString& output = output_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      process.waitForReadyRead(100);
      output += QString::fromUtf8(process.readAll());
      for (const QString& line : output.split('\n'))
        if (line.contains(text)) return line;
      if (process.state() == QProcess::NotRunning) break;
    }
    ADD_FAILURE() << "no \"" << text.toStdString() << "\" in: " << output.toStdString();
    return {};
  }

  // Ends the program as the desktop would; it must still be running and
  // end cleanly.
  static void Terminate(QProcess& process) {
    ASSERT_EQ(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
  }

  QProcessEnvironment env_ = nv::test::ScratchProgramEnvironment(dir_);
  QString output_;
};

// Four zoom steps double the zoom of the 100 % view; the view shows the last
// page exactly as the renderer draws it at that zoom.
TEST_F(ScoreWindowTest, FileOpenShowsTheLastPageAsTheRendererDrawsIt) {
  const fs::path grab = dir_ / "view.png";
  QProcess program;
  Start(program, {QString("--test-file-open=%1").arg(QString::fromStdString(kWindowFixture.string())),
                  "--test-zoom-in=4", QString("--test-grab=%1").arg(QString::fromStdString(grab.string()))});
  const QString line = WaitForLine(program, "grab:");
  const QRegularExpressionMatch match =
      QRegularExpression(R"(grab: part (\d+) page (\d+) at (-?\d+),(-?\d+) zoom (\S+))").match(line);
  ASSERT_TRUE(match.hasMatch()) << line.toStdString();
  const int part = match.captured(1).toInt();
  const int page = match.captured(2).toInt();
  const QPoint at(match.captured(3).toInt(), match.captured(4).toInt());
  const double zoom = match.captured(5).toDouble();
  // 100 % with the default calibration, doubled.
  EXPECT_NEAR(zoom, 2 * 100 / (4.3 * 20.952), 1e-9);
  Terminate(program);

  // Texts need the GUI application's fonts, as in the program.
  nv::test::QtApp<QApplication>();
  CNotevander4Doc document;
  layout::InstallPageLayout();
  ASSERT_TRUE(document.OnOpenDocument(kWindowFixture.string()));
  ASSERT_NE(document.GetScore(), nullptr);
  for (CPart* p : document.GetScore()->GetParts()) p->LayoutPages(false);
  const QImage expected = nv::GetScorePageRenderer().RenderPage(*document.GetScore(), part, page, zoom);
  ASSERT_FALSE(expected.isNull());
  const QImage shown = QImage(QString::fromStdString(grab.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shown.isNull());
  // The last page was scrolled to the top of the window.
  EXPECT_EQ(at.y(), 0);
  const QRect visible = QRect(at, expected.size()).intersected(shown.rect());
  ASSERT_FALSE(visible.isEmpty());
  EXPECT_EQ(shown.copy(visible), expected.convertToFormat(QImage::Format_RGB32).copy(visible.translated(-at)));
}

TEST_F(ScoreWindowTest, ADamagedFileIsReportedAndTheProgramGoesOn) {
  std::vector<uint8_t> bytes = nv::test::ReadFileBytes(kWindowFixture);
  ASSERT_GT(bytes.size(), 200u);
  bytes.resize(bytes.size() / 2);
  const fs::path damaged = dir_ / "damaged.vaz";
  std::ofstream(damaged, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  QProcess program;
  // Still usable: after the message a good file opens through File > Open
  // and its view shows it.
  Start(program, {QString::fromStdString(damaged.string()),
                  QString("--test-file-open=%1").arg(QString::fromStdString(kWindowFixture.string())),
                  QString("--test-grab=%1").arg(QString::fromStdString((dir_ / "v.png").string()))});
  const QString line = WaitForLine(program, "damaged.vaz");
  EXPECT_TRUE(line.startsWith("message:")) << line.toStdString();
  EXPECT_TRUE(line.contains("is damaged or incomplete")) << line.toStdString();
  EXPECT_FALSE(WaitForLine(program, "grab: part").isEmpty());
  Terminate(program);
}

}  // namespace
