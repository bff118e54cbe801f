// The note box: keys from 127 down, each with its key as data, named by
// pitch or, for drums, under the drum scheme.
#include "dialogs/ui/note_name_combo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include "model/instrument_names.h"
#include "support/qt_app.h"

namespace {

TEST(NoteNameCombo, ListsTheKeysFromTheTopNamedByPitchOrDrum) {
  nv::test::QtApp<QApplication>();
  QComboBox box;
  box.addItem("old");
  struct Case {
    bool drums;
    int scheme;
    int key;
    const char* name;
  };
  for (const Case& c :
       {Case{false, 7, 127, "G-10"}, Case{false, 7, 60, "C-5"}, Case{true, 7, 35, "Acou Bass Drum"},
        Case{true, 7, 34, " - 35 - "}, Case{true, 10, 35, " - 36 - "}}) {
    FillNoteNameCombo(box, c.drums, c.scheme);
    ASSERT_EQ(box.count(), 128);
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.itemData(0).toInt(), 127);
    const int entry = 127 - c.key;
    EXPECT_EQ(box.itemData(entry).toInt(), c.key);
    EXPECT_EQ(box.itemText(entry).toStdString(), c.name) << c.key << " drums " << c.drums;
  }
}

}  // namespace
