#pragma once
// The one application object of the process. It holds the program options,
// the application flag word, the document templates and the recent-file
// list, starts the program in a fixed order and shuts it down, opens files
// through the templates, and lets worker threads ask the user through the
// main thread. Its windows are the user interface's (IAppShell); the
// subsystems that plug into start-up are reached through IAppSubsystems.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/score_document_maker.h"
#include "imaging/image.h"
#include "options/properties_owner.h"
#include "platform/recent_file_list.h"

class CDocument;
class CMidiClipboard;
class CMultiExtDocTemplate;
class CScoreClipboard;
struct CScrStrucDoc;
class IAppShell;
class IAppSubsystems;

class CNotevander4App : public IPropertiesOwner, public IScoreDocumentMaker {
 public:
  // The application flag word: one-shot requests from commands to the
  // documents they create, and what start-up found.
  enum Flags : uint32_t {
    RecognizeOnNextNew = 0x1,
    StructureOnNextNew = 0x2000,
    UseStoredOpenFilter = 0x4,
    NoAssociationWarning = 0x400,
    TwainPresent = 0x1000,
    OpenRecoveredFile = 0x10000,
    NewMidiDocument = 0x20000,
    MidiInputDocument = 0x40000,
    MidiToScore = 0x80000,
    // The status bar's Go To: which choice the dialog opens with.
    GoToPart = 0x100,
    GoToPage = 0x200,
    GoToBar = 0x300,
    GoToChoiceMask = 0x300,
  };
  // Template kind bits (1 shifted by the template's position) and masks.
  enum Kind : uint32_t {
    kScoreView = 0x1,
    kMidiOverview = 0x2,
    kPianoRoll = 0x4,
    kEventList = 0x8,
    kKaraoke = 0x10,
    kImageView = 0x20,
    kAnyMidiView = 0x1E,
    kScoreOrMidi = 0x1F,
    kScoreOrImage = 0x21,
    kAnyView = 0x3F,
  };
  // The steps of InitInstance, in their order.
  enum class StartupStep {
    kCommonControls = 1,
    kProgramFolder,
    kSplash,
    kRegistryKey,
    kMusicFont,
    kRecentFiles,
    kAppPointer,
    kOptions,
    kLastGuitarChord,
    kCursorLibrary,
    kTemplates,
    kMainFrame,
    kPlaybackAndTimer,
    kInstrumentNames,
    kMidiPortManager,
    kMidiThru,
    kCommandLine,
    kCloseSplash,
    kShowMainWindow,
    kStartCounter,
    kTwain,
    kCrashRecovery,
    kTaskWindow,
    kDone,
  };

  // The settings live in `store` (the program's settings file when null).
  explicit CNotevander4App(IAppShell& shell, IAppSubsystems* subsystems = nullptr,
                           nv::CProfileStore* store = nullptr);
  ~CNotevander4App() override;

  // Starts the program; `arguments` are the command line's words after the
  // program name. False ends the process without a message loop.
  bool InitInstance(const std::vector<std::string>& arguments);
  // Shuts the program down; answers the exit code.
  int ExitInstance();
  // The steps InitInstance went through, in order.
  const std::vector<StartupStep>& GetStartupTrace() const { return m_startupTrace; }
  // The page images of the last scan, taken once by the recognition job.
  std::string TakeScanImagePath() { return std::exchange(m_scanImagePath, std::string()); }
  void SetScanImagePath(std::string path) { m_scanImagePath = std::move(path); }
  // The running time of earlier runs (setting 178) and of this one.
  int64_t GetTotalRunningSeconds() const;

  // The process-wide application object: null before InitInstance sets it.
  static CNotevander4App* Get();
  // The folder of the program file, set by InitInstance.
  static const std::filesystem::path& GetProgramFolder();

  // The user interface of the running application, or one that shows
  // nothing when there is none (tools, tests of documents).
  static IAppShell& CurrentShell();
  IAppShell& GetShell() const { return m_shell; }

  // Milliseconds since the application object was made (the about box adds
  // them to the stored running time).
  int64_t GetMsSinceStart() const;

  // The MIDI clipboard all documents share.
  CMidiClipboard& GetMidiClipboard();
  // The score clipboard the score editors copy into and paste from, made
  // with the application object and kept for the whole run.
  CScoreClipboard& GetScoreClipboard() { return *m_pScoreClipboard; }

  uint32_t GetFlags() const { return m_flags; }
  bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
  void SetFlags(uint32_t flags) { m_flags |= flags; }
  void ClearFlags(uint32_t flags) { m_flags &= ~flags; }

  // ---- templates and documents
  const std::vector<std::unique_ptr<CMultiExtDocTemplate>>& GetTemplates() const {
    return m_templates;
  }
  // The first template that takes the path by document or extension; the
  // score template when none does; null without templates.
  CMultiExtDocTemplate* FindTemplateForPath(const std::string& path) const;
  // Opens the file through its template. An open, modified document of the
  // path is reloaded only when the user agrees; otherwise it comes to the
  // front and is answered. Null when nothing was opened.
  CDocument* OpenDocumentFile(const std::string& path);
  CMultiExtDocTemplate* GetTemplateByMask(uint32_t mask) const;
  int CountDocumentsByMask(uint32_t mask) const;
  // The active view's kind bit masked with the argument; 0 without one.
  uint32_t ActiveViewKind(uint32_t mask) const;
  // Asks every view of every document to update; answers 0.
  int UpdateAllDocuments(int hint, void* hintObject);
  // Closes a document without asking to save.
  void CloseDocument(CDocument* document);
  // Asks for every modified document whether to save it; false when the
  // user cancelled (or a wanted save did not happen): nothing may close.
  bool SaveAllModified();
  // The program is being ended without a chance to ask (a termination
  // signal): every modified score document is kept as a recovery file that
  // the next start offers back. Answers how many could not be written.
  int KeepModifiedForRecovery();

