// The Text style dialog and its library dialog on screen, driven by
// control id: which buttons a style allows, the example in the style's
// colour, adding a style until its name is new, deleting with the
// message, and saving to and importing from the library file.
#include "dialogs/ui/text_styles_dlg.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

// The negative lfHeight asks for a character height, not a cell height. A COLORREF holds red in
// its low byte, so 0x00FF00 is green and 0x0000FF is red.
tagETextStyle StyleNamed(const std::string& name, COLORREF colour = 0) {
  tagETextStyle style;
  style.SetName(name);
  style.font.lfHeight = -20;
  style.font.SetFaceName("Arial");
  style.color = colour;
  return style;
}

class TextStylesDialog : public nv::test::ScratchDirTest {
 protected:
  TextStylesDialog() : ScratchDirTest("text_styles_dialog") {
    nv::test::QtApp<QApplication>();
    table.Add(StyleNamed("Verse", 0x00FF00));
    table.Add(StyleNamed("Chorus"));
    // Only a yes/no question gets the test's answer, any other box is confirmed with OK. Each text
    // is kept in order, so a test can check both what was said and how often.
    previousHandler = SetMessageBoxHandler([this](const std::string& text, unsigned type) {
      messages.push_back(text);
      return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
    });
  }
  // The handler captures this, so it has to be taken out before the fixture is gone.
  ~TextStylesDialog() override { SetMessageBoxHandler(previousHandler); }

  std::filesystem::path Library() const { return dir_ / "styles.tsl"; }

