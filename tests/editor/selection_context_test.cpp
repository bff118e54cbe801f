// The edit context's selection from a band or the part's marks, its end,
// Copy with the band as a picture, and the palette tool picked from a
// clicked object.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "editor/palette_set.h"
#include "editor/score_edit_context.h"
#include "editor_command_fixture.h"
#include "model/measure.h"
#include "model/score_clipboard.h"
#include "model/system.h"
#include "notation/edit_mode_bits.h"
#include "notation/palette_tools.h"
#include "notation/time_signature_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "platform/draw/clipboard.h"
#include "render/display_list.h"
#include "render/staff_line_layout.h"
#include "support/quiet_edit_view.h"

namespace {

using nv::test::AddChord;

constexpr int32_t kSelectQuarter = 4;
constexpr int32_t kSelectEighth = 5;

// One staff, three bars on one line: bar 0 holds a dotted eighth grace
// note before a quarter, bars 1 and 2 are empty.
class SelectionCommands : public nv::test::EditorCommandTest {
 public:
  // Builds the score completely before the context exists. The notes go in through a local
  // operation manager, not the fixture's manager() that the context is given, and RelayoutAll runs
  // before the context looks up its position.
  SelectionCommands() {
    part = MakePart(1, {20000, 20000, 20000});
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    grace = AddChord(direct, Measure(0), 0, 0, kSelectEighth, {{2}});
    // The grace flag and the dot are set on the finished chord, so they have to come before
    // RelayoutAll for the layout to take them in.
    grace->GetVe()->SetGrace(true);
    grace->SetDots(1);
    // Position 0x2000 matters later: the group test spans 0x1F00 to 0x2100 to enclose this quarter
    // and leave out the grace note at 0.
    quarter = AddChord(direct, Measure(0), 0x2000, 0, kSelectQuarter, {{4}});
    palettes.SetModeFlags(nv::edit_mode::kModeMask, nv::edit_mode::kInsert);
    RelayoutAll();
    context = std::make_unique<CScoreEditContext>(score(), manager(), nullptr);
    context->SetPalettes(&palettes);
    context->SetZoom(100.0);
    context->EnsurePositionCurrent();
  }
  CMeasure& Measure(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  // A layout x (from the staff line's left edge) a little into the bar.
  int32_t XIn(int bar) {
    // Starts 3000 into the bar and adds the current width of each bar before it, so XIn(2) is 3000
    // plus the widths of bars 0 and 1. Widths are read at each call, so the result follows a
    // relayout.
    int32_t x = 3000;
    for (int b = 0; b < bar; ++b) x += part->GetSystemManager()->GetSystem(b)->GetCurrentWidth();
    return x;
  }
  // Shifts the staff-relative x by the staff line's left edge. The 100 matches the zoom set on the
  // context in the constructor; changing one means changing the other.
  TScaledPoint PointIn(int bar) {
    TScaledPoint point;
    const CRect staff = context->GetStaffLineRect(context->GetCurrentStaffLine());
    point.Set({XIn(bar) + staff.left, 0}, 100);
    return point;
  }

  CPart* part = nullptr;
  CStemChunk* grace = nullptr;
  CStemChunk* quarter = nullptr;
  nv::CPaletteSet palettes;
  std::unique_ptr<CScoreEditContext> context;
};

TEST_F(SelectionCommands, TheToolOfTheClickedObjectIsPickedWithItsFurtherTools) {
  // A dotted grace eighth: its note tool, then grace note and dot.
  context->SelectItem(context->FindItemOf(*grace));
  // The pick below works on the touched item, so a failed lookup has to stop the test here instead
  // of showing up as a wrong tool list.
  ASSERT_EQ(context->GetTouchedItem()->chunk, grace);
  EXPECT_EQ(context->PickToolFromObject(PointIn(0)),
            (std::vector<int32_t>{nv::kToolEighthNote, nv::kToolGraceNote, nv::kToolDot}));
  EXPECT_TRUE(palettes.IsToolSelected(nv::kToolEighthNote));
  EXPECT_TRUE(palettes.IsToolSelected(nv::kToolGraceNote));
  EXPECT_TRUE(palettes.IsToolSelected(nv::kToolDot));
  EXPECT_NE(palettes.GetModeFlags() & 0x4000u, 0u);

  // A 7/8 time signature: the custom tool with its numbers.
  context->InsertTimeSignatureAt(XIn(1), nv::kToolCustomTimeSignature, 7, 8, false);
  CTimeSignatureChunk* time = Measure(1).GetTimeSignature();
  ASSERT_NE(time, nullptr);
  // Clears the parameters so that the 7 and 8 expected below can only have been written by the
  // pick.
  palettes.GetToolParams() = {};
  context->SelectItem(context->FindItemOf(*time));
  EXPECT_EQ(context->PickToolFromObject(PointIn(1)),
            std::vector<int32_t>{nv::kToolCustomTimeSignature});
  EXPECT_EQ(palettes.GetToolParams().timeNumerator, 7);
  EXPECT_EQ(palettes.GetToolParams().timeDenominator, 8);

  // An empty bar under a 12-bar rest: the multi-measure rest tool with 12.
  context->InsertMultiRestAt(XIn(2), 12);
  context->EnsurePositionCurrent();
  // With no touched item, the pick has only the clicked point to go by and must find the rest from
  // the bar lying there.
  context->SelectItem(nullptr);
  ASSERT_EQ(context->GetTouchedItem(), nullptr);
  ASSERT_EQ(part->GetSystemManager()->GetSystem(2)->GetMeasureCount(), 12);
  EXPECT_EQ(context->PickToolFromObject(PointIn(2)),
            std::vector<int32_t>{nv::kToolMultipleMeasureRest});
  EXPECT_EQ(palettes.GetToolParams().restCount, 12);
  EXPECT_TRUE(palettes.IsToolSelected(nv::kToolMultipleMeasureRest));
  // The custom time signature tool was picked just before, so this shows that a new pick replaces
  // the earlier tool instead of adding to it.
  EXPECT_FALSE(palettes.IsToolSelected(nv::kToolCustomTimeSignature));

  // A 5:3 group over the quarter: the custom group tool with its ratio,
  // taken from the tuplet whose segment was clicked.
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CTupletChunkData* tuplet = CreateTupletWithUndo(direct, &Measure(0), 0x1F00, &Measure(0), 0x2100);
  ASSERT_NE(tuplet, nullptr);
  tuplet->SetRatio(5, 3, "5:3");
  // The group and its ratio were added after the last layout. Laying out again comes before the
  // segment is asked for and its display item is looked up.
  RelayoutAll();
  context->EnsurePositionCurrent();
  ASSERT_NE(tuplet->GetFirstSegment(), nullptr);
  palettes.GetToolParams() = {};
  context->SelectItem(context->FindItemOf(*tuplet->GetFirstSegment()));
  ASSERT_NE(context->GetTouchedItem(), nullptr);
  EXPECT_EQ(context->PickToolFromObject(PointIn(0)),
            std::vector<int32_t>{nv::kToolCustomRhythmicGroup});
  EXPECT_EQ(palettes.GetToolParams().groupDivisions, 5);
  EXPECT_EQ(palettes.GetToolParams().groupValue, 3);
}

TEST_F(SelectionCommands, ThePartsMarksBecomeTheSelectionUntilTrackingIsReleased) {
  // Nothing selected: no selection.
  EXPECT_EQ(context->RebuildSelection(false, true), nullptr);
  EXPECT_EQ(context->GetSelection(), nullptr);

  // Marks the chunk itself, with no band started, so RebuildSelection has only the part's own
  // marks to build the set from.
  quarter->Select();
  TListTriple* selection = context->RebuildSelection(false, true);
  ASSERT_NE(selection, nullptr);
  // The bar of a marked object joins the set, but that does not mark its other objects: the grace
  // note in the same bar stays unselected.
  EXPECT_EQ(selection->GetMeasures(), std::vector<CMeasure*>{&Measure(0)});
  EXPECT_TRUE(quarter->IsSelected());
  EXPECT_FALSE(grace->IsSelected());

  // Ending the tracking drops the set and also clears the mark on the chunk, so a later rebuild
  // would not find the quarter again.
  context->EndSelectionTracking(true);
  EXPECT_EQ(context->GetSelection(), nullptr);
  EXPECT_FALSE(quarter->IsSelected());
  EXPECT_EQ(context->GetSelectionBand(), nullptr);
}

TEST_F(SelectionCommands, CopyPutsTheOnePartsSelectionAndTheBandsPictureOnTheClipboards) {
  CScoreClipboard clipboard;
  context->SetClipboard(&clipboard);
  const CRect staff = context->GetStaffLineRect(context->GetCurrentStaffLine());
  TScaledPoint from;
  TScaledPoint to;
  from.SetFromDevice({staff.left + 10, staff.top - 20}, context->GetZoom());
  to.SetFromDevice({staff.left + 210, staff.bottom + 30}, context->GetZoom());
  context->StartSelectionBand(from).Update(to);
  quarter->Select();
  ASSERT_NE(context->RebuildSelection(false, true), nullptr);
  context->CopySelection();
  EXPECT_TRUE(clipboard.HasContent());
  BITMAPINFOHEADER header;
  std::vector<uint8_t> bits;
  // Reads the picture back from the platform clipboard, which is separate from the CScoreClipboard
  // checked above. It must succeed before the header fields are looked at, since the header starts
  // uninitialised.
  ASSERT_TRUE(nv::GetClipboardDib(header, bits));
  // The band runs from 10 to 210 right of the staff's left edge, giving 200. Its height is the
  // staff's plus 20 above and 30 below, hence the 50.
  EXPECT_EQ(header.biWidth, 200);
  EXPECT_EQ(header.biHeight, staff.Height() + 50);
  EXPECT_EQ(header.biBitCount, 24);
  // Copy ends the tracking: nothing stays selected.
  EXPECT_EQ(context->GetSelection(), nullptr);
  EXPECT_FALSE(quarter->IsSelected());
}

TEST_F(SelectionCommands, ARightClickInZoomModeZoomsOutAboutThePointAndEndsEveryOpenStep) {
  // Records the timers stopped and the last zoom request, so the test can check what the context
  // asks of its view.
  struct CZoomView : nv::test::CQuietEditView {
    void StopTimer(int id) override { stopped.push_back(id); }
    void ZoomAbout(CPoint at, double by) override {
      point = at;
      factor = by;
    }
    std::vector<int> stopped;
    CPoint point;
    double factor = 0;
  } view;
  CScoreEditContext zooming(score(), manager(), &view);
  zooming.SetPalettes(&palettes);
  zooming.SetZoom(50.0);
  // Two nested steps are opened so that the final depth of 0 proves that all of them are closed,
  // not just the innermost.
  manager().Begin(0);
  manager().Begin(0);
  zooming.EndRightDrag({100, 40}, CScoreEditContext::kZoomOutDrag);
  // At zoom 50 a device point is divided by 0.5, so (100, 40) becomes (200, 80). The factor is
  // 1/√2, so two such clicks halve the zoom.
  EXPECT_EQ(view.point, CPoint(200, 80));
  EXPECT_DOUBLE_EQ(view.factor, 0.7071067811865475);
  EXPECT_EQ(view.stopped, (std::vector<int>{2, 4}));
  EXPECT_EQ(manager().GetDepth(), 0);
}

// Two staves, three bars: a quarter in bar 0 of the upper staff and one in
// bar 1 of the lower.
class BarRangeSelection : public nv::test::EditorCommandTest {
 public:
  BarRangeSelection() {
    part = MakePart(2, {20000, 20000, 20000});
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    upper = AddChord(direct, *Measure(0, 0), 0, 0, kSelectQuarter, {{4}});
    lower = AddChord(direct, *Measure(1, 1), 0, 0, kSelectQuarter, {{2}});
    palettes.SetModeFlags(nv::edit_mode::kModeMask, nv::edit_mode::kSelect);
    RelayoutAll();
    context = std::make_unique<CScoreEditContext>(score(), manager(), nullptr);
    context->SetPalettes(&palettes);
    context->SetZoom(100.0);
    context->EnsurePositionCurrent();
  }
  // Takes the bar first and the staff second, the same order as the pairs in the case table below.
  CMeasure* Measure(int bar, int staff) {
    return part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }

  CPart* part = nullptr;
  CStemChunk* upper = nullptr;
  CStemChunk* lower = nullptr;
  nv::CPaletteSet palettes;
  std::unique_ptr<CScoreEditContext> context;
};

TEST_F(BarRangeSelection, TheRangeOfBarsAndStavesBecomesTheSelectionWithItsObjects) {
  struct Case {
    int first, last, staff;
    std::vector<std::pair<int, int>> measures;  // (bar, staff), staff by staff
    bool upperSelected, lowerSelected;
  };
  // A -1 leaves that end of the range open, or takes both staves. {1, -1, -1} gives bars 1 and 2
  // on each staff, four measures. A last bar of 7 is cut to the score's end at bar 2, while a
  // range starting at 5 holds no bar and gives a null selection.
  const Case cases[] = {
      {-1, -1, -1, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}, true, true},
      {1, -1, -1, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}, false, true},
      {0, 0, 0, {{0, 0}}, true, false},
      {-1, 7, 1, {{0, 1}, {1, 1}, {2, 1}}, false, true},
      {5, 7, -1, {}, false, false},
  };
  // The cases share one context without a reset, so their order counts: each also checks that the
  // call before it left nothing selected.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " staff " << c.staff);
    TListTriple* selection = context->SelectBarRange(c.first, c.last, c.staff);
    EXPECT_EQ(selection, context->GetSelection());
    std::vector<CMeasure*> expected;
    for (auto [bar, staff] : c.measures) expected.push_back(Measure(bar, staff));
    if (expected.empty()) {
      EXPECT_EQ(selection, nullptr);
    } else {
      ASSERT_NE(selection, nullptr);
      EXPECT_EQ(selection->GetMeasures(), expected);
      for (CMeasure* measure : expected) EXPECT_TRUE(measure->IsWholeSelected());
    }
    // What the range before had selected is let go.
    EXPECT_EQ(upper->IsSelected(), c.upperSelected);
    EXPECT_EQ(lower->IsSelected(), c.lowerSelected);
    // Bar 2 of the lower staff is covered unless the range ends at bar 0, starts after bar 2 or
    // names staff 0. This shortcut fits the rows above; a row ending at bar 1 would need a fuller
    // condition.
    EXPECT_EQ(Measure(2, 1)->IsWholeSelected(), c.last != 0 && c.first <= 2 && c.staff != 0);
  }
}

