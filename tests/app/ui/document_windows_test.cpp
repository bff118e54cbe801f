// The document windows as a user meets them: where new and cascaded windows
// go, Ctrl+wheel zooming about the pointer, Ctrl+Home and Ctrl+End, the
// status panes under the pointer, and (in the real program) files of the
// command line (an image file and MIDI files among them), and captions
// after Save As.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "app/notevander4_doc.h"
#include "app/scroll_zoom.h"
#include "app/ui/child_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/score_view.h"
#include "app/ui/status_bar.h"
#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "platform/file_io.h"
#include "platform/profile_store.h"
#include "platform/ui/main_wnd.h"
#include "render/page_breaking.h"
#include "support/program_process.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two parts: strings and drums.
const fs::path kTwoParts = fs::path(NV_TEST_DATA_DIR) / "vaz" / "golden-staves-530.vaz";

class DocumentWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nv::test::QtApp<QApplication>();
    layout::InstallPageLayout();
    ASSERT_TRUE(first.OnOpenDocument(kTwoParts.string()));
    ASSERT_TRUE(second.OnOpenDocument(kTwoParts.string()));
    first.SetTitle("First");
    second.SetTitle("Second");
  }
  void TearDown() override { AfxSetMainWnd(nullptr); }

  // The program's main window of that size, shown.
  static std::unique_ptr<CMainFrame> ShownMainFrame(int width, int height) {
    auto frame = std::make_unique<CMainFrame>();
    AfxSetMainWnd(frame.get());
    frame->resize(width, height);
    frame->show();
    return frame;
  }

  // The document point under a viewport point.
  static QPointF DocumentPointAt(const CNotevander4View& view, QPoint at) {
    const CPoint scroll = view.GetScrollPosition();
    return {(scroll.x + at.x()) * 100.0 / view.GetZoom(),
            (scroll.y + at.y()) * 100.0 / view.GetZoom()};
  }

  CNotevander4Doc first;
  CNotevander4Doc second;
};

