#include "app/ui/palette_bars.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "editor/palette_contents.h"
#include "support/qt_app.h"

namespace {

void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void Mouse(QWidget* w, QEvent::Type type) {
  const QPointF at(3, 3);
  QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

struct WithApp {
  WithApp() { nv::test::QtApp<QApplication>(); }
};

struct ToolBoxFixture : ::testing::Test, WithApp {
  QWidget frame;
  std::vector<int> posted;
  CNVToolBox* box = nullptr;
  CNVToolBoxBtn* notes = nullptr;
  CNVToolBox* flyout = nullptr;

  ToolBoxFixture() {
    box = new CNVToolBox(&frame, 16384, 2, [this](int c) { posted.push_back(c); }, nullptr);
    notes = box->AddButton(16403, {23, 23});
    flyout = notes->CreateFlyout(16378, 0);
    for (int id = 16400; id <= 16408; ++id) flyout->AddButton(id, {23, 23});
    box->show();
  }
};

TEST_F(ToolBoxFixture, AShortClickPostsWithoutTheFlyoutAndAHoldOpensIt) {
  Mouse(notes, QEvent::MouseButtonPress);
  Mouse(notes, QEvent::MouseButtonRelease);
  EXPECT_EQ(posted, std::vector<int>{16403});
  EXPECT_FALSE(flyout->isVisible());

  Mouse(notes, QEvent::MouseButtonPress);
  Wait(650);
  EXPECT_TRUE(flyout->isVisible());
  EXPECT_EQ(posted, (std::vector<int>{16403, 16403}));
  EXPECT_GT(flyout->pos().x(), notes->mapToGlobal(QPoint(0, 0)).x());  // beside the button
}

TEST_F(ToolBoxFixture, AFlyoutMemberBecomesTheButtonsFace) {
  notes->OpenFlyout();
  posted.clear();
  CNVToolBoxBtn* eighth = flyout->FindControl(16404);
  ASSERT_NE(eighth, nullptr);
  Mouse(eighth, QEvent::MouseButtonPress);
  Mouse(eighth, QEvent::MouseButtonRelease);
  EXPECT_EQ(posted, std::vector<int>{16404});
  EXPECT_EQ(notes->GetCommandId(), 16404);
  EXPECT_FALSE(flyout->isVisible());
  // A flyout dragged to another place stays open after the choice.
  notes->OpenFlyout();
  flyout->move(flyout->pos() + QPoint(40, 40));
  Mouse(flyout->FindControl(16405), QEvent::MouseButtonPress);
  Mouse(flyout->FindControl(16405), QEvent::MouseButtonRelease);
  EXPECT_EQ(notes->GetCommandId(), 16405);
  EXPECT_TRUE(flyout->isVisible());
  // A tool chosen elsewhere (a key) shows on the palette too.
  box->SyncTool(16400);
  EXPECT_EQ(notes->GetCommandId(), 16400);
}

TEST_F(ToolBoxFixture, AFillerIgnoresClicks) {
  CNVToolBoxBtn* filler = box->AddButton(nv::kFillerCommand, {23, 23});
  Mouse(filler, QEvent::MouseButtonPress);
  Mouse(filler, QEvent::MouseButtonRelease);
  EXPECT_TRUE(posted.empty());
  EXPECT_TRUE(filler->toolTip().isEmpty());
}

// Beams start disabled and become usable once a short note is chosen.
TEST(PaletteBars, ToolStatesReachTheButtonsBothWays) {
  nv::test::QtApp<QApplication>();
  QWidget frame;
  CPaletteBars bars(&frame, nullptr, [](QMenu&) {});
  CNVToolBoxBtn* beam = bars.GetPalette(0)->FindControl(16410);
  ASSERT_NE(beam, nullptr);
  bars.ShowToolState(16410, false, false);
  EXPECT_FALSE(beam->isEnabled());
  bars.ShowToolState(16410, true, true);
  EXPECT_TRUE(beam->isEnabled());
  EXPECT_TRUE(beam->IsChecked());
}

}  // namespace
