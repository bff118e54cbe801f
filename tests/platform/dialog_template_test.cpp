/*
 * Checks the parser for dialog templates, tab-separated text with a dialog line, a font line and
 * one line per control, and the loader that finds shipped templates by number. Inline texts pin
 * the parsed fields and the errors for malformed lines. The shipped templates are then tested for
 * expected sizes, captions and control ids, and the whole dialogs directory is scanned for flags
 * that ended up in the text field.
 */
#include "platform/dialog_template.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using nv::DialogControlKind;

TEST(DialogTemplate, ParsesTheHeaderFontAndControls) {
  nv::TDialogTemplate dialog;
  std::string error;
  ASSERT_TRUE(
      nv::ParseDialogTemplate("# a comment\r\n"
                              "dialog\t7\t100\t50\t Title\\tTab\n"
                              "font\t9\tSome Face\n"
                              "\n"
                              "defbutton\t1\t5\t30\t40\t14\tOK\n"
                              "ltext\t65535\t5\t5\t90\t16\tTwo\\nlines\tmultiline\n"
                              "radio\t10\t5\t20\t30\t10\tA\tgroup,disabled,hidden\n"
                              "progress\t11\t0\t0\t10\t10\n",
                              dialog, &error))
      << error;
  EXPECT_EQ(dialog.id, 7u);
  // The space before the title is kept, so fields are not trimmed, and the written \t becomes a
  // real tab.
  EXPECT_EQ(dialog.caption, " Title\tTab");
  EXPECT_EQ(dialog.fontPoints, 9);
  EXPECT_EQ(dialog.fontFace, "Some Face");
  EXPECT_EQ(dialog.size, CSize(100, 50));
  ASSERT_EQ(dialog.controls.size(), 4u);
  EXPECT_EQ(dialog.controls[0].kind, DialogControlKind::kDefaultButton);
  // The line gives left, top, width and height, while CRect takes edges: 5 + 40 = 45 and 30 + 14 =
  // 44.
  EXPECT_EQ(dialog.controls[0].rect, CRect(5, 30, 45, 44));
  EXPECT_EQ(dialog.controls[1].text, "Two\nlines");
  EXPECT_EQ(dialog.controls[1].flags, nv::kControlMultiline);
  // Flags are a comma-separated last field, combined as bits.
  EXPECT_EQ(dialog.controls[2].flags,
            nv::kControlGroup | nv::kControlDisabled | nv::kControlHidden);
  // The progress line ends after its height: text and flags may both be left out.
  EXPECT_EQ(dialog.controls[3].text, "");
  EXPECT_EQ(dialog.Find(10), &dialog.controls[2]);
  EXPECT_EQ(dialog.Find(99), nullptr);
}

TEST(DialogTemplate, RefusesMalformedTemplatesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Zero or negative sizes are refused, and a second dialog line gets the same message as a bad
  // one. A control before any dialog line is reported without a line number.
  const Case cases[] = {
      {"ltext\t1\t0\t0\t1\t1\n", "no dialog line"},
      {"dialog\t1\t10\t10\tA\ndialog\t2\t10\t10\tB\n", "line 2: expected one line dialog"},
      {"dialog\t1\t0\t10\tA\n", "line 1: expected one line dialog"},
      {"dialog\t1\t10\t10\tA\nfont\tx\tArial\n", "line 2: expected font"},
      {"dialog\t1\t10\t10\tA\nslider\t1\t0\t0\t1\t1\n", "line 2: unknown item \"slider\""},
      {"dialog\t1\t10\t10\tA\nltext\t1\t0\t0\t1\n", "line 2: expected <kind>"},
      {"dialog\t1\t10\t10\tA\nltext\t1\t0\t0\t-1\t1\n", "line 2: expected <kind>"},
      {"dialog\t1\t10\t10\tA\nltext\t1\t0\t0\t1\t1\tT\tbold\n", "line 2: unknown flag"},
  };
  for (const Case& c : cases) {
    nv::TDialogTemplate dialog;
    std::string error;
    EXPECT_FALSE(nv::ParseDialogTemplate(c.text, dialog, &error)) << c.text;
    // rfind from position 0 is a prefix test, so the cases need only the start of each message.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(DialogTemplate, TheShippedTemplatesHoldTheirControls) {
  struct Case {
    uint32_t id;
    CSize size;
    std::string caption;
    std::vector<int> controls;
  };
  // The control lists name ids that must be present and need not be complete; size and caption
  // must match exactly, leading space included.
  const Case cases[] = {
      {180, {186, 95}, "[Message Box Title]", {1, 2, 1024, 1088, 1089, 1040}},
      {309, {235, 114}, " Please Wait", {2, 2052, 2042, 2049, 2050, 2051}},
      {275, {380, 216}, "Automatic Drum Track", {1173, 2022, 2026, 2012, 2015, 2019, 1306, 2076}},
      {25005, {235, 97}, " Please Wait", {2, 2052, 2042, 2049, 2050, 2051, 2091, 2092, 2093, 2100}},
  };
  for (const Case& c : cases) {
    std::string error;
    const nv::TDialogTemplate* dialog = nv::LoadDialogTemplate(c.id, &error);
    ASSERT_NE(dialog, nullptr) << c.id << ": " << error;
    EXPECT_EQ(dialog->size, c.size);
    EXPECT_EQ(dialog->caption, c.caption);
    for (int id : c.controls) EXPECT_NE(dialog->Find(id), nullptr) << c.id << " control " << id;
  }
  std::string error;
  // A failed load must give both null and a reason.
  EXPECT_EQ(nv::LoadDialogTemplate(1, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// A flag written where the text belongs is taken as the control's text and
// the flag is lost (a scroll bar meant to be vertical came out horizontal).
TEST(DialogTemplate, NoShippedControlHasAFlagForItsText) {
  // These must be the words the parser takes as flags; a new flag is not covered until it is added
  // here.
  const std::set<std::string> flags = {"hidden",    "disabled", "group",
                                       "multiline", "smooth",   "vertical"};
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(NV_RESOURCE_DIR) / "dialogs")) {
    std::string error;
    const nv::TDialogTemplate* dialog = nv::LoadDialogTemplate(
        static_cast<uint32_t>(std::stoul(entry.path().stem().string())), &error);
    ASSERT_NE(dialog, nullptr) << entry.path() << ": " << error;
    // The text is compared whole and by case, so a caption that merely contains such a word, like
    // "hidden notes", passes.
    for (const nv::TDialogControl& control : dialog->controls)
      EXPECT_EQ(flags.count(control.text), 0u)
          << entry.path().filename() << " control " << control.id;
  }
}

}  // namespace
