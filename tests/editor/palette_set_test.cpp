/*
 * Checks how the editor's palettes choose a tool and a cursor, where their windows stand, and how
 * buttons and cursor ids map back to tools. The fixture hands a CPaletteSet a set of plain window
 * records; SelectTool() then changes the tool states and the current tool, and GetCursor() and
 * UpdateCursor() turn these and the mode flags into a cursor id. Selections build on each other
 * within a test, so the order of the SelectTool() calls is part of each case. The packing,
 * work-area, row-layout and cursor-decoding functions need no windows and are called directly with
 * numbers.
 */
#include "editor/palette_set.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace {

using nv::CPaletteSet;
namespace mode = nv::edit_mode;

// Palette windows as plain records: places, visibility and what was asked.
class FakeWindows : public nv::IPaletteWindows {
 public:
  std::array<CPoint, nv::kPaletteCount> places{};
  std::array<bool, nv::kPaletteCount> visible{};
  std::vector<int> dialogs;
  bool recycle = true;
  bool answerDialogs = true;

  bool IsVisible(int p) const override { return visible[static_cast<size_t>(p)]; }
  void SetVisible(int p, bool v) override { visible[static_cast<size_t>(p)] = v; }
  CPoint GetPlace(int p) const override { return places[static_cast<size_t>(p)]; }
  void FloatAt(int p, CPoint at) override { places[static_cast<size_t>(p)] = at; }
  void SyncFaces(int, int) override {}
  void ShowToolState(int, bool, bool) override {}
  // restCount is written even when the answer is false, so a cancelled dialog shows whether the
  // set throws the changed values away.
  bool RunToolDialog(int tool, nv::TToolParams& params) override {
    dialogs.push_back(tool);
    params.restCount = 9;
    return answerDialogs;
  }
  bool RecyclePalettes() const override { return recycle; }
};

struct PaletteFixture : ::testing::Test {
  CPaletteSet set;
  FakeWindows windows;
  PaletteFixture() {
    windows.visible.fill(true);
    set.SetWindows(&windows);
  }
};

constexpr int kQuarter = nv::kToolQuarterNote, kEighth = nv::kToolEighthNote,
              kSixtyFourth = nv::kToolSixtyFourthNote, kBreve = nv::kToolBreveNote;
constexpr int kDot = nv::kToolDot, kRightBeam = nv::kToolRightBeam, kGrace = nv::kToolGraceNote;

TEST_F(PaletteFixture, InitialStatesAndPalettesOfTools) {
  // The low digit of a state is the palette's index, 0 for the notes up to 6 for the rehearsal
  // marks. The right beam and the grace note start at 0x00 because no short note is selected yet;
  // an eighth note enables both.
  const struct {
    int tool;
    uint8_t state;
  } cases[] = {
      {kQuarter, 0xC0},
      {nv::kToolRightBeam, 0x00},
      {nv::kToolGraceNote, 0x00},
      {nv::kToolParenthesis, 0x40},
      {nv::kToolTrebleClef, 0xC2},
      {nv::kToolBarline, 0xC1},
      {nv::kToolStaccato, 0xC3},
      {nv::kToolForte, 0xC4},
      {nv::kToolAllegro, 0xC5},
      {nv::kToolRehearsalMark0, 0xC6},
      {nv::kToolOttavaAlto, 0xC2},
      {nv::kToolPercussionClef, 0xC2},
      {nv::kToolDaCapo, 0xC1},
      {nv::kToolSeptuplet, 0xC0},
      {nv::kToolTwoNoteTremolo4, 0xC3},
  };
  for (const auto& c : cases) EXPECT_EQ(set.GetToolState(c.tool), c.state) << c.tool;
  EXPECT_EQ(set.GetToolState(nv::kFirstTool - 1), 0);
  EXPECT_EQ(set.GetModeFlags(), mode::kInsert);
  EXPECT_EQ(set.GetLastDurationTool(), kQuarter);
  for (int id = nv::kFirstTool; id <= nv::kLastTool; ++id)
    EXPECT_GE(CPaletteSet::PaletteOfTool(id), 0) << id;
}

