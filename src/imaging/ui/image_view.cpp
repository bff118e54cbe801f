/*
 * Shows the current page at a zoom step and turns mouse, keys and commands into edits of it.
 * Viewport positions plus the scroll offset give view coordinates, in which the tracker and the
 * painting work; the zoom turns these into the image pixels the document uses. An area being moved
 * is held by the document as a floating image, with the tracker's rectangle as its frame, until it
 * is composed onto the page or dropped. Edits end in UpdateAllViews, and OnUpdate then rebuilds
 * the scaled pictures, the scroll bars and the panes.
 */
#include "imaging/ui/image_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/ui/main_frame.h"
#include "app/ui/status_bar.h"
#include "imaging/image_commands.h"
#include "imaging/image_ops.h"
#include "imaging/image_pixels.h"
#include "imaging/ui/image_output.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace cmd = nv::imagecmd;

namespace nv {

// Gives an RGB image for 24 bits and a gray one otherwise; no image or no pixel data gives a null
// QImage. Rows are converted one at a time because the two sides need not pad them alike.
QImage ToQImage(const TImage* image) {
  if (!image || !image->dib) return {};
  const int32_t width = nv::GetImageWidth(image), height = nv::GetImageHeight(image);
  const int bits = nv::GetImageBitCount(image);
  if (bits == 24) {
    QImage out(width, height, QImage::Format_RGB888);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* from = pixels::Row(image, y);
      uchar* to = out.scanLine(y);
      for (int32_t x = 0; x < width; ++x) {
        // The page stores blue first and RGB888 wants red first: the bytes 10, 20, 30 become 30,
        // 20, 10.
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
      }
    }
    return out;
  }
  QImage out(width, height, QImage::Format_Grayscale8);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* from = pixels::Row(image, y);
    uchar* to = out.scanLine(y);
    // A set bit is ink and becomes black, a clear one white. An 8-bit value is taken as the gray
    // level itself.
    if (bits == 1)
      for (int32_t x = 0; x < width; ++x) to[x] = pixels::GetBit(from, x) ? 0 : 255;
    else if (bits == 8)
      std::copy(from, from + width, to);
  }
  out.setDotsPerMeterX(nv::GetImageHeader(image)->biXPelsPerMeter);
  out.setDotsPerMeterY(nv::GetImageHeader(image)->biYPelsPerMeter);
  return out;
}

// The reverse way, always to 8-bit gray, so colours are lost. The caller owns the result; a null
// image or a failed allocation gives null.
TImage* FromQImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  TImagePtr out(nv::AllocImage());
  // InitImage takes the height before the width and returns 0 for success. On failure the smart
  // pointer frees the image.
  if (!out || nv::InitImage(out.get(), gray.height(), gray.width(), kImageGray) != 0)
    return nullptr;
  for (int y = 0; y < gray.height(); ++y)
    std::copy_n(gray.constScanLine(y), gray.width(), pixels::Row(out.get(), y));
  // A source without a resolution leaves the one the new image already has.
  if (image.dotsPerMeterX() > 0) nv::SetImageXResolution(out.get(), image.dotsPerMeterX());
  if (image.dotsPerMeterY() > 0) nv::SetImageYResolution(out.get(), image.dotsPerMeterY());
  return out.release();
}

}  // namespace nv

namespace {

// Both the width of the border band that starts scrolling and the distance of one scroll, in
// pixels.
constexpr int kEdgeScrollBand = 10;

// A reduced page is smoothed so that thin strokes do not drop out; at full size and above the
// pixels stay sharp. An empty size gives a null image.
QImage Zoomed(const QImage& image, int zoomIndex, int width, int height) {
  if (image.isNull() || width <= 0 || height <= 0) return {};
  const auto mode = nv::kImageZoomPercents[static_cast<size_t>(zoomIndex)] < 100
                        ? Qt::SmoothTransformation
                        : Qt::FastTransformation;
  // The size is matched exactly, ignoring the aspect, so that the picture agrees with the rounded
  // coordinates ImageToView gives.
  return image.scaled(width, height, Qt::IgnoreAspectRatio, mode);
}

}  // namespace

CImageView::CImageView(CImageDoc& document, QWidget* parent)
    : QAbstractScrollArea(parent), m_document(document) {
  // Qt need not clear the background, since paintEvent fills the whole area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves arrive without a button held too, which the position pane needs.
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  m_document.AddView(this);
  RebuildDisplay();
}

