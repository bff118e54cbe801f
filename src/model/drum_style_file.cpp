/*
 * Turns drum patterns into the bytes of a style file and back, and finds, reads and writes those
 * files. A save goes from the name check to the user path, EncodeDrumStyle and one whole write; a
 * load goes from the name check to FindDrumStylePath, one whole read and DecodeDrumStyle. The
 * encoder and the decoder share no table of fields, so the order of the Put calls and the byte
 * offsets in the decoder must change together. No state is kept between calls, and the two tick
 * functions work on numbers alone.
 */
#include "model/drum_style_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

#include "platform/file_io.h"
#include "platform/program_paths.h"

namespace ds = nv::drum_style;

namespace {

// Indexed by the category byte of a style file, so a name's place in the list is part of the
// format. A list shorter than kCategoryCount would still compile and end in null pointers.
constexpr std::array<const char*, ds::kCategoryCount> kCategoryNames = {
    "Rock",
    "Pop",
    "Rock & Roll",
    "Rhytm & Blues",
    "Blues",
    "Dance",
    "Disco",
    "Triad Jazz",
    "Contemp Jazz",
    "Latin",
    "Caribbean",
    "Country & Western",
    "World Music",
    "Ballroom Standard",
    "Ballroom Latin",
    "Classic",
    "Swing",
    "Easy Jazz",
    "Rap",
    "House",
    "Trance",
    "AfroCuban",
    "New Country",
    "Waltz",
};

// A style file is small: its header and at most 65535 notes per bar count
// are far below this; anything larger is not a style.
constexpr size_t kMaxStyleBytes = ds::kHeaderSize + ds::kNoteSize * 0x100000;

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// The extension is appended, not swapped in, so "Rock.1" becomes "Rock.1.nvd". Callers check the
// name first.
std::filesystem::path StyleFile(const std::filesystem::path& folder, std::string_view name) {
  return folder / ds::kFolderName / (std::string(name) + ds::kExtension);
}

}  // namespace

const char* GetDrumStyleCategoryName(int category) {
  return category >= 0 && category < ds::kCategoryCount
             ? kCategoryNames[static_cast<size_t>(category)]
             : "Unknown";
}

bool IsValidDrumStyleName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  return name.find("..") == std::string_view::npos;
}

std::filesystem::path UserDrumStylePath(std::string_view name) {
  if (!IsValidDrumStyleName(name)) return {};
  return StyleFile(nv::UserDataFolder(), name);
}

std::filesystem::path FindDrumStylePath(std::string_view name) {
  if (!IsValidDrumStyleName(name)) return {};
  std::error_code ec;
  std::filesystem::path user = StyleFile(nv::UserDataFolder(), name);
  // The error_code form does not throw: a failed look-up counts as no user file. The program's
  // path is then returned unchecked, so a style that is in neither folder shows up only when it is
  // read.
  if (std::filesystem::is_regular_file(user, ec)) return user;
  return StyleFile(nv::ResourceFolder(), name);
}

std::vector<uint8_t> EncodeDrumStyle(const TAutoDrumTrackEntry& entry) {
  std::vector<uint8_t> out(std::begin(ds::kMagic), std::end(ds::kMagic));
  PutU16(out, ds::kVersion);
  out.push_back(entry.category);
  PutU16(out, entry.beats);
  PutU16(out, entry.bars);
  PutU32(out, static_cast<uint32_t>(entry.pattern.size()));
  for (const TDrumPatternNote& note : entry.pattern) {
    PutU16(out, note.bar);
    out.push_back(note.beat);
    PutU16(out, note.offset);
    out.push_back(note.key);
    PutU16(out, note.length);
    out.push_back(note.velocity);
  }
  return out;
}

