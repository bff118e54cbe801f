#pragma once
// The window that shows a score document: the pages of every part, one
// below another, drawn by its score editor at the view's zoom (the image
// pane of a split window draws the page images instead). While the
// document is busy it shows "Please Wait..." and looks again every 500 ms.
// It routes the mouse, keys, timers and commands to the editor, writes the
// status bar's part, page, position and zoom panes, keeps the rulers'
// markers and the Scan View window in step, and shows the notes that
// playback sounds (whole tie chains) in the highlight colour.
#include <QBasicTimer>
#include <QImage>
#include <map>
#include <memory>
#include <tuple>

#include "app/play_highlight.h"
#include "app/ui/scroll_views.h"
#include "platform/document.h"
#include "render/score_page_arrangement.h"

class CNotevander4Doc;
class CEditDialogs;
class CScoreEditContext;
class CScoreViewEditSeam;
class CNVStatusBar;
class CPart;
class CRulerStrip;
class TViewRuler;
class CScore;
class QMouseEvent;
namespace nv::print {
struct TPrintPreviewState;
}

// Update hint codes the score view acts on.
enum ViewUpdateHint : int {
  kHintRefresh = 0,
  kHintPlayHighlight = 1,
  kHintPageImagesChanged = 3,
};

class CNotevander4View : public CScrollZoomView, public IDocumentView {
  Q_OBJECT

 public:
  // The fixed strips of the rulers.
  static constexpr int kRulerStrip = 20;
  // Paint timer while the document is busy.
  static constexpr int kBusyRepaintMs = 500;
  static constexpr int kMinuteMs = 60000;
  // Looks whether the document is ready for the actions after its opening.
  static constexpr int kAfterOpenMs = 1000;

  explicit CNotevander4View(CNotevander4Doc& document, QWidget* parent = nullptr);
  ~CNotevander4View() override;

  CNotevander4Doc& GetDocument() const { return m_document; }
  CScore* GetScore() const;

  // First update: the 100 % zoom, or the given zoom (the twin's) when above 0.
  void OnInitialUpdate(double zoom = 0.0);
  void OnUpdate(IDocumentView* sender, int hint, void* hintObject) override;

  // The splitter sets these: the row of this pane and the number of rows.
  void SetPaneRow(int row, int rowCount) {
    m_paneRow = row;
    m_paneRowCount = rowCount;
  }
  int GetPaneRow() const { return m_paneRow; }
  int GetPaneRowCount() const { return m_paneRowCount; }
  bool IsImagePane() const { return m_paneRowCount == 2 && m_paneRow == 0; }
  // The other pane of a split window; the view itself when not split.
  CNotevander4View* GetTwinView();

  // The whole arrangement of pages (document units).
  CSize GetDocSize() const override { return m_arrangement.GetTotalSize(); }
  CPoint GetPageOrigin() const override;
  const nv::CScorePageArrangement& GetArrangement() const { return m_arrangement; }
  // Scrolls so that the arranged page's top left is at the window's top left.
  void ScrollToPage(int index);
  // The page the rulers measure: the editor's current page (its guides are
  // the rulers' markers), else the page in the middle of the window.
  int GetRulerPageIndex() const;
  // The rulers' markers from the editor's guides of its current line (the
  // image pane keeps its rulers as they are).
  void UpdateRulers();
  // A ruler marker dragged to a new place (document units from the page's
  // edge): the editor moves what it marks, as one step.
  void ApplyRulerMarker(int32_t code, int32_t position);
  // The left ruler (vertical) or the top one.
  const TViewRuler& GetRuler(bool vertical) const;
  // The arranged page in the middle of the window; -1 without pages.
  int GetCurrentPageIndex() const;
  // Where an arranged page stands in the viewport, in device pixels.
  QRect PageRectInViewport(int index) const;

  // The arranged page under a logical point (device pixels of the scrolled
  // area); -1 without pages.
  int PageIndexAtLogical(QPoint logical) const;
  // The status pane text of the position of a logical point relative to
  // the page under it.
  std::string PositionStatusText(QPoint logical) const;

  // Part, page and zoom panes of the status bar, when this is the active
  // score pane.
  void WriteStatusPanes();
  // Handles a command of the menus and bars; false when it is not the view's.
  // Undo and Redo step through the document's history and show the score
  // again; the list commands open the main frame's drop-downs.
  bool OnCommand(uint32_t command);
  // Enables the view's commands; false for a command it does not handle.
  bool OnUpdateCommand(uint32_t command, bool& enabled);
  // The editing state of this view, made on first use; null without a
  // score.
  CScoreEditContext* GetEditContext();

  // ---- the menus' commands (score_view_commands.cpp): Edit, View,
  // Playback, voices, the Scan View window and printing. False for a
  // command that is not among them.
  bool OnViewCommand(uint32_t command);
  // Their enabling and check (or radio) mark; false for another command.
  bool OnUpdateViewCommand(uint32_t command, bool& enabled, bool& checked);
  // A right click at the logical point: opens the context menu at the
  // screen point and answers true when the mode wants the menu rather than
  // an edit.
  bool OnContextClick(QPoint logical, QPoint global);
  // The voice menu under the main window's Voice Color button.
  void ShowVoiceMenu();

