#pragma once
// The bases of the scrolled document views: CScrView maps a logical area of
// any size onto the scroll bars (through CScrollState's scroll units) and
// keeps fixed strips along the top and left edges out of the scrolled area;
// CScrollZoomView adds the zoom factor, its limits and steps and the zoom
// menu commands.
#include <QAbstractScrollArea>

#include "app/scroll_zoom.h"

class QAction;

class CScrView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit CScrView(QWidget* parent = nullptr);

  // Document size and line steps in logical units (device pixels).
  void SetScrollSizes(int32_t totalX, int32_t totalY, int32_t lineX, int32_t lineY);
  CPoint GetScrollPosition() const;
  int32_t GetBarPos(int bar) const { return m_state.Axis(bar).position; }
  int32_t GetScrollLimit(int bar) const { return m_state.GetScrollLimit(bar); }
  int32_t GetScrollUnit(int bar) const { return m_state.Axis(bar).unit; }
  // Scrolls one axis with a scroll code; the position is logical.
  void ScrollHorz(int code, int32_t position);
  void ScrollVert(int code, int32_t position);
  void ScrollTo(int32_t x, int32_t y);
  // The client area without the strips.
  QSize VisibleSize() const;
  const nv::CScrollState& GetScrollState() const { return m_state; }

  virtual void ZoomIn() {}
  virtual void ZoomOut() {}
  // Ctrl+wheel: one zoom step in or out at a point of the viewport.
  virtual void WheelZoom(bool in, QPoint viewportPos) {
    (void)viewportPos;
    in ? ZoomIn() : ZoomOut();
  }

 protected:
  // The strips; the view's rulers or headers live there.
  void SetStrips(int topHeight, int leftWidth);
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  // Ctrl+Home and Ctrl+End go to the start and the end of the document.
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // Called after the scroll position changed.
  virtual void OnScrolled() { viewport()->update(); }

  QPoint m_lastMouse;

 private:
  void Scroll(int bar, int code, int32_t position);
  void UpdateBars();

  nv::CScrollState m_state;
  int32_t m_lineX = 0;
  int32_t m_lineY = 0;
  bool m_updatingBars = false;
};

class CScrollZoomView : public CScrView {
  Q_OBJECT

 public:
  explicit CScrollZoomView(QWidget* parent = nullptr);

  double GetZoom() const { return m_zoom; }
  double GetZoomPercent() const;
  // Document size and origin of the current page (document units).
  virtual CSize GetDocSize() const { return {}; }
  virtual CPoint GetPageOrigin() const { return {}; }
  virtual void SetZoom(double zoom);
  // Zooms and brings the document point (x, y) to the middle of the window
  // (mode 1: vertically against the document height).
  virtual void ZoomAt(double zoom, int x, int y, int mode);
  // Brings a logical point to the centre (mode 2: to the top left).
  virtual void ScrollToPoint(int x, int y, int mode);
  // Zooms so that a band of document points fills the window; a band of 40
  // pixels or less each way zooms in by √2 around its middle.
  void ZoomToSelection(CPoint start, CPoint current, int mode);
  void ZoomAroundPoint(int x, int y, double factor);
  void ZoomIn() override;
  void ZoomOut() override;
  // Zooms so that the document point under the viewport point stays there
  // (as far as the scroll range allows).
  void ZoomKeepingPoint(double zoom, QPoint viewportPos);
  void WheelZoom(bool in, QPoint viewportPos) override;

  // The zoom menu (40270-40285): true when the command was one of them.
  bool OnZoom(uint32_t command);
  // Enables and marks a zoom menu item.
  void UpdateZoomAction(QAction& action, uint32_t command) const;

  // Zoom × this is the percentage shown (the preferences' units and
  // calibration).
  static double ZoomPercentFactor();

 protected:
  // The zoom changed: the subclass recomputes its scroll sizes.
  virtual void OnZoomChanged() {}
  CPoint VisibleCentre() const;

  double m_zoom = 0.0;
};
