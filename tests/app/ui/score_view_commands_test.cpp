#include "app/ui/score_view_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "app/notevander4_doc.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/scan_view_window.h"
#include "app/ui/score_print.h"
#include "app/ui/score_view.h"
#include "app/ui/status_bar.h"
#include "dialogs/ui/page_setup_dlg.h"
#include "dialogs/ui/system_manager_dlg.h"
#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "history/undo_history.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/edit_mode_bits.h"
#include "notation/palette_tools.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "platform/command_resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/main_wnd.h"
#include "render/page_breaking.h"
#include "render/page_renderer.h"
#include "support/dialog_shot.h"
#include "support/document_app.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"
#include "support/score_skeleton.h"

namespace {
namespace fs = std::filesystem;
using namespace nv::edit_mode;

// One part of three pages.
const fs::path kThreePages = fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-measures-530.vaz";

// The commands each menu must offer, as the view's command tables have
// them, each with a name and a tool tip (every other item of every menu is
// checked for its name with the resources).
TEST(ScoreMenus, HoldTheViewsCommandsAndEveryCommandHasAName) {
  struct TMenuCase {
    uint32_t menu;
    std::vector<uint32_t> commands;
  };
  const TMenuCase cases[] = {
      {nv::score_menu::kScoreMenu,
       {57643, 57644, 57635, 57634, 57637, 57639, 57632, 57642, 32945, 32819, 35025, 33212, 32939,
        32827, 32830, 32833, 32917, 32919, 32921, 32828, 32829, 32831, 906,   32853, 32947, 32892,
        32888, 33174, 149,   32851, 63545, 63546, 32776, 63547, 32901, 32936, 32837, 32900, 63502,
        35024, 57603, 57604, 32808, 32807, 32876, 904,   905,   903,   902,   32918, 32960, 63539,
        63540, 63541, 63542, 63543, 63544, 32814, 32815, 285,   286,   287,   288,   34109, 32818,
        57607, 34106, 32770, 32789, 115,   116,   117,   32980, 32981, 32982, 32983, 32988, 32989,
        32991, 32992, 33140, 33141, 33142, 33143, 33144, 33145, 33146, 33147, 16384}},
      {nv::score_menu::kContextMenu,
       {35025, 32945, 32819, 32939, 906, 32827, 32830, 32833, 32917, 32919, 32921, 33213, 33214,
        33215, 32876}},
  };
  for (const TMenuCase& entry : cases) {
    std::string error;
    const nv::TMenuTemplate* menu = nv::LoadMenuTemplate(entry.menu, &error);
    ASSERT_NE(menu, nullptr) << error;
    for (uint32_t command : entry.commands) {
      EXPECT_NE(menu->root.FindCommand(command), nullptr)
          << "menu " << entry.menu << " lacks " << command;
      const nv::TCommandText text = nv::LoadCommandText(command);
      EXPECT_FALSE(text.name.empty()) << "command " << command << " of menu " << entry.menu;
      EXPECT_FALSE(text.toolTip.empty()) << "command " << command << " of menu " << entry.menu;
    }
  }
  // The palettes' context menu is still the popup that holds the first
  // palette.
  const nv::TMenuTemplate* score = nv::LoadMenuTemplate(nv::score_menu::kScoreMenu);
  ASSERT_NE(score, nullptr);
  const nv::TMenuItem* palettes = score->root.FindPopupContaining(16384);
  ASSERT_NE(palettes, nullptr);
  EXPECT_NE(palettes->FindCommand(99), nullptr);
}

// While the text box types, only the clipboard keys of the key table
// reach the view as commands; every other key is the text box's.
TEST(ScoreMenus, TextBoxLetsOnlyTheClipboardKeysThrough) {
  struct TKeyCase {
    QKeyCombination keys;
    uint32_t command;
  };
  const TKeyCase cases[] = {
      {Qt::CTRL | Qt::Key_C, 57634},        {Qt::CTRL | Qt::Key_Insert, 57634},
      {Qt::CTRL | Qt::Key_X, 57635},        {Qt::SHIFT | Qt::Key_Delete, 57635},
      {Qt::CTRL | Qt::Key_V, 57637},        {Qt::SHIFT | Qt::Key_Insert, 57637},
      {Qt::CTRL | Qt::Key_R, 57639},        {Qt::CTRL | Qt::Key_Z, 0},
      {QKeyCombination(Qt::Key_Delete), 0}, {Qt::CTRL | Qt::Key_A, 0},
      {QKeyCombination(Qt::Key_C), 0},      {Qt::CTRL | Qt::SHIFT | Qt::Key_C, 0},
  };
  for (const TKeyCase& entry : cases)
    EXPECT_EQ(nv::score_menu::TextBoxAcceleratorCommand(entry.keys), entry.command)
        << QKeySequence(entry.keys).toString().toStdString();
}

TEST(ScoreMenus, RightClickOpensTheMenuOnlyWhereTheModeHasNoEdit) {
  constexpr int kTool = nv::kToolQuarterNote;
  struct TClickCase {
    uint32_t mode;
    int tool;
    bool menu;
  };
  const TClickCase cases[] = {
      {kProperties, 0, true},  {kProperties, kTool, true}, {kInsert, 0, true},
      {kInsert, kTool, false}, {kDeleteByGroup, 0, true},  {kDeleteByGroup, kTool, false},
      {kHand, 0, false},       {kSelect, 0, false},        {kInsert | kAutoBeaming, 0, true},
  };
  for (const TClickCase& entry : cases)
    EXPECT_EQ(nv::score_menu::ShowsContextMenu(entry.mode, entry.tool), entry.menu)
        << std::hex << entry.mode << " tool " << std::dec << entry.tool;
}

// A click on the recognised page's pane asks for the page setup; where no
// page setup runs, for the page image's information instead.
TEST(ScoreMenus, RecognisedPagePaneFallsBackToImageInformation) {
  nv::test::QtApp<QApplication>();
  struct TPaneCase {
    std::vector<uint32_t> runnable;
    std::vector<uint32_t> posted;
  };
  const TPaneCase cases[] = {
      {{32818, 32815}, {32818}},
      {{32815}, {32815}},
      {{}, {}},
  };
  for (const TPaneCase& entry : cases) {
    std::vector<uint32_t> posted;
    CNVStatusBar bar([&](uint32_t command) { posted.push_back(command); });
    bar.EnablePanesForKind(0x3F);
    bar.SetCommandCheck([&](uint32_t command) {
      return std::find(entry.runnable.begin(), entry.runnable.end(), command) !=
             entry.runnable.end();
    });
    bar.ClickPane(CNVStatusBar::kPaneRecognizedPage);
    EXPECT_EQ(posted, entry.posted) << entry.runnable.size();
  }
}

class ScoreViewCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nv::test::QtApp<QApplication>();
    layout::InstallPageLayout();
    ASSERT_TRUE(document.OnOpenDocument(kThreePages.string()));
    document.SetTitle("Three");
    savedMode = nv::ThePaletteSet().GetModeFlags();
  }
  void TearDown() override {
    nv::ThePaletteSet().SetModeFlags(~0u, savedMode);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The window shown with its one view ready.
  static CNotevander4View* ShowFrame(CEMFFrame& frame) {
    frame.resize(700, 600);
    frame.show();
    CNotevander4View* view = frame.GetPane(0);
    view->OnInitialUpdate();
    return view;
  }
  bool Enabled(CNotevander4View& view, uint32_t command) {
    bool enabled = false, checked = false;
    EXPECT_TRUE(view.OnUpdateViewCommand(command, enabled, checked)) << command;
    return enabled;
  }
  bool Checked(CNotevander4View& view, uint32_t command) {
    bool enabled = false, checked = false;
    EXPECT_TRUE(view.OnUpdateViewCommand(command, enabled, checked)) << command;
    return checked;
  }

  CNotevander4Doc document;
  uint32_t savedMode = 0;
};

