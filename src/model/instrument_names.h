#pragma once
// The names of MIDI programs and drum keys under the naming schemes of the
// score's instrument table: 0 General MIDI, 1 MT32, 2 Roland GS, 3 Yamaha XG
// (both named as General MIDI), 4 numeric, 5 custom; for drums 6 none,
// 7 to 9 General MIDI, Roland GS and Yamaha XG drums, 10 numeric, 11 custom.
#include <cstdint>
#include <string>

namespace nv::name_scheme {
inline constexpr int kGeneralMidi = 0;
inline constexpr int kCustomInstruments = 5;
inline constexpr int kGeneralMidiDrums = 7;
inline constexpr int kCustomDrums = 11;
}  // namespace nv::name_scheme

// The name of a program 0..127 under the scheme; " - n - " (program + 1)
// where the scheme has no name for it.
std::string GetInstrumentName(int32_t program, int scheme);
// The name of a drum key 0..127 under a drum scheme, likewise.
std::string GetDrumName(int32_t key, int scheme);
