// The real program showing score files: opened through File > Open it
// shows the pages its editor draws, at the zoom and place asked for;
// a damaged file is reported and the program goes on. Offscreen, in the
// test's own folders; the dialog answer, zoom and grab come through the
// program's test switches.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <fstream>

#include "app/notevander4_doc.h"
#include "editor/score_edit_context.h"
#include "model/part.h"
#include "model/score.h"
#include "platform/draw/dc.h"
#include "render/page_breaking.h"
#include "render/score_page_arrangement.h"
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
    ASSERT_TRUE(process.waitForStarted(60000));
  }

  // Reads the program's output until a line holds the text.
  QString WaitForLine(QProcess& process, const QString& text, int timeoutMs = 60000) {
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
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
  }

  QProcessEnvironment env_ = nv::test::ScratchProgramEnvironment(dir_);
  QString output_;
};

// Four zoom steps double the zoom of the 100 % view; the view shows the last
// page exactly as an editor of the file draws it at that zoom.
TEST_F(ScoreWindowTest, FileOpenShowsTheLastPageAsTheEditorDrawsIt) {
  const fs::path grab = dir_ / "view.png";
  QProcess program;
  Start(program,
        {QString("--test-file-open=%1").arg(QString::fromStdString(kWindowFixture.string())),
         "--test-zoom-in=4", QString("--test-grab=%1").arg(QString::fromStdString(grab.string()))});
  const QString line = WaitForLine(program, "grab:");
  const QRegularExpressionMatch match =
      QRegularExpression(R"(grab: part (\d+) page (\d+) at (-?\d+),(-?\d+) zoom (\S+))")
          .match(line);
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
  CScoreEditContext editor(*document.GetScore(), *document.GetOperationManager(), nullptr);
  editor.SetZoom(zoom);
  ASSERT_TRUE(editor.EnsurePositionCurrent());
  const auto& pages = editor.GetArrangement().GetPages();
  const auto arranged = std::find_if(pages.begin(), pages.end(), [&](const nv::TArrangedPage& p) {
    return p.part == part && p.page == page;
  });
  ASSERT_NE(arranged, pages.end());
  const CRect device = nv::ScaleToDevice(arranged->rect, zoom);
  const QImage shown =
      QImage(QString::fromStdString(grab.string())).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shown.isNull());
  // The last page was scrolled to the top of the window.
  EXPECT_EQ(at.y(), 0);
  QImage expected(shown.size(), QImage::Format_RGB32);
  expected.fill(QColor(204, 204, 204));
  {
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    CDC dc(&painter);
    const CPoint origin(device.left - at.x(), device.top - at.y());
    dc.SetViewportOrg(-origin.x, -origin.y);
    editor.Draw(dc, CRect(origin.x, origin.y, origin.x + shown.width(), origin.y + shown.height()));
  }
  const QRect visible = QRect(at, QSize(device.Width(), device.Height())).intersected(shown.rect());
  ASSERT_FALSE(visible.isEmpty());
  // Everything stands where the editor draws it; the program may draw the
  // staves away from its current one in the inactive grey.
  const auto ink = [](const QImage& image) {
    QImage mask(image.size(), QImage::Format_Mono);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) mask.setPixel(x, y, qGray(image.pixel(x, y)) < 230);
    return mask;
  };
  EXPECT_EQ(ink(shown.copy(visible)), ink(expected.copy(visible)));
}

TEST_F(ScoreWindowTest, ADamagedFileIsReportedAndTheProgramGoesOn) {
  std::vector<uint8_t> bytes = nv::test::ReadFileBytes(kWindowFixture);
  ASSERT_GT(bytes.size(), 200u);
  bytes.resize(bytes.size() / 2);
  const fs::path damaged = dir_ / "damaged.vaz";
  std::ofstream(damaged, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  QProcess program;
  // Still usable: after the message a good file opens through File > Open
  // and its view shows it.
  Start(program,
        {QString::fromStdString(damaged.string()),
         QString("--test-file-open=%1").arg(QString::fromStdString(kWindowFixture.string())),
         QString("--test-grab=%1").arg(QString::fromStdString((dir_ / "v.png").string()))});
  const QString line = WaitForLine(program, "damaged.vaz");
  EXPECT_TRUE(line.startsWith("message:")) << line.toStdString();
  EXPECT_TRUE(line.contains("is damaged or incomplete")) << line.toStdString();
  EXPECT_FALSE(WaitForLine(program, "grab: part").isEmpty());
  Terminate(program);
}

// A score saved on another machine names scans this one does not have: the
// program says so once, and shows the score.
TEST_F(ScoreWindowTest, AScoreWhoseScansAreGoneWarnsOnceAndOpens) {
  const fs::path scanned = dir_ / "scanned.vaz";
  fs::copy_file(fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-530.vaz", scanned);
  QProcess program;
  Start(program,
        {QString("--test-file-open=%1").arg(QString::fromStdString(scanned.string())),
         QString("--test-grab=%1").arg(QString::fromStdString((dir_ / "v.png").string()))});
  EXPECT_FALSE(WaitForLine(program, "grab: part").isEmpty());
  Terminate(program);
  EXPECT_EQ(output_.count("message: Invalid image associations."), 1) << output_.toStdString();
}

}  // namespace