// Each option command sets its option, and the menu marks exactly the item
// of the option's value.
// The System Manager, Staff Spacing and Part Linking items are enabled with
// a score and open their dialogs over the current system; Cancel changes
// nothing.
TEST_F(ScoreViewCommandsTest, ThePerSystemDialogsOpenFromTheirMenuItems) {
  IPropertiesOwner program;
  RegisterProgramOptions(program);
  IPropertiesOwner* previous = GetProgramOptions();
  SetProgramOptions(&program);
  CNotevander4View view(document);
  view.resize(500, 400);
  view.OnInitialUpdate();
  const int steps = document.GetUndoHistory().CountUndoSteps();
  const std::pair<uint32_t, uint32_t> commands[] = {{32819, 141}, {35025, 312}, {32939, 183}};
  for (const auto& [command, dialog] : commands) {
    SCOPED_TRACE(command);
    bool enabled = false, checked = false;
    ASSERT_TRUE(view.OnUpdateViewCommand(command, enabled, checked));
    EXPECT_TRUE(enabled);
    uint32_t shown = 0;
    nv::test::WhenModal<CDialog>([&shown](CDialog& window) {
      shown = window.GetTemplateId();
      static_cast<QDialog&>(window).reject();
    });
    EXPECT_TRUE(view.OnViewCommand(command));
    EXPECT_EQ(shown, dialog);
  }
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps);
  SetProgramOptions(previous);
}

