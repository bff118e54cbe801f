// The spanners the chunks draw as lines and curves (slurs and ties,
// hairpins, glissandi, beams, tuplet marks, pedal brackets) through the
// curve routines, and the words of gradual changes with their extents.
#include <algorithm>
#include <cstdlib>

#include "platform/draw/dc.h"
#include "render/curves.h"
#include "render/music_font_painter.h"
#include "render/symbol_painter.h"

namespace {

// The current staff of the painter as the curve routines see it.
class CPainterCurveStaff : public ICurveStaff {
 public:
  // Keeps a reference and copies nothing, so the adapter must not outlive the painter; WithCurves
  // builds it on the stack for a single call.
  explicit CPainterCurveStaff(const CSymbolPainter& painter) : m_painter(painter) {}
  // The geometry queries forward to the painter unchanged, so curves and directly drawn symbols
  // share one coordinate system on the current staff.
  int32_t ToDeviceX(int32_t x) const override { return m_painter.ToDeviceX(x); }
  int32_t PositionWordToY(uint32_t word) const override { return m_painter.PositionWordToY(word); }
  int32_t PitchWordToY(uint32_t word) const override { return m_painter.PitchWordToY(word); }
  int32_t GetStaffSize() const override { return m_painter.GetStaffSize(); }
  double GetScale() const override { return m_painter.GetScale(); }
  int32_t GetThickness() const override { return m_painter.GetThickness(); }
  COLORREF ComputeColor(int32_t voice, uint32_t flags, COLORREF given) const override {
    return m_painter.ComputeColor(voice, flags, given);
  }

 private:
  const CSymbolPainter& m_painter;
};

}  // namespace

// Runs one curve routine on the current staff with the pass's context.
template <class Draw>
void CSymbolPainter::WithCurves(Draw&& draw) {
  // With no context the callback is skipped as well, so the callers below need no test of their
  // own.
  if (!m_pDC) return;
  // The font must be ready for this context and staff size before curves receives it, because
  // CCurvePainter is given the same font object.
  m_pFont->PrepareDC(m_pDC, GetStaffSize());
  // staff comes before curves because curves is built on it. Both end with this call, so a
  // callback must not keep a reference to either.
  const CPainterCurveStaff staff(*this);
  CCurvePainter curves(*m_pFont, staff);
  // The callback runs before this method returns, which is why the lambdas here may capture
  // arguments and locals by reference.
  draw(curves);
}

void CSymbolPainter::DrawCurve(const TCurveShape& shape) {
  uint32_t positions[4];
  // Converting the signed heights to unsigned keeps all 32 bits, so a position word survives being
  // stored as a signed value. The shape has to supply four heights.
  for (int i = 0; i < 4; ++i) positions[i] = static_cast<uint32_t>(shape.y[i]);
  WithCurves(
      [&](CCurvePainter& curves) { curves.DrawSlur(shape.x, positions, shape.left, shape.right); });
}

void CSymbolPainter::DrawHairpin(const THairpinShape& shape) {
  WithCurves([&](CCurvePainter& curves) {
    // The outer pair of x values holds the full ends and the inner pair the visible ones. low goes
    // before high; as both have the same type, swapping them would still compile.
    curves.DrawHairpin(shape.fullLeft, shape.visibleLeft, shape.visibleRight, shape.fullRight,
                       shape.opensAtEnd, static_cast<uint32_t>(shape.low),
                       static_cast<uint32_t>(shape.high));
  });
}

void CSymbolPainter::DrawGlissando(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left,
                                   int32_t right) {
  WithCurves([&](CCurvePainter& curves) {
    curves.DrawGlissando(x1, static_cast<uint32_t>(y1), x2, static_cast<uint32_t>(y2), left, right);
  });
}

void CSymbolPainter::DrawVoiceLine(int32_t x1, uint32_t position1, int32_t x2, uint32_t position2,
                                   bool dashed, int32_t voice, uint32_t flags) {
  // The curve routine takes a finished colour here, so voice and flags are resolved first, with 0
  // as the given colour. This runs even without a context and merely goes unused then.
  const COLORREF colour = ComputeColor(voice, flags, 0);
  WithCurves([&](CCurvePainter& curves) {
    curves.DrawVoiceLine(x1, position1, x2, position2, dashed, colour);
  });
}

// ---------------------------------------------------------------- beams and tuplets

void CSymbolPainter::DrawBeam(int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                              int32_t clipRight, uint32_t positionWord, bool grace,
                              bool secondary) {
  WithCurves([&](CCurvePainter& curves) {
    curves.DrawBeam(length, rise, x, clipLeft, clipRight, positionWord, grace, secondary);
  });
}