  // ---- the recognised layout (score_print_view.cpp)
  // The score keeps the layout of the pages it was recognised from.
  bool IsLayoutRecognised() const;
  // After a click, Page Setup or Format Score: a layout that was the
  // recognised one and is no longer brings up the Scan View window (in the
  // print preview, when the preview closes).
  void CheckRecognisedLayout(bool wasRecognised);

  // ---- after the opening (score_view_after_open.cpp)
  // The after-open timer's tick: the task window closes; once the document
  // is ready the timer stops and, in the score pane, the actions run once:
  // a retrieved file offers Save As; a recognised score shows its system
  // report, unifies its signatures and offers Save As, as the preferences
  // say.
  void OnAfterOpenTimer();

  // ---- printing (score_print_view.cpp)
  // The print dialog, then the pages chosen.
  void PrintScore();
  // Every page into a PDF named by the user (the document's name with .pdf
  // offered), without a print dialog; a file that cannot be written is
  // reported under its name.
  void PrintToPdf();
  // The own print preview: the pages at 50 % as printed, with the Hand;
  // closing puts back split, zoom, view mode, edit mode, tool and scroll.
  bool IsPrintPreviewOn() const { return m_printPreview != nullptr; }
  void EnterPrintPreview();
  void ClosePrintPreview();
  // Page Setup inside the preview: OK or Cancel leave it, Apply stays.
  void RunPageSetupInPreview();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A right click the editor does not take (Properties mode, Insert or
  // Delete without a tool), or the menu key, opens the context menu.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void OnZoomChanged() override;
  void OnScrolled() override;

 private:
  void Refresh();
  void ShowPlayedNote(const TNoteHighlight& played);
  void Transpose();
  void RunAfterOpenActions();
  // The Scan View window, when shown and following the mouse, shows the
  // place of the page image under the device point.
  void FollowInScanView(CPoint device);
  // Whether a score of the document keeps page images.
  bool HasPageImages() const;
  void MirrorToTwin();
  // A Hand drag moved the page; false when the move is none.
  bool DragWithHand(const QMouseEvent& event);
  // Every part's page-image files as image documents, each file once.
  void OpenPageImageFiles();
  // The part of the page in the middle of the window.
  CPart* PartInView() const;
  void WritePagePanes(CNVStatusBar& bar, int index) const;
  bool IsDocumentBusy() const;
  // The editor's side of a mouse event: the device point of the scrolled
  // area and the editor's key bits; after it, the views follow what the
  // editor changed.
  CPoint EditorPoint(const QMouseEvent& event) const;
  static uint32_t EditorKeys(const QMouseEvent& event);
  void AfterEditorEvent(bool changed);
  // The mode and tool commands and their marks; false for other commands.
  bool OnModeCommand(uint32_t command);
  void AfterModeChange();
  // The score pane's own keys (special, character, Ctrl and Shift digits);
  // false when the key is not one of them.
  bool OnEditKey(const QKeyEvent& event);
  // The editor's in-place text box is open in this (score) pane.
  bool HasOpenTextBox() const;
  void TextBoxKey(const QKeyEvent& event);
  // Keeps the staff lock's keys (Shift held, Caps Lock on) as the key
  // events tell them.
  void NoteLockKeys(const QKeyEvent& event);

  CNotevander4Doc& m_document;
  nv::CScorePageArrangement m_arrangement;
  QBasicTimer m_busyTimer;
  // Counts the document's minutes for autosave.
  QBasicTimer m_minuteTimer;
  QBasicTimer m_afterOpenTimer;
  // The top (horizontal) ruler and the left (vertical) one.
  CRulerStrip* m_topRuler = nullptr;
  CRulerStrip* m_leftRuler = nullptr;
  // The report after recognition asked the System Manager to open on its
  // super system.
  bool m_systemManagerFromSummary = false;
  // The layout was the recognised one when the mouse button went down.
  bool m_layoutRecognisedAtPress = false;
  // The page image the Scan View window last showed for this view.
  int m_scanImageIndex = -1;
  int m_paneRow = 0;
  int m_paneRowCount = 0;
  std::unique_ptr<nv::print::TPrintPreviewState> m_printPreview;
  // Where the context menu was opened (the ossia commands act there).
  QPoint m_contextAnchor;
  // Where the last press was, and where a Hand drag last moved the page.
  QPoint m_handAnchor;
  // Set while this view passes its zoom and scroll position to its twin.
  bool m_mirroring = false;
  // Long View opened the Scan View window, which a later view mode closes.
  bool m_longViewShowsScan = false;
  // The staff lock's keys as the last key or mouse event told them: a tool
  // chosen with Shift stays while Shift is held, and Caps Lock keeps the
  // pointer on the current staff.
  bool m_shiftHeld = false;
  bool m_capsLockOn = false;
  // The editor's window timers by the editor's timer number.
  std::map<int, QBasicTimer> m_editTimers;
  // The score's change counter when the editor last saw it.
  int32_t m_seenChanges = 0;
  // Declared last: the editor refers to the seam and the seam to the view.
  std::unique_ptr<CScoreViewEditSeam> m_editSeam;
  std::unique_ptr<CEditDialogs> m_editDialogs;
  std::unique_ptr<CScoreEditContext> m_editContext;
  friend class CScoreViewEditSeam;
};
