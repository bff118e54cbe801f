#pragma once
// The end of a drag on a note or program change in the piano roll or the
// overview, as model edits: a new start keeping the end, a new end, or a
// move keeping the length. An event whose track has a score staff goes
// back into the score through the score write-back; one without settles
// its instrument.
#include <cstdint>
#include <vector>

#include "midi/conversion/midi_score_write_back.h"

class CMidiMeasure;
class CMidiNote;
class CMidiTrackEvent;
class COperationManager;

namespace nv::midi_drag {
// The undo names of the drags, which also tell what the drag changes.
inline constexpr int32_t kVelocity = 44143;
inline constexpr int32_t kStart = 44152;
inline constexpr int32_t kDuration = 44153;
inline constexpr int32_t kMove = 44154;
inline constexpr int32_t kAddNote = 44186;
// What a new note drawn with the mouse plays at.
inline constexpr int32_t kNewNoteVelocity = 85;
}  // namespace nv::midi_drag

// Adds the measures of a note's tie chain (through generated notes too)
// to a list kept in the order of the changed-measure queue: by bar, and
// within a bar the track with the higher global index first; once each.
void CollectTieChainMeasures(CMidiNote& note, std::vector<CMidiMeasure*>& measures);
std::vector<CMidiMeasure*> CollectTieChainMeasures(CMidiNote& note);

// Applies the drag of `kind` (kStart, kDuration, kMove) with the new tick
// (the new start, or the new end for kDuration) in the value mode's times.
// A note is edited through the head of its tie chain. False when nothing
// changed, and when the event has a score staff but no write-back is given
// or the write-back fails (the caller cancels its step then). With
// `notesChanged` the drag has changed the notes already (pitch, velocity)
// outside the history, and a score-linked event is written back even
// without a change of time.
bool ApplyNoteDrag(COperationManager& manager, CMidiTrackEvent& event, int32_t kind,
                   int32_t newTick, int32_t valueMode, IMidiScoreWriteBack* writeBack,
                   bool notesChanged = false);