TEST_F(DocumentWindowsTest, CtrlWheelKeepsThePointUnderThePointer) {
  CNotevander4View view(first);
  view.resize(600, 500);
  view.show();
  view.OnInitialUpdate();
  ASSERT_TRUE(view.OnCommand(40280));  // 200 %
  struct Case {
    QPoint at;
    bool in;
  };
  const Case cases[] = {
      {{100, 80}, true},  {{450, 300}, true}, {{300, 240}, false},
      {{20, 400}, false}, {{500, 60}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()) +
                 (c.in ? " in" : " out"));
    view.ScrollTo(view.GetScrollLimit(0) / 2, view.GetScrollLimit(1) / 2);
    const QPointF before = DocumentPointAt(view, c.at);
    const double zoom = view.GetZoom();
    QWheelEvent wheel(QPointF(c.at), QPointF(view.viewport()->mapToGlobal(c.at)), QPoint(),
                      QPoint(0, c.in ? 120 : -120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_NEAR(view.GetZoom(), zoom * (c.in ? nv::kZoomInStep : nv::kZoomOutStep), 1e-12);
    // Within the scroll range the point stays within a pixel.
    const CPoint scroll = view.GetScrollPosition();
    ASSERT_GT(scroll.x, 0);
    ASSERT_GT(scroll.y, 0);
    ASSERT_LT(scroll.x, view.GetScrollLimit(0));
    ASSERT_LT(scroll.y, view.GetScrollLimit(1));
    const QPointF after = DocumentPointAt(view, c.at);
    const double pixel = 100.0 / view.GetZoom();
    EXPECT_NEAR(after.x(), before.x(), pixel);
    EXPECT_NEAR(after.y(), before.y(), pixel);
  }
}

TEST_F(DocumentWindowsTest, CtrlEndGoesToTheEndAndCtrlHomeToTheStart) {
  CNotevander4View view(first);
  view.resize(600, 500);
  view.show();
  view.OnInitialUpdate();
  ASSERT_TRUE(view.OnCommand(40280));
  view.ScrollTo(view.GetScrollLimit(0) / 2, 0);
  ASSERT_GT(view.GetScrollLimit(1), 0);
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(&view, &end);
  EXPECT_EQ(view.GetScrollPosition().y, view.GetScrollLimit(1));
  const int last = static_cast<int>(view.GetArrangement().GetPages().size()) - 1;
  EXPECT_EQ(view.GetCurrentPageIndex(), last);
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
  QApplication::sendEvent(&view, &home);
  EXPECT_EQ(view.GetScrollPosition(), CPoint(0, 0));
}

// A window opened while the others are not maximised, and every window
// after Cascade, takes two thirds of the area, each one step below and
// right of the one before; the window in front stays in front.
TEST_F(DocumentWindowsTest, NewAndCascadedWindowsTakeTwoThirdsOfTheArea) {
  auto frame = ShownMainFrame(1200, 900);
  CEMFFrame* one = frame->OpenScoreWindow(first);
  EXPECT_TRUE(one->isMaximized());
  one->showNormal();
  CEMFFrame* two = frame->OpenScoreWindow(second);
  EXPECT_FALSE(two->isMaximized());
  const QSize area = frame->GetMdiArea()->viewport()->size();
  const QSize twoThirds(area.width() * 2 / 3, area.height() * 2 / 3);
  EXPECT_EQ(two->size(), twoThirds);
  EXPECT_GT(two->x(), 0);
  EXPECT_EQ(two->x(), two->y());

  one->resize(260, 200);
  ASSERT_TRUE(frame->OnCommand(57650));
  for (CEMFFrame* window : {one, two}) EXPECT_EQ(window->size(), twoThirds);
  EXPECT_EQ(one->pos(), QPoint(0, 0));
  EXPECT_EQ(two->x(), two->y());
  EXPECT_GT(two->x(), 0);
  EXPECT_EQ(frame->GetMdiArea()->activeSubWindow(), two);
  EXPECT_EQ(frame->GetMdiArea()->subWindowList(QMdiArea::StackingOrder).back(), two);

  // A third window joins maximised ones maximised.
  two->showMaximized();
  CNotevander4Doc third;
  ASSERT_TRUE(third.OnOpenDocument(kTwoParts.string()));
  EXPECT_TRUE(frame->OpenScoreWindow(third)->isMaximized());
  for (CNotevander4Doc* document : {&first, &second, &third}) frame->CloseWindowsOf(*document);
}

// The Window menu (the main window's and the score window's) lists the
// open windows by caption, the active one checked; choosing one brings it
// to the front, and a closed one leaves the list.
TEST_F(DocumentWindowsTest, TheWindowMenuListsTheOpenWindows) {
  auto frame = ShownMainFrame(1200, 900);
  CEMFFrame* one = frame->OpenScoreWindow(first);
  frame->OpenScoreWindow(second);
  std::vector<QMenu*> windowMenus;
  for (QAction* top : frame->menuBar()->actions())
    if (QMenu* menu = top->menu())
      for (QAction* item : menu->actions())
        if (item->data().toUInt() == 57650) windowMenus.push_back(menu);
  ASSERT_EQ(windowMenus.size(), 2u) << "the main window's and the score window's";
  const auto listed = [](QMenu& menu) {
    emit menu.aboutToShow();
    std::vector<std::string> entries;
    for (QAction* item : menu.actions())
      if (!item->isSeparator() && !item->data().isValid())
        entries.push_back((item->isChecked() ? "* " : "") + item->text().toStdString());
    return entries;
  };
  for (QMenu* menu : windowMenus) {
    EXPECT_EQ(listed(*menu), (std::vector<std::string>{"&1 First", "* &2 Second"}));
    EXPECT_EQ(listed(*menu).size(), 2u) << "opened again, the list is made anew";
  }
  QMenu& menu = *windowMenus.back();
  if (const char* shots = std::getenv("NV_DIALOG_SHOTS"); shots && *shots) {
    listed(menu);
    menu.popup(frame->mapToGlobal(QPoint(200, 30)));
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(shots) +
                                                         "/window-menu.png");
    menu.hide();
  }
  listed(menu);
  for (QAction* item : menu.actions())
    if (item->text() == "&1 First") item->trigger();
  EXPECT_EQ(frame->GetMdiArea()->activeSubWindow(), one);
  frame->CloseWindowsOf(first);
  EXPECT_EQ(listed(menu), (std::vector<std::string>{"* &1 Second"}));
  frame->CloseWindowsOf(second);
  EXPECT_EQ(listed(menu), std::vector<std::string>{});
}

