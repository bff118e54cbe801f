#pragma once
// What the score model asks of the MIDI side of its document. The MIDI layer
// implements it; the score reaches it through its document and carries on
// with its own stored values where the MIDI side has none.
#include <cstdint>
#include <optional>
#include <utility>

class IMidiServices {
 public:
  virtual ~IMidiServices() = default;

  // Left and right volume of a MIDI output port (0 to 31) as the MIDI model
  // holds them; none while there is no MIDI model.
  virtual std::optional<std::pair<int32_t, int32_t>> GetPortVolumes(int port) const = 0;
  // Pan and volume of the automatic drum track's percussion instrument.
  virtual std::optional<std::pair<uint32_t, uint32_t>> GetDrumTrackMix() const = 0;
  virtual void SetDrumTrackMix(uint32_t pan, uint32_t volume) = 0;
};