void CSymbolPainter::DrawBeams(int32_t count, int32_t length, int32_t rise, int32_t x,
                               int32_t clipLeft, int32_t clipRight, uint32_t positionWord,
                               bool upward, bool grace) {
  WithCurves([&](CCurvePainter& curves) {
    curves.DrawBeams(count, length, rise, x, clipLeft, clipRight, positionWord, upward, grace);
  });
}

// Adapts its arguments to DrawBeams, whose upward parameter is fed from below; the context test
// and font setup happen further down in WithCurves.
void CSymbolPainter::DrawBeamBars(int32_t count, int32_t totalWidth, int32_t rise, int32_t originX,
                                  int32_t x1, int32_t x2, int32_t startHeight, bool below,
                                  bool grace) {
  // A beam below its notes stacks its bars upward.
  DrawBeams(count, totalWidth, rise, originX, x1, x2, static_cast<uint32_t>(startHeight), below,
            grace);
}

void CSymbolPainter::DrawTremoloBeams(int32_t count, int32_t length, int32_t rise, int32_t x,
                                      int32_t left, int32_t right, uint32_t positionWord,
                                      bool upward) {
  WithCurves([&](CCurvePainter& curves) {
    curves.DrawTremoloBeams(count, length, rise, x, left, right, positionWord, upward);
  });
}

void CSymbolPainter::DrawTupletMark(int32_t x0, int32_t startHeight, int32_t left, int32_t right,
                                    int32_t x1, int32_t endHeight, const std::string& label,
                                    int32_t style) {
  WithCurves([&](CCurvePainter& curves) {
    curves.DrawTuplet(x0, static_cast<uint32_t>(startHeight), left, right, x1,
                      static_cast<uint32_t>(endHeight), label, style);
  });
}

// ---------------------------------------------------------------- span words and pedal lines

void CSymbolPainter::DrawOttavaLine(int32_t xWord, int32_t clipLeft, int32_t clipRight,
                                    int32_t endX, uint32_t position, uint32_t hookPosition,
                                    int32_t gap) {
  // Units are mixed: the x values and positions are still unconverted, while gap is in device
  // units. DrawOttava passes four staff sizes, so 40 for a staff size of 10.
  WithCurves([&](CCurvePainter& curves) {
    curves.DrawOttavaLine(xWord, clipLeft, clipRight, endX, position, hookPosition, gap);
  });
}

void CSymbolPainter::DrawCrescendoWord(int32_t x, uint32_t positionWord, bool crescendo,
                                       uint32_t drawFlags, bool showExtent, int32_t wordX,
                                       int32_t left, int32_t right, int32_t extentEnd) {
  // drawFlags goes on unresolved, unlike in DrawVoiceLine; the routine can turn it into a colour
  // through the staff adapter.
  WithCurves([&](CCurvePainter& curves) {
    curves.DrawCrescendoWord(x, positionWord, crescendo, drawFlags, showExtent, wordX, left, right,
                             extentEnd);
  });
}

void CSymbolPainter::DrawAccelerandoWord(int32_t x, uint32_t positionWord, int32_t kind,
                                         uint32_t drawFlags, bool showExtent, int32_t wordX,
                                         int32_t left, int32_t right, int32_t extentEnd) {
  WithCurves([&](CCurvePainter& curves) {
    curves.DrawAccelerandoWord(x, positionWord, kind, drawFlags, showExtent, wordX, left, right,
                               extentEnd);
  });
}

void CSymbolPainter::DrawPedalLine(int32_t start, int32_t left, int32_t right, int32_t end,
                                   uint32_t base, uint32_t top) {
  // Calls the curve painter's DrawPedalBracket, not the member of that name below, which goes to
  // DrawPedalBracketWithChanges.
  WithCurves(
      [&](CCurvePainter& curves) { curves.DrawPedalBracket(start, left, right, end, base, top); });
}

void CSymbolPainter::DrawPedalBracket(int32_t start, int32_t left, int32_t right, int32_t end,
                                      uint32_t base, uint32_t top, const int32_t* changeOffsets,
                                      int32_t changeCount) {
  std::vector<int32_t> changes;
  // A null pointer or a count of zero or less leaves the list empty, and the bracket is still
  // drawn. Otherwise exactly changeCount values are read, so the array must hold that many.
  if (changeOffsets && changeCount > 0) changes.assign(changeOffsets, changeOffsets + changeCount);
  WithCurves([&](CCurvePainter& curves) {
    curves.DrawPedalBracketWithChanges(start, left, right, end, base, top, changes);
  });
}