TEST_F(PaletteFixture, NotesAndDotsExcludeEachOtherWithTheirExceptions) {
  // A quarter note chosen while the dot is selected takes the dot away...
  set.SelectTool(kDot);
  set.SelectTool(kQuarter);
  EXPECT_TRUE(set.IsToolSelected(kQuarter));
  EXPECT_FALSE(set.IsToolSelected(kDot));
  // ...the dot chosen beside a note keeps the note...
  set.SelectTool(kDot);
  EXPECT_TRUE(set.IsToolSelected(kQuarter));
  EXPECT_TRUE(set.IsToolSelected(kDot));
  // ...and clicking the selected note again deselects it, the dot stays.
  set.SelectTool(kQuarter);
  EXPECT_FALSE(set.IsToolSelected(kQuarter));
  EXPECT_TRUE(set.IsToolSelected(kDot));
  // The breve takes part in no exception.
  set.ClearSelection(true);
  set.SelectTool(kBreve);
  set.SelectTool(kDot);
  EXPECT_FALSE(set.IsToolSelected(kBreve));
}

// The eighth note enables the grace note by itself, the sixty-fourth only together with a beam, so
// the grace note's state has to be worked out again when a beam is chosen, not just when the note
// changes.
TEST_F(PaletteFixture, BeamsAndGraceNoteFollowTheNoteValue) {
  set.SelectTool(kEighth);
  EXPECT_TRUE(set.IsToolEnabled(kRightBeam));
  EXPECT_TRUE(set.IsToolEnabled(kGrace));
  set.SelectTool(kSixtyFourth);
  EXPECT_TRUE(set.IsToolEnabled(kRightBeam));
  EXPECT_FALSE(set.IsToolEnabled(kGrace));
  set.SelectTool(kRightBeam);
  EXPECT_TRUE(set.IsToolEnabled(kGrace));  // a beam is selected beside a short note
  set.SelectTool(nv::kToolMiddleBeam);
  EXPECT_FALSE(set.IsToolSelected(kRightBeam));  // the beams are a radio group
  EXPECT_TRUE(set.IsToolSelected(kSixtyFourth));
}

TEST_F(PaletteFixture, NoToolLeavesTheArrowAndTheArrowBit) {
  // Needed for the arrow below to mean something: without the cursor library a selected tool would
  // show the arrow as well.
  set.SetCursorLibraryLoaded(true);
  set.SelectTool(kQuarter);
  EXPECT_EQ(set.GetCursor().cursor, kQuarter);
  set.SelectTool(kQuarter);
  EXPECT_EQ(set.GetCurrentTool(), 0);
  EXPECT_EQ(set.GetCursor().cursor, nv::kCursorArrow);
  EXPECT_TRUE(set.GetModeFlags() & mode::kArrowCursor);
}

TEST_F(PaletteFixture, ToolDialogsAskOnlyOutsideARestore) {
  set.SelectTool(nv::kToolMultipleMeasureRest);
  EXPECT_EQ(windows.dialogs, std::vector<int>{nv::kToolMultipleMeasureRest});
  EXPECT_EQ(set.GetToolParams().restCount, 9);
  // Restoring selects the tool without asking.
  set.SaveToolState();
  set.SelectTool(kQuarter);
  set.RestoreToolState();
  EXPECT_EQ(set.GetCurrentTool(), nv::kToolMultipleMeasureRest);
  EXPECT_EQ(windows.dialogs.size(), 1u);
  EXPECT_FALSE(set.GetModeFlags() & mode::kRestoringTools);
  // A cancelled dialog keeps the values.
  windows.answerDialogs = false;
  set.GetToolParams().restCount = 4;
  set.SelectTool(kQuarter);
  set.SelectTool(nv::kToolMultipleMeasureRest);
  EXPECT_EQ(set.GetToolParams().restCount, 4);
}

