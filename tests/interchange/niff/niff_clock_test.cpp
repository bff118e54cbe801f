/*
 * Checks the exact time arithmetic of the NIFF conversion: fractions, note lengths and the clock
 * that follows a staff. The clock adds up event lengths within a measure and places measures by
 * their bar numbers, and a small script class turns its answers into one string to compare.
 * Fractions have 32-bit parts, and values beyond them are reported by a flag that the tests query.
 * The grace note scale is tested separately at the end.
 */
#include "interchange/niff/niff_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Str(const TRational& r) {
  return std::to_string(r.Numerator()) + "/" + std::to_string(r.Denominator());
}

TEST(NiffRational, ArithmeticReducesAndReportsOverflow) {
  EXPECT_EQ(Gcd(1, uint64_t(1) << 31), 1u);  // Euclid: immediate, not two billion steps
  // Zero must give the other number back; this is how 0/7 reduces to 0/1.
  EXPECT_EQ(Gcd(0, 6), 6u);
  EXPECT_EQ(Str(TRational(1, 4).Plus(TRational(1, 6))), "5/12");
  EXPECT_EQ(Str(TRational(0, 7)), "0/1");
  EXPECT_EQ(Str(TRational(3, 4).Scaled(2)), "3/2");
  EXPECT_TRUE(TRational(1, 3) < TRational(1, 2));
  EXPECT_TRUE(TRational(2, 4) == TRational(1, 2));
  TRational huge(0xFFFFFFFFu, 1);
  EXPECT_FALSE(huge.Overflowed());
  // The sum is 2 to the power of 32, one more than the numerator can hold.
  EXPECT_TRUE(huge.Plus(TRational(1, 1)).Overflowed());
  EXPECT_TRUE(huge.Scaled(3).Overflowed());
  // The two denominators are odd and differ by 2, so they share no factor, and their product does
  // not fit into 32 bits.
  EXPECT_TRUE(TRational(1, 0xFFFFFFFBu).Plus(TRational(1, 0xFFFFFFFDu)).Overflowed());
}

