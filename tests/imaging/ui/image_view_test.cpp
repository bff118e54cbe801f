// The image view's tools driven by mouse and key events as a user gives
// them: the pages must equal the expected images, every pixel a tool did not
// touch must stay, and so must the resolution. Also the main window's image
// bar with its width controls.
#include "imaging/ui/image_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../image_test_support.h"
#include "app/ui/main_frame.h"
#include "imaging/image_commands.h"
#include "imaging/image_doc.h"
#include "imaging/ui/image_frame.h"
#include "platform/ui/main_wnd.h"
#include "support/qt_app.h"

namespace nv {
namespace {

using test::ArtOf;

// A white bilevel page of 200 x 100 with a black 20 x 20 block at (10, 10).
TImagePtr BlockPage() {
  TImagePtr page(CreateBilevelImage(100, 200));
  FillImageRect(page.get(), 10, 10, 20, 20, 1);
  SetImageXDpi(page.get(), 300);
  SetImageYDpi(page.get(), 150);
  return page;
}

class ImageViewReplay : public ::testing::Test {
 protected:
  ImageViewReplay() {
    test::QtApp<QApplication>();
    TImage* page = BlockPage().release();
    doc_.AddPage(&page);
    view_ = std::make_unique<CImageView>(doc_);
    view_->resize(320, 220);
    view_->show();
    view_->SetZoomIndex(9);  // 100 %: view and image pixels agree
  }

  void Mouse(QEvent::Type type, Qt::MouseButton button, int x, int y, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(x, y), view_->viewport()->mapToGlobal(QPointF(x, y)), button,
                      held, Qt::NoModifier);
    QApplication::sendEvent(view_->viewport(), &event);
  }
  // Press, move in steps, release.
  void Drag(Qt::MouseButton button, int x0, int y0, int x1, int y1) {
    Mouse(QEvent::MouseButtonPress, button, x0, y0, button);
    for (int step = 1; step <= 4; ++step)
      Mouse(QEvent::MouseMove, Qt::NoButton, x0 + (x1 - x0) * step / 4, y0 + (y1 - y0) * step / 4,
            button);
    Mouse(QEvent::MouseButtonRelease, button, x1, y1, Qt::NoButton);
  }
  void Click(Qt::MouseButton button, int x, int y) {
    Mouse(QEvent::MouseButtonPress, button, x, y, button);
    Mouse(QEvent::MouseButtonRelease, button, x, y, Qt::NoButton);
  }
  void Key(int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &press);
  }

  // The expected page: BlockPage with changes.
  std::vector<std::string> Expected(const std::function<void(TImage*)>& change) {
    TImagePtr page = BlockPage();
    change(page.get());
    return ArtOf(page.get());
  }
  void ExpectResolutionKept() {
    EXPECT_EQ(GetImageXDpi(doc_.GetCurrentImage()), 300);
    EXPECT_EQ(GetImageYDpi(doc_.GetCurrentImage()), 150);
  }

  CImageDoc doc_;
  std::unique_ptr<CImageView> view_;
};

TEST_F(ImageViewReplay, LeftButtonLiftMovesTheAreaAndLeavesAHole) {
  doc_.SetViewMode(CImageDoc::kModeSelection);
  Drag(Qt::LeftButton, 5, 5, 40, 40);
  EXPECT_EQ(view_->GetTracker().rect, (CRect{5, 5, 40, 40}));
  Drag(Qt::LeftButton, 20, 20, 120, 50);  // lifts, then moves by (100, 30)
  ASSERT_NE(doc_.GetFloatingImage(), nullptr);
  Click(Qt::LeftButton, 180, 90);  // outside: committed
  EXPECT_EQ(doc_.GetFloatingImage(), nullptr);
  EXPECT_EQ(ArtOf(doc_.GetCurrentImage()), Expected([](TImage* page) {
              FillImageRect(page, 10, 10, 20, 20, 0);
              FillImageRect(page, 110, 40, 20, 20, 1);
            }));
  ExpectResolutionKept();
  // One undo brings the page back as it was before the lift.
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(ArtOf(doc_.GetCurrentImage()), ArtOf(BlockPage().get()));
}