CImageView::~CImageView() {
  m_document.RemoveView(this);
}

// ---------------------------------------------------------------------------
// Coordinates

CPoint CImageView::GetScrollPosition() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void CImageView::ScrollTo(int32_t x, int32_t y) {
  horizontalScrollBar()->setValue(x);
  verticalScrollBar()->setValue(y);
}

CPoint CImageView::ViewPoint(const QPoint& client) const {
  const CPoint scroll = GetScrollPosition();
  // With the page scrolled by 300, a pointer 20 pixels into the window is at view position 320.
  return {client.x() + scroll.x, client.y() + scroll.y};
}

CPoint CImageView::ToImage(CPoint view) const {
  return {nv::ViewToImage(view.x, m_zoomIndex), nv::ViewToImage(view.y, m_zoomIndex)};
}

// The page's extent in view coordinates, empty without a page. The picture's size, the scroll
// ranges and the clipping of a selection all come from it.
CRect CImageView::ZoomedImageRect() const {
  const TImage* page = m_document.GetCurrentImage();
  if (!page) return {};
  return {0, 0, nv::ImageToView(nv::GetImageWidth(page), m_zoomIndex),
          nv::ImageToView(nv::GetImageHeight(page), m_zoomIndex)};
}

bool CImageView::HasSelection() const {
  // The ordered rectangle is tested because a drag up or to the left leaves the raw one reversed.
  return m_document.GetViewMode() == CImageDoc::kModeSelection &&
         !m_tracker.Ordered().IsRectEmpty();
}

// ---------------------------------------------------------------------------
// Update and drawing

void CImageView::SetZoomIndex(int index) {
  m_zoomIndex = std::clamp(index, 0, static_cast<int>(nv::kImageZoomPercents.size()) - 1);
  // The new picture is made in OnUpdate, not here.
  m_document.UpdateAllViews(nullptr);
}

// Scales the page for the current zoom. The loop may lower m_zoomIndex, so the target size is
// worked out anew in each pass; it ends on success, without a page, or at the lowest step.
void CImageView::RebuildDisplay() {
  const QImage page = nv::ToQImage(m_document.GetCurrentImage());
  for (;;) {
    const CRect zoomed = ZoomedImageRect();
    m_display = Zoomed(page, m_zoomIndex, zoomed.Width(), zoomed.Height());
    // A page too large for memory at this zoom is shown a step smaller.
    if (!m_display.isNull() || page.isNull() || m_zoomIndex == 0) break;
    m_zoomIndex = nv::ZoomOutStep(m_zoomIndex);
  }
  UpdateScrollBars();
}

// Makes the picture of the floating area, or clears it when the document has none.
void CImageView::RebuildFloatingDisplay() {
  const TImage* floating = m_document.GetFloatingImage();
  if (!floating) {
    m_floatingDisplay = {};
    m_floatingThresholded = false;
    return;
  }
  // An 8-bit area carried onto a bilevel page shows as the page would take it.
  nv::TImagePtr shown;
  m_floatingThresholded = m_document.IsCurrentPageBilevel() && nv::GetImageBitCount(floating) == 8;
  if (m_floatingThresholded) {
    shown.reset(nv::AllocImage());
    // If the bilevel copy cannot be made, the gray area is shown as it is.
    if (!shown ||
        nv::ThresholdToBilevel(shown.get(), floating, nv::ComputeAutoThreshold(floating)) != 0)
      shown.reset();
  }
  const TImage* source = shown ? shown.get() : floating;
  m_floatingDisplay = Zoomed(nv::ToQImage(source), m_zoomIndex,
                             nv::ImageToView(nv::GetImageWidth(source), m_zoomIndex),
                             nv::ImageToView(nv::GetImageHeight(source), m_zoomIndex));
}

void CImageView::UpdateScrollBars() {
  const CRect zoomed = ZoomedImageRect();
  const QSize client = viewport()->size();
  // A page 1000 wide in a window of 600 scrolls from 0 to 400; one that fits gets the range 0 to
  // 0.
  horizontalScrollBar()->setRange(0, std::max(0, zoomed.Width() - client.width()));
  verticalScrollBar()->setRange(0, std::max(0, zoomed.Height() - client.height()));
  horizontalScrollBar()->setPageStep(client.width());
  verticalScrollBar()->setPageStep(client.height());
  horizontalScrollBar()->setSingleStep(std::max(1, client.width() / 10));
  verticalScrollBar()->setSingleStep(std::max(1, client.height() / 10));
}

