#pragma once
// What a score chunk that produces one MIDI tempo event (metronome marks,
// tempo words) offers the MIDI model, and the conversions between a tempo
// counted in beats of some note value and a tempo counted in quarters.
#include <cstdint>

#include "model/score_types.h"

class CMidiSystem;
class COperationManager;

class ITempoChange {
 public:
  virtual ~ITempoChange() = default;

  // Quarter-note beats per minute.
  virtual int32_t GetMidiTempo() const = 0;
  // Takes an edited MIDI tempo (quarter beats per minute) back, with undo.
  virtual void SetMidiTempoWithUndo(COperationManager& manager, int32_t quarterTempo) = 0;
  // The score time of the event in its bar.
  virtual ScoreTime GetTime() const = 0;
  // Moves the chunk to the score twin of the MIDI bar and to the score time
  // of an edited event, with undo.
  virtual void ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, ScoreTime time) = 0;
};

// The length of a duration code with dots in units of a quarter = 0x4000:
// code 0 counts as a quarter; each dot adds half of the previous addition,
// truncated.
int32_t GetDurationLength(int32_t code, int32_t dots);
// Beats per minute of a beat unit <-> quarter beats per minute (integer
// arithmetic, multiplication first); 0 for a beat unit of no length.
int32_t QuarterTempoFromBeatTempo(int32_t code, int32_t dots, int32_t beatsPerMinute);
int32_t BeatTempoFromQuarterTempo(int32_t quarterTempo, int32_t code, int32_t dots);
