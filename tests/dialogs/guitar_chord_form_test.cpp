// The rules of the Guitar Chord dialog: the record shown for the chord's
// label, browsing by typed index, the control states, the scale option,
// and library edits that are written back on OK and Cancel alike.
#include "dialogs/guitar_chord_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "options/option_ids.h"
#include "support/guitar_chords.h"
#include "support/test_document.h"

namespace {

// The last argument lands in the record's base fret byte: 1 is base fret 1, and 0x81 is the same
// with the primary bit 0x80 set. The first string's value is what tells the variants of one label
// apart in these tests.
CGuitarChunkData ChordRecord(uint8_t root, const char* quality, uint16_t firstString,
                             uint8_t flags = 1) {
  return nv::test::GuitarChord(root, quality, {firstString}, flags);
}

class GuitarChordForm : public ::testing::Test {
 protected:
  GuitarChordForm() {
    // C (two variants, the second primary), Dmin, E.
    library.SetRecords({ChordRecord(1, "", 0x11), ChordRecord(1, "", 0x12, 0x81),
                        ChordRecord(2, "min", 0x13), ChordRecord(3, "", 0x14)});
  }
  // SaveIfChanged writes to the default path, so the file is removed after each test; otherwise
  // the check that an unchanged library writes nothing could find a file left by an earlier test.
  // Removing a file that does not exist is no error.
  ~GuitarChordForm() override { std::filesystem::remove(CGuchLibrary::GetDefaultPath()); }

  // The form works on the fixture's own library and document, not on copies: the tests read its
  // edits back through library and doc, and change library behind an open form.
  CGuitarChordForm Open(const CGuitarChunkData& chord) {
    return CGuitarChordForm(chord, 0, &doc, library);
  }