TEST_F(ScoreViewCommandsTest, OptionCommandsSetTheirOptionAndMarkTheirItem) {
  CNotevander4View view(document);
  view.resize(500, 400);
  view.OnInitialUpdate();
  struct TOptionCase {
    uint32_t command;
    int32_t option;
    int32_t value;
    std::vector<uint32_t> group;  // the items marked by the option's value
  };
  const TOptionCase cases[] = {
      {63541, nv::opt::kPartNames, 2, {63539, 63540, 63541, 63542}},
      {63539, nv::opt::kPartNames, 0, {63539, 63540, 63541, 63542}},
      {63544, nv::opt::kLyricAppearance, 1, {63543, 63544}},
      {63543, nv::opt::kLyricAppearance, 0, {63543, 63544}},
  };
  for (const TOptionCase& entry : cases) {
    SCOPED_TRACE(entry.command);
    ASSERT_TRUE(view.OnCommand(entry.command));
    EXPECT_EQ(document.GetPrefInt(entry.option), entry.value);
    for (uint32_t item : entry.group) EXPECT_EQ(Checked(view, item), item == entry.command) << item;
  }
  // The flips go there and back.
  const std::pair<uint32_t, std::function<bool()>> flips[] = {
      {32960, [&] { return document.GetPrefBool(nv::opt::kDisplayRhythmicErrors); }},
      {32770, [&] { return document.GetPrefInt(nv::opt::kLockToTimeSignature) == 1; }},
  };
  for (const auto& [command, isOn] : flips) {
    SCOPED_TRACE(command);
    const bool before = isOn();
    ASSERT_TRUE(view.OnCommand(command));
    EXPECT_EQ(isOn(), !before);
    EXPECT_EQ(Checked(view, command), !before);
    ASSERT_TRUE(view.OnCommand(command));
    EXPECT_EQ(isOn(), before);
  }
  // The view modes are one radio group over the score's mode.
  const uint32_t modes[] = {904, 905, 903, 902};
  for (int mode = 3; mode >= 0; --mode) {
    ASSERT_TRUE(view.OnCommand(modes[mode]));
    EXPECT_EQ(document.GetScore()->GetViewMode(), mode);
    for (int other = 0; other < 4; ++other) EXPECT_EQ(Checked(view, modes[other]), other == mode);
  }
}

// Paste arms the next click; Paste Replace after it leaves only the
// replacing paste armed, and the other modes are cleared by either.
TEST_F(ScoreViewCommandsTest, PasteThenPasteReplaceLeavesOnlyTheReplaceArmed) {
  CNotevander4View view(document);
  view.OnInitialUpdate();
  nv::CPaletteSet& palettes = nv::ThePaletteSet();
  palettes.SetModeFlags(kModeMask, kInsert);
  ASSERT_TRUE(view.OnCommand(57637));
  EXPECT_EQ(palettes.GetModeFlags() & kModeMask, kPasteInsert);
  ASSERT_TRUE(view.OnCommand(57639));
  EXPECT_EQ(palettes.GetModeFlags() & kModeMask, kPasteReplace);
  // The voice and the colouring commands.
  ASSERT_TRUE(view.OnCommand(302));
  EXPECT_TRUE(Checked(view, 302));
  EXPECT_FALSE(Checked(view, 300));
}

