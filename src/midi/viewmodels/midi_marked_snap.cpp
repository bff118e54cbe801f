#include "midi/viewmodels/midi_marked_snap.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "history/operation_manager.h"
#include "midi/conversion/midi_quantizer.h"
#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/viewmodels/midi_note_drag.h"
#include "platform/string_ids.h"

namespace {

std::vector<CMidiNote*> MarkedNotesOf(CMidiTrack& track) {
  std::vector<CMidiNote*> notes;
  for (CMidiMeasure* m = track.GetFirstMeasure(); m; m = m->GetNextMeasure())
    for (CMidiTrackEvent* event : m->GetEvents())
      if (auto* note = dynamic_cast<CMidiNote*>(event); note && note->IsMarked())
        notes.push_back(note);
  return notes;
}

bool SnapMarkedNotesOf(COperationManager& manager, const std::vector<CMidiTrack*>& tracks,
                       CMidiPart& part, int32_t grid, IMidiScoreWriteBack* writeBack) {
  CMidi* midi = part.GetMidi();
  const bool marked =
      std::any_of(tracks.begin(), tracks.end(), [](const CMidiTrack* t) { return t->HasMarks(); });
  if (!midi || !marked) return false;
  grid = std::max(grid, 1);
  CMidiQuantizer quantizer;
  quantizer.mode = CMidiQuantizer::kLengthen;
  quantizer.markedOnly = true;
  quantizer.tolerance = std::max(1, grid / 3);
  manager.Begin(IDS_SNAP_NOTES);
  // The notes of a score-linked track move outside the history: the step
  // records the score's rewrite, from which they are made again.
  COperationManager unrecorded(midi->GetDocument(), nullptr, midi->GetObjectIdCounter());
  unrecorded.Begin(0);
  std::vector<CMidiMeasure*> written;
  bool unlinked = false;
  for (CMidiTrack* track : tracks) {
    if (!track->HasMarks()) continue;
    const bool scored = track->GetStaff() != nullptr;
    // Without a write-back a score-linked track is left as it is rather
    // than let the two sides drift apart.
    if (scored && !writeBack) continue;
    quantizer.manager = scored ? &unrecorded : &manager;
    if (!scored) {
      quantizer.QuantizeTrack(*track, grid, grid);
      unlinked = true;
      continue;
    }
    // Only the measures the marked notes' chains touch, before and after,
    // are notated again: the rest of the score stays as it was written.
    // (The quantizer may make a moved note anew: the marked ones are
    // looked up again afterwards.)
    for (CMidiNote* note : MarkedNotesOf(*track)) CollectTieChainMeasures(*note, written);
    quantizer.QuantizeTrack(*track, grid, grid);
    for (CMidiNote* note : MarkedNotesOf(*track)) CollectTieChainMeasures(*note, written);
  }
  unrecorded.End();
  if (!written.empty()) {
    if (!writeBack->ResyncScoreFromMidiMeasures(manager, written)) {
      manager.Cancel();
      return false;
    }
  }
  if (unlinked) part.ReassignInstruments(manager);
  manager.End();
  return true;
}

}  // namespace

bool SnapMarkedTrackNotes(COperationManager& manager, CMidiTrack& track, int32_t grid,
                          IMidiScoreWriteBack* writeBack) {
  CMidiPart* part = track.GetPart();
  return part && SnapMarkedNotesOf(manager, {&track}, *part, grid, writeBack);
}

bool SnapMarkedPartNotes(COperationManager& manager, CMidiPart& part, int32_t grid,
                         IMidiScoreWriteBack* writeBack) {
  std::vector<CMidiTrack*> tracks;
  for (int32_t i = 0; i < part.GetTrackCount(); ++i)
    if (CMidiTrack* track = part.GetTrack(i)) tracks.push_back(track);
  return SnapMarkedNotesOf(manager, tracks, part, grid, writeBack);
}
