// Arpeggios at vertical events, chained across staves: each edit undone
// gives the saved bytes from before, the chain survives a save and a load,
// is selected as a whole, drawn once, and its chords move together.
#include <gtest/gtest.h>

#include "history/arpeggio_operations.h"
#include "notation/arpeggio_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/rest_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "structure_edit_fixture.h"
#include "support/test_chunks.h"

namespace {

class ArpeggioEdit : public nv::test::StructureEdit {
 public:
  ArpeggioEdit() {
    // Events in bar 1 of part A's two normal staves, each with an arpeggio,
    // the upper one continued by the lower one.
    upperEvent = AddEvent(M(1, 2));
    lowerEvent = AddEvent(M(1, 4));
    upper = Attach(upperEvent, 1);
    lower = Attach(lowerEvent, 0);
    upper->SetPitchRange(0x8806, 0x8802);
    upper->ConnectTo(lower, true);
    nv::test::NameStaves(score());
  }
  CVerticalEventChunk* AddEvent(CMeasure& measure, MeasurePos position = 0x2000) {
    auto* ve = new CVerticalEventChunk(doc.GetIdCounter().NewId());
    ve->SetPosition(position);
    ve->AttachToMeasure(&measure);
    auto* rest = new CRestChunk(doc.GetIdCounter().NewId(), 4);
    rest->SetVoice(0);
    ve->AcceptDurationChunk(rest, 0);
    return ve;
  }
  CArpeggioChunk* Attach(CVerticalEventChunk* ve, int32_t arrow) {
    auto* arpeggio = new CArpeggioChunk(doc.GetIdCounter().NewId(), arrow);
    arpeggio->AttachToVe(ve);
    return arpeggio;
  }

  CVerticalEventChunk* upperEvent = nullptr;
  CVerticalEventChunk* lowerEvent = nullptr;
  CArpeggioChunk* upper = nullptr;
  CArpeggioChunk* lower = nullptr;
};

TEST_F(ArpeggioEdit, EditsAreUndone) {
  COperationManager& op = manager();
  CVerticalEventChunk* third = AddEvent(M(2, 2));
  Check("insert an arpeggio", [&] { InsertArpeggioWithUndo(op, third, 1); });
  Check("change the range", [&] { lower->SetPitchesWithUndo(op, 0x8810, 0x8700); });
  Check("change the play style", [&] { lower->SetPlayStyleWithUndo(op, 12); });
  Check("disconnect", [&] { lower->DisconnectWithUndo(op, upper); });
  Check("delete the chain", [&] { upper->DeleteWithUndo(op); });
  // Undo made the arpeggios anew.
  upper = upperEvent->GetArpeggio();
  lower = lowerEvent->GetArpeggio();
  ASSERT_NE(upper, nullptr);
  ASSERT_EQ(upper->GetBelow(), lower);
  upper->ConnectTo(nullptr, true);
  Check("connect", [&] { upper->ConnectWithUndo(op, lower); });
}

TEST_F(ArpeggioEdit, TheChainSharesItsStyleAndSelection) {
  manager().Begin(1);
  upper->SetPlayStyleWithUndo(manager(), 7);
  manager().End();
  EXPECT_EQ(lower->GetPlayStyle(), 7);
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(lower->GetPlayStyle(), CArpeggioChunk::kDefaultPlayStyle);
  lower->Select();
  EXPECT_TRUE(upper->IsSelected());
  upper->Deselect();
  EXPECT_FALSE(lower->IsSelected());
  // An arpeggio is deleted with its chain.
  manager().Begin(1);
  lower->DeleteWithUndo(manager());
  manager().End();
  EXPECT_EQ(upperEvent->GetArpeggio(), nullptr);
  EXPECT_EQ(lowerEvent->GetArpeggio(), nullptr);
}

// A selected arpeggio goes with the selection, its chain along and its
// chords kept; a chord deselected deselects its arpeggio too, so that the
// next deletion of the selection leaves it alone.
TEST_F(ArpeggioEdit, ASelectedArpeggioGoesWithTheSelection) {
  upper->Select();
  lowerEvent->Deselect();
  EXPECT_FALSE(upper->IsSelected());
  EXPECT_FALSE(lower->IsSelected());
  manager().Begin(1);
  score().DeleteSelection(manager());
  manager().End();
  EXPECT_EQ(upperEvent->GetArpeggio(), upper);

  lower->Select();
  Check("delete the selection", [&] { score().DeleteSelection(manager()); });
  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(upperEvent->GetArpeggio(), nullptr);
  EXPECT_EQ(lowerEvent->GetArpeggio(), nullptr);
  EXPECT_TRUE(upperEvent->HasVoices());
  EXPECT_TRUE(lowerEvent->HasVoices());
}

TEST_F(ArpeggioEdit, TheChainSurvivesASaveAndALoad) {
  const auto bytes = nv::test::SaveBytes(score());
  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, bytes);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->GetUnreadRecords().empty());
  const CSystemManager& m = *loaded->GetParts()[0]->GetSystemManager();
  auto arpeggioOf = [&](int staff) {
    auto* ve = static_cast<CVerticalEventChunk*>(
        m.GetSystem(1)->GetMeasure(staff)->GetFirstChunk(tags::kVerticalEvent));
    return ve ? ve->GetArpeggio() : nullptr;
  };
  CArpeggioChunk* top = arpeggioOf(2);
  CArpeggioChunk* bottom = arpeggioOf(4);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(top->GetBelow(), bottom);
  EXPECT_EQ(bottom->GetAbove(), top);
  EXPECT_EQ(top->GetArrow(), 1);
  EXPECT_EQ(top->GetHighest(), 0x8806);
  EXPECT_EQ(top->GetLowest(), 0x8802);
  EXPECT_EQ(bottom->GetHighest(), CArpeggioChunk::kDefaultHighest);
  const auto resaved = nv::test::SaveBytes(*loaded);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(resaved), resaved),
            "");
}

