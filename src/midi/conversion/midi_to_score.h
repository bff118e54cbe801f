#pragma once
// Turns a MIDI model into notation: one score part per MIDI part, one bar
// per MIDI bar, one staff per track (the master track gives tempo marks and
// the default tempo), the notes of each measure spread over the four score
// voices and written with rests, ties, key signatures and lyrics.
//
// The document command that converts prepares a converter and registers it
// as the current one (Begin) before it asks for a new document; the new
// document finds it there and runs it into its fresh score.
#include <array>
#include <cstdint>

class CMidi;
class CMidiMeasure;
class CMidiPart;
class CMidiTrack;
class COperationManager;
class CPart;
class CScore;
class CStaff;
class IProgress;

struct TMidiToScoreSettings {
  // Highest score voice the notes may take (0..3).
  int32_t maxVoice = 3;
  // Bars a line shows; 0 lets the layout decide.
  int32_t measuresPerSystem = 0;
};

class CMidiToScoreConverter {
 public:
  explicit CMidiToScoreConverter(CMidi& midi, TMidiToScoreSettings settings = {});
  // Leaves the current place when it still holds it.
  ~CMidiToScoreConverter();
  CMidiToScoreConverter(const CMidiToScoreConverter&) = delete;
  CMidiToScoreConverter& operator=(const CMidiToScoreConverter&) = delete;

  // Registers this converter as the one a new document converts with, and
  // clears that again.
  void Begin();
  void End();
  static CMidiToScoreConverter* GetCurrent();

  CMidi& GetMidi() const { return m_midi; }
  const TMidiToScoreSettings& GetSettings() const { return m_settings; }

  // The whole conversion into a score without parts; false when cancelled
  // or when a part could not be made. Title and composer become empty.
  bool Run(CScore& score, IProgress& progress);
  bool ConvertAllMidiParts(CScore& score, IProgress& progress);
  CPart* ConvertMidiPart(CMidiPart& midiPart, CPart& part, COperationManager& manager,
                         IProgress& progress);
  CStaff* ConvertMidiTrack(CMidiTrack& track, CStaff& staff, COperationManager& manager,
                           IProgress& progress);

  // Gives every note of the track a score voice (-1 when none is free).
  void AssignVoicesInTrack(CMidiTrack& track) const;
  // Notes of one start and end share a voice; a chord whose notes could
  // spread over voices idle during it is spread over them.
  void AssignVoicesInMeasure(CMidiMeasure& measure, std::array<bool, 4>& busy) const;

 private:
  void ConvertBars(CMidiPart& midiPart, CPart& part, COperationManager& manager);
  void WriteTempoMarks(CMidiPart& midiPart, CPart& part, COperationManager& manager);
  int32_t SetUpInstrument(CMidiTrack& track, CStaff& staff, COperationManager& manager);

  CMidi& m_midi;
  TMidiToScoreSettings m_settings;
};