// The part, page and position panes speak of the page under the pointer,
// measured from that page's top; a switch to another window forgets the
// position.
TEST_F(DocumentWindowsTest, StatusPanesFollowThePageUnderThePointer) {
  auto frame = ShownMainFrame(1000, 800);
  CEMFFrame* window = frame->OpenScoreWindow(first);
  CNotevander4View* view = window->GetScoreView();
  view->SetZoom(4.0);
  view->OnUpdate(nullptr, kHintRefresh, nullptr);
  const int index = view->GetArrangement().FirstPageOfPart(1);
  ASSERT_GT(index, 0);
  // The second part's first page starts low in the window: the page in
  // the middle is still the first part's.
  const QRect page = view->PageRectInViewport(index);
  const CPoint scroll = view->GetScrollPosition();
  view->ScrollTo(scroll.x + page.x() - 10,
                 scroll.y + page.y() - view->VisibleSize().height() * 3 / 4);
  ASSERT_EQ(
      view->GetArrangement().GetPages()[static_cast<size_t>(view->GetCurrentPageIndex())].part, 0);
  const QPoint at = view->PageRectInViewport(index).topLeft() + QPoint(30, 30);
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->viewport()->mapToGlobal(at)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  CNVStatusBar* bar = frame->GetStatusBar();
  EXPECT_EQ(bar->GetPaneText(CNVStatusBar::kPanePart), " Part 2 / 2");
  EXPECT_EQ(bar->GetPaneText(CNVStatusBar::kPanePage).left(8), " Page 1 ");
  // 30 pixels of 25 units each: 0.08 inch from the page's corner.
  EXPECT_EQ(bar->GetPaneText(CNVStatusBar::kPanePosition), " 0.08,0.08 inches");

  frame->OpenScoreWindow(second);
  EXPECT_EQ(bar->GetPaneText(CNVStatusBar::kPanePosition), "");
  EXPECT_EQ(bar->GetPaneText(CNVStatusBar::kPanePart), " Part 1 / 2");
  frame->CloseWindowsOf(second);
  frame->CloseWindowsOf(first);
  // Without a document the panes say nothing.
  for (int pane : {CNVStatusBar::kPanePart, CNVStatusBar::kPanePage, CNVStatusBar::kPaneZoom})
    EXPECT_EQ(bar->GetPaneText(pane), "") << pane;
}

// A pane whose command nobody runs takes no click: the part and page panes
// without a go-to command. The score view runs Add empty pages and the
// view modes, so every icon takes clicks.
TEST_F(DocumentWindowsTest, PanesWithoutARunnableCommandPostNothing) {
  auto frame = ShownMainFrame(800, 600);
  frame->OpenScoreWindow(first);
  CNVStatusBar* bar = frame->GetStatusBar();
  for (int icon = 0; icon < nv::kIconPaneCount; ++icon)
    EXPECT_TRUE(bar->IsPaneEnabled(nv::kFirstIconPane + icon)) << icon;
  EXPECT_TRUE(frame->IsCommandEnabled(32876));

  std::vector<uint32_t> posted;
  CNVStatusBar own([&](uint32_t command) { posted.push_back(command); });
  own.EnablePanesForKind(0x3F);
  bool runnable = false;
  own.SetCommandCheck([&](uint32_t) { return runnable; });
  own.ClickPane(CNVStatusBar::kPanePart);
  own.ClickPane(CNVStatusBar::kPanePage);
  EXPECT_TRUE(posted.empty());
  runnable = true;
  own.ClickPane(CNVStatusBar::kPanePage);
  EXPECT_EQ(posted, std::vector<uint32_t>{32876});
  frame->CloseWindowsOf(first);
}

// ---- the real program

class ProgramWindowsTest : public nv::test::ScratchDirTest {
 protected:
  ProgramWindowsTest() : ScratchDirTest("dw") {}

  void Start(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(env_);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(NV_PROGRAM, QStringList{"--test-answer=no"} + arguments);
    ASSERT_TRUE(process.waitForStarted(60000));
  }

  // The program's output up to the line that holds the text. The limit is
  // generous: a sanitizer build recognising a page on a loaded machine takes
  // tens of seconds, and a passing test returns as soon as the line shows.
  std::string WaitForLine(QProcess& process, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < end && output_.find(text) == std::string::npos) {
      process.waitForReadyRead(100);
      output_ += process.readAll().toStdString();
      if (process.state() == QProcess::NotRunning) break;
    }
    EXPECT_NE(output_.find(text), std::string::npos) << output_;
    return output_;
  }

  static void Terminate(QProcess& process) {
    ASSERT_EQ(process.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
  }

  std::vector<std::string> RecentFiles() const {
    nv::CProfileStore store(dir_ / "c" / "Notevander" / "Notevander.conf");
    std::vector<std::string> files;
    for (int i = 1; i <= 4; ++i)
      if (std::string f =
              store.GetProfileString("Recent File List", "File" + std::to_string(i), "");
          !f.empty())
        files.push_back(f);
    return files;
  }

  std::string Copy(const fs::path& from, const std::string& name) const {
    fs::copy_file(from, dir_ / name, fs::copy_options::overwrite_existing);
    return (dir_ / name).string();
  }

  QProcessEnvironment env_ = nv::test::ScratchProgramEnvironment(dir_);
  std::string output_;
};

