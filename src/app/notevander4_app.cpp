/*
 * Brings the program up through a recorded series of start-up steps and then routes every file
 * that is opened, created or closed through a list of document templates. Command-line words,
 * paths handed over by a later start, the open dialog and the recent-file list all end in
 * OpenDocumentFile, which picks a template, makes the document and tells the shell to show it. New
 * documents go through NewDocument, and commands pass their wishes to the document being made by
 * setting bits in the shared flag word beforehand. The templates must exist before a file can be
 * opened, so start-up builds them ahead of the main frame and the command line.
 */
#include "app/notevander4_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "app/app_shell.h"
#include "app/app_subsystems.h"
#include "app/doc_template.h"
#include "app/file_association.h"
#include "app/file_filters.h"
#include "app/notevander4_doc.h"
#include "app/single_instance.h"
#include "imaging/image_doc.h"
#include "midi/model/midi_clipboard.h"
#include "model/part.h"
#include "model/score.h"
#include "model/score_clipboard.h"
#include "model/score_structure_apply.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "platform/draw/music_font.h"
#include "platform/main_thread_relay.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "platform/program_paths.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/tick_count.h"
#include "render/page_breaking.h"

namespace fs = std::filesystem;

namespace {

// Resource ids used here.
constexpr uint32_t kReloadQuestion = 26;
constexpr uint32_t kMusicFontOutdated = 105;
constexpr uint32_t kCursorLibraryMissing = 166;
constexpr uint32_t kCriticalError = 1176;
constexpr uint32_t kMakerName = 63510;
constexpr uint32_t kAppTitle = 57344;
constexpr uint32_t kCongratulations = 57349;
constexpr uint32_t kFileOpenFilters = 64;
constexpr uint32_t kScoreDocString = 129;
constexpr uint32_t kMidiDocString = 20753;
constexpr uint32_t kKaraokeDocString = 271;
constexpr uint32_t kImageDocString = 130;
constexpr uint32_t kTaskWindowCommand = 32899;
constexpr int kVazIconIndex = 1;
constexpr size_t kRecentFileCount = 4;
constexpr int kCongratulateEvery = 1000;

// The music font: faces "Tavrin11" down to "Tavrin01", newest first. The
// newest is drawn with the Emmentaler font of Debian's lilypond-fonts.
constexpr const char* kMusicFontFamily = "Tavrin";
constexpr int kNewestMusicFont = 11;
constexpr const char* kMusicFontStandIn = "emmentaler-20.otf";

// Not owned. Start-up sets it and the destructor of the same object clears it, so code running
// outside that span sees null.
CNotevander4App* gApp = nullptr;

// A function-local static is built on first use, so the folder can be asked for at any time; it is
// an empty path until start-up fills it.
fs::path& ProgramFolderString() {
  static fs::path folder;
  return folder;
}

// The user interface when no application runs: shows nothing, makes no
// window.
class CNoAppShell : public IAppShell {
 public:
  // False is the answer that makes RunStartup give up, so an application started on this shell
  // ends at the main-frame step.
  bool CreateMainFrame(const std::string&) override { return false; }
};

// One shared object that lives to the end of the process, so the reference an application keeps to
// it stays valid.
IAppSubsystems& NoSubsystems() {
  static IAppSubsystems none;
  return none;
}

// The files that hold a music-font face.
std::vector<std::string> MusicFontFiles(int number) {
  // The family name and two digits take 8 characters, well within the buffer; number 9 gives
  // "Tavrin09".
  char face[32];
  std::snprintf(face, sizeof face, "%s%02d", kMusicFontFamily, number);
  std::vector<std::string> files = {std::string(face) + ".ttf"};
  if (number == kNewestMusicFont) files.emplace_back(kMusicFontStandIn);
  return files;
}

// The error_code overload reports a folder that cannot be read as "not there" instead of throwing
// during start-up.
bool FileExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

}  // namespace

// Shell and subsystems are held by reference and not owned, so whatever the caller passes in must
// outlive this object. The start time is taken here, which makes the running time count from
// construction rather than from InitInstance.
CNotevander4App::CNotevander4App(IAppShell& shell, IAppSubsystems* subsystems,
                                 nv::CProfileStore* store)
    : m_shell(shell),
      m_subsystems(subsystems ? *subsystems : NoSubsystems()),
      m_startMs(nv::TickCountMs()),
      m_recentFiles("Recent File List", kRecentFileCount),
      m_pScoreClipboard(std::make_unique<CScoreClipboard>()) {
  if (store) SetProfileStore(store);
}