void CImageView::OnUpdate(IDocumentView*, int hint, void*) {
  // This hint ends the selection and nothing else; the page's picture is still good.
  if (hint == CImageDoc::kHintCancelSelection) {
    CancelSelection();
    return;
  }
  if (!HasPage()) {
    m_display = {};
    viewport()->update();
    return;
  }
  RebuildDisplay();
  // The tracker is cleared first: outside selection mode a floating area loses its frame here, and
  // the next test then drops it.
  if (m_document.GetViewMode() != CImageDoc::kModeSelection) m_tracker.Clear();
  if (m_document.GetFloatingImage() && m_tracker.IsEmpty()) {
    m_document.DropFloatingImage();  // updates the views again
    return;
  }
  // Also needed when the floating image has gone but its picture remains, which the call then
  // clears.
  if (m_document.GetFloatingImage() || !m_floatingDisplay.isNull()) RebuildFloatingDisplay();
  WriteStatusPanes();
  viewport()->update();
  // Must follow RebuildDisplay, because the scroll bars would cut the new position to their old
  // range. An image point shown at view position 1000 in a window 600 wide scrolls to 700. The
  // request is then forgotten, so later updates do not move the page.
  if (m_recentre) {
    const QSize client = viewport()->size();
    ScrollTo(nv::ImageToView(m_recentre->x, m_zoomIndex) - client.width() / 2,
             nv::ImageToView(m_recentre->y, m_zoomIndex) - client.height() / 2);
    m_recentre.reset();
  }
}

void CImageView::SetPane(int pane, const std::string& text) const {
  // A view that is not inside the main window leaves its panes alone.
  if (CMainFrame* frame = CMainFrame::Get(); frame && frame->GetStatusBar() && window() == frame)
    frame->GetStatusBar()->SetPaneText(pane, text);
}

// Called on activation as well as on updates, since the panes are shared by the document windows.
// Page numbers are shown from 1.
void CImageView::WriteStatusPanes() const {
  const TImage* page = m_document.GetCurrentImage();
  if (!page) return;
  char text[128];
  std::snprintf(text, sizeof text, "%d%%",
                nv::kImageZoomPercents[static_cast<size_t>(m_zoomIndex)]);
  SetPane(CNVStatusBar::kPaneZoom, text);
  std::snprintf(text, sizeof text, nv::LoadResString(IDS_STATUS_PAGE).c_str(),
                m_document.GetCurrentPage() + 1, m_document.GetPageCount());
  SetPane(CNVStatusBar::kPanePage, text);
  std::snprintf(text, sizeof text, "%dx%d", nv::GetImageWidth(page), nv::GetImageHeight(page));
  SetPane(CNVStatusBar::kPaneRecognizedPage, text);
}

// The same picture paintEvent shows, but of the whole zoomed page, without scrolling or the
// surrounding background.
QImage CImageView::RenderComposition() const {
  QImage out(m_display.size(), QImage::Format_RGB32);
  QPainter painter(&out);
  PaintComposition(painter);
  return out;
}

