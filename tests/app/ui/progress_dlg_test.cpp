/*
 * Checks the progress dialogs in two ways: through Run, where a worker thread does the job while
 * the dialog ticks on the GUI thread, and by hand, where a test creates the dialog and calls
 * OnInitDialog and OnTimer itself. The context or job carries the state between the two sides: the
 * worker writes steps and status text, a tick copies them into the controls, and Cancel sets a
 * flag in the other direction. Driving ticks by hand lets the exact values and layout be checked
 * without timing.
 */
#include "app/ui/progress_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/message_box.h"
#include "support/key_press.h"
#include "support/qt_app.h"

namespace {
using namespace std::chrono_literals;

// Counts the dialogs that become visible.
class ShowCounter : public QObject {
 public:
  // Installed on the application object, the filter sees events for every widget of the GUI
  // thread, so it can count dialogs that Run creates internally. It needs the QApplication to
  // exist already.
  ShowCounter() { qApp->installEventFilter(this); }
  ~ShowCounter() override { qApp->removeEventFilter(this); }
  // Atomic because the GUI thread increments it while a worker polls it.
  std::atomic<int> shown = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && dynamic_cast<CProgressDlg*>(watched)) ++shown;
    // False lets the event go on to its receiver, so counting does not disturb the dialog.
    return false;
  }
};

class ProgressDialogTest : public ::testing::Test {
 protected:
  ProgressDialogTest() {
    nv::test::QtApp<QApplication>();
    InstallProgressDialogs();
  }
  ~ProgressDialogTest() override {
    // The waiters are static and would outlive the test, so both are cleared here.
    CProgressContext::SetWaiter(nullptr);
    CMultithreadProgressJob::SetWaiter(nullptr);
  }
};

int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

TEST_F(ProgressDialogTest, AWorkerDoneWithin500MsNeverShowsTheDialog) {
  ShowCounter counter;
  // The worker ends at once: a worker still running at the first tick
  // (which a loaded machine may delay it past) shows the dialog.
  CProgressContext context(
      [](CProgressContext& c, void*) {
        c.SetStatusText("Loading");
        return 17;
      },
      nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(context.Run(), 17);
  // The worker returns at once, yet Run comes back only at the tick. The bound is 450 and not 500
  // to leave some slack for a timer that fires early.
  EXPECT_GE(MsSince(start), 450);  // closed at the first tick
  EXPECT_EQ(counter.shown, 0);
}

TEST_F(ProgressDialogTest, ALongerWorkerShowsTheDialogFromTheFirstTick) {
  ShowCounter counter;
  // The worker outlasts the first tick; it waits for the dialog (the limit
  // only ends a failing run: a loaded machine may be slow to show it).
  CProgressContext context(
      [&counter](CProgressContext& c, void*) {
        c.PushRange(2);
        c.Step();
        // The worker holds itself open until the GUI thread has shown the dialog. If that never
        // happens it still returns 3 after 60 seconds, and the count below fails instead of the
        // test hanging.
        const auto start = std::chrono::steady_clock::now();
        while (counter.shown == 0 && std::chrono::steady_clock::now() - start < 60s)
          std::this_thread::sleep_for(10ms);
        return 3;
      },
      nullptr);
  EXPECT_EQ(context.Run(), 3);
  EXPECT_EQ(counter.shown, 1);
}

// Makes OnInitDialog callable from the test, which sets up the dialog without entering Run.
class SingleDialog : public CProgressDlg {
 public:
  using CProgressDlg::CProgressDlg;
  using CProgressDlg::OnInitDialog;
};

TEST_F(ProgressDialogTest, EachTickShowsTheProgressAndCancelOnlyRaisesTheFlag) {
  // No worker is given because Run is never called; the test plays its part by stepping the
  // context directly.
  CProgressContext context(nullptr, nullptr);
  context.PushRange(1000);
  context.Step(11);
  context.SetStatusText("Page 2");
  SingleDialog dialog(context);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  dialog.OnTimer();
  EXPECT_EQ(dialog.GetDlgItemAs<QProgressBar>(2042)->value(), 11);
  EXPECT_EQ(dialog.GetDlgItemAs<QProgressBar>(2042)->maximum(), 1000);
  EXPECT_EQ(dialog.GetDlgItemText(2052), "Page 2");
  EXPECT_EQ(dialog.GetDlgItemText(2049), "00:00:00");
  EXPECT_TRUE(dialog.isVisible());  // not done: the tick shows it

  // Escape takes the same path as Cancel: the flag is raised and the button greyed so it can't be
  // pressed twice, but the dialog stays.
  nv::test::PressKey(&dialog, Qt::Key_Escape);
  EXPECT_TRUE(context.IsCancelled());
  EXPECT_FALSE(dialog.GetDlgItem(IDCANCEL)->isEnabled());
  EXPECT_TRUE(dialog.isVisible());  // the worker ends it, not Cancel
  dialog.hide();
}

class RowsDialog : public CMultithreadProgressDlg {
 public:
  using CMultithreadProgressDlg::CMultithreadProgressDlg;
  using CMultithreadProgressDlg::OnInitDialog;
};

TEST_F(ProgressDialogTest, FourWorkerRowsGrowTheDialogBy200Pixels) {
  CMultithreadProgressJob job(4, 8, nullptr, nullptr);
  RowsDialog dialog(job);
  ASSERT_TRUE(dialog.Create());
  // Taken before OnInitDialog, which adds the rows and moves the controls beneath them.
  const int height = dialog.height();
  const QRect group = dialog.GetDlgItem(2100)->geometry();
  const int cancelTop = dialog.GetDlgItem(IDCANCEL)->y();
  const int timeTop = dialog.GetDlgItem(2051)->y();
  dialog.OnInitDialog();
  // Each row takes 50 pixels, so four add 200.
  EXPECT_EQ(dialog.height(), height + 200);
  EXPECT_EQ(dialog.GetDlgItem(2100)->height(), group.height() + 200);
  EXPECT_EQ(dialog.GetDlgItem(IDCANCEL)->y(), cancelTop + 200);
  EXPECT_EQ(dialog.GetDlgItem(2051)->y(), timeTop + 200);
  for (int row = 0; row < 4; ++row) {
    QWidget* bar = dialog.GetDlgItem(2043 + row);
    ASSERT_NE(bar, nullptr);
    // Row 3, the last, starts 40 + 50 * 3 = 190 pixels below the group's top and ends at 210.
    EXPECT_EQ(bar->geometry(),
              QRect(group.x() + 10, group.y() + 40 + 50 * row, group.width() - 20, 20));
  }
  // Rows show their workers' progress, the overall bar the whole.
  job.AddUnitsDone(2);
  // One step of two is a half, shown as 500 on the bar's scale of 1000. Control 2044 is 2043 + 1,
  // the bar of row 1.
  job.GetRow(1)->PushRange(2);
  job.GetRow(1)->Step();
  job.GetRow(1)->SetStatusText("Page 4");
  dialog.OnTimer();
  EXPECT_EQ(dialog.GetDlgItemAs<QProgressBar>(2044)->value(), 500);
  // 2.5 / 8 is 0.3125, or 312.5 in thousandths, and the fraction is dropped.
  EXPECT_EQ(dialog.GetDlgItemAs<QProgressBar>(2042)->value(), 312);  // (2 + 0.5) / 8
  bool labelled = false;
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text() == "Page 4")
      labelled = label->geometry().bottom() + 1 == dialog.GetDlgItem(2044)->y();
  EXPECT_TRUE(labelled);
}

