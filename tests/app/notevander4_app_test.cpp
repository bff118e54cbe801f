// The application object: start-up order, the start counter, the music-font
// check, opening files through the templates, the File-Open dialog's
// filters and folders, recent files, guarded dispatch and worker relays.
#include "app/notevander4_app.h"

#include <gtest/gtest.h>

#include <QObject>
#include <fstream>
#include <future>

#include "app/app_shell.h"
#include "app/doc_template.h"
#include "app/notevander4_doc.h"
#include "imaging/image_doc.h"
#include "imaging/image_file.h"
#include "model/score.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/property_item.h"
#include "platform/file_io.h"
#include "platform/main_thread_relay.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "platform/string_table.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using Step = CNotevander4App::StartupStep;

// The user interface as the application sees it, writing what it is asked
// into one list of events shared with the message boxes.
class FakeShell : public IAppShell {
 public:
  explicit FakeShell(std::vector<std::string>& events) : events_(events) {}

  void ShowSplash() override { events_.push_back("splash"); }
  void CloseSplash() override { events_.push_back("close splash"); }
  bool CreateMainFrame(const std::string& commandLine) override {
    // Options can be read from here on.
    const CNotevander4App* app = CNotevander4App::Get();
    events_.push_back(
        "frame " + commandLine +
        (app && app->GetPrefBool(nv::opt::kShowTaskWindowOnStart) ? "" : " (no options)"));
    return createFrame;
  }
  void ShowMainWindow() override { events_.push_back("show"); }
  void ShowAboutBoxTimed() override { events_.push_back("about"); }
  void PostCommand(uint32_t command) override {
    events_.push_back("command " + std::to_string(command));
  }
  void OnDocumentOpened(CMultiExtDocTemplate& t, CDocument& d) override {
    events_.push_back("opened " + std::to_string(t.GetKind()) + " " + d.GetPathName());
  }
  void ActivateDocument(CDocument& d) override { events_.push_back("activate " + d.GetPathName()); }
  void OnDocumentClosing(CDocument& d) override { events_.push_back("closing " + d.GetPathName()); }
  void ShowPalettesForDocumentKind(uint32_t kind) override { paletteKinds.push_back(kind); }
  uint32_t GetActiveViewKind() const override { return activeKind; }
  bool CanShowDocumentKind(uint32_t kind) const override { return (shownKinds & kind) != 0; }
  bool WantsFolderBrowser() const override { return wantsBrowser; }
  std::string BrowseForFolder(const std::string& title) override {
    events_.push_back("browse " + title);
    return browsed;
  }
  bool ShowOpenFileDialog(TOpenFileDialogRequest& request) override {
    dialog = request;
    if (!confirm) return false;
    request.paths = chosenPaths;
    request.chosenFilterIndex = chosenFilter;
    return true;
  }

  bool createFrame = true;
  uint32_t activeKind = 0;
  uint32_t shownKinds = ~0u;
  bool wantsBrowser = false;
  std::string browsed;
  bool confirm = false;
  std::vector<std::string> chosenPaths;
  int chosenFilter = 1;
  std::optional<TOpenFileDialogRequest> dialog;
  std::vector<uint32_t> paletteKinds;

 private:
  std::vector<std::string>& events_;
};

class AppTest : public nv::test::ScratchDirTest {
 protected:
  AppTest() : ScratchDirTest("application") {
    fs::create_directories(dir_ / "bin");
    previous_ = SetMessageBoxHandler([this](const std::string& text, unsigned type) {
      events_.push_back("message " + text);
      return answer_ ? answer_ : DefaultMessageBoxAnswer(type);
    });
  }
  ~AppTest() override {
    SetMessageBoxHandler(previous_);
    nv::CMainThreadRelay::SetTarget(nullptr);
  }

  // A score file that opens.
  std::string WriteScore(const std::string& name) {
    CNotevander4Doc document;
    document.SetScore(std::make_unique<CScore>());
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(document.OnSaveDocument(path));
    return path;
  }

  void Start(const std::vector<std::string>& arguments = {}) {
    ASSERT_TRUE(app_.InitInstance(arguments));
    events_.clear();
  }

