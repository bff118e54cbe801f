#include "app/ui/score_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QToolBar>
#include <QTreeWidget>
#include <cmath>

#include "app/notevander4_doc.h"
#include "app/scroll_zoom.h"
#include "app/ui/app_shell_ui.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/scan_view_window.h"
#include "app/ui/status_bar.h"
#include "dialogs/ui/guitar_chord_dlg.h"
#include "dialogs/ui/properties_dlg.h"
#include "dialogs/ui/tempo_dlg.h"
#include "dialogs/ui/text_styles_dlg.h"
#include "dialogs/ui/transpose_sheet.h"
#include "editor/palette_set.h"
#include "editor/property_dialogs.h"
#include "editor/score_edit_context.h"
#include "editor/selection_set.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/part_pages.h"
#include "model/score.h"
#include "model/score_clipboard.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/text_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "platform/ui/main_wnd.h"
#include "recognition/control/ui/associate_dlg.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"
#include "support/document_app.h"
#include "support/modal_window.h"
#include "support/note_builder.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"

namespace {
namespace fs = std::filesystem;

const fs::path kViewFixture = fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-staves-530.vaz";

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class ScoreViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nv::test::QtApp<QApplication>();
    layout::InstallPageLayout();
    ASSERT_TRUE(document.OnOpenDocument(kViewFixture.string()));
    document.SetTitle("Song");
  }

  CNotevander4Doc document;
};

TEST_F(ScoreViewTest, OpensAtHundredPercentAndFourStepsDoubleTheZoom) {
  CNotevander4View view(document);
  view.resize(600, 500);
  view.show();
  view.OnInitialUpdate();
  const double factor = CScrollZoomView::ZoomPercentFactor();
  EXPECT_NEAR(view.GetZoomPercent(), 100.0, 1e-9);
  ASSERT_FALSE(view.GetArrangement().GetPages().empty());
  const CPoint centre =
      nv::VisibleCentre(view.GetScrollPosition().x, view.GetScrollPosition().y,
                        view.VisibleSize().width(), view.VisibleSize().height(), view.GetZoom());
  for (int i = 0; i < 4; ++i) view.ZoomIn();
  EXPECT_NEAR(view.GetZoom(), 2 * 100 / factor, 1e-12);
  // The middle of the window stays on the same place of the document,
  // within the rounding to whole pixels of each step.
  const CPoint after =
      nv::VisibleCentre(view.GetScrollPosition().x, view.GetScrollPosition().y,
                        view.VisibleSize().width(), view.VisibleSize().height(), view.GetZoom());
  const double pixel = 100 * nv::kZoomInStep / view.GetZoom() * 4;
  if (view.GetScrollPosition().y > 0 && view.GetScrollPosition().y < view.GetScrollLimit(1)) {
    EXPECT_NEAR(after.y, centre.y, 2 * pixel);
  }
  // Zoom limits hold for the commands too.
  for (int i = 0; i < 40; ++i) view.ZoomIn();
  EXPECT_EQ(view.GetZoom(), nv::kMaxZoom);
  EXPECT_TRUE(view.OnCommand(40279));
  EXPECT_NEAR(view.GetZoomPercent(), 100.0, 1e-9);
  EXPECT_FALSE(view.OnCommand(32928));
}

TEST_F(ScoreViewTest, BusyDocumentShowsPleaseWaitAndRepaintsWhenFree) {
  CNotevander4View view(document);
  view.resize(400, 300);
  view.show();
  view.OnInitialUpdate();
  document.SetBusy(true);
  const QImage busy = view.viewport()->grab().toImage();
  // Grey everywhere but the text at the top left.
  const QRgb grey = qRgb(204, 204, 204);
  int dark = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 100; ++x) dark += qGray(busy.pixel(x, y)) < 128;
  EXPECT_GT(dark, 10);
  EXPECT_EQ(busy.pixel(busy.width() - 1, busy.height() - 1), grey);
  EXPECT_EQ(busy.pixel(busy.width() / 2, busy.height() / 2), grey);

  PaintCounter counter;
  view.viewport()->installEventFilter(&counter);
  document.SetBusy(false);
  // The busy timer looks again and repaints; the wait ends on the paint, as
  // a loaded machine may take any time to get there.
  ASSERT_TRUE(nv::test::ProcessEventsUntil([&] { return counter.paints > 0; }));
  const QImage free = view.viewport()->grab().toImage();
  EXPECT_NE(free, busy);
}

