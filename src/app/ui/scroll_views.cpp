/*
 * Keeps a view's scroll position in m_state and mirrors it in the Qt scroll bars, which count in
 * scroll units while callers work in pixels. A request through Scroll or ScrollTo changes m_state
 * first, then the bars, then calls OnScrolled; a drag of a bar comes in through scrollContentsBy.
 * The zooming view adds a factor where 100 means one pixel per document unit. A zoom change runs
 * in a fixed order: SetZoom, OnZoomChanged for the new scroll sizes, then a scroll within the new
 * limits.
 */
#include "app/ui/scroll_views.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/notevander4_app.h"
#include "options/option_ids.h"

CScrView::CScrView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
}

void CScrView::SetStrips(int topHeight, int leftWidth) {
  m_state.SetStrips(topHeight, leftWidth);
  setViewportMargins(leftWidth, topHeight, 0, 0);
}

QSize CScrView::VisibleSize() const {
  return viewport()->size();
}

void CScrView::SetScrollSizes(int32_t totalX, int32_t totalY, int32_t lineX, int32_t lineY) {
  m_lineX = lineX;
  m_lineY = lineY;
  const QSize visible = VisibleSize();
  // The state takes the window with its strips: a viewport 800 wide beside a left strip of 20 is
  // passed as 820.
  m_state.SetScrollSizes(totalX, totalY, lineX, lineY, visible.width() + m_state.GetLeftStrip(),
                         visible.height() + m_state.GetTopStrip());
  UpdateBars();
  OnScrolled();
}

void CScrView::UpdateBars() {
  // Setting a range or value can move a bar, which makes Qt call scrollContentsBy; the flag keeps
  // such half-set values from flowing back into m_state.
  m_updatingBars = true;
  QScrollBar* bars[2] = {horizontalScrollBar(), verticalScrollBar()};
  for (int bar = 0; bar < 2; ++bar) {
    const nv::TScrollAxis& axis = m_state.Axis(bar);
    QScrollBar* scrollBar = bars[bar];
    if (axis.HasBar()) {
      scrollBar->setRange(0, axis.barMax);
      // Bars count in units: with a unit of 10, position 1000 becomes value 100. The lower bound
      // of 1 keeps a step from rounding down to 0.
      scrollBar->setPageStep(std::max(1, axis.visible / axis.unit));
      scrollBar->setSingleStep(std::max(1, axis.line / axis.unit));
      scrollBar->setValue(axis.position / axis.unit);
    } else {
      scrollBar->setRange(0, 0);
      scrollBar->setValue(0);
    }
  }
  m_updatingBars = false;
}

CPoint CScrView::GetScrollPosition() const {
  return {m_state.Axis(0).position, m_state.Axis(1).position};
}

void CScrView::Scroll(int bar, int code, int32_t position) {
  nv::TScrollAxis& axis = m_state.Axis(bar);
  // The state expects units, so pixel 255 at a unit of 10 goes in as 25. When it returns false,
  // neither bars nor view are refreshed.
  if (!m_state.Scroll(bar, code, position / axis.unit)) return;
  UpdateBars();
  OnScrolled();
}

void CScrView::ScrollHorz(int code, int32_t position) {
  Scroll(0, code, position);
}
void CScrView::ScrollVert(int code, int32_t position) {
  Scroll(1, code, position);
}

void CScrView::ScrollTo(int32_t x, int32_t y) {
  if (!m_state.ScrollTo(x, y)) return;
  UpdateBars();
  OnScrolled();
}

// The bars moved (by the user or by UpdateBars): their value is in units.
void CScrView::scrollContentsBy(int, int) {
  if (m_updatingBars) return;
  // Bar values are already units, so they go to the state undivided. Both axes are read before the
  // test, so movement on one cannot skip the other.
  const bool movedX = m_state.Scroll(0, nv::kScrollThumbTrack, horizontalScrollBar()->value());
  const bool movedY = m_state.Scroll(1, nv::kScrollThumbTrack, verticalScrollBar()->value());
  if (movedX || movedY) OnScrolled();
}

void CScrView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const nv::TScrollAxis& x = m_state.Axis(0);
  const nv::TScrollAxis& y = m_state.Axis(1);
  SetScrollSizes(x.total, y.total, m_lineX, m_lineY);
}

