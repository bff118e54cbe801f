// Staff lines: finding the measure under an x, the order and filtering of
// their items, hit tests, handles and their drags, measure positions, and
// the staff edits made through them.
#include <gtest/gtest.h>

#include <algorithm>

#include "history/operation_manager.h"
#include "layout_fixture.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/ossia_chunk.h"
#include "notation/palette_tools.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "render/display_list.h"
#include "support/note_builder.h"

namespace {

using nv::test::AddBox;
using nv::test::CBoxChunk;
using nv::test::LayoutTest;

// A staff line over bars of widths 1000, 2000 and 3000.
class StaffLine : public LayoutTest {
 public:
  // The three bars start at x 0, 1000 and 3000, and the line ends at 6000. Many expected values
  // below rest on these sums, so changing a width here breaks tests throughout.
  StaffLine() {
    part = MakePart(2, {1000, 2000, 3000});
    line = MakeLine(*part, 0, 2);
  }
  CStaffLineLayout& Staff(int i) { return *line->GetStaffLines()[static_cast<size_t>(i)]; }
  // Takes the bar first and the staff second, the reverse of how a score is usually read aloud;
  // with no staff given it means the upper one.
  CMeasure& Measure(int bar, int staff = 0) {
    return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  // Keeps the order of the item list, so a comparison with an expected vector checks the sorting
  // as well as the contents.
  std::vector<const CChunk*> ItemChunks(const CStaffLineLayout& staffLine) {
    std::vector<const CChunk*> chunks;
    for (int32_t index : staffLine.GetChunkItems())
      chunks.push_back(staffLine.GetItem(index)->chunk);
    return chunks;
  }

  // A plain pointer, not freed by the fixture, while the line below is owned. As members of the
  // derived class both go before the members of LayoutTest, so the line is destroyed while the
  // document and its base fixture still exist.
  CPart* part = nullptr;
  std::unique_ptr<CSystemLineLayout> line;
};

// A bar owns its left edge but not its right one: 999 is in bar 0 and 1000 already in bar 1.
// Clamping picks the nearest bar but does not limit the offset, so 7500 gives bar 2 with 7500 -
// 3000 = 4500, and -250 gives bar 0 with -250.
TEST_F(StaffLine, FindsTheMeasureAtAnOffsetAndClampsOnlyWhenAsked) {
  struct Case {
    int32_t x;
    bool clamp;
    int bar;  // -1: none
    int32_t offset;
  };
  const Case cases[] = {
      {0, false, 0, 0},      {999, false, 0, 999},   {1000, false, 1, 0},   {2999, false, 1, 1999},
      {3000, false, 2, 0},   {5999, false, 2, 2999}, {6000, false, -1, 0},  {-1, false, -1, 0},
      {6000, true, 2, 3000}, {7500, true, 2, 4500},  {-250, true, 0, -250}, {2500, true, 1, 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << (c.clamp ? " clamped" : ""));
    int32_t offset = 0;
    CMeasure* found = Staff(0).FindMeasureAtOffset(c.x, offset, c.clamp);
    EXPECT_EQ(found, c.bar < 0 ? nullptr : &Measure(c.bar));
    // Where no measure is expected, the offset is left unchecked, so the 0 in those rows says
    // nothing about what the call leaves in it.
    if (found) {
      EXPECT_EQ(offset, c.offset);
    }
  }
  int32_t offset = 0;
  // Bar 2 starts at 3000, hence 3500 - 3000 = 500.
  EXPECT_TRUE(Staff(1).OffsetInMeasure(&Measure(2, 1), 3500, offset));
  EXPECT_EQ(offset, 500);
  // Same bar and same x, but the measure belongs to the other staff: a staff line answers for its
  // own measures alone.
  EXPECT_FALSE(Staff(1).OffsetInMeasure(&Measure(2, 0), 3500, offset));
}

TEST_F(StaffLine, ListsSmallItemsFirstKeepingTheOrderOfEqualOnes) {
  // Added in the first bar, yet expected fourth, so the list cannot simply follow the order of the
  // bars.
  CBoxChunk* large = AddBox(Measure(0), {0, 0, 100, 100});
  // 20 by 50 here and 50 by 20 in bar 2 must count as equal; the one in the earlier bar then comes
  // first.
  CBoxChunk* equalA = AddBox(Measure(1), {0, 0, 20, 50});
  CBoxChunk* small = AddBox(Measure(1), {0, 0, 10, 10});
  CBoxChunk* equalB = AddBox(Measure(2), {0, 0, 50, 20});
  // Sides beyond 65535 count as 65535: both are the same size.
  CBoxChunk* hugeA = AddBox(Measure(2), {0, 0, 70000, 70000});
  // Smaller than the box before it as given, but equal once sides are capped. Without the cap this
  // one would be listed first.
  CBoxChunk* hugeB = AddBox(Measure(2), {0, 0, 65535, 65535});
  // With false as the last argument the whole list is built; true rebuilds the lyric items alone,
  // as the lyric test below shows.
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  EXPECT_EQ(ItemChunks(Staff(0)),
            (std::vector<const CChunk*>{small, equalA, equalB, large, hugeA, hugeB}));
  EXPECT_TRUE(Staff(0).AreItemsBuilt());
  // Items stand at their measure's x on the line and know their staff line.
  const TDisplayListItem& item = *Staff(0).GetItem(equalB->GetDisplayItems()[0]);
  // The box has left 0 in its own measure, so its x on the line is just the start of bar 2, 1000 +
  // 2000.
  EXPECT_EQ(item.left, 3000);
  EXPECT_EQ(item.staffLine, &Staff(0));
  // Rebuilding gives the records back first.
  const int32_t free = pools().items.GetFreeCount();
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  // An unchanged free count means that the second build took as many records as it returned. A
  // build that did not release first would lower it.
  EXPECT_EQ(pools().items.GetFreeCount(), free);
  // Destroying the line must return its records to the shared pool and also clear the item indices
  // kept in the chunks. The chunks live on in the score, and stale indices would point at records
  // handed out again.
  line.reset();
  EXPECT_EQ(pools().items.GetFreeCount(), pools().items.GetSize());
  EXPECT_TRUE(small->GetDisplayItems().empty());
}

TEST_F(StaffLine, AnOssiaStaffShowsOnlyWhatLiesUnderItsSegments) {
  CPart* ossia = nv::test::AddPart(score(), {CStaff::kOssiaAbove, CStaff::kNormal}, 1);
  // The boxes below reach to 3600, so the bar is made wide enough to hold them.
  ossia->GetSystemManager()->GetSystem(0)->SetWidth(5000);
  CMeasure& measure = *ossia->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  CBoxChunk* segment = AddBox(measure, {1000, 0, 3000, 10}, tags::kOssiaSegment);
  // This is the value that FindOssiaAt reports for an x under the segment, and 0 is its answer
  // elsewhere.
  segment->ossiaValue = 7;
  CBoxChunk* outside = AddBox(measure, {3500, 0, 3600, 10});
  // Straddles the segment's right edge at 3000. Overlap is enough for an item; the part from 3000
  // to 3100 is left to the painter's clipping, checked further down.
  CBoxChunk* across = AddBox(measure, {2900, 0, 3100, 10});
  auto ossiaLine = MakeLine(*ossia, 0, 0);
  CStaffLineLayout& staffLine = *ossiaLine->GetStaffLines()[0];
  ASSERT_TRUE(staffLine.IsOssia());
  staffLine.BuildDisplayList(ossiaLine->GetBarEntries(), false);
  const std::vector<const CChunk*> shown = ItemChunks(staffLine);
  // Counting single chunks keeps the test independent of whatever else the list holds, such as the
  // segment itself.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), outside), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), across), 1);
  // The filter works before an item is made: the chunk has no record at all, not merely one
  // missing from the list.
  EXPECT_TRUE(outside->GetDisplayItems().empty());
  EXPECT_EQ(staffLine.FindOssiaAt(2000), 7);
  EXPECT_EQ(staffLine.FindOssiaAt(3500), 0);
  // Drawn, the staff line's items are built afresh and the painter clips
  // to the segment's columns for it alone.
  staffLine.ReleaseItems(false);
  nv::test::CRecordingLayoutPainter painter;
  ossiaLine->Draw(painter, nullptr, nullptr);
  // The columns are the segment's own left and right edges, 1000 and 3000, not those of the wider
  // box across its end.
  EXPECT_EQ(painter.Calls("ossia"), std::vector<std::string>{"ossia 0 1000-3000"});
  EXPECT_EQ(painter.Calls("clip"), std::vector<std::string>{"clip 0"});
  // One unclip for the one clip; a clip left open would cut off whatever is drawn afterwards.
  EXPECT_EQ(painter.Calls("unclip").size(), 1u);
}

// Here the visible stretch comes from a span with a start and an end marker, not from a segment
// chunk with a fixed box as in the test before.
TEST_F(StaffLine, AnOssiaSpanShowsItsStretchOfTheOssiaStaff) {
  CPart* ossia = nv::test::AddPart(score(), {CStaff::kOssiaAbove, CStaff::kNormal}, 1);
  ossia->GetSystemManager()->GetSystem(0)->SetWidth(5000);
  CMeasure& measure = *ossia->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // Positions run to 0x8000 over a bar's content. If the content filled the 5000 wide bar, 0x2000
  // would lie at 1250 and 0x5000 at 3125, which puts the box at 2500 inside and the one at 4500
  // outside.
  COssiaChunkData* span = CreateOssiaWithUndo(direct, &measure, 0x2000, &measure, 0x5000);
  ASSERT_NE(span, nullptr);
  CBoxChunk* under = AddBox(measure, {2500, 0, 2600, 10});
  CBoxChunk* outside = AddBox(measure, {4500, 0, 4600, 10});
  auto ossiaLine = MakeLine(*ossia, 0, 0);
  CStaffLineLayout& staffLine = *ossiaLine->GetStaffLines()[0];
  staffLine.BuildDisplayList(ossiaLine->GetBarEntries(), false);
  const std::vector<const CChunk*> shown = ItemChunks(staffLine);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), under), 1);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), outside), 0);
  ASSERT_EQ(staffLine.GetOssiaRanges().size(), 1u);
  // Compared with the markers' own x instead of fixed numbers, so the check holds whatever space
  // the bar keeps free at its start and end.
  EXPECT_EQ(staffLine.GetOssiaRanges()[0].left, span->GetStartMarker()->GetX());
  EXPECT_EQ(staffLine.GetOssiaRanges()[0].right, span->GetEndMarker()->GetX());
}

