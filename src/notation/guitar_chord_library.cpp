/*
 * Reads, writes, searches and orders a library of chord records held as one flat vector. Two byte
 * formats meet here: the GCL file with a header and fixed-size records, and a compact built-in
 * form with NUL-terminated texts and just the used strings. Loading decodes into a local vector
 * first and moves it into the library afterwards, so indexes handed out earlier mean nothing after
 * a load. Searching, variant counting, primary marking and sorting all rest on the same label
 * comparison, while the diagram comparison tells apart records that share a label.
 */
#include "notation/guitar_chord_library.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/byte_order.h"
#include "platform/file_io.h"
#include "platform/program_paths.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

// Masks out the accidental, so that it can be compared before the letter.
constexpr uint8_t kNoteAccidentalBits = CGuitarChunkData::kSharp | CGuitarChunkData::kFlat;
// Version 3 and later count barre frets from 0.
constexpr uint32_t kFirstZeroBasedBarreVersion = 2;
// In a string value, bit 0x80 marks the start of a barre and bits 8 to 11 hold the barre's fret.
// One fret is therefore a step of 0x0100 in the whole 16-bit value.
constexpr uint16_t kStringBarreStart = 0x80;
constexpr uint16_t kBarreFretBits = 0x0f00;
constexpr uint16_t kBarreFretOne = 0x0100;
// A library of more records than this is no library (64 MB of records).
constexpr size_t kMaxLibraryFileBytes = 64u * 1024 * 1024;
// Root, bass, three empty texts, frame size and flags.
constexpr size_t kSmallestBuiltInRecord = 7;

// Messages are optional: a null pointer drops the text, so callers need no check of their own.
void Tell(std::string* message, const std::string& text) {
  if (message) *message = text;
}

int Sign(int value) {
  return (value > 0) - (value < 0);
}

// A field filled to its last byte has no terminating NUL, so the length is bounded by the field
// size instead of being left to a plain C string read.
std::string FieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// The characters go through unsigned char because tolower is undefined for negative values other
// than EOF. When one text is the beginning of the other, the shorter sorts first: "sus" comes
// before "SUS4".
int CompareIgnoringCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return Sign(x - y);
  }
  return Sign(static_cast<int>(a.size()) - static_cast<int>(b.size()));
}

int CompareTexts(const std::string& a, const std::string& b) {
  return Sign(a.compare(b));
}

// The used strings: the frame size's count, kept to the record.
int32_t UsedStrings(const CGuitarChunkData& chord) {
  return std::min(chord.GetStringCount(), CGuitarChunkData::kMaxStrings);
}

// Shifting out the low byte first gives little-endian files on any host: 0x01020304 is written as
// 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// The record from its 56 file bytes (16-bit values little-endian).
CGuitarChunkData RecordFromBytes(const uint8_t* p) {
  // The fixed offsets follow the field widths: quality at 2, suffixes at 6 and 12, the two frame
  // bytes at 22 and 23, and sixteen 2-byte strings from 24 to 55. The caller must have checked
  // that all 56 bytes exist; nothing is tested here.
  CGuitarChunkData chord;
  chord.root = p[0];
  chord.bass = p[1];
  std::memcpy(chord.quality, p + 2, sizeof chord.quality);
  std::memcpy(chord.suffix1, p + 6, sizeof chord.suffix1);
  std::memcpy(chord.suffix2, p + 12, sizeof chord.suffix2);
  chord.stringsAndFrets = p[22];
  chord.baseFret = p[23];
  for (int i = 0; i < CGuitarChunkData::kMaxStrings; ++i)
    chord.strings[i] = nv::GetLe16(p + 24 + 2 * i);
  return chord;
}

