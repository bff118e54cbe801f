// The spanners the chunks draw as lines and curves: slurs and ties,
// hairpins and glissandi, on the current staff and clipped to the segment
// on its system line.
#include <algorithm>
#include <cstdlib>

#include "platform/dc.h"
#include "render/symbol_painter.h"

namespace {

// Slurs and ties keep this much room above and below their control points.
constexpr int32_t kCurveClipMargin = 5;
constexpr int32_t kGlissandoClipMargin = 10;

}  // namespace

void CSymbolPainter::DrawCurve(const TCurveShape& shape) {
  if (!m_pDC) return;
  CPoint points[4];
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  for (int i = 0; i < 4; ++i) {
    points[i] = {ToDeviceX(shape.x[i]), PositionWordToY(static_cast<uint32_t>(shape.y[i]))};
    top = std::min(top, points[i].y);
    bottom = std::max(bottom, points[i].y);
  }
  m_pDC->SaveDC();
  m_pDC->IntersectClipRect(CRect(ToDeviceX(shape.left), top - kCurveClipMargin,
                                 ToDeviceX(shape.right), bottom + kCurveClipMargin));
  m_pDC->PolyBezier(points, 4);
  m_pDC->RestoreDC(-1);
}

void CSymbolPainter::DrawHairpin(const THairpinShape& shape) {
  if (!m_pDC) return;
  const int32_t y1 = PositionWordToY(static_cast<uint32_t>(shape.low));
  const int32_t y2 = PositionWordToY(static_cast<uint32_t>(shape.high));
  const int32_t m = (y1 + y2) / 2;
  const int32_t lw = std::max(1, static_cast<int32_t>(m_scale * 0.91));
  const int32_t xs = ToDeviceX(shape.fullLeft);
  const int32_t xe = ToDeviceX(shape.fullRight);
  m_pDC->SaveDC();
  m_pDC->IntersectClipRect(CRect(ToDeviceX(shape.visibleLeft), std::min(y1, y2) - lw - 1,
                                 ToDeviceX(shape.visibleRight), std::max(y1, y2) + lw + 1));
  PushPen(m_pen.colour, lw, m_pen.style);
  // The open end lies at the right for a crescendo, at the left otherwise.
  const int32_t open = shape.opensAtEnd ? xe : xs;
  const int32_t closed = shape.opensAtEnd ? xs : xe;
  m_pDC->MoveTo(open, 2 * m - y1);
  m_pDC->LineTo(closed, m);
  m_pDC->LineTo(open, y1);
  PopPens(1);
  m_pDC->RestoreDC(-1);
}

void CSymbolPainter::DrawGlissando(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left,
                                   int32_t right) {
  if (!m_pDC) return;
  const int32_t yd1 = PositionWordToY(static_cast<uint32_t>(y1));
  const int32_t yd2 = PositionWordToY(static_cast<uint32_t>(y2));
  m_pDC->SaveDC();
  m_pDC->IntersectClipRect(CRect(ToDeviceX(left), std::min(yd1, yd2) - kGlissandoClipMargin,
                                 ToDeviceX(right), std::max(yd1, yd2) + kGlissandoClipMargin));
  PushPen(m_text, static_cast<int32_t>(m_scale * 0.02), 0);
  m_pDC->MoveTo(ToDeviceX(x1), yd1);
  m_pDC->LineTo(ToDeviceX(x2), yd2);
  PopPens(1);
  m_pDC->RestoreDC(-1);
}
