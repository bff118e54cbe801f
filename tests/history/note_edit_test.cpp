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
  // The chord and the other stem share position 0x1000 and so one vertical event, in slots 0 and
  // 1, which leaves slots 2 and 3 free for the tests. The rest has an event of its own. All of it
  // is built without a history, so CanUndo() is false until a test makes an edit.
  NoteEdit() {
    CPart* part = nv::test::AddPart(score(), 1, 2);
    measure = part->GetSystemManager()->GetSystem(0)->GetMeasure(0);
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    chord = AddChord(direct, *measure, 0x1000, 0, 4, {{0, accidentals::kSharp}, {2}, {4}});
    other = AddChord(direct, *measure, 0x1000, 1, 5, {{-2}});
    rest = AddRest(direct, *measure, 0x4000, 0, 3);
    ve = chord->GetVe();
  }
  // The document's own manager, whose steps go into the history that Undo() works on, unlike the
  // local managers used for set-up.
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
  CheckUndoRedo("staccato length", [&] {
    chord->SetPropertyWithUndo(manager(), CStemChunk::kPropStaccatoLength, 70);
  });
  CheckUndoRedo("accent above", [&] { chord->SetArticulationWithUndo(manager(), 3, true); });
  CheckUndoRedo("mordent below", [&] { chord->SetArticulationWithUndo(manager(), 14, false); });
  CheckUndoRedo("shift", [&] { chord->ShiftPitchWithUndo(manager(), 3); });
  CheckUndoRedo("new stem", [&] { InsertStemWithUndo(manager(), ve, 3, 6); });
  // Slot 0 of this event is taken by the rest, so undoing the insertion has to bring the rest back
  // as well.
  CheckUndoRedo("new stem over a rest",
                [&] { InsertStemWithUndo(manager(), rest->GetVe(), 0, 4); });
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
  // The heads get values of their own too, since deleting the stem removes them with it and the
  // undo must restore each one.
  chord->GetNotes()[1]->SetVelocity(20);
  chord->GetNotes()[2]->SetHeadStyle(CNoteChunk::kStyleFullDiamond);
  // Kept for last, because the undo puts a new object in the chord's place and the pointer can't
  // be used any more.
  CheckUndoRedo("delete", [&] { chord->DeleteWithUndo(manager()); });
}

TEST_F(NoteEdit, EveryEditOfANoteHeadIsUndone) {
  CNoteChunk* head = chord->GetNotes()[1];
  CheckUndoRedo("accidental", [&] { head->SetAccidentalWithUndo(manager(), accidentals::kFlat); });
  // Own(9) is above the chord's top head at Own(4), so this head leaves its place in the middle,
  // and the undo must put it back there.
  CheckUndoRedo("pitch", [&] { head->SetPitchWithUndo(manager(), Own(9)); });
  CheckUndoRedo("velocity", [&] { head->SetVelocityWithUndo(manager(), 30); });
  CheckUndoRedo("style",
                [&] { head->SetHeadStyleWithUndo(manager(), CNoteChunk::kStyleEmptyTriangle); });
  CheckUndoRedo("insert", [&] { InsertNoteHeadWithUndo(manager(), chord, Own(1)); });
  // Deletes the lowest head and not the one held in head, which the next case still needs.
  CheckUndoRedo("delete", [&] { chord->GetNotes()[0]->DeleteWithUndo(manager()); });
  CheckUndoRedo("to another stem", [&] { manager().Apply(new COpNoteHeadChgStem(head, other)); });
}

