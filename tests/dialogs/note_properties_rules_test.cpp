/*
 * Checks the rules behind the note properties dialog: which tabs and boxes are shown, and how
 * slider positions turn into stored tab values. The rules object works on the caller's form rather
 * than on a copy, so the tests change the form directly and see the rules follow, and read slider
 * moves back from the form's tabs.
 */
#include "dialogs/note_properties_rules.h"

#include <gtest/gtest.h>

#include "support/property_forms.h"

namespace {

using Tab = TDurationPropertiesForm::TTab;

// Clears the present mark of every tab, so a test starts with no tab in use and sets the marks it
// needs.
TDurationPropertiesForm Form(bool note) {
  TDurationPropertiesForm form = nv::test::NotePropertiesForm(note);
  for (Tab& tab : form.tabs) tab.present = false;
  return form;
}

TEST(NotePropertiesRules, TabsShownAndTheOneThatOpens) {
  TDurationPropertiesForm rest = Form(false);
  CNotePropertiesRules restRules(rest);
  EXPECT_EQ(restRules.ShownTabs(), std::vector<int>{Tab::kFermata});
  EXPECT_EQ(restRules.FirstTab(), Tab::kFermata);
  EXPECT_FALSE(restRules.ShowsHalfBeam());
  EXPECT_FALSE(restRules.ShowsAccidentalUp());
  EXPECT_EQ(restRules.AccidentalCaption(), 0u);

  TDurationPropertiesForm note = Form(true);
  CNotePropertiesRules noteRules(note);
  EXPECT_EQ(noteRules.ShownTabs(),
            (std::vector<int>{Tab::kStaccato, Tab::kTenuto, Tab::kAccents, Tab::kFermata}));
  EXPECT_EQ(noteRules.FirstTab(), Tab::kStaccato);
  // Without a mark in use the first shown tab opens; once accents are present, their tab opens
  // instead. The rules were built before this change and still see it.
  note.tabs[Tab::kAccents].present = true;
  EXPECT_EQ(noteRules.FirstTab(), Tab::kAccents);
}

TEST(NotePropertiesRules, SlidersShowPercentAndTheFermataRunsBackwards) {
  TDurationPropertiesForm form = Form(true);
  CNotePropertiesRules rules(form);
  // The fermata's right end is the strongest slowing down.
  rules.MoveSlider(Tab::kFermata, 90);
  // Position and value mirror each other and add up to 115: 90 stores 25, and 25 stores 90.
  EXPECT_EQ(form.tabs[Tab::kFermata].value, 25);
  EXPECT_EQ(rules.SliderPosition(Tab::kFermata), 90);
  rules.MoveSlider(Tab::kFermata, 25);
  EXPECT_EQ(form.tabs[Tab::kFermata].value, 90);
  // Tenuto and accents keep their percent less 100; "Don't use" survives.
  rules.SetDontUse(Tab::kTenuto, true);
  rules.MoveSlider(Tab::kTenuto, 140);
  // Bit 0x80 is "Don't use" and the low bits are the percent above 100, so 140 percent is stored
  // as 40 beside the flag.
  EXPECT_EQ(form.tabs[Tab::kTenuto].value, 0x80 | 40);
  EXPECT_EQ(rules.Percent(Tab::kTenuto), 140);
  rules.MoveSlider(Tab::kAccents, 999);
  // A position past the end is kept to 200 percent, stored as 100.
  EXPECT_EQ(form.tabs[Tab::kAccents].value, 100);
  EXPECT_EQ(rules.Percent(Tab::kAccents), 200);
}

TEST(NotePropertiesRules, BackToDefaultAndResetDefaults) {
  TDurationPropertiesForm form = Form(true);
  CNotePropertiesRules rules(form);
  // 0x9E is 0x80 plus 30: "Don't use" together with 130 percent.
  form.tabs[Tab::kTenuto].saved = 0x9E;
  rules.BackToDefault(Tab::kTenuto);
  EXPECT_EQ(rules.Percent(Tab::kTenuto), 130);
  EXPECT_TRUE(rules.IsDontUse(Tab::kTenuto));
  rules.ResetDefaults(Tab::kTenuto);
  // ResetDefaults only marks this tab; the shown value changes at the next BackToDefault, which
  // then comes back without "Don't use".
  EXPECT_TRUE(form.tabs[Tab::kTenuto].reset);
  EXPECT_FALSE(form.tabs[Tab::kStaccato].reset);
  EXPECT_TRUE(rules.IsDontUse(Tab::kTenuto));  // the shown value stays
  rules.BackToDefault(Tab::kTenuto);
  EXPECT_EQ(rules.Percent(Tab::kTenuto), 130);
  EXPECT_FALSE(rules.IsDontUse(Tab::kTenuto));
}

TEST(NotePropertiesRules, OrnamentAccidentalBoxes) {
  using F = TDurationPropertiesForm;
  struct Case {
    int32_t ornament;
    bool up, down;
    uint32_t caption;
  };
  // A turn has both boxes and a caption of its own. The two mordents have one box each, on
  // opposite sides, and share a caption.
  const Case cases[] = {{F::kNoOrnament, false, false, 0},
                        {F::kTurn, true, true, 52038},
                        {F::kMordent, false, true, 52039},
                        {F::kInvertedMordent, true, false, 52039}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ornament);
    F form = Form(true);
    form.ornament = c.ornament;
    CNotePropertiesRules rules(form);
    EXPECT_EQ(rules.ShowsAccidentalUp(), c.up);
    EXPECT_EQ(rules.ShowsAccidentalDown(), c.down);
    EXPECT_EQ(rules.AccidentalCaption(), c.caption);
  }
}

TEST(NotePropertiesRules, HalfBeamOnlyBelowAQuarter) {
  // The numbers are duration entries, and the limit lies between 3 and 4.
  const std::pair<int, bool> cases[] = {{2, false}, {3, false}, {4, true}, {8, true}};
  for (const auto& [entry, shown] : cases) {
    TDurationPropertiesForm form = Form(true);
    form.duration = entry;
    EXPECT_EQ(CNotePropertiesRules(form).ShowsHalfBeam(), shown) << entry;
  }
}

}  // namespace