// Draws in view coordinates; the caller shifts the painter for scrolling. A floating area is drawn
// with its frame and hides the marks of the tools, which are drawn only without one.
void CImageView::PaintComposition(QPainter& painter) const {
  painter.drawImage(0, 0, m_display);
  if (!m_floatingDisplay.isNull()) {
    CRect frame = m_tracker.Ordered();
    frame.right = std::min(frame.right, m_display.width() + 1);
    const bool transparent = m_document.GetSelectionMode() == CImageDoc::kTransparent &&
                             m_document.IsCurrentPageBilevel();
    if (transparent) {
      frame.bottom = std::min(frame.bottom, m_display.height() + 1);
      // The darker of the two pixels wins, so the white of the area lets the ink below show
      // through.
      painter.setCompositionMode(QPainter::CompositionMode_Darken);
    }
    // The frame lies one pixel outside the area: a frame from 10 to 112 is 102 wide and holds a
    // picture of 100 starting at 11.
    const QRect inside(frame.left + 1, frame.top + 1, frame.Width() - 2, frame.Height() - 2);
    painter.drawImage(inside.topLeft(), m_floatingDisplay,
                      QRect(0, 0, inside.width(), inside.height()));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the size given, hence the minus one.
    painter.drawRect(frame.left, frame.top, frame.Width() - 1, frame.Height() - 1);
    return;
  }
  const CRect r = m_tracker.rect;
  const double z = nv::kImageZoomPercents[static_cast<size_t>(m_zoomIndex)] * 0.01;
  // Rounded up, so a thin pen stays visible: a width of 3 at half size gives 1.5 and is drawn as
  // 2.
  const int penWidth = static_cast<int>(std::ceil(m_document.GetPenWidth() * z));
  switch (m_document.GetViewMode()) {
    case CImageDoc::kModeSelection:
      if (!m_tracker.Ordered().IsRectEmpty()) {
        // Black with white dashes over it: seen on white paper and on
        // black ink alike.
        const CRect o = m_tracker.Ordered();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        painter.drawRect(o.left, o.top, o.Width() - 1, o.Height() - 1);
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.drawRect(o.left, o.top, o.Width() - 1, o.Height() - 1);
      }
      break;
    case CImageDoc::kModeLine:
      if (m_tracker.IsDragging()) {
        painter.setPen(QPen(Qt::black, penWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(r.left, r.top, r.right, r.bottom);
      }
      break;
    case CImageDoc::kModeBrush:
      if (m_tracker.IsDragging() && !m_stroke.empty()) {
        painter.setPen(QPen(m_document.GetPenColor() == 0 ? Qt::black : Qt::white, penWidth,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPolygon line;
        // The stroke is kept in image pixels and brought back to view coordinates for drawing.
        for (const CPoint& p : m_stroke)
          line << QPoint(nv::ImageToView(p.x, m_zoomIndex), nv::ImageToView(p.y, m_zoomIndex));
        // A press without a move leaves one point, and a polyline of one point would draw nothing.
        if (line.size() == 1)
          painter.drawPoint(line[0]);
        else
          painter.drawPolyline(line);
      }
      break;
    case CImageDoc::kModeDeskew:
      if (m_tracker.IsDragging()) {
        painter.setPen(QPen(QColor(255, 0, 0), 1));
        painter.drawLine(r.left, r.top, r.right, r.bottom);
      }
      break;
    default: break;
  }
}

void CImageView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
  if (!HasPage()) return;
  const CPoint scroll = GetScrollPosition();
  // Shifting the painter against the scroll offset lets the drawing keep to view coordinates.
  painter.translate(-scroll.x, -scroll.y);
  PaintComposition(painter);
}

void CImageView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new window size changes how far the page can scroll, though not its picture.
  UpdateScrollBars();
}

void CImageView::scrollContentsBy(int, int) {
  viewport()->update();
}

// ---------------------------------------------------------------------------
// The mouse

void CImageView::EdgeScroll(const QPoint& client) {
  // Moves the page by one step while a drag is near or beyond a border. In a window 600 wide, x
  // below 10 scrolls left and x from 590 scrolls right; the scroll bars stop at their ends.
  const QSize size = viewport()->size();
  int dx = 0, dy = 0;
  if (client.x() < kEdgeScrollBand) dx = -kEdgeScrollBand;
  if (client.x() >= size.width() - kEdgeScrollBand) dx = kEdgeScrollBand;
  if (client.y() < kEdgeScrollBand) dy = -kEdgeScrollBand;
  if (client.y() >= size.height() - kEdgeScrollBand) dy = kEdgeScrollBand;
  if (dx || dy) {
    const CPoint scroll = GetScrollPosition();
    ScrollTo(scroll.x + dx, scroll.y + dy);
  }
}

void CImageView::ZoomAt(CPoint view, bool in) {
  // Taken before the zoom index changes, because ToImage uses the current one. OnUpdate centres
  // the page on this point once the new picture exists.
  m_recentre = ToImage(view);
  m_zoomIndex =
      in ? nv::ZoomInStep(m_zoomIndex) : nv::ZoomOutStep(m_zoomIndex, nv::kZoomClickLowest);
  m_document.UpdateAllViews(nullptr);
}

// Starts a drag or a zoom click. In selection mode the place hit decides: outside begins a new
// selection with the left button, inside moves the area, and a border resizes it if it is not
// floating.
void CImageView::mousePressEvent(QMouseEvent* event) {
  if (!HasPage()) return;
  const CPoint p = ViewPoint(event->position().toPoint());
  const int mode = m_document.GetViewMode();
  const bool floating = m_document.GetFloatingImage() != nullptr;
  if (event->button() == Qt::LeftButton) {
    // Remembered so that releasing the other button does not end this drag.
    m_dragButton = Qt::LeftButton;
    switch (mode) {
      case CImageDoc::kModeSelection: {
        const int32_t hit = m_tracker.HitTest(p.x, p.y);
        if (hit == nv::kHitNone) {
          if (floating) {
            // The area is composed onto the page at its present place before it is dropped; the
            // other way round it would be lost.
            CommitToolResult();
            m_document.DropFloatingImage();
            m_floatingDisplay = {};
          }
          m_tracker.Begin(p.x, p.y, nv::kHitNone);
        } else if (hit == nv::kHitInside) {
          // Lifted on the first press only. Later drags of the same floating area keep
          // m_liftOrigin, so the distance shown still counts from where it was picked up.
          if (!floating) {
            m_liftOrigin = m_tracker.Ordered().TopLeft();
            LiftSelection(true);
          }
          m_tracker.Begin(p.x, p.y, nv::kHitInside);
        } else if (!floating) {
          // A floating area is not resized by its border.
          m_tracker.Begin(p.x, p.y, hit);
        }
        break;
      }
      case CImageDoc::kModeLine:
      case CImageDoc::kModeDeskew: m_tracker.Begin(p.x, p.y, nv::kHitNone); break;
      case CImageDoc::kModeBrush:
        m_stroke = {ToImage(p)};
        m_tracker.Begin(p.x, p.y, nv::kHitNone);
        break;
      case CImageDoc::kModeZoom: ZoomAt(p, true); break;
      default: break;
    }
  } else if (event->button() == Qt::RightButton) {
    if (mode == CImageDoc::kModeZoom) {
      ZoomAt(p, false);
    } else if (mode == CImageDoc::kModeSelection) {
      const int32_t hit = m_tracker.HitTest(p.x, p.y);
      m_dragButton = Qt::RightButton;
      if (hit == nv::kHitInside) {
        if (!floating) {
          m_liftOrigin = m_tracker.Ordered().TopLeft();
          // The right button moves a copy: the page keeps its pixels, where the left button erases
          // them.
          LiftSelection(false);
        }
        m_tracker.Begin(p.x, p.y, nv::kHitInside);
      } else if (!floating) {
        m_tracker.Begin(p.x, p.y, hit);
      }
    }
  }
  viewport()->update();
}

void CImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!HasPage()) return;
  const QPoint client = event->position().toPoint();
  const CPoint image = ToImage(ViewPoint(client));
  char text[64];
  // The position is shown for a plain move as well; what follows is for drags.
  std::snprintf(text, sizeof text, "%d,%d", image.x, image.y);
  SetPane(CNVStatusBar::kPanePosition, text);
  if (event->buttons() == Qt::NoButton || !m_tracker.IsDragging()) return;
  // Scrolling comes first, and the view position is then worked out again with the new offset; the
  // earlier one would lag by a step.
  EdgeScroll(client);
  const CPoint p = ViewPoint(client);
  m_tracker.Move(p.x, p.y);
  const CRect o = m_tracker.Ordered();
  switch (m_document.GetViewMode()) {
    case CImageDoc::kModeSelection:
      if (m_document.GetFloatingImage()) {
        // For a floating area the pane shows how far it has moved from m_liftOrigin, in image
        // pixels, and not its size.
        std::snprintf(text, sizeof text, "%dx%d",
                      nv::ViewToImage(o.left - m_liftOrigin.x, m_zoomIndex),
                      nv::ViewToImage(o.top - m_liftOrigin.y, m_zoomIndex));
      } else {
        const CPoint topLeft = ToImage(o.TopLeft());
        std::snprintf(text, sizeof text, "%d,%d", topLeft.x, topLeft.y);
        SetPane(CNVStatusBar::kPanePosition, text);
        // For a plain selection the two panes show its top left corner and its size.
        std::snprintf(text, sizeof text, "%dx%d", nv::ViewToImage(o.Width(), m_zoomIndex),
                      nv::ViewToImage(o.Height(), m_zoomIndex));
      }
      SetPane(CNVStatusBar::kPaneRecognizedPage, text);
      break;
    case CImageDoc::kModeLine:
    case CImageDoc::kModeDeskew: {
      const CPoint topLeft = ToImage(m_tracker.rect.TopLeft());
      std::snprintf(text, sizeof text, "%d,%d", topLeft.x, topLeft.y);
      SetPane(CNVStatusBar::kPanePosition, text);
      const CPoint end = ToImage(m_tracker.rect.BottomRight());
      std::snprintf(text, sizeof text, "%dx%d", end.x, end.y);
      SetPane(CNVStatusBar::kPaneRecognizedPage, text);
      break;
    }
    case CImageDoc::kModeBrush:
      m_stroke.push_back(ToImage(p));
      m_tracker.rect.left = p.x, m_tracker.rect.top = p.y;
      break;
    default: break;
  }
  viewport()->update();
}

void CImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (!HasPage() || !m_tracker.IsDragging()) return;
  // A drag ends with the release of the button that began it.
  if (event->button() != m_dragButton) return;
  m_dragButton = Qt::NoButton;
  switch (m_document.GetViewMode()) {
    case CImageDoc::kModeSelection:
      m_tracker.End(true);
      // A selection is cut to the page plus one pixel around it, the room its frame needs. A
      // floating area is left as it is and may hang over the edge.
      if (!m_document.GetFloatingImage()) {
        CRect bounds = ZoomedImageRect();
        bounds.InflateRect(1, 1);
        CRect clipped;
        clipped.IntersectRect(m_tracker.rect, bounds);
        m_tracker.rect = clipped;
      }
      break;
    case CImageDoc::kModeLine:
      m_tracker.End(false);
      // The page is changed only once its undo image is saved. The tracker is cleared last,
      // because CommitToolResult reads the line's ends from it.
      if (m_document.SaveUndoImage()) CommitToolResult();
      m_tracker.Clear();
      break;
    case CImageDoc::kModeBrush:
      m_tracker.End(true);
      // The tracker and the stroke are emptied even when no undo image could be saved, so that
      // nothing stays on screen.
      if (m_document.SaveUndoImage()) CommitToolResult();
      m_tracker.Clear();
      m_stroke.clear();
      break;
    case CImageDoc::kModeDeskew: {
      // Copied before the tracker is cleared. The ends are in view pixels; both axes share one
      // zoom, so the slope is that of the line on the page.
      const CRect line = m_tracker.rect;
      m_tracker.End(false);
      m_tracker.Clear();
      m_document.DeskewByLine(line.left, line.top, line.right, line.bottom);
      break;
    }
    default: m_tracker.End(true); break;
  }
  viewport()->update();
}

