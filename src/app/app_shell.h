#pragma once
// What the application object asks of its user interface: the windows of
// start-up, the frames and views of documents, and the dialogs of the file
// commands. The UI implements it over Qt Widgets; tests implement it to
// watch the application. Defaults do nothing, for parts of the interface
// that are not built yet (splash, about box, task window, frames and views).
#include <cstdint>
#include <string>
#include <vector>

#include "app/file_filters.h"

class CDocument;
class CMultiExtDocTemplate;

// The File-Open dialog: what it starts with, and what the user chose.
struct TOpenFileDialogRequest {
  std::string defaultExtension;
  std::vector<TFileDialogFilter> filters;
  int filterIndex = 1;      // 1-based
  std::string startFolder;  // empty: none
  bool multipleSelection = true;
  // Set by the dialog when the user confirms.
  std::vector<std::string> paths;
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
};
