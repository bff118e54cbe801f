#pragma once
// What the score model asks of the MIDI side of its document. The MIDI layer
// implements it; the score reaches it through its document and carries on
// with its own stored values where the MIDI side has none.
#include <cstdint>
#include <optional>
#include <utility>

class CStaff;
class CSystem;

class IMidiServices {
 public:
  virtual ~IMidiServices() = default;

  // Left and right volume of a MIDI output port (0 to 31) as the MIDI model
  // holds them; none while there is no MIDI model.
  virtual std::optional<std::pair<int32_t, int32_t>> GetPortVolumes(int port) const = 0;
  // Pan and volume of the automatic drum track's percussion instrument.
  virtual std::optional<std::pair<uint32_t, uint32_t>> GetDrumTrackMix() const = 0;
  virtual void SetDrumTrackMix(uint32_t pan, uint32_t volume) = 0;

  // --- Twins of staves and bars. The score tells the MIDI side of every
  // staff and bar it creates or removes; the MIDI side makes or drops the
  // staff's track and the bar's MIDI bar where its model has a part for
  // them.
  virtual void OnStaffInserted(CStaff& staff) = 0;
  // Called before the staff is deleted.
  virtual void OnStaffRemoved(CStaff& staff) = 0;
  virtual void OnBarInserted(CSystem& bar) = 0;
  // Called before the bar is deleted.
  virtual void OnBarRemoved(CSystem& bar) = 0;
  // Two bars become one: the MIDI bar of `from` goes into that of `into`.
  virtual void MergeMidiBars(CSystem& from, CSystem& into) = 0;
  // How many bars the bar's MIDI bar stands for (a multi-measure rest).
  virtual void SetMidiBarCount(CSystem& bar, int32_t count) = 0;
  // Whether the MIDI bar takes its length from the time signature.
  virtual void SetMidiBarNominalLength(CSystem& bar, bool nominal) = 0;
  // The time signature in effect at the bar changed (or the bar lost it).
  virtual void OnBarTimeSignatureChanged(CSystem& bar) = 0;

  // --- Playing setups of the staves' voices. The staff keeps them as the
  // file stores them; the MIDI side plays them, and writes back into the
  // staff's records what its mixer changes (solo and mute included).
  // After a load: the staff's four setups join the document's instruments.
  virtual void RegisterStaffVoices(CStaff& staff) = 0;
};