void CImageView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // The keys handled here return at once and do not reach the scroll area.
    case Qt::Key_Plus: SetZoomIndex(nv::ZoomInStep(m_zoomIndex)); return;
    case Qt::Key_Minus: SetZoomIndex(nv::ZoomOutStep(m_zoomIndex)); return;
    case Qt::Key_Escape: CancelTool(); return;
    default: QAbstractScrollArea::keyPressEvent(event);
  }
}

// ---------------------------------------------------------------------------
// Tools

void CImageView::LiftSelection(bool erase) {
  // Turns the selection into a floating image, and with erase blanks its place on the page. The
  // frame is taken off first: 10 to 112 becomes 11 to 111 before the change to image pixels.
  CRect inner = m_tracker.Ordered();
  inner.DeflateRect(1, 1);
  const CRect area = nv::ViewToImage(inner, m_zoomIndex);
  // An area already floating is not lifted again. If lifting fails, the page stays untouched.
  if (!m_document.GetFloatingImage() &&
      !m_document.LiftArea(area.left, area.top, area.right, area.bottom))
    return;
  // Needed here because a lift without erasing does not update the views itself.
  RebuildFloatingDisplay();
  if (erase) {
    // Erasing must follow the lift, which takes its pixels from the page.
    nv::EraseArea(m_document.GetCurrentImage(), area);
    m_document.SetModifiedFlag();
    m_document.UpdateAllViews(nullptr);
  }
}