TEST_F(ScoreViewTest, PositionPaneTextByPageUnits) {
  CNotevander4View view(document);
  view.resize(400, 300);
  view.OnInitialUpdate();
  // A pixel is 25 document units: well below the 1/200 inch shown.
  view.SetZoom(4.0);
  view.OnUpdate(nullptr, kHintRefresh, nullptr);
  view.ScrollTo(0, 0);
  const CRect page = view.GetArrangement().GetPages().front().rect;
  // One inch right of and two below the page's top left, in pixels.
  const QPoint logical(static_cast<int>(std::lround((page.left + 9144) * 0.04)),
                       static_cast<int>(std::lround((page.top + 2 * 9144) * 0.04)));
  ASSERT_EQ(view.GetCurrentPageIndex(), 0);
  EXPECT_EQ(view.PositionStatusText(logical), " 1.00,2.00 inches");
}

TEST_F(ScoreViewTest, SplitPutsTheNewViewOnTopAndRemovingItLeavesOnePane) {
  CEMFFrame frame(document);
  frame.resize(600, 500);
  frame.show();
  CNotevander4View* first = frame.GetPane(0);
  first->OnInitialUpdate();
  EXPECT_EQ(first->GetPaneRowCount(), 1);
  EXPECT_FALSE(first->IsImagePane());
  ASSERT_TRUE(frame.SplitRow(200));
  EXPECT_FALSE(frame.SplitRow(100));
  ASSERT_EQ(frame.GetRowCount(), 2);
  CNotevander4View* top = frame.GetPane(0);
  EXPECT_NE(top, first);
  EXPECT_EQ(frame.GetPane(1), first);
  EXPECT_TRUE(top->IsImagePane());
  EXPECT_EQ(first->GetPaneRow(), 1);
  EXPECT_EQ(frame.GetScoreView(), first);
  EXPECT_EQ(top->GetZoom(), first->GetZoom());
  frame.DeleteRow(0);
  ASSERT_EQ(frame.GetRowCount(), 1);
  EXPECT_EQ(frame.GetPane(0), first);
  EXPECT_EQ(first->GetPaneRow(), 0);
  EXPECT_EQ(first->GetPaneRowCount(), 1);
  // The removed view goes now, while its document is still there (a later
  // test's event loop would delete it after the document).
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A score that keeps page images opens split: the page image above, the
// score below. The panes show the same place at the same zoom whichever one
// is zoomed or scrolled, and in Hand mode dragging either moves both.
TEST_F(ScoreViewTest, AScoreWithPageImagesOpensSplitAndItsPanesMoveTogether) {
  document.GetScore()->GetParts().front()->SetPageImage(0, "page.tif", 0, "");
  CMainFrame main;
  AfxSetMainWnd(&main);
  main.resize(900, 800);
  main.show();
  CEMFFrame* frame = main.OpenScoreWindow(document);
  ASSERT_TRUE(nv::test::ProcessEventsUntil([&] { return frame->GetRowCount() == 2; }));
  CNotevander4View* image = frame->GetPane(0);
  CNotevander4View* score = frame->GetPane(1);
  EXPECT_TRUE(image->IsImagePane());
  EXPECT_EQ(frame->GetScoreView(), score);
  EXPECT_EQ(image->GetTwinView(), score);
  EXPECT_EQ(score->GetTwinView(), image);
  const auto together = [&] {
    EXPECT_EQ(image->GetZoom(), score->GetZoom());
    EXPECT_EQ(image->GetScrollPosition(), score->GetScrollPosition());
  };
  ASSERT_TRUE(score->OnCommand(40280));  // 200 %
  together();
  image->ZoomIn();
  together();
  score->ScrollTo(score->GetScrollLimit(0) / 4, score->GetScrollLimit(1) / 4);
  together();
  ASSERT_GT(score->GetScrollLimit(0) - score->GetScrollPosition().x, 80);
  ASSERT_GT(score->GetScrollLimit(1) - score->GetScrollPosition().y, 100);

  nv::CPaletteSet& palettes = nv::ThePaletteSet();
  const uint32_t mode = palettes.GetModeFlags();
  ASSERT_TRUE(main.OnCommand(33207));  // Hand
  for (CNotevander4View* pane : {image, score}) {
    const CPoint before = pane->GetScrollPosition();
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
      QMouseEvent event(type, QPointF(at), pane->viewport()->mapToGlobal(QPointF(at)),
                        Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(pane->viewport(), &event);
    };
    mouse(QEvent::MouseButtonPress, {300, 200}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {280, 170}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {260, 150}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {260, 150}, Qt::NoButton);
    EXPECT_EQ(pane->GetScrollPosition(), CPoint(before.x + 40, before.y + 50));
    together();
  }
  palettes.SetModeFlags(0xFFFFFFFF, mode);
  main.CloseWindowsOf(document);
  AfxSetMainWnd(nullptr);
}

// The Guitar Chord Library runs the chord dialog over the document's own
// options (the chords' scale and tonality form are the score's).
TEST_F(ScoreViewTest, TheGuitarChordLibraryRunsOverTheDocumentsOptions) {
  CEMFFrame frame(document);
  frame.show();
  CNotevander4View* view = frame.GetScoreView();
  view->OnInitialUpdate();
  bool enabled = false;
  ASSERT_TRUE(view->OnUpdateCommand(149, enabled));
  EXPECT_TRUE(enabled);
  const IPropertiesOwner* options = nullptr;
  nv::test::WhenModal<CGuchMainDlg>([&](CGuchMainDlg& dialog) {
    options = dialog.GetForm().GetChord().GetOptionOwner();
    static_cast<QDialog&>(dialog).reject();
  });
  ASSERT_TRUE(view->OnCommand(149));
  EXPECT_EQ(options, &document);
}

// Apply in the document's preferences lays the part out again while the
// dialog stays open: without part names the first line needs no room for
// its label.
TEST_F(ScoreViewTest, ApplyLaysTheScoreOutWhileThePreferencesStayOpen) {
  auto frame = std::make_unique<CMainFrame>();
  AfxSetMainWnd(frame.get());
  frame->show();
  CEMFFrame* window = frame->OpenScoreWindow(document);
  CNotevander4View* view = window->GetScoreView();
  ASSERT_EQ(frame->GetActiveScoreView(), view);
  CPart* part = document.GetScore()->GetParts().front();
  part->GetSystemManager()->GetStaff(0)->SetName("Violoncello and double bass");
  document.SetPrefInt(nv::opt::kPartNames, 1);  // names only
  part->Relayout();
  ASSERT_NE(view->GetEditContext(), nullptr);
  auto firstLineIndent = [&] {
    return GetPartPages(*part)->GetPages().front()->GetLines().front()->GetLeftIndent();
  };
  const int32_t named = firstLineIndent();
  int32_t applied = named;
  bool stillOpen = false;
  nv::test::WhenModal<CDialogPropertiesManager>([&](CDialogPropertiesManager& dialog) {
    auto* names = dialog.GetDlgItemAs<QComboBox>(nv::opt::kPartNames);
    ASSERT_NE(names, nullptr);
    names->setCurrentIndex(3);                         // "Don't show"
    dialog.GetDlgItemAs<QAbstractButton>(3)->click();  // Apply
    applied = firstLineIndent();
    stillOpen = dialog.isVisible();
    static_cast<QDialog&>(dialog).reject();
  });
  ASSERT_TRUE(view->OnCommand(35024));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(document.GetPrefInt(nv::opt::kPartNames), 3);
  EXPECT_LT(applied, named);
  frame->CloseWindowsOf(document);
  AfxSetMainWnd(nullptr);
}

// The main frame's windows and bars follow the documents.
TEST_F(ScoreViewTest, MainFrameNumbersWindowsAndSwitchesBars) {
  auto frame = std::make_unique<CMainFrame>();
  AfxSetMainWnd(frame.get());
  frame->show();
  EXPECT_EQ(frame->GetLayouts().GetCurrentKind(), nv::kLayoutNoDocument);
  EXPECT_FALSE(frame->GetBar(nv::kBarTextAndControllers)->isVisible());
  CEMFFrame* one = frame->OpenScoreWindow(document);
  EXPECT_TRUE(one->isMaximized());
  EXPECT_EQ(one->windowTitle(), "Song");
  EXPECT_EQ(frame->GetLayouts().GetCurrentKind(), nv::kLayoutScore);
  EXPECT_TRUE(frame->GetBar(nv::kBarTextAndControllers)->isVisible());
  EXPECT_TRUE(frame->GetStatusBar()->IsPaneEnabled(CNVStatusBar::kPanePage));
  EXPECT_TRUE(frame->GetStatusBar()->GetPaneText(CNVStatusBar::kPaneZoom).contains("100%"));
  CEMFFrame* two = frame->OpenScoreWindow(document);
  EXPECT_EQ(one->windowTitle(), "Song:1");
  EXPECT_EQ(two->windowTitle(), "Song:2");
  EXPECT_EQ(frame->GetActiveScoreView(), two->GetScoreView());
  // Zoom commands reach the active view.
  EXPECT_TRUE(frame->OnCommand(40280));
  EXPECT_NEAR(two->GetScoreView()->GetZoomPercent(), 200.0, 1e-9);
  // The user hides a bar; Reset brings the default arrangement back.
  EXPECT_TRUE(frame->OnCommand(32930));
  EXPECT_FALSE(frame->GetBar(nv::kBarTextAndControllers)->isVisible());
  EXPECT_TRUE(frame->OnCommand(32928));
  EXPECT_TRUE(frame->GetBar(nv::kBarTextAndControllers)->isVisible());
  frame->CloseWindowsOf(document);
  EXPECT_EQ(frame->GetLayouts().GetCurrentKind(), nv::kLayoutNoDocument);
  EXPECT_FALSE(frame->GetBar(nv::kBarTextAndControllers)->isVisible());
  EXPECT_TRUE(frame->GetBar(nv::kBarVaz)->isVisible());
  AfxSetMainWnd(nullptr);
}

}  // namespace