bool DecodeDrumStyle(const std::vector<uint8_t>& bytes, bool withNotes, TAutoDrumTrackEntry& entry,
                     std::string* error) {
  entry.pattern.clear();
  // Six bytes hold the magic and the version, all that is needed to judge the version. A newer
  // file is thus reported as newer even if its header has another size.
  if (bytes.size() < 6 || std::memcmp(bytes.data(), ds::kMagic, 4) != 0)
    return Fail(error, "not a drum style file");
  if (GetU16(bytes.data() + 4) > ds::kVersion) return Fail(error, "drum style of a newer version");
  if (bytes.size() < ds::kHeaderSize) return Fail(error, "drum style header cut short");
  const uint8_t* p = bytes.data();
  entry.category = p[6];
  entry.beats = GetU16(p + 7);
  entry.bars = GetU16(p + 9);
  if (!withNotes) return true;
  // The count is checked against the bytes before anything is taken for it.
  const uint64_t count = GetU32(p + 11);
  // With 33 bytes, (33 - 15) / 9 = 2 notes fit, so a count of 3 is refused. Bytes left over after
  // the last counted note are ignored.
  if (count > (bytes.size() - ds::kHeaderSize) / ds::kNoteSize)
    return Fail(error, "drum style holds fewer notes than it counts");
  entry.pattern.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* n = p + ds::kHeaderSize + i * ds::kNoteSize;
    TDrumPatternNote note;
    note.bar = GetU16(n);
    note.beat = n[2];
    note.offset = GetU16(n + 3);
    note.key = n[5];
    note.length = GetU16(n + 6);
    note.velocity = n[8];
    entry.pattern.push_back(note);
    // Bars and beats count from 0 in a note, so a note in bar 4 makes bars at least 5. Bar 65535
    // would need 65536, which wraps to 0 in 16 bits, hence the cap; a beat is one byte, so beat +
    // 1 is at most 256 and needs none.
    entry.bars = static_cast<uint16_t>(std::max<int>(entry.bars, std::min(note.bar + 1, 0xFFFF)));
    entry.beats = static_cast<uint16_t>(std::max<int>(entry.beats, note.beat + 1));
  }
  return true;
}

bool LoadDrumStyle(TAutoDrumTrackEntry& entry, bool withNotes, std::string* error) {
  entry.pattern.clear();
  if (entry.styleName.empty()) return true;
  const std::filesystem::path path = FindDrumStylePath(entry.styleName);
  if (path.empty()) return Fail(error, "the style name cannot be a file name");
  std::vector<uint8_t> bytes;
  if (!nv::ReadWholeFile(path, bytes, kMaxStyleBytes, error)) return false;
  return DecodeDrumStyle(bytes, withNotes, entry, error);
}

bool AnyDrumStylePlays(const CAutoDrumTrackList& plan) {
  for (const TAutoDrumTrackEntry& planned : plan.GetEntries()) {
    if (planned.IsSilent()) continue;
    if (planned.HasPattern()) return true;
    // A scratch entry takes the file, so the plan stays as it is. The notes are asked for because
    // the pattern stays empty without them, and a file that fails to load counts as silent.
    TAutoDrumTrackEntry loaded;
    loaded.styleName = planned.styleName;
    if (LoadDrumStyle(loaded, true) && loaded.HasPattern()) return true;
  }
  return false;
}

bool SaveDrumStyle(const TAutoDrumTrackEntry& entry, std::string* error) {
  const std::filesystem::path path = UserDrumStylePath(entry.styleName);
  if (path.empty()) return Fail(error, "the style name cannot be a file name");
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  const std::vector<uint8_t> bytes = EncodeDrumStyle(entry);
  return nv::WriteFileAtomically(path, bytes.data(), bytes.size(), error);
}

int32_t DrumNoteStartTicks(const TDrumPatternNote& note, int32_t barTicks, int32_t numerator) {
  if (numerator <= 0) return 0;
  // The beat is cut to whole ticks first: 1920 ticks in 4 beats give t = 480, so beat 2 with
  // offset 500 starts at 960 + 240 = 1200. The products are formed in 64 bits, before the division
  // by 1000.
  const int64_t t = barTicks / numerator;
  return static_cast<int32_t>(t * note.beat + t * note.offset / 1000);
}

int32_t DrumNoteLengthTicks(const TDrumPatternNote& note, int32_t barTicks, int32_t numerator) {
  if (numerator <= 0) return 1;
  const int64_t t = barTicks / numerator;
  // With t = 480 a length of 250 gives 120 ticks; a length of 1 gives 0, which is raised to 1.
  return static_cast<int32_t>(std::max<int64_t>(1, t * note.length / 1000));
}
