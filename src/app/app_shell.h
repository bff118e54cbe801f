#pragma once
// What the application object asks of its user interface: the windows of
// start-up, the frames and views of documents, and the dialogs of the file
// commands. The UI implements it over Qt Widgets; tests implement it to
// watch the application; the defaults do nothing, so that a test implements
// only what it watches. The program's UI implements all of it but
// ApplyPaletteLayout: its palettes take their saved places whenever the
// score's bar arrangement shows them.
#include <cstdint>
#include <string>
#include <vector>

#include "app/file_filters.h"

class CDocument;
class CHint;
class CMidiPart;
class CMidiTrack;
class CMidi;
class CMultiExtDocTemplate;
class CRecogList;
class IDocumentView;
struct TMidiConversionChoice;
struct TNewScoreSetup;

// The tracks a recording goes to: the first always, a second one (the
// right hand of a two-hand recording, with keys from the split up) or none.
struct TRecordTracksChoice {
  // Given: whether the dialog offers the second (right-hand) track.
  bool twoHands = true;
  CMidiTrack* track = nullptr;
  CMidiTrack* secondTrack = nullptr;
  int32_t splitKey = 60;
};

// The File-Open dialog: what it starts with, and what the user chose.
struct TOpenFileDialogRequest {
  std::string defaultExtension;
  std::vector<TFileDialogFilter> filters;
  int filterIndex = 1;      // 1-based
  std::string startFolder;  // empty: none
  std::string title;        // empty: the system's own
  bool multipleSelection = true;
  // Set by the dialog when the user confirms.
  std::vector<std::string> paths;
  int chosenFilterIndex = 1;
};

// The Save As dialog: what it starts with, and what the user chose. The
// dialog asks before it replaces a file.
struct TSaveFileDialogRequest {
  std::string defaultExtension;
  // The name proposed, a path or a file name, without its extension.
  std::string proposedName;
  std::vector<TFileDialogFilter> filters;
  int filterIndex = 1;  // 1-based
  // Set by the dialog when the user confirms.
  std::string path;
  int chosenFilterIndex = 1;
};

class IAppShell {
 public:
  virtual ~IAppShell() = default;

  // ---- start-up
  virtual void ShowSplash() {}
  virtual void CloseSplash() {}
  // Makes the main window. False ends start-up: the window cannot be made,
  // or another running program took the command line.
  virtual bool CreateMainFrame(const std::string& commandLine) = 0;
  // Shows, activates and opens the main window to dropped files.
  virtual void ShowMainWindow() {}
  // The about box that closes itself after a while.
  virtual void ShowAboutBoxTimed() {}
  // Queues a command to the main window.
  virtual void PostCommand(uint32_t /*command*/) {}

  // ---- documents
  // A template made or opened a document: its frame and view.
  virtual void OnDocumentOpened(CMultiExtDocTemplate& /*docTemplate*/, CDocument& /*document*/) {}
  // Whether documents of a template kind bit get a window; the others are
  // refused with a message before their file is read.
  virtual bool CanShowDocumentKind(uint32_t /*kind*/) const { return true; }
  // The document's path or title changed: its captions follow.
  virtual void OnDocumentTitleChanged(CDocument& /*document*/) {}
  // Brings the frame of the document's first view to the front.
  virtual void ActivateDocument(CDocument& /*document*/) {}
  // The document is about to be closed: its frames go.
  virtual void OnDocumentClosing(CDocument& /*document*/) {}
  // The kind bit of the active view's template, 0 without an active view.
  virtual uint32_t GetActiveViewKind() const { return 0; }
  virtual void UpdateAllViews(CDocument& /*document*/, int /*hint*/, void* /*hintObject*/) {}

  // ---- file dialogs
  // True when the user asked for the folder browser (Shift and Ctrl held).
  virtual bool WantsFolderBrowser() const { return false; }
  // The folder chosen, empty when cancelled.
  virtual std::string BrowseForFolder(const std::string& /*title*/) { return {}; }
  // False when cancelled.
  virtual bool ShowOpenFileDialog(TOpenFileDialogRequest& /*request*/) { return false; }
  virtual bool ShowSaveFileDialog(TSaveFileDialogRequest& /*request*/) { return false; }

