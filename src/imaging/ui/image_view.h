#pragma once
// The image window's view: the current page of a CImageDoc at one of twelve
// zoom steps, scrolled, with the mouse tools that edit it (selection with a
// floating area, line, brush, deskew line, zoom clicks), the clipboard and
// area commands, printing and Save as PDF. Tool feedback is an overlay the
// view repaints; a finished tool draws into the page itself at 100 %.
#include <QAbstractScrollArea>
#include <QImage>
#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/image_doc.h"
#include "imaging/image_tools.h"
#include "platform/document.h"

class QPainter;

class CImageView : public QAbstractScrollArea, public IDocumentView {
  Q_OBJECT

 public:
  explicit CImageView(CImageDoc& document, QWidget* parent = nullptr);
  ~CImageView() override;

  CImageDoc& GetDocument() const { return m_document; }
  int GetZoomIndex() const { return m_zoomIndex; }
  void SetZoomIndex(int index);
  const nv::TImageTracker& GetTracker() const { return m_tracker; }
  // The scroll position (view pixels of the zoomed page at the top left).
  CPoint GetScrollPosition() const;
  void ScrollTo(int32_t x, int32_t y);

  // IDocumentView
  void OnUpdate(IDocumentView* sender, int hint, void* hintObject) override;

  // Commands of the view; false for one it does not handle.
  bool OnCommand(uint32_t command);
  bool OnUpdateCommand(uint32_t command, bool& enabled, bool& checked) const;

  // Frees the floating display, drops the document's floating image,
  // empties the tracker and redraws.
  void CancelSelection();
  // The page and everything that floats over it as the window shows them,
  // at the current zoom.
  QImage RenderComposition() const;
  void PaintComposition(QPainter& painter) const;
  // Writes the zoom, page and size panes.
  void WriteStatusPanes() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  CPoint ViewPoint(const QPoint& client) const;
  CPoint ToImage(CPoint view) const;
  CRect ZoomedImageRect() const;
  void RebuildDisplay();
  void RebuildFloatingDisplay();
  void UpdateScrollBars();
  void LiftSelection(bool erase);
  void CommitToolResult();
  void EraseSelectionInside();
  void ZoomAt(CPoint view, bool in);
  void EdgeScroll(const QPoint& client);
  void SetPane(int pane, const std::string& text) const;
  bool HasPage() const { return m_document.GetCurrentImage() != nullptr; }
  bool HasSelection() const;
  void CopySelection();
  void CutSelection();
  void DeleteSelection();
  void PasteClipboard();
  void SelectAll();
  void CropSelection();
  void CancelTool();
  void RunLineWidthPopup();

  CImageDoc& m_document;
  int m_zoomIndex = nv::kImageZoomStart;
  std::optional<CPoint> m_recentre;  // image pixel to centre after a zoom click
  QImage m_display;                  // the page at the current zoom
  QImage m_floatingDisplay;          // the floating image at the current zoom
  bool m_floatingThresholded = false;
  nv::TImageTracker m_tracker;
  std::vector<CPoint> m_stroke;  // image pixels
  CPoint m_liftOrigin;
  Qt::MouseButton m_dragButton = Qt::NoButton;
};

namespace nv {
// A page image as a Qt image: 8-bit gray for bilevel and gray pages (ink
// black), colour otherwise.
QImage ToQImage(const TImage* image);
// A Qt image as an 8-bit gray page image with its resolution; null when
// it has no pixels.
TImage* FromQImage(const QImage& image);
}  // namespace nv
