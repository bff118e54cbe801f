/*
 * Turns the end of a mouse drag into model edits. ApplyNoteDrag moves to the head of the note's
 * tie chain, collects the measures the chain lies in, makes the edit and collects them again. For
 * a track with a staff the edit goes through a temporary manager, and only the write-back gets the
 * caller's; without a staff the caller's manager records the edit itself. Measure lists stay
 * sorted by MidiMeasureWrittenBefore, because the binary searches that insert into them depend on
 * it.
 */
#include "midi/viewmodels/midi_note_drag.h"

#include <algorithm>
#include <memory>

#include "history/operation_manager.h"
#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/model/midi_track_event.h"

void CollectTieChainMeasures(CMidiNote& note, std::vector<CMidiMeasure*>& measures) {
  // The list passed in may be in another order, and upper_bound below needs it sorted.
  std::sort(measures.begin(), measures.end(), MidiMeasureWrittenBefore);
  // The chain goes on through the note a piece was generated from.
  CMidiNote* head = &note;
  while (CMidiNote* before = head->GetTiePrev() ? head->GetTiePrev() : head->GetSourceNote())
    head = before;
  for (CMidiNote* piece = head; piece;
       piece = piece->GetTieNext() ? piece->GetTieNext() : piece->GetGeneratedNote()) {
    // A piece without a measure, or in one already listed, is only passed over; the walk goes on
    // to later pieces.
    CMidiMeasure* measure = piece->GetMeasure();
    if (!measure || std::find(measures.begin(), measures.end(), measure) != measures.end())
      continue;
    measures.insert(
        std::upper_bound(measures.begin(), measures.end(), measure, MidiMeasureWrittenBefore),
        measure);
  }
}

std::vector<CMidiMeasure*> CollectTieChainMeasures(CMidiNote& note) {
  std::vector<CMidiMeasure*> measures;
  CollectTieChainMeasures(note, measures);
  return measures;
}

namespace {

// Does not sort first: `into` must already be in order, as a list from MeasuresOf is.
void AddMeasuresOnce(std::vector<CMidiMeasure*>& into, const std::vector<CMidiMeasure*>& from) {
  for (CMidiMeasure* measure : from)
    if (std::find(into.begin(), into.end(), measure) == into.end())
      into.insert(std::upper_bound(into.begin(), into.end(), measure, MidiMeasureWrittenBefore),
                  measure);
}

std::vector<CMidiMeasure*> MeasuresOf(CMidiTrackEvent& event) {
  if (auto* note = dynamic_cast<CMidiNote*>(&event)) return CollectTieChainMeasures(*note);
  if (event.GetMeasure()) return {event.GetMeasure()};
  return {};
}

}  // namespace

bool ApplyNoteDrag(COperationManager& manager, CMidiTrackEvent& dragged, int32_t kind,
                   int32_t newTick, int32_t valueMode, IMidiScoreWriteBack* writeBack,
                   bool notesChanged) {
  auto* note = dynamic_cast<CMidiNote*>(&dragged);
  CMidiTrackEvent& event = note ? *note->GetTieHead() : dragged;
  if (note) note = note->GetTieHead();
  CMidiTrack* track = event.GetTrack();
  if (!track) return false;
  const bool scored = track->GetStaff() != nullptr;
  // Changing the notes of a score-linked track without writing the score
  // would leave both out of step with nothing to tell.
  if (scored && !writeBack) return false;

  std::vector<CMidiMeasure*> measures = MeasuresOf(event);
  // The notes of a score-linked track change outside the history: the step
  // records the score's rewrite, and the notes are made again from it, on
  // undo too.
  std::unique_ptr<COperationManager> unrecorded;
  if (scored) {
    CMidi* midi = track->GetMidi();
    unrecorded = std::make_unique<COperationManager>(midi ? midi->GetDocument() : nullptr, nullptr,
                                                     midi ? midi->GetObjectIdCounter() : nullptr);
    unrecorded->Begin(0);
  }
  COperationManager& edits = unrecorded ? *unrecorded : manager;
  // The start and length are read in the same scale as newTick: ticks when valueMode is 1, times
  // otherwise.
  const int32_t t = valueMode == 1 ? event.GetAbsoluteTick() : event.GetAbsoluteTime();
  const int32_t d = note ? note->GetTotalDuration(valueMode == 1) : 0;
  newTick = std::max(newTick, 0);
  bool changed = false;
  switch (kind) {
    case nv::midi_drag::kStart:
      if (newTick == t) break;
      if (note) {
        // The end t + d stays put. With t 480 and d 240, a new start of 600 leaves 120, while 720
        // would leave 0 and is refused.
        if (d + t - newTick < 1) break;
        changed = note->ChangeTimeAndDuration(edits, newTick, d + t - newTick);
      } else {
        changed = event.ChangeTime(edits, newTick);
      }
      break;
    case nv::midi_drag::kDuration:
      // With t 480, a new end of 960 gives length 480. An end at or before the start is ignored,
      // as is this drag on anything but a note.
      if (note && newTick != t + d && newTick > t)
        changed = note->ChangeDuration(edits, newTick - t);
      break;
    case nv::midi_drag::kMove:
      if (newTick == t) break;
      changed =
          note ? note->ChangeTimeAndDuration(edits, newTick, d) : event.ChangeTime(edits, newTick);
      break;
    default: break;
  }
  if (unrecorded) unrecorded->End();
  if (!scored) {
    event.OnUnlinkedEdit(manager);
    return changed;
  }
  if (!changed && !notesChanged) return false;
  // The edit may have carried the chain into other measures; the ones it left are still in the
  // list from before.
  AddMeasuresOnce(measures, MeasuresOf(event));
  return writeBack->ResyncScoreFromMidiMeasures(manager, measures);
}