namespace {

// Every score view registers with the one scan view window, most recent
// first, and leaves it when it goes; the last one leaving clears the image.
TEST_F(ScoreViewTest, ViewsRegisterWithTheScanViewWindow) {
  // Views of earlier tests may still wait for their deferred deletion.
  const int before = CZoomWnd::Get().GetState().CountClients();
  auto first = std::make_unique<CNotevander4View>(document);
  first->OnInitialUpdate();
  CZoomWnd* scanView = CZoomWnd::Find();
  ASSERT_NE(scanView, nullptr);
  EXPECT_FALSE(scanView->isVisible());
  EXPECT_EQ(scanView->windowTitle(), "Scan View window");
  {
    CNotevander4View second(document);
    second.OnInitialUpdate();
    EXPECT_EQ(scanView->GetState().GetClient(0), &second);
    EXPECT_EQ(scanView->GetState().GetClient(1), first.get());
  }
  EXPECT_EQ(scanView->GetState().GetClient(0), first.get());
  EXPECT_FALSE(
      scanView->SetImage((std::filesystem::temp_directory_path() / "no-such.tif").string(), 0));
  first.reset();
  EXPECT_EQ(scanView->GetState().CountClients(), before);
  if (before == 0) {
    EXPECT_FALSE(scanView->HasImage());
  }
}

}  // namespace