CMidiClipboard& CNotevander4App::GetMidiClipboard() {
  // Made on first request and kept until the application object goes, so later calls answer the
  // same clipboard.
  if (!m_pMidiClipboard) m_pMidiClipboard = std::make_unique<CMidiClipboard>();
  return *m_pMidiClipboard;
}

CNotevander4App::~CNotevander4App() {
  // Only the object that start-up registered withdraws itself. Destroying another instance that
  // never got that far must not cut off the running one or its options.
  if (gApp == this) {
    gApp = nullptr;
    SetProgramOptions(nullptr);
  }
}

CNotevander4App* CNotevander4App::Get() {
  return gApp;
}

IAppShell& CNotevander4App::CurrentShell() {
  static CNoAppShell none;
  return gApp ? gApp->m_shell : none;
}

const fs::path& CNotevander4App::GetProgramFolder() {
  return ProgramFolderString();
}

bool CNotevander4App::InitInstance(const std::vector<std::string>& arguments) {
  // A repeated call starts with an empty trace instead of appending to the old one.
  m_startupTrace.clear();
  // Every relayout of a part from here on breaks it into lines and pages.
  layout::InstallPageLayout();
  const bool started = RunStartup(arguments);
  // RunStartup gives up early at one place, the main frame, so the trace of a failed start ends
  // with kMainFrame and has no kDone.
  if (started) Record(StartupStep::kDone);
  return started;
}

bool CNotevander4App::RunStartup(const std::vector<std::string>& arguments) {
  // 1. Nothing to initialise for the widgets of this platform.
  Record(StartupStep::kCommonControls);

  Record(StartupStep::kProgramFolder);
  ProgramFolderString() = nv::ProgramFolder();

  Record(StartupStep::kSplash);
  m_shell.ShowSplash();

  // The profile lives in the user's settings file; the maker and title name
  // the program there.
  Record(StartupStep::kRegistryKey);
  m_registryKey = nv::LoadResString(kMakerName) + "/" + nv::LoadResString(kAppTitle);

  // The second check runs only after CheckMusicFont has answered true, which it does without a
  // message. A missing face and a face that will not load therefore cannot both warn in one start.
  Record(StartupStep::kMusicFont);
  // A font file alone is not enough: the symbols are drawn only when the
  // font and its glyph map load, so that failure warns as well.
  if (CheckMusicFont(MusicFontFolders()) && !nv::IsMusicFontPresent())
    AfxMessageBox(kMusicFontOutdated, MB_ICONWARNING);

  Record(StartupStep::kRecentFiles);
  m_recentFiles.Load(GetProfileStore());

  Record(StartupStep::kAppPointer);
  // From here on Get() and CurrentShell() answer this object and its shell; the steps above must
  // not depend on either of them.
  gApp = this;
  SetProgramOptions(this);

  Record(StartupStep::kOptions);
  DefineProgramPreferencesTree(*this);
  RegisterProgramOptions(*this);

  // The chord dialogs read "undefined" as: no chord chosen yet.
  Record(StartupStep::kLastGuitarChord);
  m_subsystems.SetLastGuitarChordName("undefined");

  Record(StartupStep::kCursorLibrary);
  // A missing cursor library costs the user a message, not the start: the steps go on.
  if (!m_subsystems.LoadCursorLibrary()) AfxMessageBox(kCursorLibraryMissing, MB_ICONEXCLAMATION);

  Record(StartupStep::kTemplates);
  // Must come before the command line is processed: without templates FindTemplateForPath answers
  // null and no file would open.
  AddTemplates();
  m_subsystems.RegisterDocumentFormats();

  Record(StartupStep::kMainFrame);
  // The files go along as one text so that they can be handed to a program already running. On
  // false the remaining steps are skipped, but the application pointer set above stays until the
  // destructor clears it.
  if (!m_shell.CreateMainFrame(JoinHandOver(CommandLineFiles(arguments)))) return false;

  Record(StartupStep::kPlaybackAndTimer);
  m_subsystems.CreatePlaybackWindow();
  m_subsystems.InitTimerLibrary();

  Record(StartupStep::kInstrumentNames);
  m_subsystems.LoadCustomInstrumentNames(GetSettingString(nv::opt::kLastInstrumentNamesFile));

  Record(StartupStep::kMidiPortManager);
  m_subsystems.CreateMidiPortManager();

  Record(StartupStep::kMidiThru);
  m_subsystems.StartEchoIfEnabled();

  // An empty command line creates no document. A file that does not open
  // was reported to the user; the program goes on without it rather than
  // vanishing after the message.
  Record(StartupStep::kCommandLine);
  // The result is dropped on purpose of the rule above: a failed file does not change the outcome
  // of the start.
  if (!arguments.empty()) ProcessShellCommand(arguments);

  Record(StartupStep::kCloseSplash);
  m_shell.CloseSplash();

  Record(StartupStep::kShowMainWindow);
  m_shell.ShowMainWindow();

  Record(StartupStep::kStartCounter);
  // Runs after the main window is shown because it may put up the about box or a message.
  CountStart();

  Record(StartupStep::kTwain);
  if (m_subsystems.IsTwainInstalled()) SetFlags(TwainPresent);

  Record(StartupStep::kCrashRecovery);
  m_subsystems.RecoverAutosavedJobs();

  Record(StartupStep::kTaskWindow);
  if (GetPrefBool(nv::opt::kShowTaskWindowOnStart)) m_shell.PostCommand(kTaskWindowCommand);
  return true;
}