// One line per notch whatever its size; with Control one zoom step at the
// pointer.
void CScrView::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (event->modifiers() & Qt::ControlModifier) {
    WheelZoom(delta > 0, event->position().toPoint());
  } else {
    Scroll(1, delta > 0 ? nv::kScrollLineUp : nv::kScrollLineDown, 0);
  }
  // Hover feedback follows the new place.
  QMouseEvent move(QEvent::MouseMove, QPointF(m_lastMouse), QPointF(mapToGlobal(m_lastMouse)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // Called directly, so a subclass's override reacts at once, as if the pointer had moved at its
  // last known place.
  mouseMoveEvent(&move);
  event->accept();
}

void CScrView::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    if (event->key() == Qt::Key_Home) {
      ScrollTo(0, 0);
      return;
    }
    if (event->key() == Qt::Key_End) {
      // Only the vertical axis jumps to the end; Ctrl+Home resets both.
      Scroll(1, nv::kScrollBottom, 0);
      return;
    }
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void CScrView::mouseMoveEvent(QMouseEvent* event) {
  // wheelEvent replays this position, so an override has to call the base to keep it current.
  m_lastMouse = event->position().toPoint();
  QAbstractScrollArea::mouseMoveEvent(event);
}

// ---- CScrollZoomView

CScrollZoomView::CScrollZoomView(QWidget* parent) : CScrView(parent) {}

double CScrollZoomView::ZoomPercentFactor() {
  const CNotevander4App* app = CNotevander4App::Get();
  if (!app) return nv::ZoomPercentFactor(0, 4.3);
  return nv::ZoomPercentFactor(app->GetPrefInt(nv::opt::kPageUnits),
                               app->GetPrefDouble(nv::opt::kZoomCalibration));
}

double CScrollZoomView::GetZoomPercent() const {
  return m_zoom * ZoomPercentFactor();
}

void CScrollZoomView::SetZoom(double zoom) {
  m_zoom = nv::ClampZoom(zoom);
}

CPoint CScrollZoomView::VisibleCentre() const {
  const QSize visible = VisibleSize();
  const CPoint scroll = GetScrollPosition();
  // The result depends on the current m_zoom, so callers take it before they change the zoom.
  return nv::VisibleCentre(scroll.x, scroll.y, visible.width(), visible.height(), m_zoom);
}

void CScrollZoomView::ZoomAt(double zoom, int x, int y, int mode) {
  SetZoom(zoom);
  const QSize client = VisibleSize();
  const CSize doc = GetDocSize();
  const auto docHeight = static_cast<int32_t>(std::trunc(doc.cy * m_zoom * 0.01));
  // The subclass must set its new scroll sizes here: the clamps below read the limits, and the old
  // ones would cut off targets after zooming in.
  OnZoomChanged();
  const int32_t targetX =
      std::clamp(nv::ZoomTargetPosition(x, m_zoom, client.width()), 0, GetScrollLimit(0));
  const int32_t targetY =
      std::clamp(nv::ZoomTargetPosition(y, m_zoom, mode == 1 ? docHeight : client.height()), 0,
                 GetScrollLimit(1));
  ScrollHorz(nv::kScrollThumbTrack, targetX);
  ScrollVert(nv::kScrollThumbTrack, targetY);
}

void CScrollZoomView::ScrollToPoint(int x, int y, int mode) {
  if (mode != 2) {
    x -= VisibleSize().width() / 2;
    y -= VisibleSize().height() / 2;
  }
  ScrollTo(std::clamp(x, 0, GetScrollLimit(0)), std::clamp(y, 0, GetScrollLimit(1)));
}

void CScrollZoomView::ZoomToSelection(CPoint start, CPoint current, int mode) {
  const double scale = m_zoom * 0.01;
  // Measured on screen: at zoom 50 a band of 60 units is 30 pixels, which counts as a click.
  const bool large =
      std::abs(current.x - start.x) * scale > 40 || std::abs(current.y - start.y) * scale > 40;
  if (!large) {
    ZoomAroundPoint((start.x + current.x) / 2, (start.y + current.y) / 2, nv::kZoomClickFactor);
    return;
  }
  const QSize visible = VisibleSize();
  const int32_t x0 = std::min(start.x, current.x), x1 = std::max(start.x, current.x);
  const int32_t y0 = std::min(start.y, current.y), y1 = std::max(start.y, current.y);
  // Pixels per document unit: a 400 by 200 band in an 800 by 600 window gives 2 and 3, and the
  // smaller, zoom 200, shows it all. With no width, 1e9 lets the height decide.
  const double ratioX = x1 > x0 ? static_cast<double>(visible.width()) / (x1 - x0) : 1e9;
  const double ratio =
      y1 == y0 ? ratioX : std::min(ratioX, static_cast<double>(visible.height()) / (y1 - y0));
  const int x = static_cast<int>(std::trunc((start.x + current.x) * 0.5));
  if (mode == 1)
    ZoomAt(ratio * 100, x, start.y, 1);
  else
    ZoomAt(ratio * 100, x, static_cast<int>(std::trunc((start.y + current.y) * 0.5)), mode);
}

void CScrollZoomView::ZoomAroundPoint(int x, int y, double factor) {
  // Moves the centre so that (x, y) stays put on screen: for factor 2, x 100 and centre 300 the
  // new centre is 200, half the distance at twice the scale.
  const double m = 1.0 / factor;
  const CPoint centre = VisibleCentre();
  ZoomAt(m_zoom * factor, static_cast<int>(std::trunc((1 - m) * x + m * centre.x)),
         static_cast<int>(std::trunc((1 - m) * y + m * centre.y)), 0);
}

void CScrollZoomView::ZoomIn() {
  const CPoint centre = VisibleCentre();
  ZoomAt(m_zoom * nv::kZoomInStep, centre.x, centre.y, 0);
}

void CScrollZoomView::ZoomOut() {
  const CPoint centre = VisibleCentre();
  ZoomAt(m_zoom * nv::kZoomOutStep, centre.x, centre.y, 0);
}

void CScrollZoomView::ZoomKeepingPoint(double zoom, QPoint viewportPos) {
  // The divisions below need a positive zoom.
  if (m_zoom <= 0) return;
  const CPoint scroll = GetScrollPosition();
  const double docX = (scroll.x + viewportPos.x()) * 100.0 / m_zoom;
  const double docY = (scroll.y + viewportPos.y()) * 100.0 / m_zoom;
  SetZoom(zoom);
  OnZoomChanged();
  const auto target = [&](double doc, int at, int bar) {
    // Uses m_zoom, which SetZoom may have clamped, not the argument. Document 150 under pointer 50
    // at zoom 200 gives 300 - 50 = 250. Clamping as a double comes before the cast, so a huge
    // value cannot overflow it.
    const double pixel = std::round(doc * m_zoom * 0.01) - at;
    return static_cast<int32_t>(std::clamp(pixel, 0.0, static_cast<double>(GetScrollLimit(bar))));
  };
  ScrollHorz(nv::kScrollThumbTrack, target(docX, viewportPos.x(), 0));
  ScrollVert(nv::kScrollThumbTrack, target(docY, viewportPos.y(), 1));
}

void CScrollZoomView::WheelZoom(bool in, QPoint viewportPos) {
  ZoomKeepingPoint(m_zoom * (in ? nv::kZoomInStep : nv::kZoomOutStep), viewportPos);
}

bool CScrollZoomView::OnZoom(uint32_t command) {
  if (command < nv::kZoomCommandFirst || command > nv::kZoomCommandLast) return false;
  const double factor = ZoomPercentFactor();
  // Menu levels are shown percentages: level 100 at a factor of 2 asks for zoom 50. True is
  // returned even where nothing can be done, since the command still belongs here.
  if (const int level = nv::ZoomLevelOfCommand(command); level > 0) {
    if (factor <= 0) return true;
    const CPoint centre = VisibleCentre();
    ZoomAt(level / factor, centre.x, centre.y, 0);
    return true;
  }
  const CPoint origin = GetPageOrigin();
  const CSize size = GetDocSize();
  if (size.cx <= 0 || size.cy <= 0) return true;
  // Fit width passes a flat line, so only the width counts; the other branch passes an upright
  // line, so only the height does.
  if (command == nv::kZoomFitWidth)
    ZoomToSelection({origin.x, origin.y + size.cy / 2},
                    {origin.x + size.cx, origin.y + size.cy / 2}, 1);
  else
    ZoomToSelection({origin.x + size.cx / 2, origin.y},
                    {origin.x + size.cx / 2, origin.y + size.cy}, 0);
  return true;
}

void CScrollZoomView::UpdateZoomAction(QAction& action, uint32_t command) const {
  const nv::TZoomCommandState state = nv::ZoomCommandState(command, m_zoom, ZoomPercentFactor());
  action.setEnabled(state.enabled);
  if (state.radio) {
    action.setCheckable(true);
    action.setChecked(*state.radio);
  }
}