TEST_F(StaffLine, HitTestsFindItemsMeasuresAndHandles) {
  // Bar 1 starts at 1000, so on the line this box covers x 1100 to 1300 and the inner one 1150 to
  // 1200.
  CBoxChunk* box = AddBox(Measure(1), {100, 0x8800000, 300, 0x8800400});
  CBoxChunk* inner = AddBox(Measure(1), {150, 0x8800100, 200, 0x8800200});
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  // Turns the index into a chunk, with null for a negative index, so that hits and misses can be
  // compared in the same way. Tool 1 is one the boxes respond to.
  auto at = [&](int32_t x, int32_t y, int32_t tool = 1) {
    const int32_t index = Staff(0).FindItemAt(x, y, 0, tool, 0);
    return index < 0 ? nullptr : Staff(0).GetItem(index)->chunk;
  };
  EXPECT_EQ(at(1100, 0x8800000), box);  // edges belong to the item
  EXPECT_EQ(at(1300, 0x8800400), box);
  // Both boxes contain this point. The smaller wins because small items come first in the list;
  // without that order the inner box could not be reached under the outer one.
  EXPECT_EQ(at(1175, 0x8800150), inner);  // the smaller one first
  EXPECT_EQ(at(1301, 0x8800400), nullptr);
  // With tool 1 this point would meet both boxes, as it is the corner of the inner one, so the
  // miss comes from the tool and not from the place.
  EXPECT_EQ(at(1200, 0x8800200, 2), nullptr);  // the chunks ignore that tool
  // The rectangle touches just the corner of the outer box near 1300 and 0x8800400. Partial
  // overlap counts, and the inner box ends at 1200, so one item is found.
  EXPECT_EQ(Staff(0).FindItemsInRect({1290, 0x8800300, 1400, 0x8800500}, 0, 1, 0).size(), 1u);
  EXPECT_EQ(Staff(0).FindItemsInRect({0, 0x8800000, 6000, 0x8800800}, 0, 1, 0).size(), 2u);
  // Partly covered bars count too: 900 reaches the last 100 of bar 0 and 3500 the first 500 of bar
  // 2.
  EXPECT_EQ(Staff(0).FindMeasuresInRect({900, 0x8800000, 3500, 0x8800100}),
            (std::vector<CMeasure*>{&Measure(0), &Measure(1), &Measure(2)}));
  EXPECT_EQ(Staff(0).FindMeasuresInRect({1100, 0x8800000, 2900, 0x8800100}),
            (std::vector<CMeasure*>{&Measure(1)}));
  // The x range covers the whole line, so the empty result comes from the height alone.
  EXPECT_TRUE(Staff(0).FindMeasuresInRect({0, 0x8801000, 6000, 0x8802000}).empty());

  // Handles are made for the items of the list built above, so the display list has to come first.
  Staff(0).BuildHandles();
  // The two boxes' and those of the barlines after bars 0, 1 and 2.
  ASSERT_EQ(Staff(0).GetHandles().size(), 5u);
  TDragHandle& handle = *Staff(0).GetHandle(box->GetHandles()[0]);
  // Handles are hit by their device position, which is set by hand here because nothing has been
  // drawn.
  handle.deviceX = 50;
  handle.deviceY = 80;
  struct Case {
    int dx, dy;
    bool hit;
  };
  // The reach is 3 on each axis separately, edges included. The offset 3,3 hits although it is
  // more than 4 away in a straight line, so the area is a square and not a circle.
  for (const Case& c : {Case{3, 3, true}, Case{-3, -3, true}, Case{0, 0, true}, Case{4, 0, false},
                        Case{0, -4, false}, Case{3, 4, false}}) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    EXPECT_EQ(Staff(0).FindHandleAt({50 + c.dx, 80 + c.dy}) == handle.index, c.hit);
  }
  // A key finds a handle again by its chunk's id and its kind; asking for 2 where the box has 1
  // gives -1, not some other handle of the same chunk.
  EXPECT_EQ(Staff(0).FindHandleByKey(box->GetId(), 0, 1), handle.index);
  EXPECT_EQ(Staff(0).FindHandleByKey(box->GetId(), 0, 2), -1);
}