void CNotevander4App::AddTemplates() {
  // Shared by the score, MIDI and karaoke templates: all five make the same document class and
  // differ in their kind and document string. The image template below has its own class, which is
  // why code that wants scores tests with dynamic_cast.
  auto scoreDocument = [] { return std::unique_ptr<CDocument>(new CNotevander4Doc()); };
  // Keeps a second start from doubling the list; templates from an earlier one are destroyed here.
  m_templates.clear();
  // The order of these entries matters. The score template must be first because
  // FindTemplateForPath falls back to the front entry, and where several templates take a path, as
  // the three with the MIDI document string may, the earliest wins.
  m_templates.push_back(
      std::make_unique<CNotevanderMultiDocTemplate>(kScoreDocString, kScoreView, scoreDocument));
  RegisterVazShellAssociation(kScoreDocString, kVazIconIndex);
  m_templates.push_back(
      std::make_unique<CMultiExtDocTemplate>(kMidiDocString, kMidiOverview, scoreDocument));
  m_templates.push_back(
      std::make_unique<CMultiExtDocTemplate>(kMidiDocString, kPianoRoll, scoreDocument));
  m_templates.push_back(
      std::make_unique<CMultiExtDocTemplate>(kMidiDocString, kEventList, scoreDocument));
  m_templates.push_back(
      std::make_unique<CMultiExtDocTemplate>(kKaraokeDocString, kKaraoke, scoreDocument));
  m_templates.push_back(std::make_unique<CMultiExtDocTemplate>(
      kImageDocString, kImageView, [] { return std::unique_ptr<CDocument>(new CImageDoc()); }));
  // However a document is closed, its windows go first.
  for (const auto& docTemplate : m_templates)
    docTemplate->SetClosingHook(
        [this](CDocument& document) { m_shell.OnDocumentClosing(document); });
}

int64_t CNotevander4App::GetTotalRunningSeconds() const {
  // The stored value is widened to 64 bits before the addition so that the sum cannot wrap. The
  // current run counts in whole seconds: 100 stored seconds and 2500 ms give 102.
  return int64_t{GetSettingDword(nv::opt::kRunningSeconds)} +
         (nv::TickCountMs() - m_startMs) / 1000;
}

