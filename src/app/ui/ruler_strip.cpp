/*
 * Draws a ruler beside the score view's viewport and turns mouse drags on it into marker moves.
 * The strip keeps no copy of the view's state: painting and mouse handling both ask Geometry() for
 * scroll, zoom, unit and page afresh. An event filter on the viewport keeps the strip in place and
 * repaints it whenever the viewport repaints.
 */
#include "app/ui/ruler_strip.h"

#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "app/notevander4_app.h"
#include "app/ui/score_view.h"
#include "options/option_ids.h"
#include "platform/draw/dc.h"

namespace {

// Pixels per inch and per centimetre at zoom 1.
constexpr double kInchPixels = 91.44, kCentimetrePixels = 36;

}  // namespace

CRulerStrip::CRulerStrip(CNotevander4View& view, bool vertical)
    : QWidget(&view), m_view(view), m_viewport(view.viewport()), m_ruler(vertical) {
  m_viewport->installEventFilter(this);
  Place();
  show();
}

TRulerGeometry CRulerStrip::Geometry() const {
  TRulerGeometry g;
  const bool vertical = m_ruler.IsVertical();
  const CPoint scroll = m_view.GetScrollPosition();
  g.scroll = vertical ? scroll.y : scroll.x;
  const double zoom = m_view.GetZoom();
  g.zoom = zoom;
  const CNotevander4App* app = CNotevander4App::Get();
  const int units = app ? app->GetPrefInt(nv::opt::kPageUnits) : 0;
  // Inches and centimetres grow with the zoom, so at zoom 2 an inch is 182.88 pixels; any other
  // preference uses a fixed unit of 1. Without an application, inches are taken.
  g.unit = units == 0 ? zoom * kInchPixels : units == 1 ? zoom * kCentimetrePixels : 1.0;
  g.clientExtent = vertical ? m_view.viewport()->height() : m_view.viewport()->width();
  const int page = m_view.GetRulerPageIndex();
  // With a negative index the origin and length keep the defaults of TRulerGeometry.
  if (page >= 0) {
    const QRect rect = m_view.PageRectInViewport(page);
    // Adding the scroll makes the origin independent of it: a page edge at -30 in the viewport
    // with a scroll of 100 gives 70.
    g.pageOrigin = (vertical ? rect.top() : rect.left()) + g.scroll;
    // The length is taken back to zoom 100: 400 pixels at zoom 50 give 800. The test keeps a zoom
    // of 0 from dividing.
    g.pageLength =
        zoom > 0 ? static_cast<int32_t>((vertical ? rect.height() : rect.width()) * 100 / zoom) : 0;
  }
  return g;
}

bool CRulerStrip::eventFilter(QObject* watched, QEvent* event) {
  // Only the viewport is asked: events come while the view is destroyed.
  if (watched != m_viewport) return false;
  if (event->type() == QEvent::Resize || event->type() == QEvent::Move) Place();
  // Scrolling or zooming repaints the viewport, and the ruler follows through this.
  if (event->type() == QEvent::Paint) update();
  // False lets the viewport handle the event itself as well.
  return false;
}

void CRulerStrip::Place() {
  const QRect area = m_viewport->geometry();
  // The strip reaches into the corner square before the scrolled area.
  if (m_ruler.IsVertical())
    setGeometry(area.left() - kRulerThickness, area.top() - kRulerThickness, kRulerThickness,
                area.height() + kRulerThickness);
  else
    setGeometry(area.left() - kRulerThickness, area.top() - kRulerThickness,
                area.width() + kRulerThickness, kRulerThickness);
  raise();
}

void CRulerStrip::paintEvent(QPaintEvent*) {
  QImage image(size(), QImage::Format_RGB32);
  {
    // The block ends the CDC's use of the image before the image is painted onto the widget.
    CDC dc(&image);
    m_ruler.Draw(dc, Geometry());
  }
  QPainter(this).drawImage(0, 0, image);
}

void CRulerStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  m_ruler.MouseDown(p.x(), p.y(), Geometry());
}

void CRulerStrip::mouseMoveEvent(QMouseEvent* event) {
  // Marker 0 means that no drag is under way.
  if (m_ruler.GetDraggedMarker() == 0) return;
  const QPoint p = event->position().toPoint();
  m_ruler.Drag(m_ruler.IsVertical() ? p.y() : p.x(), Geometry());
  update();
}

void CRulerStrip::mouseReleaseEvent(QMouseEvent*) {
  // The strip passes itself as the IRulerOwner, the interface through which OnRulerMarkerMoved is
  // called.
  m_ruler.MouseUp(*this);
}

void CRulerStrip::OnRulerMarkerMoved(int32_t id, int32_t position) {
  update();
  m_view.ApplyRulerMarker(id, position);
}