// Drawn on a device of 600 x 300 dpi a page comes out as on a 300-dpi
// device: the scale follows the coarser resolution.
TEST_F(ScoreViewCommandsTest, UnequalResolutionsPrintAtTheCoarserOnesScale) {
  EXPECT_DOUBLE_EQ(nv::print::PrintPainterScale(600, 300), 300 * 97.0 / 9144);
  EXPECT_DOUBLE_EQ(nv::print::PrintPainterScale(300, 600), 300 * 97.0 / 9144);
  CScore& score = *document.GetScore();
  const std::vector<nv::print::TPrintPage> pages = nv::print::CollectPrintPages(score);
  ASSERT_EQ(pages.size(), 3u);
  const auto print = [&](int dpiX, int dpiY) {
    // A third of a page is enough to compare.
    QImage sheet(900, 1200, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    sheet.setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
    sheet.setDotsPerMeterY(static_cast<int>(std::lround(dpiY / 0.0254)));
    QPainter painter(&sheet);
    EXPECT_TRUE(
        nv::print::PrintPage(score, pages[0], painter, nv::print::PrintPainterScale(sheet)));
    return sheet;
  };
  const QImage unequal = print(600, 300);
  const QImage coarse = print(300, 300);
  const QImage fine = print(600, 600);
  EXPECT_EQ(unequal.convertToFormat(QImage::Format_RGB32).copy(),
            coarse.convertToFormat(QImage::Format_RGB32).copy());
  EXPECT_NE(coarse, fine);
}

// Page sizes and count of a PDF, from pdfinfo.
struct TPdfInfo {
  int pages = 0;
  std::vector<std::pair<double, double>> sizes;  // points
};
TPdfInfo ReadPdfInfo(const fs::path& pdf) {
  TPdfInfo info;
  const std::string command = "pdfinfo -f 1 -l 99 '" + pdf.string() + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return info;
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  ::pclose(pipe);
  std::smatch match;
  if (std::regex_search(text, match, std::regex("Pages:\\s+(\\d+)")))
    info.pages = std::stoi(match[1]);
  const std::regex size("Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), size); it != std::sregex_iterator();
       ++it)
    info.sizes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return info;
}

// Save as PDF writes every page, each sheet of its page's format; a file
// that cannot be written is reported under its name and nothing is left
// half written.
TEST_F(ScoreViewCommandsTest, PdfHoldsEveryPageAtItsFormatAndAFailureLeavesTheTarget) {
  const fs::path folder = fs::temp_directory_path() / ("score_pdf_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  CScore& score = *document.GetScore();
  const fs::path pdf = folder / "Three.pdf";
  std::string error;
  ASSERT_TRUE(nv::print::WriteScorePdf(score, pdf.string(), &error)) << error;
  const TPdfInfo info = ReadPdfInfo(pdf);
  ASSERT_EQ(info.pages, 3);
  ASSERT_EQ(info.sizes.size(), 3u);
  const std::vector<nv::print::TPrintPage> pages = nv::print::CollectPrintPages(score);
  for (size_t i = 0; i < pages.size(); ++i) {
    const CSize units = render::GetPageSize(score, pages[i].part, pages[i].page);
    EXPECT_NEAR(info.sizes[i].first, units.cx / 360.0 / 25.4 * 72, 1.0) << "page " << i + 1;
    EXPECT_NEAR(info.sizes[i].second, units.cy / 360.0 / 25.4 * 72, 1.0) << "page " << i + 1;
  }
  // Beneath a file instead of a folder nothing can be written.
  const fs::path blocker = folder / "file";
  std::ofstream(blocker) << "x";
  const fs::path unwritable = blocker / "Three.pdf";
  error.clear();
  EXPECT_FALSE(nv::print::WriteScorePdf(score, unwritable.string(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_NE(nv::print::PdfFailureMessage(unwritable.string(), error).find(unwritable.string()),
            std::string::npos);
  // A score without pages leaves an earlier file as it was.
  CNotevander4Doc empty;
  empty.SetScore(std::make_unique<CScore>());
  const fs::path kept = folder / "kept.pdf";
  std::ofstream(kept) << "earlier";
  EXPECT_FALSE(nv::print::WriteScorePdf(*empty.GetScore(), kept.string(), &error));
  std::ifstream in(kept);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "earlier");
  fs::remove_all(folder);
}

// The preview entered from a split window shows the pages at 50 %,
// horizontally, with the Hand; closing it puts back the split at its
// height, the zoom, the view mode, the edit mode and the scroll position.
TEST_F(ScoreViewCommandsTest, PreviewFromASplitWindowRestoresItOnClose) {
  CEMFFrame frame(document);
  CNotevander4View* view = ShowFrame(frame);
  ASSERT_TRUE(frame.SplitRow(180));
  const int height = frame.GetRowHeight(0);
  ASSERT_GT(height, 0);
  ASSERT_EQ(frame.GetScoreView(), view);
  ASSERT_TRUE(view->OnCommand(40280));  // 200 %
  ASSERT_TRUE(view->OnCommand(905));    // vertical
  view->ScrollTo(40, 300);
  const double zoom = view->GetZoom();
  const CPoint scroll = view->GetScrollPosition();
  nv::ThePaletteSet().SetModeFlags(kModeMask, kDeleteByGroup);
  const uint32_t mode = nv::ThePaletteSet().GetModeFlags();

  ASSERT_TRUE(view->OnCommand(34109));
  EXPECT_TRUE(view->IsPrintPreviewOn());
  EXPECT_FALSE(Enabled(*view, 34109));
  EXPECT_FALSE(Enabled(*view, 902));
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(frame.GetRowCount(), 1);
  EXPECT_NEAR(view->GetZoomPercent(), 50.0, 0.5);
  EXPECT_EQ(document.GetScore()->GetViewMode(), 0);
  EXPECT_EQ(nv::ThePaletteSet().GetModeFlags(), kHand);

  ASSERT_TRUE(view->OnCommand(33199));
  EXPECT_FALSE(view->IsPrintPreviewOn());
  ASSERT_EQ(frame.GetRowCount(), 2);
  EXPECT_EQ(frame.GetScoreView(), view);
  EXPECT_EQ(frame.GetRowHeight(0), height);
  EXPECT_DOUBLE_EQ(view->GetZoom(), zoom);
  EXPECT_EQ(document.GetScore()->GetViewMode(), 1);
  EXPECT_EQ(nv::ThePaletteSet().GetModeFlags(), mode);
  EXPECT_EQ(view->GetScrollPosition().x, scroll.x);
  EXPECT_EQ(view->GetScrollPosition().y, scroll.y);
  EXPECT_TRUE(Enabled(*view, 34109));
  EXPECT_TRUE(Enabled(*view, 902));
}

// The Scan View window and the image pane take turns: showing the window
// removes the pane, hiding it splits the window again; a zoom command
// shows the window at that zoom.
TEST_F(ScoreViewCommandsTest, ScanViewWindowAndImagePaneTakeTurns) {
  CEMFFrame frame(document);
  ShowFrame(frame);
  CZoomWnd& scan = CZoomWnd::Get();
  scan.hide();
  ASSERT_TRUE(frame.SplitRow(200));
  struct TScanStep {
    uint32_t command;
    bool visible;
    int rows;
    uint32_t checkedZoom;  // 0: not looked at
  };
  const TScanStep steps[] = {
      {288, true, 1, 0},   {288, false, 2, 0},   {287, true, 1, 287},
      {285, true, 1, 285}, {288, false, 2, 285},
  };
  for (const TScanStep& step : steps) {
    SCOPED_TRACE(step.command);
    ASSERT_TRUE(frame.GetScoreView()->OnCommand(step.command));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(scan.isVisible(), step.visible);
    EXPECT_EQ(frame.GetRowCount(), step.rows);
    EXPECT_EQ(Checked(*frame.GetScoreView(), 288), step.visible);
    for (uint32_t zoom : {285u, 286u, 287u})
      if (step.checkedZoom != 0)
        EXPECT_EQ(Checked(*frame.GetScoreView(), zoom), zoom == step.checkedZoom) << zoom;
  }
  scan.hide();
}

// Closing the Scan View window by its own close box goes through the score
// view it serves, as the view's Show/Hide command does: the page image gets
// its pane back. Without a score view the window only hides.
TEST_F(ScoreViewCommandsTest, ClosingTheScanViewWindowGivesThePageImageItsPaneBack) {
  CZoomWnd& scan = CZoomWnd::Get();
  {
    CEMFFrame frame(document);
    ShowFrame(frame);
    scan.hide();
    ASSERT_TRUE(frame.SplitRow(200));
    ASSERT_TRUE(frame.GetScoreView()->OnCommand(288));
    ASSERT_TRUE(scan.isVisible());
    ASSERT_EQ(frame.GetRowCount(), 1);
    // The view the mouse moved over last is the one the window serves.
    scan.GetState().MoveToFront(frame.GetScoreView());

    EXPECT_FALSE(scan.close());
    // The view answers the request once the event loop delivers it.
    QApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(scan.isVisible());
    EXPECT_EQ(frame.GetRowCount(), 2);
    EXPECT_FALSE(Checked(*frame.GetScoreView(), 288));
  }
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (scan.GetState().CountClients() == 0) {
    scan.show();
    EXPECT_FALSE(scan.close());
    EXPECT_FALSE(scan.isVisible());
  }
  scan.hide();
}

// Page Setup runs inside the preview: Apply keeps the preview for another
// look, OK leaves it and the window is as before.
TEST_F(ScoreViewCommandsTest, PageSetupStaysInThePreviewAfterApplyAndLeavesItOnOk) {
  CNotevander4View view(document);
  view.resize(600, 500);
  view.show();
  view.OnInitialUpdate();
  const double zoom = view.GetZoom();
  const auto press = [&](int button) {
    QTimer::singleShot(0, &view, [button] {
      auto* dialog = dynamic_cast<CDialogDocumentPageSetup*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->GetDlgItemAs<QPushButton>(button)->click();
    });
    EXPECT_TRUE(view.OnCommand(32818));
  };
  constexpr int kApplyButton = 3;
  CZoomWnd& scan = CZoomWnd::Get();
  scan.hide();
  const bool recognised = document.GetScore()->GetParam(0) != 0;
  press(kApplyButton);
  EXPECT_TRUE(view.IsPrintPreviewOn());
  EXPECT_NEAR(view.GetZoomPercent(), 50.0, 0.5);
  press(IDOK);
  EXPECT_FALSE(view.IsPrintPreviewOn());
  EXPECT_DOUBLE_EQ(view.GetZoom(), zoom);
  // From inside a preview entered before, closing still gives back the
  // window from before that preview, not the preview's 50 %.
  ASSERT_TRUE(view.OnCommand(40280));
  const double doubled = view.GetZoom();
  ASSERT_TRUE(view.OnCommand(34109));
  press(kApplyButton);
  press(IDOK);
  EXPECT_FALSE(view.IsPrintPreviewOn());
  EXPECT_DOUBLE_EQ(view.GetZoom(), doubled);
  // A page setup gives up the recognised layout; the Scan View window then
  // shows the scanned page the layout no longer follows.
  EXPECT_EQ(document.GetScore()->GetParam(0), 0);
  EXPECT_EQ(scan.isVisible(), recognised);
  scan.hide();
}

// The preview shows its own tool bar in place of the main window's bars;
// closing it, or a Page Setup finished with OK, gives back the score
// window's bars, and Reset Tools and Palettes (F1) keeps them.
TEST_F(ScoreViewCommandsTest, ClosingThePreviewGivesBackTheScoreWindowsBars) {
  auto main = std::make_unique<CMainFrame>();
  AfxSetMainWnd(main.get());
  main->resize(1100, 800);
  main->show();
  CEMFFrame* window = main->OpenScoreWindow(document);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  CNotevander4View* view = window->GetScoreView();
  ASSERT_NE(view, nullptr);
  const auto shown = [&](nv::MainBar bar) {
    QToolBar* toolBar = main->GetBar(bar);
    return toolBar && !toolBar->isHidden();
  };
  const auto expectScoreBars = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(main->GetLayouts().GetCurrentKind(), nv::kLayoutScore);
    for (nv::MainBar bar : {nv::kBarMain, nv::kBarVaz, nv::kBarNavigator})
      EXPECT_TRUE(shown(bar)) << bar;
    EXPECT_FALSE(shown(nv::kBarPrintPreview));
  };
  expectScoreBars("the score window");
  constexpr uint32_t kResetToolsAndPalettes = 32928;
  const auto press = [&](int button) {
    QTimer::singleShot(0, view, [button] {
      auto* dialog = dynamic_cast<CDialogDocumentPageSetup*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->GetDlgItemAs<QPushButton>(button)->click();
    });
    EXPECT_TRUE(view->OnCommand(32818));
  };
  struct TLeave {
    const char* how;
    std::function<void()> enterAndLeave;
  };
  const TLeave ways[] = {
      {"Close of the preview",
       [&] {
         ASSERT_TRUE(view->OnCommand(34109));
         EXPECT_EQ(main->GetLayouts().GetCurrentKind(), nv::kLayoutPrintPreview);
         EXPECT_TRUE(shown(nv::kBarPrintPreview));
         EXPECT_FALSE(shown(nv::kBarMain));
         EXPECT_FALSE(shown(nv::kBarVaz));
         ASSERT_TRUE(view->OnCommand(33199));
       }},
      {"Page Setup with OK", [&] { press(IDOK); }},
  };
  for (const TLeave& way : ways) {
    way.enterAndLeave();
    EXPECT_FALSE(view->IsPrintPreviewOn());
    expectScoreBars(way.how);
    main->OnCommand(kResetToolsAndPalettes);
    expectScoreBars("F1");
  }
  main->CloseWindowsOf(document);
  AfxSetMainWnd(nullptr);
  // The page setup gave up a recognised layout, so closing the preview
  // showed the Scan View window; it is put away for the tests after.
  CZoomWnd::Get().hide();
}

// The main window shows the score window's menus while a score window is
// active and its own otherwise; the score menus' items take their states
// from the view. With NV_DIALOG_SHOTS naming a folder the Edit menu is
// photographed dropped down (under a real X server).
TEST_F(ScoreViewCommandsTest, MainWindowShowsTheScoreMenusWhileAScoreWindowIsActive) {
  auto main = std::make_unique<CMainFrame>();
  AfxSetMainWnd(main.get());
  main->resize(1100, 800);
  main->show();
  const auto shownMenus = [&] {
    QStringList titles;
    for (QAction* action : main->menuBar()->actions())
      if (action->isVisible()) titles.push_back(action->text());
    return titles;
  };
  EXPECT_FALSE(shownMenus().contains("&Edit"));
  EXPECT_TRUE(shownMenus().contains("&Midi"));
  CEMFFrame* window = main->OpenScoreWindow(document);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  const QStringList scoreMenus = shownMenus();
  EXPECT_EQ(scoreMenus, QStringList({"&File", "&Edit", "&View", "&Playback", "&Window", "&Help"}));
  QMenu* edit = nullptr;
  for (QAction* action : main->menuBar()->actions())
    if (action->isVisible() && action->text() == "&Edit") edit = action->menu();
  ASSERT_NE(edit, nullptr);
  // Before it shows, the items follow the view: Undo off on an unchanged
  // document, Paste on.
  emit edit->aboutToShow();
  for (QAction* action : edit->actions()) {
    if (!action->data().isValid()) continue;
    if (action->data().toUInt() == 57643) EXPECT_FALSE(action->isEnabled());
    if (action->data().toUInt() == 57637) EXPECT_TRUE(action->isEnabled());
  }
  if (const char* shots = std::getenv("NV_DIALOG_SHOTS"); shots && *shots) {
    main->OnCommand(nv::kToolQuarterNote);
    edit->popup(main->menuBar()->mapToGlobal(
        main->menuBar()->actionGeometry(edit->menuAction()).bottomLeft()));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    shot.save(QString::fromUtf8(shots) + "/score-window-edit-menu.png");
    edit->hide();
  }
  main->CloseWindowsOf(document);
  EXPECT_FALSE(shownMenus().contains("&Edit"));
  AfxSetMainWnd(nullptr);
}

// A right click the editor does not take opens the context menu, wherever
// it is: on a staff or on the empty page, in Properties mode and in Insert
// mode without a tool; with a tool the click is the editor's. The menu's
// items take their states from the view, and a command chosen in it runs;
// the menu's actions are gone with it.
TEST_F(ScoreViewCommandsTest, ARightClickTheEditorDoesNotTakeOpensTheContextMenu) {
  auto main = std::make_unique<CMainFrame>();
  AfxSetMainWnd(main.get());
  main->resize(1100, 800);
  main->show();
  CEMFFrame* window = main->OpenScoreWindow(document);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  CNotevander4View* view = window->GetScoreView();
  CScoreEditContext* context = view->GetEditContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(context->EnsurePositionCurrent());
  const CRect staff = context->GetStaffLineRect(context->GetCurrentStaffLine());
  const CPoint scroll = view->GetScrollPosition();
  const QPoint onStaff(staff.left + 40 - scroll.x, (staff.top + staff.bottom) / 2 - scroll.y);
  const QPoint onEmptyPage(staff.left + 40 - scroll.x, staff.top - 200 - scroll.y);
  // Opens the menu as the window system does after a right press, and
  // answers its items; once up, the menu is closed, or the Go To item
  // chosen.
  const auto rightClick = [&](QPoint at, bool chooseGoTo = false) {
    QStringList items;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          if (!menu) return;
          nv::test::SaveShot(*menu, "score-context-menu.png");
          QAction* goTo = nullptr;
          for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            items.push_back(action->text());
            if (action->data().toUInt() == 32876) goTo = action;
          }
          if (chooseGoTo && goTo) goTo->trigger();
          menu->close();
        },
        Qt::QueuedConnection);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    QApplication::processEvents();
    return items;
  };
  nv::CPaletteSet& palettes = nv::ThePaletteSet();
  palettes.ClearSelection(true);
  struct Case {
    const char* name;
    uint32_t mode;
    int tool;
    QPoint at;
    bool menu;
  };
  const Case cases[] = {
      {"properties, on a staff", kProperties, 0, onStaff, true},
      {"properties, on the empty page", kProperties, 0, onEmptyPage, true},
      {"insert without a tool", kInsert, 0, onStaff, true},
      {"insert with a tool", kInsert, nv::kToolQuarterNote, onStaff, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    palettes.ClearSelection(true);
    palettes.SetModeFlags(kModeMask, c.mode);
    if (c.tool) palettes.SelectTool(c.tool);
    const QStringList items = rightClick(c.at);
    if (c.menu) {
      EXPECT_TRUE(items.contains("Add empty pages...")) << items.join("|").toStdString();
      EXPECT_TRUE(items.contains("Line/Staff Spacing")) << items.join("|").toStdString();
    } else {
      EXPECT_TRUE(items.isEmpty()) << items.join("|").toStdString();
    }
  }
  // Chosen, an item runs its command: Go To opens its dialog.
  palettes.ClearSelection(true);
  palettes.SetModeFlags(kModeMask, kProperties);
  bool goToShown = false;
  nv::test::WhenModal<QDialog>([&](QDialog& dialog) {
    goToShown = true;
    dialog.reject();
  });
  EXPECT_FALSE(rightClick(onStaff, true).isEmpty());
  EXPECT_TRUE(goToShown);
  // The window keeps no action of the menus that went (the Ossia items are
  // the context menu's alone).
  EXPECT_EQ(main->FindAction(33213), nullptr);
  main->CloseWindowsOf(document);
  AfxSetMainWnd(nullptr);
}

// Pictures for review, taken only when NV_DIALOG_SHOTS names a folder and
// a real X server runs: the main window with a score open, its palettes
// and rulers, a band's selection, the insert guide under the pointer and
// the View menu dropped down; the context menu; the print preview.
TEST_F(ScoreViewCommandsTest, ScoreWindowPicturesForReview) {
  const char* shots = std::getenv("NV_DIALOG_SHOTS");
  if (!shots || !*shots || QGuiApplication::platformName() == "offscreen")
    GTEST_SKIP() << "pictures only for review under an X server";
  const QString folder = QString::fromUtf8(shots);
  const auto settle = [] {
    for (int i = 0; i < 30; ++i) QApplication::processEvents();
  };
  const auto grabScreen = [&](const char* name) {
    settle();
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name);
  };
  auto main = std::make_unique<CMainFrame>();
  AfxSetMainWnd(main.get());
  main->resize(1200, 860);
  main->show();
  CEMFFrame* window = main->OpenScoreWindow(document);
  ASSERT_NE(window, nullptr);
  settle();
  CNotevander4View* view = window->GetScoreView();
  ASSERT_NE(view, nullptr);
  CScoreEditContext* context = view->GetEditContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(context->EnsurePositionCurrent());
  const CRect staff = context->GetStaffLineRect(context->GetCurrentStaffLine());
  const auto inViewport = [&](int x, int y) {
    const CPoint scroll = view->GetScrollPosition();
    return QPointF(x - scroll.x, y - scroll.y);
  };
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button,
                        Qt::MouseButtons held) {
    QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
  };
  // A band over the first bars in Select mode.
  nv::ThePaletteSet().SetModeFlags(kModeMask, kSelect);
  nv::ThePaletteSet().ClearSelection(true);
  send(QEvent::MouseButtonPress, inViewport(staff.left + 5, staff.top - 20), Qt::LeftButton,
       Qt::LeftButton);
  send(QEvent::MouseMove, inViewport(staff.left + staff.Width() / 3, staff.bottom + 20),
       Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, inViewport(staff.left + staff.Width() / 3, staff.bottom + 20),
       Qt::LeftButton, Qt::NoButton);
  // The quarter note tool, the pointer over the staff's upper half.
  main->OnCommand(nv::kToolQuarterNote);
  send(QEvent::MouseMove, inViewport(staff.left + staff.Width() * 2 / 3, staff.top + 3),
       Qt::NoButton, Qt::NoButton);
  view->viewport()->update();
  grabScreen("score-window.png");
  QMenu* menu = nullptr;
  for (QAction* action : main->menuBar()->actions())
    if (action->isVisible() && action->text() == "&View") menu = action->menu();
  ASSERT_NE(menu, nullptr);
  menu->popup(main->menuBar()->mapToGlobal(
      main->menuBar()->actionGeometry(menu->menuAction()).bottomLeft()));
  grabScreen("score-window-view-menu.png");
  menu->hide();
  // The context menu of Properties mode.
  nv::ThePaletteSet().ClearSelection(true);
  nv::ThePaletteSet().SetModeFlags(kModeMask, kProperties);
  QTimer::singleShot(300, [&] {
    grabScreen("score-window-context-menu.png");
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  const QPoint logical(staff.left + 40, staff.top + 10);
  const QPointF at = inViewport(logical.x(), logical.y());
  EXPECT_TRUE(view->OnContextClick(logical, view->viewport()->mapToGlobal(at).toPoint()));
  view->EnterPrintPreview();
  grabScreen("score-window-print-preview.png");
  view->ClosePrintPreview();
  main->CloseWindowsOf(document);
  AfxSetMainWnd(nullptr);
}

// "Apply to New" of the System Manager opened from the score window: the
// application opens a second document, a copy of the current part with the
// score's instrument templates, which the dialog fills as one step of the
// new document's own history; the first document stays as it was.
struct SystemManagerNewDocumentTest : nv::test::DocumentAppTest {
  SystemManagerNewDocumentTest() : DocumentAppTest("system_manager_new_document") {
    nv::test::QtApp<QApplication>();
    layout::InstallPageLayout();
  }
};

TEST_F(SystemManagerNewDocumentTest, ApplyToNewOpensASecondDocument) {
  CNotevander4Doc document;
  ASSERT_TRUE(document.OnOpenDocument(kThreePages.string()));
  CScore& source = *document.GetScore();
  const nv::test::Bytes before = nv::test::SaveBytes(source);
  CNotevander4View view(document);
  view.resize(500, 400);
  view.OnInitialUpdate();
  shell_.events.clear();
  nv::test::WhenModal<CEMFSystemDlg>([](CEMFSystemDlg& dialog) {
    EXPECT_FALSE(dialog.GetDlgItem(1027)->isEnabled());   // nothing to apply yet
    dialog.GetDlgItemAs<QAbstractButton>(1041)->click();  // the second staff out
    dialog.GetDlgItemAs<QAbstractButton>(1052)->click();  // "Visibility"
    ASSERT_TRUE(dialog.GetDlgItem(1027)->isEnabled());
    dialog.GetDlgItemAs<QAbstractButton>(1027)->click();
  });
  EXPECT_TRUE(view.OnViewCommand(32819));
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(source), before), "");
  ASSERT_EQ(ScoreTemplate().GetDocuments().size(), 1u);
  auto* copy = dynamic_cast<CNotevander4Doc*>(ScoreTemplate().GetDocuments().front().get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::count(shell_.events.begin(), shell_.events.end(), "opened "), 1);
  ASSERT_EQ(copy->GetScore()->GetPartCount(), 1);
  EXPECT_EQ(copy->GetScore()->GetInstrumentTable().GetCount(),
            source.GetInstrumentTable().GetCount());
  const CSystemManager& bars = *copy->GetScore()->GetParts()[0]->GetSystemManager();
  EXPECT_EQ(bars.GetStaffCount(), 1);
  EXPECT_EQ(bars.GetSystem(0)->GetParam(CSystem::kParamSystemSpacing), 914);
  EXPECT_EQ(copy->GetUndoHistory().CountUndoSteps(), 1);
  EXPECT_EQ(copy->GetUndoHistory().GetNameList(nv::kUndoCommandId).front(),
            "System manager changes");

  // The new document's own System Manager, for review.
  CNotevander4View copyView(*copy);
  copyView.resize(500, 400);
  copyView.OnInitialUpdate();
  nv::test::WhenModal<CEMFSystemDlg>([](CEMFSystemDlg& dialog) {
    nv::test::SaveShot(dialog, "system_manager_after_apply_to_new.png");
    static_cast<QDialog&>(dialog).reject();
  });
  EXPECT_TRUE(copyView.OnViewCommand(32819));
  EXPECT_EQ(ScoreTemplate().GetDocuments().size(), 1u);
}

// A part whose score belongs to no score window's document cannot be
// copied: the user hears why and no document is left behind.
TEST_F(SystemManagerNewDocumentTest, ACopyThatCannotBeMadeIsReported) {
  nv::test::CTestDocument loose;
  loose.SetScore(std::make_unique<CScore>());
  CPart* part = nv::test::AddPart(*loose.GetScore(), 1, 2);
  COperationManager* manager = nullptr;
  CPart* first = nullptr;
  EXPECT_FALSE(app_.MakeDocumentFromPart(*part, manager, first));
  EXPECT_EQ(manager, nullptr);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(messages_, std::vector<std::string>{"Failed to create empty document."});
  EXPECT_TRUE(ScoreTemplate().GetDocuments().empty());
}

}  // namespace
