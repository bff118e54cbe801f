#pragma once
// Clef recognition: the clef at the start of a stave, clef changes inside
// a measure, and the found-sign list of a stave in which the changes are
// registered. The searches cut the clef zone into candidate boxes from its
// column profile and ask the scorers; the decision weighs the three shapes
// against their thresholds and falls back on the percussion bars.
#include <cstdint>
#include <vector>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

class CRecogEngine;
class CLocMgr;

namespace nv::recognition {

// The clef kinds recognition produces, and the bit of a change inside a
// measure.
inline constexpr int kClefTreble = 1;
inline constexpr int kClefBass = 2;
inline constexpr int kClefMezzoSoprano = 3;
inline constexpr int kClefAlto = 4;
inline constexpr int kClefTenor = 5;
inline constexpr int kClefPercussion = 10;
inline constexpr int kClefChangeBit = 0x80;

// Acceptance levels of the three shapes at the stave start, and of any
// shape for a change inside a measure.
inline constexpr double kTrebleAccept = 0.64;
inline constexpr double kBassAccept = 0.66;
inline constexpr double kCClefAccept = 0.55;
inline constexpr double kChangeAccept = 0.86;

// The best candidate of one shape: score -1 when none was scored.
struct TClefCandidate {
  double score = -1;
  TShortRect rect;
  int kind = 0;
};

// What the three scores at the stave start decide: a kind (1, 2 or the C
// clef's), 0 for none, or kAskPercussion when every shape stayed at or
// below its level.
inline constexpr int kAskPercussion = -1;
int DecideClef(double treble, double bass, double cClef, int cKind);

// The kind of a C clef from the space left above and below its body in a
// zone of stave height h: alto when they are about equal, tenor with less
// above, mezzo-soprano with less below.
int CClefKind(int spaceAbove, int spaceBelow, int h);

// The segment of the profile around `*start`: -1 when that column is not
// above t; else the segment's highest value, with its first column in
// `*start`, its last in `*end` and the index of the highest in `*peak`.
int FindProfileSegment(const int16_t* profile, int length, int t, int* start, int* end, int* peak);

// A found-sign list: 16-bit values in a fixed slot, value 0 the index after
// the last entry, value 1 the index of the last entry inserted, entries of
// four values (a rectangle) from index 4, kept sorted by left then top.
// Insertions beyond the slot are refused (0).
int InsertRectSorted(const TShortRect& rect, int16_t* list, int capacityValues);

// Where the clef searches hand their candidates. At the stave start (mode
// 1) the best is kept. Inside a measure (mode 0) one change scoring above
// kChangeAccept is kept pending: an overlapping one replaces it unless it
// scores lower, a separate one flushes it into the manager (with the change
// bit) and into the found-sign list when that has room.
struct TClefCandidateSink {
  int mode = 1;
  TClefCandidate best;
  TClefCandidate pending;
  int stave = 0;
  CLocMgr* clefs = nullptr;
  int16_t* foundSigns = nullptr;
  int capacity = 0;
  // The treble search's first-pass changes, which its second pass must not
  // find again.
  std::vector<TShortRect> firstPass;

  void Offer(double score, const TShortRect& rect, int kind);
  void Flush();
  static bool Meets(const TShortRect& a, const TShortRect& b);
};

}  // namespace nv::recognition

class CClefSearch {
 public:
  CClefSearch(const CRecogEngine& engine, const TStaveRecord& stave);

  // The clef at the stave start: its kind (0 none) and, when found, its
  // rectangle in `*result`, whose left edge is then kept at or right of the
  // stave's left x in every case.
  int RecognizeClef(TShortRect* result) const;
  // Clef changes in the measure (left where its content starts, right the
  // closing barline): each goes to the manager with the change bit, and
  // into the found-sign list when it has room.
  void CheckClefChange(const TShortRect& measure, int staveIndex, CLocMgr& clefs,
                       int16_t* foundSigns, int capacityValues) const;
  // Two bars from the second to the fourth line: the score (0 when none),
  // the rectangle of the last pair tested in `*result`.
  double FindPercussionClef(const TShortRect& zone, const std::vector<int16_t>& profile,
                            TShortRect* result) const;

 private:
  using TSink = nv::recognition::TClefCandidateSink;
  struct TZone {
    TShortRect rect;
    TShortRect leftEnd;
    TShortRect rightEnd;
    int h = 0;
  };
  void SearchBassClef(int mode, const TZone& zone, TSink& sink) const;
  void SearchTrebleClef(int mode, const TZone& zone, TSink& sink) const;
  void SearchCClef(int mode, const TZone& zone, TSink& sink) const;
  TShortRect CandidateRect(const TZone& zone, int first, int last) const;
  // Whether the ink in a change candidate's columns fills every row for a
  // stave height above the top line or below the bottom line: a clef ends
  // within about two line gaps of the stave, while an arpeggio's wave or a
  // long stem beside a head runs on.
  bool RunsOnBeyondTheStave(const TShortRect& rect) const;
  std::vector<int16_t> ColumnProfile(const TShortRect& rect, int* minimum = nullptr) const;

  const CRecogEngine& m_engine;
  const CRunImage& m_image;
  const TStaveRecord& m_stave;
};
