#pragma once
// The document windows inside the main window's MDI area. CChildFrame
// builds its caption from the document title, its window number and a
// suffix its view may set; CEMFFrame, the score window, holds a splitter of
// one or two score views one above the other.
#include <QMdiSubWindow>
#include <cstdint>
#include <string>

class CDocument;
class CNotevander4Doc;
class CNotevander4View;
class QSplitter;

class CChildFrame : public QMdiSubWindow {
  Q_OBJECT

 public:
  explicit CChildFrame(CDocument& document, QWidget* parent = nullptr);

  CDocument& GetDocument() const { return m_document; }
  void SetTitleSuffix(const std::string& suffix) { m_titleSuffix = suffix; }
  // The frame's number among the windows of its document (0 when it is the
  // only one).
  void SetWindowNumber(int number) { m_windowNumber = number; }
  int GetWindowNumber() const { return m_windowNumber; }
  // Rebuilds the caption.
  void OnUpdateFrameTitle();

  // Frames of other document kinds take the commands of their windows
  // here: false for a command the frame does not handle.
  virtual bool OnCommand(uint32_t command) {
    (void)command;
    return false;
  }
  virtual bool OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) {
    (void)command, (void)enabled, (void)checked;
    return false;
  }
  // The template kind bit of the frame's view (0: told by the main frame).
  virtual uint32_t GetViewKind() const { return m_viewKind; }
  void SetViewKind(uint32_t kind) { m_viewKind = kind; }
  // The frame became the active one.
  virtual void OnActivated() {}

 protected:
  // The main window decides: the last window of a document closes the
  // document, after the user had the chance to save it.
  void closeEvent(QCloseEvent* event) override;

 private:
  CDocument& m_document;
  std::string m_titleSuffix;
  int m_windowNumber = 0;
  uint32_t m_viewKind = 0;
};

// A view that shows a part or a track adds " : text" to its frame's caption.
void SetFrameTitleSuffix(QWidget* view, const std::string& text);
// The frame holding the view; null for a view outside a document window.
CChildFrame* FrameOfView(QWidget* view);
// The view's frame becomes the active window of its area, on top.
void BringFrameOfViewToTop(QWidget* view);
// Two views' frames share their area: the top one takes the upper half and
// the bottom one the lower half, both shown normal.
void StackFramesOfViews(QWidget* top, QWidget* bottom);

class CEMFFrame : public CChildFrame {
  Q_OBJECT

 public:
  explicit CEMFFrame(CNotevander4Doc& document, QWidget* parent = nullptr);
  // The score window a widget stands in; null outside one.
  static CEMFFrame* Containing(QWidget* widget);

  // Pane 0 is the top row.
  CNotevander4View* GetPane(int row) const;
  int GetRowCount() const;
  // A row's height in pixels; 0 for a row that is not there.
  int GetRowHeight(int row) const;
  // Splits into two rows at y when there is one: the new view takes the
  // top row, the former view moves down.
  bool SplitRow(int y);
  // Removes a row's view; the other becomes pane 0 of 1.
  void DeleteRow(int row);
  // The score pane: the only view, or the bottom one of two.
  CNotevander4View* GetScoreView() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetRowHeights();
  void NumberPanes();

  CNotevander4Doc& m_scoreDocument;
  QSplitter* m_splitter;
};
