#pragma once
// Key signatures: a row of sharps and a row of flats is walked at the staff
// positions the clef prescribes, accidental after accidental, and the
// better row gives the key (count | 0x100 sharps, count | 0x200 flats).
#include <array>
#include <cstdint>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

class CRecogEngine;

namespace nv::recognition {

inline constexpr int kKeySharps = 0x100;
inline constexpr int kKeyFlats = 0x200;
// Entries of a key record: the accidentals found, then the right edge of
// the last one.
inline constexpr int kKeyRecordEntries = 8;

// The seven staff positions of the sharps and of the flats, in writing
// order, for a clef kind; null for kinds without a key.
struct TKeyRows {
  std::array<uint8_t, 7> sharps;
  std::array<uint8_t, 7> flats;
};
const TKeyRows* KeyRowsOfClef(int clef);

// The key from the counts of the sharp and flat walks and the left edges of
// their first accidentals. When both found some, a row misread from the
// other's signs starts further right: the flats are kept only when they
// start at least a unit left of the sharps. Then the larger count wins;
// equal counts give 0.
int ChooseKeyRow(int sharps, int sharpLeft, int flats, int flatLeft, int unit);

}  // namespace nv::recognition

class CKeySignatureSearch {
 public:
  // Asks whether a time signature starts at a box (the walk stops there);
  // null asks nothing.
  using TTimeCheck = int (*)(const CRecogEngine& engine, const TStaveRecord& stave,
                             const TShortRect& box);

  CKeySignatureSearch(const CRecogEngine& engine, const TStaveRecord& stave,
                      TTimeCheck timeCheck = nullptr);

  // Mode 1 at the stave start, 0 for a change after a barline. `record`
  // holds 8 entries: in, entry 0 the box after which to search; out, the
  // winning row's accidentals and the right edge after them.
  int RecognizeKeySignature(int mode, int clef, TShortRect* record) const;
  // The number of accidentals of the row found from the walk record's
  // start (entry 0: start x, tag, start x).
  int MatchKeyPattern(int mode, TShortRect* record, const std::array<uint8_t, 7>& row,
                      bool retry) const;
  // Whether the key `key` (count | kKeySharps or kKeyFlats) stands before
  // `closingX` as the courtesy key that ends a line: its whole row, and no
  // more, ending within a staff height and a half of that x. `record`
  // (8 entries) receives the accidentals.
  bool MatchCourtesyKey(int clef, int key, int closingX, TShortRect* record) const;

 private:
  int Match(int tag, TShortRect* entry, int code, bool retry) const;

  const CRecogEngine& m_engine;
  const TStaveRecord& m_stave;
  TTimeCheck m_timeCheck;
};