  // ---- commands
  void OnFileOpen();
  // The open commands with a fixed filter (1 score, 2 MIDI, 3 image) and
  // extra flags.
  void OnFileOpenWithFilter(int filterIndex, uint32_t extraFlags = 0);
  // Opens the last opened score file.
  void OnOpenRecentScore();
  void OnFileNewVaz();
  void OnFileNewMidi();
  void OnMidiRecord();
  void OnRecognize();
  // A new score document built from the score structure being applied;
  // null when none was made.
  CDocument* NewStructureDocument();
  // The System Manager's "Apply to New": a new score document, in a window
  // of its own, made of a copy of the part with its score's options and
  // instrument templates. When it cannot be made the user is told (61700).
  bool MakeDocumentFromPart(const CPart& part, COperationManager*& manager, CPart*& first) override;
  // One new score document per target record, built from the open source
  // documents, which stay busy (unpainted, not closable) until the last one
  // is made. Answers how many documents were made.
  int ApplyScoreStructure(const std::vector<CScrStrucDoc>& targets);
  // "Open Pages in Image Editor" after a scan: a new image window holds the
  // pages in order (at most 32; a page it cannot take is freed), normalised
  // when all were taken, page 0 current, modified, with the selection tool.
  // Every slot is cleared and the count becomes 0. False, with the pages
  // left to the caller, when there are none or no image window can be made.
  bool OpenScansInImageEditor(TImage** pages, int& count);
  // Save and Save As of the active window's document.
  void OnFileSave();
  void OnFileSaveAs();

  // ---- recent files
  void AddToRecentFileList(const std::string& path);
  const std::vector<std::string>& GetRecentFiles() const { return m_recentFiles.GetEntries(); }
  // Opens an entry; one that no longer opens leaves the list.
  CDocument* OpenRecentFile(size_t index);

  // ---- later starts
  // The command line a later start handed over: its files, one a line.
  void OnOpenFromOtherInstance(const std::string& commandLine);
  // The files a command line names: its words that are not options,
  // without enclosing quotes, made absolute against the current folder.
  static std::vector<std::string> CommandLineFiles(const std::vector<std::string>& arguments);
  // The first of them; empty when there is none.
  static std::string CommandLineFile(const std::vector<std::string>& arguments);
  // The files as one command line handed to a running program, and back.
  static std::string JoinHandOver(const std::vector<std::string>& files);
  static std::vector<std::string> SplitHandOver(const std::string& commandLine);

  // ---- message routing
  // Runs one dispatch; anything it throws is reported with the critical
  // error message and counts as handled, so the program goes on.
  static bool DispatchGuarded(const std::function<bool()>& dispatch);
  // Offers a key to the computer-keyboard MIDI map and the step-time keypad:
  // its virtual key with the Shift (0x4000) and Ctrl (0x8000) bits.
  bool RouteAppKey(int key, bool pressed, bool autoRepeat);

  // ---- worker relays (called on worker threads; 0 without a main window)
  // Runs `showDialog` (which makes and runs a dialog) on the main thread.
  static int RunDialogOnMainThread(std::function<int()> showDialog);
  // OK/Cancel box; answers IDOK or IDCANCEL.
  static int MessageBoxOnMainThread(const std::string& text, const std::string& caption);
  // OK/Cancel box of string ids; an id 0 keeps the text of the previous
  // such box.
  int MessageBoxIdsOnMainThread(uint32_t textId, uint32_t captionId);

  // ---- music font
  // Looks in the font folders for the music font files, newest first; true
  // when the newest is there. Otherwise warns (message 105) and answers
  // false; no folder at all is silent.
  static bool CheckMusicFont(const std::vector<std::filesystem::path>& fontFolders);
  // The folders the music font is looked for in.
  static std::vector<std::filesystem::path> MusicFontFolders();

  // Non-zero while the score-structure command applies a new structure.
  int m_structureBusy = 0;
  int m_scanWindowCount = 0;
  // The page image the last scan saved for recognition; empty otherwise.
  std::string m_scanImagePath;

 private:
  bool RunStartup(const std::vector<std::string>& arguments);
  void Record(StartupStep step) { m_startupTrace.push_back(step); }
  void AddTemplates();
  void CountStart();
  bool ProcessShellCommand(const std::vector<std::string>& arguments);
  CDocument* NewDocument(uint32_t mask);

  IAppShell& m_shell;
  IAppSubsystems& m_subsystems;
  uint32_t m_flags = 0;
  int64_t m_startMs;
  std::vector<std::unique_ptr<CMultiExtDocTemplate>> m_templates;
  std::unique_ptr<CMidiClipboard> m_pMidiClipboard;
  nv::CRecentFileList m_recentFiles;
  std::unique_ptr<CScoreClipboard> m_pScoreClipboard;
  std::string m_registryKey;
  std::string m_relayText;
  std::string m_relayCaption;
  std::vector<StartupStep> m_startupTrace;
};
