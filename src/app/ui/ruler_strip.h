#pragma once
// One of the score view's rulers in its 20-pixel strip along the top or the
// left edge; it follows the view's scrolling, zoom and current page, and
// hands a dragged marker's new place to the view.
#include <QWidget>
#include <functional>

#include "app/view_ruler.h"

class CNotevander4View;

class CRulerStrip : public QWidget, private IRulerOwner {
 public:
  CRulerStrip(CNotevander4View& view, bool vertical);
  TViewRuler& GetRuler() { return m_ruler; }
  TRulerGeometry Geometry() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void OnRulerMarkerMoved(int32_t id, int32_t position) override;
  void Place();

  CNotevander4View& m_view;
  QWidget* m_viewport;
  TViewRuler m_ruler;
};
