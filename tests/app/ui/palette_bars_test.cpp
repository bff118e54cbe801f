/*
 * Drives the tool palettes with synthetic mouse events and checks what they post and show. A
 * button posts its command to the callback given to its toolbox, and a hold also opens the flyout;
 * a choice made in the flyout replaces the command of the button that owns it. The fixture records
 * the posted commands in order, so a test can tell a click from a hold by both the list and the
 * flyout's visibility. The last test sets tool states from outside and reads them back from a
 * button.
 */
#include "app/ui/palette_bars.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "editor/palette_contents.h"
#include "notation/palette_tools.h"
#include "support/qt_app.h"

namespace {

// Runs a nested event loop for the given time, so that timers in the widgets can fire; a plain
// sleep would hold them up.
void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Delivers the event directly, so its effects are in place on return. A release names the left
// button as its cause but reports no button as still down, as Qt does for real events.
void Mouse(QWidget* w, QEvent::Type type) {
  const QPointF at(3, 3);
  QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// A base class and not a member, because bases are constructed before members: the QApplication
// must exist before the fixture's frame widget.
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
    box = new CNVToolBox(
        &frame, 16384, 2, [this](int c) { posted.push_back(c); }, nullptr);
    notes = box->AddButton(nv::kToolQuarterNote, {23, 23});
    flyout = notes->CreateFlyout(16378, 0);
    // The loop includes both ends, and relies on the note commands having consecutive numbers from
    // the breve to the hundred twenty-eighth.
    for (int id = nv::kToolBreveNote; id <= nv::kToolHundredTwentyEighthNote; ++id)
      flyout->AddButton(id, {23, 23});
    box->show();
  }
};

TEST_F(ToolBoxFixture, AShortClickPostsWithoutTheFlyoutAndAHoldOpensIt) {
  Mouse(notes, QEvent::MouseButtonPress);
  Mouse(notes, QEvent::MouseButtonRelease);
  EXPECT_EQ(posted, std::vector<int>{nv::kToolQuarterNote});
  EXPECT_FALSE(flyout->isVisible());

  Mouse(notes, QEvent::MouseButtonPress);
  // No release is sent before or during the wait, so the button sees one long press; 650 ms must
  // exceed its hold delay.
  Wait(650);
  EXPECT_TRUE(flyout->isVisible());
  // The hold posts the command too, so the list has one entry from the click and one from the
  // hold.
  EXPECT_EQ(posted, (std::vector<int>{nv::kToolQuarterNote, nv::kToolQuarterNote}));
  EXPECT_GT(flyout->pos().x(), notes->mapToGlobal(QPoint(0, 0)).x());  // beside the button
}

TEST_F(ToolBoxFixture, AFlyoutMemberBecomesTheButtonsFace) {
  notes->OpenFlyout();
  // Leaves only what the click in the flyout posts for the check below.
  posted.clear();
  CNVToolBoxBtn* eighth = flyout->FindControl(nv::kToolEighthNote);
  ASSERT_NE(eighth, nullptr);
  Mouse(eighth, QEvent::MouseButtonPress);
  Mouse(eighth, QEvent::MouseButtonRelease);
  EXPECT_EQ(posted, std::vector<int>{nv::kToolEighthNote});
  EXPECT_EQ(notes->GetCommandId(), nv::kToolEighthNote);
  EXPECT_FALSE(flyout->isVisible());
  // A flyout dragged to another place stays open after the choice.
  notes->OpenFlyout();
  flyout->move(flyout->pos() + QPoint(40, 40));
  Mouse(flyout->FindControl(nv::kToolSixteenthNote), QEvent::MouseButtonPress);
  Mouse(flyout->FindControl(nv::kToolSixteenthNote), QEvent::MouseButtonRelease);
  EXPECT_EQ(notes->GetCommandId(), nv::kToolSixteenthNote);
  EXPECT_TRUE(flyout->isVisible());
  // A tool chosen elsewhere (a key) shows on the palette too.
  box->SyncTool(nv::kToolBreveNote);
  EXPECT_EQ(notes->GetCommandId(), nv::kToolBreveNote);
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
  CNVToolBoxBtn* beam = bars.GetPalette(0)->FindControl(nv::kToolRightBeam);
  ASSERT_NE(beam, nullptr);
  // With both flags false the button is disabled; with both true it is enabled and checked.
  bars.ShowToolState(nv::kToolRightBeam, false, false);
  EXPECT_FALSE(beam->isEnabled());
  bars.ShowToolState(nv::kToolRightBeam, true, true);
  EXPECT_TRUE(beam->isEnabled());
  EXPECT_TRUE(beam->IsChecked());
}

}  // namespace
