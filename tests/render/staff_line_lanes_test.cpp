// The velocity and tempo lanes of a staff line: their items, what they
// draw and the two edits made on them.
#include <gtest/gtest.h>

#include "history/operation_manager.h"
#include "layout_fixture.h"
#include "notation/hairpin_chunk.h"
#include "notation/note_chunk.h"
#include "notation/tempo_chunk_data.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "render/controller_lanes.h"
#include "support/note_builder.h"

namespace {

using nv::test::LayoutTest;

// A line of three bars, starting at x 0, 1000 and 3000 and ending at 6000, with one staff and
// three chords: two in bar 0 and one in bar 1. events keeps them in the order they were added,
// which the tests use as their index. After adding more chords a test has to call BuildDisplayList
// again before EventLeft can find them.
class Lanes : public LayoutTest {
 public:
  Lanes() {
    part = MakePart(1, {1000, 2000, 3000});
    line = MakeLine(*part, 0, 2);
    for (auto [bar, position] : {std::pair{0, 0}, {0, 0x4000}, {1, 0}})
      events.push_back(
          nv::test::AddChord(direct, Measure(bar), position, 0, 4, {{2}, {4}})->GetVe());
    Staff().BuildDisplayList(line->GetBarEntries(), false);
  }
  CStaffLineLayout& Staff() { return *line->GetStaffLines()[0]; }
  CMeasure& Measure(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  int32_t EventLeft(int i) {
    return Staff().GetItem(Staff().IndexOfVerticalEventItem(events[static_cast<size_t>(i)]))->left;
  }
  void SetVelocity(int i, int32_t velocity) {
    std::vector<CNoteChunk*> heads;
    events[static_cast<size_t>(i)]->CollectNoteHeads(heads);
    for (CNoteChunk* head : heads) head->SetVelocity(velocity);
  }
  static std::string Mark(int32_t x, int32_t velocity) {
    return "velocity 0 " + std::to_string(x) + " " + std::to_string(lanes::VelocityToY(velocity));
  }
  static std::string Point(int32_t x, int32_t tempo) {
    return " " + std::to_string(x) + "," + std::to_string(lanes::TempoToY(tempo));
  }

  // Set-up edits go through this manager and the edits under test through manager(), so the Undo
  // in the pen test takes back the pen's edit and not the chords.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CPart* part = nullptr;
  std::unique_ptr<CSystemLineLayout> line;
  std::vector<CVerticalEventChunk*> events;
  nv::test::CRecordingLayoutPainter painter;
};

TEST_F(Lanes, VelocityItemsStandLeftOfTheEventsAndLeaveTheChunkItemsAlone) {
  // A copy, to compare against after the lanes have been built and released.
  const std::vector<int32_t> chunkItems = Staff().GetChunkItems();
  Staff().BuildVelocityItems();
  ASSERT_EQ(Staff().GetVelocityItems().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TDisplayListItem& item = *score().GetLayoutPools().velocityItems.Get(
        Staff().GetVelocityItems()[static_cast<size_t>(i)]);
    EXPECT_EQ(item.chunk, events[static_cast<size_t>(i)]);
    EXPECT_EQ(item.GetRect(), CRect(EventLeft(i) - 4, 0x87ff900, EventLeft(i), 0x8800f00));
    EXPECT_EQ(item.value, EventLeft(i) - 4);
    EXPECT_EQ(item.staffLine, &Staff());
  }
  // The lane points share their indexes with display items of another
  // pool: releasing them must not take the chunks' items along.
  Staff().ReleaseVelocityItems();
  Staff().BuildTempoItems();
  Staff().ReleaseTempoItems();
  EXPECT_EQ(Staff().GetChunkItems(), chunkItems);
  for (CVerticalEventChunk* event : events) EXPECT_GE(Staff().IndexOfVerticalEventItem(event), 0);
  EXPECT_NE(events[0]->FindDisplayItemOnStaff(&Staff()), nullptr);
}

TEST_F(Lanes, VelocityLaneShowsEachEventsAverageVelocity) {
  // The other two events keep the default of 85. The test doesn't build the velocity items first:
  // drawing the lane is enough.
  SetVelocity(1, 40);
  Staff().DrawVelocityLane(painter);
  EXPECT_EQ(painter.Calls("velocity"),
            (std::vector<std::string>{Mark(EventLeft(0) - 2, 85), Mark(EventLeft(1) - 2, 40),
                                      Mark(EventLeft(2) - 2, 85)}));
}

TEST_F(Lanes, VelocityPenSetsTheEventsUnderItWithUndo) {
  const auto y = [](int32_t velocity) {
    // The pen takes y as a staff word joined with the height in the lane, so the bare result of
    // VelocityToY won't do.
    return lanes::kOwnStaffWord | uint32_t(lanes::VelocityToY(velocity));
  };
  const int32_t x0 = EventLeft(0) - 2;  // the marks of the first two events
  const int32_t x1 = EventLeft(1) - 2;
  // A stroke without width sets nothing, even right at an event's mark.
  EXPECT_FALSE(Staff().SetVelocitiesAlongLine(manager(), x0, y(40), x0, y(100)));
  manager().Begin(1);
  // Drawn from right to left: the height of the line at each mark counts, so event 1 gets 100 and
  // event 0 gets 40. Event 2 lies beyond the stroke and keeps 85.
  EXPECT_TRUE(Staff().SetVelocitiesAlongLine(manager(), x1, y(100), x0, y(40)));
  manager().End();
  EXPECT_EQ(events[0]->GetAverageVelocity(), 40);
  EXPECT_EQ(events[1]->GetAverageVelocity(), 100);
  EXPECT_EQ(events[2]->GetAverageVelocity(), 85);
  // Drawn again the same way nothing changes.
  manager().Begin(1);
  EXPECT_FALSE(Staff().SetVelocitiesAlongLine(manager(), x0, y(40), x1, y(100)));
  manager().End();
  // One Undo reaches the first stroke: the second, which changed nothing, left no step of its own.
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(events[0]->GetAverageVelocity(), 85);
  EXPECT_EQ(events[1]->GetAverageVelocity(), 85);
}

TEST_F(Lanes, TempoLaneStepsAtTheTempoMarksAndLosesTheRemovedOnes) {
  const int32_t end = 6000;
  Staff().DrawTempoLane(painter);
  ASSERT_EQ(painter.Calls("tempo").size(), 1u);
  EXPECT_EQ(painter.Calls("tempo")[0], "tempo 0" + Point(0, 120) + Point(end, 120));

  CTempoMarkChunk* mark =
      InsertTempoMarkWithUndo(direct, &Measure(1), 0x2000, doc.GetIdCounter().NewId());
  ASSERT_NE(mark, nullptr);
  mark->SetTempo({4, 0, 60}, true);
  // The items of the first draw know nothing of the new mark; with them released, the next draw
  // gathers the marks again.
  Staff().ReleaseTempoItems();
  painter.calls.clear();
  Staff().DrawTempoLane(painter);
  const int32_t x = 1000 + mark->GetX();
  // Two points at the same x make the step: the old tempo up to the mark, the new one from it on.
  EXPECT_EQ(painter.Calls("tempo")[0],
            "tempo 0" + Point(0, 120) + Point(x, 120) + Point(x, 60) + Point(end, 60));

  manager().Begin(1);
  // The upper end of the range is left out and the ends may come in either order: x to x is empty,
  // x - 100 to x stops short of the mark, and x - 1 to x + 100 takes it in.
  EXPECT_FALSE(Staff().RemoveTempoMarksBetween(manager(), x, x));
  EXPECT_FALSE(Staff().RemoveTempoMarksBetween(manager(), x, x - 100));  // x itself is left out
  EXPECT_TRUE(Staff().RemoveTempoMarksBetween(manager(), x + 100, x - 1));
  manager().End();
  EXPECT_TRUE(Staff().GetTempoItems().empty());
}

TEST_F(Lanes, SpanTimesRunOnByTheLengthOfEachBarLeft) {
  part->GetSystemManager()->GetSystem(0)->ChangeTimeSignature(direct, 3, 4);
  part->GetSystemManager()->GetSystem(1)->ChangeTimeSignature(direct, 4, 4);
  // With equal lengths, adding the wrong bar's length would go unnoticed.
  ASSERT_NE(Measure(0).GetBarLength(), Measure(1).GetBarLength());
  events[0]->SetTime(0);
  events[1]->SetTime(Measure(0).GetBarLength() / 3);
  events[2]->SetTime(0);
  const std::vector<const CVerticalEventChunk*> group(events.begin(), events.end());
  // Event 2 is at time 0 of bar 1, so the whole length of bar 0 is added to it; events 0 and 1
  // keep their own times.
  EXPECT_EQ(lanes::GetContinuousTimes(group),
            (std::vector<int64_t>{0, Measure(0).GetBarLength() / 3, Measure(0).GetBarLength()}));
  EXPECT_EQ(lanes::GetSpanTimes(group),
            (std::pair<int64_t, int64_t>{0, Measure(0).GetBarLength()}));
  const std::vector<const CVerticalEventChunk*> later(events.begin() + 1, events.end());
  // Times count from the start of the first event's bar, not from the event itself, so this span
  // doesn't begin at 0.
  EXPECT_EQ(lanes::GetSpanTimes(later).first, Measure(0).GetBarLength() / 3);
}

TEST_F(Lanes, HairpinShapesOnlyTheEventsAtTheDefaultVelocity) {
  // A crescendo from 40 to 80 from the second bar's second event into the
  // third bar.
  events.push_back(nv::test::AddChord(direct, Measure(1), 0x4000, 0, 4, {{3}})->GetVe());
  events.push_back(nv::test::AddChord(direct, Measure(2), 0, 0, 4, {{3}})->GetVe());
  events.push_back(nv::test::AddChord(direct, Measure(1), 0x6000, 0, 4, {{3}})->GetVe());
  const int64_t barLength = Measure(1).GetBarLength();
  events[3]->SetTime(500);
  events[4]->SetTime(0);
  // Halfway in time between event 3 at 500 and event 4 at the start of the next bar, so the
  // hairpin gives it 40 + (80 - 40) / 2 = 60.
  events[5]->SetTime((500 + barLength) / 2);
  // No longer the default, so this event keeps 70 although the hairpin ends on it at 80.
  SetVelocity(4, 70);
  auto* hairpin = CreateHairpinWithUndo(direct, &Measure(1), 0x2000, &Measure(2), 0x100,
                                        CDynamicsChunkData::kCrescendo);
  ASSERT_NE(hairpin, nullptr);
  hairpin->SetBeginVelocity(40);
  hairpin->SetEndVelocity(80);
  hairpin->CollectCovered();
  ASSERT_EQ(hairpin->GetCoveredStems().size(), 3u);
  Staff().BuildDisplayList(line->GetBarEntries(), false);
  Staff().DrawVelocityLane(painter);
  // The marks come in staff order, so event 5 is drawn before event 4. Event 2 stands before the
  // hairpin's start and stays at 85.
  EXPECT_EQ(painter.Calls("velocity"),
            (std::vector<std::string>{Mark(EventLeft(0) - 2, 85), Mark(EventLeft(1) - 2, 85),
                                      Mark(EventLeft(2) - 2, 85), Mark(EventLeft(3) - 2, 40),
                                      Mark(EventLeft(5) - 2, 60), Mark(EventLeft(4) - 2, 70)}));
}

TEST_F(Lanes, AnAccelerandoRisesInTenStepsAndReturnsAfterItsEndEvent) {
  CVerticalEventChunk* end = nv::test::AddChord(direct, Measure(1), 0x4000, 0, 4, {{3}})->GetVe();
  CTempoMarkChunk* mark =
      InsertTempoMarkWithUndo(direct, &Measure(0), 0x1000, doc.GetIdCounter().NewId());
  ASSERT_NE(mark, nullptr);
  mark->SetTempo({4, 0, 120}, true);
  CAccelerandoChunkData* accelerando = CreateAccelerandoWithUndo(
      direct, &Measure(0), 0x6000, &Measure(1), 0x6000, CAccelerandoChunkData::kAccelerando);
  ASSERT_NE(accelerando, nullptr);
  // These act as percentages of the tempo in force, here 120: 100 gives 120, 150 gives 180, and
  // each of the ten steps between adds 6.
  accelerando->SetBeginTempo(100);
  accelerando->SetEndTempo(150);
  // The tempo points run between the first and last covered events, so these are gathered before
  // the items are built.
  accelerando->CollectCovered();
  ASSERT_EQ(accelerando->GetFirstCoveredEvent(), events[2]);
  ASSERT_EQ(accelerando->GetLastCoveredEvent(), end);
  Staff().BuildDisplayList(line->GetBarEntries(), false);
  Staff().BuildTempoItems();

  const auto& items = Staff().GetTempoItems();
  ASSERT_EQ(items.size(), 13u);  // the mark, eleven points, the return
  auto item = [&](size_t i) { return *score().GetLayoutPools().tempoItems.Get(items[i]); };
  EXPECT_EQ(item(0).chunk, mark);
  const int32_t x1 = 1000 + events[2]->GetX();
  const int32_t x2 = 1000 + end->GetX();
  for (int k = 0; k <= 10; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(lanes::YToTempo(item(static_cast<size_t>(1 + k)).top), 120 + 6 * k);
    EXPECT_EQ(item(static_cast<size_t>(1 + k)).left,
              x1 + static_cast<int32_t>(k * (x2 - x1) * 0.1));
  }
  const TDisplayListItem* endItem = end->FindDisplayItemOnStaff(&Staff());
  ASSERT_NE(endItem, nullptr);
  // The return to 120 stands at the right edge of the last covered event: its left plus the width
  // of its display item.
  EXPECT_EQ(item(12).left, x2 + endItem->right - endItem->left);
  EXPECT_EQ(lanes::YToTempo(item(12).top), 120);
}

}  // namespace