// Puts the current tool's result into the page, reading the tracker or the stroke, so callers
// clear those afterwards. It saves no undo image itself; the line and brush callers do that first.
void CImageView::CommitToolResult() {
  TImage* page = m_document.GetCurrentImage();
  // Left before BeginBusy, so that the busy calls stay paired.
  if (!page) return;
  m_document.Ui().BeginBusy();
  switch (m_document.GetViewMode()) {
    case CImageDoc::kModeSelection:
      if (const TImage* floating = m_document.GetFloatingImage()) {
        CRect inner = m_tracker.Ordered();
        inner.DeflateRect(1, 1);
        const CRect area = nv::ViewToImage(inner, m_zoomIndex);
        // The same test as in PaintComposition, so the page receives what the user saw.
        const bool transparent = m_document.GetSelectionMode() == CImageDoc::kTransparent &&
                                 m_document.IsCurrentPageBilevel();
        nv::ComposeFloating(page, floating, area.left, area.top, transparent, area.Size());
      }
      break;
    case CImageDoc::kModeLine:
      nv::DrawPenLine(page, ToImage(m_tracker.rect.TopLeft()),
                      ToImage(m_tracker.rect.BottomRight()), m_document.GetPenWidth(),
                      m_document.GetPenColor());
      break;
    case CImageDoc::kModeBrush:
      nv::DrawPenStroke(page, m_stroke, m_document.GetPenWidth(), m_document.GetPenColor());
      m_stroke.clear();
      break;
    default: break;
  }
  m_document.SetModifiedFlag();
  m_document.Ui().EndBusy();
  m_document.UpdateAllViews(nullptr);
}

// The view's own state is emptied before the document drops its image, because the drop updates
// the views and comes back into OnUpdate.
void CImageView::CancelSelection() {
  m_floatingDisplay = {};
  m_floatingThresholded = false;
  m_tracker.Clear();
  if (m_document.GetFloatingImage()) m_document.DropFloatingImage();
  viewport()->update();
}

void CImageView::CancelTool() {
  m_tracker.End(false);
  m_tracker.Clear();
  m_stroke.clear();
  m_floatingThresholded = false;
  // The update drops a floating image: the tracker is empty.
  m_document.UpdateAllViews(nullptr);
  viewport()->update();
}

void CImageView::EraseSelectionInside() {
  // The frame is taken off here too, so the pixels under it stay.
  CRect inner = m_tracker.Ordered();
  inner.DeflateRect(1, 1);
  nv::EraseArea(m_document.GetCurrentImage(), nv::ViewToImage(inner, m_zoomIndex));
}

// ---------------------------------------------------------------------------
// Commands

void CImageView::CopySelection() {
  // Ends a drag still under way before the rectangle is read.
  m_tracker.End(true);
  const CRect area = nv::ViewToImage(m_tracker.Ordered(), m_zoomIndex);
  nv::TImagePtr copy(m_document.CopyArea(area.left, area.top, area.right, area.bottom));
  // The clipboard receives its own QImage and the copy is freed here. If no copy could be made,
  // the clipboard keeps its content.
  if (copy) QApplication::clipboard()->setImage(nv::ToQImage(copy.get()));
}

void CImageView::CutSelection() {
  // A floating area is off the page, so dropping it is enough and no undo image is taken.
  // Otherwise the undo image comes first, and failing to save it stops the cut before the
  // clipboard or the page changes.
  if (m_document.GetFloatingImage()) {
    CopySelection();
    m_document.DropFloatingImage();
  } else {
    if (!m_document.SaveUndoImage()) return;
    CopySelection();
    EraseSelectionInside();
  }
  m_tracker.Clear();
  m_document.SetModifiedFlag();
  m_document.UpdateAllViews(nullptr);
}

void CImageView::DeleteSelection() {
  if (m_document.GetFloatingImage()) {
    m_tracker.Clear();
    m_document.DropFloatingImage();
  } else {
    if (!m_document.SaveUndoImage()) return;
    EraseSelectionInside();
    // Cleared after erasing, which reads the rectangle.
    m_tracker.Clear();
  }
  m_document.SetModifiedFlag();
  m_document.UpdateAllViews(nullptr);
}