  // The desktop's file type goes into the test's folder, and no desktop
  // tools are started.
  nv::test::ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "share").string()};
  nv::test::ScopedEnv path_{"PATH", (dir_ / "bin").string()};
  nv::CProfileStore store_{dir_ / "Notevander.conf"};
  std::vector<std::string> events_;
  FakeShell shell_{events_};
  CNotevander4App app_{shell_, nullptr, &store_};
  int answer_ = 0;
  MessageBoxHandler previous_;
};

TEST_F(AppTest, StartsUpInItsFixedOrder) {
  const std::string score = WriteScore("start.vaz");
  ASSERT_TRUE(app_.InitInstance({score}));
  const std::vector<Step> expected = {
      Step::kCommonControls,    // common controls
      Step::kProgramFolder,     // the program folder is kept
      Step::kSplash,            // the splash shows
      Step::kRegistryKey,       // maker and title name the profile
      Step::kMusicFont,         // the music font is checked
      Step::kRecentFiles,       // four recent files are loaded
      Step::kAppPointer,        // the process-wide application pointer
      Step::kOptions,           // preference tree and options registered
      Step::kLastGuitarChord,   // "undefined" chord
      Step::kCursorLibrary,     // tool cursors
      Step::kTemplates,         // six templates, then the file type
      Step::kMainFrame,         // main frame (fails for a second instance)
      Step::kPlaybackAndTimer,  // playback window and timer library
      Step::kInstrumentNames,   // custom instrument and drum names
      Step::kMidiPortManager,   // MIDI port manager
      Step::kMidiThru,          // MIDI thru when on
      Step::kCommandLine,       // the command line's file
      Step::kCloseSplash,       // the splash closes
      Step::kShowMainWindow,    // main window shown, open to dropped files
      Step::kStartCounter,      // start counter, about box
      Step::kTwain,             // scanner support
      Step::kCrashRecovery,     // autosaved jobs offered
      Step::kTaskWindow,        // task window when its preference is on
      Step::kDone,
  };
  EXPECT_EQ(app_.GetStartupTrace(), expected);
  // What the user interface saw, in order: the first start shows the about
  // box; the task window preference is on by default.
  const std::vector<std::string> seen = {"splash",       "frame " + score, "opened 1 " + score,
                                         "close splash", "show",           "about",
                                         "command 32899"};
  EXPECT_EQ(events_, seen);
  EXPECT_EQ(CNotevander4App::Get(), &app_);
  EXPECT_EQ(GetProgramOptions(), &app_);
  EXPECT_FALSE(CNotevander4App::GetProgramFolder().empty());
  ASSERT_EQ(app_.GetTemplates().size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(app_.GetTemplates()[i]->GetKind(), 1u << i);
  EXPECT_NE(dynamic_cast<CNotevanderMultiDocTemplate*>(app_.GetTemplates()[0].get()), nullptr);
  EXPECT_EQ(app_.ExitInstance(), 0);
}

TEST_F(AppTest, StartUpEndsWhenTheFrameFailsButGoesOnWithoutAFileThatDoesNotOpen) {
  shell_.createFrame = false;
  EXPECT_FALSE(app_.InitInstance({}));
  EXPECT_EQ(app_.GetStartupTrace().back(), Step::kMainFrame);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "show"), 0);

  shell_.createFrame = true;
  events_.clear();
  EXPECT_TRUE(app_.InitInstance({(dir_ / "missing.vaz").string()}));
  EXPECT_NE(app_.GetStartupTrace().back(), Step::kCommandLine);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "show"), 1);
  EXPECT_EQ(app_.CountDocumentsByMask(CNotevander4App::kAnyView), 0);

  // An empty command line opens nothing.
  events_.clear();
  EXPECT_TRUE(app_.InitInstance({}));
  EXPECT_EQ(app_.CountDocumentsByMask(CNotevander4App::kAnyView), 0);
}