void CNotevander4App::CountStart() {
  int count = GetSettingInt(nv::opt::kProgramStartCount);
  // A negative stored count is treated as no count at all, so that start is numbered 1 and shows
  // the about box like a first one.
  if (count < 0) count = 0;
  const bool firstStart = count == 0;
  const int next = count + 1;
  SetSettingInt(nv::opt::kProgramStartCount, next);
  // A stored 999 makes this start number 1000 and brings the congratulation and the about box; a
  // stored 0 brings the about box alone; a stored 5 brings neither. Being one if/else chain, it
  // shows the box at most once.
  if (next % kCongratulateEvery == 0) {
    AfxMessageBox(
        nv::FormatPercentArgs(nv::LoadResString(kCongratulations), {std::to_string(next)}),
        MB_ICONINFORMATION);
    m_shell.ShowAboutBoxTimed();
  } else if (firstStart) {
    m_shell.ShowAboutBoxTimed();
  }
  // The count is the first value every run stores: when it could not be
  // saved, nothing the user sets will be, and the user should know.
  const std::string failure = GetProfileStore().GetSaveFailure();
  if (!failure.empty())
    AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_SETTINGS_NOT_SAVED), {failure}),
                  MB_ICONWARNING);
}

int CNotevander4App::ExitInstance() {
  m_subsystems.ShutDownMidi();
  return 0;
}

// ---- command line

std::vector<std::string> CNotevander4App::CommandLineFiles(
    const std::vector<std::string>& arguments) {
  std::vector<std::string> files;
  // Turns false at the first "--", after which words with a leading dash count as files. From
  // "-x", "--", "-y.vaz" one file remains, "-y.vaz" in the current folder. A lone "-" is too short
  // to be an option and is kept as a file name.
  bool options = true;
  for (const std::string& word : arguments) {
    if (options && word == "--") {
      options = false;
      continue;
    }
    if (word.empty() || (options && word.size() > 1 && word.front() == '-')) continue;
    // A path may come in quotes; a later start's path must not depend on
    // the folder it was started in.
    const std::string path = nv::StripCommandLineQuotes(word);
    std::error_code ec;
    // Started in /home, "a/../b.vaz" becomes "/home/b.vaz". If the absolute path cannot be worked
    // out, the word is passed on as it was given, without its quotes.
    const fs::path absolute = fs::absolute(path, ec);
    files.push_back(ec ? path : absolute.lexically_normal().string());
  }
  return files;
}

std::string CNotevander4App::CommandLineFile(const std::vector<std::string>& arguments) {
  const std::vector<std::string> files = CommandLineFiles(arguments);
  return files.empty() ? std::string() : files.front();
}

// A file name holds no line break in practice; the running program reads
// one path a line.
std::string CNotevander4App::JoinHandOver(const std::vector<std::string>& files) {
  std::string line;
  for (const std::string& file : files) {
    // The separator goes between paths, not after the last: "/a" and "/b" give "/a", a line break,
    // "/b". No files give an empty text.
    if (!line.empty()) line += '\n';
    line += file;
  }
  return line;
}

std::vector<std::string> CNotevander4App::SplitHandOver(const std::string& commandLine) {
  std::vector<std::string> files;
  size_t start = 0;
  // The test includes the end position, where substr still legally answers an empty text. For
  // "/a", a line break and "/b" (5 characters) the rounds start at 0 and 3, and the next start, 6,
  // ends the loop. Empty pieces are dropped, so an empty text gives no files.
  while (start <= commandLine.size()) {
    // Without a further line break find answers npos, the largest size_t. Limiting it to the size
    // makes the last path end at the end of the text and keeps end + 1 below from wrapping to 0,
    // which would restart the loop.
    const size_t end = std::min(commandLine.find('\n', start), commandLine.size());
    const std::string path = nv::StripCommandLineQuotes(commandLine.substr(start, end - start));
    if (!path.empty()) files.push_back(path);
    start = end + 1;
  }
  return files;
}

bool CNotevander4App::ProcessShellCommand(const std::vector<std::string>& arguments) {
  bool allOpened = true;
  // The open call stands left of the && so that it runs for every file; the other way round, the
  // first failure would keep the remaining files from being tried.
  for (const std::string& file : CommandLineFiles(arguments))
    allOpened = OpenDocumentFile(file) != nullptr && allOpened;
  return allOpened;
}

void CNotevander4App::OnOpenFromOtherInstance(const std::string& commandLine) {
  // Relative paths are not resolved here, since this process may have another current folder; the
  // sender has made them absolute in CommandLineFiles.
  for (const std::string& path : SplitHandOver(commandLine)) OpenDocumentFile(path);
}

// ---- templates and documents

