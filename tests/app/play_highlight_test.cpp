#include "app/play_highlight.h"

#include <gtest/gtest.h>

#include "history/operation_manager.h"
#include "model/part.h"
#include "notation/note_chunk.h"
#include "notation/tie_chunk_data.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {
using nv::test::AddChord;

class HighlightTie : public CTieChunkData {
 public:
  explicit HighlightTie(ObjectId id) : CTieChunkData(id) {}
  bool DeleteWithUndo(COperationManager&) override { return false; }
  void Join(CNoteChunk* first, CNoteChunk* second) {
    SetFirstNote(first);
    SetSecondNote(second);
    first->SetTieLink(this, false);
    second->SetTieLink(this, true);
  }
};

class PlayHighlight : public nv::test::ScoreTest {
 protected:
  PlayHighlight() {
    CPart* part = nv::test::AddPart(score(), 1, 2);
    CMeasure* measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    for (int i = 0; i < 4; ++i)
      notes[i] = AddChord(direct, *measure, 0x1000 + 0x1000 * i, 0, 4, {{0}})->GetNotes()[0];
    ab.Join(notes[0], notes[1]);
    bc.Join(notes[1], notes[2]);
  }
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CNoteChunk* notes[4] = {};
  HighlightTie ab{300}, bc{301};
};

// Whichever note of a tie chain playback names, the whole chain lights up
// and goes dark again; an untied note stands alone.
TEST_F(PlayHighlight, WholeTieChainFollowsAnyOfItsNotes) {
  for (int named = 0; named < 3; ++named) {
    CPlayHighlights highlights;
    highlights.Apply({notes[named], true});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(highlights.IsHighlighted(notes[i])) << named << i;
    EXPECT_FALSE(highlights.IsHighlighted(notes[3]));
    highlights.Apply({notes[2 - named], false});
    EXPECT_TRUE(highlights.IsEmpty()) << named;
  }
  CPlayHighlights alone;
  alone.Apply({notes[3], true});
  EXPECT_TRUE(alone.IsHighlighted(notes[3]));
  EXPECT_FALSE(alone.IsHighlighted(notes[0]));
  alone.Apply({nullptr, true});
  EXPECT_TRUE(alone.IsHighlighted(notes[3]));
}

}  // namespace
