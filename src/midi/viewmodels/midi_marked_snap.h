#pragma once
// The snap menu's step in the piano roll and the overview: the marked
// notes of a track, or of every track of a part, go onto the snap grid.
#include <cstdint>

class CMidiPart;
class CMidiTrack;
class COperationManager;
class IMidiScoreWriteBack;

// One step "Snap notes": the marked notes' starts go to the nearest grid
// tick and their lengths up to whole grid steps (a third of the grid
// tolerated). The measures of a score-linked track that the marked notes'
// tie chains touch are written back into the score, which is laid out
// again; any other track's part settles its instruments. False,
// with no step left, when nothing is marked or the score refused a note
// (the write-back names it).
bool SnapMarkedTrackNotes(COperationManager& manager, CMidiTrack& track, int32_t grid,
                          IMidiScoreWriteBack* writeBack);
bool SnapMarkedPartNotes(COperationManager& manager, CMidiPart& part, int32_t grid,
                         IMidiScoreWriteBack* writeBack);
