/*
 * Gives the event classes one set of integers to compare, store and write: file status bytes, meta
 * types and controller numbers, with a clamp for data bytes. Status values are unsigned while meta
 * types and controller numbers are signed, so code that mixes the two kinds has to cast.
 */
#pragma once
// Status bytes of the event kinds (without channel) and the meta types the
// MIDI model switches on.
#include <cstdint>

namespace nv::midi_status {
// The channel statuses from here to kPitchBend leave the low four bits free for the channel: 0x93
// & 0xF0 gives kNoteOn.
inline constexpr uint32_t kNoteOff = 0x80;
inline constexpr uint32_t kNoteOn = 0x90;
inline constexpr uint32_t kKeyPressure = 0xA0;
inline constexpr uint32_t kControlChange = 0xB0;
inline constexpr uint32_t kProgramChange = 0xC0;
inline constexpr uint32_t kChannelPressure = 0xD0;
inline constexpr uint32_t kPitchBend = 0xE0;
inline constexpr uint32_t kSysEx = 0xF0;
// As a file status this is followed by a length, and the real status travels as the first body
// byte.
inline constexpr uint32_t kSysCommon = 0xF7;
inline constexpr uint32_t kMeta = 0xFF;
}  // namespace nv::midi_status

namespace nv::meta_type {
inline constexpr int32_t kTrackName = 0x03;
inline constexpr int32_t kEndOfTrack = 0x2F;
inline constexpr int32_t kTempo = 0x51;
inline constexpr int32_t kTimeSignature = 0x58;
inline constexpr int32_t kKeySignature = 0x59;
}  // namespace nv::meta_type

namespace nv::meta_type {
inline constexpr int32_t kSequenceNumber = 0x00;
inline constexpr int32_t kText = 0x01;
inline constexpr int32_t kCopyright = 0x02;
inline constexpr int32_t kInstrumentName = 0x04;
inline constexpr int32_t kLyric = 0x05;
inline constexpr int32_t kMarker = 0x06;
inline constexpr int32_t kCuePoint = 0x07;
inline constexpr int32_t kProgramName = 0x08;
inline constexpr int32_t kDeviceName = 0x09;
inline constexpr int32_t kChannelPrefix = 0x20;
inline constexpr int32_t kPortPrefix = 0x21;
inline constexpr int32_t kSmpteOffset = 0x54;
inline constexpr int32_t kSequencerSpecific = 0x7F;
}  // namespace nv::meta_type

namespace nv::controller {
inline constexpr int32_t kVolume = 7;
inline constexpr int32_t kPan = 10;
inline constexpr int32_t kSustainPedal = 64;
inline constexpr int32_t kAllNotesOff = 123;
}  // namespace nv::controller

// The value limited to a data byte, 0..127.
inline int32_t ClampTo7Bit(int32_t value) {
  // Out-of-range values saturate instead of wrapping: -5 gives 0 and 200 gives 127, where a mask
  // with 0x7F would turn 200 into 72.
  return value < 0 ? 0 : (value > 127 ? 127 : value);
}