// Must stay the exact mirror of RecordFromBytes. All sixteen string slots are written whatever the
// frame size says, which keeps the record length constant.
void PutRecord(std::vector<uint8_t>& out, const CGuitarChunkData& chord) {
  out.push_back(chord.root);
  out.push_back(chord.bass);
  out.insert(out.end(), chord.quality, chord.quality + sizeof chord.quality);
  out.insert(out.end(), chord.suffix1, chord.suffix1 + sizeof chord.suffix1);
  out.insert(out.end(), chord.suffix2, chord.suffix2 + sizeof chord.suffix2);
  out.push_back(chord.stringsAndFrets);
  out.push_back(chord.baseFret);
  for (uint16_t value : chord.strings) PutU16(out, value);
}

// Reads a NUL-terminated text of at most width - 1 characters into the
// field; false when the data ends first or the text is longer.
bool TakeText(const std::vector<uint8_t>& bytes, size_t& at, char* field, size_t width) {
  // The NUL is consumed but not stored, so the field has to be zeroed beforehand. For the 4-byte
  // quality, "min" and its NUL pass, while a fourth character other than NUL fails, so an accepted
  // text leaves the field terminated.
  for (size_t n = 0; n < width; ++n) {
    if (at >= bytes.size()) return false;
    const uint8_t c = bytes[at++];
    if (c == 0) return true;
    if (n == width - 1) return false;
    field[n] = static_cast<char>(c);
  }
  return false;
}

void PutText(std::vector<uint8_t>& out, const char* field, size_t width) {
  // Stopping at width - 1 cuts a field that has no NUL, so the text written is one TakeText
  // accepts: six characters in suffix1 go out as five.
  const size_t length = strnlen(field, width - 1);
  out.insert(out.end(), field, field + length);
  out.push_back(0);
}

}  // namespace

// The accidental outranks the letter: naturals come first, then sharps, then flats. B (0x07)
// therefore sorts before C sharp (0x41), which sorts before D flat (0x82).
int CompareNoteCodes(uint8_t a, uint8_t b) {
  const int accidentalA = a & kNoteAccidentalBits;
  const int accidentalB = b & kNoteAccidentalBits;
  if (accidentalA != accidentalB) return Sign(accidentalA - accidentalB);
  return Sign(static_cast<int>(a) - static_cast<int>(b));
}

int NotePitchClass(uint8_t code) {
  // Semitones above C of the letters 1..7 (C..B).
  constexpr std::array<int, 8> kLetterSemitones = {0, 0, 2, 4, 5, 7, 9, 11};
  const int letter = code & CGuitarChunkData::kLetterMask;
  // Code 0 means no note, and letter values above 7 would run past the table; both answer -1.
  if (letter < 1 || letter > 7) return -1;
  int pitch = kLetterSemitones[static_cast<size_t>(letter)];
  if (code & CGuitarChunkData::kSharp) ++pitch;
  if (code & CGuitarChunkData::kFlat) --pitch;
  // Adding 12 keeps the remainder from going negative: C flat gives (0 - 1 + 12) % 12 = 11, and B
  // sharp gives (12 + 12) % 12 = 0.
  return (pitch + 12) % 12;
}

// Zero means the same chord name. Qualities are compared in their long form, so "M" equals "maj"
// and "m" equals "min". Case counts in the first suffix but not in the second. Roots compare by
// spelling, not pitch, so C sharp and D flat are different labels.
int CompareChordLabels(const CGuitarChunkData& a, const CGuitarChunkData& b) {
  if (int c = CompareNoteCodes(a.root, b.root)) return c;
  if (int c = CompareTexts(NormalizeChordQuality(FieldText(a.quality, sizeof a.quality), true),
                           NormalizeChordQuality(FieldText(b.quality, sizeof b.quality), true)))
    return c;
  if (int c = CompareTexts(FieldText(a.suffix1, sizeof a.suffix1),
                           FieldText(b.suffix1, sizeof b.suffix1)))
    return c;
  if (int c = CompareIgnoringCase(FieldText(a.suffix2, sizeof a.suffix2),
                                  FieldText(b.suffix2, sizeof b.suffix2)))
    return c;
  return CompareNoteCodes(a.bass, b.bass);
}