TEST_F(StaffLine, DraggingASelectedChunksHandleMovesTheSameHandlesOfAllSelected) {
  std::vector<CBoxChunk*> slurs;
  for (int i = 0; i < 3; ++i) slurs.push_back(AddBox(Measure(2), {100 * i, 0, 100 * i + 50, 10}));
  CBoxChunk* unselected = AddBox(Measure(2), {400, 0, 450, 10});
  CBoxChunk* otherKind = AddBox(Measure(2), {500, 0, 550, 10});
  // This chunk is selected as well, so its differing handle kind is the one thing that keeps it
  // out of the shared drag.
  otherKind->handleKind = 2;
  for (CBoxChunk* chunk : {slurs[0], slurs[1], slurs[2], otherKind}) chunk->Select();
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  Staff(0).BuildHandles();
  TDragHandle& dragged = *Staff(0).GetHandle(slurs[1]->GetHandles()[0]);
  // 3000 for the start of bar 2 plus the box's left of 100. The drag below is measured from here:
  // 3140 - 3100 = 40.
  ASSERT_EQ(dragged.x, 3100);
  // Moved 40 right and 0x100 up; each drag arrives in the slur's measure.
  layout::Drag(dragged, 3140, 0x100, manager());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // What reaches a chunk is a place, not a distance: its own left plus 40, counted from the
    // start of the measure. The third slur gets 200 + 40 = 240.
    EXPECT_EQ(slurs[static_cast<size_t>(i)]->drags,
              (std::vector<CBoxChunk::TDrag>{{1, 100 * i + 40, 0x100}}));
  }
  EXPECT_TRUE(unselected->drags.empty());
  EXPECT_TRUE(otherKind->drags.empty());
  // An unselected chunk's handle moves alone.
  TDragHandle& alone = *Staff(0).GetHandle(unselected->GetHandles()[0]);
  layout::Drag(alone, 3500, 0x20, manager());
  // 3500 - 3000 = 500. The slurs are still selected, yet the check after this one finds no second
  // drag in them: the dragged chunk's own selection decides whether others follow.
  EXPECT_EQ(unselected->drags, (std::vector<CBoxChunk::TDrag>{{1, 500, 0x20}}));
  EXPECT_EQ(slurs[0]->drags.size(), 1u);
}

