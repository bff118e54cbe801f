#pragma once
// Drum style files: a short drum pattern under a style name, in the file
// "<name>.nvd" of a "Style" folder (the user's first, then the program's).
// Little-endian, no padding: magic "NVDP", u16 version 1, u8 category,
// u16 beats per bar, u16 bars, u32 note count, then 9 bytes per note (u16
// bar, u8 beat, u16 offset, u8 key, u16 length, u8 velocity). Style names
// come from the user and from score files: one that could reach outside the
// folder is refused.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/auto_drum_track_list.h"

namespace nv::drum_style {
inline constexpr char kMagic[4] = {'N', 'V', 'D', 'P'};
inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kHeaderSize = 15;
inline constexpr size_t kNoteSize = 9;
inline constexpr char kExtension[] = ".nvd";
inline constexpr char kFolderName[] = "Style";
inline constexpr int kCategoryCount = 24;
}  // namespace nv::drum_style

// The category's name; "Unknown" outside 0..23.
const char* GetDrumStyleCategoryName(int category);

// A name that may become a file name in the style folder: not empty, no
// '/' or '\', no "..", not starting with '.'.
bool IsValidDrumStyleName(std::string_view name);

// The style's file in the user's style folder (where styles are saved) and
// the one found for reading (the user's, else the program's); empty for a
// name that is not valid.
std::filesystem::path UserDrumStylePath(std::string_view name);
std::filesystem::path FindDrumStylePath(std::string_view name);

// The bytes of a style file for the entry (header and its pattern).
std::vector<uint8_t> EncodeDrumStyle(const TAutoDrumTrackEntry& entry);
// Reads category, beats and bars, and with `withNotes` the pattern, which
// widens bars and beats to hold every note. False, with the reason, for a
// wrong magic, a version above 1, a cut header, or a note count the bytes
// do not hold; the entry's pattern is then empty.
bool DecodeDrumStyle(const std::vector<uint8_t>& bytes, bool withNotes, TAutoDrumTrackEntry& entry,
                     std::string* error = nullptr);

// The entry's style from its file. An empty (silent) name succeeds at once.
bool LoadDrumStyle(TAutoDrumTrackEntry& entry, bool withNotes, std::string* error = nullptr);
// Whether any named entry of the plan has a style whose file loads with at
// least one note: a plan that would play only silence needs no drum track.
bool AnyDrumStylePlays(const CAutoDrumTrackList& plan);
// Replaces the style's file in the user's folder (created when missing)
// as a whole: a failed save keeps the old file and says why.
bool SaveDrumStyle(const TAutoDrumTrackEntry& entry, std::string* error = nullptr);

// Where a pattern note sounds in a bar of `barTicks` ticks and `numerator`
// beats: start = t x beat + t x offset / 1000 and length = max(1, t x
// length / 1000), t = barTicks / numerator.
int32_t DrumNoteStartTicks(const TDrumPatternNote& note, int32_t barTicks, int32_t numerator);
int32_t DrumNoteLengthTicks(const TDrumPatternNote& note, int32_t barTicks, int32_t numerator);
