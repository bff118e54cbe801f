#pragma once
// The palette clicks for the signs that govern bars and measures: time and
// key signatures, clefs and the percussion clef, barline kinds and new
// barlines, ties, and the metronome marks of the tempo band. x is the
// click's layout x from the current staff line's left edge. Each edit is
// one undo step; the part is laid out again afterwards, after which the
// caller resolves its position (the laid-out lines it passed are gone).
#include <cstdint>

#include "editor/system_staff_commands.h"

class CBarlineChunk;
class CNoteChunk;
class COperationManager;
class CStemChunk;
struct TDisplayListItem;

// Tools kToolCommonTime to kToolSixEightTime and kToolCustomTimeSignature
// (that one with the given numerator and denominator). The bar under x
// gets a signature of its own; a bar that opens the part in 2/4 sets the
// default tempo to a quarter at 60. Every bar is timed anew either way.
// Answers whether a step was made.
bool InsertTimeSignatureAt(COperationManager& manager, const TStructurePosition& at, int32_t x,
                           int32_t tool, int32_t numerator, int32_t denominator, bool hidden);
// Tools kToolKeyCMajor to kToolKeyCFlatMajor: the measure under x, on the
// current staff only, gets a key signature of its own. Refused on a
// percussion staff.
bool InsertKeySignatureAt(COperationManager& manager, const TStructurePosition& at, int32_t x,
                          int32_t tool, bool hidden);
// Tools kToolTrebleClef to kToolBassClefOttavaBassa: a touched clef changes
// kind; else a clef goes in at the measure position under x, a clef
// already opening the measure being changed instead when x lies at its
// start or before. On a percussion staff only a touched clef changes.
bool InsertClefAt(COperationManager& manager, const TStructurePosition& at, int32_t x, int32_t tool,
                  bool hidden, const TDisplayListItem* touched);
// The current staff loses its clefs and key signatures and opens with the
// percussion clef.
bool MakePercussionStaff(COperationManager& manager, const TStructurePosition& at);
// Tools kToolBarline to kToolDoubleRepeat on a barline: its kind (1-6 in tool order); with
// repeatAware a plain, double or final kind on a left-repeat barline keeps
// the repeat.
void ChangeBarlineType(COperationManager& manager, CBarlineChunk& barline, int32_t kind,
                       bool repeatAware);
// Tools kToolBarline to kToolDoubleRepeat elsewhere: the bar under x splits there, the new
// barline getting the kind; the automatic modes of the mode word follow.
// The staves are relinked either way.
bool InsertBarlineAt(COperationManager& manager, const TStructurePosition& at, int32_t x,
                     int32_t kind, uint32_t modeWord);
// Tool kToolTie: the head ties to its target, on the side away from the
// middle line for a left click and towards it for a right click.
bool TieNote(COperationManager& manager, CNoteChunk& note, bool hidden, bool rightClick);
// Tool kToolMultipleTie: every head of the stem that can be tied.
bool TieChord(COperationManager& manager, CStemChunk& stem, bool rightClick);
// A click in the tempo band at the position word y (placement bits
// ignored): a hidden metronome mark from 30 at the band's bottom to 200 at
// its top, inside the caller's step. The bars' tempi follow either way.
bool InsertTempoMarkAt(COperationManager& manager, const TStructurePosition& at, int32_t x,
                       uint32_t y);

// What the tools stand for.
struct TTimeSignatureTool {
  int32_t tool, numerator, denominator;
};
struct TKeySignatureTool {
  int32_t count;
  uint8_t kind;
};
// False for a tool that is no time (key) signature tool.
bool FindTimeSignatureTool(int32_t tool, TTimeSignatureTool& found);
bool FindKeySignatureTool(int32_t tool, TKeySignatureTool& found);