TEST_F(PaletteFixture, ModeFlagsAndTheTemporaryMode) {
  // The first argument says which bits are replaced, the second their new values; with the full
  // mask the result is kHand alone, whatever was set before.
  EXPECT_EQ(set.SetModeFlags(0xFFFFFFFF, mode::kHand), mode::kHand);
  EXPECT_EQ(set.SetModeFlags(mode::kModeMask, mode::kInsert | mode::kAutoSpacing),
            mode::kInsert | mode::kAutoSpacing);  // bits outside the mask are kept as given
  // Shift enters a temporary mode; releasing Shift brings the saved one back.
  set.SelectTool(kQuarter);
  set.SaveToolState();
  set.SetModeFlags(mode::kModeMask, mode::kTemporary | mode::kNudge);
  EXPECT_TRUE(set.IsToolSticky(true, false));
  // Asking has an effect: with neither key down the saved mode and tool are restored inside this
  // call, so the next two checks depend on it.
  EXPECT_FALSE(set.IsToolSticky(false, false));
  EXPECT_EQ(set.GetModeFlags() & mode::kModeMask, mode::kInsert);
  EXPECT_EQ(set.GetCurrentTool(), kQuarter);
  EXPECT_TRUE(set.IsToolSticky(false, true));  // Caps Lock
}

TEST_F(PaletteFixture, CursorsOfModesAndTools) {
  set.SetCursorLibraryLoaded(true);
  set.SelectTool(kEighth);
  set.SelectTool(nv::kToolMiddleBeam);
  // With the middle beam selected, the eighth's own id gets 832 added, plus 2048 for the stem-flip
  // bit or 512 for deletion by group. The arrow bit is not the same as showing the arrow:
  // kProperties shows the arrow without it, and kZoom sets it with cursor 20603.
  const struct {
    uint32_t mode;
    int tool;
    bool handClosed;
    int cursor;
    bool arrowBit;
  } cases[] = {
      {mode::kInsert, kEighth, false, kEighth + 832, false},
      {mode::kInsert | mode::kStemFlipCursor, kEighth, false, kEighth + 2048 + 832, false},
      {mode::kInsert | mode::kDeleteByGroup, kEighth, false, kEighth + 512 + 832, false},
      {mode::kDeleteByGroup, 0, false, 20602, false},
      {mode::kHiddenSymbols, 0, false, 20607, false},
      {mode::kZoom, kEighth, false, 20603, true},
      {mode::kPasteReplace, kEighth, false, 165, false},
      {mode::kSelect, kEighth, false, 19353, false},
      {mode::kProperties, kEighth, false, nv::kCursorArrow, false},
      {mode::kHand, kEighth, true, 343, false},
      {mode::kHand, kEighth, false, 342, false},
      {mode::kNudge, kEighth, false, 212, false},
      {mode::kInsert, 0, false, nv::kCursorArrow, true},
  };
  for (const auto& c : cases) {
    // The full mask also drops the arrow bit the row before may have left, so arrowBit is the work
    // of this row alone.
    set.SetModeFlags(0xFFFFFFFF, c.mode);
    EXPECT_EQ(set.UpdateCursor(c.tool, false, false, c.handClosed).cursor, c.cursor) << c.mode;
    EXPECT_EQ((set.GetModeFlags() & mode::kArrowCursor) != 0, c.arrowBit) << c.mode;
  }
  set.SetModeFlags(0xFFFFFFFF, mode::kInsert);
  EXPECT_EQ(set.UpdateCursor(kEighth, true, true, false).cursor, 221);
  set.SetRehearsalLetters(true);
  EXPECT_EQ(set.UpdateCursor(nv::kToolRehearsalMark0, false, false, false).cursor,
            nv::kToolRehearsalMark0 + 3475);
  set.SetCursorLibraryLoaded(false);
  EXPECT_EQ(set.UpdateCursor(kQuarter, false, false, false).cursor, nv::kCursorArrow);
  EXPECT_TRUE(set.GetModeFlags() & mode::kArrowCursor);
}

