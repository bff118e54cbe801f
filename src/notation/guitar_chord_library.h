#pragma once
// The guitar-chord library: an ordered list of chord records, several
// diagrams (variants) per label, one of them possibly marked primary. The
// chord dialogs edit it; chord insertion and the recognition look labels up
// in it. It is kept in a .GCL file in the user's data folder, with the
// shipped "chords.dat" (same format) and the built-in table RCDATA 73 as
// fallbacks.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "notation/guitar_chord_chunk.h"

// Three-way comparisons of chord records (negative, 0, positive).
// Roots and basses: natural before sharp before flat, then by letter.
int CompareNoteCodes(uint8_t a, uint8_t b);
// The pitch class (0 C .. 11 B) of a root or bass code with its sharp or
// flat; -1 for a code without a letter (no note).
int NotePitchClass(uint8_t code);
// Root, quality (long forms), first suffix, second suffix ignoring case, bass.
int CompareChordLabels(const CGuitarChunkData& a, const CGuitarChunkData& b);
// Position, string count, fret-line count, then the used string values.
int CompareChordDiagrams(const CGuitarChunkData& a, const CGuitarChunkData& b);
// Label, then the primary record first, then diagram.
int CompareChordsForSort(const CGuitarChunkData& a, const CGuitarChunkData& b);

// The two file forms, without any file access (the readers and the fuzz
// target use them).
namespace guitar_chord_files {
inline constexpr uint32_t kMagic = 0x62696C67;  // "glib"
inline constexpr uint32_t kCurrentVersion = 3;
inline constexpr size_t kHeaderBytes = 12;
inline constexpr size_t kRecordBytes = 56;
inline constexpr size_t kOldRecordBytes = 70;  // 14 bytes nobody reads, then a record

enum class TGclStatus { kLoaded, kTruncated, kTooShort, kForeign };
// A .GCL image. kLoaded with the records (older versions keep the whole
// records there are and get their barre frets upgraded); kTruncated, without
// records, for a version 3 file whose records fall short of its count;
// kTooShort without a whole header; kForeign for a wrong magic or a version
// above 3. Counts are checked against the bytes there are, never trusted for
// allocation.
TGclStatus DecodeGcl(const std::vector<uint8_t>& bytes, std::vector<CGuitarChunkData>& records);
std::vector<uint8_t> EncodeGcl(const std::vector<CGuitarChunkData>& records);

// The packed built-in table: a count, then per record root, bass, three
// NUL-terminated texts (at most 3, 5 and 9 characters), frame size, flags
// and one 16-bit value per string. False, and nothing, for data that ends
// early, an overlong text or a count the data cannot hold.
bool DecodeBuiltIn(const std::vector<uint8_t>& bytes, std::vector<CGuitarChunkData>& records);
std::vector<uint8_t> EncodeBuiltIn(const std::vector<CGuitarChunkData>& records);
}  // namespace guitar_chord_files

class CGuchLibrary {
 public:
  static constexpr uint32_t kBuiltInResource = 73;
  static constexpr uint8_t kPrimary = 0x80;  // in the flags byte (baseFret)
  static constexpr uint8_t kPositionBits = 0x0f;

  // "Notevander4.GCL" in the user's data folder.
  static std::filesystem::path GetDefaultPath();
  // The shipped "chords.dat".
  static std::filesystem::path GetFallbackPath();
  // Where the built-in table is shipped (rcdata/73.bin).
  static std::filesystem::path GetBuiltInPath();

  int32_t GetSize() const { return static_cast<int32_t>(m_records.size()); }
  // Throws std::out_of_range outside the library.
  const CGuitarChunkData& GetAt(int32_t index) const;
  const std::vector<CGuitarChunkData>& GetRecords() const { return m_records; }
  void SetRecords(std::vector<CGuitarChunkData> records) { m_records = std::move(records); }
  void RemoveAt(int32_t index);

  // -1 and no change outside the library.
  int32_t GetChord(int32_t index, CGuitarChordChunk& chunk) const;
  int32_t SetChord(int32_t index, const CGuitarChordChunk& chunk);
  int32_t AppendChord(const CGuitarChordChunk& chunk);
  // The first index from `start` with the chunk's label; -1 for none.
  int32_t FindChord(const CGuitarChordChunk* chunk, int32_t start = 0) const;
  // The first index with the chunk's label and diagram (primary or not).
  int32_t FindSameChord(const CGuitarChordChunk& chunk) const;
  // The number of records with the label of the record at `index`, which
  // becomes the record's place among them; 0 and -1 outside the library.
  int32_t CountVariants(int32_t& index) const;
  // Marks the record primary and its variants not; answers their number.
  int32_t SetPrimary(int32_t index);
  void Sort();
  // Files of versions 0 and 1 counted barre frets from 1.
  void UpgradeOldFrets();

  // Each call that may need telling the user puts the text into `message`
  // (empty when all went well); the caller shows it.

  // The number of records, or -1 when the file cannot be read or is too
  // short for its header. A foreign file gives message 161 and leaves the
  // built-in library.
  int32_t ReadFile(const std::filesystem::path& path, std::string* message = nullptr);
  // The Import command: the file's records replace the library only when
  // the file reads whole; otherwise the library stays as it was, the message
  // says why and the answer is -1.
  int32_t ImportFile(const std::filesystem::path& path, std::string* message = nullptr);
  // Replaces the file whole (a failed save keeps the old file; the message
  // says why).
  bool WriteFile(const std::filesystem::path& path, std::string* message = nullptr) const;
  // The number of records; 0 and no change without the table.
  int32_t LoadBuiltIn();
  // The default file, else the fallback file, else message 160 and no change.
  int32_t LoadDefault(std::string* message = nullptr);
  int32_t LoadFallback(std::string* message = nullptr);

 private:
  std::vector<CGuitarChunkData> m_records;
};