// The position is (x - 600) * 32768 / 2000, cut towards zero: 1601 gives 16400.384 and so 16400,
// and 3000 gives 39321.6 and so 39321. It is not limited to the content, so 0 lies before it at
// -9830 and 3000 past 32768.
TEST_F(StaffLine, MeasurePositionsRunFromTheContentStartToTheEndReserve) {
  CSystem& bar = *part->GetSystemManager()->GetSystem(2);
  bar.SetContentOffset(600);
  bar.SetRightMargin(400);  // content width 3000 - 600 - 400 = 2000
  struct Case {
    int32_t x, position;
  };
  for (const Case& c : {Case{600, 0}, Case{2600, 32768}, Case{1600, 16384}, Case{1601, 16400},
                        Case{0, -9830}, Case{3000, 39321}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(layout::XToMeasurePos(Measure(2), c.x), c.position);
  }
  // A bar whose signs and end reserve leave no content has one position.
  bar.SetContentOffset(2600);
  // 2600 + 400 uses up the whole width of 3000. The content width is then 0 and must not be
  // divided by, so the answer is 0 for an x past the content start too.
  EXPECT_EQ(layout::XToMeasurePos(Measure(2), 2700), 0);
  TScaledPoint point;
  // The scale is in percent and the result is cut towards zero: 1001 * 1.5 = 1501.5 becomes 1501,
  // and -333 * 1.5 = -499.5 becomes -499. The unscaled point is kept beside it.
  point.Set({1001, -333}, 150);
  EXPECT_EQ(point.scaled, CPoint(1501, -499));
  EXPECT_EQ(point.point, CPoint(1001, -333));
}

TEST_F(StaffLine, DeletingAStaffInALineMovesItsTextsAndEmptiesItsMeasures) {
  CPart* organ =
      nv::test::AddPart(score(), {CStaff::kNormal, CStaff::kOssiaAbove, CStaff::kNormal}, 2);
  auto organLine = MakeLine(*organ, 0, 1);
  CSystemManager& m = *organ->GetSystemManager();
  CBoxChunk* text = AddBox(*m.GetSystem(1)->GetMeasure(2), {0, 0, 10, 10}, MakeTag("text"));
  text->SetPosition(0x2000);
  // Clefs are put on the staff to be deleted and on the ossia staff, in different bars, so that
  // the edit has something to remove in both bars and undo has something to bring back.
  nv::test::AddClef(*m.GetSystem(0)->GetMeasure(2), 0x1000, CClefChunk::kBass);
  nv::test::AddClef(*m.GetSystem(1)->GetMeasure(1), 0, CClefChunk::kAlto);
  // The whole score is saved before the edit, so the comparison after the undo also catches
  // changes that no single check here looks at.
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  manager().Begin(1);
  // Called on one staff line, it edits the measures of both bars. Begin and End enclose it all, so
  // a single Undo must take it back.
  organLine->GetStaffLines()[2]->DeleteStaffInLine(manager());
  manager().End();
  // The last staff line's texts go to the nearest normal staff line above.
  EXPECT_EQ(text->GetMeasure(), m.GetSystem(1)->GetMeasure(0));
  EXPECT_EQ(text->GetPosition(), 0x2000);
  for (int bar = 0; bar < 2; ++bar) {
    EXPECT_FALSE(m.GetSystem(bar)->GetMeasure(2)->IsShown());
    EXPECT_TRUE(m.GetSystem(bar)->GetMeasure(2)->GetChunks().empty());
    // The ossia staff above it goes with it.
    EXPECT_FALSE(m.GetSystem(bar)->GetMeasure(1)->IsShown());
    EXPECT_TRUE(m.GetSystem(bar)->GetMeasure(0)->IsShown());
  }
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
}

}  // namespace