TEST_F(AppTest, CountsStartsWithTheAboutBoxFirstAndACongratulationEveryThousand) {
  struct Case {
    int stored;
    int next;
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {0, 1, {"about"}},
      {5, 6, {}},
      {999, 1000, {"message 1000!\nCongratulations!", "about"}},
      {1999, 2000, {"message 2000!\nCongratulations!", "about"}},
      {-3, 1, {"about"}},  // a damaged counter starts again
  };
  for (const Case& c : cases) {
    store_.WriteProfileInt(nv::kSettingsSection, nv::OptionProfileName(nv::opt::kProgramStartCount),
                           c.stored);
    app_.SetPrefBool(nv::opt::kShowTaskWindowOnStart, false);
    store_.WriteProfileInt(nv::kSettingsSection,
                           nv::OptionProfileName(nv::opt::kShowTaskWindowOnStart), 0);
    events_.clear();
    ASSERT_TRUE(app_.InitInstance({}));
    std::vector<std::string> seen;
    for (const std::string& e : events_)
      if (e == "about" || e.rfind("message", 0) == 0) seen.push_back(e);
    EXPECT_EQ(seen, c.seen) << "stored " << c.stored;
    EXPECT_EQ(app_.GetSettingInt(nv::opt::kProgramStartCount), c.next);
  }
}

// Settings that cannot be saved are lost at the end of the run: the user is
// told once, at start-up, and why.
TEST_F(AppTest, WarnsWhenItsSettingsCannotBeSaved) {
  const fs::path folder = dir_ / "folder.conf";
  fs::create_directories(folder);
  nv::CProfileStore store(folder);
  std::vector<std::string> events;
  FakeShell shell(events);
  CNotevander4App app(shell, nullptr, &store);
  ASSERT_TRUE(app.InitInstance({}));
  const std::string warning =
      "message Settings and preferences cannot be saved; changes to them "
      "last only until the program ends.\n\"" +
      folder.string() + "\" is not a regular file.";
  EXPECT_EQ(std::count(events_.begin(), events_.end(), warning), 1)
      << ::testing::PrintToString(events_);
  // Settings that are saved say nothing.
  events_.clear();
  Start();
  for (const std::string& e : events_) EXPECT_EQ(e.find("cannot be saved"), std::string::npos) << e;
}

TEST_F(AppTest, WarnsWhenTheNewestMusicFontIsMissing) {
  const std::string warning = "message " + nv::LoadResString(105);
  struct Case {
    const char* name;
    std::vector<const char*> files;  // in the font folder
    bool newest;
  };
  const Case cases[] = {
      {"the newest face", {"Tavrin11.ttf"}, true},
      {"its stand-in", {"emmentaler-20.otf"}, true},
      {"both an older and the newest", {"Tavrin03.ttf", "Tavrin11.ttf"}, true},
      {"only number 10", {"Tavrin10.ttf"}, false},
      {"none", {}, false},
  };
  for (const Case& c : cases) {
    const fs::path folder = dir_ / "fonts" / c.name;
    fs::create_directories(folder);
    for (const char* file : c.files) std::ofstream(folder / file) << "font";
    events_.clear();
    EXPECT_EQ(CNotevander4App::CheckMusicFont({dir_ / "elsewhere", folder}), c.newest) << c.name;
    EXPECT_EQ(events_, c.newest ? std::vector<std::string>{} : std::vector<std::string>{warning})
        << c.name;
  }
  // Without a fonts folder the check says nothing.
  events_.clear();
  EXPECT_FALSE(CNotevander4App::CheckMusicFont({}));
  EXPECT_TRUE(events_.empty());
}

int CountInk(const TImage* page) {
  int count = 0;
  for (int32_t row = 0; row < nv::GetImageHeight(page); ++row)
    for (int32_t column = 0; column < nv::GetImageWidth(page); ++column)
      count += (nv::GetImageRow(page, row)[column / 8] >> (7 - column % 8)) & 1;
  return count;
}

