#pragma once
// The barline tables of a page: per stave slot a row of fixed records, the
// header first, then the barlines found on that stave from left to right; a
// second table of the same layout holds the pieces of barlines that cross the
// gap above each stave. Also the column-run list that the barline search
// fills for one zone. All of it is fixed-size work storage of one engine, so
// every insertion checks its bounds.
#include <cstdint>

#include "recognition/control/stave_table.h"

namespace nv::recognition {

inline constexpr int kBarlineRecordsPerRow = 150;
inline constexpr int kMaxColumnRuns = 99;
// Profiles of the candidate tests never take more columns than this.
inline constexpr int kBarlineProfileCapacity = 2000;

// Barline record flags.
inline constexpr uint16_t kBarlineUnclassed = 1;
inline constexpr uint16_t kBarlineThin = 2;
inline constexpr uint16_t kBarlineThick = 4;
inline constexpr uint16_t kBarlineOpening = 8;
inline constexpr uint16_t kBarlineRepeatDots = 0x10;
inline constexpr uint16_t kBarlineWideStroke = 0x20;

// How a system's gap pieces are mapped onto its first stave: by the drift
// of each stave, or by the offsets of its ends.
inline constexpr int kMergeByDrift = 1;
inline constexpr int kMergeByOffsets = 2;

// n / d rounded, halves away from zero for a positive n; 0 for d = 0.
inline int RoundedDiv(int n, int d) {
  if (d == 0) return 0;
  return (n + (d < 0 ? -d : d) / 2) / d;
}

}  // namespace nv::recognition

// Ten bytes: a barline's band in page pixels (right and bottom exclusive)
// and its flags. In the header record of a row, left holds the count of
// records including the header and right the index of the first barline
// right of the stave start.
struct TBarlineRecord {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
  uint16_t flags = 0;
};
static_assert(sizeof(TBarlineRecord) == 10);

struct TBarlineRow {
  TBarlineRecord records[nv::recognition::kBarlineRecordsPerRow];

  int Count() const { return records[0].left; }
  void SetCount(int count) { records[0].left = static_cast<int16_t>(count); }
  // Record index of the first barline right of the stave start.
  int FirstIndex() const { return records[0].right; }
  // The barlines, records 1 .. Count() - 1.
  TBarlineRecord& operator[](int i) { return records[i]; }
  const TBarlineRecord& operator[](int i) const { return records[i]; }
  // Whether record i may be written.
  static bool Fits(int i) { return i >= 1 && i < nv::recognition::kBarlineRecordsPerRow; }
};

struct TBarlineTable {
  TBarlineRow rows[nv::recognition::kMaxStaves];
};
static_assert(sizeof(TBarlineTable) == 54000);

// The column runs of one zone: twice the run count, a zero word, then the
// (first column, width) pairs.
struct TColumnRunList {
  int16_t count = 0;
  int16_t zero = 0;
  int16_t runs[2 * nv::recognition::kMaxColumnRuns] = {};

  int Size() const { return count / 2; }
  int Start(int i) const { return runs[2 * i]; }
  int Width(int i) const { return runs[2 * i + 1]; }
  int End(int i) const { return Start(i) + Width(i); }
};