CMultiExtDocTemplate* CNotevander4App::FindTemplateForPath(const std::string& path) const {
  if (m_templates.empty()) return nullptr;
  // Relies on the match values being ordered, with everything above kOtherFile meaning that the
  // template takes the path. The document found on the way is ignored; OpenDocumentFile asks the
  // chosen template again to get it.
  for (const auto& docTemplate : m_templates) {
    CDocument* open = nullptr;
    if (docTemplate->MatchDocType(path, open) > CMultiExtDocTemplate::kOtherFile)
      return docTemplate.get();
  }
  return m_templates.front().get();
}

CDocument* CNotevander4App::OpenDocumentFile(const std::string& path) {
  CMultiExtDocTemplate* docTemplate = FindTemplateForPath(path);
  if (!docTemplate) return nullptr;
  // Filled in by MatchDocType and read only when the answer is kAlreadyOpen.
  CDocument* open = nullptr;
  if (docTemplate->MatchDocType(path, open) == CMultiExtDocTemplate::kAlreadyOpen) {
    // A second document of one file would be a second, independent copy:
    // whichever is saved last overwrites the other's work. The open one is
    // shown instead, or, when it holds changes, read again if the user
    // wants to drop them.
    const bool reload = open->IsModified() &&
                        AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(kReloadQuestion),
                                                            {open->GetPathName()}),
                                      MB_YESNO | MB_ICONQUESTION) == IDYES;
    // An unmodified document takes this way without a question, since the && above stops before
    // the message box. Any answer but Yes also keeps the open document.
    if (!reload) {
      m_shell.ActivateDocument(*open);
      return open;
    }
    // The old document has to go before the file is read again below. Its pointer must not be used
    // after this call.
    CloseDocument(open);
  }
  // A file whose document would get no window opens nothing: no document
  // the user cannot see, no entry in the recent-file list.
  if (!docTemplate->CanCreateDocuments() || !m_shell.CanShowDocumentKind(docTemplate->GetKind())) {
    AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_DOCUMENT_KIND_NOT_AVAILABLE), {path}),
                  MB_ICONERROR);
    return nullptr;
  }
  // The shell hears of the document only after the load succeeded, so a file that fails to load
  // gets neither a window nor a recent-file entry.
  CDocument* document = docTemplate->OpenDocumentFile(path);
  if (!document) return nullptr;
  m_shell.OnDocumentOpened(*docTemplate, *document);
  // A recovery file is deleted once it is open: it has no place in the list.
  if (!HasFlag(OpenRecoveredFile)) AddToRecentFileList(path);
  return document;
}

void CNotevander4App::CloseDocument(CDocument* document) {
  // The owning template is found by comparing pointers; a document that no template holds, or
  // null, changes nothing.
  for (const auto& docTemplate : m_templates) {
    for (const auto& owned : docTemplate->GetDocuments()) {
      if (owned.get() != document) continue;
      docTemplate->CloseDocument(document);
      // Leave at once: closing may alter the very list the inner loop is walking.
      return;
    }
  }
}

bool CNotevander4App::SaveAllModified() {
  // Stops at the first refusal, so documents handled before it stay saved while later ones are not
  // asked about. Image documents fail the cast and are passed over.
  for (const auto& docTemplate : m_templates)
    for (const auto& document : docTemplate->GetDocuments())
      if (auto* score = dynamic_cast<CNotevander4Doc*>(document.get());
          score && !score->SaveModified())
        return false;
  return true;
}

int CNotevander4App::KeepModifiedForRecovery() {
  int failed = 0;
  // The write comes last in the condition, so it is attempted just for modified documents that
  // have a score. Unlike SaveAllModified this goes on after a failure, to rescue as many documents
  // as possible.
  for (const auto& docTemplate : m_templates)
    for (const auto& document : docTemplate->GetDocuments())
      if (auto* score = dynamic_cast<CNotevander4Doc*>(document.get());
          score && score->IsModified() && score->GetScore() &&
          !score->GetAutosaveCounter().SaveAndKeep())
        ++failed;
  return failed;
}

CMultiExtDocTemplate* CNotevander4App::GetTemplateByMask(uint32_t mask) const {
  // With a mask of several bits the earliest template wins: kAnyMidiView answers the MIDI
  // overview.
  for (const auto& docTemplate : m_templates)
    if (docTemplate->GetKind() & mask) return docTemplate.get();
  return nullptr;
}

