#pragma once
// The program's main window: the menus, tool bars and keys (resource data),
// the status bar, and the document windows in an MDI area. Each kind of
// active document window has its own arrangement of the bars, kept while
// the program runs.
#include <QMainWindow>
#include <array>
#include <functional>
#include <map>
#include <memory>

#include "app/bar_layouts.h"
#include "app/command_reach.h"
#include "platform/geometry.h"

class CChildFrame;
class CDialogUndoRedo;
class CDocument;
class CEMFFrame;
class CNotevander4Doc;
class CNotevander4View;
class CNVStatusBar;
class CPaletteBars;
class QMdiArea;
class QMdiSubWindow;
class QComboBox;
class QMenu;
class QToolBar;
class QToolButton;
namespace nv {
struct TMenuItem;
}

class CMainFrame : public QMainWindow, private nv::IBarArranger {
  Q_OBJECT

 public:
  CMainFrame();
  ~CMainFrame() override;

  // The program's main frame; null when there is none.
  static CMainFrame* Get();

  // Takes the place stored when the window last closed, clipped to the
  // work area; false when none was stored.
  bool RestoreFrameRect();
  // Brings the window to the front, restored when it was minimised (a
  // later start of the program asked for it).
  void BringToFront();

  // ---- commands
  // Runs a command of the menus, bars, keys or status bar: the active view
  // first, then the frame, then the application. False when nobody took it.
  bool OnCommand(uint32_t command);
  // Enables and checks a command's action as its handler says, and
  // answers what becomes of the command in the active window.
  nv::CommandReach UpdateCommandUI(QAction& action, uint32_t command);
  // Whether a command would run now (its handler enables it).
  bool IsCommandEnabled(uint32_t command);
  // Fills a menu with the items of a menu resource's popup. The actions of
  // a lasting menu (the menu bar's) are kept for FindAction and the command
  // states; a passing menu (a context menu) dies with its actions, which
  // must not be kept.
  void FillMenu(QMenu& menu, const nv::TMenuItem& popup, bool lasting = true);
  QAction* FindAction(uint32_t command) const;
  CPaletteBars* GetPalettes() const { return m_palettes; }

  // ---- bars
  QToolBar* GetBar(nv::MainBar bar) const;
  CNVStatusBar* GetStatusBar() const { return m_statusBar; }
  // A document kind mask (1 score, 0x1E MIDI, 0x20 image) became active.
  void ShowPalettesForKind(uint32_t documentKind);
  void SwitchLayout(int kind, bool force) { m_layouts.SwitchLayout(kind, force); }
  const nv::CBarLayouts& GetLayouts() const { return m_layouts; }
  // The rehearsal buttons show numbers or letters as the palette set says.
  void UpdateRehearsalImages();
  // Command 32928: every remembered arrangement is dropped.
  void ResetToolsAndPalettes();
  // Opens the drop-down of the document's undoable (command 57643) or
  // redoable (57644) steps under the Undo or Redo button; false without a
  // document or for another command.
  bool ShowUndoRedoList(uint32_t command, CNotevander4Doc* document);
  // The voice buttons of the VAZ bar: "Voice Color" shows the colour of
  // voice `state` (1-4; other states leave it), "Voice Visibility" whether
  // voices are coloured.
  void SetVoiceButtons(int state, bool coloured);
  // Where the "Voice Color" button is on the screen; all zero while it is
  // not shown.
  CRect GetVoiceColorButtonRect() const;
  // The mini console's buttons show the active document's play and record
  // state (its MIDI model told that the state changed).
  void UpdateMiniConsole();
  // The drop-down, made when first wanted.
  CDialogUndoRedo* GetUndoRedoList();
  // The image bar's line-width button, under which the width popup opens.
  QToolButton* GetLineWidthButton() const;
  // The image bar's width combo (control 19): an item's data text carries
  // its width as the code of the first character; choosing one runs
  // command 19 for the active window.
  QComboBox* GetPenWidthCombo() const { return m_penWidthCombo; }