namespace {

TEST_F(StaffLine, LyricItemsStandOnTheLyricLineAndFollowTheLyricsOption) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CStemChunk* stem = nv::test::AddChord(direct, Measure(1), 0x4000, 0, 4, {{2}});
  ASSERT_NE(stem, nullptr);
  auto* ve = static_cast<CVerticalEventChunk*>(Measure(1).GetFirstChunk(tags::kVerticalEvent));
  // Two syllables on one event are two verses. They share a single lyric item, which is why one
  // item is expected below.
  ve->SetLyrics({TLyric("la", '-', 0), TLyric("lu", ' ', 0)});
  nv::test::AddChord(direct, Measure(2), 0, 0, 4, {{3}});  // no syllables
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  ASSERT_EQ(Staff(0).GetLyricItems().size(), 1u);
  const TDisplayListItem& item = *Staff(0).GetItem(Staff(0).GetLyricItems()[0]);
  EXPECT_EQ(item.kindFlags, TDisplayListItem::kLyricItem);
  EXPECT_EQ(item.chunk, ve);
  EXPECT_EQ(item.staffLine, &Staff(0));
  EXPECT_EQ(item.left, 1000 + ve->GetX());
  // The item ends at the default lyric line and reaches 2 * 0x400 = 0x800 from it, for an event
  // with two verses.
  EXPECT_EQ(item.top, static_cast<int32_t>(CMeasure::kDefaultPositionWord) - 2 * 0x400);
  EXPECT_EQ(item.bottom, static_cast<int32_t>(CMeasure::kDefaultPositionWord));
  // Kept to show later that a rebuild of the lyrics leaves the other items alone.
  const size_t chunkItems = Staff(0).GetChunkItems().size();
  // The line draws the syllables of its lyric items: the first verse's
  // hyphen runs on to the line's end, as no later event has a syllable.
  {
    nv::test::CRecordingLayoutPainter painter;
    line->Draw(painter, nullptr, nullptr);
    // The draw calls name the x held in the item's value, so the expected strings are made from
    // that and not from its left edge.
    const std::string x = std::to_string(item.value);
    const auto& calls = painter.symbols.calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "lyric " + x + " v0 'la'"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "lyric " + x + " v1 'lu'"), calls.end());
    EXPECT_NE(
        std::find(calls.begin(), calls.end(),
                  "line " + x + " " + std::to_string(line->GetBarsWidth()) + " v0 '-' centred"),
        calls.end());
  }
  // Rebuilding the lyrics alone keeps the chunk items; with lyrics neither
  // shown nor printed it makes none.
  doc.SetPrefInt(nv::opt::kLyricAppearance, 1);
  Staff(0).BuildDisplayList(line->GetBarEntries(), true);
  EXPECT_TRUE(Staff(0).GetLyricItems().empty());
  EXPECT_EQ(Staff(0).GetChunkItems().size(), chunkItems);
  // A full rebuild keeps the lyric items, yet the line draws no syllable
  // while the lyrics are neither shown nor printed.
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  {
    // A fresh painter, as the first one still holds the syllables drawn while the lyrics were on.
    nv::test::CRecordingLayoutPainter painter;
    line->Draw(painter, nullptr, nullptr);
    const auto& calls = painter.symbols.calls;
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("lyric ", 0) == 0; }),
              0);
  }
  doc.SetPrefInt(nv::opt::kLyricAppearance, 0);
  Staff(0).BuildDisplayList(line->GetBarEntries(), true);
  EXPECT_EQ(Staff(0).GetLyricItems().size(), 1u);
  // The event's own item comes with its chunk items, not with the lyrics.
  EXPECT_GE(Staff(0).IndexOfVerticalEventItem(ve), 0);
  // Bar 2 has an event as well, but the one in bar 1 comes earlier on the line.
  EXPECT_EQ(Staff(0).FirstVerticalEvent(), ve);
  // The voices the staves use, staff by staff.
  nv::test::AddChord(direct, Measure(2, 1), 0, 2, 4, {{1}});
  CSystemLineLayout::VoiceUsage usage;
  // Filled with true beforehand, so the count of 2 below also proves that the call clears the
  // entries of voices not in use.
  usage.fill(true);
  line->GetVoiceUsage(usage);
  EXPECT_EQ(std::count(usage.begin(), usage.end(), true), 2);
  // The index is staff * 4 + voice. Both events on staff 0 use voice 0 and share this entry; voice
  // 2 of staff 1 is entry 1 * 4 + 2 = 6.
  EXPECT_TRUE(usage[0 * 4 + 0]);
  EXPECT_TRUE(usage[1 * 4 + 2]);
}

// The line's first event with syllables makes the one handle that moves the
// lyric baseline of the whole line; a line without syllables has none.
TEST_F(StaffLine, TheFirstSyllableEventMakesTheLinesLyricHandle) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // An event without syllables at the very start of the line, so that picking simply the first
  // event would fail the test.
  nv::test::AddChord(direct, Measure(0), 0, 0, 4, {{2}});  // no syllable
  CVerticalEventChunk* first = nv::test::AddChord(direct, Measure(1), 0x4000, 0, 4, {{2}})->GetVe();
  CVerticalEventChunk* second = nv::test::AddChord(direct, Measure(2), 0, 0, 4, {{3}})->GetVe();
  first->SetLyrics({TLyric("la", ' ', 0)});
  second->SetLyrics({TLyric("lu", ' ', 0), TLyric("li", ' ', 1)});
  // Rebuilds the items and the handles on each call, which gives the old records back. Pointers
  // from an earlier call should therefore not be used after a later one.
  const auto spacingHandles = [&](int staff) {
    Staff(staff).BuildDisplayList(line->GetBarEntries(), false);
    Staff(staff).BuildHandles();
    std::vector<TDragHandle*> found;
    for (int32_t index : Staff(staff).GetHandles())
      if (Staff(staff).GetHandle(index)->kind == CMeasureChunk::kSpacingHandle)
        found.push_back(Staff(staff).GetHandle(index));
    return found;
  };
  const std::vector<TDragHandle*> handles = spacingHandles(0);
  ASSERT_EQ(handles.size(), 1u);
  const TDragHandle& handle = *handles[0];
  EXPECT_EQ(handle.chunk, first);
  // The handle stands at the line's left edge although its event is in bar 1, because it stands
  // for the whole line.
  EXPECT_EQ(handle.x, 0);
  EXPECT_EQ(handle.y, static_cast<int32_t>(CMeasure::kDefaultPositionWord));
  EXPECT_EQ(handle.staffLine, &Staff(0));
  EXPECT_EQ(spacingHandles(0).size(), 1u) << "rebuilt, not added";
  EXPECT_TRUE(spacingHandles(1).empty()) << "the other staff has no syllables";

  // Dragged, it sets the baseline kept by the line's first measure, as one
  // step that undo takes back.
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  const int32_t lower = static_cast<int32_t>(CMeasure::kDefaultPositionWord) - 0x800;
  manager().Begin(1);
  // The x of 1500 lies in bar 1, yet the new height goes to bar 0 and bar 1 keeps the default: the
  // drop's x does not choose the measure.
  layout::Drag(*spacingHandles(0)[0], 1500, lower, manager());
  manager().End();
  EXPECT_EQ(Measure(0).GetParam(CMeasure::kParamPositionWord), lower);
  EXPECT_EQ(Measure(1).GetParam(CMeasure::kParamPositionWord),
            static_cast<int32_t>(CMeasure::kDefaultPositionWord));
  EXPECT_EQ(Staff(0).GetLyricPosition(), lower);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");

  // Without syllables on the line, no handle.
  first->SetLyrics({});
  // Both events have to lose their syllables; with the second one's left, that event would be the
  // first with syllables and make the handle.
  second->SetLyrics({});
  EXPECT_TRUE(spacingHandles(0).empty());
}

