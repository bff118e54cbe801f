#pragma once
// The user interface of the application object: the main window (found by
// later starts of the program, which hand their command line over), the
// File-Open and Save As dialogs and the folder browser, and the windows of
// score documents, the start-up picture and the timed about box. A document
// without a window of its own is active while it is the one opened last.
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/app_shell.h"

class CMainFrame;
class CPasteOptionsDialogAsker;
class CSplash;
namespace nv {
class CSingleInstance;
}

class CAppShellUi : public IAppShell {
 public:
  CAppShellUi();
  ~CAppShellUi() override;

  void ShowSplash() override;
  void CloseSplash() override;
  bool CreateMainFrame(const std::string& commandLine) override;
  void ShowMainWindow() override;
  void ShowAboutBoxTimed() override;
  bool WantsFolderBrowser() const override;
  std::string BrowseForFolder(const std::string& title) override;
  bool ShowOpenFileDialog(TOpenFileDialogRequest& request) override;
  bool ShowSaveFileDialog(TSaveFileDialogRequest& request) override;
  // Score, image and MIDI documents (overview and piano roll) have windows.
  bool CanShowDocumentKind(uint32_t kind) const override;
  void OnDocumentTitleChanged(CDocument& document) override;
  void OnDocumentOpened(CMultiExtDocTemplate& docTemplate, CDocument& document) override;
  IDocumentView* OpenMidiView(CDocument& document, int kind, CMidiPart* part,
                              CMidiTrack* track) override;
  void StackMidiViews(IDocumentView& top, IDocumentView& bottom) override;
  void BringViewToTop(IDocumentView& view) override;
  void ActivateDocument(CDocument& document) override;
  void OnDocumentClosing(CDocument& document) override;
  CDocument* GetActiveDocument() const override;
  uint32_t GetActiveViewKind() const override;
  void UpdateAllViews(CDocument& document, int hint, void* hintObject) override;
  void ShowPalettesForDocumentKind(uint32_t kind) override;
  void SetEditModeFlags(uint32_t mask, uint32_t bits) override;
  void ResetToolsAndPalettes() override;
  void SetRehearsalMarkLetters(bool letters) override;
  bool AskPageResolution(const std::string& fileName, int32_t page, int32_t* xDpi,
                         int32_t* yDpi) override;
  bool RunNewDocumentDialog(TNewScoreSetup& setup) override;
  bool RunRecognitionOptionsDialog() override;
  int RunBeginRecognitionDialog(CRecogList& job, const std::string& startPath) override;
  // The playback console shows the document's MIDI model and hears its
  // updates; it closes with the document it shows.
  void ShowPlaybackConsole(CDocument& document) override;
  void NotifyMidiConsole(CDocument& document, int code, CHint* hint) override;
  void NotifyMiniConsole(CDocument& document, int code) override;
  // Runs the command on the main window once start-up has returned to the
  // message loop.
  void PostCommand(uint32_t command) override;
  bool AskMidiConversion(CMidi& midi, TMidiConversionChoice& choice) override;
  bool AskTempo(int32_t& noteValue, int32_t& dots, int32_t& perMinute) override;
  bool ChooseRecordTracks(CDocument& document, TRecordTracksChoice& choice) override;
  bool ChooseMidiView(CDocument& document, int32_t& kind, CMidiTrack*& track) override;
  bool AskPlayRange(int32_t barCount, int32_t& fromBar, int32_t& toBar, bool& playAll,
                    bool& loop) override;
  void TogglePlaybackConsole(CDocument& document) override;
  bool IsPlaybackConsoleShowing(const CDocument& document) const override;
  void RunMetronomeDialog() override;
  void RunDrumPatternDialog(CDocument& document) override;
  bool RunInstrumentTemplatesDialog(CDocument& document) override;
  // The windows of every document go (before the documents do).
  void DestroyDocumentWindows();

  // Tests: the File-Open dialog is not shown and answers this path.
  void SetTestOpenDialogAnswer(const std::string& path) { m_testOpenAnswer = path; }
  // Tests: the Save As dialog is not shown and answers this path with its
  // first filter.
  void SetTestSaveDialogAnswer(const std::string& path) { m_testSaveAnswer = path; }
  // Start-up ended because another running program took the command line.
  bool HandedOver() const { return m_handedOver; }
  CMainFrame* GetMainFrame() const { return m_frame.get(); }

 private:
  std::unique_ptr<nv::CSingleInstance> m_instance;
  std::unique_ptr<CMainFrame> m_frame;
  // Asks the bar-paste options of the program's clipboard over the main
  // window; declared after the frame so that it goes first.
  std::unique_ptr<CPasteOptionsDialogAsker> m_pasteAsker;
  // Gone once it closed itself.
  QPointer<CSplash> m_splash;
  bool m_handedOver = false;
  std::string m_testOpenAnswer;
  std::string m_testSaveAnswer;
  CDocument* m_pActiveDocument = nullptr;
};

// The notices about missing MIDI devices gathered so far (no sequencer, no
// sound output), each in the box whose "do not display this information
// again" silences them at later starts; nothing while they are silenced.
void ShowMidiDeviceNotices();

// The Qt name filter of a filter-list entry: the display name and, hidden
// from the user, each pattern as written and with letters of either case
// ("*.vaz" also finds "SONG.VAZ"); "*.*" stands for every file.
std::string QtNameFilter(const TFileDialogFilter& filter);
// The entry of the list a file dialog's chosen filter is: the dialog names
// it by its Qt name filter, or by the display name alone while it hides the
// patterns; -1 when none.
qsizetype ChosenFilterIndex(const std::vector<TFileDialogFilter>& filters, const QString& chosen);
// The extension a file saved under a filter gets when its name has none:
// that of the filter's first pattern ("*.mid" gives "mid"); empty for "*.*".
std::string FilterExtension(const TFileDialogFilter& filter);
