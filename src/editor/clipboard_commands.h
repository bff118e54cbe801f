#pragma once
// The Edit-menu commands on the score editor's selection (Delete, Copy, Cut),
// the pastes of the score clipboard at a barline, an event or a point, the
// Nudge-mode move of the selection and the visibility toggle of a clicked
// object. Each edit is one undo step; an edit that changes nothing leaves
// none.
#include <cstdint>

#include "model/score_types.h"

class CBarlineChunk;
class CChunk;
class CMeasure;
class COperationManager;
class CPart;
class CScore;
class CScoreClipboard;

// Step "Delete selection": every part deletes its selected objects.
void DeleteSelectionCommand(COperationManager& manager, CScore& score);
// The clipboard takes a copy of the selection when exactly one part holds
// marked objects (the marks recomputed from the selection first); answers
// whether it did.
bool CopySelectionToClipboard(CScore& score, CScoreClipboard& clipboard);
// Copy, then step "Delete selection".
void CutSelectionCommand(COperationManager& manager, CScore& score, CScoreClipboard& clipboard);
// Whole bars pasted at the bar the barline starts, or after the bar it ends
// when it starts none (the clipboard's own step "Paste"); false without a
// bar or without content.
bool PasteAtBarline(COperationManager& manager, CScoreClipboard& clipboard,
                    const CBarlineChunk& barline, bool replace);
// Step "Paste" around the clipboard's position paste; the bars that took
// content are beamed and spaced again as the mode word's automatic
// beaming and spacing say, as after any note entered.
bool PasteAtMeasurePosition(COperationManager& manager, CScoreClipboard& clipboard,
                            CMeasure& measure, MeasurePos position, bool replace,
                            uint32_t modeWord);
// Step "Edit object's shape and position": the part's selected objects move
// by dx (measure positions) and dy (staff steps).
void NudgeSelectionCommand(COperationManager& manager, CPart& part, int32_t dx, int32_t dy);
// Step "Change chunk visibility" for the chunks whose visibility the user
// toggles by a click: measure symbols and spanner segments of the listed
// tags, stems and rests, a note head's stem, time and key signatures.
// False, without a step, for any other chunk.
bool ToggleChunkVisibility(COperationManager& manager, CChunk& chunk);
