#pragma once
// Notates edited MIDI measures again. Their score measures are cleared and
// written anew from the notes, then the MIDI measures are made again from
// the new notation, so that both sides agree. What the notes do not carry
// (stem heights, articulations, head styles, the places of the events)
// comes back from the old measures, for heads of the same time, voice and
// key. Everything goes into the caller's open step.
#include <cstdint>
#include <vector>

class CMidiMeasure;
class CMidiPart;
class CMidiTrack;
class COperationManager;

// A note the score write-back could not notate: its bar (from 1) and key.
struct TUnwrittenMidiNote {
  int32_t bar = 0;
  int32_t key = 0;
  bool operator==(const TUnwrittenMidiNote&) const = default;
};

// Writes MIDI measures back into the score they were made from.
class IMidiScoreWriteBack {
 public:
  virtual ~IMidiScoreWriteBack() = default;
  // Every measure of the list rewrites its score twin from its notes;
  // false, with the step to be cancelled, when a note cannot be notated.
  virtual bool ResyncScoreFromMidiMeasures(COperationManager& manager,
                                           const std::vector<CMidiMeasure*>& measures) = 0;
  // The notes the last refused write-back could not notate.
  virtual std::vector<TUnwrittenMidiNote> GetUnwrittenNotes() const { return {}; }
};

// The order of the changed-measure queue, in which measures are written
// back: by bar, and within a bar the track with the higher global index
// first.
bool MidiMeasureWrittenBefore(const CMidiMeasure* a, const CMidiMeasure* b);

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