int CompareChordDiagrams(const CGuitarChunkData& a, const CGuitarChunkData& b) {
  // Masking with the position bits leaves the library flags out, so marking a record as primary
  // doesn't make its diagram a different one.
  const int positionA = a.baseFret & CGuchLibrary::kPositionBits;
  const int positionB = b.baseFret & CGuchLibrary::kPositionBits;
  if (positionA != positionB) return Sign(positionA - positionB);
  if (a.GetStringCount() != b.GetStringCount())
    return Sign(a.GetStringCount() - b.GetStringCount());
  if (a.GetFretCount() != b.GetFretCount()) return Sign(a.GetFretCount() - b.GetFretCount());
  // The string counts are equal by now, so the count of one record serves both. Slots beyond it
  // are ignored, and leftover values there can't make two diagrams differ.
  for (int32_t i = 0; i < UsedStrings(a); ++i)
    if (a.strings[i] != b.strings[i])
      return Sign(static_cast<int>(a.strings[i]) - static_cast<int>(b.strings[i]));
  return 0;
}

int CompareChordsForSort(const CGuitarChunkData& a, const CGuitarChunkData& b) {
  if (int c = CompareChordLabels(a, b)) return c;
  const bool primaryA = (a.baseFret & CGuchLibrary::kPrimary) != 0;
  const bool primaryB = (b.baseFret & CGuchLibrary::kPrimary) != 0;
  // The primary record leads its label group, so in a sorted library a FindChord from the start
  // lands on it.
  if (primaryA != primaryB) return primaryA ? -1 : 1;
  return CompareChordDiagrams(a, b);
}

namespace guitar_chord_files {

TGclStatus DecodeGcl(const std::vector<uint8_t>& bytes, std::vector<CGuitarChunkData>& records) {
  records.clear();
  if (bytes.size() < kHeaderBytes) return TGclStatus::kTooShort;
  const uint32_t magic = nv::GetLe32(bytes.data());
  const uint32_t version = nv::GetLe32(bytes.data() + 4);
  const uint32_t count = nv::GetLe32(bytes.data() + 8);
  // A version newer than the current one is refused in the same way as a wrong magic number,
  // before any record is interpreted.
  if (magic != kMagic || version > kCurrentVersion) return TGclStatus::kForeign;
  const size_t available = bytes.size() - kHeaderBytes;
  if (version == kCurrentVersion) {
    // All or nothing: a file cut short holds no library.
    if (count > available / kRecordBytes) return TGclStatus::kTruncated;
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
      records.push_back(RecordFromBytes(bytes.data() + kHeaderBytes + i * kRecordBytes));
    return TGclStatus::kLoaded;
  }
  // Older files are read leniently: the count is cut to the whole records present, and the result
  // is still kLoaded. Their records are longer, and the chord record is the tail of each, so the
  // leading extra bytes are skipped.
  const size_t whole = std::min<size_t>(count, available / kOldRecordBytes);
  records.reserve(whole);
  for (size_t i = 0; i < whole; ++i)
    records.push_back(RecordFromBytes(bytes.data() + kHeaderBytes + i * kOldRecordBytes +
                                      (kOldRecordBytes - kRecordBytes)));
  // The upgrade has to depend on the version read. EncodeGcl writes the current version, so
  // records shifted once aren't shifted again after being saved and reloaded.
  if (version < kFirstZeroBasedBarreVersion) {
    CGuchLibrary upgraded;
    upgraded.SetRecords(std::move(records));
    upgraded.UpgradeOldFrets();
    records = upgraded.GetRecords();
  }
  return TGclStatus::kLoaded;
}

std::vector<uint8_t> EncodeGcl(const std::vector<CGuitarChunkData>& records) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + records.size() * kRecordBytes);
  PutU32(out, kMagic);
  PutU32(out, kCurrentVersion);
  PutU32(out, static_cast<uint32_t>(records.size()));
  for (const CGuitarChunkData& chord : records) PutRecord(out, chord);
  return out;
}

