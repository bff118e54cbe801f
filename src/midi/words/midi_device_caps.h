#pragma once
// What a MIDI device says of itself, in the shape the program's port tables
// keep: the timer library fills these records as it lists its devices, and
// the port table and its settings dialog show them.
#include <cstdint>
#include <string>

struct TMidiOutCaps {
  uint16_t wMid = 0;
  uint16_t wPid = 0;
  uint32_t vDriverVersion = 0;
  std::string name;
  uint16_t wTechnology = 0;
  uint16_t wVoices = 0;
  uint16_t wNotes = 0;
  uint16_t wChannelMask = 0;
  uint32_t dwSupport = 0;
};
struct TMidiInCaps {
  uint16_t wMid = 0;
  uint16_t wPid = 0;
  uint32_t vDriverVersion = 0;
  std::string name;
  uint32_t dwSupport = 0;
};
// Technology of a port that is a hardware or sequencer port.
inline constexpr uint16_t kMidiTechnologyPort = 1;
inline constexpr uint16_t kMidiTechnologyMapper = 5;
