#pragma once
// Moves MIDI events onto a rhythmic grid so that played or imported music
// can be notated: note starts, note ends or durations, chords made of one
// length. Works on a measure, a track, a part or a whole model; with an
// operation manager every change is an undoable edit, without one the model
// is changed directly. Note lengths are always those of the whole tie chain.
#include <cstdint>
#include <vector>

class CMidi;
class CMidiMeasure;
class CMidiNote;
class CMidiPart;
class CMidiTrack;
class CMidiTrackEvent;
class COperationManager;

class CMidiQuantizer {
 public:
  enum Mode : int32_t { kShorten = 0, kLengthen = 1, kJustify = 2 };

  int32_t mode = kJustify;
  // Ticks; callers set it to a third of the (smaller) grid, at least 1.
  int32_t tolerance = 0;
  // Notes of detected tuplet groups are left alone.
  bool tuplets = false;
  // Only events that carry the range mark are touched.
  bool markedOnly = false;
  COperationManager* manager = nullptr;

  // The value on the grid by the mode: Shorten rounds down, Lengthen up,
  // Justify to the nearest (an exact half down). A grid below 1 changes
  // nothing.
  int32_t RoundToGrid(int32_t value, int32_t grid) const;

  // Starts on the NoteOn grid and note ends on the NoteOff grid, both to the
  // nearest; a note left without length is deleted.
  void QuantizeMeasureNoteOnNoteOff(CMidiMeasure& measure, int32_t onGrid, int32_t offGrid);
  // Starts to the nearest on the NoteOn grid, lengths by the mode on the
  // duration grid.
  void QuantizeMeasureNoteOnDuration(CMidiMeasure& measure, int32_t onGrid, int32_t durationGrid);
  void QuantizeTrack(CMidiTrack& track, int32_t onGrid, int32_t durationGrid);
  void QuantizePartNoteOnNoteOff(CMidiPart& part, int32_t onGrid, int32_t offGrid);
  void QuantizePartNoteOnDuration(CMidiPart& part, int32_t onGrid, int32_t durationGrid);
  void QuantizeNoteOnNoteOff(CMidi& midi, int32_t onGrid, int32_t offGrid);
  void QuantizeNoteOnDuration(CMidi& midi, int32_t onGrid, int32_t durationGrid);

  // With `uniform` the notes of a chord (one start) take one length by the
  // mode (the shortest, the longest, the mean); a chord never lasts into
  // the next one.
  void MakeMeasureChordsUniform(CMidiMeasure& measure, bool uniform);
  void MakePartChordsUniform(CMidiPart& part, bool uniform);
  void MakeChordsUniform(CMidi& midi, bool uniform);

  // Takes the notes of the measure's tuplet groups (2:3 on the grid) out of
  // the list, so that quantising leaves them where they are.
  void ExcludeTupletNotes(const CMidiMeasure& measure, int32_t grid,
                          std::vector<CMidiTrackEvent*>& events) const;

 private:
  enum class EndRule { kNoteOff, kDuration };
  void QuantizeMeasure(CMidiMeasure& measure, int32_t onGrid, int32_t endGrid, EndRule rule);
  bool Skips(const CMidiTrackEvent& event) const;
  void MoveNote(CMidiNote& note, int32_t tick, int32_t length);
  void SetLength(CMidiNote& note, int32_t length);
  void DeleteNote(CMidiNote& note);
  void MoveEvent(CMidiTrackEvent& event, int32_t time);
  bool WithinTolerance(int32_t value, int32_t grid) const;
};

// The grid of a note value in ticks: the duration code's ticks plus half of
// it for each dot, times numerator / denominator, as quotient and remainder.
struct TScaledTicks {
  int32_t quotient = 0;
  int32_t remainder = 0;
};
TScaledTicks ScaledDurationTicks(const CMidi& midi, int32_t numerator, int32_t denominator,
                                 int32_t code, int32_t dots);
