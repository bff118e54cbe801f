/*
 * Checks the form that edits custom instrument and drum names. The form works on its own copies,
 * one for each tab, and the global tables change only on Apply.
 */
#include "dialogs/custom_names_form.h"

#include <gtest/gtest.h>

#include "model/instrument_names.h"

namespace {

// The name tables are global, so they are reset on both sides of each test.
class CustomNamesForm : public ::testing::Test {
 protected:
  CustomNamesForm() { ResetCustomNames(); }
  ~CustomNamesForm() override { ResetCustomNames(); }
};

TEST_F(CustomNamesForm, TakesNamesFromTheSchemeOfTheCurrentTab) {
  CCustomNamesForm form;
  form.SetTab(CCustomNamesForm::kDrums);
  EXPECT_EQ(form.SchemeNames().front(), "No Drums");
  EXPECT_EQ(form.SchemeNames().back(), "Custom");
  form.TakeNamesFrom(1);  // "General Midi Drums"
  struct Case {
    int number;
    std::string name;
  };
  // Names are indexed from 0 but shown from 1: index 34 has no drum in this scheme and gets the
  // filler " - 35 - ".
  for (const Case& c : {Case{34, " - 35 - "}, Case{35, "Acou Bass Drum"}, Case{81, "Open Triangle"},
                        Case{82, " - 83 - "}, Case{0, " - 1 - "}})
    EXPECT_EQ(form.GetName(c.number), c.name) << c.number;
  EXPECT_EQ(form.Rows()[35], "36\tAcou Bass Drum");

  form.SetTab(CCustomNamesForm::kInstruments);
  EXPECT_EQ(form.SchemeNames().front(), "General Midi");
  form.TakeNamesFrom(1);  // MT32
  EXPECT_EQ(form.GetName(127), "Jungle Tune");
  // An index without a scheme leaves the names as they were.
  form.TakeNamesFrom(6);  // no such entry
  EXPECT_EQ(form.GetName(127), "Jungle Tune");
}

TEST_F(CustomNamesForm, ChangesReachTheTablesOnlyOnApply) {
  CCustomNamesForm form;
  form.SetName(0, "My Piano");
  form.Clear(1);
  form.SetTab(CCustomNamesForm::kDrums);
  form.ClearAll();
  EXPECT_EQ(GetInstrumentName(0, nv::name_scheme::kCustomInstruments), "Grand Piano");
  EXPECT_EQ(GetDrumName(35, nv::name_scheme::kCustomDrums), "Acou Bass Drum");
  // One Apply writes both tabs, not just the drums now showing.
  form.Apply();
  EXPECT_EQ(GetInstrumentName(0, nv::name_scheme::kCustomInstruments), "My Piano");
  EXPECT_EQ(GetInstrumentName(1, nv::name_scheme::kCustomInstruments), "");
  EXPECT_EQ(GetInstrumentName(2, nv::name_scheme::kCustomInstruments), "El. Grand Piano");
  EXPECT_EQ(GetDrumName(35, nv::name_scheme::kCustomDrums), "");
}

}  // namespace
