// The chord edit sheet's rules: the string and fret under the mouse, the
// marker and barre tools, the frame lists, Clear all, the diagram
// clipboard, and when a chord may be added to the library.
#include "dialogs/guitar_chord_sheet_form.h"

#include <gtest/gtest.h>

#include "support/guitar_chords.h"

namespace {

// Six strings 10 apart from x 10, five fret lines 10 apart from y 5.
class GuchDiagramEditing : public ::testing::Test {
 protected:
  GuchDiagramEditing() : chord(CGuitarChordChunk::CreateStandalone()), editor(*chord) {
    CGuitarChunkData data;
    data.stringsAndFrets = 0x65;
    data.baseFret = 1;
    chord->SetChord(data);
    editor.SetGrid({10, 20, 30, 40, 50, 60}, {5, 15, 25, 35, 45});
  }
  // The point in the middle of a string's fret space.
  static int32_t X(int32_t string) { return 10 + 10 * string; }
  static int32_t Y(int32_t fret) { return fret * 10; }
  uint16_t Value(int32_t string) const { return chord->GetChord().strings[string]; }

  std::unique_ptr<CGuitarChordChunk> chord;
  CGuchDiagramEditor editor;
};

TEST_F(GuchDiagramEditing, PointsMapToStringsAndFretsClampedToTheDiagram) {
  struct Case {
    int32_t x, y, string, fret;
  };
  const Case cases[] = {
      {10, 0, 0, 0},  {14, 4, 0, 0},    {15, 5, 1, 1},    {24, 14, 1, 1}, {25, 15, 2, 2},
      {59, 44, 5, 4}, {500, 500, 5, 4}, {-50, -50, 0, 0}, {60, 46, 5, 4},
  };
  for (const Case& c : cases) {
    const auto [string, fret] = editor.HitTest(c.x, c.y);
    EXPECT_EQ(string, c.string) << c.x;
    EXPECT_EQ(fret, c.fret) << c.y;
  }
}

TEST_F(GuchDiagramEditing, MarkersBarresAndTheRightButton) {
  chord->SetChord([&] {
    CGuitarChunkData data = chord->GetChord();
    data.strings[1] = 0x4f;  // bits 0-6 kept by a barre
    return data;
  }());
  // A barre from string 1 to string 4 at fret 2.
  editor.SelectTool(CGuchDiagramEditor::kBarreMarker);
  ASSERT_TRUE(editor.LeftDown(X(1), Y(2)));
  EXPECT_EQ(editor.GetCursor(), CGuchDiagramEditor::kBarreDrawingCursor);
  EXPECT_TRUE(editor.MouseMove(X(4), Y(3)));
  EXPECT_FALSE(editor.MouseMove(X(4), Y(1)));  // same end: no redraw
  EXPECT_FALSE(editor.MouseMove(X(0), Y(1)));  // left of the start: ignored
  EXPECT_TRUE(editor.LeftUp());
  EXPECT_EQ(Value(1), 0x4280 | 0x4f);
  EXPECT_EQ(editor.GetCursor(), CGuchDiagramEditor::kBarreMarker);
  // Released on its own start string: no barre is left.
  ASSERT_TRUE(editor.LeftDown(X(2), Y(3)));
  editor.MouseMove(X(4), Y(3));
  editor.MouseMove(X(2), Y(3));
  editor.LeftUp();
  EXPECT_EQ(Value(2), 0);

  // The mute tool on a fret places a string marker and becomes that tool;
  // above the nut it mutes.
  editor.SelectTool(CGuchDiagramEditor::kMuteMarker);
  ASSERT_TRUE(editor.LeftDown(X(0), Y(3)));
  EXPECT_EQ(Value(0), 0x13);
  EXPECT_EQ(editor.GetTool(), CGuchDiagramEditor::kStringMarker);
  editor.SelectTool(CGuchDiagramEditor::kMuteMarker);
  ASSERT_TRUE(editor.LeftDown(X(5), Y(0)));
  EXPECT_EQ(Value(5), 0x20);
  EXPECT_EQ(editor.GetTool(), CGuchDiagramEditor::kMuteMarker);
  // A marker keeps a barre; the right button clears both.
  editor.SelectTool(CGuchDiagramEditor::kStringMarker);
  ASSERT_TRUE(editor.LeftDown(X(1), Y(1)));
  EXPECT_EQ(Value(1), 0x4280 | 0x11);
  ASSERT_TRUE(editor.RightDown(X(1), Y(4)));
  EXPECT_EQ(Value(1), 0);
  EXPECT_FALSE(editor.LeftUp());
}

CGuitarChunkData Labelled(uint8_t root, const char* quality, uint16_t firstString) {
  return nv::test::GuitarChord(root, quality, {firstString, 0, 0, 0x12});
}

TEST(GuchSheetForm, FrameListsClearAllAndTheClipboard) {
  CGuitarChunkData start = Labelled(1, "min", 0x13);
  start.baseFret = 0x83;  // position 3, primary flag
  CGuchSheetForm form(start, nullptr, nullptr);
  EXPECT_EQ(form.FrameSizeItem(), 0);
  EXPECT_EQ(form.PositionItem(), 2);
  form.SetPositionItem(10);
  EXPECT_EQ(form.GetChord().GetChord().baseFret, 0x8c);
  form.SetFrameSizeItem(14);
  EXPECT_EQ(form.GetChord().GetChord().stringsAndFrets, 0x87);
  form.SetFrameSizeItem(-1);
  EXPECT_EQ(form.GetChord().GetChord().stringsAndFrets, 0x65);
  const CGuitarChunkData before = form.GetChord().GetChord();
  EXPECT_EQ(GuitarChordClipboard().stringsAndFrets, 0x65);
  form.CopyDiagram();

  // A sheet opened later takes the diagram, not the label.
  CGuchSheetForm later(Labelled(5, "", 0x11), nullptr, nullptr);
  later.SetFrameSizeItem(3);
  later.ClearAll();
  for (uint16_t value : later.GetChord().GetChord().strings) EXPECT_EQ(value, 0);
  EXPECT_EQ(later.GetChord().GetChord().stringsAndFrets, 0x45);
  ASSERT_TRUE(CGuchSheetForm::CanPaste());
  later.PasteDiagram();
  const CGuitarChunkData& pasted = later.GetChord().GetChord();
  EXPECT_EQ(pasted.root, 5);
  EXPECT_EQ(pasted.stringsAndFrets, before.stringsAndFrets);
  EXPECT_EQ(pasted.baseFret, before.baseFret);
  EXPECT_TRUE(
      std::equal(std::begin(pasted.strings), std::end(pasted.strings), std::begin(before.strings)));
}

TEST(GuchSheetForm, AddIsOfferedOnlyForANewDiagram) {
  CGuchLibrary library;
  library.SetRecords({Labelled(1, "", 0x11), Labelled(2, "min", 0x12)});
  CGuchSheetForm form(Labelled(1, "", 0x11), nullptr, &library);
  EXPECT_FALSE(form.CanAdd());
  EXPECT_TRUE(form.LabelInLibrary());
  CGuchDiagramEditor editor(form.GetChord());
  editor.SetGrid({10, 20, 30, 40, 50, 60}, {5, 15, 25, 35, 45});
  ASSERT_TRUE(editor.LeftDown(20, 40));
  EXPECT_TRUE(form.CanAdd());
  ASSERT_TRUE(form.Add());
  EXPECT_EQ(library.GetSize(), 3);
  EXPECT_EQ(library.GetAt(2), form.GetChord().GetChord());
  EXPECT_FALSE(form.CanAdd());
  EXPECT_EQ(form.GetAddedCount(), 1);

  // No label: nothing is added. Change mode never adds.
  CGuchSheetForm nameless(Labelled(0, "", 0x14), nullptr, &library);
  EXPECT_FALSE(nameless.Add());
  CGuchSheetForm change(Labelled(3, "", 0x14), nullptr, nullptr);
  EXPECT_FALSE(change.IsAddMode());
  EXPECT_FALSE(change.CanAdd());
  EXPECT_FALSE(change.Add());
  EXPECT_EQ(library.GetSize(), 3);
}

}  // namespace
