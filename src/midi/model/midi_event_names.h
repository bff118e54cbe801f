#pragma once
// The names the MIDI editor shows for events: status kinds, system and meta
// types, controllers and pitches, and the event-list column titles.
#include <cstdint>
#include <string>
#include <vector>

class CMidi;
class CMidiSystem;

// Event-list columns: 0 status, 1 channel (or voice), 2 time, 3 duration,
// 4 pitch, 5 to 9 the values of the kind.
namespace nv::midi_column {
inline constexpr int kStatus = 0;
inline constexpr int kChannel = 1;
inline constexpr int kTime = 2;
inline constexpr int kDuration = 3;
inline constexpr int kPitch = 4;
inline constexpr int kFirstValue = 5;
}  // namespace nv::midi_column

// Resource string ids of the event-list column titles.
namespace nv::midi_title {
inline constexpr uint32_t kStatus = 20708;
inline constexpr uint32_t kTime = 20709;
inline constexpr uint32_t kDuration = 20710;
inline constexpr uint32_t kChannel = 20711;
inline constexpr uint32_t kP1 = 20712;  // P1 .. P5 follow
inline constexpr uint32_t kPitch = 20718;
inline constexpr uint32_t kVoice = 25005;
inline constexpr uint32_t kPressure = 25006;
inline constexpr uint32_t kMsb = 25007;
inline constexpr uint32_t kLsb = 25008;
inline constexpr uint32_t kControllerValue = 25009;
inline constexpr uint32_t kVelocity = 25010;
inline constexpr uint32_t kInstrument = 25011;
inline constexpr uint32_t kPitchBend = 25012;
inline constexpr uint32_t kKey = 25013;
inline constexpr uint32_t kTonality = 25014;
inline constexpr uint32_t kHours = 25015;  // minutes, seconds, frames, fractions follow
inline constexpr uint32_t kTempo = 25020;
inline constexpr uint32_t kSysExData = 25021;
inline constexpr uint32_t kNumerator = 25022;  // denominator, clocks, 32nds follow
inline constexpr uint32_t kMetaValue = 25026;
}  // namespace nv::midi_title

// The name of an event kind by its status (without channel); empty for a
// status without name.
std::string GetStatusName(uint32_t status);
// The name of a meta type; "# Undefined" for a type without name.
std::string GetMetaTypeName(int32_t type);
// The name of the type byte of a system-exclusive or system-common event;
// "Simple" for one without name.
std::string GetSysExTypeName(int32_t type);
// "@ Volume", "~ All Notes Off", ...; a controller outside 0..127 is named
// as the nearest one.
std::string GetControllerName(int32_t controller);

// Every text the event list's type column can show: the status kinds, the
// meta and system types (with their fallbacks) and the controllers.
std::vector<std::string> GetAllTypeColumnNames();

// "C-5" for key 60, "C#-5" for 61, "G-10" for 127: letter, "#" for a black
// key, "-" and the octave (key / 12).
std::string FormatPitchName(int32_t key);
// The piano-keyboard place of a key: octave, white key 0..6 (C to B) and
// whether it is the black key after that white one.
void SplitPitch(int32_t key, int32_t& octave, int32_t& whiteIndex, bool& black);

// A column title of the shared columns 0 to 9 ("Voice" instead of
// "Channel" in a measure linked to the score); empty beyond.
std::string GetBaseColumnTitle(int column, bool scoreLinked);

// Value texts of the event-list columns.
// "%d", or with `percent` the value's place between the bounds as "%d %".
std::string FormatNumericValue(int32_t value, int32_t min, int32_t max, bool percent);
// A duration in ticks ("%d") when the model shows ticks, else bars, beats
// and ticks counted from 0 by the bar ("%d:%d:%04d").
std::string FormatDurationText(const CMidi& midi, const CMidiSystem& bar, int32_t duration);
// "%02X " for every byte.
std::string FormatHexBytes(const std::vector<uint8_t>& bytes);
// "3 b", "C", "2 #".
std::string FormatKeySignature(int32_t sharpsOrFlats);
// "major" or "minor".
std::string FormatTonality(int32_t tonality);
