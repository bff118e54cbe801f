/*
 * Shows one page of an image file in a small tool window, scaled and moved so that a remembered
 * image point lies in the middle. SetImage loads the page, Refresh moves the point, and painting
 * works out the shift from the point, the scale and the window's size. The window restores its
 * place and flags when constructed and stores them when destroyed; closing it by hand does not
 * destroy it.
 */
#include "app/ui/scan_view_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <filesystem>

#include "app/profile_spec.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "platform/ui/main_wnd.h"

namespace {

CZoomWnd* gScanView = nullptr;

CRect WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // QRect's right and bottom are the last pixels inside, while CRect's lie one past them: an area
  // 1024 wide from 0 has right() 1023 and becomes 1024.
  return CRect(area.left(), area.top(), area.right() + 1, area.bottom() + 1);
}

}  // namespace

CZoomWnd* CZoomWnd::Find() {
  return gScanView;
}

CZoomWnd& CZoomWnd::Get() {
  if (!gScanView) gScanView = new CZoomWnd(AfxGetMainWnd());
  return *gScanView;
}

// 256 × 256 at the top right of the work area unless a place was stored,
// always inside the work area.
CZoomWnd::CZoomWnd(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setWindowTitle(QString::fromStdString(nv::LoadResString(IDS_SCAN_VIEW_WINDOW)));
  const CRect area = WorkArea();
  CRect rect(area.right - 256, area.top, area.right, area.top + 256);
  GetProfileRectByString(IDS_PROFILE_ZOOM_WND_RECT, rect);
  // A stored place may lie outside the present work area, for instance after a change of screen.
  rect = nv::MoveInsideWorkArea(rect, area);
  setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  m_state.SetFlags(static_cast<uint32_t>(GetProfileIntByString(IDS_PROFILE_ZOOM_WND_FLAGS)));
}

CZoomWnd::~CZoomWnd() {
  // A maximized or minimized window's geometry is not the place to come back to, so the stored one
  // is left alone.
  if (!isMaximized() && !isMinimized()) {
    const QRect g = geometry();
    WriteProfileRectByString(IDS_PROFILE_ZOOM_WND_RECT,
                             CRect(g.left(), g.top(), g.right() + 1, g.bottom() + 1));
  }
  WriteProfileIntByString(IDS_PROFILE_ZOOM_WND_FLAGS, static_cast<int>(m_state.GetFlags()));
  // Get() would otherwise hand out a destroyed window; the test spares the pointer when another
  // instance goes.
  if (gScanView == this) gScanView = nullptr;
}

bool CZoomWnd::SetImage(const std::string& path, int pageIndex) {
  if (path.empty()) {
    m_path.clear();
    m_pageIndex = -1;
    m_image = QImage();
    update();
    return false;
  }
  // The same page of the same file is not read again. A null image does not count as loaded, so a
  // failed read is tried anew at the next call.
  if (!m_image.isNull() && pageIndex == m_pageIndex &&
      QString::fromStdString(path).compare(QString::fromStdString(m_path), Qt::CaseInsensitive) ==
          0)
    return false;
  m_path = path;
  m_pageIndex = pageIndex;
  m_image = QImage();
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    QImageReader reader(QString::fromStdString(path));
    if (pageIndex > 0) reader.jumpToImage(pageIndex);
    m_image = reader.read();
  }
  update();
  return !m_image.isNull();
}

bool CZoomWnd::Refresh(const QPoint* position) {
  // Asked before the visibility, so a hidden window uses up the skip as well.
  if (m_state.TakeSkipRefresh()) return false;
  if (!isVisible()) return false;
  // Null keeps the last point and only repaints.
  if (position) m_position = *position;
  repaint();
  return true;
}

void CZoomWnd::SetScale(int entry) {
  if (m_state.SetScale(entry) >= 0 && isVisible()) update();
}

// The remembered image point at the middle, never shifted by a negative
// amount.
void CZoomWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::lightGray);
  if (m_image.isNull()) return;
  const double scale = m_state.GetScalePercent() / 100.0;
  // At 50 % in a window 256 wide, image x 1000 gives 500 - 128 = 372; x 100 gives -78, held at 0
  // so the image starts at the left edge.
  const int dx = std::max(0, static_cast<int>(m_position.x() * scale) - width() / 2);
  const int dy = std::max(0, static_cast<int>(m_position.y() * scale) - height() / 2);
  // The shift comes before the scaling because it is counted in window pixels.
  painter.translate(-dx, -dy);
  painter.scale(scale, scale);
  painter.drawImage(0, 0, m_image);
}

void CZoomWnd::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  for (size_t i = 0; i < nv::CScanViewState::kScaleEntries.size(); ++i) {
    const auto& entry = nv::CScanViewState::kScaleEntries[i];
    // Entries without a text get no menu line, but `i` still counts them, so SetScale receives the
    // table's index and not the menu row.
    if (entry.text == 0) continue;
    QAction* action = menu.addAction(QString::fromStdString(nv::LoadResString(entry.text)));
    action->setCheckable(true);
    action->setChecked(m_state.IsScaleChecked(static_cast<int>(i)) != 0);
    connect(action, &QAction::triggered, this, [this, i] { SetScale(static_cast<int>(i)); });
  }
  menu.exec(event->globalPos());
}

void CZoomWnd::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window; it is then hidden here or by whoever
  // answers the signal.
  event->ignore();
  if (m_state.CountClients() > 0)
    emit closeRequested();
  else
    hide();
}