#include "options/property_dialog_hook.h"
#include "options/property_set.h"

namespace {

// Document Preferences runs the document's own set; its command buttons
// reach the view that opened it (here a zoom command).
TEST_F(ScoreViewTest, DocumentPreferencesRunTheDocumentsSetWithTheViewAsTarget) {
  CNotevander4View view(document);
  view.resize(600, 500);
  view.OnInitialUpdate();
  bool enabled = false;
  EXPECT_TRUE(view.OnUpdateCommand(35024, enabled));
  EXPECT_TRUE(enabled);
  std::string title;
  const nv::PropertyDialogRunner previous =
      nv::SetPropertyDialogRunner([&](TPropertySet& set, const nv::PropertyCommandTarget& target) {
        title = set.GetTitle();
        if (target) target(nv::kZoomCommandFirst + 10);  // 200 %
        return 2;
      });
  EXPECT_TRUE(view.OnCommand(35024));
  nv::SetPropertyDialogRunner(previous);
  EXPECT_EQ(title, "Document Preferences");
  EXPECT_NEAR(view.GetZoomPercent(), 200.0, 0.5);
}

}  // namespace

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "dialogs/ui/page_setup_dlg.h"
#include "history/undo_history.h"

namespace {

// Page Setup changes the part's layout as one undoable "Page settings"
// step; Cancel changes nothing. The saved layouts go to a folder of the
// test's own.
TEST_F(ScoreViewTest, PageSetupIsOneUndoableStepAndCancelLeavesThePart) {
  const fs::path data =
      fs::temp_directory_path() / ("score_view_pages_" + std::to_string(::getpid()));
  fs::create_directories(data);
  const char* previous = std::getenv("XDG_DATA_HOME");
  const std::string kept = previous ? previous : "";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  CNotevander4View view(document);
  view.resize(600, 500);
  view.OnInitialUpdate();
  const auto run = [&](int kind, int button) {
    QTimer::singleShot(0, &view, [kind, button] {
      auto* dialog = dynamic_cast<CDialogDocumentPageSetup*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* layouts = dialog->GetDlgItemAs<QComboBox>(2038);
      layouts->setCurrentIndex(layouts->findData(kind));
      dialog->GetDlgItemAs<QPushButton>(button)->click();
    });
    EXPECT_TRUE(view.OnCommand(32818));
  };
  CPart& part = *document.GetScore()->GetParts().front();
  const int before = part.GetPageFormats().GetLayoutKind();
  const int other =
      before == TPageFormatList::kFacing ? TPageFormatList::kLooseLeaf : TPageFormatList::kFacing;
  const int steps = document.GetUndoHistory().CountUndoSteps();
  run(other, 2);  // Cancel
  EXPECT_EQ(part.GetPageFormats().GetLayoutKind(), before);
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps);
  run(other, 1);  // OK
  EXPECT_EQ(part.GetPageFormats().GetLayoutKind(), other);
  ASSERT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + 1);
  EXPECT_EQ(document.GetUndoHistory().GetNameList(nv::kUndoCommandId).front(), "Page settings");
  EXPECT_TRUE(view.OnCommand(nv::kUndoCommandId));
  EXPECT_EQ(part.GetPageFormats().GetLayoutKind(), before);
  if (previous)
    ::setenv("XDG_DATA_HOME", kept.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  fs::remove_all(data);
}

