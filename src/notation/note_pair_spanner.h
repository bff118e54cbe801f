#pragma once
// What spanners joining two note heads (ties, glissandi) share: where their
// heads stand, and how they follow their heads to another staff or into a
// paste.

#include <cstdint>

class CLongChunkData;
class CMeasure;
class CNoteChunk;
class COperationManager;
class CPasteAssociationsMap;
class CStaff;

// The measure of the head's vertical event; null for a loose head.
CMeasure* MeasureOfNote(const CNoteChunk* note);
// The x of the head's stem; 0 without a stem.
int32_t StemXOfNote(const CNoteChunk* note);

// Both heads in one staff: the spanner moves to that staff's list. Heads in
// two staves: the spanner is deleted. Nothing while a head is missing.
void RehomeNotePairWithUndo(CLongChunkData& spanner, const CNoteChunk* first,
                            const CNoteChunk* second, COperationManager& manager);

// A new spanner of the same tag in the target staff, joined to the pasted
// copies of the heads the associations know.
void PasteNotePair(const CLongChunkData& spanner, const CNoteChunk* first, const CNoteChunk* second,
                   CStaff& target, COperationManager& manager,
                   const CPasteAssociationsMap* associations);