// "Open Pages in Image Editor": the scanned pages become an image window's
// pages, and the caller's slots are emptied.
TEST_F(AppTest, ScannedPagesOpenInAnImageWindow) {
  Start();
  struct Case {
    const char* name;
    int count;
    bool inkMajority;  // the first page scanned with the paper as set bits
    int32_t pages;
    bool normalised;
    const char* title;  // the window's caption before any save
  };
  const Case cases[] = {
      {"two pages, normalised", 2, true, 2, true, "Image1"},
      {"more than 32: the rest freed, nothing normalised", 34, true, 32, false, "Image2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TImage*> scanned;
    for (int i = 0; i < c.count; ++i) {
      scanned.push_back(nv::CreateBilevelImage(8, 16));
      nv::FillImageRect(scanned.back(), 0, 0, 16, i == 0 && c.inkMajority ? 6 : 1, 1);
    }
    int count = c.count;
    events_.clear();
    shell_.paletteKinds.clear();
    ASSERT_TRUE(app_.OpenScansInImageEditor(scanned.data(), count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(
        std::all_of(scanned.begin(), scanned.end(), [](TImage* slot) { return slot == nullptr; }));
    EXPECT_EQ(events_, (std::vector<std::string>{"opened 32 "}));
    EXPECT_EQ(shell_.paletteKinds.back(), CNotevander4App::kImageView);
    auto* document = dynamic_cast<CImageDoc*>(
        app_.GetTemplateByMask(CNotevander4App::kImageView)->GetDocuments().back().get());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPageCount(), c.pages);
    EXPECT_EQ(document->GetTitle(), c.title);
    EXPECT_EQ(document->GetCurrentPage(), 0);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(document->GetViewMode(), CImageDoc::kModeSelection);
    // Normalised, the first page's ink is its two white rows' minority.
    EXPECT_EQ(CountInk(document->GetPage(0)), c.normalised ? 2 * 16 : 6 * 16);
  }
  int none = 0;
  EXPECT_FALSE(app_.OpenScansInImageEditor(nullptr, none));
  shell_.shownKinds = CNotevander4App::kScoreView;
  TImage* page = nv::CreateBilevelImage(8, 16);
  int one = 1;
  EXPECT_FALSE(app_.OpenScansInImageEditor(&page, one));
  EXPECT_EQ(one, 1);
  nv::DeleteImage(page);
}

TEST_F(AppTest, PicksTheTemplateByExtensionIgnoringCase) {
  Start();
  struct Case {
    const char* path;
    uint32_t kind;
  };
  const Case cases[] = {
      {"/music/song.MID", CNotevander4App::kMidiOverview},
      {"/music/song.midi", CNotevander4App::kMidiOverview},
      {"/music/song.Rmi", CNotevander4App::kMidiOverview},
      {"/music/score.vaz", CNotevander4App::kScoreView},
      {"/music/score.VAZ", CNotevander4App::kScoreView},
      {"/music/import.nif", CNotevander4App::kScoreView},  // the score document reads NIFF
      {"/music/no_extension", CNotevander4App::kScoreView},
      {"/music.d/no_extension", CNotevander4App::kScoreView},
      {"/scans/page.TIF", CNotevander4App::kImageView},
      {"/scans/page.pdf", CNotevander4App::kImageView},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app_.FindTemplateForPath(c.path)->GetKind(), c.kind) << c.path;
  EXPECT_EQ(app_.GetTemplateByMask(CNotevander4App::kAnyMidiView)->GetKind(),
            CNotevander4App::kMidiOverview);
  EXPECT_EQ(app_.GetTemplateByMask(0x40), nullptr);
}

TEST_F(AppTest, AnOpenModifiedDocumentIsReloadedOnlyWhenTheUserAgrees) {
  Start();
  const std::string path = WriteScore("open.vaz");
  CDocument* first = app_.OpenDocumentFile(path);
  ASSERT_NE(first, nullptr);
  CMultiExtDocTemplate& scores = *app_.GetTemplates()[0];
  // The same file by other names is the open document; a name that differs
  // in case is another file.
  std::error_code ignored;
  fs::create_symlink(path, dir_ / "link.vaz", ignored);
  std::string shouted = fs::path(path).filename().string();
  std::transform(shouted.begin(), shouted.end(), shouted.begin(), ::toupper);
  const struct {
    std::string path;
    bool open;
  } names[] = {
      {path, true},
      {(dir_ / "." / "open.vaz").string(), true},
      {(dir_ / "sub" / ".." / "open.vaz").string(), true},
      {(dir_ / "link.vaz").string(), true},
      {(dir_ / shouted).string(), false},
      {(dir_ / "other.vaz").string(), false},
  };
  for (const auto& name : names) {
    CDocument* match = nullptr;
    EXPECT_EQ(scores.MatchDocType(name.path, match) == CMultiExtDocTemplate::kAlreadyOpen,
              name.open)
        << name.path;
    EXPECT_EQ(match, name.open ? first : nullptr) << name.path;
  }

  // Not modified: the open document is shown, no second copy is made.
  events_.clear();
  EXPECT_EQ(app_.OpenDocumentFile((dir_ / "." / "open.vaz").string()), first);
  EXPECT_EQ(events_, (std::vector<std::string>{"activate " + path}));
  EXPECT_EQ(app_.CountDocumentsByMask(CNotevander4App::kScoreView), 1);

  first->SetModifiedFlag(true);
  const std::string question =
      "message Document \"" + path + "\" has been modified since last saving.\nReload ?";
  events_.clear();
  answer_ = IDNO;
  EXPECT_EQ(app_.OpenDocumentFile(path), first);
  EXPECT_EQ(events_, (std::vector<std::string>{question, "activate " + path}));
  EXPECT_TRUE(first->IsModified());

  events_.clear();
  answer_ = IDYES;
  CDocument* reloaded = app_.OpenDocumentFile(path);
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(events_, (std::vector<std::string>{question, "closing " + path, "opened 1 " + path}));
  EXPECT_FALSE(reloaded->IsModified());
  EXPECT_EQ(app_.CountDocumentsByMask(CNotevander4App::kAnyView), 1);
}

TEST_F(AppTest, FileOpenStartsWithTheFilterAndFolderOfTheActiveView) {
  Start();
  app_.SetSettingString(nv::opt::kOpenFolderScores, "/scores");
  app_.SetSettingString(nv::opt::kOpenFolderMidi, "/midi");
  app_.SetSettingString(nv::opt::kLastPageImagePath, "/images");
  struct Case {
    const char* name;
    uint32_t activeKind;
    bool storedFilter;  // a command with a fixed filter
    int stored;
    int filter;
    const char* folder;
  };
  const Case cases[] = {
      {"score view", CNotevander4App::kScoreView, false, 5, 1, "/scores"},
      {"piano roll", CNotevander4App::kPianoRoll, false, 5, 2, "/midi"},
      {"image view", CNotevander4App::kImageView, false, 5, 3, "/images"},
      {"no view keeps the stored filter", 0, false, 4, 4, ""},
      {"a fixed filter wins over the view", CNotevander4App::kImageView, true, 1, 1, "/images"},
      {"a damaged index shows the first", 0, false, 0, 1, ""},
  };
  for (const Case& c : cases) {
    shell_.activeKind = c.activeKind;
    app_.SetSettingInt(nv::opt::kOpenFilterIndex, c.stored);
    if (c.storedFilter)
      app_.OnFileOpenWithFilter(c.stored);
    else
      app_.OnFileOpen();
    ASSERT_TRUE(shell_.dialog) << c.name;
    EXPECT_EQ(shell_.dialog->filterIndex, c.filter) << c.name;
    EXPECT_EQ(shell_.dialog->startFolder, c.folder) << c.name;
    EXPECT_EQ(shell_.dialog->defaultExtension, "vaz");
    EXPECT_FALSE(app_.HasFlag(CNotevander4App::UseStoredOpenFilter)) << c.name;
  }
  EXPECT_EQ(shell_.dialog->filters.size(), 5u);

  // Shift and Ctrl ask for a folder first; a cancelled browser falls back.
  shell_.activeKind = CNotevander4App::kScoreView;
  shell_.wantsBrowser = true;
  shell_.browsed = "/picked";
  app_.OnFileOpen();
  EXPECT_EQ(shell_.dialog->startFolder, "/picked");
  shell_.browsed.clear();
  app_.OnFileOpen();
  EXPECT_EQ(shell_.dialog->startFolder, "/scores");
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "browse Select Folder"), 2);

  // Confirmed: the chosen filter is kept and every file opens in order.
  shell_.wantsBrowser = false;
  shell_.activeKind = 0;
  shell_.confirm = true;
  shell_.chosenFilter = 5;
  shell_.chosenPaths = {WriteScore("one.vaz"), WriteScore("two.vaz"), WriteScore("three.vaz")};
  events_.clear();
  app_.OnFileOpen();
  EXPECT_EQ(app_.GetSettingInt(nv::opt::kOpenFilterIndex), 5);
  EXPECT_EQ(events_, (std::vector<std::string>{"opened 1 " + shell_.chosenPaths[0],
                                               "opened 1 " + shell_.chosenPaths[1],
                                               "opened 1 " + shell_.chosenPaths[2]}));
  // The MIDI-to-score command also raises its flag.
  app_.OnFileOpenWithFilter(2, CNotevander4App::MidiToScore);
  EXPECT_TRUE(app_.HasFlag(CNotevander4App::MidiToScore));
}