int CNotevander4App::CountDocumentsByMask(uint32_t mask) const {
  int count = 0;
  for (const auto& docTemplate : m_templates)
    if (docTemplate->GetKind() & mask)
      count += static_cast<int>(docTemplate->GetDocuments().size());
  return count;
}

uint32_t CNotevander4App::ActiveViewKind(uint32_t mask) const {
  return m_shell.GetActiveViewKind() & mask;
}

int CNotevander4App::UpdateAllDocuments(int hint, void* hintObject) {
  for (const auto& docTemplate : m_templates)
    for (const auto& document : docTemplate->GetDocuments())
      m_shell.UpdateAllViews(*document, hint, hintObject);
  return 0;
}

// ---- commands

void CNotevander4App::OnFileOpen() {
  TOpenFileDialogRequest request;
  request.defaultExtension = "vaz";
  request.filters = LoadFileDialogFilters(kFileOpenFilters);

  const uint32_t activeKind = ActiveViewKind(kAnyView);
  // The flag is good for one dialog: it is cleared here and leaves the stored filter alone.
  // Otherwise the active view decides, score 1, image 3 and the MIDI and karaoke views 2; with no
  // active view the stored filter stands too.
  if (HasFlag(UseStoredOpenFilter)) {
    ClearFlags(UseStoredOpenFilter);
  } else if (activeKind) {
    const int byKind = activeKind == kScoreView ? 1 : activeKind == kImageView ? 3 : 2;
    SetSettingInt(nv::opt::kOpenFilterIndex, byKind);
  }
  // Filters count from 1, so a stored 0 or a negative value selects the first.
  request.filterIndex = std::max(1, GetSettingInt(nv::opt::kOpenFilterIndex));

  if (m_shell.WantsFolderBrowser())
    request.startFolder = m_shell.BrowseForFolder(nv::LoadResString(IDS_SELECT_FOLDER));
  // Also reached when the folder browser came back empty. Without an active view the start folder
  // stays empty, as there is no kind to choose a setting by.
  if (request.startFolder.empty() && activeKind) {
    const int32_t folderSetting = activeKind == kImageView   ? nv::opt::kLastPageImagePath
                                  : activeKind == kScoreView ? nv::opt::kOpenFolderScores
                                                             : nv::opt::kOpenFolderMidi;
    request.startFolder = GetSettingString(folderSetting);
  }

  if (!m_shell.ShowOpenFileDialog(request)) return;
  SetSettingInt(nv::opt::kOpenFilterIndex, request.chosenFilterIndex);
  for (const std::string& path : request.paths) OpenDocumentFile(path);
}

void CNotevander4App::OnFileOpenWithFilter(int filterIndex, uint32_t extraFlags) {
  // The flag has to be set before OnFileOpen runs, or the active view's kind would overwrite the
  // filter stored on the next line.
  SetFlags(UseStoredOpenFilter | extraFlags);
  SetSettingInt(nv::opt::kOpenFilterIndex, filterIndex);
  OnFileOpen();
}

void CNotevander4App::OnOpenRecentScore() {
  const std::string path = GetSettingString(nv::opt::kLastScoreFile);
  if (!path.empty()) OpenDocumentFile(path);
}

CDocument* CNotevander4App::NewDocument(uint32_t mask) {
  CMultiExtDocTemplate* docTemplate = GetTemplateByMask(mask);
  if (!docTemplate) return nullptr;
  // The empty path asks for a new document instead of a file. Having no path, it is not entered in
  // the recent-file list.
  CDocument* document = docTemplate->OpenDocumentFile({});
  if (document) m_shell.OnDocumentOpened(*docTemplate, *document);
  return document;
}

void CNotevander4App::OnFileNewVaz() {
  NewDocument(kScoreView);
}

void CNotevander4App::OnFileNewMidi() {
  // Set before the document is made, so that the request is already in the flag word while it is
  // being created.
  SetFlags(NewMidiDocument);
  NewDocument(kMidiOverview);
}

void CNotevander4App::OnMidiRecord() {
  SetFlags(NewMidiDocument | MidiInputDocument);
  NewDocument(kMidiOverview);
}

void CNotevander4App::OnRecognize() {
  SetFlags(RecognizeOnNextNew);
  NewDocument(kScoreView);
}

CDocument* CNotevander4App::NewStructureDocument() {
  SetFlags(StructureOnNextNew);
  return NewDocument(kScoreView);
}

