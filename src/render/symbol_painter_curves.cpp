// The spanners the chunks draw as lines and curves: slurs and ties,
// hairpins and glissandi, on the current staff and clipped to the segment
// on its system line.
#include <algorithm>
#include <cstdlib>

#include "platform/dc.h"
#include "render/music_font_painter.h"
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

// ---------------------------------------------------------------- beams

namespace {

constexpr int32_t kBeamThickness = 187;
constexpr int32_t kGraceBeamThickness = 93;
constexpr int32_t kBeamDistance = 375;
constexpr int32_t kGraceBeamDistance = 187;

}  // namespace

void CSymbolPainter::DrawBeam(int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                              int32_t clipRight, uint32_t positionWord, bool grace,
                              bool secondary) {
  if (!m_pDC || clipLeft >= clipRight || length <= 0) return;
  const int32_t x1 = ToDeviceX(x);
  const int32_t x2 = ToDeviceX(x + length);
  int32_t k = grace ? kGraceBeamThickness : kBeamThickness;
  if (secondary) k /= 2;
  const auto y = [this](int64_t word) { return PositionWordToY(static_cast<uint32_t>(word)); };
  const int64_t p = positionWord;
  const int32_t yA = y(p), yB = y(p + rise), yC = y(p + rise - k), yD = y(p - k);
  const int32_t inset = secondary ? GetStaffSize() / 2 : 0;
  m_pDC->SaveDC();
  m_pDC->IntersectClipRect(CRect(ToDeviceX(clipLeft) + inset, std::min({yA, yB, yC, yD}) - 1,
                                 ToDeviceX(clipRight) - inset, std::max({yA, yB, yC, yD}) + 1));
  // Even out the rounding of the two ends to within one pixel.
  const int32_t e1 = yA - yD < yB - yC ? 1 : 0;
  const int32_t e2 = yB - yC < yA - yD ? 1 : 0;
  const CPoint corners[4] = {{x1, yA}, {x2, yB}, {x2, yC + e1}, {x1, yD + e2}};
  m_pDC->Polygon(corners, 4);
  m_pDC->RestoreDC(-1);
}

void CSymbolPainter::DrawBeams(int32_t count, int32_t length, int32_t rise, int32_t x,
                               int32_t clipLeft, int32_t clipRight, uint32_t positionWord,
                               bool upward, bool grace) {
  const int32_t distance = grace ? kGraceBeamDistance : kBeamDistance;
  int64_t p = static_cast<int64_t>(positionWord) + (upward ? distance / 2 : 0);
  for (int32_t i = 0; i < count; ++i, p += upward ? distance : -distance)
    DrawBeam(length, rise, x, clipLeft, clipRight, static_cast<uint32_t>(p), grace, false);
}

void CSymbolPainter::DrawTremoloBeams(int32_t count, int32_t length, int32_t rise, int32_t x,
                                      int32_t left, int32_t right, uint32_t positionWord,
                                      bool upward) {
  for (int32_t i = 0; i < count; ++i) {
    const int64_t p = upward ? int64_t{positionWord} + i * kBeamDistance + kBeamThickness
                             : int64_t{positionWord} - i * kBeamDistance;
    DrawBeam(length, rise, x, left, right, static_cast<uint32_t>(p), false, i > 0);
  }
}

// ---------------------------------------------------------------- span words and pedal lines

void CSymbolPainter::DrawSpanWord(int32_t x, uint32_t positionWord, uint32_t drawFlags,
                                  bool showExtent, int32_t wordX, int32_t left, int32_t right,
                                  int32_t extentEnd, int32_t gapSpaces,
                                  const std::function<void(int32_t, int32_t)>& word) {
  if (!m_pDC) return;
  const int32_t s = GetStaffSize();
  m_pFont->PrepareDC(m_pDC, s);
  if (showExtent) {
    // The extent is an editing aid, drawn in the hidden colour.
    PushColor(ComputeColor(-1, drawFlags | kHidden, 0));
    const uint32_t hook = positionWord > 0x8800400 ? positionWord - 256 : positionWord + 256;
    DrawOttavaLine(wordX, left, right, extentEnd, positionWord, hook, gapSpaces * s);
    PopDrawState(1);
  }
  if (x == left) word(ToDeviceX(wordX), PositionWordToY(positionWord));
}

void CSymbolPainter::DrawCrescendoWord(int32_t x, uint32_t positionWord, bool crescendo,
                                       uint32_t drawFlags, bool showExtent, int32_t wordX,
                                       int32_t left, int32_t right, int32_t extentEnd) {
  DrawSpanWord(x, positionWord, drawFlags, showExtent, wordX, left, right, extentEnd, 10,
               [&](int32_t xd, int32_t y) {
                 m_pFont->DrawHairpinWord(xd, y, crescendo);
               });
}

void CSymbolPainter::DrawAccelerandoWord(int32_t x, uint32_t positionWord, int32_t kind,
                                         uint32_t drawFlags, bool showExtent, int32_t wordX,
                                         int32_t left, int32_t right, int32_t extentEnd) {
  DrawSpanWord(x, positionWord, drawFlags, showExtent, wordX, left, right, extentEnd, 5,
               [&](int32_t xd, int32_t y) {
                 m_pFont->DrawTempoChangeWord(xd, y, kind);
               });
}

std::pair<int32_t, int32_t> CSymbolPainter::ClipPedalBracket(int32_t left, int32_t right,
                                                             uint32_t base, uint32_t top) {
  const int32_t yBase = PositionWordToY(base);
  const int32_t yTop = PositionWordToY(top);
  m_pDC->SaveDC();
  m_pDC->IntersectClipRect(CRect(ToDeviceX(left) - 1, std::min(yBase, yTop) - 1,
                                 ToDeviceX(right) + 1, std::max(yBase, yTop) + 1));
  return {yBase, yTop};
}

void CSymbolPainter::DrawPedalBracket(int32_t start, int32_t left, int32_t right, int32_t end,
                                      uint32_t base, uint32_t top) {
  if (!m_pDC) return;
  const auto [yBase, yTop] = ClipPedalBracket(left, right, base, top);
  m_pDC->MoveTo(ToDeviceX(start), yTop);
  m_pDC->LineTo(ToDeviceX(start), yBase);
  m_pDC->LineTo(ToDeviceX(end), yBase);
  m_pDC->LineTo(ToDeviceX(end), yTop);
  m_pDC->RestoreDC(-1);
}

void CSymbolPainter::DrawPedalBracketWithChanges(int32_t start, int32_t left, int32_t right,
                                                 int32_t end, uint32_t base, uint32_t top,
                                                 const int32_t* changeOffsets,
                                                 int32_t changeCount) {
  if (!m_pDC) return;
  const int32_t s = GetStaffSize();
  const auto [yBase, yTop] = ClipPedalBracket(left, right, base, top);
  m_pDC->MoveTo(ToDeviceX(start), yTop);
  m_pDC->LineTo(ToDeviceX(start), yBase);
  // Each change lifts the line to a notch half way up and back.
  for (int32_t i = 0; changeOffsets && i < changeCount; ++i) {
    const int32_t xc = ToDeviceX(left + changeOffsets[i]);
    m_pDC->LineTo(xc - s, yBase);
    m_pDC->LineTo(xc, (yBase + yTop) / 2);
    m_pDC->LineTo(xc + s, yBase);
  }
  m_pDC->LineTo(ToDeviceX(end), yBase);
  m_pDC->LineTo(ToDeviceX(end), yTop);
  m_pDC->RestoreDC(-1);
}