TEST_F(AppTest, OpenedFilesJoinTheRecentListAndVanishedOnesLeaveIt) {
  Start();
  const std::string kept = WriteScore("kept.vaz");
  const std::string gone = WriteScore("gone.vaz");
  ASSERT_NE(app_.OpenDocumentFile(kept), nullptr);
  CDocument* goneDocument = app_.OpenDocumentFile(gone);
  ASSERT_NE(goneDocument, nullptr);
  EXPECT_EQ(app_.GetRecentFiles(), (std::vector<std::string>{gone, kept}));
  // Closed, then deleted (an open document of it would be shown instead).
  app_.CloseDocument(goneDocument);
  fs::remove(gone);
  EXPECT_EQ(app_.OpenRecentFile(0), nullptr);
  EXPECT_EQ(app_.GetRecentFiles(), std::vector<std::string>{kept});
  EXPECT_EQ(app_.OpenRecentFile(5), nullptr);

  // The list comes back at the next start.
  std::vector<std::string> events;
  FakeShell shell(events);
  CNotevander4App again(shell, nullptr, &store_);
  ASSERT_TRUE(again.InitInstance({}));
  EXPECT_EQ(again.GetRecentFiles(), std::vector<std::string>{kept});
}

TEST_F(AppTest, ImagesOpenAsImageDocumentsAndNothingOpensFromNothing) {
  Start();
  EXPECT_EQ(app_.OpenDocumentFile((dir_ / "missing.tif").string()), nullptr);
  TImage* page = nv::CreateBilevelImage(8, 8);
  ASSERT_EQ(nv::SaveImages(dir_ / "page.tif", &page, 1, nv::kSaveTiffG4), 0);
  nv::DeleteImage(page);
  EXPECT_NE(dynamic_cast<CImageDoc*>(app_.OpenDocumentFile((dir_ / "page.tif").string())), nullptr);
  for (const std::string& event : events_)
    EXPECT_EQ(event.find("cannot open documents of its kind yet"), std::string::npos) << event;
  events_.clear();
  app_.OnOpenRecentScore();          // no last score yet
  app_.OnOpenFromOtherInstance("");  // a later start without a file
  EXPECT_TRUE(events_.empty());
}