// The selection frame shows on white paper and on black ink: along every
// side some of its pixels are black and some white.
TEST_F(ImageViewReplay, TheSelectionFrameShowsOnWhiteAndOnBlack) {
  doc_.SetViewMode(CImageDoc::kModeSelection);
  // From the white paper across the block (10..30) and out again.
  Drag(Qt::LeftButton, 5, 15, 60, 70);
  const QImage shown = view_->RenderComposition();
  if (const char* shots = std::getenv("NV_DIALOG_SHOTS"))
    shown.save(QString(shots) + "/image_selection.png");
  const auto count = [&](int x0, int y0, int x1, int y1, bool dark) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += (qGray(shown.pixel(x, y)) < 128) == dark;
    return n;
  };
  struct Side {
    const char* name;
    int x0, y0, x1, y1;
  };
  const Side sides[] = {{"top over the block", 11, 15, 28, 15},
                        {"top on white", 35, 15, 58, 15},
                        {"left", 5, 16, 5, 68},
                        {"bottom", 6, 69, 58, 69},
                        {"right", 59, 16, 59, 68}};
  for (const Side& side : sides) {
    EXPECT_GT(count(side.x0, side.y0, side.x1, side.y1, true), 0) << side.name;
    EXPECT_GT(count(side.x0, side.y0, side.x1, side.y1, false), 0) << side.name;
  }
}

TEST_F(ImageViewReplay, RightButtonCopiesWithoutAHole) {
  doc_.SetViewMode(CImageDoc::kModeSelection);
  Drag(Qt::LeftButton, 5, 5, 40, 40);
  Drag(Qt::RightButton, 20, 20, 120, 50);
  ASSERT_NE(doc_.GetFloatingImage(), nullptr);
  EXPECT_FALSE(view_->GetTracker().IsDragging());  // ended by the right button's release
  Click(Qt::LeftButton, 180, 90);
  EXPECT_EQ(ArtOf(doc_.GetCurrentImage()),
            Expected([](TImage* page) { FillImageRect(page, 110, 40, 20, 20, 1); }));
}

TEST_F(ImageViewReplay, ARightButtonRectangleEndsAtTheRightRelease) {
  doc_.SetViewMode(CImageDoc::kModeSelection);
  Drag(Qt::RightButton, 50, 20, 90, 60);
  EXPECT_FALSE(view_->GetTracker().IsDragging());
  EXPECT_EQ(view_->GetTracker().rect, (CRect{50, 20, 90, 60}));
  EXPECT_EQ(ArtOf(doc_.GetCurrentImage()), ArtOf(BlockPage().get()));
}

TEST_F(ImageViewReplay, TransparentPasteOnABilevelPageAndEscape) {
  // A horizontal bar pasted over the block's place, transparent: the block
  // stays black under the paper of the pasted image.
  QImage bar(40, 12, QImage::Format_Grayscale8);
  bar.fill(255);
  for (int x = 0; x < 40; ++x) bar.setPixel(x, 5, qRgb(0, 0, 0));
  QApplication::clipboard()->setImage(bar);
  bool enabled = false, checked = false;
  view_->OnUpdateCommand(imagecmd::kPaste, enabled, checked);
  ASSERT_TRUE(enabled);

  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "escaped");
    doc_.SetSelectionMode(CImageDoc::kTransparent);
    ASSERT_TRUE(view_->OnCommand(imagecmd::kPaste));
    ASSERT_NE(doc_.GetFloatingImage(), nullptr);
    EXPECT_EQ(doc_.GetViewMode(), CImageDoc::kModeSelection);
    // The paste sits at the scroll position; moved by (5, 9).
    Drag(Qt::LeftButton, 10, 5, 15, 14);
    if (!commit) {
      Key(Qt::Key_Escape);
      EXPECT_EQ(doc_.GetFloatingImage(), nullptr);
      EXPECT_EQ(ArtOf(doc_.GetCurrentImage()), ArtOf(BlockPage().get()));
      continue;
    }
    Click(Qt::LeftButton, 190, 95);
    EXPECT_EQ(ArtOf(doc_.GetCurrentImage()),
              Expected([](TImage* page) { FillImageRect(page, 5, 14, 40, 1, 1); }));
    ExpectResolutionKept();
  }
}

TEST_F(ImageViewReplay, BrushAndLineStrokes) {
  doc_.SetViewMode(CImageDoc::kModeBrush);
  doc_.SetPenWidth(3);
  Drag(Qt::LeftButton, 50, 60, 90, 60);
  doc_.SetViewMode(CImageDoc::kModeLine);
  doc_.SetPenWidth(1);
  doc_.SetPenColor(0xFFFFFF);
  Drag(Qt::LeftButton, 15, 5, 15, 40);  // a white line through the block
  EXPECT_EQ(ArtOf(doc_.GetCurrentImage()), Expected([](TImage* page) {
              FillImageRect(page, 49, 59, 43, 3, 1);
              FillImageRect(page, 15, 10, 1, 20, 0);
            }));
  ExpectResolutionKept();
  EXPECT_TRUE(doc_.IsModified());
}