TEST_F(StaffLine, JumpsOfTheLinesBarlinesStandAboveTheFirstStaffOnly) {
  CSystemManager& m = *part->GetSystemManager();
  // The signs are attached to these barlines next, so a missing one has to stop the test here.
  // False asks for the barline that ends a bar, true for the one that opens it.
  ASSERT_NE(m.GetSystem(0)->GetBarline(false), nullptr);
  ASSERT_NE(m.GetSystem(2)->GetBarline(false), nullptr);
  (new CJumpChunk(901, CJumpChunk::kSegno))->AttachToBarline(m.GetSystem(0)->GetBarline(false));
  // A sign at the line's end gets no item; a word does.
  (new CJumpChunk(902, CJumpChunk::kSegno))->AttachToBarline(m.GetSystem(2)->GetBarline(false));
  (new CJumpChunk(903, CJumpChunk::kFine))->AttachToBarline(m.GetSystem(2)->GetBarline(false));
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  Staff(1).BuildDisplayList(line->GetBarEntries(), false);
  // Three signs were attached but two items are expected: the segno after bar 0 and the word at
  // the line's end.
  ASSERT_EQ(Staff(0).GetBarlineItems().size(), 2u);
  EXPECT_TRUE(Staff(1).GetBarlineItems().empty());
  const TDisplayListItem& segno = *Staff(0).GetItem(Staff(0).GetBarlineItems()[0]);
  EXPECT_EQ(segno.value, 1000);
  // Masked, since the item may carry other kind bits besides this one.
  EXPECT_EQ(segno.kindFlags & TDisplayListItem::kBarlineItem, TDisplayListItem::kBarlineItem);
  EXPECT_EQ(segno.staffLine, &Staff(0));

  nv::test::CRecordingLayoutPainter painter;
  line->Draw(painter, nullptr, nullptr);
  std::vector<std::string> jumps;
  for (const std::string& call : painter.symbols.calls)
    if (call.rfind("jump ", 0) == 0) jumps.push_back(call.substr(0, call.find(' ', 5)));
  // Each call was cut at the space after its x, so only the places are compared: 1000 is the end
  // of bar 0 and 6000 the end of the line.
  EXPECT_EQ(jumps, (std::vector<std::string>{"jump 1000", "jump 6000"}));
  // Released with the other items: rebuilding keeps the count.
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  EXPECT_EQ(Staff(0).GetBarlineItems().size(), 2u);
}

TEST_F(StaffLine, InNudgeModeTheCurrentStaffLineShowsItsHandlesAndTheirLinks) {
  CBoxChunk* a = AddBox(Measure(0), {0, 0, 10, 10});
  CBoxChunk* b = AddBox(Measure(1), {0, 0, 10, 10});
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  Staff(0).BuildHandles();
  TDragHandle& first = *Staff(0).GetHandle(a->GetHandles()[0]);
  // Links are made by handle index, so both boxes need their handles before this point.
  first.Link(b->GetHandles()[0]);
  nv::test::CTestEditContext context;
  context.line = line.get();
  context.staffLine = &Staff(0);
  context.mode = ILayoutEditContext::kNudgeMode;
  nv::test::CRecordingLayoutPainter painter;
  line->Draw(painter, &context, nullptr);
  // Two handles are linked but one connection is drawn; drawing it from either end would give two.
  EXPECT_EQ(painter.Calls("link").size(), 1u);
  // The boxes' and the width handles of the barlines after bars 0, 1 and 2.
  EXPECT_EQ(painter.Calls("handle").size(), 5u);
  // With an edit context both staff lines get 0x1000, and the current one in nudge mode gets 0x8
  // as well. Without a context the value is 0x80 and has neither.
  EXPECT_EQ(Staff(0).GetDrawFlags(&context), 0x8u | 0x1000u);
  EXPECT_EQ(Staff(1).GetDrawFlags(&context), 0x1000u);
  EXPECT_EQ(Staff(1).GetDrawFlags(nullptr), 0x80u);
  // Elsewhere no handle is drawn.
  context.mode = 0;
  // The handles still exist from the build above; it is the mode alone that keeps them from being
  // drawn.
  nv::test::CRecordingLayoutPainter plain;
  line->Draw(plain, &context, nullptr);
  EXPECT_TRUE(plain.Calls("handle").empty());
}

}  // namespace

