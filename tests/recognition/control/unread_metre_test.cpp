// A time signature whose digits were seen but not read takes the metre its
// bars hold as the page ends, rather than the one before it or 4/4.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/time_signature_chunk.h"
#include "recognition/control/plain_metre.h"
#include "recognition/control/score_builder_test_support.h"

namespace nv {
namespace {

using recognition::PlainMetreOfBarLengths;
using recognition::TPlainMetre;

constexpr ScoreTime kQ = kQuarterTime;

TEST(PlainMetre, TheMostCommonBarLengthInWholeBeats) {
  struct Case {
    std::vector<ScoreTime> lengths;
    std::optional<TPlainMetre> metre;
  } cases[] = {
      {{3 * kQ, 3 * kQ, 3 * kQ}, TPlainMetre{3, 4}},
      {{kQ, 3 * kQ, 3 * kQ, 2 * kQ}, TPlainMetre{3, 4}},  // an upbeat and a short last bar
      {{kQ, 3 * kQ}, TPlainMetre{3, 4}},                  // a tie goes to the longer
      {{3 * kQ / 2, 3 * kQ / 2, kQ}, TPlainMetre{3, 8}},
      {{9 * kQ / 2}, TPlainMetre{9, 8}},
      {{7 * kQ / 2, 7 * kQ / 2}, TPlainMetre{7, 8}},
      {{5 * kQ, 0, 0}, TPlainMetre{5, 4}},       // empty measures tell nothing
      {{5 * kQ / 4, 5 * kQ / 4}, std::nullopt},  // five sixteenths: no plain metre
      {{13 * kQ}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainMetreOfBarLengths(c.lengths), c.metre) << ::testing::PrintToString(c.lengths);
  }
}

TEST(PlainMetre, TheHalfReadCountsTheBarsWhereItFitsThem) {
  struct Case {
    std::vector<ScoreTime> lengths;
    TPlainMetre read;  // the half read, 0 in the other
    std::optional<TPlainMetre> metre;
  } cases[] = {
      {{3 * kQ, 3 * kQ}, {0, 8}, TPlainMetre{6, 8}},          // the 6 of 6/8 lost
      {{6 * kQ, 6 * kQ}, {0, 8}, TPlainMetre{12, 8}},         // the 12 of 12/8 lost
      {{3 * kQ, 3 * kQ}, {6, 0}, TPlainMetre{6, 8}},          // the 8 of 6/8 lost
      {{3 * kQ / 2, 3 * kQ / 2}, {3, 0}, TPlainMetre{3, 8}},  // the 8 of 3/8 lost
      {{4 * kQ, 4 * kQ}, {0, 2}, TPlainMetre{2, 2}},          // alla breve in digits
      {{3 * kQ, 3 * kQ}, {0, 2}, TPlainMetre{3, 4}},          // half notes do not count it
      {{3 * kQ, 3 * kQ}, {5, 0}, TPlainMetre{3, 4}},          // nor do fifths of it
      {{13 * kQ / 2}, {0, 8}, std::nullopt},                  // thirteen eighths
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainMetreOfBarLengths(c.lengths, c.read), c.metre)
        << ::testing::PrintToString(c.lengths) << " read " << c.read.numerator << "/"
        << c.read.denominator;
  }
}

// One stave (x 200 to 2300) split into bars at page x 900 and 1500.
class UnreadMetre : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Build({test::Stave(300, 10, false)});
    ASSERT_TRUE(b().SeekStaffByIndex(0, 0));
    ASSERT_NE(b().InsertBarline(0, 700), nullptr);
    ASSERT_NE(b().InsertBarline(0, 1300), nullptr);
  }
  CScoreBuilder& b() { return *f.builder; }
  CSystem& Bar(int i) { return *f.Part().GetSystemManager()->GetSystem(i); }
  // Quarters (code 4) from page x `from`, 60 pixels apart.
  void Quarters(int32_t from, int count) {
    for (int k = 0; k < count; ++k) {
      const int32_t x = from + 60 * k;
      ASSERT_NE(b().AddChord(0, x + 6, 4, 0, false, nullptr), nullptr);
      ASSERT_NE(b().AddNote(130, 0, 0, {x - 6, 315, x + 6, 325}), nullptr);
    }
  }

  test::BuilderFixture f;
};

TEST_F(UnreadMetre, TheBarsOfThreeQuartersGiveThreeFour) {
  ASSERT_TRUE(b().MarkUnreadTimeSignature(0, {230, 300, 260, 340}));
  Quarters(400, 1);  // an upbeat
  Quarters(1000, 3);
  Quarters(1600, 3);
  b().EndPage();
  ASSERT_TRUE(Bar(0).OwnsTimeSignature());
  EXPECT_EQ(Bar(0).GetTimeSignature()->GetNumerator(), 3);
  EXPECT_EQ(Bar(0).GetTimeSignature()->GetStoredDenominator(), 4);
  EXPECT_FALSE(Bar(1).OwnsTimeSignature());
}

TEST_F(UnreadMetre, AWholeBarRestTellsNothingAndBarsOfTheLengthInForceGetNoNewSignature) {
  // 6/8 read at the line's start; unread digits in the second bar whose
  // bars hold three quarters, as long as a 6/8 bar, and a whole-bar rest.
  ASSERT_NE(b().AddTimeSignature(0, {230, 300, 260, 340}, 6, 8), nullptr);
  ASSERT_TRUE(b().MarkUnreadTimeSignature(0, {920, 300, 950, 340}));
  Quarters(400, 3);
  Quarters(1000, 3);
  ASSERT_NE(b().AddRest(0, 1800, 2, 0, {1790, 310, 1810, 315}), nullptr);
  b().EndPage();
  EXPECT_FALSE(Bar(1).OwnsTimeSignature());
  EXPECT_FALSE(Bar(2).OwnsTimeSignature());
}

TEST_F(UnreadMetre, AChangedMetreIsWrittenWhereTheDigitsStand) {
  ASSERT_NE(b().AddTimeSignature(0, {230, 300, 260, 340}, 3, 4), nullptr);
  ASSERT_TRUE(b().MarkUnreadTimeSignature(0, {920, 300, 950, 340}));
  Quarters(400, 3);
  Quarters(1000, 2);
  Quarters(1600, 2);
  b().EndPage();
  ASSERT_TRUE(Bar(1).OwnsTimeSignature());
  EXPECT_EQ(Bar(1).GetTimeSignature()->GetNumerator(), 2);
  EXPECT_EQ(Bar(1).GetTimeSignature()->GetStoredDenominator(), 4);
}

}  // namespace
}  // namespace nv
