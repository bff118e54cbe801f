#pragma once
// CPreviewWnd: a small control that shows a whole page reduced to fit it
// (a bilevel page by ink density, any other by scaling), centred, with an
// optional marker rectangle and the detection of the page's content area.
#include <QImage>
#include <QWidget>
#include <string>

#include "imaging/image.h"
#include "platform/geometry.h"

class CPreviewWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CPreviewWnd(QWidget* parent = nullptr);

  // False for a null image or one without pixels.
  bool ShowImage(const TImage* image);
  // Page `page` (from 1) of a file, made bilevel without asking; a null or
  // empty path clears the picture. False when nothing is shown.
  bool ShowFilePage(const std::string& path, int page);
  void Clear();
  // The content area of the page shown, in preview pixels; false when the
  // page is blank or not bilevel.
  bool DetectContentArea(CRect* area) const;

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
  int32_t m_reduction = 1;
  bool m_inverted = false;
  CRect m_marker;
};