TEST_F(PaletteFixture, ShowingAPaletteRecyclesOrCascades) {
  windows.visible.fill(false);
  windows.visible[0] = windows.visible[2] = true;
  windows.places[2] = {40, 300};
  set.ShowPalette(4, 0);  // recycling: the dynamics take the clefs' place
  EXPECT_FALSE(windows.visible[2]);
  EXPECT_TRUE(windows.visible[4]);
  EXPECT_EQ(windows.places[4], (CPoint{40, 300}));
  set.ShowPalette(4, 0);  // showing a visible palette hides it
  EXPECT_FALSE(windows.visible[4]);

  windows.recycle = false;
  windows.visible.fill(false);
  windows.visible[0] = windows.visible[1] = true;
  windows.places[0] = {10, 10};
  windows.places[1] = {26, 26};
  windows.places[5] = {10, 10};
  // The cascade steps by 16 in both directions until a place is free: (10, 10) is taken by palette
  // 0 and (26, 26) by palette 1, so palette 5 lands on (42, 42).
  set.ShowPalette(5, 0);
  EXPECT_EQ(windows.places[5], (CPoint{42, 42}));
  EXPECT_TRUE(windows.visible[5]);
}

TEST(PaletteLayout, WordsDefaultsAndWorkArea) {
  // x fills the low 12 bits and y the next 12: 101 is 0x65 and 136 is 0x88, which gives 0x88065;
  // the top bit means visible.
  EXPECT_EQ(nv::PackPalettePlace({101, 136, false}), 0x88065u);
  // A negative x becomes 0, while y = 5000 is cut to its low 12 bits, 904.
  EXPECT_EQ(nv::PackPalettePlace({-5, 5000, true}), 0x80000000u | (5000u & 0xFFF) << 12);
  const nv::TPalettePlace place = nv::UnpackPalettePlace(0x80088065u);
  EXPECT_EQ(place.x, 101);
  EXPECT_EQ(place.y, 136);
  EXPECT_TRUE(place.visible);

  // x = 4000 on a 1024-pixel work area comes back to its right edge.
  const CRect work{0, 0, 1024, 768};
  EXPECT_EQ(nv::KeepPaletteInWorkArea({4000, 100}, {50, 119}, work), (CPoint{974, 100}));
  // Downwards only part of the frame has to stay in view: 768 - 60 = 708 leaves the upper half of
  // a 120-pixel frame inside, while sideways the whole width fits, 1024 - 50 = 974.
  EXPECT_EQ(nv::KeepPaletteInWorkArea({-20, 4000}, {50, 120}, work), (CPoint{0, 708}));

  std::ifstream file(NV_RESOURCE_DIR "/rcdata/299.bin", std::ios::binary);
  const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(file)), {});
  ASSERT_EQ(raw.size(), 28u);
  const CPaletteSet::TLayout layout = CPaletteSet::DefaultLayout(raw, {54, 30, 1024, 768});
  const struct {
    int x, y;
    bool visible;
  } expected[] = {{54, 30, true},    {54, 254, true},   {54, 170, true},  {54, 460, true},
                  {155, 166, false}, {210, 166, false}, {287, 166, false}};
  for (size_t i = 0; i < layout.size(); ++i) {
    const nv::TPalettePlace p = nv::UnpackPalettePlace(layout[i]);
    EXPECT_EQ(p.x, expected[i].x) << i;
    EXPECT_EQ(p.y, expected[i].y) << i;
    EXPECT_EQ(p.visible, expected[i].visible) << i;
  }
  // A short value changes only its own words.
  EXPECT_EQ(CPaletteSet::DefaultLayout({1, 0, 0, 0x80}, {})[1], 0u);
}

TEST_F(PaletteFixture, LayoutCapturedAndAppliedInsideTheWorkArea) {
  // 4000 fits in the 12 bits and is stored as given; ApplyLayout() moves it to 1024 - 50 = 974,
  // and CaptureLayout() then stores the corrected place. The zero words hide the other palettes,
  // which the fixture had made visible.
  set.SetLayout({nv::PackPalettePlace({4000, 100, true}), 0, 0, 0, 0, 0, 0});
  std::array<CSize, nv::kPaletteCount> frames;
  frames.fill({50, 119});
  set.ApplyLayout({0, 0, 1024, 768}, frames);
  EXPECT_EQ(windows.places[0], (CPoint{974, 100}));
  EXPECT_TRUE(windows.visible[0]);
  EXPECT_FALSE(windows.visible[1]);
  set.CaptureLayout();
  EXPECT_EQ(set.GetLayout()[0], nv::PackPalettePlace({974, 100, true}));
}

}  // namespace