// Grown by its rows, the dialog still opens centred over its window.
TEST_F(ProgressDialogTest, TheGrownDialogOpensCentredOverItsWindow) {
  QWidget window;
  window.setGeometry(100, 100, 600, 600);  // well inside the screen
  window.show();
  // One row and eight give very different heights, so a position worked out before the growth
  // would show up as an offset.
  for (const int rows : {1, 8}) {
    SCOPED_TRACE(rows);
    CMultithreadProgressJob job(rows, rows, nullptr, nullptr);
    RowsDialog dialog(job, &window);
    ASSERT_TRUE(dialog.Create());
    dialog.OnInitDialog();
    dialog.show();
    const QPoint offset = dialog.frameGeometry().center() - window.frameGeometry().center();
    // The horizontal and vertical offsets are added together, and 4 pixels in all are allowed for
    // rounding.
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
    if (const char* shots = std::getenv("NV_DIALOG_SHOTS"); shots && *shots) {
      for (int row = 0; row < rows; ++row)
        job.GetRow(row)->SetStatusText("page.tif, p. " + std::to_string(row + 1));
      dialog.OnTimer();
      // Gives the window time to be painted before the screen is captured.
      for (int i = 0; i < 20; ++i) QApplication::processEvents();
      QGuiApplication::primaryScreen()->grabWindow(0).save(
          QString::fromUtf8(shots) + QString("/progress-%1-rows.png").arg(rows));
    }
    dialog.hide();
  }
}

// The 100 ms sleep keeps the worker busy after the start, so Run has to wait for it and then hand
// back its result, 5.
TEST_F(ProgressDialogTest, AJobRunsUnderItsDialogUntilItsWorkerIsDone) {
  CMultithreadProgressJob job(
      2, 2,
      [](CMultithreadProgressJob& j, void*) {
        std::this_thread::sleep_for(100ms);
        j.AddUnitsDone(2);
        return 5;
      },
      nullptr);
  EXPECT_EQ(job.Run(), 5);
}

}  // namespace
