#pragma once
// The root of the MIDI model of a document. Only the per-port general
// volumes exist so far; parts, tracks and playback come with the MIDI model.
#include <array>
#include <cstdint>

#include "midi/model/midi_object.h"
#include "model/score_types.h"

class CMidi : public CMidiObject {
 public:
  static constexpr int kPortCount = kMidiPortCount;

  CMidi() { m_portVolumeA.fill(kDefaultPortVolume), m_portVolumeB.fill(kDefaultPortVolume); }

  int32_t GetPortVolumeLeft(int port) const { return InRange(port) ? m_portVolumeA[port] : 0; }
  int32_t GetPortVolumeRight(int port) const { return InRange(port) ? m_portVolumeB[port] : 0; }
  void SetPortVolumeLeft(int32_t value, int port) {
    if (InRange(port)) m_portVolumeA[port] = value;
  }
  void SetPortVolumeRight(int32_t value, int port) {
    if (InRange(port)) m_portVolumeB[port] = value;
  }

 private:
  static bool InRange(int port) { return port >= 0 && port < kPortCount; }
  std::array<int32_t, kPortCount> m_portVolumeA{};
  std::array<int32_t, kPortCount> m_portVolumeB{};
};
