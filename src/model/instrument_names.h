#pragma once
// The names of MIDI programs and drum keys under the naming schemes of the
// score's instrument table: 0 General MIDI, 1 MT32, 2 Roland GS, 3 Yamaha XG
// (both named as General MIDI), 4 numeric, 5 custom; for drums 6 none,
// 7 to 9 General MIDI, Roland GS and Yamaha XG drums, 10 numeric, 11 custom.
// The two custom tables of 128 names live for the whole run; the user keeps
// them in custom instrument files (.CIF, a profile file with the sections
// "InstrumentNames" and "DrumNames", keys "0" to "127").
#include <cstdint>
#include <filesystem>
#include <string>

namespace nv::name_scheme {
inline constexpr int kGeneralMidi = 0;
inline constexpr int kCustomInstruments = 5;
inline constexpr int kGeneralMidiDrums = 7;
inline constexpr int kCustomDrums = 11;
inline constexpr int kSchemeCount = 12;
inline constexpr int kNameCount = 128;
}  // namespace nv::name_scheme

// The name of a program 0..127 under the scheme; " - n - " (program + 1)
// where the scheme has no name for it. A custom name is answered as it is,
// also when empty.
std::string GetInstrumentName(int32_t program, int scheme);
// The name of a drum key 0..127 under a drum scheme, likewise.
std::string GetDrumName(int32_t key, int scheme);
// The scheme's own name ("General Midi", "Custom", ...); empty for none.
std::string GetNameSchemeName(int scheme);

// One custom name; numbers outside 0..127 are ignored.
void SetCustomInstrumentName(int32_t number, const std::string& name);
void SetCustomDrumName(int32_t number, const std::string& name);
// The General MIDI names (drums: keys outside 35..81 in the numeric form).
void ResetCustomNames();
// Start-up: the names of the file last used, else the General MIDI names.
void LoadCustomInstrumentNames(const std::filesystem::path& file);
// Writes the names of the two schemes; the old file stays when the save
// fails. `error` gets the reason.
bool WriteCustomInstrumentFile(int instrumentScheme, int drumScheme,
                               const std::filesystem::path& file, std::string* error = nullptr);
// Fills both custom tables from the file (names trimmed, missing keys
// empty); false, with the tables unchanged, when it cannot be read.
bool ReadCustomInstrumentFile(const std::filesystem::path& file);