namespace {

TEST_F(StaffLine, ADraggedClefMovesWithinItsOwnMeasureAsAnEdit) {
  CSystem& bar = *part->GetSystemManager()->GetSystem(1);
  // With no space reserved at either end, the content is the full 2000, so positions turn into
  // round numbers: 0x4000 of 0x8000 is 1000.
  bar.SetContentOffset(0);
  bar.SetRightMargin(0);
  CClefChunk* clef = nv::test::AddClef(Measure(1), 0x4000, CClefChunk::kBass);
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  Staff(0).BuildHandles();
  ASSERT_EQ(clef->GetHandles().size(), 1u);
  TDragHandle& handle = *Staff(0).GetHandle(clef->GetHandles()[0]);
  EXPECT_EQ(handle.x, 1000 + 1000);  // the middle of the 2000 wide bar 1
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  manager().Begin(1);
  // Dropped 1500 into the bar: 1500 * 32768 / 2000 = 24576, which is 0x6000. The height is passed
  // unchanged, so the drag is purely sideways.
  layout::Drag(handle, 1000 + 1500, handle.y, manager());
  manager().End();
  EXPECT_EQ(clef->GetPosition(), 0x6000);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(clef->GetPosition(), 0x4000);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
}

}  // namespace

// An event has two linked handles at its x, above and below the staff; a
// drag of either moves the event along its bar as one edit.
TEST_F(StaffLine, AnEventsTwoLinkedHandlesMoveItAlongItsBar) {
  CSystem& bar = *part->GetSystemManager()->GetSystem(1);
  // As in the clef test, an unreserved bar makes the drop at 1500 come out as exactly 0x6000.
  bar.SetContentOffset(0);
  bar.SetRightMargin(0);
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CVerticalEventChunk* ve = nv::test::AddChord(direct, Measure(1), 0x4000, 0, 4, {{2}})->GetVe();
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  Staff(0).BuildHandles();
  ASSERT_EQ(ve->GetHandles().size(), 2u);
  TDragHandle& upper = *Staff(0).GetHandle(ve->GetHandles()[0]);
  TDragHandle& lower = *Staff(0).GetHandle(ve->GetHandles()[1]);
  for (const TDragHandle* handle : {&upper, &lower}) {
    EXPECT_EQ(handle->kind, CMeasureChunk::kHorizontalHandle);
    EXPECT_EQ(handle->value, CVerticalEventChunk::kHorizontalHandleDirection);
    EXPECT_EQ(handle->x, 1000 + ve->GetX());
  }
  EXPECT_EQ(upper.y, static_cast<int32_t>(CVerticalEventChunk::kUpperHandleWord));
  EXPECT_EQ(lower.y, static_cast<int32_t>(CVerticalEventChunk::kLowerHandleWord));
  // Each handle names the other by its index, so the pair can be followed from either end.
  EXPECT_EQ(upper.partner, lower.index);
  EXPECT_EQ(lower.partner, upper.index);
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  manager().Begin(1);
  // The lower handle is dragged, the one that is not first in the event's list, and the event
  // moves just the same.
  layout::Drag(lower, 1000 + 1500, lower.y, manager());
  manager().End();
  EXPECT_EQ(ve->GetPosition(), 0x6000);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(ve->GetPosition(), 0x4000);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
}

// A drag of a slur's handle leaves the stems the slur covers marked.
TEST_F(StaffLine, ADraggedSlurMarksTheStemsItCovers) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  CStemChunk* first = nv::test::AddChord(direct, Measure(1), 0x2000, 0, 4, {{2}});
  CStemChunk* second = nv::test::AddChord(direct, Measure(1), 0x5000, 0, 4, {{4}});
  // The slur runs from 0x1000 to 0x6000, so the stems at 0x2000 and 0x5000 both lie inside it, and
  // they are listed from left to right.
  CSlurChunkData* slur = CreateSlurWithUndo(direct, &Measure(1), 0x1000, &Measure(1), 0x6000);
  ASSERT_NE(slur, nullptr);
  ASSERT_EQ(slur->GetCoveredStems(), (std::vector<CStemChunk*>{first, second}));
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  Staff(0).BuildHandles();
  ASSERT_NE(slur->GetFirstSegment(), nullptr);
  ASSERT_FALSE(slur->GetFirstSegment()->GetHandles().empty());
  TDragHandle& handle = *Staff(0).GetHandle(slur->GetFirstSegment()->GetHandles()[1]);
  // Checked before the drag, so that the mark found afterwards on this stem can be put down to the
  // drag and not to creating the slur.
  EXPECT_FALSE(first->IsMarked());
  manager().Begin(1);
  // The x stays the same and the height changes by 0x100: reshaping the slur is enough to mark the
  // stems, even though it covers the same ones.
  layout::Drag(handle, handle.x, handle.y + 0x100, manager());
  manager().End();
  for (CStemChunk* stem : slur->GetCoveredStems()) EXPECT_TRUE(stem->IsMarked());
}

