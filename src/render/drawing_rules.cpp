/*
 * Works out where ledger lines, barline strokes and articulation signs go, as plain numbers with
 * no drawing. The three main functions are independent of one another and keep no state: ledger
 * lines and articulations count in staff steps held in the low 16 bits of a pitch word, barlines
 * in device units derived from the view scale. LedgerLines takes its reach below the staff from
 * LedgerHeadReach and BarlineShape its widths from TBarlineWidths::ForScale, so a change in either
 * helper moves what is built on it.
 */
#include "render/drawing_rules.h"

#include <algorithm>

#include "notation/stem_chunk.h"

namespace drawing {

namespace {

constexpr uint32_t kRuleStepMask = 0xFFFF;
// First ledger-line steps below and above a five-line staff.
constexpr uint32_t kFirstLedgerBelow = 0x7FFE;
constexpr uint32_t kFirstLedgerAbove = 0x800A;
// Ornaments sit at least this far from the staff's middle.
constexpr uint32_t kOrnamentLowestAbove = 0x800B;
constexpr uint32_t kOrnamentHighestBelow = 0x7FFD;

int32_t Truncated(double value) {
  return static_cast<int32_t>(value);
}

// Moves the step of a pitch word and keeps its placement bits.
uint32_t AtLeast(uint32_t word, uint32_t step) {
  // Only the low half is compared, so high bits cannot outweigh the step: word 0x18009 with step
  // 0x800B gives 0x1800B.
  return (word & ~kRuleStepMask) | std::max(word & kRuleStepMask, step);
}
uint32_t AtMost(uint32_t word, uint32_t step) {
  return (word & ~kRuleStepMask) | std::min(word & kRuleStepMask, step);
}

}  // namespace

int32_t LedgerHeadReach(int32_t s, int32_t kind) {
  // Multiplies before dividing, so a spacing of 7 gives 5 for kind 1, 12 for kind 2 and 10 for the
  // rest.
  return kind == 1 ? s * 3 / 4 : kind == 2 ? s * 7 / 4 : s * 6 / 4;
}

std::vector<TLedgerLine> LedgerLines(int32_t s, uint32_t lowLeft, uint32_t highLeft,
                                     uint32_t lowRight, uint32_t highRight, int32_t kind) {
  // High bits would spoil the comparisons with the bare steps below, so all four words are cut
  // down first.
  lowLeft &= kRuleStepMask, highLeft &= kRuleStepMask, lowRight &= kRuleStepMask,
      highRight &= kRuleStepMask;
  const int32_t headReach = LedgerHeadReach(s, kind);
  std::vector<TLedgerLine> lines;
  const uint32_t lowest = std::min(lowLeft, lowRight);
  // A column gets the long reach only as far out as its own heads go; otherwise its side keeps a
  // stub of half a space. With lowLeft 0x7FFB and lowRight 0x8000 the lines fall at 0x7FFE and
  // 0x7FFC, long on the left and short on the right. The test for zero ends the countdown before
  // the unsigned step can wrap.
  for (uint32_t step = kFirstLedgerBelow; step >= lowest && step > 0; step -= 2)
    lines.push_back(
        {step, step < lowLeft ? s / 2 : headReach, step >= lowRight ? headReach : s / 2});
  // Above the staff the reach does not depend on the head kind.
  const uint32_t highest = std::max(highLeft, highRight);
  // Mirrors the loop above: highLeft 0x8008 and highRight 0x800D give 0x800A and 0x800C, long only
  // on the right.
  for (uint32_t step = kFirstLedgerAbove; step <= highest; step += 2)
    lines.push_back(
        {step, step > highLeft ? s / 2 : s * 6 / 4, step > highRight ? s / 2 : s * 6 / 4});
  return lines;
}

// Each width is truncated, then held to a minimum so that strokes do not vanish at small scales.
// Scale 10 gives thin 9, thick 27, gap 18 and the halves 5, 9 and 14.
TBarlineWidths TBarlineWidths::ForScale(double scale) {
  TBarlineWidths w;
  w.thin = std::max(1, Truncated(scale * 0.91));
  w.thick = std::max(3, Truncated(scale * 2.74));
  w.gap = std::max(1, Truncated(scale * 1.82));
  w.gap2 = std::max(2, Truncated(scale * 1.82));
  w.halfThin = std::max(1, (1 + Truncated(scale * 0.91)) / 2);
  w.halfGap = std::max(1, (1 + Truncated(scale * 1.82)) / 2);
  w.halfThick = std::max(2, (1 + Truncated(scale * 2.74)) / 2);
  return w;
}

TBarlineShape BarlineShape(int32_t type, bool atLineStart, bool atLineEnd, int32_t x,
                           double scale) {
  const TBarlineWidths w = TBarlineWidths::ForScale(scale);
  TBarlineShape shape;
  const auto thin = [&](int32_t x0) { shape.strokes.emplace_back(x0, w.thin); };
  const auto doubleBar = [&] {
    thin(x - w.halfThin - w.halfGap);
    thin(x + w.gap - w.halfGap);
  };
  // A line starts with a plain barline whatever the type; repeats that
  // open a bar are drawn where that bar begins.
  if (atLineStart && type >= 2 && type <= 8) type = 1;
  // Runs after the line-start rule, so a type already reduced to 1 passes through unchanged. The
  // part that opens the next bar is dropped here: 6 keeps its end repeat as 5, 8 its final bar as
  // 3, and 4 leaves a single line.
  if (atLineEnd) {
    if (type == 4) {
      thin(x);
      return shape;
    }
    if (type == 7) {
      doubleBar();
      return shape;
    }
    if (type == 6) type = 5;
    if (type == 8) type = 3;
  }
  if (type == 1) thin(x);
  if (type == 2) doubleBar();
  // Reached with 7 or 8 only away from the line's ends; there just the start repeat is drawn.
  if (type == 7 || type == 8) type = 4;
  if (type >= 3 && type <= 6) shape.strokes.emplace_back(x - w.halfThick, w.thick);
  if (type == 4 || type == 6) {
    thin(x + w.halfThick + w.gap);
    // At scale 10 the thin stroke begins at x + 32 and the dots sit at x + 77. An end repeat
    // mirrors this: a stroke 9 wide from x - 41 and dots at x - 77.
    shape.dots.push_back(x + 2 * w.gap + w.gap2 + w.halfThick + w.thin);
  }
  if (type == 3 || type == 5 || type == 6) thin(x - w.halfThick - w.thin - w.gap);
  if (type == 5 || type == 6) shape.dots.push_back(x - 2 * w.gap - w.gap2 - w.halfThick - w.thin);
  return shape;
}

// b and c are the next free steps above and below. Each sign moves its side outward, so the order
// of the blocks is the order away from the notes. A negative byte puts a sign above, a positive
// one below. With b at 0x800A, a tenuto and an accent above land on 0x800A and 0x800C and leave b
// at 0x800E.
std::vector<TStackedSign> StackArticulations(uint32_t b, uint32_t c,
                                             const TStemArticulations* record, int8_t fermata) {
  std::vector<TStackedSign> signs;
  const auto sign = [&](int32_t kind, uint32_t step, bool above) {
    signs.push_back({TStackedSign::kArticulation, kind, step, above});
  };
  const auto accidental = [&](uint8_t code, uint32_t step, bool above) {
    signs.push_back({TStackedSign::kSmallAccidental, code, step, above});
  };
  using A = TStemArticulations;
  if (record) {
    const TStemArticulations& r = *record;
    // Tenuto and staccato take one space each side.
    for (const auto& [byte, kind] : {std::pair{A::kTenuto, 1}, std::pair{A::kStaccato, 0}}) {
      if (r[byte] < 0) sign(kind, b, true), b += 2;
      if (r[byte] > 0) sign(kind, c, false), c -= 2;
    }
    for (const auto& [byte, kind] : {std::pair{A::kAccent, 2}, std::pair{A::kSoftAccent, 3}}) {
      if (r[byte] < 0) sign(kind, b, true), b += 2;
      // Below the notes an accent sits one step further out and uses up three steps instead of
      // two.
      if (r[byte] > 0) sign(kind, c - 1, false), c -= 3;
    }
    const uint8_t upper = A::OrnamentAccidentalCode(r[A::kOrnamentAbove]);
    const uint8_t lower = A::OrnamentAccidentalCode(r[A::kOrnamentBelow]);
    // The sign is pushed clear of the staff before its accidental is placed: b at 0x8009 becomes
    // 0x800B, the accidental lands on 0x800E and b ends at 0x8010.
    if (r[A::kMordent] < 0) {
      b = AtLeast(b, kOrnamentLowestAbove);
      sign(5, b, true);
      if (upper) {
        accidental(upper, b + 3, true);
        b += 5;
      } else {
        b += 2;
      }
    }
    // The upper accidental still goes over the sign, which here means nearer the notes, so it is
    // placed first.
    if (r[A::kMordent] > 0) {
      c = AtMost(c, kOrnamentHighestBelow);
      if (upper) accidental(upper, c, false), c -= 2;
      sign(5, c - 1, false);
      c -= 3;
    }
    // Takes the lower accidental, which goes under the sign: placed first above the notes and last
    // below them.
    if (r[A::kInvertedMordent] < 0) {
      b = AtLeast(b, kOrnamentLowestAbove);
      if (lower) accidental(lower, b, true), b += 2;
      sign(4, b, true);
      b += 2;
    }
    if (r[A::kInvertedMordent] > 0) {
      c = AtMost(c, kOrnamentHighestBelow);
      sign(4, c - 1, false);
      if (lower) {
        accidental(lower, c - 3, false);
        c -= 5;
      } else {
        c -= 3;
      }
    }
    // A turn can carry both accidentals and, unlike the mordents, is not pushed clear of the
    // staff.
    if (r[A::kTurn] < 0) {
      if (lower) accidental(lower, b, true), b += 2;
      sign(8, b, true);
      if (upper) {
        accidental(upper, b + 3, true);
        b += 5;
      } else {
        b += 3;
      }
    }
    if (r[A::kTurn] > 0) {
      if (upper) accidental(upper, c, false), c -= 2;
      sign(8, c - 1, false);
      if (lower) {
        accidental(lower, c - 3, false);
        c -= 5;
      } else {
        c -= 3;
      }
    }
    const int8_t bowing = r[A::kBowing];
    if (bowing != 0) {
      const int32_t kind = (bowing == 2 || bowing == -2) ? 7 : 6;
      if (bowing < 0)
        sign(kind, b, true), b += 2;
      else
        sign(kind, c, false), c -= 2;
    }
  }
  // Placed after the record's signs, so it lies outside them; it needs no record.
  if (fermata < 0) sign(9, b, true), b += 4;
  if (fermata > 0) sign(9, c - 2, false), c -= 4;
  // Uses b after the other signs have moved it, and goes above whatever side they took. Codes 11
  // and 12 are the kinds that DrawDynamic writes as sf and sfz.
  if (record && ((*record)[A::kSforzato] == 1 || (*record)[A::kSforzato] == 2))
    signs.push_back({TStackedSign::kDynamic, (*record)[A::kSforzato] == 1 ? 11 : 12, b + 2, true});
  return signs;
}

}  // namespace drawing
