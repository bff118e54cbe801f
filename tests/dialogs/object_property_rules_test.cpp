/*
 * Checks the free functions behind several object property dialogs: arpeggio slider positions,
 * time signature texts, trill examples and the enabling of the staff dialog's controls. Each takes
 * plain values and gives its result back without a dialog, so the tests are tables of inputs and
 * expected results. Where two functions undo each other, the tests run them as a pair.
 */
#include "dialogs/object_property_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace nv::objprops;

TEST(ObjectPropertyRules, ArpeggioStylesBetweenStopsOpenInTheMiddle) {
  struct Case {
    int32_t style;
    int position;
    uint8_t saved;
  };
  // The stops are 32 apart. A style between or beyond them opens at position 2 and is therefore
  // saved as 64: 48 does not come back as 48.
  const Case cases[] = {{0, 0, 0},     {32, 1, 32}, {64, 2, 64},  {96, 3, 96},
                        {128, 4, 128}, {48, 2, 64}, {160, 2, 64}, {-32, 2, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    EXPECT_EQ(ArpeggioPositionOfStyle(c.style), c.position);
    EXPECT_EQ(ArpeggioStyleOfPosition(ArpeggioPositionOfStyle(c.style)), c.saved);
  }
}

TEST(ObjectPropertyRules, TimeSignatureTextsAreReadOrRefused) {
  struct Case {
    const char* text;
    bool accepted;
    int32_t numerator;
    int32_t denominator;
  };
  const Case cases[] = {
      {"3", false, 7, 7},  // 3/3: not a note value
      {"4", true, 4, 4},        {"6/8", true, 6, 8},
      {"  12/8 ", true, 12, 8}, {"/4", false, 7, 7},
      {"C|", true, 2, 0},       {"c", true, 4, 0},
      {" C ", true, 4, 0},      {"-3/-4", true, 3, 4},
      {"0/4", false, 7, 7},     {"3/256", false, 7, 7},
      {"3/0", false, 7, 7},     {"", false, 7, 7},
      {"abc", false, 7, 7},     {"99999999999999/4", true, INT32_MAX, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 7 is a marker: a refused text must leave both outputs untouched. A single number serves as
    // both parts, so "4" is 4/4, signs are dropped, and a number too large for the type stops at
    // INT32_MAX.
    int32_t numerator = 7;
    int32_t denominator = 7;
    EXPECT_EQ(ParseTimeSignature(c.text, numerator, denominator), c.accepted);
    EXPECT_EQ(numerator, c.numerator);
    EXPECT_EQ(denominator, c.denominator);
  }
}

TEST(ObjectPropertyRules, TimeSignatureTextsReadBackWhatTheyShow) {
  // A denominator of 0 stands for the symbols: 2 with 0 is "C|" and 4 with 0 is "C".
  const std::pair<int32_t, int32_t> signatures[] = {{2, 0}, {4, 0}, {3, 4}, {12, 8}, {5, 16}};
  for (const auto& [n, d] : signatures) {
    const std::string text = FormatTimeSignature(n, d);
    SCOPED_TRACE(text);
    int32_t numerator = 0;
    int32_t denominator = 0;
    ASSERT_TRUE(ParseTimeSignature(text, numerator, denominator));
    EXPECT_EQ(numerator, n);
    EXPECT_EQ(denominator, d);
  }
  // This one cannot be read back as it was: "C" gives 4, not 3.
  EXPECT_EQ(FormatTimeSignature(3, 0), "C");
}

TEST(ObjectPropertyRules, TrillExamplesRoundHalvesUp) {
  using Examples = std::array<int32_t, 5>;
  // Each number is half the one before, raised to an even number where needed: 20, 10, then 5
  // becomes 6, 3 becomes 4, and 2.
  EXPECT_EQ(TrillExamples(5), (Examples{20, 10, 6, 4, 2}));
  EXPECT_EQ(TrillExamples(1), (Examples{4, 2, 2, 2, 2}));
  EXPECT_EQ(TrillExamples(32), (Examples{128, 64, 32, 16, 8}));
}

TEST(ObjectPropertyRules, StaffDialogEnabling) {
  using F = TStaffPropertiesForm;
  struct Case {
    TStaffChecks checks;
    TStaffEnabling expected;
  };
  // The all-parts scope enables the forced showing only together with the first check; with
  // nothing checked, all controls stay disabled whatever the scope.
  const Case cases[] = {
      {{false, false, false, F::kCurrentLine}, {false, false, false, false, false}},
      {{true, false, false, F::kCurrentLine}, {false, true, true, false, false}},
      {{true, true, true, F::kEntirePart}, {true, true, true, true, false}},
      // Every part in every system: a staff can only be shown there.
      {{true, false, false, F::kAllParts}, {false, false, true, false, true}},
      {{false, false, false, F::kAllParts}, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // The members are compared one by one, so a failure names the control that is wrong.
    const TStaffEnabling got = StaffEnabling(c.checks);
    EXPECT_EQ(got.lineSpacing, c.expected.lineSpacing);
    EXPECT_EQ(got.hideStaff, c.expected.hideStaff);
    EXPECT_EQ(got.showStaff, c.expected.showStaff);
    EXPECT_EQ(got.measures, c.expected.measures);
    EXPECT_EQ(got.showForced, c.expected.showForced);
  }
}

}  // namespace