// The editor's overlay stands over the pages, and its structure commands
// go through the view as undoable steps.
TEST_F(ScoreViewTest, EditorOverlayIsPaintedAndStructureCommandsAreRouted) {
  CNotevander4View view(document);
  view.resize(600, 500);
  view.show();
  view.OnInitialUpdate();
  CScoreEditContext* context = view.GetEditContext();
  ASSERT_NE(context, nullptr);
  const QImage plain = view.viewport()->grab().toImage();
  const CPoint scroll = view.GetScrollPosition();
  const CRect band(scroll.x + 100, scroll.y + 120, scroll.x + 300, scroll.y + 260);
  context->SetRubberBand(band);
  const QImage banded = view.viewport()->grab().toImage();
  // Its edges changed somewhere, its inside and the window's corner not.
  int changedOnEdge = 0;
  for (int x = 100; x < 300; ++x)
    for (int y : {120, 259})
      if (banded.pixel(x, y) != plain.pixel(x, y)) ++changedOnEdge;
  EXPECT_GT(changedOnEdge, 50);
  EXPECT_EQ(banded.pixel(200, 190), plain.pixel(200, 190));
  EXPECT_EQ(banded.pixel(5, 5), plain.pixel(5, 5));
  context->ClearRubberBand();
  EXPECT_EQ(view.viewport()->grab().toImage(), plain);

  CPart& part = *document.GetScore()->GetParts().front();
  const int bars = part.GetSystemCount();
  const int steps = document.GetUndoHistory().CountUndoSteps();
  bool enabled = true;
  ASSERT_TRUE(view.OnUpdateCommand(32831, enabled));
  EXPECT_EQ(enabled, document.GetScore()->GetPartCount() > 1) << "Remove part";
  ASSERT_TRUE(view.OnUpdateCommand(32830, enabled));
  EXPECT_TRUE(enabled) << "Insert system below";
  EXPECT_TRUE(view.OnCommand(32830));
  EXPECT_EQ(part.GetSystemCount(), bars + 1);
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + 1);
  EXPECT_TRUE(view.OnCommand(nv::kUndoCommandId));
  EXPECT_EQ(part.GetSystemCount(), bars);
}

// The image pane draws the part's page image over its page: a missing
// file shows as a framed placeholder, not as the score.
TEST_F(ScoreViewTest, ImagePaneShowsThePageImagePlaceholder) {
  CPart& part = *document.GetScore()->GetParts().front();
  part.SetPageImage(0, "no-such-scan.tif", 0, "");
  CEMFFrame frame(document);
  frame.resize(600, 700);
  frame.show();
  frame.GetPane(0)->OnInitialUpdate();
  ASSERT_TRUE(frame.SplitRow(300));
  CNotevander4View* imagePane = frame.GetPane(0);
  ASSERT_TRUE(imagePane->IsImagePane());
  const QImage shown = imagePane->viewport()->grab().toImage();
  const QRect page = imagePane->PageRectInViewport(0).intersected(shown.rect());
  ASSERT_FALSE(page.isEmpty());
  // The placeholder's frame runs down the page's left edge.
  int ink = 0;
  for (int y = page.top(); y <= page.bottom(); ++y)
    if (qGray(shown.pixel(page.left(), y)) < 64) ++ink;
  EXPECT_GT(ink, page.height() / 2);
  frame.DeleteRow(0);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The status bar's part, page and position panes open Go To on their own
// choice through the application's flags, which the view clears.
struct ScoreViewGoToTest : nv::test::DocumentAppTest {
  ScoreViewGoToTest() : DocumentAppTest("score_view_go_to") {
    nv::test::QtApp<QApplication>();
    layout::InstallPageLayout();
  }
};

class CGoToRecorder : public IEditDialogs {
 public:
  bool RunSliderProperties(TSliderPropertiesForm&) override { return false; }
  bool RunKeySignatureProperties(TKeySignatureForm&) override { return false; }
  bool RunTimeSignatureProperties(TTimeSignatureForm&) override { return false; }
  bool RunBarlineProperties(TBarlineForm&) override { return false; }
  bool RunTupletProperties(TTupletForm&) override { return false; }
  bool RunStaffProperties(TStaffPropertiesForm&) override { return false; }
  bool RunGoTo(TGoToForm& form) override {
    choices.push_back(form.choice);
    return false;
  }
  bool RunAddEmptyPages(TAddEmptyPagesForm&) override { return false; }
  std::vector<int32_t> choices;
};

TEST_F(ScoreViewGoToTest, StatusPanesPresetTheGoToChoice) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(kViewFixture.string()));
  CNotevander4View view(document);
  view.resize(600, 500);
  view.OnInitialUpdate();
  CGoToRecorder dialogs;
  view.GetEditContext()->SetDialogs(&dialogs);
  CNVStatusBar bar([&](uint32_t command) { view.OnCommand(command); });
  bar.EnablePanesForKind(0x3F);
  for (int pane : {CNVStatusBar::kPanePart, CNVStatusBar::kPanePage, CNVStatusBar::kPanePosition})
    bar.ClickPane(pane);
  EXPECT_EQ(dialogs.choices, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(app_.GetFlags() & CNotevander4App::GoToChoiceMask, 0u);
  // The menu's Go To opens on the last choice.
  view.OnCommand(32876);
  EXPECT_EQ(dialogs.choices.back(), 2);
}

