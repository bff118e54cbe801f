// Chord names and diagrams: the chord's drawer draws them on the painter's
// context at the view scale, in the colour of the draw flags.
#include "notation/guitar_chord_chunk.h"
#include "render/symbol_painter.h"

void CSymbolPainter::DrawChordSymbol(int32_t x, uint32_t positionWord, int32_t scalePercent,
                                     const CGuitarChordChunkDrawer& drawer, uint32_t flags,
                                     int32_t mode) {
  if (!m_pDC) return;
  const COLORREF colour = ComputeColor(-1, flags, 0);
  drawer.Draw(m_pDC, ToDeviceX(x), PositionWordToY(positionWord), scalePercent, m_scale, nullptr,
              nullptr, colour, colour, flags, mode);
}
