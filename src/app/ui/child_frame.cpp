/*
 * Document windows of the MDI area, and the score window that can be split into two panes. Free
 * functions climb from a view to its frame and then retitle, raise or stack it. The score window
 * keeps its panes in a vertical splitter; whenever a pane is added or removed, the panes are
 * renumbered so that each view knows its row and the row count.
 */
#include "app/ui/child_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>

#include "app/frame_layout.h"
#include "app/notevander4_doc.h"
#include "app/ui/main_frame.h"
#include "app/ui/score_view.h"
#include "platform/document.h"

CChildFrame::CChildFrame(CDocument& document, QWidget* parent)
    : QMdiSubWindow(parent), m_document(document) {
  setAttribute(Qt::WA_DeleteOnClose);
}

void CChildFrame::OnUpdateFrameTitle() {
  setWindowTitle(QString::fromStdString(
      nv::BuildFrameCaption(m_document.GetTitle(), m_windowNumber, m_titleSuffix)));
}

void CChildFrame::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open; without a main frame nobody is asked and it closes,
  // which also deletes it.
  if (CMainFrame* frame = CMainFrame::Get(); frame && !frame->CanCloseFrame(*this)) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

CChildFrame* FrameOfView(QWidget* view) {
  // The search starts at the widget itself, so a frame finds itself, and null gives null.
  for (QWidget* w = view; w; w = w->parentWidget())
    if (auto* frame = qobject_cast<CChildFrame*>(w)) return frame;
  return nullptr;
}

void SetFrameTitleSuffix(QWidget* view, const std::string& text) {
  if (CChildFrame* frame = FrameOfView(view)) {
    frame->SetTitleSuffix(nv::FrameTitleSuffix(text));
    frame->OnUpdateFrameTitle();
  }
}

void BringFrameOfViewToTop(QWidget* view) {
  CChildFrame* frame = FrameOfView(view);
  if (!frame) return;
  if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
  frame->raise();
}

void StackFramesOfViews(QWidget* top, QWidget* bottom) {
  CChildFrame* upper = FrameOfView(top);
  CChildFrame* lower = FrameOfView(bottom);
  QMdiArea* area = lower ? lower->mdiArea() : nullptr;
  if (!upper || !lower || upper == lower || !area) return;
  const QSize client = area->viewport()->size();
  const int half = client.height() / 2;
  // A maximized or minimized window must return to normal before it is given a geometry. A client
  // height of 801 gives two halves of 400 and leaves one pixel row free.
  upper->showNormal();
  lower->showNormal();
  upper->setGeometry(0, 0, client.width(), half);
  lower->setGeometry(0, half, client.width(), half);
}

CEMFFrame::CEMFFrame(CNotevander4Doc& document, QWidget* parent)
    : CChildFrame(document, parent), m_scoreDocument(document) {
  m_splitter = new QSplitter(Qt::Vertical, this);
  m_splitter->setChildrenCollapsible(false);
  m_splitter->setHandleWidth(10);
  m_splitter->addWidget(new CNotevander4View(document, m_splitter));
  NumberPanes();
  setWidget(m_splitter);
}

CEMFFrame* CEMFFrame::Containing(QWidget* widget) {
  return qobject_cast<CEMFFrame*>(FrameOfView(widget));
}

CNotevander4View* CEMFFrame::GetPane(int row) const {
  if (row < 0 || row >= m_splitter->count()) return nullptr;
  return qobject_cast<CNotevander4View*>(m_splitter->widget(row));
}

int CEMFFrame::GetRowCount() const {
  return m_splitter->count();
}

int CEMFFrame::GetRowHeight(int row) const {
  const QList<int> sizes = m_splitter->sizes();
  return row >= 0 && row < sizes.size() ? sizes[row] : 0;
}

// Splitting inserts the new pane at row 0, so the original view is the last row, split or not.
CNotevander4View* CEMFFrame::GetScoreView() const {
  return GetPane(GetRowCount() - 1);
}

void CEMFFrame::NumberPanes() {
  for (int row = 0; row < GetRowCount(); ++row)
    if (CNotevander4View* view = GetPane(row)) view->SetPaneRow(row, GetRowCount());
}

bool CEMFFrame::SplitRow(int y) {
  if (GetRowCount() >= 2) return false;
  CNotevander4View* former = GetPane(0);
  auto* view = new CNotevander4View(m_scoreDocument, m_splitter);
  m_splitter->insertWidget(0, view);
  NumberPanes();
  const int total = m_splitter->height();
  // The top pane gets y and the lower one the rest, at least 10: height 600, y 300 and handle 10
  // leave 290.
  m_splitter->setSizes({y, std::max(total - y - m_splitter->handleWidth(), 10)});
  view->OnInitialUpdate(former ? former->GetZoom() : 0.0);
  view->show();
  return true;
}

void CEMFFrame::DeleteRow(int row) {
  if (GetRowCount() < 2) return;
  CNotevander4View* view = GetPane(row);
  if (!view) return;
  view->hide();
  // Unparenting takes the view out of the splitter at once, so the renumbering sees one pane
  // fewer, while deleteLater lets a running handler of the view finish first.
  view->setParent(nullptr);
  view->deleteLater();
  NumberPanes();
}

// Runs on every resize, so a divider the user has dragged goes back to the computed height.
void CEMFFrame::SetRowHeights() {
  if (GetRowCount() != 2 || isMinimized()) return;
  const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int top = nv::SplitterTopRowHeight(m_splitter->height(), scrollBar);
  m_splitter->setSizes({top, std::max(m_splitter->height() - top - m_splitter->handleWidth(), 10)});
}

// The top pane keeps half of the window whenever it is resized.
void CEMFFrame::resizeEvent(QResizeEvent* event) {
  CChildFrame::resizeEvent(event);
  SetRowHeights();
}
