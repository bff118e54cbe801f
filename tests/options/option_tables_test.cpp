/*
 * Compares the option tables with expected values for three groups: program settings, program
 * preferences and document preferences. Selected rows go through CheckRows, which defines a table
 * on an empty settings file and again on one filled with other values, so defaults and persistence
 * are both seen. Other tests walk the preference trees and compare pages, groups, controls and
 * item counts, which also catches options added or lost outside the selected rows. The rest follow
 * values out and back, either through the settings file under hexadecimal names or through a
 * document's byte stream. In each test an owner must have its table defined before anything is
 * read from it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <variant>

#include "options/document_options.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "platform/string_table.h"
#include "support/test_support.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

using Kind = nv::PropertyControlKind;
using Type = PropertyTypeCode;

// An expected option: id, type, default and whether it comes from the
// settings file, as the option tables give them.
struct Row {
  // The number is both the key in the property set and, through OptionProfileName, the source of
  // the entry's name in the settings file.
  int32_t id;
  Type type;
  // Bool, int and dword rows all hold int64_t, and ValueOf widens to the same alternative.
  // Variants compare equal only when they hold the same alternative, so a kDouble row needs a
  // floating literal such as 4.3; a plain 4 would be stored as int64_t and never match.
  std::variant<int64_t, double, std::string> value;
  // False means that the option keeps its default even when the settings file holds an entry under
  // its name.
  bool persistent = true;
};

// The current value of a row's option, read through the owner's getters.
std::variant<int64_t, double, std::string> ValueOf(const IPropertiesOwner& o, bool pref,
                                                   const Row& r) {
  // The row's expected type picks the getter, so CheckRows compares the item's real type code
  // first. Doubles are read from the preferences whatever pref says; the settings rows hold no
  // kDouble, and one added there would need a branch of its own.
  switch (r.type) {
    case Type::kBool: return int64_t{pref ? o.GetPrefBool(r.id) : o.GetSettingBool(r.id)};
    case Type::kInt: return int64_t{pref ? o.GetPrefInt(r.id) : o.GetSettingInt(r.id)};
    case Type::kDword: return int64_t{pref ? o.GetPrefDword(r.id) : o.GetSettingDword(r.id)};
    case Type::kDouble: return o.GetPrefDouble(r.id);
    case Type::kString: return pref ? o.GetPrefString(r.id) : o.GetSettingString(r.id);
    // Types without a branch, such as kFont and kCommand, give a number that no row expects, so a
    // row of such a type fails instead of passing unnoticed.
    default: return int64_t{-999};
  }
}

// A value other than the row's default, to store in a settings file.
void StoreOther(nv::CProfileStore& store, const Row& r) {
  // The name must be formed just as the owner forms it when it loads, or the stored value would
  // never be found and every persistent row would fail.
  const std::string name = nv::OptionProfileName(r.id);
  // The value only has to differ from the default. A bool is flipped, since 1234 could read as the
  // same true that is the default. The fixed values work because no row has "stored", 1234 or 4321
  // as its default; a new row with one of these would break the persistence check.
  if (r.type == Type::kString)
    store.WriteProfileString("Settings", name, "stored");
  else if (r.type == Type::kBool)
    store.WriteProfileInt("Settings", name, std::get<int64_t>(r.value) ? 0 : 1);
  else if (r.type == Type::kDouble)
    store.WriteProfileInt("Settings", name, 1234);
  else
    store.WriteProfileInt("Settings", name, 4321);
}

// Gives each test its own scratch directory and a profile store on a file in it, so values stored
// by one test can't turn up as loaded values in the next.
class OptionTableTest : public nv::test::ScratchDirTest {
 protected:
  OptionTableTest() : ScratchDirTest("option_tables", nv::test::ScratchDir::kLeaveAbsent) {}

  // Registers the rows' tables twice: on the empty file every option has its
  // default; on a file holding other values the persistent ones take them.
  template <class Define>
  void CheckRows(const std::vector<Row>& rows, bool pref, Define define) {
    {
      // This owner lives only inside the block. It is gone before StoreOther writes, so the second
      // pass can't pick up values it held.
      IPropertiesOwner owner(store_);
      define(owner);
      // Settings and preferences are separate sets of one owner, and a set exists only once its
      // table has been defined. The null check has to come before FindItem.
      const TPropertySet* set = pref ? owner.GetPrefSet() : owner.GetSettingSet();
      ASSERT_NE(set, nullptr);
      for (const Row& r : rows) {
        // All rows fail on the same source lines, so the trace with the option id is what tells
        // them apart in a failure message.
        SCOPED_TRACE(r.id);
        const CPropertyItem* item = set->FindItem(r.id);
        // A missing option ends CheckRows here, because the next line would dereference null. The
        // second pass is then skipped as well.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetTypeCode(), r.type);
        EXPECT_EQ(ValueOf(owner, pref, r), r.value);
      }
    }
    // Non-persistent rows get an entry too. Without one, their unchanged value in the second pass
    // would prove nothing.
    for (const Row& r : rows) StoreOther(store_, r);
    IPropertiesOwner owner(store_);
    define(owner);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.id);
      // One comparison covers both cases. Option 1027 has default 25 and 4321 in the file, so it
      // must now differ from 25. Option 520 has default 0 and 1 in the file, yet must still read
      // 0. The check shows that a value moved, not that it equals what was stored.
      EXPECT_EQ(ValueOf(owner, pref, r) != r.value, r.persistent);
    }
  }

  // Built after the base class, whose dir_ it uses. Owners in the tests refer to this one store,
  // so a second owner sees what an earlier one wrote.
  nv::CProfileStore store_{dir_ / "Notevander.conf"};
};

// Pages come in the order of their index, and their label ids are turned into text, so the
// expected lists show both order and wording.
std::vector<std::string> PageNames(const TPropertySet& set) {
  std::vector<std::string> names;
  for (const auto& [index, page] : set.GetPages())
    names.push_back(nv::LoadResString(page->labelId));
  return names;
}

// Gives one inner list per page, in page order. Only label ids are kept; the key of a group within
// its page is dropped, so a changed key goes unnoticed here as long as the order stays the same.
std::vector<std::vector<uint32_t>> GroupLabels(const TPropertySet& set) {
  std::vector<std::vector<uint32_t>> labels;
  for (const auto& [index, page] : set.GetPages()) {
    // Added before the groups are walked, so a page without groups still gets an empty list and
    // later pages keep their position.
    labels.emplace_back();
    for (const auto& [g, group] : page->groups) labels.back().push_back(group->labelId);
  }
  return labels;
}

// A choice list holds all its entries in texts, while a label or button has its caption in
// texts[0].
std::vector<std::string> Texts(const TPropertyControl& c) {
  return c.texts;
}

// ---------------------------------------------------------------------------
// Program settings

TEST_F(OptionTableTest, ProgramSettingsHaveTheirTypesDefaultsAndPersistence) {
  // A selection of the 246 settings. Ids from 1301 on are the keyboard map, one per note: 1336 is
  // note 35, 1347 is note 46 and 1428 is note 127. Options 520 and 521 are the two that must
  // ignore the settings file.
  const std::vector<Row> rows = {
      {144, Type::kInt, 0},          {147, Type::kString, ""},      {160, Type::kDword, 0},
      {176, Type::kDword, 0x400100}, {96, Type::kBool, 1},          {230, Type::kInt, 4},
      {210, Type::kInt, -15},        {196, Type::kDword, 0xCC0020}, {208, Type::kDword, 406},
      {513, Type::kInt, 6},          {525, Type::kInt, 1},          {520, Type::kBool, 0, false},
      {521, Type::kBool, 0, false},  {529, Type::kBool, 0},         {1027, Type::kInt, 25},
      {1030, Type::kInt, 5},         {1031, Type::kInt, 0},  // dynamic velocities, kinds 0 to 15
      {1034, Type::kInt, 45},        {1042, Type::kInt, 110},       {1044, Type::kInt, 35},
      {1046, Type::kInt, 80},        {1051, Type::kInt, 100},       {1052, Type::kInt, 35},
      {1053, Type::kInt, 30},  // tempo words, 30 x (k + 1)
      {1056, Type::kInt, 120},       {1060, Type::kInt, 240},       {1067, Type::kInt, 0},
      {1062, Type::kInt, 32},        {1068, Type::kInt, 50},        {1283, Type::kInt, 1},
      {1301, Type::kDword, 0},                                    // the keyboard map
      {1336, Type::kDword, 'Z'},     {1347, Type::kDword, 0xBC},  // ','
      {1382, Type::kDword, 'K'},     {1428, Type::kDword, 0},       {1429, Type::kBool, 1},
      {1436, Type::kInt, 120},       {1439, Type::kInt, 9},         {1441, Type::kInt, 2},
      {1444, Type::kBool, 0},        {784, Type::kInt, 4},          {789, Type::kInt, 0},
      {1536, Type::kInt, 0},         {1537, Type::kInt, 0},         {264, Type::kInt, 0},
      {265, Type::kString, ""},      {269, Type::kString, ""},      {1538, Type::kString, ""},
  };
  CheckRows(rows, false, [](IPropertiesOwner& o) { RegisterProgramOptions(o); });
}

TEST_F(OptionTableTest, ProgramSettingsCountAndTheKeyboardMapRun) {
  IPropertiesOwner owner(store_);
  RegisterProgramOptions(owner);
  const TPropertySet& set = *owner.GetSettingSet();
  // The 128 keyboard entries are part of this total. An option added to the table changes the
  // number even if no row above names it.
  EXPECT_EQ(set.GetItems().size(), 246u);
  EXPECT_TRUE(set.GetPages().empty());
  int keys = 0;
  for (int32_t id = 1301; id <= 1428; ++id) {
    ASSERT_NE(set.FindItem(id), nullptr) << id;
    // Counts the notes that have a key by adding the comparison's 0 or 1. The existence check
    // comes first so that a gap in the run is reported with its id.
    keys += owner.GetSettingDword(id) != 0;
  }
  // Fifteen of these are the letters listed below. The sixteenth is the comma key 0xBC on note 46,
  // id 1347, which the rows of the previous test cover.
  EXPECT_EQ(keys, 16);
  const std::pair<int, char> drumKeys[] = {{35, 'Z'}, {36, 'X'}, {38, 'C'}, {40, 'V'}, {41, 'A'},
                                           {42, 'N'}, {44, 'M'}, {45, 'S'}, {48, 'D'}, {49, 'J'},
                                           {51, 'H'}, {54, 'B'}, {63, 'G'}, {64, 'F'}, {81, 'K'}};
  // The option id is 1301 plus the note number, so note 35 is looked up as 1336 and must give 'Z'.
  for (const auto& [note, key] : drumKeys)
    EXPECT_EQ(owner.GetSettingDword(1301 + note), static_cast<uint32_t>(key)) << note;
  EXPECT_EQ(owner.GetPrefSet(), nullptr);  // settings make no preference set
}

TEST_F(OptionTableTest, SettingsAreStoredUnderTheirHexadecimalNames) {
  {
    // One owner takes both tables here, settings and preferences, and both end up in the same
    // "Settings" section. Their ids must therefore not overlap, or two options would share an
    // entry.
    IPropertiesOwner owner(store_);
    RegisterProgramOptions(owner);
    DefineProgramPreferencesTree(owner);
    owner.SetSettingInt(1537, 7);
    owner.SetPrefDword(1552, RGB(9, 9, 9));
    owner.SetPrefBool(8249, false);
  }
  // The entry name is the id in hexadecimal without a prefix: 1537 is 601, 1552 is 610 and 8249 is
  // 2039. The fallback passed to each call differs from the expected value, so a missing entry
  // fails too.
  EXPECT_EQ(store_.GetProfileInt("Settings", "601", 0), 7);
  EXPECT_EQ(store_.GetProfileInt("Settings", "610", 0), static_cast<int>(RGB(9, 9, 9)));
  EXPECT_EQ(store_.GetProfileInt("Settings", "2039", 1), 0);
  // A new owner on the same store has to load the values when its tables are defined. All three
  // differ from their defaults of 0, 0 and true, so defaults can't pass for loaded values.
  IPropertiesOwner again(store_);
  RegisterProgramOptions(again);
  DefineProgramPreferencesTree(again);
  EXPECT_EQ(again.GetSettingInt(1537), 7);
  EXPECT_EQ(again.GetPrefDword(1552), RGB(9, 9, 9));
  EXPECT_FALSE(again.GetPrefBool(8249));
}

// ---------------------------------------------------------------------------
// Program preferences

TEST_F(OptionTableTest, ProgramPreferencesHaveTheirTypesDefaultsAndPersistence) {
  // A selection of the 68 preferences, all of them persistent. The autosave defaults are here:
  // rule 112 is 2, first of both, with 116 at 10 minutes and 118 at 30 steps.
  const std::vector<Row> rows = {
      {64, Type::kBool, 1},
      {66, Type::kBool, 0},
      {67, Type::kBool, 1},
      {8249, Type::kBool, 1},
      {8250, Type::kBool, 1},
      {530, Type::kBool, 1},
      {50, Type::kInt, 0},
      {51, Type::kInt, 0},
      {48, Type::kInt, 0},
      {49, Type::kDouble, 4.3},
      {1552, Type::kDword, 0},
      {1553, Type::kDword, RGB(255, 170, 255)},
      {1569, Type::kDword, RGB(128, 128, 128)},
      {1568, Type::kDword, RGB(215, 237, 249)},
      {1567, Type::kDword, RGB(57, 214, 255)},
      {1561, Type::kDword, RGB(255, 255, 192)},
      {1284, Type::kDword, 0},
      {1291, Type::kDword, RGB(255, 128, 0)},
      {1299, Type::kDword, RGB(192, 192, 192)},
      {1446, Type::kDword, RGB(255, 0, 128)},
      {1453, Type::kInt, 0},
      {1448, Type::kBool, 0},
      {1449, Type::kInt, 0},
      {1452, Type::kInt, 2},
      {112, Type::kInt, 2},
      {116, Type::kInt, 10},
      {118, Type::kInt, 30},
      {769, Type::kInt, 0},
      {770, Type::kBool, 1},
      {1063, Type::kBool, 1},
      {1442, Type::kInt, 1},
      {1443, Type::kBool, 1},
      {81, Type::kBool, 1},
      {1792, Type::kBool, 0},
      {1794, Type::kBool, 1},
      {1795, Type::kBool, 0},
  };
  CheckRows(rows, true, [](IPropertiesOwner& o) { DefineProgramPreferencesTree(o); });
}

TEST_F(OptionTableTest, ProgramPreferenceTreeHasItsPagesAndGroupsInOrder) {
  IPropertiesOwner owner(store_);
  DefineProgramPreferencesTree(owner);
  const TPropertySet& set = *owner.GetPrefSet();
  EXPECT_EQ(set.GetTitle(), "Program Preferences");
  // The total guards the options that have no row in the test above.
  EXPECT_EQ(set.GetItems().size(), 68u);
  EXPECT_EQ(PageNames(set),
            (std::vector<std::string>{"User Interface", "Page Type", "Units & zoom",
                                      "Color settings", "Midi channel colors", "Karaoke settings",
                                      "Autosave", "Notifications", "Music XML"}));
  EXPECT_EQ(GroupLabels(set), (std::vector<std::vector<uint32_t>>{{51003, 52029, 52035, 54050},
                                                                  {50029},
                                                                  {51000, 51001},
                                                                  {51002},
                                                                  {51005},
                                                                  {51008, 51012},
                                                                  {50021},
                                                                  {51004, 50003, 50007, 50027},
                                                                  {50031}}));
  // The numbers given to at() are keys, and at() throws if one is missing.
  const TPropertyGroup& recognition = *set.GetPages().at(0)->groups.at(3);
  EXPECT_EQ(recognition.rect, CRect(0, 200, 500, 290));
  std::vector<int32_t> ids;
  // Items of a group come in ascending id order, so 530 stands before 8249.
  for (const auto& [id, item] : recognition.items) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<int32_t>{530, 8249, 8250}));
  // Group keys need not be consecutive: this page has four groups, yet one has key 15. Code that
  // counts groups from 0 would miss it.
  EXPECT_EQ(set.GetPages().at(7)->groups.at(15)->rect, CRect(0, 280, 500, 330));
}

TEST_F(OptionTableTest, ProgramPreferenceControlsAreBoundAsTheTableSays) {
  IPropertiesOwner owner(store_);
  DefineProgramPreferencesTree(owner);
  const TPropertySet& set = *owner.GetPrefSet();

  // The autosave rule: four radio buttons, ids item id + value.
  const auto& rule = set.FindItem(112)->GetControls();
  // The size must be right before the loop indexes four buttons.
  ASSERT_EQ(rule.size(), 4u);
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(rule[v].kind, Kind::kRadioButton);
    EXPECT_EQ(rule[v].radioValue, v);
    // Each button's id is the option's id plus the value it stands for, so the default rule 2
    // belongs to button 114. The rule thus takes up ids 112 to 115, and the next option starts at
    // 116.
    EXPECT_EQ(rule[v].controlId, 112 + v);
    EXPECT_EQ(rule[v].pageIndex, 6);
  }
  EXPECT_EQ(rule[0].texts[0], "Every");
  EXPECT_EQ(rule[1].texts[0], "Every");
  EXPECT_EQ(rule[3].texts[0], "Never");
  EXPECT_EQ(set.FindItem(112)->GetEditKind(), 4);

  // Minutes: an edit with its spin (116, 117), then its unit label.
  const auto& minutes = set.FindItem(116)->GetControls();
  ASSERT_EQ(minutes.size(), 2u);
  EXPECT_EQ(minutes[0].kind, Kind::kNumericEdit);
  EXPECT_TRUE(minutes[0].HasSpin());
  EXPECT_EQ(minutes[0].controlId, 116);
  // The spin uses the id directly after its edit, which makes 117 unavailable to any other option
  // or control; the steps option follows at 118.
  EXPECT_EQ(minutes[0].SpinControlId(), 117);
  EXPECT_EQ(minutes[0].minimum, 1);
  EXPECT_EQ(minutes[0].maximum, 100);
  EXPECT_EQ(minutes[0].rect, CRect(55, -3, 120, 18));
  // Plain labels have control id 0, so several of them can share it and none can be looked up by
  // id.
  EXPECT_EQ(minutes[1].controlId, 0);
  EXPECT_EQ(Texts(minutes[1]), (std::vector<std::string>{"mins"}));

  // Zoom calibration: a black bar to measure, the explanation, a plain edit.
  const auto& zoom = set.FindItem(49)->GetControls();
  ASSERT_EQ(zoom.size(), 3u);
  // A companion control takes the option's id plus 0x4000, here 49 + 16384 = 16433. That lies
  // above the option ids in these tables, of which the document's 8321 is the highest checked.
  EXPECT_EQ(zoom[0].controlId, 49 + 0x4000);
  EXPECT_EQ(zoom[0].fillFlag, 1);
  EXPECT_EQ(zoom[0].fillColour, RGB(0, 0, 0));
  EXPECT_EQ(zoom[0].rect, CRect(20, 0, 460, 3));
  // A find result of 0 means that the text starts with these words. The next check pins the place
  // of the line break without repeating the whole explanation.
  EXPECT_EQ(zoom[1].texts[0].find("Please measure the line above"), 0u);
  EXPECT_NE(zoom[1].texts[0].find("below.\nThis will"), std::string::npos);
  EXPECT_EQ(zoom[2].controlId, 49);
  EXPECT_FALSE(zoom[2].HasSpin());
  EXPECT_EQ(set.FindItem(49)->GetEditKind(), 6);

  // A colour: label, "Change" button, swatch.
  const auto& colour = set.FindItem(1552)->GetControls();
  ASSERT_EQ(colour.size(), 3u);
  EXPECT_EQ(colour[0].controlId, 0);
  EXPECT_EQ(colour[0].texts[0], "Default color");
  EXPECT_EQ(colour[1].kind, Kind::kPushButton);
  // The button carries the plain option id and the swatch the offset one, 1552 + 16384 = 17936, so
  // the two can be told apart although both belong to the same item.
  EXPECT_EQ(colour[1].controlId, 1552);
  EXPECT_EQ(colour[1].texts[0], "Change");
  EXPECT_EQ(colour[2].kind, Kind::kStatic);
  EXPECT_EQ(colour[2].controlId, 1552 + 0x4000);
  EXPECT_EQ(colour[2].rect, CRect(206, 0, 233, 20));
  EXPECT_EQ(set.FindItem(1552)->GetEditKind(), 2);

  // MIDI channel labels carry their number in two places.
  EXPECT_EQ(set.FindItem(1284)->GetControls()[0].texts[0], "Channel  1");
  // Sixteen consecutive ids serve the channels, so channel n is option 1283 + n and channel 16 is
  // 1299.
  EXPECT_EQ(set.FindItem(1299)->GetControls()[0].texts[0], "Channel 16");
  EXPECT_EQ(set.FindItem(1299)->GetControls()[2].rect, CRect(451, 196, 480, 216));

  // A list of string ids keeps its order and is not sorted.
  const auto& pageType = set.FindItem(50)->GetControls();
  ASSERT_EQ(pageType.size(), 2u);
  EXPECT_EQ(pageType[0].kind, Kind::kChoiceList);
  // This flag asks the list to sort its entries. It is false here and true for the font faces of
  // option 8256.
  EXPECT_FALSE(pageType[0].flag);
  EXPECT_EQ(Texts(pageType[0]),
            (std::vector<std::string>{"Letter (8.5 x 11 in.)", "A4 (210 x 297 mm)",
                                      "Legal (8.5 x 14 in.)"}));
  EXPECT_EQ(pageType[1].texts[0], "Default page type");

  const auto& scroll = set.FindItem(1449)->GetControls();
  ASSERT_EQ(scroll.size(), 2u);
  // Follows the same scheme as the autosave rule: option id 1449 plus 1 gives 1450.
  EXPECT_EQ(scroll[1].controlId, 1450);
  EXPECT_EQ(scroll[1].texts[0], "Scroll ball");
}

// ---------------------------------------------------------------------------
// Document preferences

TEST_F(OptionTableTest, DocumentPreferencesHaveTheirDefaultsAndNeverLoadFromTheSettingsFile) {
  // Every row is marked false: the settings file gets an entry for each, and the second pass must
  // still read the defaults. The chord font 8192 and the command 8292 have no row because ValueOf
  // can't read their types; they are checked in the tree test below.
  const std::vector<Row> rows = {
      {8193, Type::kDword, 0, false},
      {8194, Type::kInt, 0, false},
      {8195, Type::kInt, 2, false},
      {8196, Type::kBool, 1, false},
      {8208, Type::kInt, 0, false},
      {8224, Type::kInt, 0, false},
      {8225, Type::kBool, 1, false},
      {8240, Type::kInt, 1, false},
      {8241, Type::kBool, 1, false},
      {8242, Type::kInt, 1, false},
      {8243, Type::kInt, 2, false},
      {8244, Type::kInt, 2, false},
      {8245, Type::kInt, 2, false},
      {8246, Type::kInt, 1, false},
      {8247, Type::kInt, 0, false},
      {8248, Type::kInt, 0, false},
      {8251, Type::kBool, 1, false},
      {8252, Type::kBool, 1, false},
      {8256, Type::kString, "Times New Roman", false},
      {8257, Type::kBool, 1, false},
      {8258, Type::kBool, 1, false},
      {8259, Type::kBool, 0, false},
      {8260, Type::kInt, 175, false},
      {8266, Type::kInt, 100, false},
      {8272, Type::kInt, 125, false},
      {8280, Type::kString, "Times New Roman", false},
      {8286, Type::kString, "Times New Roman", false},
      {8287, Type::kBool, 0, false},
      {8288, Type::kBool, 1, false},
      {8290, Type::kInt, 100, false},
      {8320, Type::kInt, 1, false},
      {8321, Type::kInt, 0, false},
  };
  CheckRows(rows, true, [](IPropertiesOwner& o) { DefineDocumentPreferencesTree(o, {}); });
}

TEST_F(OptionTableTest, DocumentPreferenceTreeHasItsPagesGroupsAndItems) {
  IPropertiesOwner owner(store_);
  // The face list is deliberately out of order and holds a duplicate, to show further down that
  // the names are passed on just as given.
  DefineDocumentPreferencesTree(owner, {"Zeta Sans", "Alpha", "Alpha"});
  const TPropertySet& set = *owner.GetPrefSet();
  EXPECT_EQ(set.GetTitle(), "Document Preferences");
  EXPECT_EQ(PageNames(set),
            (std::vector<std::string>{"Text symbols", "Systems", "Score symbols", "Chord symbols",
                                      "Page numbers", "Playback"}));
  EXPECT_EQ(GroupLabels(set),
            (std::vector<std::vector<uint32_t>>{{54005},
                                                {53003, 53010, 54033, 54037, 54053},
                                                {54001, 54002, 54003},
                                                {53000},
                                                {54019},
                                                {53018, 61607}}));
  EXPECT_EQ(set.GetItems().size(), 52u);
  // No document option may leave the range 8192 to 8321. The 130 ids hold only 52 items, so gaps
  // are normal.
  for (const auto& [id, item] : set.GetItems()) {
    EXPECT_GE(id, 8192);
    EXPECT_LE(id, 8321);
  }
  // These ids lie within the range but belong to no document option. Two of them, 8249 and 8250,
  // are program preferences, so a lookup in the wrong set gives null.
  for (int32_t unused : {8197, 8207, 8209, 8226, 8239, 8249, 8250, 8253, 8255, 8261, 8291})
    EXPECT_EQ(set.FindItem(unused), nullptr) << unused;

  // The chord font defaults to the owner's default font.
  EXPECT_EQ(set.FindItem(8192)->GetTypeCode(), Type::kFont);
  EXPECT_EQ(owner.GetPrefFont(8192), owner.GetDefaultFont());
  const auto& font = set.FindItem(8192)->GetControls();
  ASSERT_EQ(font.size(), 2u);
  EXPECT_EQ(font[0].controlId, 8192);
  EXPECT_EQ(font[1].controlId, 8192 + 0x4000);

  // The text-symbol rows: font list of the given faces, sorted in the list.
  const auto& faceName = set.FindItem(8256)->GetControls();
  ASSERT_EQ(faceName.size(), 7u);  // row label, list, five column labels
  EXPECT_EQ(faceName[0].texts[0], "Multimeasure rests");
  EXPECT_EQ(faceName[0].rect, CRect(0, 30, 120, 50));
  // Neither sorted nor stripped of duplicates: the order is left to the list control, which the
  // flag below tells to sort.
  EXPECT_EQ(Texts(faceName[1]), (std::vector<std::string>{"Zeta Sans", "Alpha", "Alpha"}));
  EXPECT_TRUE(faceName[1].flag);
  EXPECT_EQ(faceName[1].rect, CRect(120, 30, 280, 230));
  EXPECT_EQ(faceName[6].texts[0], "Size (in %)");
  // The rows of this table are six ids and 30 units apart. Row 0 starts at id 8256 with top 30;
  // row 5 starts at 8256 + 5 x 6 = 8286 with top 30 + 5 x 30 = 180. The sixth id of a row stays
  // free, as 8261 and 8291 above show.
  EXPECT_EQ(set.FindItem(8286)->GetControls()[1].rect, CRect(120, 180, 280, 350));
  const auto& bold = set.FindItem(8287)->GetControls();
  ASSERT_EQ(bold.size(), 1u);
  // The text is empty because the column labels belong to the controls of 8256 in the first row.
  EXPECT_EQ(bold[0].texts[0], "");
  EXPECT_EQ(bold[0].rect, CRect(290, 180, 330, 200));
  const auto& size = set.FindItem(8290)->GetControls()[0];
  EXPECT_TRUE(size.HasSpin());
  EXPECT_EQ(size.minimum, 10);
  EXPECT_EQ(size.maximum, 300);

  // The "Text styles" button sends its command.
  const auto* styles = set.FindItem(8292);
  // The type must be confirmed before the static_cast below, which does no check of its own.
  ASSERT_EQ(styles->GetTypeCode(), Type::kCommand);
  EXPECT_EQ(static_cast<const CPropertyItem_command*>(styles)->GetCommand(), 33212);
  EXPECT_EQ(styles->GetEditKind(), 2);
  EXPECT_EQ(styles->GetControls()[0].texts[0], "Text styles");
  EXPECT_EQ(styles->GetControls()[0].rect, CRect(330, 250, 490, 280));

  EXPECT_EQ(Texts(set.FindItem(8245)->GetControls()[0]),
            (std::vector<std::string>{"Left", "Right", "Middle", "Inside", "Outside"}));
  EXPECT_EQ(Texts(set.FindItem(8195)->GetControls()[0]),
            (std::vector<std::string>{"2", "1", "0", "-1", "-2", "-3", "-4", "-5", "-6"}));
  EXPECT_EQ(Texts(set.FindItem(8194)->GetControls()[0]),
            (std::vector<std::string>{"Chord name and fretboard", "Fretboard only",
                                      "Chord name only", "None"}));
}

// A document's options: its preference records, then an empty setting set.
TEST_F(OptionTableTest, DocumentOptionsSurviveSaveAndReopenAndResetToDefaults) {
  // Builds every owner in this test the same way, preferences first and then a setting set that
  // stays empty. The byte comparisons further down mean something only because all three owners
  // share this layout.
  auto makeDocument = [&](IPropertiesOwner& o) {
    o.SetProfileStore(&store_);
    DefineDocumentPreferencesTree(o, {});
    o.BeginSettingSet();
  };
  IPropertiesOwner fresh;
  makeDocument(fresh);
  CVazWriter defaults;
  fresh.WriteVaz(defaults);
  const auto& d = defaults.Bytes();
  // Without this, d.end() - 8 could point before the start of the buffer.
  ASSERT_GE(d.size(), 8u);
  EXPECT_EQ(std::vector<uint8_t>(d.end() - 8, d.end()), std::vector<uint8_t>(8, 0));

  IPropertiesOwner edited;
  makeDocument(edited);
  TPropertySet& set = *edited.GetPrefSet();
  LOGFONTA chordFont;
  chordFont.lfHeight = -17;
  chordFont.lfWeight = 700;
  chordFont.lfCharSet = 1;
  // Fills the face name to its full kFaceSize bytes with no terminating null among them, so saving
  // and reading must go by the length and not look for an end mark.
  std::memset(chordFont.lfFaceName, 'Q', LOGFONTA::kFaceSize);
  // These casts are unchecked and rely on the type of each id: 8193 dword, 8242 int, 8225 bool and
  // 8280 string, as the rows of the defaults test state. Each new value differs from its default,
  // so a value that was not saved shows up.
  static_cast<CPropertyItem_font*>(set.FindItem(8192))->SetValue(chordFont);
  static_cast<CPropertyItem_dword*>(set.FindItem(8193))->SetDword(RGB(1, 2, 3));
  static_cast<CPropertyItem_int*>(set.FindItem(8242))->SetValue(1000);
  static_cast<CPropertyItem_bool*>(set.FindItem(8225))->SetValue(false);
  // The name contains a two-byte UTF-8 character. The second hex escape ends before the t only
  // because t is no hex digit; a letter from a to f in that place would be taken into the escape.
  static_cast<CPropertyItem_string*>(set.FindItem(8280))->SetValue("Fl\xc3\xbbte Sans");
  CVazWriter saved;
  edited.WriteVaz(saved);

  IPropertiesOwner reopened;
  makeDocument(reopened);
  reopened.ResetToDefaults();
  CVazReader r(saved, nullptr);
  reopened.ReadVaz(r);
  EXPECT_FALSE(r.Failed());
  // Reading has to use up both sets exactly. Bytes left over would mean that writer and reader
  // disagree about the layout even if no error was raised.
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(reopened.GetPrefFont(8192), chordFont);
  EXPECT_EQ(reopened.GetPrefDword(8193), RGB(1, 2, 3));
  EXPECT_EQ(reopened.GetPrefInt(8242), 1000);
  EXPECT_FALSE(reopened.GetPrefBool(8225));
  EXPECT_EQ(reopened.GetPrefString(8280), "Fl\xc3\xbbte Sans");
  CVazWriter again;
  reopened.WriteVaz(again);
  // Writing the reopened options again must give the same bytes, which covers the options not
  // compared one by one above.
  EXPECT_EQ(again.Bytes(), saved.Bytes());

  // A new document: every value back to the table's defaults.
  reopened.ResetToDefaults();
  CVazWriter reset;
  reopened.WriteVaz(reset);
  // Compared with the bytes of the untouched owner, so any option that the reset leaves changed is
  // found, whether named in this test or not.
  EXPECT_EQ(reset.Bytes(), defaults.Bytes());
}

}  // namespace