  nv::test::CTestDocument doc;
  CGuchLibrary library;
};

TEST_F(GuitarChordForm, OpensOnTheRecordOfTheChordAndShowsItsVariant) {
  struct Case {
    CGuitarChunkData chord;
    int32_t current;
    const char* variants;
    bool primaryEnabled, primary;
  };
  CGuitarChunkData noRoot;
  CGuitarChunkData noFrame = ChordRecord(1, "", 0);
  // With the frame byte at 0 the chord matches no record, although its label C has two.
  noFrame.stringsAndFrets = 0;
  // The variant text is the record's place among those with the same label, not in the library:
  // record 1 is the second of two C records, so "2/2". Marking as primary is offered where a label
  // has several variants, so the lone Dmin at "1/1" has it disabled.
  for (const Case& c :
       {Case{ChordRecord(1, "", 0x12, 0x81), 1, "2/2", true, true},
        Case{ChordRecord(2, "m", 0x13), 2, "1/1", false, false},  // "m" is "min"
        Case{ChordRecord(1, "", 0x15), -1, "0/0", false, false},  // a diagram unknown
        Case{noRoot, 0, "1/2", true, false},                      // the first record
        Case{noFrame, -1, "0/0", false, false}}) {
    const CGuitarChordForm form = Open(c.chord);
    EXPECT_EQ(form.GetCurrent(), c.current);
    EXPECT_EQ(form.VariantText(), c.variants);
    EXPECT_EQ(form.CanMarkPrimary(), c.primaryEnabled);
    EXPECT_EQ(form.IsPrimary(), c.primary);
    EXPECT_EQ(form.CanChangeOrDelete(), c.current >= 0);
    EXPECT_EQ(form.IndexRange(), "(1..4)");
  }
  // A chord without a root takes over the first record whole, not just its index.
  EXPECT_EQ(Open(noRoot).GetChord().GetChord(), library.GetAt(0));
}

TEST_F(GuitarChordForm, LabelChangesAndTypedIndexesShowRecords) {
  CGuitarChordForm form = Open(ChordRecord(1, "", 0x11));
  // A label without a record: no diagram, nothing to change or delete.
  form.SetLabel(5, 0, "min", "", "");
  EXPECT_EQ(form.GetCurrent(), -1);
  EXPECT_EQ(form.GetChord().GetChord().stringsAndFrets, 0);
  EXPECT_FALSE(form.CanChangeOrDelete());
  form.SetLabel(2, 0, "m", "", "");
  EXPECT_EQ(form.GetCurrent(), 2);
  // The label was given as "m", yet the diagram shown is that of the "min" record.
  EXPECT_EQ(form.GetChord().GetChord().strings[0], 0x13);
  // Typed indexes count from 1 and are kept to the library.
  struct Case {
    int32_t typed, current;
    bool rewritten;
  };
  // SetTypedIndex returns true when the typed number had to be corrected and the edit field needs
  // new text: 9999 becomes 4 (index 3) and 0 becomes 1 (index 0), while 1 and 4 stand as typed.
  for (const Case& c :
       {Case{9999, 3, true}, Case{1, 0, false}, Case{0, 0, true}, Case{4, 3, false}}) {
    EXPECT_EQ(form.SetTypedIndex(c.typed), c.rewritten) << c.typed;
    EXPECT_EQ(form.GetCurrent(), c.current) << c.typed;
    EXPECT_EQ(form.GetChord().GetChord(), library.GetAt(c.current));
  }
  // An empty library has no nearest index to fall back to, so the current index stays -1.
  CGuchLibrary empty;
  CGuitarChordForm none(ChordRecord(1, "", 0x11), 0, &doc, empty);
  none.SetTypedIndex(3);
  EXPECT_EQ(none.GetCurrent(), -1);
  EXPECT_FALSE(none.CanBrowse());
}

TEST_F(GuitarChordForm, ScaleSetsTheOptionAndTheChordWidth) {
  CGuitarChordForm form = Open(ChordRecord(1, "", 0x11));
  struct Case {
    int32_t scale, kept, option, width;
  };
  // Scales are kept within -6 to 2. The stored option counts down from the largest scale, as 2
  // minus the scale, and the width is 90 plus 5 per step: -6 gives option 8 and width 60, 2 gives
  // option 0 and width 100.
  for (const Case& c : {Case{-6, -6, 8, 60}, Case{2, 2, 0, 100}, Case{-9, -6, 8, 60},
                        Case{5, 2, 0, 100}, Case{0, 0, 2, 90}}) {
    EXPECT_EQ(form.SetScale(c.scale), c.kept);
    EXPECT_EQ(doc.GetPrefInt(nv::opt::kChordDiagramScale), c.option);
    EXPECT_EQ(form.GetChord().GetSize(), c.width);
    EXPECT_EQ(form.GetScale(), c.kept);
  }
}

TEST_F(GuitarChordForm, LibraryEditsAreKeptAndWrittenOnClosing) {
  CGuitarChordForm form = Open(ChordRecord(3, "", 0x14));
  // Having nothing to save counts as success, so true does not mean that a file was written.
  EXPECT_TRUE(form.SaveIfChanged());
  EXPECT_FALSE(std::filesystem::exists(CGuchLibrary::GetDefaultPath())) << "nothing changed";
  // Deleting the only E leaves no record for the label.
  form.DeleteCurrent();
  EXPECT_EQ(form.GetCurrent(), -1);
  EXPECT_EQ(library.GetSize(), 3);
  // A new diagram for E: the chord to add starts from the chord's label.
  const CGuitarChunkData toAdd = form.ChordToAdd();
  EXPECT_EQ(toAdd.root, 3);
  // The chord to add has a usable frame, although a label without a record shows none.
  EXPECT_EQ(toAdd.stringsAndFrets, 0x65);
  CGuitarChunkData sheet = toAdd;
  sheet.strings[2] = 0x12;
  // The test plays the edit sheet's part: the sheet puts the record into the library itself, and
  // Added then tells the form which chord came last and how many were added. The new record is
  // appended after the three left, so it is found at index 3.
  library.SetRecords([&] {
    auto records = library.GetRecords();
    records.push_back(sheet);
    return records;
  }());
  form.Added(sheet, 1);
  EXPECT_EQ(form.GetCurrent(), 3);
  EXPECT_EQ(form.GetChord().GetChord(), sheet);
  // Primary: the current record first among its label after reordering.
  form.SetLabel(1, 0, "", "", "");
  ASSERT_EQ(form.GetCurrent(), 0);
  form.SetPrimary(true);
  EXPECT_EQ(form.GetCurrent(), 0);
  EXPECT_TRUE(form.IsPrimary());
  // The record began as 0x81; clearing the primary bit leaves the bare base fret 1.
  EXPECT_EQ(library.GetAt(1).baseFret, 1) << "the other C is no longer primary";
  EXPECT_TRUE(form.IsLibraryChanged());
  std::string message;
  EXPECT_TRUE(form.SaveIfChanged(&message)) << message;
  // A successful save clears the changed mark.
  EXPECT_FALSE(form.IsLibraryChanged());
  CGuchLibrary saved;
  EXPECT_EQ(saved.ReadFile(CGuchLibrary::GetDefaultPath()), 4);
  EXPECT_EQ(saved.GetRecords(), library.GetRecords());
}

TEST_F(GuitarChordForm, SheetAdditionsAreKeptWhenItsLastChordIsNotInTheLibrary) {
  CGuitarChordForm form = Open(ChordRecord(3, "", 0x14));
  library.SetRecords([&] {
    auto records = library.GetRecords();
    records.push_back(ChordRecord(6, "", 0x11));
    return records;
  }());
  form.Added(ChordRecord(7, "", 0x11), 1);
  // The sheet's last chord cannot be found, so the form stays on E at index 3 instead of moving to
  // the appended record at index 4. The library still counts as changed, so closing will save the
  // addition.
  EXPECT_EQ(form.GetCurrent(), 3);
  EXPECT_TRUE(form.IsLibraryChanged());
}

TEST_F(GuitarChordForm, FileActionsShowTheFirstRecord) {
  struct Case {
    int32_t code;
    bool changed;
  };
  // Export and no action leave both the changed mark and the shown record alone. The other codes,
  // -1 included, mark the library changed and go back to record 0. Each code gets a new form,
  // since a mark set by one would carry over to the next.
  for (const Case& c :
       {Case{CGuitarChordForm::kExported, false}, Case{CGuitarChordForm::kNoFileAction, false},
        Case{CGuitarChordForm::kImported, true}, Case{CGuitarChordForm::kReset, true},
        Case{-1, true}}) {
    CGuitarChordForm form = Open(ChordRecord(3, "", 0x14));
    form.FileActionDone(c.code);
    EXPECT_EQ(form.IsLibraryChanged(), c.changed) << c.code;
    EXPECT_EQ(form.GetCurrent(), c.changed ? 0 : 3) << c.code;
  }
  library.SetRecords({});
  CGuitarChordForm cleared = Open(ChordRecord(3, "", 0x14));
  cleared.FileActionDone(CGuitarChordForm::kCleared);
  // With no first record to show, the form falls back to the plain label C.
  EXPECT_EQ(cleared.GetCurrent(), -1);
  EXPECT_EQ(cleared.GetChord().GetChord().root, 1) << "C";
}

}  // namespace
