#pragma once
// Reading a standard MIDI file (format 0, 1 or 2, plain or inside a RIFF
// "RMID" file) into a MIDI model. The whole file is loaded and parsed in
// place: the track chunks are read merged by time, events build parts,
// tracks, bars, instruments and notes. Format 0 and 1 give one part whose
// tracks are the chunks (the first the master track); format 2 gives one
// part per chunk. Every read stays inside the loaded bytes; a damaged file
// is refused with a text and the offset where reading stopped.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CMidi;
namespace nv {
struct TFileBytes;
}

class CMidiFileReader {
 public:
  // Files above this size are refused before they are read.
  static constexpr uint64_t kMaxFileBytes = uint64_t{256} << 20;
  // The longest song a file may make: bars of a part, and measures over all
  // tracks of all parts. Beyond them the read fails, so that a few bytes of
  // huge delta times (or of many short format-2 chunks) cannot make
  // millions of bars.
  static constexpr int32_t kMaxBars = 100'000;
  static constexpr int64_t kMaxMeasures = 2'000'000;
  struct TSongLimits {
    int32_t bars = kMaxBars;
    int64_t measures = kMaxMeasures;
  };

  // What the read found out, on success or failure.
  struct TResult {
    // A text of the string table, or empty for a failure without one.
    std::string errorText;
    // The offset in the file where reading stopped.
    size_t position = 0;
    // The header's values; -1 until the header was read.
    int32_t format = -1;
    int32_t trackCount = -1;
    int32_t division = -1;
    // Tracks whose rest was left out after a delta time ran past the
    // longest time a song can have; the read itself goes on.
    int32_t cutTracks = 0;
  };

  explicit CMidiFileReader(std::string path) : m_path(std::move(path)) {}

  // Reads the file into the model, which takes its object ids and its
  // instruments from its document. The parts of the model are replaced; on
  // a failure past the RIFF wrapper the model is left without parts.
  bool Read(CMidi& midi);
  // The same for a file's bytes already in memory.
  bool ReadBytes(CMidi& midi, const std::vector<uint8_t>& bytes);

  const std::string& GetPath() const { return m_path; }
  // Other limits than the song's usual ones (tests reach them cheaply).
  void SetSongLimits(const TSongLimits& limits) { m_limits = limits; }

  const TResult& GetResult() const { return m_result; }
  const std::string& GetErrorText() const { return m_result.errorText; }
  size_t GetPosition() const { return m_result.position; }
  // The failure as the user is told it, naming the file once: the path,
  // the error text ("Error while opening MIDI file" when there is none) and,
  // when reading stopped inside the file, " at position 0x..." with the
  // offset. A file that could not be read at all gives the file system's
  // sentence, which names the file itself.
  std::string DescribeError() const;
  // For a read that cut tracks, the warning that says so (naming the file);
  // empty otherwise.
  std::string DescribeWarning() const;

 private:
  // `owned`, when given, holds the bytes, which the read frees as soon as
  // it no longer needs them.
  bool ReadSpan(CMidi& midi, std::span<const uint8_t> bytes, nv::TFileBytes* owned = nullptr);

  std::string m_path;
  TSongLimits m_limits;
  TResult m_result;
  bool m_errorNamesFile = false;
};

// Appends " at position 0x..." to a read error when reading stopped inside
// the file (offset 0 means the file as a whole); a sentence keeps its full
// stop at the end.
std::string WithMidiErrorPosition(std::string text, size_t position);
