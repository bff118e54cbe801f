// Chord names and diagrams. The diagram drawing belongs with the rest of
// the chord-diagram code; until it is here a chord draws nothing.
#include "render/symbol_painter.h"

void CSymbolPainter::DrawChordSymbol(int32_t, uint32_t, int32_t, const CGuitarChordChunkDrawer&,
                                     uint32_t, int32_t) {}