// The paste modes belong to the program, so a window that has run no
// command of its own yet pastes what another window copied.
TEST_F(ScoreViewGoToTest, ASecondWindowPastesWhatTheFirstCopied) {
  // The fixture with one note in it: empty bars are left out of a copy.
  CNotevander4Doc source;
  ASSERT_TRUE(source.OnOpenDocument(
      (fs::path(NV_TEST_DATA_DIR) / "vaz" / "replay-quarter-note.vaz").string()));
  CNotevander4View copying(source);
  copying.resize(600, 500);
  copying.OnInitialUpdate();
  ASSERT_TRUE(copying.OnCommand(57642));
  ASSERT_TRUE(copying.OnCommand(CScoreEditContext::kCopyCommand));
  ASSERT_TRUE(app_.GetScoreClipboard().HasContent());

  CNotevander4Doc target;
  ASSERT_TRUE(target.OnOpenDocument(kViewFixture.string()));
  CNotevander4View pasting(target);
  pasting.resize(600, 500);
  pasting.OnInitialUpdate();
  CScoreEditContext* context = pasting.GetEditContext();
  ASSERT_TRUE(context->EnsurePositionCurrent());
  const CStaffLineLayout* staffLine = context->GetCurrentStaffLine();
  ASSERT_NE(staffLine, nullptr);
  const int steps = target.GetUndoHistory().CountUndoSteps();
  // What a click in Paste Replace mode does, in the first bar of the line.
  int32_t offset = 0;
  CMeasure* measure = staffLine->FindMeasureAtX(staffLine->GetLeft() + 100, offset, true);
  ASSERT_NE(measure, nullptr);
  // Two thirds into its notes' room.
  const int32_t x = staffLine->GetLeft() + 100 - offset + measure->GetContentOffset() +
                    measure->GetContentWidth() * 2 / 3;
  ASSERT_EQ(staffLine->FindMeasureAtX(x, offset, true), measure);
  // The bar is drawn narrower than it is stored, as in a justified line.
  ASSERT_NE(measure->GetBarWidth(), measure->GetBarStoredWidth());
  context->PasteAtPoint(x, true);
  EXPECT_EQ(target.GetUndoHistory().CountUndoSteps(), steps + 1);
  // The pasted note stands where the click was, as drawn.
  std::vector<int64_t> drawnAt;
  for (const CMeasureChunk* chunk : measure->GetChunks())
    if (chunk->GetTag() == tags::kVerticalEvent)
      drawnAt.push_back(measure->GetContentOffset() +
                        int64_t{measure->GetContentWidth()} * chunk->GetPosition() / kMeasureEnd);
  ASSERT_EQ(drawnAt.size(), 1u);
  EXPECT_NEAR(drawnAt[0], offset, 1);
}

