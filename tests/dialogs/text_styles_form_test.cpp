#include "dialogs/text_styles_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

tagETextStyle Named(const std::string& name, COLORREF colour = 0) {
  tagETextStyle style;
  style.SetName(name);
  style.color = colour;
  return style;
}

// The five standard styles and `extra` more, named "S5", "S6", ...
CETextStyleMgr Table(int extra) {
  CETextStyleMgr table;  // the standard styles
  for (int i = 0; i < extra; ++i) table.Add(Named("S" + std::to_string(5 + i)));
  return table;
}

std::vector<std::string> Names(const CETextStyleMgr& table) {
  std::vector<std::string> names;
  for (int i = 0; i < table.GetSize(); ++i) names.push_back(table.GetAt(i).Name());
  return names;
}

TEST(TextStylesForm, EnablesDeleteAndSaveOnlyBeyondTheStandardStyles) {
  const CETextStyleMgr table = Table(2);
  ASSERT_EQ(table.GetSize(), 7);
  struct Case {
    int current;
    bool fixed;
    bool deleteOrSave, choose;
  };
  for (const Case& c : {Case{2, false, false, true}, Case{5, false, true, true},
                        Case{4, true, false, false}, Case{6, true, true, false}}) {
    CTextStylesForm form(table, c.current, c.fixed);
    EXPECT_EQ(form.CanDeleteOrSave(), c.deleteOrSave) << c.current;
    EXPECT_EQ(form.CanChooseStyle(), c.choose) << c.current;
  }
}

TEST(TextStylesForm, NewNamesDifferInMoreThanCase) {
  CTextStylesForm form(Table(1), 0, false);
  const std::string lyric = form.GetWorking().GetAt(1).Name();
  struct Case {
    std::string name;
    bool isNew;
  };
  const Case cases[] = {{"", false}, {lyric, false}, {"s5", false}, {"S5 ", true}, {"Fresh", true}};
  for (const Case& c : cases) EXPECT_EQ(form.IsNewName(c.name), c.isNew) << c.name;
}

TEST(TextStylesForm, AddsModifiesAndWritesBackInPlace) {
  CETextStyleMgr target = Table(1);
  CTextStylesForm form(target, 5, false);
  LOGFONTA font{};
  font.lfHeight = -30;
  const int added = form.AddStyle(std::string(80, 'n'), font, 0x0000FF);
  EXPECT_EQ(added, 6);
  EXPECT_EQ(form.GetCurrent(), 6);
  EXPECT_EQ(form.GetWorking().GetAt(6).Name(), std::string(63, 'n'));
  EXPECT_EQ(form.GetWorking().GetAt(6).color, 0x0000FFu);
  form.SetCurrent(5);
  form.ModifyStyle(font, 0x00FF00);
  EXPECT_EQ(form.GetWorking().GetAt(5).Name(), "S5");
  form.WriteBack(target);
  ASSERT_EQ(target.GetSize(), 7);
  EXPECT_EQ(target.GetAt(5).color, 0x00FF00u);
  EXPECT_EQ(target.GetAt(5).font.lfHeight, -30);

  // With a fixed style the new style is added but the current one stays.
  CTextStylesForm fixed(target, 3, true);
  fixed.AddStyle("Other", font, 0);
  EXPECT_EQ(fixed.GetCurrent(), 3);
}

TEST(TextStylesForm, DeletedStylesKeepTheirRecordsAndAreReported) {
  CETextStyleMgr target = Table(3);  // S5, S6, S7: eight styles
  CTextStylesForm form(target, 5, false);
  LOGFONTA font{};
  form.AddStyle("New", font, 0);      // working 8
  EXPECT_FALSE(form.DeleteStyle(2));  // standard
  EXPECT_TRUE(form.DeleteStyle(5));
  EXPECT_TRUE(form.DeleteStyle(5));  // S6, now at working index 5
  EXPECT_EQ(form.GetDeleted(), (std::vector<int>{5, 6}));
  EXPECT_EQ(form.GetWorking().GetAt(5).Name(), "S7");
  // The new style is not in the target: deleting it reports nothing.
  EXPECT_TRUE(form.DeleteStyle(6));
  EXPECT_EQ(form.GetDeleted(), (std::vector<int>{5, 6}));

  CETextStyleMgr written = target;
  form.WriteBack(written);
  EXPECT_EQ(written.GetSize(), 8);  // deleted records stay: texts keep their indexes
  EXPECT_EQ(Names(written), Names(target));
}

TEST(TextStylesForm, DeletingSelectsTheStyleAtTheSameListPosition) {
  CETextStyleMgr target;
  for (const char* name : {"b", "d", "c", "zz"}) target.Add(Named(name));
  CTextStylesForm form(target, 5, false);
  // List order by name: ..., b(5), c(7), d(6); deleting b selects c.
  ASSERT_TRUE(form.DeleteStyle(5));
  EXPECT_EQ(form.GetWorking().GetAt(form.GetCurrent()).Name(), "c");
  // Deleting the last item of the list selects the one before it.
  const std::vector<int> order = form.ListOrder();
  const int last = order.back();
  const int beforeLast = order[order.size() - 2];
  const std::string beforeLastName = form.GetWorking().GetAt(beforeLast).Name();
  ASSERT_TRUE(form.DeleteStyle(last));
  EXPECT_EQ(form.GetWorking().GetAt(form.GetCurrent()).Name(), beforeLastName);
}

TEST(TextStylesForm, ImportsOnlyStylesNotYetThere) {
  CTextStylesForm form(Table(1), 0, false);
  const tagETextStyle s5 = form.GetWorking().GetAt(5);
  EXPECT_EQ(form.ImportStyles({s5, Named("Imported", 7), Named("Imported", 7)}), 1);
  EXPECT_EQ(form.GetWorking().GetSize(), 7);
}

TEST(TextStyleLibraryChoice, ItemsNameTheirStyleByIndexNotByName) {
  // Names equal but for case, and a name that begins another: each item
  // takes exactly its own style.
  CETextStyleMgr library;
  library.RemoveAll();
  for (const char* name : {"Abc", "abc", "Ab", "Abcd"}) library.Add(Named(name));
  CTextStyleLibraryChoice choice(library);
  EXPECT_EQ(choice.Items(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Names([&] {
              CETextStyleMgr picked;
              picked.RemoveAll();
              for (const tagETextStyle& s : choice.Selected({1, 2})) picked.Add(s);
              return picked;
            }()),
            (std::vector<std::string>{"abc", "Ab"}));

  choice.Remove({1, 3});
  EXPECT_EQ(Names(library), (std::vector<std::string>{"Abc", "Ab"}));
  choice.Remove({0});
  EXPECT_EQ(Names(library), (std::vector<std::string>{"Ab"}));
  // Cancel puts the removed styles back, at the end, in removal order.
  choice.Cancel();
  EXPECT_EQ(Names(library), (std::vector<std::string>{"Ab", "abc", "Abcd", "Abc"}));
}

}  // namespace
