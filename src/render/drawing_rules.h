#pragma once
// The placement rules of the symbol painter that need no device: ledger
// lines and their reach, barline strokes and their widths, and the stacking
// order of articulations above and below a chord. The painter draws what
// these answer; the tests check them directly.
#include <cstdint>
#include <utility>
#include <vector>

struct TStemArticulations;

namespace drawing {

// One ledger line: its staff step and how far it reaches left and right of
// the stem line (device units).
struct TLedgerLine {
  uint32_t step = 0;
  int32_t leftReach = 0;
  int32_t rightReach = 0;
  bool operator==(const TLedgerLine&) const = default;
};

// How far a ledger line reaches from the stem line over the heads of the
// kind (0 normal, 1 grace, 2 breve or whole) below the staff.
int32_t LedgerHeadReach(int32_t s, int32_t kind);

// The ledger lines of the head columns left and right of a stem (steps in
// the low 16 bits; 0x8000 and 0x8008 for a column with no heads outside the
// staff) for staff spacing s; head kind 0 normal, 1 grace, 2 breve or whole.
std::vector<TLedgerLine> LedgerLines(int32_t s, uint32_t lowLeft, uint32_t highLeft,
                                     uint32_t lowRight, uint32_t highRight, int32_t kind);

// The line widths of barlines at a view scale (percent).
struct TBarlineWidths {
  int32_t thin = 1;
  int32_t thick = 3;
  int32_t gap = 1;
  int32_t gap2 = 2;
  int32_t halfThin = 1;
  int32_t halfGap = 1;
  int32_t halfThick = 2;
  static TBarlineWidths ForScale(double scale);
};

// A barline as strokes (left x, width) drawn through the staves of the line
// and x positions of repeat-dot columns, for the barline at device x.
struct TBarlineShape {
  std::vector<std::pair<int32_t, int32_t>> strokes;
  std::vector<int32_t> dots;
};
// Types: 1 single, 2 double, 3 final, 4 start repeat, 5 end repeat, 6 double
// repeat, 7 start repeat after a double barline, 8 after a final one.
TBarlineShape BarlineShape(int32_t type, bool atLineStart, bool atLineEnd, int32_t x, double scale);

// One sign of an articulation stack.
struct TStackedSign {
  enum What : int32_t { kArticulation, kSmallAccidental, kDynamic };
  What what = kArticulation;
  // Articulation kind (0 staccato, 1 tenuto, 2 accent, 3 soft accent, 4
  // inverted mordent, 5 mordent, 6 down bow, 7 up bow, 8 turn, 9 fermata),
  // accidental code or dynamic kind.
  int32_t code = 0;
  uint32_t step = 0;
  bool above = true;
  bool operator==(const TStackedSign&) const = default;
};
// The signs of the record (none without one) and the fermata byte (-1
// above, 1 below) in drawing order, stacked upward from the step above the
// notes and downward from the step below them (pitch words).
std::vector<TStackedSign> StackArticulations(uint32_t above, uint32_t below,
                                             const TStemArticulations* record, int8_t fermata);

}  // namespace drawing