TEST(NiffRational, EventDurations) {
  struct Case {
    const char* name;
    int code, dots;
    bool rest;
    TRational timeSignature;
    const char* expected;
  };
  // Code 2 is a whole note, and a step up halves the length. Each dot adds half of the part before
  // it: 1/4 + 1/8 + 1/16 = 7/16. Whole and breve rests follow the time signature instead, so a
  // breve rest in 3/4 lasts 2 x 3/4 = 3/2. An unknown code lasts no time.
  const Case cases[] = {
      {"whole rest fills 6/8", 2, 0, true, {6, 8}, "3/4"},
      {"whole note", 2, 0, false, {6, 8}, "1/1"},
      {"breve rest is two bars", 1, 0, true, {3, 4}, "3/2"},
      {"dotted half", 3, 1, false, {4, 4}, "3/4"},
      {"double-dotted quarter", 4, 2, false, {4, 4}, "7/16"},
      {"eighth", 5, 0, false, {4, 4}, "1/8"},
      {"code out of range", 99, 0, false, {4, 4}, "0/1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Str(GetEventDuration(c.code, c.dots, c.rest, c.timeSignature)), c.expected) << c.name;
}

// Drives a clock as the staff walk does: measures of events, each event a
// list of (code, dots) per voice; returns the time slices written.
struct TClockScript {
  TStaffClock clock;
  std::string slices;
  // The bar is the number of the measure that begins. The opening bar line has no measure before
  // it to end, so it writes no closing slice.
  void Barline(int bar, bool opening = false, bool endingBegins = false, bool endingEnds = false) {
    if (!opening) {
      clock.Advance(bar);
      slices += "e" + Str(clock.TimeInMeasure()) + " ";
    }
    clock.NextMeasure(bar, endingBegins, endingEnds);
    slices += "m" + Str(clock.MeasureStart()) + " ";
  }
  void Event(std::initializer_list<int> codes) {
    // Advancing first moves past the event before; the new lengths are counted after the slice is
    // written and take effect at the next advance.
    clock.Advance(0);
    slices += "e" + Str(clock.TimeInMeasure()) + " ";
    for (int code : codes)
      clock.CountEvent(GetEventDuration(code, 0, false, clock.TimeSignature()));
  }
};

TEST(NiffStaffClock, TimeSlicesOfTypicalMeasures) {
  {
    SCOPED_TRACE("3/4, first bar 1");
    TClockScript s;
    s.clock.SetTimeSignature(3, 4);
    s.Barline(1, true);
    s.Event({3});
    s.Event({4});
    s.Barline(2);
    s.Event({2});  // too long for the bar: the time stays at 3/4
    s.Barline(3);
    EXPECT_EQ(s.slices, "m0/1 e0/1 e1/2 e3/4 m3/4 e0/1 e3/4 m3/2 ");
  }
  {
    SCOPED_TRACE("a 4-bar rest in 2/4, first bar 5");
    TClockScript s;
    s.clock.SetTimeSignature(2, 4);
    s.Barline(5, true);
    // Bars 5 to 8 have gone by, so the closing slice stands at 4 x 2/4 = 2/1 and bar 9 starts at
    // 4/1.
    s.Barline(9);
    s.Event({4});
    EXPECT_EQ(s.slices, "m2/1 e2/1 m4/1 e0/1 ");
  }
  {
    SCOPED_TRACE("two voices: a half against two quarters");
    TClockScript s;
    s.clock.SetTimeSignature(0, 0);  // common time
    s.Barline(1, true);
    // The shorter voice sets the next slice, which therefore comes at 1/4 and not at 1/2.
    s.Event({3, 4});
    s.Event({4});
    s.Event({3});
    EXPECT_EQ(s.slices, "m0/1 e0/1 e1/4 e1/2 ");
  }
  {
    SCOPED_TRACE("a triplet of eighths advances by 1/12");
    TClockScript s;
    s.Barline(1, true);
    for (int i = 0; i < 3; ++i) {
      s.Event({5});
      // Must follow the event and come before the next advance, which uses the scaled length 1/8 x
      // 2/3 = 1/12.
      s.clock.ScaleLastDuration(TRational(2, 3));
    }
    s.Event({4});
    EXPECT_EQ(s.slices, "m0/1 e0/1 e1/12 e1/6 e1/4 ");
  }
}

TEST(NiffStaffClock, AlternativeEndingsStartTogether) {
  // 4/4; bars 1-4, then ending 1 (bar 5), ending 2 (bar 6), then bar 7.
  TClockScript s;
  s.Barline(1, true);
  s.Barline(5, false, true, false);
  // One ending stops and the next begins here, so bar 6 starts at 4/1 like bar 5. Bar 7 then goes
  // on from 5/1.
  s.Barline(6, false, true, true);
  s.Barline(7, false, false, true);
  EXPECT_EQ(s.slices, "m0/1 e4/1 m4/1 e1/1 m4/1 e1/1 m5/1 ");
}

TEST(NiffStaffClock, TimesBeyondThirtyTwoBitsAreReported) {
  TStaffClock clock;
  clock.SetTimeSignature(1, 1);
  clock.NextMeasure(1, false, false);
  EXPECT_FALSE(clock.Overflowed());
  // Counting from bar 1 this is 2147483646 whole notes, which still fits.
  clock.NextMeasure(0x7FFFFFFF, false, false);
  clock.NextMeasure(0x7FFFFFFF, true, false);
  EXPECT_FALSE(clock.Overflowed());
  TStaffClock big;
  big.SetTimeSignature(0x7FFFFFFF, 1);
  // Three bars of 2147483647 whole notes give 6442450941, more than 32 bits hold.
  big.NextMeasure(4, false, false);
  EXPECT_TRUE(big.Overflowed());
}

TEST(NiffGraceScale, GraceNotesTakeAtMostHalfTheMainNote) {
  struct Case {
    const char* name;
    std::optional<TRational> main;
    TRational graceTotal;
    const char* expected;
  };
  // The scale is 1/4 unless that would take more than half the main note. Two quarters before an
  // eighth may take 1/16 in all, and 1/16 divided by 1/2 is 1/8.
  const Case cases[] = {
      {"two eighths before a quarter", TRational(1, 4), TRational(1, 4), "1/4"},
      {"two quarters before an eighth", TRational(1, 8), TRational(1, 2), "1/8"},
      {"no main note", std::nullopt, TRational(1, 8), "1/4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Str(GraceScale(c.main, c.graceTotal)), c.expected) << c.name;
}

}  // namespace