#include "editor/palette_contents.h"

namespace {

TEST(ToolBoxLayout, RowsOfControls) {
  // Nine 23-pixel buttons two to a row make five rows.
  const std::vector<CSize> nine(9, {23, 23});
  // The margin is 2 on each side and the buttons touch: 2 + 2 * 23 + 2 = 50 across and 2 + 5 * 23
  // + 2 = 119 down, with the ninth button at 2 + 4 * 23 = 94. One row of nine is 211 wide, and no
  // controls at all leave just 2 by 2.
  const nv::TToolBoxLayout layout = nv::LayOutRows(nine, 2);
  EXPECT_EQ(layout.size, (CSize{50, 119}));
  EXPECT_EQ(layout.places[1], (CPoint{25, 2}));
  EXPECT_EQ(layout.places[8], (CPoint{2, 94}));
  // Without a row length everything stands in one row.
  EXPECT_EQ(nv::LayOutRows(nine, 0).size, (CSize{211, 27}));
  EXPECT_EQ(nv::LayOutRows({}, 2).size, (CSize{2, 2}));
}

// Every tool has a button in the palette of its index (in the palette or
// one of its flyouts), so that its state shows.
TEST(PaletteContents, EveryToolSitsInItsOwnPalette) {
  const auto palettes = nv::PaletteContents();
  ASSERT_EQ(palettes.size(), 7u);
  for (int tool = nv::kFirstTool; tool <= nv::kLastTool; ++tool) {
    const int index = CPaletteSet::PaletteOfTool(tool);
    bool found = false;
    for (const nv::TPaletteButton& button : palettes[static_cast<size_t>(index)].buttons) {
      found |= button.tool == tool;
      if (button.flyout)
        for (int member : button.flyout->members) found |= member == tool;
    }
    EXPECT_TRUE(found) << tool;
  }
}

}  // namespace

#include "editor/tool_cursor_ids.h"
#include "notation/palette_tools.h"

namespace {

// Every cursor id the palette set can choose leads back to its tool.
TEST(ToolCursorIds, DecodeBackToTheToolAndItsMarks) {
  using nv::TToolCursorId;
  // In the decoded value 512 sets the second field and 2048 the third, while 768, 832 and 896 name
  // the right, middle and left beam in the fourth. Offsets add up: the sixteenth note with 2048 +
  // 832 is flipped and has the middle beam. The id 212, which nudging shows, is no tool and gives
  // an empty value.
  const struct {
    int id;
    TToolCursorId decoded;
  } cases[] = {
      {nv::kToolQuarterNote, {nv::kToolQuarterNote, false, false, 0, false}},
      {nv::kToolQuarterNote + 512, {nv::kToolQuarterNote, true, false, 0, false}},
      {nv::kToolHalfNote + 2048, {nv::kToolHalfNote, false, true, 0, false}},
      {nv::kToolSixteenthNote + 2048 + 832,
       {nv::kToolSixteenthNote, false, true, nv::kToolMiddleBeam, false}},
      {nv::kToolHundredTwentyEighthNote + 512 + 896,
       {nv::kToolHundredTwentyEighthNote, true, false, nv::kToolLeftBeam, false}},
      {nv::kToolEighthNote + 768, {nv::kToolEighthNote, false, false, nv::kToolRightBeam, false}},
      {nv::kToolRehearsalMark0 + 3475, {nv::kToolRehearsalMark0, false, false, 0, true}},
      {nv::kToolRehearsalMark9 + 512 + 2953, {nv::kToolRehearsalMark9, true, false, 0, true}},
      {nv::kToolTwoNoteTremolo4, {nv::kToolTwoNoteTremolo4, false, false, 0, false}},
      // Offsets a tool does not take give nothing: a clef is not flipped.
      {nv::kToolTrill + 2048, {}},
      {nv::kToolWholeNote + 768, {}},
      {nv::kFirstTool - 1, {}},
      {212, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(nv::DecodeToolCursorId(c.id), c.decoded) << c.id;
}

}  // namespace
