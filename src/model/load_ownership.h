#pragma once
// Who owns what after the link pass of a load or a copy. The records name
// their containers and children by id, and a damaged or crafted file may name
// an object in two places or leave gaps; before anything else runs, every
// object must have exactly one owner and every container a consistent
// content.
#include <vector>

#include "model/score_object.h"

class CPart;

// The owners (the parts the score keeps, in order) take what they linked
// as one consistent whole (CPart::RepairAfterLink); objects made to fill gaps
// are appended to the list. The list's other parts (`dropped`, which the
// caller found while attaching the parts) let go of their links first, so
// that they take nothing from the owners. Every object that no owner holds
// then lets go of its links and is deleted, and its list entry is cleared.
// Answers true when the owners' repair took every object by itself; then
// `incomplete` (when given) receives every object the repair left
// incomplete (see CLoadClaims::NoteIncomplete), otherwise it is left empty.
bool SettleOwnership(ScoreObjectList& objects, const std::vector<CPart*>& owners,
                     const std::vector<CPart*>& dropped, ScoreObjectList* incomplete = nullptr);
