// The recognition options as the options dialog moves them between its
// controls and the program settings.
#include "recognition/control/recog_option_form.h"

#include <gtest/gtest.h>

#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/test_support.h"

namespace nv {
namespace {

using namespace recog_options;

class RecogOptionForm : public test::ScratchDirTest {
 protected:
  RecogOptionForm()
      : ScratchDirTest("recog_option_form"), store_(dir_ / "Notevander.conf"), settings_(store_) {
    RegisterProgramOptions(settings_);
  }
  CProfileStore store_;
  IPropertiesOwner settings_;
};

TEST_F(RecogOptionForm, LoadsTheSettingsAsTheControlsShowThem) {
  settings_.SetSettingBool(opt::kRecogOssias, true);
  settings_.SetSettingBool(opt::kRecogText, false);
  // Neither font switch is shown checked, whatever the run left in them.
  settings_.SetSettingBool(opt::kRecogHymnalFonts, true);
  settings_.SetSettingBool(opt::kRecogHeavyBeams, true);
  CRecogOptionForm form;
  form.Load(settings_);
  struct Case {
    int control;
    bool checked;
  };
  // Lyrics under a system (1051) and chord names (1054) are read by default.
  const Case boxes[] = {{1044, false}, {1041, false}, {1051, true},  {1043, true},
                        {1050, false}, {1046, false}, {1053, false}, {1048, true},
                        {1049, false}, {1054, true},  {1055, true}};
  for (const Case& c : boxes) EXPECT_EQ(form.IsChecked(c.control), c.checked) << c.control;
  EXPECT_EQ(form.GetPartLinking(), 0);
  EXPECT_EQ(form.GetJoinOffsetVoices(), 1);
  ASSERT_TRUE(form.ShowsFretboard());
  EXPECT_EQ(kFretboardStrings[static_cast<size_t>(form.GetFretboardEntry())], "6");
}

// The stored choice is what the next showing offers, so it is not lost by
// opening and closing the dialog; a choice no entry has shows the default.
TEST_F(RecogOptionForm, JoinOffsetVoicesShowsTheStoredChoice) {
  const struct {
    int32_t stored;
    int shown;
  } cases[] = {{3, 3}, {0, 0}, {4, 4}, {7, 1}, {-2, 1}};
  for (const auto& c : cases) {
    settings_.SetSettingInt(opt::kRecogJoinOffsetVoices, c.stored);
    CRecogOptionForm form;
    form.Load(settings_);
    EXPECT_EQ(form.GetJoinOffsetVoices(), c.shown) << c.stored;
    form.Store(settings_);
    EXPECT_EQ(settings_.GetSettingInt(opt::kRecogJoinOffsetVoices), c.shown) << c.stored;
  }
}

TEST_F(RecogOptionForm, FretboardStringsOnlyWhileAskedFor) {
  const struct {
    int32_t stored;
    bool shown;
    int entry;       // shown entry
    int chosen;      // entry then chosen
    int32_t stores;  // setting afterwards
  } cases[] = {{10, true, 0, 3, 5},
               {4, true, 4, 0, 10},
               {0, false, -1, 2, 0},
               {-1, false, -1, 2, -1},
               {7, true, -1, -1, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    settings_.SetSettingInt(opt::kRecogFretboardStrings, c.stored);
    CRecogOptionForm form;
    form.Load(settings_);
    EXPECT_EQ(form.ShowsFretboard(), c.shown);
    EXPECT_EQ(form.GetFretboardEntry(), c.entry);
    form.SetFretboardEntry(c.chosen);
    form.Store(settings_);
    EXPECT_EQ(settings_.GetSettingInt(opt::kRecogFretboardStrings), c.stores);
  }
}

TEST_F(RecogOptionForm, DependentBoxesAreDisabledButKeepTheirValues) {
  CRecogOptionForm form;
  form.Load(settings_);
  form.SetChecked(kImpliedBox, true);
  form.SetChecked(kLyricsBox, true);
  EXPECT_TRUE(form.IsEnabled(kImpliedBox));
  EXPECT_TRUE(form.IsEnabled(kLyricsBox));
  form.SetChecked(kTripletsBox, false);
  form.SetChecked(kTextBox, false);
  for (int control : {kImpliedBox, kLyricsBox, kChordFretsBox})
    EXPECT_FALSE(form.IsEnabled(control)) << control;
  EXPECT_TRUE(form.IsEnabled(1044));
  form.Store(settings_);
  EXPECT_TRUE(settings_.GetSettingBool(opt::kRecogImpliedTriplets));
  EXPECT_TRUE(settings_.GetSettingBool(opt::kRecogLyricsOutsideSystems));
  EXPECT_FALSE(settings_.GetSettingBool(opt::kRecogTriplets));
}

TEST_F(RecogOptionForm, StoresEveryBoxAndChoice) {
  CRecogOptionForm form;
  form.Load(settings_);
  for (const TOptionBox& box : kOptionBoxes)
    form.SetChecked(box.control, !form.IsChecked(box.control));
  form.SetPartLinking(1);
  form.Store(settings_);
  CRecogOptionForm again;
  again.Load(settings_);
  for (const TOptionBox& box : kOptionBoxes) {
    // The font switches are stored, but start unchecked at every showing.
    const bool fontSwitch = box.control == kHymnalBox || box.control == kHeavyBeamsBox;
    EXPECT_EQ(settings_.GetSettingBool(box.setting), form.IsChecked(box.control)) << box.control;
    EXPECT_EQ(again.IsChecked(box.control), fontSwitch ? false : form.IsChecked(box.control))
        << box.control;
  }
  EXPECT_EQ(settings_.GetSettingInt(opt::kRecogPartLinking), 1);
}

}  // namespace
}  // namespace nv