TEST_F(BarRangeSelection, SelectAllKeepsTheBandAndDeleteEmptiesOnlyTheRange) {
  TScaledPoint from;
  TScaledPoint to;
  from.SetFromDevice({10, 20}, 100.0);
  to.SetFromDevice({110, 220}, 100.0);
  context->StartSelectionBand(from).Update(to);
  upper->Select();
  ASSERT_NE(context->RebuildSelection(false, true), nullptr);
  const CRect band = context->GetSelection()->GetBandRect();
  // Two empty rectangles would compare equal, so the band must be non-empty for the comparison
  // after SelectAll to prove anything.
  ASSERT_FALSE(band.IsRectEmpty());
  TListTriple* all = context->SelectAll(-1, -1, -1);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetBandRect(), band);
  EXPECT_EQ(all->GetMeasures().size(), 6u);
  // Narrows the selection from all six measures to bar 1 of the lower staff, which also unmarks
  // the upper quarter. DeleteSelection then works on this range.
  EXPECT_EQ(context->SelectForTranspose(1, 1, 1), context->GetSelection());
  EXPECT_FALSE(upper->IsSelected());
  CheckNamedStep("delete bar 1 of the lower staff", "Delete selection", [&] {
    context->DeleteSelection();
    EXPECT_TRUE(Measure(0, 0)->HasChunkWithTag(tags::kVerticalEvent));
    EXPECT_FALSE(Measure(1, 1)->HasChunkWithTag(tags::kVerticalEvent));
    // The selection is made again from what is left: it holds no deleted
    // object.
    std::set<const CChunk*> left;
    // Gathers the chunks still held by the six measures. The check below compares pointers only,
    // so it can spot a deleted chunk without reading through it. A null selection passes as well.
    for (int bar = 0; bar < 3; ++bar)
      for (int staff = 0; staff < 2; ++staff)
        for (const CMeasureChunk* chunk : Measure(bar, staff)->GetChunks()) left.insert(chunk);
    if (const TListTriple* selection = context->GetSelection())
      for (const CChunk* chunk : selection->GetChunks()) EXPECT_EQ(left.count(chunk), 1u);
  });
}

}  // namespace