TEST_F(StaffLine, EveryBarlineOfTheLineHasItsOwnItemOnEveryStaff) {
  CSystemManager& m = *part->GetSystemManager();
  m.GetSystem(0)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind,
                                              CBarlineChunk::kDoubleRepeat);
  // This barline stands at 3000, and no item with that x is expected below: hidden barlines get
  // none.
  m.GetSystem(1)->GetBarline(false)->SetParam(CBarlineChunk::kParamHidden, 1);
  constexpr uint32_t kInsertMode = 0x10;
  constexpr int32_t kBarlineTool = nv::kToolBarline;
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    Staff(s).BuildDisplayList(line->GetBarEntries(), false);
    // The defaulted comparison lets whole vectors be compared, so order, count, place, chunk and
    // flags are checked in one go.
    struct Seen {
      int32_t x;
      const CChunk* barline;
      uint32_t flags;
      bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (int32_t index : Staff(s).GetBarlineStrokeItems()) {
      const TDisplayListItem& item = *Staff(s).GetItem(index);
      EXPECT_EQ(item.staffLine, &Staff(s));
      seen.push_back({item.value, item.chunk, item.layoutFlags});
    }
    const uint32_t stroke = TDisplayListItem::kBarlineStroke;
    // The hidden barline between bars 1 and 2 has none; the double repeat
    // has its second stroke left of it.
    const std::vector<Seen> expected = {
        {0, m.GetSystem(0)->GetBarline(true), stroke | TDisplayListItem::kLineStartBarline},
        {1000, m.GetSystem(0)->GetBarline(false), stroke},
        {1000 - Staff(s).GetStaffSpace(), m.GetSystem(0)->GetBarline(false),
         stroke | TDisplayListItem::kSecondBarlineStroke},
        {6000, m.GetSystem(2)->GetBarline(false), stroke | TDisplayListItem::kLineEndBarline},
    };
    // The second stroke refers to the same chunk as the first and follows it in the list although
    // it lies further left, so the list is not sorted by x.
    EXPECT_EQ(seen, expected);
    // An Insert-mode click with a barline tool meets the barline.
    const int32_t hit =
        Staff(s).FindItemAt(Staff(s).GetLeft() + 1000, 0x8800400, kInsertMode, kBarlineTool, 0);
    // Stops the test on a miss, as the negative index must not be passed to GetItem.
    ASSERT_GE(hit, 0);
    EXPECT_EQ(Staff(s).GetItem(hit)->chunk, m.GetSystem(0)->GetBarline(false));
  }
  // Rebuilding releases them first.
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  // Still four: the opening barline, two strokes after bar 0 and the one at the line's end. Items
  // left over from the first build would make it eight.
  EXPECT_EQ(Staff(0).GetBarlineStrokeItems().size(), 4u);
}

// A barline's handle moves width from the bar after it to the bar before
// (each keeps at least 1); the one at the line's end widens the last bar;
// the line's opening barline and a second stroke have none. Each drag is
// one step.
TEST_F(StaffLine, DraggingABarlineShiftsWidthBetweenItsBars) {
  CSystemManager& m = *part->GetSystemManager();
  // Gives this barline two strokes and thus two items, so the single handle expected below shows
  // that handles are not made for each item.
  m.GetSystem(0)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind,
                                              CBarlineChunk::kDoubleRepeat);
  Staff(0).BuildDisplayList(line->GetBarEntries(), false);
  Staff(0).BuildHandles();
  EXPECT_TRUE(m.GetSystem(0)->GetBarline(true)->GetHandles().empty());
  ASSERT_EQ(m.GetSystem(0)->GetBarline(false)->GetHandles().size(), 1u)
      << "none on the second stroke";
  struct Case {
    const char* name;
    int bar;     // the barline ending this bar
    int32_t to;  // where it is dropped on the line
    std::vector<int32_t> widths;
  };
  // The shift is the drop minus the barline's place, then limited. Dropping the barline at 1000 on
  // 5000 asks for 4000, but bar 1 can give up 1999 of its 2000, so bar 0 becomes 2999. The first
  // four rows keep the total of 6000; at the line's end no bar follows, so the total grows to
  // 6500.
  const Case cases[] = {
      {"half a bar to the right", 0, 1500, {1500, 1500, 3000}},
      {"to the left", 1, 2500, {1000, 1500, 3500}},
      {"past the bar after", 0, 5000, {2999, 1, 3000}},
      {"past the bar before", 1, -500, {1000, 1, 4999}},
      {"the line's end", 2, 6500, {1000, 2000, 3500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The undo at the end of the case before has changed the widths back, so items and handles are
    // built anew to stand at the bars' present places.
    Staff(0).BuildDisplayList(line->GetBarEntries(), false);
    Staff(0).BuildHandles();
    const nv::test::Bytes before = nv::test::SaveBytes(score());
    CBarlineChunk* barline = m.GetSystem(c.bar)->GetBarline(false);
    ASSERT_EQ(barline->GetHandles().size(), 1u);
    TDragHandle& handle = *Staff(0).GetHandle(barline->GetHandles()[0]);
    // The last barline has a kind of its own, as its drag has no following bar to take width from.
    EXPECT_EQ(handle.kind,
              c.bar == 2 ? CBarlineChunk::kLineEndHandle : CBarlineChunk::kBarlineHandle);
    manager().Begin(1);
    // The drop is given on the line, so the left edge of the staff line is added to the place from
    // the table.
    layout::Drag(handle, Staff(0).GetLeft() + c.to, handle.y, manager());
    manager().End();
    std::vector<int32_t> widths;
    for (int bar = 0; bar < 3; ++bar) widths.push_back(m.GetSystem(bar)->GetStoredWidth());
    EXPECT_EQ(widths, c.widths);
    // Besides checking the undo, this brings back the widths 1000, 2000 and 3000 that the next
    // case starts from.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
  }
}