TEST_F(AppTest, ALaterStartsFileOpensWithoutItsQuotes) {
  Start();
  const std::string path = WriteScore("handed over.vaz");
  app_.OnOpenFromOtherInstance("\"" + path + "\"");
  EXPECT_EQ(events_, std::vector<std::string>{"opened 1 " + path});
}

// A file whose kind of document gets no window opens nothing: no document
// the user cannot see, no recent-file entry, a message that names it.
TEST_F(AppTest, AFileWithoutAWindowForItsKindIsRefusedAndNotRemembered) {
  Start();
  shell_.shownKinds = CNotevander4App::kScoreView;
  const std::string score = WriteScore("kept.vaz");
  ASSERT_NE(app_.OpenDocumentFile(score), nullptr);
  events_.clear();
  for (const char* name : {"song.mid", "Lied ü.MIDI", "song.rmi"}) {
    SCOPED_TRACE(name);
    const std::string midi = (dir_ / name).string();
    ASSERT_TRUE(nv::WriteFileAtomically(midi, "MThd", 4));
    EXPECT_EQ(app_.OpenDocumentFile(midi), nullptr);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_NE(events_[0].find("\"" + midi + "\" cannot be opened"), std::string::npos)
        << events_[0];
    events_.clear();
  }
  EXPECT_EQ(app_.CountDocumentsByMask(CNotevander4App::kAnyMidiView), 0);
  EXPECT_EQ(app_.GetRecentFiles(), std::vector<std::string>{score});
}