bool DecodeBuiltIn(const std::vector<uint8_t>& bytes, std::vector<CGuitarChunkData>& records) {
  records.clear();
  if (bytes.size() < 4) return false;
  const uint32_t count = nv::GetLe32(bytes.data());
  // Checks the count before reserving memory for it: 70 bytes after the count can hold at most 10
  // records of 7 bytes.
  if (count > (bytes.size() - 4) / kSmallestBuiltInRecord) return false;
  std::vector<CGuitarChunkData> read;
  read.reserve(count);
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    CGuitarChunkData chord;
    if (at + 2 > bytes.size()) return false;
    chord.root = bytes[at++];
    chord.bass = bytes[at++];
    if (!TakeText(bytes, at, chord.quality, sizeof chord.quality) ||
        !TakeText(bytes, at, chord.suffix1, sizeof chord.suffix1) ||
        !TakeText(bytes, at, chord.suffix2, sizeof chord.suffix2) || at + 2 > bytes.size())
      return false;
    chord.stringsAndFrets = bytes[at++];
    chord.baseFret = bytes[at++];
    const size_t strings = static_cast<size_t>(chord.GetStringCount());
    // The count comes from a nibble, so it is at most 15 and fits the sixteen slots; only the
    // input length needs testing. Slots past the count keep the zeros of a fresh record.
    if (at + 2 * strings > bytes.size()) return false;
    for (size_t s = 0; s < strings; ++s, at += 2) chord.strings[s] = nv::GetLe16(bytes.data() + at);
    read.push_back(chord);
  }
  // Records are handed over only once all have been read, so a failure halfway leaves the caller's
  // vector empty, not partly filled.
  records = std::move(read);
  return true;
}

// String values beyond the used count aren't stored, so a record with leftovers there comes back
// from DecodeBuiltIn with zeros in their place.
std::vector<uint8_t> EncodeBuiltIn(const std::vector<CGuitarChunkData>& records) {
  std::vector<uint8_t> out;
  PutU32(out, static_cast<uint32_t>(records.size()));
  for (const CGuitarChunkData& chord : records) {
    out.push_back(chord.root);
    out.push_back(chord.bass);
    PutText(out, chord.quality, sizeof chord.quality);
    PutText(out, chord.suffix1, sizeof chord.suffix1);
    PutText(out, chord.suffix2, sizeof chord.suffix2);
    out.push_back(chord.stringsAndFrets);
    out.push_back(chord.baseFret);
    for (int32_t s = 0; s < chord.GetStringCount(); ++s) PutU16(out, chord.strings[s]);
  }
  return out;
}

}  // namespace guitar_chord_files

std::filesystem::path CGuchLibrary::GetDefaultPath() {
  return nv::UserDataFolder() / "Notevander4.GCL";
}

std::filesystem::path CGuchLibrary::GetFallbackPath() {
  // Despite its extension, this file is read through ReadFile and so must be in the GCL format;
  // the compact format is used for the built-in path alone.
  return nv::ResourceFolder() / "chords.dat";
}

std::filesystem::path CGuchLibrary::GetBuiltInPath() {
  return nv::ResourceFolder() / "rcdata" / (std::to_string(kBuiltInResource) + ".bin");
}

const CGuitarChunkData& CGuchLibrary::GetAt(int32_t index) const {
  // A bad index throws here and in RemoveAt, whereas GetChord and SetChord answer -1 and change
  // nothing.
  if (index < 0 || index >= GetSize()) throw std::out_of_range("chord library index");
  return m_records[static_cast<size_t>(index)];
}

void CGuchLibrary::RemoveAt(int32_t index) {
  if (index < 0 || index >= GetSize()) throw std::out_of_range("chord library index");
  // Later records move down by one, so indexes above the removed one must be adjusted by whoever
  // holds them.
  m_records.erase(m_records.begin() + index);
}

int32_t CGuchLibrary::GetChord(int32_t index, CGuitarChordChunk& chunk) const {
  if (index < 0 || index >= GetSize()) return -1;
  chunk.SetChord(m_records[static_cast<size_t>(index)]);
  return index;
}