  // Opens the dialog on the form, does `inside` while it shows, then OK.
  void Run(CTextStylesForm& form, const std::function<void(CTextStylesDlg&)>& inside) {
    // Each run builds a new dialog on the caller's form, so working styles and deletions carry
    // over from one run to the next through the form alone.
    CTextStylesDlg dialog(form, "Let's make music!", nullptr, Library());
    dialog.SetFontChooser(chooseFont);
    dialog.SetNameQuestion([this](std::string& name) {
      // An empty queue answers false, as a cancelled question does, so a dialog that asks too
      // often gets an end to its questions. Only questions that were given a name are counted.
      if (names.empty()) return false;
      name = names.front();
      names.erase(names.begin());
      ++asked;
      return true;
    });
    QTimer::singleShot(0, &dialog, [&dialog, inside] {
      // An ASSERT that fails in the test's steps leaves only that inner function. The accept below
      // still runs and closes the dialog.
      inside(dialog);
      static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
  }

  // QPushButton::click does nothing on a disabled button, so a click on a forbidden command has no
  // effect, just as for the user.
  static void Click(CDialog& dialog, int id) { dialog.GetDlgItemAs<QPushButton>(id)->click(); }
  static std::vector<std::string> Items(CDialog& dialog, int id) {
    std::vector<std::string> items;
    auto* list = dialog.GetDlgItemAs<QListWidget>(id);
    for (int row = 0; row < list->count(); ++row)
      items.push_back(list->item(row)->text().toStdString());
    return items;
  }
  // The comparison is exact, including case, and a text that is not in the list changes nothing.
  // Marking the item as well as making it current lets several calls build up a selection in a
  // list that allows more than one.
  static void SelectItem(CDialog& dialog, int id, const std::string& text) {
    auto* list = dialog.GetDlgItemAs<QListWidget>(id);
    for (int row = 0; row < list->count(); ++row)
      if (list->item(row)->text().toStdString() == text) {
        list->setCurrentRow(row);
        list->item(row)->setSelected(true);
      }
  }

  CETextStyleMgr table;  // the five standard styles, Verse (5), Chorus (6)
  std::vector<std::string> messages;
  MessageBoxHandler previousHandler;
  int answer = IDYES;
  std::vector<std::string> names;
  int asked = 0;
  // Stands in for the font dialog with a fixed height and red, two values no style of the fixture
  // has, so a new style carrying them must have got them here.
  CTextStylesDlg::FontChooser chooseFont = [](LOGFONTA& font, COLORREF& colour) {
    font.lfHeight = -30;
    colour = 0x0000FF;
    return true;
  };
};

TEST_F(TextStylesDialog, ButtonsFollowTheStyleAndTheExampleShowsItsColour) {
  // The form takes an index into the table, not a row of the list, which is sorted by name.
  CTextStylesForm form(table, 1, false);  // Lyric, blue
  Run(form, [](CTextStylesDlg& dialog) {
    EXPECT_FALSE(dialog.GetDlgItem(CTextStylesDlg::kDeleteStyle)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(CTextStylesDlg::kSaveStyle)->isEnabled());
    const QImage& example = dialog.GetExample();
    ASSERT_FALSE(example.isNull());
    // Edge smoothing mixes the text colour with the background, so only strongly blue pixels are
    // counted. Each comparison adds 0 or 1.
    int blue = 0, white = 0;
    for (int y = 0; y < example.height(); ++y)
      for (int x = 0; x < example.width(); ++x) {
        const QColor c = example.pixelColor(x, y);
        blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
        white += c == Qt::white;
      }
    EXPECT_GT(blue, 20) << "the sample in the style's colour";
    EXPECT_GT(white, example.width() * example.height() / 2) << "on white";
    nv::test::SaveShot(dialog, "text_style_dialog.png");
    // The names line up at the list's edge, in order of the shown names.
    EXPECT_EQ(Items(dialog, CTextStylesDlg::kStyleList),
              (std::vector<std::string>{"Chorus", "Composer", "Default", "Lyric", "Part names",
                                        "Title", "Verse"}));
    SelectItem(dialog, CTextStylesDlg::kStyleList, "Verse");
    EXPECT_TRUE(dialog.GetDlgItem(CTextStylesDlg::kDeleteStyle)->isEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(CTextStylesDlg::kSaveStyle)->isEnabled());
  });
  // Verse is the last of seven rows, row 6, but has index 5 in the table, so the selected row must
  // have been turned back into a table index.
  EXPECT_EQ(form.GetCurrent(), 5);
  // A fixed style: neither the list nor adding, nor deleting.
  CTextStylesForm fixed(table, 6, true);
  // Saving stays possible because it copies the style to the library and leaves the choice of
  // style alone.
  Run(fixed, [](CTextStylesDlg& dialog) {
    for (int id :
         {CTextStylesDlg::kStyleList, CTextStylesDlg::kAddStyle, CTextStylesDlg::kDeleteStyle})
      EXPECT_FALSE(dialog.GetDlgItem(id)->isEnabled()) << id;
    EXPECT_TRUE(dialog.GetDlgItem(CTextStylesDlg::kSaveStyle)->isEnabled());
  });
}

TEST_F(TextStylesDialog, AddAsksUntilTheNameIsNewAndDeleteWarns) {
  CTextStylesForm form(table, 5, false);
  // The empty name is refused, "lyric" clashes with the standard Lyric although the case differs,
  // and "Refrain" is new. That makes three questions for one click.
  names = {"", "lyric", "Refrain"};
  Run(form, [this](CTextStylesDlg& dialog) {
    Click(dialog, CTextStylesDlg::kAddStyle);
    EXPECT_EQ(asked, 3);
    auto* list = dialog.GetDlgItemAs<QListWidget>(CTextStylesDlg::kStyleList);
    EXPECT_EQ(list->currentItem()->text(), "Refrain");
    // A standard style cannot be deleted; another is, after the warning.
    SelectItem(dialog, CTextStylesDlg::kStyleList, "Lyric");
    // Lyric's delete button is disabled, so this click brings no message. That is why the list of
    // messages at the end holds the one about Chorus alone.
    Click(dialog, CTextStylesDlg::kDeleteStyle);
    SelectItem(dialog, CTextStylesDlg::kStyleList, "Chorus");
    Click(dialog, CTextStylesDlg::kDeleteStyle);
  });
  // Seven styles plus Refrain less Chorus leave seven. Refrain was added at index 7 and moved down
  // to 6 when Chorus, at 6, was taken out.
  ASSERT_EQ(form.GetWorking().GetSize(), 7);
  const tagETextStyle& added = form.GetWorking().GetAt(6);
  EXPECT_EQ(added.Name(), "Refrain");
  EXPECT_EQ(added.font.lfHeight, -30);
  EXPECT_EQ(added.color, 0x0000FFu);
  // The deleted style is recorded by its index in the original table, where 6 was Chorus, although
  // 6 now holds Refrain in the working copy.
  EXPECT_EQ(form.GetDeleted(), std::vector<int>{6});
  EXPECT_EQ(
      messages,
      std::vector<std::string>{
          "All texts associated with 'Chorus' style will be associated with default style.\n"});
}

TEST_F(TextStylesDialog, NameDialogGivesTheTypedName) {
  CTextStylesNewDlg dialog;
  QTimer::singleShot(0, &dialog, [&dialog] {
    dialog.SetDlgItemText(CTextStylesNewDlg::kNameEdit, "Refrain");
    nv::test::SaveShot(dialog, "text_style_name_dialog.png");
    static_cast<QDialog&>(dialog).accept();
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.m_name, "Refrain");
}

// The library keeps names that differ only in case: each list item stands
// for its own style.
TEST_F(TextStylesDialog, SavesToTheLibraryAndImportsTheChosenStylesByItem) {
  {
    // This object is gone before the dialog uses the same file, and a new one reads the file back
    // later, so the checks see what was really stored.
    CETextStyleLib library(Library());
    library.Add(StyleNamed("abc", 0x111111));
    library.Add(StyleNamed("Verse", 0x222222));
  }
  CTextStylesForm form(table, 5, false);
  // Verse is already in the library, so saving it asks first. After No the file stays as it was
  // and no report follows.
  answer = IDNO;
  Run(form, [](CTextStylesDlg& dialog) { Click(dialog, CTextStylesDlg::kSaveStyle); });
  answer = IDYES;
  Run(form, [](CTextStylesDlg& dialog) {
    SelectItem(dialog, CTextStylesDlg::kStyleList, "Chorus");
    // Chorus is new to the library and is saved without a question. Verse asks again and is now
    // replaced, so this run gives one question and two reports.
    Click(dialog, CTextStylesDlg::kSaveStyle);
    SelectItem(dialog, CTextStylesDlg::kStyleList, "Verse");
    Click(dialog, CTextStylesDlg::kSaveStyle);
  });
  {
    CETextStyleLib library(Library());
    ASSERT_EQ(library.GetSize(), 3);
    EXPECT_EQ(library.GetAt(1), table.GetAt(5)) << "replaced after Yes";
    EXPECT_EQ(library.GetAt(2).Name(), "Chorus");
    // Turns the third entry into a name that differs from "abc" only in case, with a colour of its
    // own to tell the two apart.
    library.SetAt(2, StyleNamed("Abc", 0x333333));
  }
  EXPECT_EQ(messages.size(), 4u);  // the question twice, the report twice
  // Import "abc" alone; then remove both and cancel: they come back at the end.
  nv::test::WhenModal<CTextStylesLibDialog>([](CTextStylesLibDialog& library) {
    EXPECT_EQ(Items(library, CTextStylesLibDialog::kStyleList),
              (std::vector<std::string>{"abc", "Abc", "Verse"}));
    nv::test::SaveShot(library, "text_style_library_dialog.png");
    SelectItem(library, CTextStylesLibDialog::kStyleList, "abc");
    static_cast<QDialog&>(library).accept();
  });
  // The handler for the library dialog is set up before this run, because the click opens that
  // dialog from inside the other one and waits for it to close.
  Run(form, [](CTextStylesDlg& dialog) { Click(dialog, CTextStylesDlg::kLoadStyles); });
  // The seven styles of the table are followed by the one import at index 7. Its colour is that of
  // "abc", not of "Abc", so the item was not looked up by a name compared without case.
  ASSERT_EQ(form.GetWorking().GetSize(), 8);
  EXPECT_EQ(form.GetWorking().GetAt(7).color, 0x111111u);
  nv::test::WhenModal<CTextStylesLibDialog>([](CTextStylesLibDialog& library) {
    // The items are picked in reverse order on purpose of the check below: both come back behind
    // Verse in library order, "abc" before "Abc".
    SelectItem(library, CTextStylesLibDialog::kStyleList, "Abc");
    SelectItem(library, CTextStylesLibDialog::kStyleList, "abc");
    Click(library, CTextStylesLibDialog::kRemove);
    EXPECT_EQ(Items(library, CTextStylesLibDialog::kStyleList), std::vector<std::string>{"Verse"});
    static_cast<QDialog&>(library).reject();
  });
  Run(form, [](CTextStylesDlg& dialog) { Click(dialog, CTextStylesDlg::kLoadStyles); });
  CETextStyleLib library(Library());
  ASSERT_EQ(library.GetSize(), 3);
  EXPECT_EQ(library.GetAt(0).Name(), "Verse");
  EXPECT_EQ(library.GetAt(1).Name(), "abc");
  EXPECT_EQ(library.GetAt(2).Name(), "Abc");
}

}  // namespace
