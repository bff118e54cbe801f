/*
 * Checks the rules that keep the two values of a slider form consistent, working on the form
 * alone. Each test fills a form, hands it to CValueRangeRules and reads the result from the same
 * form, since the rules work on the caller's object and keep no copy. That is why a field changed
 * between two calls counts for the next one. The order of calls matters for the defaults:
 * BackToDefault shows the saved values until ResetDefaults has been called, and the factory values
 * afterwards.
 */
#include "dialogs/value_range_rules.h"

#include <gtest/gtest.h>

#include "support/property_forms.h"

namespace {

// Starts from the shared growing form and changes only which end is the larger, so a shrinking
// case still has to set start and end itself.
TSliderPropertiesForm Hairpin(TSliderPropertiesForm::Larger larger) {
  TSliderPropertiesForm form = nv::test::GrowingHairpinForm();
  form.larger = larger;
  return form;
}

TEST(ValueRangeRules, SlidersPullTheOtherAlongToKeepTheirOrder) {
  using F = TSliderPropertiesForm;
  using R = CValueRangeRules;
  struct Case {
    const char* name;
    F::Larger larger;
    int32_t start, end;
    R::Slider moved;
    int32_t to;
    int32_t expectedStart, expectedEnd;
  };
  // The slider that moves keeps its new value and the other one gives way: with 60 to 100 growing,
  // an end moved to 30 takes the start to 30 as well. The last row shows the limit at 127, where
  // 500 is cut off and the start, still below, stays at 60.
  const Case cases[] = {
      {"growing: end below start pulls start", F::kEndLarger, 60, 100, R::kEndSlider, 30, 30, 30},
      {"growing: start above end pushes end", F::kEndLarger, 60, 100, R::kStartSlider, 120, 120,
       120},
      {"growing: in order, alone", F::kEndLarger, 60, 100, R::kStartSlider, 80, 80, 100},
      {"shrinking: start below end pulls end", F::kStartLarger, 100, 60, R::kStartSlider, 40, 40,
       40},
      {"shrinking: end above start pushes start", F::kStartLarger, 100, 60, R::kEndSlider, 110, 110,
       110},
      {"kept in the range", F::kEndLarger, 60, 100, R::kEndSlider, 500, 60, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    F form = Hairpin(c.larger);
    form.start = c.start;
    form.end = c.end;
    CValueRangeRules(form).MoveSlider(c.moved, c.to);
    EXPECT_EQ(form.start, c.expectedStart);
    EXPECT_EQ(form.end, c.expectedEnd);
  }
}

TEST(ValueRangeRules, AHiddenStartSliderIsNeverPulled) {
  TSliderPropertiesForm form = Hairpin(TSliderPropertiesForm::kEndLarger);
  form.startLabel = 0;
  form.start = 0;
  CValueRangeRules(form).MoveSlider(CValueRangeRules::kEndSlider, 20);
  EXPECT_EQ(form.start, 0);
  EXPECT_EQ(form.end, 20);
}

TEST(ValueRangeRules, ResetDefaultsThenBackToDefaultShowsTheFactoryValues) {
  TSliderPropertiesForm form = Hairpin(TSliderPropertiesForm::kEndLarger);
  CValueRangeRules rules(form);
  // Nothing has been reset yet, so this brings back the saved defaults of the form, 40 and 90.
  rules.BackToDefault();
  EXPECT_EQ(form.start, 40);
  EXPECT_EQ(form.end, 90);
  rules.ResetDefaults();
  // The reset only sets a flag and leaves the visible values alone. It takes effect at the next
  // BackToDefault, which then gives 50 and 105.
  EXPECT_TRUE(form.reset);
  EXPECT_EQ(form.start, 40);  // the shown values stay
  rules.BackToDefault();
  EXPECT_EQ(form.start, 50);
  EXPECT_EQ(form.end, 105);
}

TEST(ValueRangeRules, NoneTakesOutTheSecondSliderAndTheNameIsTrimmed) {
  TSliderPropertiesForm form = Hairpin(TSliderPropertiesForm::kEndLarger);
  CValueRangeRules rules(form);
  form.none = true;
  EXPECT_TRUE(rules.IsEndEnabled());  // "None" not shown
  // The "none" flag switches the second slider off only when the form has a text for that choice,
  // so a nonzero text is enough to make the flag count.
  form.noneText = 63508;
  EXPECT_FALSE(rules.IsEndEnabled());
  // The saved default of the flag is still false here, so going back clears it and the second
  // slider is available again.
  rules.BackToDefault();
  EXPECT_TRUE(rules.IsEndEnabled());
  // "None" follows its default and its reset state like the values.
  form.savedNone = true;
  rules.BackToDefault();
  EXPECT_TRUE(form.none);
  EXPECT_FALSE(rules.IsEndEnabled());
  rules.ResetDefaults();
  EXPECT_TRUE(form.none);  // shown state stays
  rules.BackToDefault();
  EXPECT_FALSE(form.none);
  // With the reset in force the factory flag decides and the saved one, still true, is passed
  // over. Changing the factory flag therefore changes the result.
  form.factoryNone = true;
  rules.ResetDefaults();
  rules.BackToDefault();
  EXPECT_TRUE(form.none);
  form.uncommonName = "  molto f\t ";
  // Trimming removes blanks and tabs at both ends and keeps the single space between the words.
  rules.FinishName();
  EXPECT_EQ(form.uncommonName, "molto f");
}

}  // namespace
