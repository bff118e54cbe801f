// Undoable edits of vertical events, stems, note heads and rests: each one,
// undone, gives the saved bytes from before; redone, the edited ones.
#include <gtest/gtest.h>

#include <functional>

#include "history/note_head_operations.h"
#include "history/operation_manager.h"
#include "history/stem_operations.h"
#include "history/undo_history.h"
#include "notation/item_pools.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddChord;
using nv::test::AddRest;
using nv::test::Own;

class NoteEdit : public nv::test::ScoreTest {
 public:
  NoteEdit() {
    CPart* part = nv::test::AddPart(score(), 1, 2);
    measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    chord = AddChord(direct, *measure, 0x1000, 0, 4, {{0, accidentals::kSharp}, {2}, {4}});
    other = AddChord(direct, *measure, 0x1000, 1, 5, {{-2}});
    rest = AddRest(direct, *measure, 0x4000, 0, 3);
    ve = chord->GetVe();
  }
  COperationManager& manager() { return *doc.GetOperationManager(); }

  CMeasure* measure = nullptr;
  CStemChunk* chord = nullptr;
  CStemChunk* other = nullptr;
  CRestChunk* rest = nullptr;
  CVerticalEventChunk* ve = nullptr;
};

TEST_F(NoteEdit, EveryEditOfAStemIsUndone) {
  CheckUndoRedo("height", [&] { chord->SetStemHeightWithUndo(manager(), -1500); });
  CheckUndoRedo("flip", [&] { chord->FlipWithUndo(manager(), false); });
  CheckUndoRedo("half beam", [&] { chord->ToggleHalfBeamWithUndo(manager()); });
  CheckUndoRedo("staccato length",
        [&] { chord->SetPropertyWithUndo(manager(), CStemChunk::kPropStaccatoLength, 70); });
  CheckUndoRedo("accent above", [&] { chord->SetArticulationWithUndo(manager(), 3, true); });
  CheckUndoRedo("mordent below", [&] { chord->SetArticulationWithUndo(manager(), 14, false); });
  CheckUndoRedo("shift", [&] { chord->ShiftPitchWithUndo(manager(), 3); });
  CheckUndoRedo("new stem", [&] { InsertStemWithUndo(manager(), ve, 3, 6); });
  CheckUndoRedo("new stem over a rest", [&] { InsertStemWithUndo(manager(), rest->GetVe(), 0, 4); });
  // A stem whose values a plain re-creation lacks comes back with them.
  TStemArticulations marks = chord->GetArticulations();
  marks[TStemArticulations::kTenuto] = 1;
  marks[TStemArticulations::kOrnamentBelow] = 2;
  chord->SetArticulations(marks);
  chord->SetStemHeight(-900);
  chord->SetDots(2);
  chord->SetProperty(CStemChunk::kPropHalfBeam, 0);
  chord->SetFermata(CDurationChunk::kFermataBelow);
  chord->SetPermanentVoice(0);
  chord->SetHidden(true);
  chord->GetNotes()[1]->SetVelocity(20);
  chord->GetNotes()[2]->SetHeadStyle(CNoteChunk::kStyleFullDiamond);
  CheckUndoRedo("delete", [&] { chord->DeleteWithUndo(manager()); });
}

TEST_F(NoteEdit, EveryEditOfANoteHeadIsUndone) {
  CNoteChunk* head = chord->GetNotes()[1];
  CheckUndoRedo("accidental", [&] { head->SetAccidentalWithUndo(manager(), accidentals::kFlat); });
  CheckUndoRedo("pitch", [&] { head->SetPitchWithUndo(manager(), Own(9)); });
  CheckUndoRedo("velocity", [&] { head->SetVelocityWithUndo(manager(), 30); });
  CheckUndoRedo("style", [&] { head->SetHeadStyleWithUndo(manager(), CNoteChunk::kStyleEmptyTriangle); });
  CheckUndoRedo("insert", [&] { InsertNoteHeadWithUndo(manager(), chord, Own(1)); });
  CheckUndoRedo("delete", [&] { chord->GetNotes()[0]->DeleteWithUndo(manager()); });
  CheckUndoRedo("to another stem", [&] { manager().Apply(new COpNoteHeadChgStem(head, other)); });
}