  // ---- what score documents ask of the windows
  // The document of the active window; null without one.
  virtual CDocument* GetActiveDocument() const { return nullptr; }
  // The New document dialog; false when it was not confirmed.
  virtual bool RunNewDocumentDialog(TNewScoreSetup& /*setup*/) { return false; }
  // The Recognition Options dialog before a run of given pages; false when
  // it was not confirmed. Without windows the stored options stand.
  virtual bool RunRecognitionOptionsDialog() { return true; }
  // Begin Recognition, its list starting with `startPath`'s pages when one
  // is given: 1 with the job filled, 0 when cancelled, -1 without the
  // dialog (the start path's pages are then the job).
  virtual int RunBeginRecognitionDialog(CRecogList& /*job*/, const std::string& /*startPath*/) {
    return -1;
  }
  // The image-resolution question of a recognition run, on the main
  // thread: new values in dpi, or false (the page keeps its own).
  virtual bool AskPageResolution(const std::string& /*fileName*/, int32_t /*page*/,
                                 int32_t* /*xDpi*/, int32_t* /*yDpi*/) {
    return false;
  }
  // The palette set's edit-mode word becomes (word & ~mask) | bits.
  virtual void SetEditModeFlags(uint32_t /*mask*/, uint32_t /*bits*/) {}
  // The palettes go where their saved layout puts them.
  virtual void ApplyPaletteLayout() {}
  // The main frame's "Reset Tools and Palettes" (command 32928).
  virtual void ResetToolsAndPalettes() {}
  // Rehearsal marks are shown as letters, or as numbers.
  virtual void SetRehearsalMarkLetters(bool /*letters*/) {}
  // The palettes and bars of a document kind (a template kind bit).
  virtual void ShowPalettesForDocumentKind(uint32_t /*kind*/) {}
  // The playback console shows the document's MIDI model.
  virtual void ShowPlaybackConsole(CDocument& /*document*/) {}
  // An update of the document's MIDI model, for the playback console when
  // it shows that document, and for the main frame's mini console.
  virtual void NotifyMidiConsole(CDocument& /*document*/, int /*code*/, CHint* /*hint*/) {}
  virtual void NotifyMiniConsole(CDocument& /*document*/, int /*code*/) {}
  // "MIDI To VAZ": false when cancelled.
  virtual bool AskMidiConversion(CMidi& /*midi*/, TMidiConversionChoice& /*choice*/) {
    return false;
  }
  // The tempo dialog on a metronome mark (note value code, dots, beats per
  // minute); false when cancelled.
  virtual bool AskTempo(int32_t& /*noteValue*/, int32_t& /*dots*/, int32_t& /*perMinute*/) {
    return false;
  }
  // The tracks to record into; false when cancelled.
  virtual bool ChooseRecordTracks(CDocument& /*document*/, TRecordTracksChoice& /*choice*/) {
    return false;
  }
  // Two armed piano rolls share the MDI client area: `top` the upper half,
  // `bottom` the lower one, both shown normal.
  virtual void StackMidiViews(IDocumentView& /*top*/, IDocumentView& /*bottom*/) {}
  // The view's window comes to the top of the document windows (an armed
  // piano roll when its recording starts).
  virtual void BringViewToTop(IDocumentView& /*view*/) {}
  // "Set MIDI Play Range": bars counted from 1 (a from bar of -1 plays
  // the whole piece); false when cancelled.
  virtual bool AskPlayRange(int32_t /*barCount*/, int32_t& /*fromBar*/, int32_t& /*toBar*/,
                            bool& /*playAll*/, bool& /*loop*/) {
    return false;
  }
  // "New View" with the kind preset: the kind and track chosen; false when
  // cancelled.
  virtual bool ChooseMidiView(CDocument& /*document*/, int32_t& /*kind*/, CMidiTrack*& /*track*/) {
    return false;
  }
  // The playback console over the document's model: opened, switched to it,
  // or closed when it already shows it.
  virtual void TogglePlaybackConsole(CDocument& /*document*/) {}
  // Whether the console shows the document's model.
  virtual bool IsPlaybackConsoleShowing(const CDocument& /*document*/) const { return false; }
  // The modal metronome settings, drum pattern and instrument templates
  // dialogs; the last answers whether the score's voices changed.
  virtual void RunMetronomeDialog() {}
  virtual void RunDrumPatternDialog(CDocument& /*document*/) {}
  virtual bool RunInstrumentTemplatesDialog(CDocument& /*document*/) { return false; }
  // A MIDI view of the kind (0 piano roll) on a part and track; null when
  // none can be opened.
  virtual IDocumentView* OpenMidiView(CDocument& /*document*/, int /*kind*/, CMidiPart* /*part*/,
                                      CMidiTrack* /*track*/) {
    return nullptr;
  }
};