TEST_F(ImageViewReplay, ZoomClicks) {
  doc_.SetViewMode(CImageDoc::kModeZoom);
  Click(Qt::LeftButton, 10, 10);
  EXPECT_EQ(view_->GetZoomIndex(), 10);
  view_->SetZoomIndex(1);
  Click(Qt::RightButton, 10, 10);
  EXPECT_EQ(view_->GetZoomIndex(), 1);  // a right click stops at 10 %
  view_->SetZoomIndex(11);
  Click(Qt::LeftButton, 10, 10);
  EXPECT_EQ(view_->GetZoomIndex(), 11);
  bool enabled = false, checked = false;
  view_->OnUpdateCommand(imagecmd::kZoomFirst + 11, enabled, checked);
  EXPECT_TRUE(checked);
}

// The main window with an image window: its menus show, the width combo
// shows the document's width and sets it; the line-width popup opens below its button, which shows
// pressed while the popup is open.
TEST(ImageWindowBars, WidthComboAndLineWidthPopup) {
  test::QtApp<QApplication>();
  CMainFrame main;
  AfxSetMainWnd(&main);
  main.resize(780, 580);
  // On a row of its own, so that the small offscreen screen shows it whole.
  main.insertToolBarBreak(main.GetBar(kBarImage));
  main.show();
  CImageDoc doc;
  TImage* page = BlockPage().release();
  doc.AddPage(&page);
  doc.SetPenWidth(15);
  CImageFrame* window = OpenImageWindow(doc);
  window->OnActivated();
  QApplication::processEvents();

  // The image window's menus show beside the main window's.
  QStringList shownMenus;
  for (QAction* menu : main.menuBar()->actions())
    if (menu->isVisible()) shownMenus << menu->text();
  EXPECT_TRUE(shownMenus.contains("&Image") && shownMenus.contains("&Pages"))
      << shownMenus.join(",").toStdString();

  QComboBox* combo = main.GetPenWidthCombo();
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->isVisibleTo(&main));  // the image kind shows the image bar
  EXPECT_EQ(combo->currentIndex(), 7);
  EXPECT_EQ(combo->count(), 11);
  doc.SetViewMode(CImageDoc::kModeZoom);
  combo->setCurrentIndex(9);
  emit combo->activated(9);
  EXPECT_EQ(doc.GetPenWidth(), 30);
  EXPECT_EQ(doc.GetViewMode(), CImageDoc::kModeBrush);

  QToolButton* button = main.GetLineWidthButton();
  ASSERT_NE(button, nullptr);
  bool downWhileOpen = false;
  QPoint menuAt;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    downWhileOpen = button->isDown();
    menuAt = menu->pos();
    if (const char* shot = std::getenv("NV_IMAGE_BAR_SHOT"))
      menu->grab().save(QString(shot) + ".menu.png");
    for (QAction* action : menu->actions())
      if (action->text() == "20") action->trigger();
    menu->close();
  });
  ASSERT_TRUE(main.OnCommand(imagecmd::kLineWidthPopup));
  EXPECT_TRUE(downWhileOpen);
  EXPECT_FALSE(button->isDown());
  EXPECT_EQ(menuAt.x(), button->mapToGlobal(QPoint(0, 0)).x());
  EXPECT_GE(menuAt.y(), button->mapToGlobal(QPoint(0, button->height())).y() - 1);
  EXPECT_EQ(doc.GetPenWidth(), 20);
  EXPECT_EQ(combo->currentIndex(), 8);  // the combo follows the popup's choice
  // For review: NV_IMAGE_BAR_SHOT=path.png keeps the popup, and the window
  // at 100 % with a pasted area floating.
  if (const char* shot = std::getenv("NV_IMAGE_BAR_SHOT")) {
    QImage pasted(60, 30, QImage::Format_Grayscale8);
    pasted.fill(255);
    for (int x = 0; x < 60; ++x) pasted.setPixel(x, x / 2, qRgb(0, 0, 0));
    QApplication::clipboard()->setImage(pasted);
    window->GetView()->SetZoomIndex(9);
    main.OnCommand(imagecmd::kPaste);
    QApplication::processEvents();
    main.grab().save(shot);
  }
  main.CloseWindowsOf(doc);
  AfxSetMainWnd(nullptr);
}

}  // namespace
}  // namespace nv
