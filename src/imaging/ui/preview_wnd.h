#pragma once
// CPreviewWnd: a small control that shows a whole page reduced to fit it
// (a bilevel page by ink density, any other by scaling), centred, with an
// optional marker rectangle and the detection of the page's content area.
#include <QImage>
#include <QWidget>
#include <string>

#include "imaging/gear.h"
#include "imaging/image.h"
#include "platform/geometry.h"

class CPreviewWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CPreviewWnd(QWidget* parent = nullptr);

  // False for a null image or one without pixels.
  bool ShowImage(const TImage* image);
  // The page of an image holder (paper as set bits). With `keep` the window
  // keeps a copy of the holder, fitted to it, for the content detection.
  // False, with the picture cleared, when the holder has no page.
  bool ShowGear(const nv::CGear& holder, bool keep);
  // The same for a page image in the holders' polarity; the image stays
  // the caller's.
  bool ShowImageInHolder(const TImage* image, bool keep);
  // Page `page` (from 1) of a file, made bilevel without asking; a null or
  // empty path clears the picture. False when nothing is shown.
  bool ShowFilePage(const std::string& path, int page);
  void Clear();
  // The content area of the page shown, in preview pixels; false when the
  // page is blank or not bilevel.
  bool DetectContentArea(CRect* area) const;

  // The copy ShowGear kept; empty until one was kept.
  const nv::CGear& GetHolder() const { return m_holder; }
  bool HasOwnHolder() const { return m_ownHolder; }

  void SetInverted(bool inverted);
  // Preview pixels relative to the picture's top left; all 0 for none.
  void SetMarker(const CRect& marker);
  int32_t GetReduction() const { return m_reduction; }
  const QImage& GetPicture() const { return m_picture; }
  QPoint GetOrigin() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_picture;
  nv::TImagePtr m_page;  // a bilevel copy, for the content detection
  nv::CGear m_holder;    // the holder kept by ShowGear
  bool m_ownHolder = false;
  int32_t m_reduction = 1;
  bool m_inverted = false;
  CRect m_marker;
};