// Every file of the command line opens, and a later start hands them all
// over.
TEST_F(AppTest, EveryFileOfTheCommandLineOpens) {
  const std::string a = WriteScore("a.vaz");
  const std::string b = WriteScore("b ü.vaz");
  ASSERT_TRUE(app_.InitInstance({a, "--flag", b}));
  EXPECT_EQ(events_[1], "frame " + a + "\n" + b);
  EXPECT_NE(std::find(events_.begin(), events_.end(), "opened 1 " + a), events_.end());
  EXPECT_NE(std::find(events_.begin(), events_.end(), "opened 1 " + b), events_.end());
  EXPECT_EQ(app_.GetRecentFiles(), (std::vector<std::string>{b, a}));

  events_.clear();
  const std::string c = WriteScore("c.vaz");
  const std::string d = WriteScore("d.vaz");
  app_.OnOpenFromOtherInstance(CNotevander4App::JoinHandOver({c, d}));
  EXPECT_EQ(events_, (std::vector<std::string>{"opened 1 " + c, "opened 1 " + d}));
}

TEST(AppCommandLine, EveryWordThatIsNoOptionIsAFileAndTheyTravelAsLines) {
  const fs::path here = fs::current_path();
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{}, {}},
      {{"--verbose"}, {}},
      {{"a.vaz", "-x", "/abs/b c.vaz"}, {(here / "a.vaz").string(), "/abs/b c.vaz"}},
      {{"\"/abs/q.vaz\"", "--", "-dash.mid"}, {"/abs/q.vaz", (here / "-dash.mid").string()}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> files = CNotevander4App::CommandLineFiles(c.words);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(CNotevander4App::SplitHandOver(CNotevander4App::JoinHandOver(files)), c.files);
  }
  // An older start's single path, in quotes, still arrives.
  EXPECT_EQ(CNotevander4App::SplitHandOver("\"/abs/one.vaz\""),
            std::vector<std::string>{"/abs/one.vaz"});
}

TEST(AppCommandLine, TheFileIsTheFirstWordThatIsNotAnOption) {
  const fs::path here = fs::current_path();
  struct Case {
    std::vector<std::string> words;
    std::string file;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--verbose"}, ""},
      {{"score.vaz", "other.vaz"}, (here / "score.vaz").string()},
      {{"-x", "../up/score.vaz"}, (here.parent_path() / "up" / "score.vaz").string()},
      {{"/abs/a b.vaz"}, "/abs/a b.vaz"},
      {{"\"/abs/quoted.vaz\""}, "/abs/quoted.vaz"},
      {{"--", "-dash.vaz"}, (here / "-dash.vaz").string()},
  };
  for (const Case& c : cases) EXPECT_EQ(CNotevander4App::CommandLineFile(c.words), c.file);
}

TEST_F(AppTest, AThrowingHandlerIsReportedAndTheProgramGoesOn) {
  EXPECT_TRUE(CNotevander4App::DispatchGuarded([]() -> bool { throw std::runtime_error("bug"); }));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].rfind("message A critical error has occurred.", 0), 0u);
  EXPECT_FALSE(CNotevander4App::DispatchGuarded([] { return false; }));
  EXPECT_EQ(events_.size(), 1u);
}

TEST_F(AppTest, WorkersAskTheUserThroughTheMainWindow) {
  nv::test::QtApp();
  Start();
  // No main window: nothing is shown and 0 comes back at once.
  EXPECT_EQ(
      std::async(std::launch::async,
                 [] { return CNotevander4App::MessageBoxOnMainThread("Go on?", "Recognition"); })
          .get(),
      0);
  EXPECT_TRUE(events_.empty());

  QObject mainWindow;
  nv::CMainThreadRelay::SetTarget(&mainWindow);
  answer_ = IDCANCEL;
  auto ask = [this](uint32_t text, uint32_t caption) {
    auto answer = std::async(std::launch::async,
                             [=, this] { return app_.MessageBoxIdsOnMainThread(text, caption); });
    EXPECT_TRUE(nv::test::ProcessEventsUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
  };
  EXPECT_EQ(ask(24621, 57344), IDCANCEL);
  EXPECT_EQ(ask(0, 0), IDCANCEL);  // id 0 keeps the previous texts
  EXPECT_EQ(events_, (std::vector<std::string>{"message Select Folder", "message Select Folder"}));
}

}  // namespace
