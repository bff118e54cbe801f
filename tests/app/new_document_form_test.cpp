// The New document dialog's rules: which system types each mode offers, the
// numbers a type brings, the Custom numbers kept in the settings, the ranges
// and what OK makes of the numbers.
#include "app/new_document_form.h"

#include <gtest/gtest.h>

#include "app/system_templates.h"
#include "model/new_part_settings.h"
#include "model/page_format_list.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace nv::newdoc;

// The template file belongs to the test data and is only read; what the tests store goes to the
// scratch directory.
const fs::path kTemplates = fs::path(NV_TEST_DATA_DIR) / "app" / "new_document" / "SysTempl.dat";

class NewDocumentFormTest : public nv::test::ScratchDirTest {
 protected:
  NewDocumentFormTest()
      : ScratchDirTest("new_document_form"), store_(dir_ / "settings.ini"), settings_(store_) {
    RegisterProgramOptions(settings_);
    // A fatal assertion cannot be used in a constructor, so a failed load is reported here and the
    // test body still runs.
    EXPECT_EQ(templates_.Load(kTemplates), TSystemTemplates::LoadResult::kLoaded);
  }

  // Writes the six Custom numbers straight into the settings, as an earlier dialog would have left
  // them. The option numbers do not follow the order of the arguments: the measures are 230, after
  // the three distances.
  void StoreCustom(int32_t staves, int32_t systems, int32_t measures, int32_t staff, int32_t system,
                   int32_t line) {
    settings_.SetSettingInt(225, staves);
    settings_.SetSettingInt(226, systems);
    settings_.SetSettingInt(230, measures);
    settings_.SetSettingInt(227, staff);
    settings_.SetSettingInt(228, system);
    settings_.SetSettingInt(229, line);
  }

  nv::CProfileStore store_;
  IPropertiesOwner settings_;
  TSystemTemplates templates_;
};

TEST_F(NewDocumentFormTest, EachTypeBringsItsNumbersAndOnlyCustomLetsThemBeEdited) {
  StoreCustom(5, 7, 9, 300, 500, 60);
  struct Case {
    int entry;
    bool custom;
    int32_t staves, systems, measures, staffSpacing, systemSpacing, lineSpacing;
    int32_t clef2;
  };
  // Entry 5 separates two things that are easily confused: it takes its numbers from the Custom
  // settings, but it is not the Custom type, so IsCustom stays false.
  const Case cases[] = {
      {0, false, 1, 6, 9, 380, 380, 50, 1},  // Solo: one staff, its distance is the system's
      {1, false, 2, 4, 9, 317, 420, 52, 2},  // Piano from the Letter values
      {14, true, 5, 7, 9, 300, 500, 60, 1},  // Custom from the settings
      {5, false, 5, 7, 9, 300, 500, 60, 1},  // not in the file: the Custom numbers
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    CNewDocumentForm form(templates_, settings_, true);
    // Fills the form from the settings and must come before a choice is made or the record is
    // read.
    form.Start();
    form.ChooseEntry(c.entry);
    const TNewScoreInfo& info = form.GetInfo();
    EXPECT_EQ(form.IsCustom(), c.custom);
    EXPECT_EQ(info.systemTypeIndex, c.entry);
    // The choice is in the settings before Confirm has been called.
    EXPECT_EQ(settings_.GetSettingInt(nv::opt::kNewDocSystemType), c.entry);
    EXPECT_EQ(info.stavesPerSystem, c.staves);
    EXPECT_EQ(info.systemCount, c.systems);
    EXPECT_EQ(info.measuresPerSystem, c.measures);
    EXPECT_EQ(info.staffSpacing, c.staffSpacing);
    EXPECT_EQ(info.systemSpacing, c.systemSpacing);
    EXPECT_EQ(info.lineSpacing, c.lineSpacing);
    EXPECT_EQ(info.staffTable1[1], c.clef2);
  }
}

