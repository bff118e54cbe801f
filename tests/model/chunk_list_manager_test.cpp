// The filtered, sorted lists of selected chunks: which tags each kind
// collects, keeping one staff or one event, and the stable time order.
#include "model/chunk_list_manager.h"

#include <gtest/gtest.h>

#include <climits>

#include "notation/clef_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddChord;
using nv::test::AddRest;

// Bar 0 of staff 0 holds a rest at 0x1000, two stems sharing one event at 0x4000 and a clef. Staff
// 1 has one stem, and bar 1 has a chord of two notes.
class ChunkListTest : public nv::test::ScoreTest {
 public:
  ChunkListTest() {
    part = nv::test::AddPart(score(), 2, 2);
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    // Its position 0x2000 is smaller than early's 0x4000, yet it lies a bar later, so a sort by
    // position alone would put it in the wrong place.
    late = AddChord(direct, M(1, 0), 0x2000, 0, 4, {{2}, {6}});
    early = AddChord(direct, M(0, 0), 0x4000, 0, 4, {{4}});
    sameEvent = AddChord(direct, M(0, 0), 0x4000, 1, 4, {{-2}});
    rest = AddRest(direct, M(0, 0), 0x1000, 0, 4);
    lower = AddChord(direct, M(0, 1), 0, 0, 4, {{0}});
    clef = nv::test::AddClef(M(0, 0), 0x100, CClefChunk::kBass);
  }
  CMeasure& M(int bar, int staff) {
    return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  CStaff* Staff(int index) { return part->GetSystemManager()->GetStaff(index); }

  CPart* part = nullptr;
  CStemChunk* late = nullptr;
  CStemChunk* early = nullptr;
  CStemChunk* sameEvent = nullptr;
  CRestChunk* rest = nullptr;
  CStemChunk* lower = nullptr;
  CClefChunk* clef = nullptr;
};

TEST_F(ChunkListTest, EachKindCollectsItsTagsKeepsAStaffAndSortsByTime) {
  // The order is deliberately not by time, and sameEvent comes before early so that the stable
  // sort can be seen.
  const std::vector<CChunk*> selection = {late, clef, sameEvent, rest, lower, early};
  CDurationChunkListManager durations;
  CStemListManager stems;
  // Four stems and the rest count as durations; the clef is passed over.
  EXPECT_EQ(durations.Collect(selection), 5u);
  EXPECT_EQ(stems.Collect(selection), 4u);
  EXPECT_EQ(stems.Collect({late}), 1u);  // what is listed stays
  // The returned count covers the latest call, while the list now holds late twice: 4 + 1 = 5.
  EXPECT_EQ(stems.GetList().size(), 5u);

  EXPECT_EQ(durations.KeepStaff(Staff(0)), 4u);
  durations.Sort();
  // Same bar and position: the earlier order stays.
  EXPECT_EQ(durations.GetList(), (std::vector<CChunk*>{rest, sameEvent, early, late}));
  CStemListManager none;
  none.Collect(selection);
  // No chunk lies on a null staff, so the list empties. The two extents then return the starting
  // values of a maximum and a minimum search.
  EXPECT_EQ(none.KeepStaff(nullptr), 0u);
  EXPECT_EQ(none.GetMaxTopPosition(), 0);
  EXPECT_EQ(none.GetMinBottomPosition(), INT32_MAX);

  CVeListManager events;
  // This list takes vertical events, so the clef is skipped again and four of the five remain.
  EXPECT_EQ(events.Collect({late->GetVe(), early->GetVe(), rest->GetVe(), lower->GetVe(), clef}),
            4u);
  EXPECT_EQ(events.KeepStaff(Staff(0)), 3u);
  events.Sort();
  EXPECT_EQ(events.GetList(), (std::vector<CChunk*>{rest->GetVe(), early->GetVe(), late->GetVe()}));
  EXPECT_EQ(events.GetMaxTopPosition(),
            std::max({rest->GetVe()->GetMaxTopPosition(), early->GetVe()->GetMaxTopPosition(),
                      late->GetVe()->GetMaxTopPosition()}));
}

// The notes number 2 + 1 + 1 + 1 = 5, and dropping the one on staff 1 leaves 4.
TEST_F(ChunkListTest, NotesSortByPitchWithinAnEventAndGiveTheirRange) {
  std::vector<CChunk*> selection;
  for (CStemChunk* stem : {late, early, sameEvent, lower})
    for (CNoteChunk* note : stem->GetNotes()) selection.push_back(note);
  CNoteChunkListManager notes;
  EXPECT_EQ(notes.Collect(selection), 5u);
  EXPECT_EQ(notes.KeepStaff(Staff(0)), 4u);
  notes.Sort();
  ASSERT_EQ(notes.GetList().size(), 4u);
  // early was collected before sameEvent, so pitch decides here and not the order of collection.
  EXPECT_EQ(notes.GetList()[0], sameEvent->GetNotes()[0]);  // the lower pitch of the event first
  EXPECT_EQ(notes.GetList()[1], early->GetNotes()[0]);
  int32_t lowest = 0;
  int32_t highest = 0;
  notes.GetPitchRange(lowest, highest);
  EXPECT_EQ(lowest, static_cast<int32_t>(nv::test::Own(-2)));
  EXPECT_EQ(highest, static_cast<int32_t>(nv::test::Own(6)));
  // early and sameEvent share this event and bring one note each; the two notes of late go.
  EXPECT_EQ(notes.KeepVerticalEvent(early->GetVe()), 2u);
  EXPECT_EQ(notes.KeepVerticalEvent(nullptr), 0u);
  notes.GetPitchRange(lowest, highest);
  // An empty list gives a lowest value above the highest, which callers can tell from a real
  // range.
  EXPECT_EQ(lowest, INT32_MAX);
  EXPECT_EQ(highest, 0);
}

}  // namespace