// Sizes of texts and syllables are not stored: an opened score has them
// before any edit.
TEST(ScoreOpening, TextsAndSyllablesAreMeasuredWhenTheFileOpens) {
  nv::test::QtApp<QApplication>();
  layout::InstallPageLayout();
  const fs::path path =
      fs::temp_directory_path() / ("score_opening_" + std::to_string(::getpid()) + ".vaz");
  {
    CNotevander4Doc source;
    source.SetScore(std::make_unique<CScore>());
    COperationManager direct(&source, nullptr, &source.GetIdCounter());
    source.GetScore()->InsertPartUndoable(direct, 0);
    CMeasure& measure =
        *source.GetScore()->GetParts()[0]->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    InsertTextWithUndo(direct, &measure, 0)->SetTextBlock(TTextBlock{{"Allegro", "con brio"}, 0});
    nv::test::AddChord(direct, measure, 0x4000, 0, 4, {{2}})
        ->GetVe()
        ->SetLyrics({TLyric("la", ' ', 0), TLyric("lu", ' ', 1)});
    ASSERT_TRUE(source.OnSaveDocument(path.string()));
  }
  CNotevander4Doc opened;
  ASSERT_TRUE(opened.OnOpenDocument(path.string()));
  fs::remove(path);
  CMeasure& measure =
      *opened.GetScore()->GetParts()[0]->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  const auto* text = static_cast<const CTextChunk*>(measure.GetFirstChunk(tags::kText));
  const auto* event =
      static_cast<const CVerticalEventChunk*>(measure.GetFirstChunk(tags::kVerticalEvent));
  ASSERT_NE(text, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_GT(text->GetTextWidth(), 0);
  EXPECT_GT(text->GetTextHeight(), 0);
  EXPECT_GT(event->GetLyricWidth(0), 0);
  EXPECT_GT(event->GetLyricWidth(1), 0);
  EXPECT_EQ(measure.GetVerseCount(), 2);
}

// Program options kept in a settings file of a scratch folder of the
// test's own, forgotten when the test ends.
struct TScratchProgramOptions {
  explicit TScratchProgramOptions(const std::string& folder)
      : scratch(folder), store(scratch.dir / "settings.ini"), options(store) {
    RegisterProgramOptions(options);
    SetProgramOptions(&options);
  }
  ~TScratchProgramOptions() { SetProgramOptions(nullptr); }
  TScratchProgramOptions(const TScratchProgramOptions&) = delete;
  TScratchProgramOptions& operator=(const TScratchProgramOptions&) = delete;

  nv::test::TScratchFolder scratch;
  nv::CProfileStore store;
  IPropertiesOwner options;
};

// Transpose opens the sheet on the current part; OK makes one "Transpose"
// step whose undo gives the score from before, Cancel changes nothing.
TEST_F(ScoreViewTest, TransposeIsOneUndoableStep) {
  const TScratchProgramOptions options("score_view_options");
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(
      (fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-notes-530.vaz").string()));
  CNotevander4View view(document);
  view.resize(600, 500);
  view.OnInitialUpdate();
  bool enabled = false;
  ASSERT_TRUE(view.OnUpdateCommand(32851, enabled));
  EXPECT_TRUE(enabled);
  const nv::test::Bytes before = nv::test::SaveBytes(*document.GetScore());
  const int steps = document.GetUndoHistory().CountUndoSteps();
  for (const bool ok : {false, true}) {
    nv::test::WhenModal<CTransposeSheet>([ok](CTransposeSheet& sheet) {
      sheet.GetTypePage()->GetDlgItemAs<QAbstractButton>(1058)->click();  // Change Pitch
      sheet.GetTypePage()->SetDlgItemText(1152, "5");
      if (ok)
        sheet.accept();
      else
        sheet.reject();
    });
    EXPECT_TRUE(view.OnCommand(32851));
    EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + (ok ? 1 : 0)) << ok;
  }
  EXPECT_EQ(document.GetUndoHistory().GetNameList(nv::kUndoCommandId).front(), "Transpose");
  EXPECT_NE(nv::test::SaveBytes(*document.GetScore()), before);
  EXPECT_TRUE(view.OnCommand(nv::kUndoCommandId));
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*document.GetScore()), before), "");
}