  // ---- document windows
  // A score window for the document: the first one opens maximised, a
  // later one as the others are (maximised, or cascaded over them at two
  // thirds of the area).
  CEMFFrame* OpenScoreWindow(CNotevander4Doc& document);
  // A document window of another kind joins the MDI area, maximised when it
  // is the first, and becomes the active one.
  void AddDocumentWindow(CChildFrame* frame);
  // The document goes: its windows are closed without asking.
  void CloseWindowsOf(CDocument& document);
  void ActivateWindowOf(CDocument& document);
  // The captions of the document's windows follow its title and count.
  void UpdateCaptionsOf(CDocument& document) { NumberWindowsOf(document); }
  CChildFrame* GetActiveFrame() const;
  // The score document of the active window (a score or MIDI window); null
  // without one.
  CNotevander4Doc* GetActiveScoreDocument() const;
  // The score pane of the active window; null when it is no score window.
  CNotevander4View* GetActiveScoreView() const;
  uint32_t GetActiveViewKind() const;
  void UpdateAllViews(CDocument& document, int hint, void* hintObject);
  QMdiArea* GetMdiArea() const { return m_mdiArea; }
  // The user closes a frame: false keeps it (the user kept the document).
  bool CanCloseFrame(CChildFrame& frame);

 signals:
  // A later start of the program handed over its command line (maybe empty).
  void openFromOtherInstance(const QString& commandLine);

 protected:
  // Every modified document is offered for saving first; Cancel keeps the
  // program running.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // IBarArranger
  std::string SaveBarState() override;
  void ApplyBarState(const std::string& state) override;
  void BuildDefaultArrangement(int layoutKind) override;

  void BuildMenus();
  void BuildBars();
  void BuildAccelerators();
  void BuildPalettes();
  void BuildImageMenus(QAction* before);
  void ShowImageMenus(bool show);
  void BuildScoreMenus();
  void ShowScoreMenus(bool show);
  void AddPenWidthCombo(QToolBar& bar);
  void FillRecentFiles(QMenu* fileMenu);
  void FillWindowList(QMenu& windowMenu);
  void ToggleBar(nv::MainBar bar);
  void OnSubWindowActivated(QMdiSubWindow* window);
  void OnNoDocumentLeft();
  void NumberWindowsOf(CDocument& document);
  // The place of the index-th window that is not maximised (Cascade and new
  // windows), in the MDI area.
  QRect ChildRect(int index) const;
  void CascadeWindows();
  QList<CChildFrame*> FramesOf(const CDocument& document) const;
  bool OnFrameCommand(uint32_t command);
  // The mini console's transport (1171-1174) for the active window's score
  // document; false for any other command.
  bool OnConsoleCommand(uint32_t command);
  bool UpdateConsoleCommand(QAction& action, uint32_t command) const;
  // The drop-down's choice: the command run that many times on the
  // document it was opened for, then the score laid out and shown again.
  void RunUndoRedoChoice(int command, int times);
  void AddUndoListButton(QToolBar& bar, uint32_t command);
  // The buttons of the shown bars follow their commands' state (what the
  // idle time's command update does).
  void UpdateBarCommands();
  // The button of a command on a bar; null when it has none.
  QWidget* BarButton(nv::MainBar bar, uint32_t command) const;

  QMdiArea* m_mdiArea = nullptr;
  CNVStatusBar* m_statusBar = nullptr;
  std::array<QToolBar*, nv::kMainBarCount> m_bars{};
  std::multimap<uint32_t, QAction*> m_actions;
  QMenu* m_fileMenu = nullptr;
  QList<QAction*> m_recentActions;
  nv::CBarLayouts m_layouts;
  // The arrangement built at creation, which Reset restores.
  QByteArray m_defaultState;
  CPaletteBars* m_palettes = nullptr;
  CDialogUndoRedo* m_undoList = nullptr;
  // The document the drop-down was opened for (null when it went).
  CNotevander4Doc* m_undoListDocument = nullptr;
  QComboBox* m_penWidthCombo = nullptr;
  QList<QAction*> m_imageMenus;
  // The main window's own menus and the score window's (one set shows).
  QList<QAction*> m_mainMenus;
  QList<QAction*> m_scoreMenus;
};