TEST_F(NewDocumentFormTest, TheStoredTypeIsWhereTheDialogOpens) {
  StoreCustom(3, 2, 6, 200, 250, 40);
  struct Case {
    int32_t stored;
    int entry;
    int32_t staves;
  };
  // With 15 entries the valid indexes are 0 to 14. 15 is the first one past the end and 99 is far
  // outside; both open at entry 1, the Piano with its two staves.
  const Case cases[] = {{14, 14, 3}, {1, 1, 2}, {15, 1, 2}, {99, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    settings_.SetSettingInt(nv::opt::kNewDocSystemType, c.stored);
    CNewDocumentForm form(templates_, settings_, true);
    form.Start();
    EXPECT_EQ(form.GetEntries().size(), 15u);
    EXPECT_EQ(form.GetEntries().front(), "Solo / Part");
    EXPECT_EQ(form.GetSelectedEntry(), c.entry);
    EXPECT_EQ(form.GetInfo().stavesPerSystem, c.staves);
  }
  // The loop ended with a type other than Custom, so it is set again to check the five numbers
  // that the loop does not compare.
  settings_.SetSettingInt(nv::opt::kNewDocSystemType, 14);
  CNewDocumentForm custom(templates_, settings_, true);
  custom.Start();
  const TNewScoreInfo& info = custom.GetInfo();
  EXPECT_EQ(info.systemCount, 2);
  EXPECT_EQ(info.measuresPerSystem, 6);
  EXPECT_EQ(info.staffSpacing, 200);
  EXPECT_EQ(info.systemSpacing, 250);
  EXPECT_EQ(info.lineSpacing, 40);
}

TEST_F(NewDocumentFormTest, PartModeOffersTheMarkedTypesAndAnswersTheirFullIndex) {
  // Custom is not offered in part mode, so the stored 14 has no place in the short list and the
  // form opens at its first entry.
  settings_.SetSettingInt(nv::opt::kNewDocSystemType, 14);
  CNewDocumentForm form(templates_, settings_, false);
  form.Start();
  EXPECT_EQ(form.GetEntries(), (std::vector<std::string>{"Solo / Part", "Piano", "Duet", "Organ"}));
  EXPECT_EQ(form.GetSelectedEntry(), 0);
  EXPECT_FALSE(form.IsCustom());
  // Position in the short list against index in the full list: the fourth entry, at 3, is type 9.
  // Storing the position itself would name another type the next time all types are offered.
  const std::pair<int, int32_t> choices[] = {{3, 9}, {2, 8}, {1, 1}, {0, 0}};
  for (const auto& [entry, type] : choices) {
    form.ChooseEntry(entry);
    form.Confirm();
    EXPECT_EQ(form.GetInfo().systemTypeIndex, type) << entry;
    EXPECT_EQ(settings_.GetSettingInt(nv::opt::kNewDocSystemType), type) << entry;
  }
}

TEST_F(NewDocumentFormTest, OkRaisesTheSystemSpacingAndKeepsTheCustomNumbers) {
  CNewDocumentForm form(templates_, settings_, true);
  form.Start();
  form.ChooseEntry(kCustomType);
  // A reference to the form's own record, so the numbers set here are what Confirm reads, and its
  // correction can be seen through the same name.
  TNewScoreInfo& info = form.GetInfo();
  info.stavesPerSystem = 3;
  info.systemCount = 5;
  info.measuresPerSystem = 2;
  info.staffSpacing = 317;
  info.systemSpacing = 200;
  info.lineSpacing = 45;
  // A system spacing of 200 is within its own range. Being smaller than the staff spacing of 317
  // is no fault but is put right by Confirm.
  ASSERT_EQ(form.FindRangeFault(), nullptr);
  form.Confirm();
  EXPECT_EQ(info.systemSpacing, 317);
  const TSystemStaffTable& staves = form.GetStaffTable();
  EXPECT_EQ(staves.entryCount, 3);
  // Equals the five systems entered above.
  EXPECT_EQ(staves.valueD, 5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(staves.entries[static_cast<size_t>(i)].number, i);
    EXPECT_EQ(staves.entries[static_cast<size_t>(i)].distance, 317);
  }
  // The system spacing is stored after the correction, as 317 and not as the 200 that was entered.
  const std::pair<int32_t, int32_t> stored[] = {{225, 3},   {226, 5},   {230, 2},
                                                {227, 317}, {228, 317}, {229, 45}};
  for (const auto& [setting, value] : stored)
    EXPECT_EQ(settings_.GetSettingInt(setting), value) << setting;

  // A template type keeps the settings of Custom.
  form.ChooseEntry(1);
  // The Piano's staff spacing is 317, so 150 is raised to that for a template type as well.
  form.GetInfo().systemSpacing = 150;
  form.Confirm();
  EXPECT_EQ(form.GetInfo().systemSpacing, 317);
  EXPECT_EQ(settings_.GetSettingInt(228), 317);
}

TEST_F(NewDocumentFormTest, ANumberOutsideItsRangeIsNamed) {
  struct Case {
    // A pointer to member lets one table cover different fields of the record; edit is the number
    // of the control the fault should name.
    int32_t TNewScoreInfo::*field;
    int32_t value;
    int edit;  // 0: in range
  };
  // The values sit at the edges of the ranges: 119 and 1201 are both refused for the system
  // spacing, while 720 is still accepted for the staff spacing and 18 for the line spacing.
  const Case cases[] = {
      {&TNewScoreInfo::stavesPerSystem, 0, 1152}, {&TNewScoreInfo::stavesPerSystem, 33, 1152},
      {&TNewScoreInfo::systemCount, 32, 0},       {&TNewScoreInfo::measuresPerSystem, 17, 1157},
      {&TNewScoreInfo::staffSpacing, 71, 1154},   {&TNewScoreInfo::staffSpacing, 720, 0},
      {&TNewScoreInfo::systemSpacing, 119, 1155}, {&TNewScoreInfo::systemSpacing, 1201, 1155},
      {&TNewScoreInfo::lineSpacing, 181, 1156},   {&TNewScoreInfo::lineSpacing, 18, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CNewDocumentForm form(templates_, settings_, true);
    form.Start();
    form.ChooseEntry(kCustomType);
    // Only this one number changes. The others keep the Custom defaults, which must be in range
    // themselves or the cases expecting 0 would fail.
    form.GetInfo().*c.field = c.value;
    const TNumberField* fault = form.FindRangeFault();
    EXPECT_EQ(fault ? fault->edit : 0, c.edit);
  }
}

TEST_F(NewDocumentFormTest, TheSetUpCarriesTheRecordAndTheTemplatesStaves) {
  CNewDocumentForm form(templates_, settings_, true);
  form.Start();
  form.ChooseEntry(1);
  TNewScoreInfo& info = form.GetInfo();
  info.title = "Sonatina";
  info.composer = "Anon";
  info.partName = "Piano";
  // Switches off showing the composer, yet the name is still handed on in the set-up.
  info.showComposer = 0;
  info.tempo = {3, 0, 60};
  form.Confirm();
  TPageFormatList pages;
  // The form has not seen this list before MakeSetup, so the A4 paper found in the set-up must
  // come from the argument.
  pages.SetPaper(TPageFormat::kA4);
  const TNewScoreSetup setup = form.MakeSetup(pages);
  EXPECT_TRUE(setup.templateFile.empty());
  EXPECT_EQ(setup.title, "Sonatina");
  EXPECT_EQ(setup.composer, "Anon");
  EXPECT_EQ(setup.tempoNoteValue, 3);
  EXPECT_EQ(setup.tempoPerMinute, 60);
  EXPECT_TRUE(setup.part.param0);
  EXPECT_FALSE(setup.part.param1);
  EXPECT_EQ(setup.part.partName, "Piano");
  // The two staves and, below, the four systems are the Piano's numbers from the template, carried
  // over unchanged because nothing edited them.
  EXPECT_EQ(setup.part.staffCount, 2);
  EXPECT_EQ(setup.part.lineCount, 4);
  EXPECT_EQ(setup.part.w, 317);
  EXPECT_EQ(setup.part.v, 420);
  EXPECT_EQ(setup.part.h, 52);
  EXPECT_EQ(setup.part.scoreKind, 1);
  EXPECT_EQ(setup.part.clefs[0], 1);
  EXPECT_EQ(setup.part.clefs[1], 2);
  EXPECT_EQ(setup.part.pageFormats.GetPaper(), TPageFormat::kA4);
}

}  // namespace