int32_t CGuchLibrary::SetChord(int32_t index, const CGuitarChordChunk& chunk) {
  if (index < 0 || index >= GetSize()) return -1;
  // The whole record is replaced, library flags included, and its place stays the same. After a
  // label change the order may no longer be sorted until Sort is called.
  m_records[static_cast<size_t>(index)] = chunk.GetChord();
  return index;
}

int32_t CGuchLibrary::AppendChord(const CGuitarChordChunk& chunk) {
  m_records.push_back(chunk.GetChord());
  return GetSize() - 1;
}

// A plain scan that doesn't need a sorted library. Passing the last result plus one continues to
// the next record of the same label; a negative start counts as 0.
int32_t CGuchLibrary::FindChord(const CGuitarChordChunk* chunk, int32_t start) const {
  if (!chunk) return -1;
  for (int32_t i = std::max(start, 0); i < GetSize(); ++i)
    if (CompareChordLabels(m_records[static_cast<size_t>(i)], chunk->GetChord()) == 0) return i;
  return -1;
}

int32_t CGuchLibrary::FindSameChord(const CGuitarChordChunk& chunk) const {
  for (int32_t i = 0; i < GetSize(); ++i) {
    const CGuitarChunkData& record = m_records[static_cast<size_t>(i)];
    if (CompareChordLabels(record, chunk.GetChord()) == 0 &&
        CompareChordDiagrams(record, chunk.GetChord()) == 0)
      return i;
  }
  return -1;
}

// On entry the index is a place in the library, on return the place among records of the same
// label. With labels C, Cm, C, C and index 3, the answer is 3 and the index becomes 2. A bad index
// gives 0 and -1.
int32_t CGuchLibrary::CountVariants(int32_t& index) const {
  if (index < 0 || index >= GetSize()) {
    index = -1;
    return 0;
  }
  const CGuitarChunkData& chord = m_records[static_cast<size_t>(index)];
  int32_t count = 0;
  int32_t place = -1;
  for (int32_t i = 0; i < GetSize(); ++i) {
    if (CompareChordLabels(m_records[static_cast<size_t>(i)], chord) != 0) continue;
    if (i == index) place = count;
    ++count;
  }
  index = place;
  return count;
}

int32_t CGuchLibrary::SetPrimary(int32_t index) {
  if (index < 0 || index >= GetSize()) return 0;
  // Taken as a copy because the loop below modifies the records, the chosen one among them.
  const CGuitarChunkData chord = m_records[static_cast<size_t>(index)];
  int32_t count = 0;
  for (CGuitarChunkData& record : m_records) {
    if (CompareChordLabels(record, chord) != 0) continue;
    record.baseFret = static_cast<uint8_t>(record.baseFret & ~kPrimary);
    ++count;
  }
  // Set after the loop, which clears the flag from the whole label group; the other order would
  // erase it again. The records don't move, so the primary leads its group only after the next
  // Sort.
  m_records[static_cast<size_t>(index)].baseFret |= kPrimary;
  return count;
}

void CGuchLibrary::Sort() {
  // Records that compare equal keep their relative order. Indexes obtained before sorting are no
  // longer valid.
  std::stable_sort(m_records.begin(), m_records.end(),
                   [](const CGuitarChunkData& a, const CGuitarChunkData& b) {
                     return CompareChordsForSort(a, b) < 0;
                   });
}

void CGuchLibrary::UpgradeOldFrets() {
  for (CGuitarChunkData& chord : m_records)
    for (int32_t i = 0; i < UsedStrings(chord); ++i) {
      uint16_t& value = chord.strings[i];
      // Lowers the barre fret by one: 0x0380 becomes 0x0280. A fret of 0 is left alone, since the
      // subtraction would borrow from the bits above. A second run would lower the values again,
      // so this must run once per set of old records.
      if ((value & kStringBarreStart) && (value & kBarreFretBits) != 0)
        value = static_cast<uint16_t>(value - kBarreFretOne);
    }
}

