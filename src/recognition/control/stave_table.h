#pragma once
// The stave table: the page's description of its staves, filled by stave
// detection and completed by the end check, the system finder and the
// barline passes; recognisers read staff-line positions from it at any x.
#include <cstdint>

namespace nv::recognition {

inline constexpr int kMaxStaves = 36;
inline constexpr int kMaxSamples = 9;
inline constexpr int kStaffLines = 5;

// System flags (record value 0) and connection flags (value 1).
inline constexpr int32_t kStrokeAtLeft = 2;      // value 0: a vertical stroke at the left end
inline constexpr int32_t kJoinedToNext = 4;      // value 0: joined to the next stave in one system
inline constexpr int32_t kJoinedToPrevious = 8;  // value 0: joined to the previous stave
inline constexpr int32_t kStrokeTested = 2;  // value 1: a stroke beside the stave passed the test
inline constexpr int32_t kConnectedToNext = 4;  // value 1
inline constexpr int32_t kConnectedToPrevious = 8;
inline constexpr int32_t kConnectedThroughSystem = 0x10;

// Split flags (record value 20).
inline constexpr int32_t kSplitLeftPart = 1;
inline constexpr int32_t kSplitLeftFirst = 2;
inline constexpr int32_t kSplitLeftLast = 4;
inline constexpr int32_t kSplitRightPart = 0x10;
inline constexpr int32_t kSplitRightFirst = 0x20;
inline constexpr int32_t kSplitRightLast = 0x40;

}  // namespace nv::recognition

// One sample of a stave: x, then the y of staff lines 1 (top) to 5 at x.
struct TStaveSample {
  int32_t x = 0;
  int32_t y[nv::recognition::kStaffLines] = {};
};

// 78 signed 32-bit values.
struct TStaveRecord {
  int32_t systemFlags = 0;      // 0
  int32_t connectionFlags = 0;  // 1
  int32_t barlineFlags = 0;     // 2
  int32_t bracketFlags = 0;     // 3
  int32_t leftJoinFlags = 0;    // 4: 8 upper, 4 lower stave of a join left of them
  int32_t braceFlags = 0;       // 5
  int32_t value6 = 0;           // 6: cleared by the brace and bracket search
  int32_t lineInk = 0;          // 7: black pixels per column of the lines alone
  int32_t lineGap = 0;          // 8
  int32_t drift = 0;            // 9
  int32_t left = 0;             // 10
  int32_t right = 0;            // 11
  int32_t leftOffset = 0;       // 12
  int32_t rightOffset = 0;      // 13
  int32_t mergeMode = 0;        // 14
  int32_t value15 = 0;          // 15, 16: cleared by the end check
  int32_t value16 = 0;
  int32_t linesStopX = 0;    // 17: where the lines stop at the right, 0 when not found
  int32_t checkedRight = 0;  // 18: right end after the end check
  int32_t sampleCount = 0;   // 19: 3, 5, 7 or 9
  int32_t splitFlags = 0;    // 20
  int32_t value21 = 0;
  int32_t value22 = 0;
  int32_t ossia = 0;  // 23
  TStaveSample samples[nv::recognition::kMaxSamples];

  TStaveSample& First() { return samples[0]; }
  TStaveSample& Last() { return samples[sampleCount - 1]; }
  const TStaveSample& First() const { return samples[0]; }
  const TStaveSample& Last() const { return samples[sampleCount - 1]; }
};
static_assert(sizeof(TStaveRecord) == 312);

struct TStaveTable {
  int32_t count = 0;     // header value 0
  int32_t previous = 0;  // 1
  int32_t current = 0;   // 2
  int32_t next = 0;      // 3
  int32_t skew = 0;      // 4: pixels along a stave per pixel of drift; 0 when level
  int32_t scratch = 0;   // 5
  TStaveRecord records[nv::recognition::kMaxStaves];
};
static_assert(sizeof(TStaveTable) == 11256);

// Reads staff-line positions through the engine's stave table field, so that
// it always sees the current page's table.
class TStaveTableRef {
 public:
  explicit TStaveTableRef(TStaveTable* const* table) : m_table(table) {}

  TStaveTable* Table() const { return *m_table; }
  // values: x in; x and the five line y out. True when x lies strictly
  // inside the stave; at or beyond an end the end sample is copied.
  static bool GetStaffLinesAt(int32_t values[6], const TStaveRecord& stave);
  bool GetCurrentStaffLinesAt(int32_t values[6]) const;

 private:
  TStaveTable* const* m_table;
};