// Every file of the command line opens, a MIDI file in its piano roll's
// frame; a damaged MIDI file chosen in File > Open is named in the
// reader's message and never joins the recent files.
TEST_F(ProgramWindowsTest, TheCommandLineOpensEveryFileAMidiFileInItsPianoRoll) {
  const std::string a = Copy(kTwoParts, "Zwei Stimmen.vaz");
  const std::string b = Copy(kTwoParts, "b.vaz");
  const std::string midi =
      Copy(fs::path(NV_TEST_DATA_DIR) / "midiviews" / "grid_melody.mid", "song.mid");
  const uint8_t header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  const std::string chosen = (dir_ / "chosen.midi").string();
  ASSERT_TRUE(nv::WriteFileAtomically(chosen, header, sizeof header));
  const std::string page = (dir_ / "page.tif").string();
  {
    nv::TImagePtr image(nv::CreateBilevelImage(20, 30));
    TImage* pages[] = {image.get()};
    ASSERT_EQ(nv::SaveImages(page, pages, 1, nv::kSaveTiffG4), 0);
  }
  QProcess program;
  Start(program,
        {QString::fromStdString(a), QString::fromStdString(midi), QString::fromStdString(page),
         QString::fromStdString(b), "--test-file-open=" + QString::fromStdString(chosen),
         "--test-shot=" + QString::fromStdString((dir_ / "shot.png").string())});
  const std::string output = WaitForLine(program, "caption: child");
  EXPECT_EQ(output.find("song.mid"), std::string::npos) << "no message about it: " << output;
  EXPECT_NE(output.find("message: \"chosen.midi\": Wrong MIDI track header"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("cannot be opened"), std::string::npos) << output;
  EXPECT_NE(output.find("caption: child b.vaz"), std::string::npos);
  Terminate(program);
  EXPECT_EQ(RecentFiles(), (std::vector<std::string>{b, page, midi, a}));
}

// A MIDI file alone: its piano roll's frame is the active window, titled
// with the file and the track it shows.
TEST_F(ProgramWindowsTest, AMidiFileShowsItsPianoRoll) {
  const std::string midi =
      Copy(fs::path(NV_TEST_DATA_DIR) / "midiviews" / "grid_melody.mid", "song.mid");
  const std::string shot = (dir_ / "shot.png").string();
  QProcess program;
  Start(program, {QString::fromStdString(midi), "--test-shot=" + QString::fromStdString(shot)});
  const std::string output = WaitForLine(program, "caption: child");
  EXPECT_NE(output.find("caption: child song.mid"), std::string::npos) << output;
  EXPECT_NE(output.find("Piano"), std::string::npos) << output;
  Terminate(program);
  if (const char* keep = std::getenv("NV_DIALOG_SHOTS"))
    fs::copy_file(shot, fs::path(keep) / "midi_file_window.png",
                  fs::copy_options::overwrite_existing);
}

// Convert MIDI to VAZ, its dialog answered with OK: the new score's window
// is captioned with the MIDI file's name, not with a bare window number.
TEST_F(ProgramWindowsTest, AConvertedScoreIsCaptionedWithTheMidiFile) {
  const std::string midi =
      Copy(fs::path(NV_TEST_DATA_DIR) / "midiviews" / "grid_melody.mid", "song.mid");
  const std::string shot = (dir_ / "converted.png").string();
  QProcess program;
  Start(program, {QString::fromStdString(midi), "--test-command=32890", "--test-dialog-ok=178",
                  "--test-shot=" + QString::fromStdString(shot)});
  const std::string output = WaitForLine(program, "caption: child");
  EXPECT_NE(output.find("dialog: 178"), std::string::npos) << output;
  EXPECT_NE(output.find("caption: child song.mid"), std::string::npos) << output;
  EXPECT_EQ(output.find("caption: child :"), std::string::npos) << output;
  Terminate(program);
  if (const char* keep = std::getenv("NV_DIALOG_SHOTS"))
    fs::copy_file(shot, fs::path(keep) / "converted_score_window.png",
                  fs::copy_options::overwrite_existing);
}

// The Midi menu's Karaoke and Event List open their windows beside the
// piano roll: the karaoke window at once, the event list on the track the
// New View dialog chose (its first, the piece's track "Song").
TEST_F(ProgramWindowsTest, KaraokeAndEventListOpenTheirWindows) {
  const std::string midi =
      Copy(fs::path(NV_TEST_DATA_DIR) / "midiviews" / "grid_melody.mid", "song.mid");
  struct Case {
    const char* command;
    const char* caption;
  };
  for (const Case& c : {Case{"--test-command=33134", "caption: child song.mid:2\n"},
                        Case{"--test-command=33132", "caption: child song.mid:2 : 0: Song"}}) {
    SCOPED_TRACE(c.command);
    output_.clear();
    QProcess program;
    Start(program, {QString::fromStdString(midi), c.command, "--test-dialog-ok=20777",
                    "--test-shot=" + QString::fromStdString((dir_ / "shot.png").string())});
    const std::string output = WaitForLine(program, "caption: child");
    EXPECT_NE(output.find(c.caption), std::string::npos) << output;
    Terminate(program);
  }
}

// A later start hands every file over.
TEST_F(ProgramWindowsTest, ALaterStartHandsEveryFileOver) {
  const std::string a = Copy(kTwoParts, "a.vaz");
  const std::string b = Copy(kTwoParts, "b ü.vaz");
  QProcess first;
  // Its captions show once it has started, and listens.
  Start(first, {"--test-shot=" + QString::fromStdString((dir_ / "shot.png").string())});
  WaitForLine(first, "caption: main");
  QProcess second;
  Start(second, {QString::fromStdString(a), QString::fromStdString(b)});
  ASSERT_TRUE(second.waitForFinished(60000));
  EXPECT_EQ(second.exitCode(), 0);
  const auto opened = std::chrono::steady_clock::now() + 60s;
  while (RecentFiles().size() < 2 && std::chrono::steady_clock::now() < opened)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(RecentFiles(), (std::vector<std::string>{b, a}));
  Terminate(first);
}

// After Save As under a new name both captions name the new file.
TEST_F(ProgramWindowsTest, SaveAsRetitlesTheCaptions) {
  const std::string old = Copy(kTwoParts, "Zwei Stimmen.vaz");
  const std::string renamed = (dir_ / "Größe – Stück ü.vaz").string();
  QProcess program;
  Start(program, {QString::fromStdString(old), "--test-save-as=" + QString::fromStdString(renamed),
                  "--test-shot=" + QString::fromStdString((dir_ / "shot.png").string())});
  const std::string output = WaitForLine(program, "caption: child");
  EXPECT_NE(output.find("caption: main Notevander - [Größe – Stück ü.vaz]"), std::string::npos);
  EXPECT_NE(output.find("caption: child Größe – Stück ü.vaz"), std::string::npos);
  EXPECT_EQ(output.find("Zwei Stimmen"), std::string::npos);
  Terminate(program);
  EXPECT_TRUE(fs::exists(renamed));
}

// The program plays a score to its end on the Space key's command, on the
// built-in synthesizer, sound card or not.
TEST_F(ProgramWindowsTest, SpacePlaysTheScoreToItsEnd) {
  const std::string score =
      Copy(fs::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz", "ties.vaz");
  QProcess program;
  const auto started = std::chrono::steady_clock::now();
  Start(program, {QString::fromStdString(score), "--test-play"});
  WaitForLine(program, "play: started");
  WaitForLine(program, "play: ended");
  // Its notes last 7.2 seconds.
  EXPECT_GT(std::chrono::steady_clock::now() - started, 7s);
  Terminate(program);
}

// The whole recognition from the user's side: a page opens in the image
// window, Recognize asks Begin Recognition for the pages, and the score
// recognised opens in a window named after the page's file.
TEST_F(ProgramWindowsTest, RecognizeTurnsTheOpenPageIntoAScoreWindow) {
  const std::string page = (dir_ / "Etüde.tif").string();
  QProcess render;
  render.start(NV_VAZRENDER,
               {QString::fromStdString(
                    (fs::path(NV_TEST_DATA_DIR) / "recognition" / "single-treble.vaz").string()),
                "--dpi", "300", "-o", QString::fromStdString(page)});
  ASSERT_TRUE(render.waitForFinished(60000));
  ASSERT_EQ(render.exitCode(), 0);
  QProcess program;
  Start(program, {QString::fromStdString(page), "--test-command=32863", "--test-dialog-ok=11007",
                  "--test-shot=" + QString::fromStdString((dir_ / "shot.png").string())});
  const std::string output = WaitForLine(program, "caption: child");
  EXPECT_NE(output.find("dialog: 11007 Begin Recognition"), std::string::npos);
  EXPECT_NE(output.find("caption: child Etüde.vaz"), std::string::npos);
  Terminate(program);
  // One more recognised document counted (setting 144, kept in hex).
  nv::CProfileStore store(dir_ / "c" / "Notevander" / "Notevander.conf");
  EXPECT_EQ(store.GetProfileString("Settings", "90", ""), "1");
}

}  // namespace