bool CNotevander4App::MakeDocumentFromPart(const CPart& part, COperationManager*& manager,
                                           CPart*& first) {
  // Cleared first so that the caller finds null in both on the failure return below.
  manager = nullptr;
  first = nullptr;
  const CScore* score = part.GetScore();
  auto* source = score ? dynamic_cast<CNotevander4Doc*>(score->GetDocument()) : nullptr;
  CMultiExtDocTemplate* docTemplate = GetTemplateByMask(kScoreView);
  // Stays null when the part has no score document or there is no score template, so these cases
  // and a failed copy share the one message below.
  CDocument* made = nullptr;
  if (source && docTemplate)
    made = docTemplate->CreateDocument([&](CDocument& document) {
      auto* copy = dynamic_cast<CNotevander4Doc*>(&document);
      return copy && copy->InitAsCopy(*source, part);
    });
  auto* copy = dynamic_cast<CNotevander4Doc*>(made);
  if (!copy) {
    AfxMessageBox(IDS_FAILED_CREATE_EMPTY_DOC, MB_ICONERROR);
    return false;
  }
  // The copy is complete by now, so its window opens on a filled document.
  m_shell.OnDocumentOpened(*docTemplate, *copy);
  manager = copy->GetOperationManager();
  // Borrowed from the new document's score and valid as long as that is; the copy must hold at
  // least one part.
  first = copy->GetScore()->GetParts().front();
  return manager != nullptr;
}

int CNotevander4App::ApplyScoreStructure(const std::vector<CScrStrucDoc>& targets) {
  // Counts up for the length of the call and down again on every way out, an exception included.
  // As a counter rather than a flag it stays non-zero until the outermost of nested calls has
  // ended.
  struct TBusyScope {
    int& busy;
    explicit TBusyScope(int& count) : busy(count) { ++busy; }
    ~TBusyScope() { --busy; }
  } busy(m_structureBusy);
  CScoreStructure4 structure;
  return structure.SetCurrentDocument(targets,
                                      [this] { return NewStructureDocument() != nullptr; });
}

bool CNotevander4App::OpenScansInImageEditor(TImage** pages, int& count) {
  // These tests and the cast below come before any page is touched, so on false the caller still
  // owns all pages and the count is unchanged.
  if (!pages || count < 1 || !m_shell.CanShowDocumentKind(kImageView)) return false;
  auto* document = dynamic_cast<CImageDoc*>(NewDocument(kImageView));
  if (!document) return false;
  // Named as a new document of its kind is ("Image1", "Image2", ...), so
  // that its window has a caption before it is saved.
  std::string kind = GetTemplateByMask(kImageView)->GetDocString(1);
  // Drops leading blanks, so " Image" becomes "Image". For a text of blanks alone
  // find_first_not_of answers npos and the whole text is erased, leaving the number as the title.
  kind.erase(0, kind.find_first_not_of(' '));
  document->SetTitle(kind + std::to_string(++m_scanWindowCount));
  m_shell.OnDocumentTitleChanged(*document);
  bool allAdded = true;
  for (int i = 0; i < count; ++i) {
    // Emptying the slot takes the page away from the caller, so it cannot be freed twice. From
    // here it goes to the document or, if refused, is freed below. A null slot is skipped and does
    // not count as a refusal.
    TImage* page = std::exchange(pages[i], nullptr);
    if (page && !document->AddPage(&page)) {
      nv::DeleteImage(page);
      allAdded = false;
    }
  }
  // One refused page is enough to leave all of them as they were scanned.
  if (allAdded) document->NormalizePages();
  count = 0;
  document->SetCurrentPage(0);
  document->UpdateAllViews(nullptr);
  document->SetModifiedFlag(true);
  m_shell.ShowPalettesForDocumentKind(kImageView);
  document->SetViewMode(CImageDoc::kModeSelection);
  return true;
}

void CNotevander4App::OnFileSave() {
  // With no active document, or with an image active, the cast gives null and the command does
  // nothing.
  if (auto* document = dynamic_cast<CNotevander4Doc*>(m_shell.GetActiveDocument()))
    document->OnFileSave();
}

void CNotevander4App::OnFileSaveAs() {
  if (auto* document = dynamic_cast<CNotevander4Doc*>(m_shell.GetActiveDocument()))
    document->OnFileSaveAs();
}

