/*
 * Checks the input rules of several score-wide dialogs without opening them: clamping of typed
 * numbers, single bits of an endings mask, and searches for the first invalid field. Out-of-range
 * numbers are corrected in the first case but reported by field index in the last.
 */
#include "dialogs/score_wide_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace nv::scorewide;

TEST(ScoreWideRules, GoToKeepsEachKindsNumberInItsRange) {
  TGoToForm form;
  form.base = 1;
  form.current = {2, 5, 40};
  // The entries are for part, page and bar in that order, as the cases below show.
  form.upper = {3, 12, 64};
  CGoToChoices choices(form);
  EXPECT_EQ(choices.RangeText(TGoToForm::kPage), "1 ... 12");
  struct Case {
    int kind;
    int32_t typed;
    int32_t stored;
  };
  const Case cases[] = {{TGoToForm::kPage, 0, 1},
                        {TGoToForm::kPage, 13, 12},
                        {TGoToForm::kPage, 7, 7},
                        {TGoToForm::kBar, -4, 1},
                        {TGoToForm::kPart, 99, 3}};
  for (const Case& c : cases) {
    choices.Store(c.kind, c.typed);
    EXPECT_EQ(choices.Value(c.kind), c.stored) << c.kind << " " << c.typed;
  }
  // Finish clamps like Store, so 65 becomes 64, and writes the choice into the form. The form must
  // therefore outlive the choices object.
  choices.Finish(TGoToForm::kBar, 65);
  EXPECT_EQ(form.choice, TGoToForm::kBar);
  EXPECT_EQ(form.value, 64);
  // A score without pages still offers the base.
  form.upper = {1, 0, 0};
  EXPECT_EQ(choices.RangeText(TGoToForm::kPage), "1 ... 1");
}

TEST(ScoreWideRules, EndingBoxesChangeTheirBitsAlone) {
  const uint32_t preset = 0x5 | 0xABCD0000u;  // endings 1 and 3, and bits the boxes never show
  EXPECT_TRUE(HasEnding(preset, 1));
  EXPECT_FALSE(HasEnding(preset, 2));
  EXPECT_TRUE(HasEnding(preset, 3));
  EXPECT_FALSE(HasEnding(preset, 9));
  EXPECT_EQ(WithEnding(preset, 3, false), 0x1 | 0xABCD0000u);
  // Ending n is bit n - 1, so ending 8 adds 0x80 to 0x5. Ending 0 has no bit and changes nothing.
  EXPECT_EQ(WithEnding(preset, 8, true), 0x85 | 0xABCD0000u);
  EXPECT_EQ(WithEnding(preset, 0, true), preset);
}

TEST(ScoreWideRules, AddEmptyPagesNumbersStayInTheSpinRanges) {
  struct Case {
    int32_t systems, measures;
    // The index of the faulty field, 0 for systems and 1 for measures.
    std::optional<int> fault;
  };
  const Case cases[] = {{3, 3, std::nullopt}, {100, 10, std::nullopt},
                        {100000, 3, 0},       {0, 3, 0},
                        {3, 11, 1},           {3, 0, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(FindAddEmptyPagesFault({c.systems, c.measures}), c.fault)
        << c.systems << " " << c.measures;
}

TEST(ScoreWideRules, FormatScoreRefusesNegativeLengthsOfTickedBoxes) {
  TFormatScoreForm form;
  EXPECT_EQ(FindFormatScoreFault(form), std::nullopt);
  form.firstIndent = -1;
  form.overStaff = -1;
  form.barsPerLine = 0;
  EXPECT_EQ(FindFormatScoreFault(form), std::nullopt);  // nothing ticked
  form.setupSpacing = true;
  // The lowest faulty index among the ticked groups wins, so each further tick moves the answer
  // forward from 2 to 1 to 0.
  EXPECT_EQ(FindFormatScoreFault(form), 2);
  form.setupIndents = true;
  EXPECT_EQ(FindFormatScoreFault(form), 1);
  form.setBarsPerLine = true;
  EXPECT_EQ(FindFormatScoreFault(form), 0);
  form = {};
  form.setupSpacing = true;
  form.betweenSystems = -0.5;
  EXPECT_EQ(FindFormatScoreFault(form), 4);
  // NaN compares false with everything, so a test for "below 0 or above the limit" alone would
  // accept it.
  form.betweenSystems = std::nan("");
  EXPECT_EQ(FindFormatScoreFault(form), 4);
  form.betweenSystems = 1000.5;
  EXPECT_EQ(FindFormatScoreFault(form), 4);
  form.betweenSystems = 12.5;
  EXPECT_EQ(FindFormatScoreFault(form), std::nullopt);
}

}  // namespace
