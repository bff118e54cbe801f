#pragma once
// Spanners drawn with a rubber band over the notes of the current staff:
// slurs, hairpins, written crescendos, tempo changes, ottavas, trills,
// tuplets and pedal lines, and a pedal change clicked onto a pedal line.
// Each takes the first and last matching object of the current staff in
// score order, spans from just before the first to just after the last
// (kept inside their measures), is one undo step and lays the part out
// again; the caller resolves its position afterwards. Too few matching
// objects make no step.
#include <cstdint>
#include <vector>

#include "editor/system_staff_commands.h"

class CChunk;
class COperationManager;
class CPart;
class TListTriple;
struct TDisplayListItem;

// What a finished rubber band selected.
struct TSpannerSelection {
  std::vector<CChunk*> chunks;
  // The band was drawn upward: the spanner goes below the notes.
  bool upward = false;
  // The voice every selected object shares; -1 mixed, -2 none.
  int32_t voice = -2;
};
TSpannerSelection SpannerSelectionOf(const TListTriple& selection);

// The line-like spanners by tool: kToolLegato, the hairpins
// (kToolCrescendoHairpin, kToolDecrescendoHairpin), the written crescendo
// and decrescendo (kToolCrescendoWord, kToolDecrescendoWord), the tempo
// changes (kToolRitenuto, kToolAccelerando, kToolDecel), the ottavas
// (kToolOttavaAlto, kToolOttavaBasso) and kToolTrill. False (no step) for any other
// tool and for too few objects.
bool InsertLineSpanner(COperationManager& manager, const TStructurePosition& at,
                       const TSpannerSelection& selection, int32_t tool, bool hidden);
// Tools kToolDuplet to kToolSextuplet and kToolSeptuplet, and
// kToolCustomRhythmicGroup with the custom ratio n:m; only
// over stems and rests of one measure. The automatic modes of the mode
// word follow inside the step.
bool InsertTuplet(COperationManager& manager, const TStructurePosition& at,
                  const TSpannerSelection& selection, int32_t tool, int32_t n, int32_t m,
                  bool hidden, uint32_t modeWord);
// Tool kToolArpeggio: an arpeggio on the first selected chord of the first staff
// holding selected notes, and on those of the staves below it while each
// holds some, chained into one line; a chord that cannot be brought to the
// position of the one above ends the chain. The arrow points down for a
// band drawn downward.
bool InsertArpeggio(COperationManager& manager, CPart& part, const TSpannerSelection& selection);
// Tools kToolPedalNotchedLine and kToolPedalPlainLine: a pedal line from the band's
// start x to its end x (layout x from the staff line's left edge, kept on
// the line's measures) between the two position words.
bool InsertPedalLine(COperationManager& manager, const TStructurePosition& at, int32_t startX,
                     uint32_t startWord, int32_t endX, uint32_t endWord, int32_t tool, bool hidden);
// A pedal tool clicked onto a pedal line's item: a pedal change at x.
bool InsertPedalStep(COperationManager& manager, const TStructurePosition& at,
                     const TDisplayListItem& touched, int32_t x);

// The vertical place of a spanner offset by d from the notes: below the
// lowest (upward) or above the highest, never nearer to the staff than six
// steps outside it.
uint32_t SpannerPlacement(bool upward, uint32_t lowest, uint32_t highest, int32_t d);
