#pragma once
// The inside of one vertical event: the horizontal offsets of its stems
// and rests, so that the chords and rests of its voices do not collide,
// and the columns of the accidentals in front of the note heads. It runs
// whenever the event is laid out again and changes the chunks directly
// (layout state, no undo).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

class CDurationChunk;
class CNoteChunk;
class CRestChunk;
class CStemChunk;
class CVerticalEventChunk;

class TEventLayout {
 public:
  explicit TEventLayout(CVerticalEventChunk& ve) : m_ve(ve) {}
  void Run();

 private:
  // A voice of the event, and the same chunk as a stem (null for a rest):
  // the layout asks that for every voice again and again.
  struct TVoice {
    CDurationChunk* chunk;
    CStemChunk* stem;
    // The rows it spans (ComputeRange): accidentals ask them row by row.
    int64_t top = 0;
    int64_t bottom = 0;
  };
  // One pitch word of the event's range: the head written there last and
  // the first free x (offset units, a quarter head width each). Only the
  // rows of the range are set, and only when voices are placed against
  // each other.
  struct TCell {
    const CNoteChunk* head;
    int32_t x;
  };
  static constexpr int kMaxVoices = 4;
  // The range stays within 512 pitch words: the rows need no heap.
  static constexpr int kMaxRows = 512;
  struct TAccidentalEntry {
    int64_t step = 0;
    bool placed = false;
    int32_t x = 0;
    int order = -1;
    int32_t edge = 0;
    int32_t above = 0;
    int32_t below = 0;
    int32_t width = 0;
    bool rightOfStem = false;
  };

  std::span<const TVoice> Voices() const {
    return {m_voices.data(), static_cast<size_t>(m_voiceCount)};
  }
  // The rows the voices span, with a margin; false when there is nothing
  // to lay out.
  bool ComputeRange();
  void PlaceStem(CStemChunk& stem);
  void PlaceRest(CRestChunk& rest);
  void CollectAccidentals();
  void OrderAccidentals();
  void PlaceAccidentals();
  int32_t ObstacleAt(int64_t row) const;
  // The cell of the pitch word; null outside the range.
  TCell* Cell(int64_t pitch);
  // Cells from..to (clamped into the range) take x and lose their head.
  void Fill(int64_t from, int64_t to, int32_t x);

  CVerticalEventChunk& m_ve;
  std::array<TVoice, kMaxVoices> m_voices;
  int m_voiceCount = 0;
  std::array<TCell, kMaxRows> m_rows;
  std::vector<TAccidentalEntry> m_accidentals;
  int64_t m_lowest = 0;
  int64_t m_highest = 0;
};