// ---- recent files

void CNotevander4App::AddToRecentFileList(const std::string& path) {
  m_recentFiles.AddAndSave(GetProfileStore(), path);
}

CDocument* CNotevander4App::OpenRecentFile(size_t index) {
  if (index >= m_recentFiles.GetEntries().size()) return nullptr;
  // A copy, not a reference: opening the file updates the recent list, which could move or drop
  // the entry while its path is still needed.
  const std::string path = m_recentFiles.GetEntries()[index];
  CDocument* document = OpenDocumentFile(path);
  // The file is gone or no longer opens: its entry goes too.
  if (!document) m_recentFiles.RemoveAndSave(GetProfileStore(), path);
  return document;
}

// ---- message routing

bool CNotevander4App::DispatchGuarded(const std::function<bool()>& dispatch) {
  try {
    return dispatch();
  } catch (...) {
    AfxMessageBox(kCriticalError, MB_ICONERROR);
    return true;
  }
}

bool CNotevander4App::RouteAppKey(int key, bool pressed, bool autoRepeat) {
  return m_subsystems.RouteKey(key, pressed, autoRepeat);
}

// ---- worker relays

int CNotevander4App::RunDialogOnMainThread(std::function<int()> showDialog) {
  return nv::CMainThreadRelay::Call(std::move(showDialog));
}

int CNotevander4App::MessageBoxOnMainThread(const std::string& text, const std::string& caption) {
  return nv::CMainThreadRelay::Call(
      [text, caption] { return AfxMessageBox(text, MB_OKCANCEL, caption); });
}

int CNotevander4App::MessageBoxIdsOnMainThread(uint32_t textId, uint32_t captionId) {
  // The texts are kept on the main thread only.
  return nv::CMainThreadRelay::Call([this, textId, captionId] {
    // An id of 0 skips the load, so calling with a text id and caption 0 shows the new text under
    // the previous caption.
    if (textId) m_relayText = nv::LoadResString(textId);
    if (captionId) m_relayCaption = nv::LoadResString(captionId);
    return AfxMessageBox(m_relayText, MB_OKCANCEL, m_relayCaption);
  });
}

// ---- music font

std::vector<fs::path> CNotevander4App::MusicFontFolders() {
  // A set and non-empty XDG_DATA_HOME replaces ~/.local/share, while ~/.fonts is added whenever
  // HOME is set. An empty variable counts as unset.
  std::vector<fs::path> candidates;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    candidates.push_back(fs::path(data) / "fonts");
  else if (const char* home = std::getenv("HOME"); home && *home)
    candidates.push_back(fs::path(home) / ".local" / "share" / "fonts");
  if (const char* home = std::getenv("HOME"); home && *home)
    candidates.push_back(fs::path(home) / ".fonts");
  candidates.push_back("/usr/local/share/fonts");
  candidates.push_back("/usr/share/fonts");
  // Where Debian's lilypond-fonts puts the stand-in, one folder per version.
  std::error_code ec;
  // With the error_code, a missing folder gives an iterator already at its end, so the loop simply
  // does not run.
  for (const auto& entry : fs::directory_iterator("/usr/share/lilypond", ec))
    candidates.push_back(entry.path() / "fonts" / "otf");
  std::vector<fs::path> folders;
  // Folders that do not exist are dropped, so an empty result means that none was there, the case
  // CheckMusicFont passes over in silence.
  for (const fs::path& folder : candidates)
    if (fs::is_directory(folder, ec)) folders.push_back(folder);
  return folders;
}

bool CNotevander4App::CheckMusicFont(const std::vector<fs::path>& fontFolders) {
  if (fontFolders.empty()) return false;
  int found = 0;
  // Counts down and stops at the first number found. With just "Tavrin09.ttf" present, 11 and 10
  // find nothing, found becomes 9, and the user is warned exactly as if there were no font. Files
  // are looked for directly in the given folders, not below them.
  for (int number = kNewestMusicFont; number >= 1 && !found; --number)
    for (const std::string& file : MusicFontFiles(number))
      for (const fs::path& folder : fontFolders)
        if (!found && FileExists(folder / file)) found = number;
  if (found == kNewestMusicFont) return true;
  AfxMessageBox(kMusicFontOutdated, MB_ICONWARNING);
  return false;
}