TEST_F(NoteEdit, EveryEditOfARestAndAnEventIsUndone) {
  CheckUndoRedo("base pitch", [&] { rest->SetBasePitchWithUndo(manager(), Own(2)); });
  CheckUndoRedo("shift", [&] { rest->ShiftPitchWithUndo(manager(), -2); });
  CheckUndoRedo("new rest", [&] { InsertRestWithUndo(manager(), ve, 2, 7); });
  // Dots, fermata, pitch and hidden state are all set first, so a rest merely created again in the
  // same slot would not match the saved bytes.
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
  // Entry i names the old slot whose chunk moves to slot i. In {1, 2, 3, 0} slot 0 takes from 1
  // and slot 3 from 0, so on the way back slot 1 takes from 0 and slot 0 from 3, which gives {3,
  // 0, 1, 2}. The atom is only inverted here, not applied.
  const auto inverse = op.Invert();
  EXPECT_EQ(static_cast<COpVeReorderVoices&>(*inverse).GetPermutation(),
            (COpVeReorderVoices::Permutation{3, 0, 1, 2}));
  ASSERT_TRUE(ve->ReorderVoices({1, 2, 3, 0}));
  EXPECT_EQ(ve->GetVoiceChunk(0), other);
  EXPECT_EQ(ve->GetVoiceChunk(3), chord);
  // A chunk's voice number follows the slot it has moved to.
  EXPECT_EQ(chord->GetVoice(), 3);
  // Slot 0 is named twice and slot 3 not at all, so this is no permutation. It must be refused
  // before anything moves, or a chunk would be lost.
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
  // Five changes give three atoms: one for the two heights, one for the two velocities and one for
  // the head style.
  EXPECT_EQ(manager().GetOpenStep()->GetCount(), 3);
  manager().End();
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  // A merged atom keeps the value from before its first change, so the undo goes back to the
  // default and not to the 100 or 10 in between.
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
  // The display items have to exist first, because each chunk makes its handles from its first
  // display item below.
  for (CVerticalEventChunk* event : {ve, rest->GetVe()})
    event->CreateDisplayItems(items, 0, 100, list, 0);
  std::vector<int32_t> made;
  for (CChunk* chunk : {static_cast<CChunk*>(chord), static_cast<CChunk*>(rest),
                        static_cast<CChunk*>(chord->GetNotes()[1]), static_cast<CChunk*>(other)})
    chunk->CreateHandles(handles, made, *chunk->GetFirstDisplayItem());
  // Two stems, a rest and a head: four handles.
  ASSERT_EQ(made.size(), 4u);
  const TDragHandle& end = *handles.Get(made[0]);
  // The handle sits at the stem's end, measured from the top head: its pitch times 256 plus the
  // stored height.
  EXPECT_EQ(end.y, static_cast<int32_t>(Own(4)) * 256 + CStemChunk::kDefaultHeight);

  const int32_t bottom = static_cast<int32_t>(Own(0)) * 256;
  manager().Begin(1);
  // Two steps of 256 above the lowest head is still within the chord, which reaches up to Own(4).
  // The drag is ignored, and the empty step leaves nothing to undo.
  chord->ApplyHandleDrag(end, 0, bottom + 512, manager());
  manager().End();
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
  EXPECT_EQ(chord->GetStoredHeight(), CStemChunk::kDefaultHeight);
  CheckUndoRedo("stem end below the chord",
                [&] { chord->ApplyHandleDrag(end, 0, bottom - 1000, manager()); });
  CheckUndoRedo("rest", [&] {
    rest->ApplyHandleDrag(*handles.Get(made[1]), 0, static_cast<int32_t>(Own(8)) * 256, manager());
  });
  CheckUndoRedo("head", [&] {
    CNoteChunk* head = chord->GetNotes()[1];
    head->ApplyHandleDrag(*handles.Get(made[2]), 0, static_cast<int32_t>(Own(6)) * 256, manager());
  });
  // The chunks go before the pools that hold their items and handles.
  doc.SetScore(nullptr);
}

TEST_F(NoteEdit, InsertingAStemWhereOneStandsRecordsNothing) {
  manager().Begin(1);
  // The slot is taken by a stem, so that stem is returned as it is. The requested duration code 7
  // is dropped and the chord keeps its 4.
  EXPECT_EQ(InsertStemWithUndo(manager(), ve, 0, 7), chord);
  manager().End();
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
  EXPECT_EQ(chord->GetDurationCode(), 4);
}

}  // namespace

namespace {

TEST_F(NoteEdit, ChordsSplitIntoTwoStemsOnlyWithAnEvenNumberOfHeads) {
  // Three heads are not split.
  EXPECT_FALSE(chord->SplitChordWithUndo(manager()));
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // A fourth head makes the number even: Own(0) and Own(2) will form the lower half, Own(4) and
  // Own(7) the upper.
  InsertNoteHeadWithUndo(direct, chord, Own(7));
  // The stem starts out pointing down, so finding the upper half pointing up afterwards shows that
  // the split turned it.
  chord->SetStemHeight(-1792);
  chord->SetDots(1);
  CheckUndoRedo("split", [&] { EXPECT_TRUE(chord->SplitChordWithUndo(manager())); });
  manager().Begin(1);
  ASSERT_TRUE(chord->SplitChordWithUndo(manager()));
  manager().End();
  // The chord keeps its two upper heads and points up; the new stem in the
  // first free slot takes the lower two, the dots, and points down.
  ASSERT_EQ(chord->GetNoteCount(), 2);
  EXPECT_EQ(chord->GetBottomPitch(), Own(4));
  EXPECT_FALSE(IsStemDown(*chord));
  // Slots 0 and 1 hold the chord and the other stem, so the first free one is 2.
  const auto* lower = dynamic_cast<const CStemChunk*>(ve->GetVoiceChunk(2));
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->GetTopPitch(), Own(2));
  EXPECT_EQ(lower->GetNoteCount(), 2);
  EXPECT_EQ(lower->GetDots(), 1);
  EXPECT_TRUE(IsStemDown(*lower));
}