// Transpose works on whole bars: a selection of one object becomes every
// object of its bar on its staff before the sheet opens.
TEST_F(ScoreViewTest, TransposeGrowsTheSelectionToItsWholeBars) {
  const TScratchProgramOptions options("score_view_options");
  CNotevander4Doc notes;
  ASSERT_TRUE(
      notes.OnOpenDocument((fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-notes-530.vaz").string()));
  CNotevander4View view(notes);
  view.resize(600, 500);
  view.OnInitialUpdate();
  CScoreEditContext& context = *view.GetEditContext();
  ASSERT_TRUE(context.EnsurePositionCurrent());
  EXPECT_FALSE(view.grab().isNull());  // the lines get their items
  // The first measure of the current line with two events: one of them
  // is marked.
  CMeasure* measure = nullptr;
  for (CMeasure* each = context.GetCurrentStaffLine()->GetFirstMeasure(); each && !measure;
       each = each->GetNextMeasure()) {
    int events = 0;
    for (CMeasureChunk* chunk : each->GetChunks())
      events += chunk->GetTag() == tags::kVerticalEvent;
    if (events >= 2) measure = each;
  }
  ASSERT_NE(measure, nullptr);
  std::vector<CMeasureChunk*> events;
  for (CMeasureChunk* chunk : measure->GetChunks())
    if (chunk->GetTag() == tags::kVerticalEvent) events.push_back(chunk);
  events[0]->Select();
  ASSERT_NE(context.RebuildSelection(false, true), nullptr);
  ASSERT_FALSE(events[1]->IsSelected());
  std::vector<CMeasure*> seen;
  bool secondSelected = false;
  nv::test::WhenModal<CTransposeSheet>([&](CTransposeSheet& sheet) {
    if (TListTriple* selection = context.GetSelection()) seen = selection->GetMeasures();
    secondSelected = events[1]->IsSelected();
    sheet.reject();
  });
  EXPECT_TRUE(view.OnCommand(32851));
  EXPECT_EQ(seen, std::vector<CMeasure*>{measure});
  EXPECT_TRUE(secondSelected);
  EXPECT_EQ(context.GetSelection(), nullptr) << "released after the sheet";
}

// Text Styles... edits the score's styles as one undoable step; Cancel
// leaves the score alone.
TEST_F(ScoreViewTest, TextStylesAreOneUndoableStep) {
  CNotevander4View view(document);
  view.resize(600, 500);
  view.OnInitialUpdate();
  bool enabled = false;
  ASSERT_TRUE(view.OnUpdateCommand(33212, enabled));
  EXPECT_TRUE(enabled);
  CScore& score = *document.GetScore();
  tagETextStyle extra;
  extra.SetName("Zz extra");
  score.GetTextStyles().Add(extra);
  const nv::test::Bytes before = nv::test::SaveBytes(score);
  const int steps = document.GetUndoHistory().CountUndoSteps();
  const auto previousBox = SetMessageBoxHandler([](const std::string&, unsigned) { return IDOK; });
  for (const bool ok : {false, true}) {
    // The extra style is deleted in the dialog.
    nv::test::WhenModal<CTextStylesDlg>([ok](CTextStylesDlg& dialog) {
      auto* list = dialog.GetDlgItemAs<QListWidget>(CTextStylesDlg::kStyleList);
      const QList<QListWidgetItem*> found = list->findItems("Zz extra", Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1);
      list->setCurrentItem(found.front());
      dialog.GetDlgItemAs<QAbstractButton>(CTextStylesDlg::kDeleteStyle)->click();
      if (ok)
        static_cast<QDialog&>(dialog).accept();
      else
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_TRUE(view.OnCommand(33212));
    EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + (ok ? 1 : 0)) << ok;
  }
  SetMessageBoxHandler(previousBox);
  EXPECT_EQ(document.GetUndoHistory().GetNameList(nv::kUndoCommandId).front(),
            "Change text styles");
  EXPECT_TRUE(view.OnCommand(nv::kUndoCommandId));
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score), before), "");
}

// Default Tempo shows the score's tempo and sets the one chosen as one
// undoable step; Cancel changes nothing.
// Default Tempo is the document's command: the view leaves it to the
// document, which asks through the Tempo dialog and writes one step.
TEST_F(ScoreViewTest, DefaultTempoIsOneUndoableStep) {
  CNotevander4View view(document);
  view.OnInitialUpdate();
  EXPECT_FALSE(view.OnCommand(32889));
  CScore& score = *document.GetScore();
  score.SetDefaultTempo(3, 0, 60);  // half = 60
  CAppShellUi shell;
  const int steps = document.GetUndoHistory().CountUndoSteps();
  for (const bool ok : {false, true}) {
    nv::test::WhenModal<CTempoDlg>([ok](CTempoDlg& dialog) {
      EXPECT_EQ(dialog.GetDlgItemText(1152), "60");
      EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(1136)->currentText(), "half");
      dialog.GetDlgItemAs<QComboBox>(1136)->setCurrentIndex(1);  // quarter: the speed kept
      if (ok)
        static_cast<QDialog&>(dialog).accept();
      else
        static_cast<QDialog&>(dialog).reject();
    });
    CScore::TDefaultTempo tempo = score.GetDefaultTempo();
    if (shell.AskTempo(tempo.noteValue, tempo.dotted, tempo.perMinute))
      score.SetDefaultTempoUndoable(*document.GetOperationManager(), tempo.noteValue, tempo.dotted,
                                    tempo.perMinute);
    EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + (ok ? 1 : 0)) << ok;
  }
  EXPECT_EQ(score.GetDefaultTempo(), (CScore::TDefaultTempo{4, 0, 120}));
  EXPECT_TRUE(view.OnCommand(nv::kUndoCommandId));
  EXPECT_EQ(score.GetDefaultTempo(), (CScore::TDefaultTempo{3, 0, 60}));
}

}  // namespace

namespace {

// Every hint the document sends.
struct HintRecorder : IDocumentView {
  void OnUpdate(IDocumentView*, int hint, void*) override { hints.push_back(hint); }
  std::vector<int> hints;
};

// Associate Image Files lists every page of the score; OK without a change
// writes nothing, yet the views hear that the page images may have changed.
TEST_F(ScoreViewTest, AssociateImagesWithoutAChangeWritesNothing) {
  CNotevander4View view(document);
  view.OnInitialUpdate();
  IPropertiesOwner program;
  RegisterProgramOptions(program);
  SetProgramOptions(&program);
  HintRecorder recorder;
  document.AddView(&recorder);
  document.SetModifiedFlag(false);
  int rows = -1;
  nv::test::WhenModal<CAssociateDlg>([&rows](CAssociateDlg& dialog) {
    rows = dialog.GetScorePageView()->topLevelItemCount();
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_TRUE(view.OnCommand(32814));
  document.RemoveView(&recorder);
  SetProgramOptions(nullptr);
  EXPECT_GE(rows, 1);
  EXPECT_FALSE(document.IsModified());
  EXPECT_EQ(recorder.hints, std::vector<int>{kHintPageImagesChanged});
}

}  // namespace
