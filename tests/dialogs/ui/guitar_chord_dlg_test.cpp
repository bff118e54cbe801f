// The Guitar Chord dialog on screen, driven by control id: the record of
// the chord's label with its diagram, a label the library lacks, typed
// indexes and scales kept to their ranges, and library changes written
// back even on Cancel.
#include "dialogs/ui/guitar_chord_dlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "dialogs/ui/guitar_chord_library_dlg.h"
#include "options/option_ids.h"
#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/guitar_chords.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/test_document.h"

namespace {

using ChordDlg = CGuchMainDlg;

// Opens the Guitar Chord dialog and its library dialogs on a small library in memory and checks
// the controls, the returned codes and the library afterwards. Run() queues a function that works
// inside the open dialog and then ends it with OK or Cancel, while the lookup test uses WhenModal
// for the same purpose. The dialogs change the fixture's library by reference, so each test starts
// with a fresh fixture of four records: two variants of C, one D minor and one G. Whether the
// default file exists afterwards tells if the library was written back.
CGuitarChunkData DialogChord(uint8_t root, const char* quality, uint16_t firstString) {
  return nv::test::GuitarChord(root, quality, {firstString, 0x12, 0x22});
}

class GuitarChordDialog : public ::testing::Test {
 protected:
  GuitarChordDialog() {
    nv::test::QtApp<QApplication>();
    library.SetRecords({DialogChord(1, "", 0x11), DialogChord(1, "", 0x13),
                        DialogChord(2, "min", 0x13), DialogChord(5, "", 0x12)});
  }
  // A dialog that changed the library leaves the default file behind. Removing it matters because
  // the first test takes the file's absence as proof that nothing was written.
  ~GuitarChordDialog() override { std::filesystem::remove(CGuchLibrary::GetDefaultPath()); }

  int Run(const CGuitarChunkData& chord, const std::function<void(ChordDlg&)>& inside,
          bool ok = true) {
    ChordDlg dialog(chord, 0, &doc, library);
    // DoModal() blocks, so the work is queued first and runs once the dialog's event loop is
    // going. With the dialog as context object, the call is dropped if the dialog is destroyed
    // before it fires.
    QTimer::singleShot(0, &dialog, [&dialog, inside, ok] {
      inside(dialog);
      if (ok)
        static_cast<QDialog&>(dialog).accept();
      else
        static_cast<QDialog&>(dialog).reject();
    });
    return dialog.DoModal();
  }
  // The text of the label inside the diagram control: empty while a record is drawn, filled in
  // when the label has no record.
  static QString DiagramText(ChordDlg& dialog) {
    return dialog.GetDlgItem(ChordDlg::kDiagram)->findChild<QLabel*>()->text();
  }

