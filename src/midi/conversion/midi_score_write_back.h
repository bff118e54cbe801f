#pragma once
// Notates edited MIDI measures again. Their score measures are cleared and
// written anew from the notes, then the MIDI measures are made again from
// the new notation, so that both sides agree. What the notes do not carry
// (stem heights, articulations, head styles, the places of the events)
// comes back from the old measures, for heads of the same time, voice and
// key. Everything goes into the caller's open step.
#include <cstdint>
#include <vector>

#include "midi/viewmodels/midi_note_drag.h"

class CMidiPart;
class CMidiTrack;

class CMidiScoreWriteBack : public IMidiScoreWriteBack {
 public:
  // False, with the notes listed, when a note could not be notated (no
  // voice, or too short for any note value); the caller cancels its step.
  // Measures without a score twin are passed over.
  bool ResyncScoreFromMidiMeasures(COperationManager& manager,
                                   const std::vector<CMidiMeasure*>& measures) override;
  std::vector<TUnwrittenMidiNote> GetUnwrittenNotes() const override { return m_unwritten; }

  // Every measure of a track that has a staff, in chain order.
  bool ResyncScoreFromMidiTrack(COperationManager& manager, CMidiTrack& track);
  // Every track of a part that has a score twin, by index.
  bool ResyncScoreFromMidiPart(COperationManager& manager, CMidiPart& part);

 private:
  std::vector<TUnwrittenMidiNote> m_unwritten;
};