int32_t CGuchLibrary::ReadFile(const std::filesystem::path& path, std::string* message) {
  std::vector<uint8_t> bytes;
  // A file that can't be read, or is too short for a header, answers -1 without a message and
  // keeps the present records; LoadDefault then supplies a text if its fallback fails too.
  if (!nv::ReadWholeFile(path, bytes, kMaxLibraryFileBytes)) return -1;
  std::vector<CGuitarChunkData> records;
  switch (guitar_chord_files::DecodeGcl(bytes, records)) {
    case guitar_chord_files::TGclStatus::kTooShort: return -1;
    case guitar_chord_files::TGclStatus::kForeign:
      Tell(message, nv::LoadResString(IDS_NOT_CHORD_LIBRARY));
      // The answer stays -1 even when the built-in records were loaded, so LoadDefault still tries
      // the fallback file. If that file loads, its records replace the built-in ones; if not, the
      // built-in ones remain.
      LoadBuiltIn();
      return -1;
    case guitar_chord_files::TGclStatus::kTruncated:
    case guitar_chord_files::TGclStatus::kLoaded: break;
  }
  m_records = std::move(records);
  return GetSize();
}

int32_t CGuchLibrary::ImportFile(const std::filesystem::path& path, std::string* message) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!nv::ReadWholeFile(path, bytes, kMaxLibraryFileBytes, &reason)) {
    Tell(message, reason);
    return -1;
  }
  std::vector<CGuitarChunkData> records;
  // Stricter than ReadFile: anything but a complete load keeps the present library and reports the
  // file as damaged, with no switch to the built-in records.
  if (guitar_chord_files::DecodeGcl(bytes, records) == guitar_chord_files::TGclStatus::kLoaded) {
    m_records = std::move(records);
    return GetSize();
  }
  const std::string name = path.filename().string();
  Tell(message, nv::FormatPercentArgs(nv::LoadResString(IDS_DAMAGED_FILE), {name}));
  return -1;
}

bool CGuchLibrary::WriteFile(const std::filesystem::path& path, std::string* message) const {
  std::string reason;
  const std::vector<uint8_t> bytes = guitar_chord_files::EncodeGcl(m_records);
  // The default file lives in the user's data folder, which a first run
  // may not have yet.
  std::error_code ec;
  // The error code overload keeps a failure from throwing. Its result isn't examined, because a
  // folder that is still absent shows up as a failed write, which supplies the reason.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (nv::WriteFileAtomically(path, bytes.data(), bytes.size(), &reason)) return true;
  Tell(message, reason);
  return false;
}

int32_t CGuchLibrary::LoadBuiltIn() {
  std::vector<uint8_t> bytes;
  std::vector<CGuitarChunkData> records;
  // An empty set counts as failure, so 0 means that the records held before are still in place.
  if (!nv::ReadWholeFile(GetBuiltInPath(), bytes, kMaxLibraryFileBytes) ||
      !guitar_chord_files::DecodeBuiltIn(bytes, records) || records.empty())
    return 0;
  m_records = std::move(records);
  return GetSize();
}

int32_t CGuchLibrary::LoadDefault(std::string* message) {
  // Clears any older text first. A foreign default file can leave its message standing even though
  // the fallback then loads, so a non-empty message doesn't by itself mean failure; the result
  // tells.
  Tell(message, std::string());
  int32_t result = ReadFile(GetDefaultPath(), message);
  if (result < 0) result = ReadFile(GetFallbackPath(), message);
  if (result < 0) Tell(message, nv::LoadResString(IDS_CHORD_LIBRARY_NOT_LOADED));
  return result;
}

int32_t CGuchLibrary::LoadFallback(std::string* message) {
  Tell(message, std::string());
  // Skips the user's own file, so a successful call replaces the records in memory with the
  // fallback file's and leaves the user's file on disk as it is.
  const int32_t result = ReadFile(GetFallbackPath(), message);
  if (result < 0) Tell(message, nv::LoadResString(IDS_CHORD_LIBRARY_NOT_LOADED));
  return result;
}