TEST_F(NoteEdit, VoicesSwapTheirColumnsAndMergeIntoAnotherEvent) {
  chord->Select();
  other->Select();
  CheckUndoRedo("swap", [&] { ve->SwapStemsWithUndo(manager()); });
  // Equal columns: the one not further right moves after the other.
  chord->SetProperty(CDurationChunk::kPropColumn, 2);
  other->SetHorizontalOffset(3);
  manager().Begin(1);
  ve->SwapStemsWithUndo(manager());
  manager().End();
  // The chord moves four columns, from 2 to 6, while the other stem, set further right by its
  // offset, ends at column 2.
  EXPECT_EQ(chord->GetColumn(), 6);
  EXPECT_EQ(other->GetColumn(), 2);

  CVerticalEventChunk& target = *rest->GetVe();
  EXPECT_TRUE(ve->CanMergeWith(target));
  // The chord and the rest both come from slot 0, so the merge can't simply copy slots across. The
  // three voices still fit into the event's four slots.
  CheckUndoRedo("merge", [&] { ve->MergeInto(manager(), target); });
  manager().Begin(1);
  ve->MergeInto(manager(), target);
  manager().End();
  EXPECT_EQ(target.CountVoices(), 3);
  EXPECT_EQ(chord->GetVe(), &target);
  // The merge moves the chord another four columns, from 6 to 10. It is the same object as before,
  // now in the target event.
  EXPECT_EQ(chord->GetColumn(), 10);
}

// An event dragged onto its neighbour stops one and a quarter note-head
// widths before it.
TEST_F(NoteEdit, EventsKeepTheirDistance) {
  CVerticalEventChunk& next = *rest->GetVe();
  // A note head is 9/8 of the line distance wide, so 270 for a distance of 240, and is then scaled
  // from the measure's content width to position units. The products are formed in 64 bits and
  // rounded down at each division. The checks below compare exactly, so a different order of steps
  // could miss by one.
  const int64_t head = int64_t{measure->GetParam(CMeasure::kParamLineDistance)} * 9 / 8 *
                       kMeasureEnd / measure->GetContentWidth();
  const MeasurePos distance = static_cast<MeasurePos>(head + head / 4);
  MeasurePos alternative = 0;
  EXPECT_FALSE(ve->ValidatePosition(next.GetPosition() - 1, alternative));
  EXPECT_EQ(alternative, next.GetPosition() - distance);
  // The suggested position is itself accepted: exactly the minimum distance is enough.
  EXPECT_TRUE(ve->ValidatePosition(alternative, alternative));
  // The same limit holds from the other side, where the later event is pushed back to the minimum
  // distance after the earlier one.
  EXPECT_FALSE(next.ValidatePosition(ve->GetPosition() + 10, alternative));
  EXPECT_EQ(alternative, ve->GetPosition() + distance);
  // Moving away is always allowed.
  EXPECT_TRUE(next.ValidatePosition(0x7000, alternative));
}

TEST(RecognitionColumns, FollowTheRecognisedLeftEdges) {
  CVerticalEventChunk ve(1);
  const int32_t lefts[] = {300, 100, 300, 200};
  for (int slot = 0; slot < 4; ++slot) {
    auto* rest = new CRestChunk(10 + static_cast<ObjectId>(slot), 4);
    // The voice is set before the rest is attached, as it decides which slot of the event the rest
    // takes.
    rest->SetVoice(slot);
    CRecogRect rect;
    rect.Assign(1, lefts[slot], 0, lefts[slot] + 50, 50);
    rest->SetRecogRect(rect);
    ASSERT_TRUE(rest->AttachToVe(&ve));
  }
  ve.AssignRecognitionColumns();
  // Columns count up from 10 by left edge: 100 in slot 1 gets 10 and 200 in slot 3 gets 11. Slots
  // 0 and 2 tie at 300 and keep their slot order, getting 12 and 13.
  const int columns[] = {12, 10, 13, 11};
  for (int slot = 0; slot < 4; ++slot)
    EXPECT_EQ(ve.GetVoiceChunk(slot)->GetColumn(), columns[slot]);
  // The voices in order of their columns, from left to right.
  EXPECT_EQ(ve.GetOrderedVoices(), (std::vector<int>{1, 3, 0, 2}));
}

}  // namespace