TEST_F(NoteEdit, EveryEditOfARestAndAnEventIsUndone) {
  CheckUndoRedo("base pitch", [&] { rest->SetBasePitchWithUndo(manager(), Own(2)); });
  CheckUndoRedo("shift", [&] { rest->ShiftPitchWithUndo(manager(), -2); });
  CheckUndoRedo("new rest", [&] { InsertRestWithUndo(manager(), ve, 2, 7); });
  rest->SetDots(1);
  rest->SetFermata(CDurationChunk::kFermataAbove);
  rest->SetBasePitch(Own(7));
  rest->SetHidden(true);
  CheckUndoRedo("delete rest", [&] { rest->DeleteWithUndo(manager()); });
  CheckUndoRedo("grace", [&] { ve->SetGraceWithUndo(manager(), true); });
  CheckUndoRedo("new event", [&] { InsertVeWithUndo(manager(), measure, 0x6000); });
  CheckUndoRedo("reorder", [&] { manager().Apply(new COpVeReorderVoices(ve, {1, 2, 3, 0})); });
  // Last: undone, the deletion brings back another object under the id.
  CheckUndoRedo("delete event", [&] { ve->DeleteWithUndo(manager()); });
}

TEST_F(NoteEdit, ReorderingInvertsItsPermutationAndMovedChunksTakeTheirSlots) {
  COpVeReorderVoices op(ve, {1, 2, 3, 0});
  const auto inverse = op.Invert();
  EXPECT_EQ(static_cast<COpVeReorderVoices&>(*inverse).GetPermutation(),
            (COpVeReorderVoices::Permutation{3, 0, 1, 2}));
  ASSERT_TRUE(ve->ReorderVoices({1, 2, 3, 0}));
  EXPECT_EQ(ve->GetVoiceChunk(0), other);
  EXPECT_EQ(ve->GetVoiceChunk(3), chord);
  EXPECT_EQ(chord->GetVoice(), 3);
  EXPECT_FALSE(ve->ReorderVoices({0, 0, 1, 2}));
  EXPECT_EQ(ve->GetVoiceChunk(3), chord);
}

TEST_F(NoteEdit, RepeatedChangesOfOneValueMergeIntoOneAtom) {
  manager().Begin(1);
  chord->SetStemHeightWithUndo(manager(), 100);
  chord->SetStemHeightWithUndo(manager(), 200);
  chord->GetNotes()[0]->SetVelocityWithUndo(manager(), 10);
  chord->GetNotes()[0]->SetVelocityWithUndo(manager(), 11);
  // Another parameter of the same head is an atom of its own.
  chord->GetNotes()[0]->SetHeadStyleWithUndo(manager(), 2);
  EXPECT_EQ(manager().GetOpenStep()->GetCount(), 3);
  manager().End();
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(chord->GetStoredHeight(), CStemChunk::kDefaultHeight);
  EXPECT_EQ(chord->GetNotes()[0]->GetVelocity(), CNoteChunk::kDefaultVelocity);
}

// The handles of stems, rests and heads: a stem's end dragged beyond its
// chord sets its height, dropped inside the chord changes nothing; a rest's
// and a head's set their pitch.
TEST_F(NoteEdit, HandlesSetHeightsAndPitches) {
  TDisplayItemPool items;
  THandlePool handles;
  std::vector<int32_t> list;
  for (CVerticalEventChunk* event : {ve, rest->GetVe()}) event->CreateDisplayItems(items, 0, 100, list, 0);
  std::vector<int32_t> made;
  for (CChunk* chunk : {static_cast<CChunk*>(chord), static_cast<CChunk*>(rest),
                        static_cast<CChunk*>(chord->GetNotes()[1]), static_cast<CChunk*>(other)})
    chunk->CreateHandles(handles, made, *chunk->GetFirstDisplayItem());
  // Two stems, a rest and a head: four handles.
  ASSERT_EQ(made.size(), 4u);
  const TDragHandle& end = *handles.Get(made[0]);
  EXPECT_EQ(end.y, static_cast<int32_t>(Own(4)) * 256 + CStemChunk::kDefaultHeight);

  const int32_t bottom = static_cast<int32_t>(Own(0)) * 256;
  manager().Begin(1);
  chord->ApplyHandleDrag(end, 0, bottom + 512, manager());
  manager().End();
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
  EXPECT_EQ(chord->GetStoredHeight(), CStemChunk::kDefaultHeight);
  CheckUndoRedo("stem end below the chord",
                [&] { chord->ApplyHandleDrag(end, 0, bottom - 1000, manager()); });
  CheckUndoRedo("rest", [&] {
    rest->ApplyHandleDrag(*handles.Get(made[1]), 0, static_cast<int32_t>(Own(8)) * 256,
                          manager());
  });
  CheckUndoRedo("head", [&] {
    CNoteChunk* head = chord->GetNotes()[1];
    head->ApplyHandleDrag(*handles.Get(made[2]), 0, static_cast<int32_t>(Own(6)) * 256,
                          manager());
  });
  // The chunks go before the pools that hold their items and handles.
  doc.SetScore(nullptr);
}

TEST_F(NoteEdit, InsertingAStemWhereOneStandsRecordsNothing) {
  manager().Begin(1);
  EXPECT_EQ(InsertStemWithUndo(manager(), ve, 0, 7), chord);
  manager().End();
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
  EXPECT_EQ(chord->GetDurationCode(), 4);
}

}  // namespace