void CImageView::PasteClipboard() {
  const QImage image = QApplication::clipboard()->image();
  if (image.isNull()) return;
  m_tracker.End(true);
  m_tracker.Clear();
  // Saved before the document takes the pasted image; if either step fails, no frame is set up.
  if (!m_document.SaveUndoImage()) return;
  if (!m_document.PasteImage(nv::FromQImage(image))) return;
  const TImage* floating = m_document.GetFloatingImage();
  const CPoint scroll = GetScrollPosition();
  // The image goes to the top left of the visible part, wherever the page is scrolled. With a
  // scroll of 300 and a zoomed width of 200 it spans 300 to 500, and its frame 299 to 501.
  m_tracker.rect = {scroll.x, scroll.y,
                    scroll.x + nv::ImageToView(nv::GetImageWidth(floating), m_zoomIndex),
                    scroll.y + nv::ImageToView(nv::GetImageHeight(floating), m_zoomIndex)};
  m_tracker.rect.InflateRect(1, 1);  // the frame
  // The distance shown while dragging then counts from where the image was pasted.
  m_liftOrigin = m_tracker.rect.TopLeft();
  m_document.UpdateAllViews(nullptr);
}

void CImageView::SelectAll() {
  if (!HasPage()) return;
  // The mode comes before the rectangle, since an update in another mode would clear the tracker.
  m_document.SetViewMode(CImageDoc::kModeSelection);
  m_tracker.Clear();
  m_tracker.rect = ZoomedImageRect();
  viewport()->update();
}

void CImageView::CropSelection() {
  // Read before the tracker is cleared, as the crop needs the area in image pixels.
  const CRect area = nv::ViewToImage(m_tracker.Ordered(), m_zoomIndex);
  m_tracker.Clear();
  m_floatingDisplay = {};
  m_document.CropPage(area.left, area.top, area.right, area.bottom, true);
}

bool CImageView::OnCommand(uint32_t command) {
  bool enabled = false, checked = false;
  // False passes an unknown command on to the document and the frame. A known one that is disabled
  // counts as taken, so it does nothing and goes no further.
  if (!OnUpdateCommand(command, enabled, checked)) return false;
  if (!enabled) return true;
  if (command >= cmd::kZoomFirst && command <= cmd::kZoomLast) {
    // The zoom commands are consecutive: kZoomFirst + 3 selects index 3.
    SetZoomIndex(static_cast<int>(command - cmd::kZoomFirst));
    return true;
  }
  switch (command) {
    case cmd::kCopy: CopySelection(); break;
    case cmd::kCut: CutSelection(); break;
    case cmd::kDelete: DeleteSelection(); break;
    case cmd::kPaste: PasteClipboard(); break;
    case cmd::kSelectAll: SelectAll(); break;
    case cmd::kCrop: CropSelection(); break;
    case cmd::kCancel: CancelTool(); break;
    case cmd::kSaveAsPdf: nv::SaveImagePagesAsPdf(m_document, this); break;
    case cmd::kPrint: nv::PrintImagePages(m_document, this); break;
    case cmd::kLineWidthPopup: RunLineWidthPopup(); break;
    default: return false;
  }
  return true;
}

// Gives the state for the menus and also decides what OnCommand may run. A command added there
// must be listed here as well, or it is refused.
bool CImageView::OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) const {
  enabled = true;
  checked = false;
  if (command >= cmd::kZoomFirst && command <= cmd::kZoomLast) {
    checked = static_cast<int>(command - cmd::kZoomFirst) == m_zoomIndex;
    return true;
  }
  switch (command) {
    case cmd::kCopy:
    case cmd::kCut:
    case cmd::kDelete:
    case cmd::kCrop: enabled = HasSelection(); return true;
    case cmd::kPaste: {
      const QMimeData* data = QApplication::clipboard()->mimeData();
      // Paste is offered only while the clipboard holds an image.
      enabled = data && data->hasImage();
      return true;
    }
    case cmd::kSelectAll:
    case cmd::kCancel:
    case cmd::kSaveAsPdf:
    case cmd::kPrint:
    case cmd::kLineWidthPopup: return true;
    default: return false;
  }
}

void CImageView::RunLineWidthPopup() {
  CMainFrame* frame = CMainFrame::Get();
  // Without a main window there is no button, and the menu opens at the pointer.
  nv::RunLineWidthMenu(m_document, this, frame ? frame->GetLineWidthButton() : nullptr);
}
