#pragma once
// The automatic drum-track plan of a score: which drum style plays over which
// range of measures. The plan is kept normalized: its entries are sorted by
// first measure and cover the measures 0 to kOpenEnd without gap or overlap,
// silent entries (no style) filling the gaps.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CVazReader;
class CVazWriter;

// One note of a drum pattern, as a style file stores it.
struct TDrumPatternNote {
  uint16_t bar = 0;     // bar within the pattern, from 0
  uint8_t beat = 0;     // beat within the bar, from 0
  uint16_t offset = 0;  // after the beat, in thousandths of a beat
  uint8_t key = 0;      // drum sound
  uint16_t length = 0;  // in thousandths of a beat
  uint8_t velocity = 0;

  bool operator==(const TDrumPatternNote&) const = default;
};

// One entry of the plan: a style over a range of measures (0-based indexes).
struct TAutoDrumTrackEntry {
  static constexpr int32_t kOpenEnd = INT32_MAX;  // last measure: to the end of the piece

  std::vector<TDrumPatternNote> pattern;  // in file order; empty until the style is loaded
  std::string styleName;                  // empty: a silent entry
  uint8_t category = 0;                   // style category 0..23
  uint16_t bars = 1;                      // pattern length in bars
  uint16_t beats = 1;                     // beats per pattern bar
  int32_t firstMeasure = 0;
  int32_t lastMeasure = kOpenEnd;

  bool IsSilent() const { return styleName.empty(); }
  bool IsOpenEnded() const { return lastMeasure == kOpenEnd; }
  bool HasPattern() const { return !pattern.empty(); }
  void SetName(std::string_view name) { styleName = name; }
  // Forgets the style: no name, no pattern.
  void Clear();

  bool operator==(const TAutoDrumTrackEntry&) const = default;
};

class CAutoDrumTrackList {
 public:
  // Where files of versions 292 to 295, which store a single style name,
  // start that style.
  static constexpr int32_t kSingleStyleFirstMeasure = 1;

  // Empty: no entries at all, not yet normalized.
  CAutoDrumTrackList() = default;

  const std::vector<TAutoDrumTrackEntry>& GetEntries() const { return m_entries; }
  int CountNamedEntries() const;

  // Removes all entries; leaves one silent entry 0..kOpenEnd.
  void Reset();
  // The last entry is cut to end before `first`, an entry (style, first,
  // last) is appended and the plan normalized, dropping the silent entries
  // when the style is named. The style's pattern is not loaded here.
  void AddEntry(std::string_view style, int32_t first, int32_t last);
  // The same from `first` to the end of the piece, without the cut.
  void AddOpenEntry(std::string_view style, int32_t first);
  // Restores the plan's order and coverage: the earlier of two overlapping
  // entries yields, neighbours of the same style merge, gaps become silent
  // entries. Entries that cover no measure (last below first, or starting
  // below measure 0) are removed.
  void Normalize(bool dropSilent);

  // The entry the plan dialog works on, by its line (list index); -1 = none.
  void SetCurrent(int index);
  int GetCurrent() const { return m_current; }
  const TAutoDrumTrackEntry* GetCurrentEntry() const;
  bool IsCurrentFirst() const { return m_current == 0; }
  bool IsCurrentLast() const { return m_current >= 0 && m_current + 1 == Count(); }
  // Silences the current entry; a silent open end hands the end of the piece
  // to the entry before it. Silent entries are dropped and the gaps refilled.
  void ClearCurrent();
  // Exchange the measure ranges of the current entry and its neighbour; the
  // current entry stays the moved one. False when there is no neighbour.
  bool SwapWithPrevious();
  bool SwapWithNext();
  // Limits of the current entry's measures (0-based) for the dialog: no
  // earlier than one after the first measure of the nearest named entry
  // before it; no later than one before the last measure of the nearest
  // named entry after it, kEndLimit when the entry or an entry before that
  // one is open-ended, the entry's own last measure when none follows.
  static constexpr int32_t kEndLimit = 998;
  int32_t GetBeginLimit() const;
  int32_t GetEndLimit() const;
  // The dialog's Begin and End edits: move the current entry's first (its
  // last follows when it would lie before it; a next entry that started
  // there moves one measure on) or last measure (a next entry starts right
  // after a grown end), then normalize dropping silence. After a begin
  // change the entry starting there is current; after an end change the
  // same line, or the last one when fewer remain.
  void SetCurrentFirstMeasure(int32_t first);
  void SetCurrentLastMeasure(int32_t last);

  // VAZ form: u16 number of named entries, then for each u32 first measure,
  // u32 last measure, counted style name. Silent entries are not written.
  void Write(CVazWriter& writer) const;
  // Replaces the plan by the stored one and normalizes it. Files of versions
  // 292 to 295 hold one counted style name instead; older ones no plan. A
  // count that the remaining bytes cannot hold marks the reader failed and
  // leaves an empty plan.
  void Read(CVazReader& reader);

  // Plans are equal when they store the same named entries (measure range
  // and style name); silent fillers and loaded patterns do not count.
  bool operator==(const CAutoDrumTrackList& other) const;

 private:
  int Count() const { return static_cast<int>(m_entries.size()); }
  TAutoDrumTrackEntry* Current();
  void SwapCurrentWith(int neighbour);
  void SetCurrentCovering(int32_t measure);

  std::vector<TAutoDrumTrackEntry> m_entries;
  int m_current = -1;
};
