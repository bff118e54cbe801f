/*
 * Checks the arithmetic and rules behind a preferences dialog through free functions that take
 * plain values, so no test creates a window. Tables of inputs and expected results cover units,
 * autosave edits and spin steps, while layout is checked with one worked example.
 */
#include "dialogs/preference_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace nv::prefs;

TEST(PreferenceRules, CalibrationFollowsTheUnitAndShowsTwoDecimals) {
  struct Case {
    double value;
    int from, to;
    const char* shown;
  };
  const Case cases[] = {
      {4.30, 0, 1, "10.92"},                         // inches to cm
      {10.92, 1, 0, "4.30"},                         // and back
      {4.30, 0, 0, "4.30"},                          // no change of unit
      {4.30, 1, 1, "4.30"},  {4.30, -1, 1, "4.30"},  // no unit chosen before: no factor
      {0.0, 0, 1, "0.00"},
  };
  // Compared as text because the way back is exact only after rounding: 4.30 * 2.54 = 10.922 shows
  // as 10.92, and 10.92 / 2.54 = 4.299 shows as 4.30.
  for (const Case& c : cases)
    EXPECT_EQ(FormatCalibration(ConvertCalibration(c.value, c.from, c.to)), c.shown)
        << c.value << " " << c.from << "->" << c.to;
}

TEST(PreferenceRules, AutosaveRuleEnablesItsEdits) {
  struct Case {
    int rule;
    bool minutes, steps;
  };
  const Case cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, false, false}};
  for (const Case& c : cases) {
    const TAutosaveEnabling enabling = AutosaveEnabling(c.rule);
    EXPECT_EQ(enabling.minutes, c.minutes) << c.rule;
    EXPECT_EQ(enabling.steps, c.steps) << c.rule;
  }
}

TEST(PreferenceRules, SpinStepsStayInsideTheRange) {
  struct Case {
    int position, delta, lower, upper, expected;
  };
  const Case cases[] = {
      {300, 1, 10, 300, 300},  // a size at the maximum stays there
      {299, 1, 10, 300, 300},
      {10, -1, 10, 300, 10},
      {500, -1, 10, 300, 300},                     // typed beyond the range: pulled back
      {0x7FFFFFFF, 1, 0, 0x7FFFFFFF, 0x7FFFFFFF},  // no overflow
  };
  for (const Case& c : cases)
    EXPECT_EQ(StepSpin(c.position, c.delta, c.lower, c.upper), c.expected) << c.position;
}

TEST(PreferenceRules, ControlsSitInsideTheirGroupBelowThePageOrigin) {
  const CPoint origin = PageOrigin(88, 32);
  EXPECT_EQ(origin.x, 111);
  EXPECT_EQ(origin.y, 47);
  const CRect group{0, 60, 500, 130};
  // The group moves by the origin: 0 + 111, 60 + 47, 500 + 111, 130 + 47. A control is placed from
  // the group's corner, here 9 right and 20 down, and keeps its size of 50 by 15.
  EXPECT_EQ(GroupBoxRect(origin, group), (CRect{111, 107, 611, 177}));
  EXPECT_EQ(GroupControlRect(origin, group, {0, 0, 50, 15}), (CRect{120, 127, 170, 142}));
}

}  // namespace
