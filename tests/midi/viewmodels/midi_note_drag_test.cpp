// The model side of the grid views' drags: start, end and move of a note
// through its tie chain, refused changes, one undo step each, and the
// score-linked path, which needs the score write-back.
#include "midi/viewmodels/midi_note_drag.h"

#include <gtest/gtest.h>

#include "midi/model/midi_test_document.h"

namespace nv::test {
namespace {

class NoteDragTest : public ::testing::Test {
 protected:
  NoteDragTest() {
    part = doc.AddPart(4);
    track = doc.AddTrack(part, "Piano");
    bar = part->GetFirstSystem()->GetBarLength();
  }
  CMidiTestDocument doc;
  CMidiPart* part = nullptr;
  CMidiTrack* track = nullptr;
  int32_t bar = 0;
};

TEST_F(NoteDragTest, DragsChangeTheChain) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t tick;  // relative to bar 1's start
    bool changed;
    std::vector<Piece> pieces;  // bar, time in bar, duration
  };
  // The note starts 120 ticks into bar 1 and lasts 240.
  const Case cases[] = {
      {"start earlier keeps the end", midi_drag::kStart, 60, true, {{1, 60, 300}}},
      {"start onto the end is refused", midi_drag::kStart, 360, false, {{1, 120, 240}}},
      {"end over the bar line ties",
       midi_drag::kDuration,
       480 + 60,
       true,
       {{1, 120, 360}, {2, 0, 60}}},
      {"end before the start is refused", midi_drag::kDuration, 100, false, {{1, 120, 240}}},
      {"move keeps the length", midi_drag::kMove, 400, true, {{1, 400, 80}, {2, 0, 160}}},
      {"move to the same place", midi_drag::kMove, 120, false, {{1, 120, 240}}},
  };
  ASSERT_EQ(bar, 480);
  for (const Case& c : cases) {
    CMidiTestDocument fresh;
    CMidiPart* p = fresh.AddPart(4);
    CMidiTrack* t = fresh.AddTrack(p, "Piano");
    CMidiNote* note = fresh.AddNote(t, bar + 120, 240, 60);
    fresh.manager().Begin(0);
    const bool changed = ApplyNoteDrag(fresh.manager(), *note, c.kind, bar + c.tick, 1, nullptr);
    fresh.manager().End();
    EXPECT_EQ(changed, c.changed) << c.name;
    CMidiMeasure* first = t->FindMeasureAt(bar + std::min(c.tick, 120), false);
    ASSERT_NE(first, nullptr) << c.name;
    CMidiNote* head = nullptr;
    for (CMidiTrackEvent* event : first->GetEvents())
      if (auto* n = dynamic_cast<CMidiNote*>(event); n && !n->GetTiePrev()) head = n;
    ASSERT_NE(head, nullptr) << c.name;
    EXPECT_EQ(ChainOf(head), c.pieces) << c.name;
  }
}

TEST_F(NoteDragTest, ADragIsOneUndoStep) {
  CMidiNote* note = doc.AddNote(track, 120, 240, 60);
  ExpectUndoRedoRestores(doc, [&] {
    EXPECT_TRUE(ApplyNoteDrag(doc.manager(), *note, midi_drag::kMove, bar + 400, 1, nullptr));
  });
}

TEST_F(NoteDragTest, ChainMeasuresAreListedOnce) {
  CMidiNote* note = doc.AddNote(track, 240, 2 * bar, 60);  // three bars
  const std::vector<CMidiMeasure*> measures = CollectTieChainMeasures(*note->GetTieTail());
  ASSERT_EQ(measures.size(), 3u);
  EXPECT_EQ(measures[0], track->GetMeasure(0));
  EXPECT_EQ(measures[2], track->GetMeasure(2));

  // Added to a list: a later track's measure of a bar comes first.
  CMidiTrack* second = doc.AddTrack(part, "Bass");
  CMidiNote* bass = doc.AddNote(second, bar + 10, 20, 40);
  std::vector<CMidiMeasure*> list = measures;
  CollectTieChainMeasures(*bass, list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1], second->GetMeasure(1));
  EXPECT_EQ(list[2], track->GetMeasure(1));
  CollectTieChainMeasures(*note, list);
  EXPECT_EQ(list.size(), 4u) << "once each";
}

}  // namespace
}  // namespace nv::test
