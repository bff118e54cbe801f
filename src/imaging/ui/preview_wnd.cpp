/*
 * Turns a page into a picture that fits the control and draws it centred, with the marker frame on
 * top. A plain image, an image holder or a file page can be handed in; these paths end in
 * ShowImage or ShowGear, which fill m_picture and m_reduction. Content detection needs that
 * reduction again, together with a bilevel copy or a kept holder. The picture is made for the
 * window size at the time of the call, so after a resize the page has to be shown again.
 */
#include "imaging/ui/preview_wnd.h"

#include <QPainter>
#include <algorithm>

#include "imaging/image_file.h"
#include "imaging/image_ops.h"
#include "imaging/preview_picture.h"
#include "imaging/ui/image_view.h"

CPreviewWnd::CPreviewWnd(QWidget* parent) : QWidget(parent) {}

void CPreviewWnd::Clear() {
  m_picture = {};
  m_page.reset();
  update();
}

// A null image returns before Clear, so the picture shown earlier stays.
bool CPreviewWnd::ShowImage(const TImage* image) {
  if (!image || !image->dib) return false;
  Clear();
  const CSize client{width(), height()};
  if (nv::GetImageBitCount(image) == 1) {
    m_page.reset(nv::AllocImage());
    if (!m_page || nv::CopyImage(m_page.get(), image) != 0) return false;
    // The density counts clear bits as ink: the copy is turned over for it.
    nv::Invert(m_page.get());
    const nv::TDensityPicture density = nv::MakeDensityPicture(
        m_page->bits, nv::GetImageWidth(image), nv::GetImageHeight(image), m_page->stride, client);
    // Turned back at once, since DetectContentArea later reads m_page in the polarity of the image
    // passed in.
    nv::Invert(m_page.get());
    m_reduction = density.reduction;
    m_picture = QImage(density.width, density.height, QImage::Format_Grayscale8);
    for (int32_t y = 0; y < density.height; ++y)
      for (int32_t x = 0; x < density.width; ++x) m_picture.scanLine(y)[x] = density.At(x, y);
  } else {
    m_reduction =
        nv::ComputePreviewReduction(client, nv::GetImageWidth(image), nv::GetImageHeight(image));
    // Both sides are divided by the same reduction: 3000 by 4000 at 8 gives 375 by 500. m_page
    // stays null on this path.
    m_picture = nv::ToQImage(image).scaled(nv::GetImageWidth(image) / m_reduction,
                                           nv::GetImageHeight(image) / m_reduction,
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  update();
  return !m_picture.isNull();
}

bool CPreviewWnd::ShowGear(const nv::CGear& holder, bool keep) {
  Clear();
  const TImage* image = holder.GetImage();
  if (!image || !image->dib || !image->bits) return false;
  if (keep) {
    m_holder.FreeImages();
    m_holder.CopyFrom(holder);
    CRect shown;
    int32_t zoom = 0;
    m_holder.FitToWindow(CSize{width(), height()}, &shown, &zoom);
    m_ownHolder = true;
  }
  if (nv::GetImageBitCount(image) != 1) {
    // A gray page read as bits would show noise: it is scaled as ShowImage
    // does.
    const bool shown = ShowImage(image);
    m_page.reset();
    return shown;
  }
  // The holder's clear bits are the ink, as the density counts them.
  const nv::TDensityPicture density =
      nv::MakeDensityPicture(image->bits, nv::GetImageWidth(image), nv::GetImageHeight(image),
                             image->stride, CSize{width(), height()});
  m_reduction = density.reduction;
  m_picture = QImage(density.width, density.height, QImage::Format_Grayscale8);
  for (int32_t y = 0; y < density.height; ++y)
    for (int32_t x = 0; x < density.width; ++x) m_picture.scanLine(y)[x] = density.At(x, y);
  update();
  return !m_picture.isNull();
}

// The holder here is a local; with `keep` ShowGear copies it into m_holder, which outlives the
// call.
bool CPreviewWnd::ShowImageInHolder(const TImage* image, bool keep) {
  nv::CGear holder;
  TImage* page = const_cast<TImage*>(image);  // copied by the holder, never changed
  if (image) holder.SetImage(&page);
  holder.UpdateLayout();
  return ShowGear(holder, keep);
}

bool CPreviewWnd::ShowFilePage(const std::string& path, int page) {
  if (path.empty()) {
    Clear();
    return false;
  }
  int code = 0;
  int32_t count = 0;
  // Callers count pages from 1, the file reader from 0.
  const nv::TImagePtr image(nv::OpenImageFilePage(path, page - 1, true, 0, &code, &count));
  if (!image) {
    Clear();
    return false;
  }
  return ShowImage(image.get());
}

bool CPreviewWnd::DetectContentArea(CRect* area) const {
  if (!area) return false;
  // The page last shown by ShowImage, else the holder ShowGear kept.
  const TImage* page = m_page ? m_page.get() : m_ownHolder ? m_holder.GetImage() : nullptr;
  return page && nv::DetectContentArea(page, m_reduction, area);
}

void CPreviewWnd::SetInverted(bool inverted) {
  m_inverted = inverted;
  update();
}

void CPreviewWnd::SetMarker(const CRect& marker) {
  m_marker = marker;
  update();
}

// A picture 150 wide in a window 200 wide starts at 25. The origin goes negative once the window
// is smaller than the picture.
QPoint CPreviewWnd::GetOrigin() const {
  return {(width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2};
}

void CPreviewWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  if (m_picture.isNull()) return;
  const QPoint origin = GetOrigin();
  if (m_inverted) {
    // invertPixels works in place, so a copy is turned over and m_picture stays ready for the next
    // repaint.
    QImage inverted = m_picture;
    inverted.invertPixels();
    painter.drawImage(origin, inverted);
  } else {
    painter.drawImage(origin, m_picture);
  }
  if (!m_marker.IsRectNull()) {
    // The marker may arrive with left > right while a frame is being dragged, so a copy is put in
    // order for drawing.
    CRect marker = m_marker;
    marker.NormalizeRect();
    // Inverting what lies below keeps the frame visible on ink as well as on paper.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(origin.x() + marker.left, origin.y() + marker.top, marker.Width(),
                     marker.Height());
  }
}
