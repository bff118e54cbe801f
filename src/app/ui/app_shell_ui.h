#pragma once
// The user interface of the application object: the main window (found by
// later starts of the program, which hand their command line over), the
// File-Open and Save As dialogs and the folder browser. Frames and views of
// documents, the splash, the about box and the task window are still to
// come; until documents have windows, the document opened last is the
// active one.
#include <memory>
#include <string>

#include "app/app_shell.h"

class CMainFrame;
namespace nv {
class CSingleInstance;
}

class CAppShellUi : public IAppShell {
 public:
  CAppShellUi();
  ~CAppShellUi() override;

  bool CreateMainFrame(const std::string& commandLine) override;
  void ShowMainWindow() override;
  bool WantsFolderBrowser() const override;
  std::string BrowseForFolder(const std::string& title) override;
  bool ShowOpenFileDialog(TOpenFileDialogRequest& request) override;
  bool ShowSaveFileDialog(TSaveFileDialogRequest& request) override;
  void OnDocumentOpened(CMultiExtDocTemplate& docTemplate, CDocument& document) override;
  void ActivateDocument(CDocument& document) override;
  void OnDocumentClosing(CDocument& document) override;
  CDocument* GetActiveDocument() const override { return m_pActiveDocument; }

  // Start-up ended because another running program took the command line.
  bool HandedOver() const { return m_handedOver; }
  CMainFrame* GetMainFrame() const { return m_frame.get(); }

 private:
  std::unique_ptr<nv::CSingleInstance> m_instance;
  std::unique_ptr<CMainFrame> m_frame;
  bool m_handedOver = false;
  CDocument* m_pActiveDocument = nullptr;
};

// The Qt name filter of a filter-list entry: the display name and, hidden
// from the user, the patterns with letters of either case ("*.vaz" also
// finds "SONG.VAZ"); "*.*" stands for every file.
std::string QtNameFilter(const TFileDialogFilter& filter);
// The extension a file saved under a filter gets when its name has none:
// that of the filter's first pattern ("*.mid" gives "mid"); empty for "*.*".
std::string FilterExtension(const TFileDialogFilter& filter);