  nv::test::CTestDocument doc;
  CGuchLibrary library;
};

TEST_F(GuitarChordDialog, ShowsTheRecordOfTheLabelAndItsDiagram) {
  EXPECT_EQ(Run(DialogChord(1, "", 0x13),
                [](ChordDlg& dialog) {
                  // The chord equals the second record. It is variant 2 of the 2 labelled C, and
                  // also number 2 of the 4 in the library; both numbers count from 1.
                  EXPECT_EQ(dialog.GetDlgItemText(ChordDlg::kVariants), "2/2");
                  EXPECT_EQ(dialog.GetDlgItemText(ChordDlg::kIndexEdit), "2");
                  EXPECT_EQ(dialog.GetDlgItemText(ChordDlg::kIndexLabel), "&Index (1..4)");
                  EXPECT_EQ(dialog.GetDlgItemText(ChordDlg::kPreview), "C");
                  EXPECT_TRUE(dialog.GetDlgItem(ChordDlg::kPrimary)->isEnabled());
                  EXPECT_TRUE(DiagramText(dialog).isEmpty());
                  const QImage& diagram = dialog.GetDiagram();
                  int dark = 0;
                  // Counts pixels darker than a grey of 100. Asking for more than 50 proves that
                  // something was drawn without tying the test to exact pixels.
                  for (int y = 0; y < diagram.height(); ++y)
                    for (int x = 0; x < diagram.width(); ++x)
                      dark += qGray(diagram.pixel(x, y)) < 100;
                  EXPECT_GT(dark, 50) << "the grid and the dots";
                  nv::test::SaveShot(dialog, "guitar_chord_dialog.png");
                  // A label without a record.
                  auto* root = dialog.GetDlgItemAs<QComboBox>(ChordDlg::kRoot);
                  // The root and bass lists: the letters, one under the other.
                  const auto items = [&](int id) {
                    QStringList texts;
                    auto* box = dialog.GetDlgItemAs<QComboBox>(id);
                    for (int i = 0; box && i < box->count(); ++i) texts << box->itemText(i);
                    return texts.join(",");
                  };
                  EXPECT_EQ(items(ChordDlg::kRoot), "C,D,E,F,G,A,B");
                  // The bass list starts with "none", so the same letter stands one index further
                  // down than in the root list.
                  EXPECT_EQ(items(ChordDlg::kBass), "none,C,D,E,F,G,A,B");
                  root->setCurrentIndex(5);
                  // Setting the index from code does not emit activated(), so the signal is sent
                  // by hand. Index 5 of the root list is A, which has no record; that is why
                  // Delete and Change go grey.
                  emit root->activated(5);
                  EXPECT_EQ(dialog.GetDlgItemText(ChordDlg::kPreview), "A");
                  EXPECT_FALSE(DiagramText(dialog).isEmpty());
                  EXPECT_FALSE(dialog.GetDlgItem(ChordDlg::kDelete)->isEnabled());
                  EXPECT_FALSE(dialog.GetDlgItem(ChordDlg::kChange)->isEnabled());
                  nv::test::SaveShot(dialog, "guitar_chord_dialog_no_entry.png");
                  // Typed indexes are kept to the library.
                  dialog.SetDlgItemText(ChordDlg::kIndexEdit, "9999");
                  // 9999 is cut to the last record. The form counts from 0 and the edit box from
                  // 1, so the same record is 3 here and "4" there, and its label is G.
                  EXPECT_EQ(dialog.GetForm().GetCurrent(), 3);
                  EXPECT_EQ(dialog.GetDlgItemText(ChordDlg::kIndexEdit), "4");
                  EXPECT_EQ(dialog.GetDlgItemText(ChordDlg::kPreview), "G");
                  // The scale: -6 to 2, the option and the chord's width with it.
                  dialog.SetDlgItemText(ChordDlg::kScaleEdit, "-9");
                  EXPECT_EQ(dialog.GetDlgItemText(ChordDlg::kScaleEdit), "-6");
                  EXPECT_EQ(dialog.GetForm().GetChord().GetSize(), 60);
                }),
            IDOK);
  // The option is not kept as the number shown in the box: a scale of -6 leaves 8 in the document.
  // It changes together with the chord's size of 60.
  EXPECT_EQ(doc.GetPrefInt(nv::opt::kChordDiagramScale), 8);
  EXPECT_FALSE(std::filesystem::exists(CGuchLibrary::GetDefaultPath()))
      << "the library did not change";
}

TEST_F(GuitarChordDialog, LibraryChangesAreWrittenOnCancel) {
  EXPECT_EQ(Run(
                DialogChord(2, "m", 0x13),
                [](ChordDlg& dialog) {
                  // The chord is spelled "m" and the record "min", yet the lookup finds record 2,
                  // so both spellings count as the same label.
                  EXPECT_EQ(dialog.GetForm().GetCurrent(), 2);
                  dialog.GetDlgItemAs<QPushButton>(ChordDlg::kDelete)->click();
                  EXPECT_EQ(dialog.GetForm().GetCurrent(), -1) << "the only D minor";
                },
                false),
            IDCANCEL);
  CGuchLibrary saved;
  // The file is read into a separate library, which proves that the deletion reached the disk and
  // not just the object in memory: 4 records less 1 leaves 3.
  EXPECT_EQ(saved.ReadFile(CGuchLibrary::GetDefaultPath()), 3);
}

// The lookup's dialog: the chord browsed to comes back only on OK.
TEST_F(GuitarChordDialog, LookupDialogGivesTheChosenRecord) {
  std::unique_ptr<CGuitarChordChunk> preview(CGuitarChordChunk::CreateStandalone());
  preview->SetChord(DialogChord(1, "", 0x11));
  preview->SetOptionOwner(&doc);
  // Cancel has to come first, because both rounds share the preview chunk. After the OK round it
  // holds the D minor record, and the Cancel check against the first C would no longer fit.
  for (const bool ok : {false, true}) {
    nv::test::WhenModal<ChordDlg>([ok](ChordDlg& dialog) {
      dialog.SetDlgItemText(ChordDlg::kIndexEdit, "3");
      if (ok)
        static_cast<QDialog&>(dialog).accept();
      else
        static_cast<QDialog&>(dialog).reject();
    });
    int32_t index = -1;
    EXPECT_EQ(RunGuitarChordLibraryDialog(*preview, library, index), ok);
    EXPECT_EQ(index, ok ? 2 : -1);
    EXPECT_EQ(preview->GetChord(), ok ? library.GetAt(2) : DialogChord(1, "", 0x11));
  }
}

// The library management dialog ends with the code of what it did; a
// failed import leaves the library and ends as if nothing was done.
TEST_F(GuitarChordDialog, LibraryManagementEndsWithItsCode) {
  const std::filesystem::path foreign =
      std::filesystem::path(NV_TEST_BINARY_DIR) / "guitar_chord_foreign.gcl";
  {
    // The inner block closes the stream, so the text is on disk before the import opens the file.
    std::ofstream out(foreign, std::ios::binary);
    out << "not a chord library";
  }
  std::vector<std::string> messages;
  // The handler collects the messages instead of showing boxes that would wait for a click. It
  // refers to the local vector, so the previous handler must be put back before the test returns.
  const MessageBoxHandler previous =
      SetMessageBoxHandler([&messages](const std::string& text, unsigned) {
        messages.push_back(text);
        return IDOK;
      });
  struct Case {
    int button;
    int code;
    int32_t records;
  };
  // The cases share one library, so their order counts: the failed import and the Cancel must both
  // still find 4 records before Clear All empties it.
  for (const Case& c : {Case{CGuchAdvancedDlg::kImport, 0, 4}, Case{IDCANCEL, 0, 4},
                        Case{CGuchAdvancedDlg::kClearAll, 4, 0}}) {
    CGuchAdvancedDlg dialog(library);
    // Supplies the path in place of a file picker, which would otherwise block the test.
    dialog.SetFileQuestion([&foreign](bool) { return foreign.string(); });
    QTimer::singleShot(0, &dialog, [&dialog, c] {
      nv::test::SaveShot(dialog, "guitar_chord_library_dialog.png");
      for (int picture = 1076; picture <= 1079; ++picture)
        EXPECT_FALSE(dialog.GetDlgItemAs<QLabel>(picture)->pixmap().isNull()) << picture;
      if (c.button == IDCANCEL)
        static_cast<QDialog&>(dialog).reject();
      else
        dialog.GetDlgItemAs<QPushButton>(c.button)->click();
    });
    EXPECT_EQ(dialog.DoModal(), c.code) << c.button;
    EXPECT_EQ(library.GetSize(), c.records) << c.button;
  }
  // One message over all three cases means that Cancel and Clear All raise no box here.
  EXPECT_EQ(messages.size(), 1u) << "the failed import";
  SetMessageBoxHandler(previous);
  std::filesystem::remove(foreign);
}

}  // namespace
