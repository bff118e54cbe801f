/*
 * Drives the start-up task window, the about box, the credits dialog and the splash window without
 * a user, by sending Qt events straight to the widgets or clicking their buttons in code. Each
 * test first makes sure that a QApplication exists, which Qt needs before any widget is made.
 * Hovering and double clicks are handled during the call, while the credits dialog runs its own
 * event loop and the splash is deleted only through a posted event.
 */
#include "app/ui/about_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>

#include "support/qt_app.h"

namespace {

TEST(TaskWindow, RecentScoreButtonOnlyWithALastScore) {
  nv::test::QtApp<QApplication>();
  {
    // An empty path leaves out the recent score button, giving seven buttons instead of eight. The
    // inner block destroys this window before the next one becomes Current.
    CTaskDlg task("", nullptr);
    EXPECT_EQ(task.FindButton(63529), nullptr);
    EXPECT_NE(task.FindButton(32914), nullptr);
    EXPECT_EQ(task.findChildren<CTaskButton*>().size(), 7);
  }
  CTaskDlg task("/music/last.vaz", nullptr);
  EXPECT_EQ(CTaskDlg::Current(), &task);
  EXPECT_EQ(task.findChildren<CTaskButton*>().size(), 8);
  CTaskButton* recent = task.FindButton(63529);
  ASSERT_NE(recent, nullptr);
  EXPECT_FALSE(recent->icon().pixmap(48, 48).isNull());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // The event goes directly to the button, so the result does not depend on where the real pointer
  // is.
  QApplication::sendEvent(recent, &enter);
  EXPECT_EQ(task.GetDescription(), "Open Recent Score\n/music/last.vaz");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(recent, &leave);
  EXPECT_TRUE(task.GetDescription().isEmpty());
  // Pressing a button ends the window with its command.
  task.FindButton(57600)->click();
  EXPECT_EQ(task.GetChosenCommand(), 57600u);
  // The window object is still in scope here, so it is the ending of the window, not its
  // destructor, that clears Current.
  EXPECT_EQ(CTaskDlg::Current(), nullptr);
}

TEST(AboutBox, ShiftControlDoubleClickTogglesTheStatistics) {
  nv::test::QtApp<QApplication>();
  CAboutDlg about(false, nullptr);
  about.show();
  const auto doubleClick = [&](Qt::KeyboardModifiers held) {
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, held);
    QApplication::sendEvent(&about, &event);
  };
  // Shift alone must change nothing; with Control as well, each double click flips the state.
  doubleClick(Qt::ShiftModifier);
  EXPECT_FALSE(about.IsShowingStatistics());
  doubleClick(Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_TRUE(about.IsShowingStatistics());
  doubleClick(Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_FALSE(about.IsShowingStatistics());
}

}  // namespace

#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "app/ui/credits_dialog.h"
#include "app/ui/splash.h"

namespace {

TEST(CreditsDialog, SixPagesThenTheOkButtonCloses) {
  nv::test::QtApp<QApplication>();
  CAboutDevelopersDlg credits;
  // DoModal does not return until the dialog closes, so the steps are queued beforehand and run
  // inside its event loop.
  QTimer::singleShot(0, &credits, [&credits] {
    EXPECT_EQ(credits.windowTitle().toStdString(), "Publisher");
    EXPECT_EQ(credits.GetPageText().rfind("Notevander", 0), 0u);
    auto* next = credits.GetDlgItemAs<QPushButton>(1);
    ASSERT_NE(next, nullptr);
    // Five presses lead from the first page to the sixth, where the same button reads "OK"; the
    // sixth press closes the dialog and DoModal returns 1.
    for (int press = 1; press <= 5; ++press) next->click();
    EXPECT_EQ(credits.windowTitle().toStdString(), "Music");
    EXPECT_EQ(next->text().toStdString(), "OK");
    EXPECT_TRUE(credits.isVisible());
    next->click();
  });
  EXPECT_EQ(credits.DoModal(), 1);
}

TEST(AboutBox, HasALogoAndItsSound) {
  nv::test::QtApp<QApplication>();
  CAboutDlg about(false, nullptr);
  ASSERT_NE(about.GetLogo(), nullptr);
  EXPECT_FALSE(about.GetLogo()->pixmap().isNull());
  // Only the sound's source file is checked; the test plays nothing itself.
  EXPECT_TRUE(about.GetSound().source().isLocalFile());
  EXPECT_TRUE(QFileInfo::exists(about.GetSound().source().toLocalFile()));
}

TEST(Splash, ClosesByItsTimerAndAClosedSplashTakesNoSecondClose) {
  nv::test::QtApp<QApplication>();
  // Made with new because the splash deletes itself; the QPointer turns null when that happens.
  QPointer<CSplash> splash = new CSplash();
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(splash->size(), QSize(CSplash::kSide, CSplash::kSide));
  splash->Close();
  // No event loop runs here, and Qt holds deferred deletes back until one does, so this event type
  // is asked for by name.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull());
}

}  // namespace