TEST_F(ArpeggioEdit, TheBottomOfTheChainDrawsTheLine) {
  TDisplayItemPool pool;
  TDisplayListItem eventItem;
  eventItem.left = 1000;
  std::vector<int32_t> list;
  upper->CreateDisplayItems(pool, eventItem, 80, list);
  lower->CreateDisplayItems(pool, eventItem, 80, list);
  ASSERT_EQ(list.size(), 2u);
  // Two quarters of room (no accidentals): b = 90 x 2 / 4.
  const TDisplayListItem& top = *pool.Get(list[0]);
  EXPECT_EQ(top.right, 1000 - 45);
  EXPECT_EQ(top.left, 1000 - 45 - 90);
  EXPECT_EQ(top.bottom, (0x8806 + 1) << 8);
  EXPECT_EQ(top.top, (0x8802 - 1) << 8);
  nv::test::CRecordingPainter painter;
  top.Draw(painter, 0, nullptr);
  pool.Get(list[1])->Draw(painter, 0, nullptr);
  // Drawn twice through the bottom one, from the top of the chain, no arrow.
  const std::string line =
      "arpeggio 955 " + std::to_string((0x8806 + 1) << 8) + " " + std::to_string(-256);
  EXPECT_EQ(painter.calls,
            (std::vector<std::string>{"push 8 -1 0", line, "pop 1", "push 8 -1 0", line, "pop 1"}));
  for (int32_t index : list) pool.Get(index)->Release();
}

// Whichever chord of the chain is moved, the other goes along, and a
// tuplet over the other one goes on covering it.
TEST_F(ArpeggioEdit, TheChordsOfAChainMoveTogether) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  auto* tuplet = dynamic_cast<CTupletChunkData*>(
      CreateSpannerWithUndo(direct, MakeTag("tup-"), 0, &M(1, 4), 0x1fff, &M(1, 4), 0x2001));
  ASSERT_NE(tuplet, nullptr);
  ASSERT_EQ(tuplet->GetCovered().size(), 1u);
  for (const bool fromAbove : {true, false}) {
    SCOPED_TRACE(fromAbove ? "upper moved" : "lower moved");
    CVerticalEventChunk* moved = fromAbove ? upperEvent : lowerEvent;
    CheckUndoRedo([&] { moved->SetPositionWithUndo(manager(), 0x3000); });
    ASSERT_TRUE(history().Redo());
    EXPECT_EQ(upperEvent->GetPosition(), 0x3000);
    EXPECT_EQ(lowerEvent->GetPosition(), 0x3000);
    // A start before the chord may stay where it is.
    EXPECT_EQ(tuplet->GetStartMarker()->GetPosition(), 0x1fff);
    EXPECT_EQ(tuplet->GetEndMarker()->GetPosition(), 0x3001);
    ASSERT_EQ(tuplet->GetCovered().size(), 1u);
    EXPECT_EQ(tuplet->GetCovered()[0]->GetVe(), lowerEvent);
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(upperEvent->GetPosition(), 0x2000);
    EXPECT_EQ(lowerEvent->GetPosition(), 0x2000);
  }
}

// A chord with an arpeggio may go only where every chord of the chain may:
// a neighbour of the lower chord refuses a move of the upper one, whose own
// staff leaves room, and the upper one then stays where it is.
TEST_F(ArpeggioEdit, AChainedChordMovesOnlyWhereTheWholeChainMay) {
  AddEvent(M(1, 4), 0x3000);
  MeasurePos alternative = 0;
  const MeasurePos tooClose = 0x2fff;
  ASSERT_FALSE(lowerEvent->AcceptsPositionAlone(tooClose, alternative));
  ASSERT_TRUE(upperEvent->AcceptsPositionAlone(tooClose, alternative));
  EXPECT_FALSE(upperEvent->ValidatePosition(tooClose, alternative));
  EXPECT_EQ(alternative, 0x2000);
  // Leftwards nothing stands in the way.
  EXPECT_TRUE(upperEvent->ValidatePosition(0x1000, alternative));
  EXPECT_EQ(alternative, 0x1000);
  // Unchained, the upper chord goes alone.
  upper->ConnectTo(nullptr, true);
  EXPECT_TRUE(upperEvent->ValidatePosition(tooClose, alternative));
  manager().Begin(1);
  upperEvent->SetPositionWithUndo(manager(), tooClose);
  manager().End();
  EXPECT_EQ(upperEvent->GetPosition(), tooClose);
  EXPECT_EQ(lowerEvent->GetPosition(), 0x2000);
}

}  // namespace
