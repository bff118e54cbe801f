#pragma once
// Types shared by the whole score model: object ids, chunk tags, measure
// positions, score time and position words.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// Persistent object id; unique within a document while it is open.
using ObjectId = uint32_t;

// The document's source of new object ids. Ids are handed out by
// pre-increment, so the first id of a fresh counter is 1; a load gives every
// object read the next id in record order. Recognition workers building page
// scores at the same time draw from one document counter, so handing out an
// id is atomic: no two callers get the same id.
class TObjectIdCounter {
 public:
  TObjectIdCounter() = default;
  explicit TObjectIdCounter(ObjectId last) : m_last(last) {}
  ObjectId NewId() { return m_last.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The first of `count` consecutive fresh ids, taken in one step.
  ObjectId NewIds(ObjectId count) { return m_last.fetch_add(count, std::memory_order_relaxed) + 1; }
  // The id handed out last (0 when none yet).
  ObjectId Last() const { return m_last.load(std::memory_order_relaxed); }
  // Starts over after the given id (a duplicated part restarts at 0).
  void Reset(ObjectId last = 0) { m_last.store(last, std::memory_order_relaxed); }

 private:
  std::atomic<ObjectId> m_last{0};
};

// A chunk tag: four ASCII letters, the first in the most significant byte, so
// that the value equals the tag's four bytes read big-endian from a file.
using ChunkTag = uint32_t;

constexpr ChunkTag MakeTag(const char (&s)[5]) {
  return (static_cast<ChunkTag>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<ChunkTag>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<ChunkTag>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<ChunkTag>(static_cast<unsigned char>(s[3]));
}

// The tag of a four-letter text (shorter texts are padded with spaces).
ChunkTag TagFromString(std::string_view letters);

// The four letters of a tag, for dumps and messages; bytes outside printable
// ASCII show as '?'.
std::string TagToString(ChunkTag tag);

namespace tags {
inline constexpr ChunkTag kScore = MakeTag("scor");
inline constexpr ChunkTag kPart = MakeTag("part");
inline constexpr ChunkTag kStaff = MakeTag("staf");
inline constexpr ChunkTag kSystem = MakeTag("syst");
inline constexpr ChunkTag kMeasure = MakeTag("meas");
inline constexpr ChunkTag kBarline = MakeTag("brln");
inline constexpr ChunkTag kTimeSignature = MakeTag("tmsg");
inline constexpr ChunkTag kKeySignature = MakeTag("kysg");
inline constexpr ChunkTag kClef = MakeTag("clef");
inline constexpr ChunkTag kVerticalEvent = MakeTag("vert");
inline constexpr ChunkTag kStem = MakeTag("stem");
inline constexpr ChunkTag kRest = MakeTag("rest");
inline constexpr ChunkTag kNote = MakeTag("note");
inline constexpr ChunkTag kJump = MakeTag("repe");
inline constexpr ChunkTag kArpeggio = MakeTag("arpg");
// Segments of an ossia span, which the ossia staves show; pedal steps.
inline constexpr ChunkTag kOssiaSegment = MakeTag("oss~");
inline constexpr ChunkTag kPedalStep = MakeTag("ped^");
}  // namespace tags

// MIDI output ports, each with a general volume per side; 0xCCCC is the
// volume of a port nobody set.
inline constexpr int kMidiPortCount = 32;
inline constexpr int32_t kDefaultPortVolume = 0xCCCC;

// Horizontal position inside a measure: 0 is the start of the bar's content
// area and kMeasureEnd its end, whatever the time signature.
using MeasurePos = int32_t;
inline constexpr MeasurePos kMeasureEnd = 0x8000;

// Score time: 43008 units per quarter note.
using ScoreTime = int32_t;
inline constexpr ScoreTime kQuarterTime = 43008;
inline constexpr ScoreTime kWholeTime = 4 * kQuarterTime;  // 0x2a000

// Pitch word: staff step in bits 0-15 (0x8000 = bottom line) plus placement
// bits; a position word is a pitch word shifted left by 8 plus a fine offset.
using PitchWord = uint32_t;
inline constexpr uint32_t kBottomLineStep = 0x8000;
inline constexpr uint32_t kOwnStaff = 0x80000;
inline constexpr uint32_t kStaffAbove = 0x200000;
inline constexpr uint32_t kStaffBelow = 0x10000;
// Every pitch word lies below this (the step and the placement bits); its
// position word must fit 32 bits, so a larger word read from a file is damage.
inline constexpr uint32_t kPitchWordLimit = 0x400000;

// A 64-bit intermediate result (tick and time arithmetic) brought back to a
// 32-bit field, saturating instead of wrapping.
inline int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
