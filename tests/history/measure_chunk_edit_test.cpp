// Edits of measures and of the chunks they hold (clefs, key signatures,
// vertical events, free symbols): each, undone, gives the saved bytes from
// before; redone, the edited bytes; and the structural edits of bars and
// staves keep working with measures that hold signs.
#include <gtest/gtest.h>

#include "history/measure_chunk_operations.h"
#include "notation/vertical_event_chunk.h"
#include "structure_edit_fixture.h"
#include "support/test_chunks.h"

namespace {

using nv::test::AddClef;

// The structure score with clefs and key signatures in part A's normal
// staves: staff 2 starts with a bass clef, changes to treble inside bar 1
// and has a key signature in bars 0 and 2; staff 4 has an alto clef and
// one key signature.
class SignsEdit : public nv::test::StructureEdit {
 public:
  SignsEdit() {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    bass = AddClef(M(0, 2), 0, CClefChunk::kBass);
    treble = AddClef(M(1, 2), 0x4000, CClefChunk::kTreble, /*hidden=*/true);
    alto = AddClef(M(0, 4), 0, CClefChunk::kAlto);
    M(0, 2).ChangeKeySignature(direct, 2, CKeySignatureChunk::kSharps, false);
    M(2, 2).ChangeKeySignature(direct, 3, CKeySignatureChunk::kFlats, false);
    M(0, 4).ChangeKeySignature(direct, 1, CKeySignatureChunk::kSharps, false);
    event = new CVerticalEventChunk(doc.GetIdCounter().NewId());
    event->SetPosition(0x2000);
    event->AttachToMeasure(&M(1, 4));
    free = new nv::test::CTestSimplePosChunk(doc.GetIdCounter().NewId());
    free->SetPosition(0x3000);
    free->AttachToMeasure(&M(2, 4));
  }
  CMeasure& M(int bar, int staff) { return *A().GetSystem(bar)->GetMeasure(staff); }
  void Check(const char* name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    CheckUndoRedo(edit);
  }

  CClefChunk* bass = nullptr;
  CClefChunk* treble = nullptr;
  CClefChunk* alto = nullptr;
  CVerticalEventChunk* event = nullptr;
  nv::test::CTestSimplePosChunk* free = nullptr;
};

TEST_F(SignsEdit, ChunkEditsAreUndone) {
  COperationManager& op = manager();
  Check("hide a clef", [&] { treble->HideWithUndo(op, false); });
  Check("move a clef", [&] { treble->SetPositionWithUndo(op, 0x6000); });
  Check("move a clef three times", [&] {
    for (MeasurePos position : {0x1000, 0x7000, 0x5000}) treble->SetPositionWithUndo(op, position);
  });
  Check("move a clef into another measure", [&] { treble->MoveToWithUndo(op, &M(2, 2), 0x100); });
  Check("change a clef's kind", [&] { bass->SetKindWithUndo(op, CClefChunk::kTenor); });
  Check("delete the start clef", [&] { bass->DeleteWithUndo(op); });
  Check("delete a clef inside a measure", [&] { treble->DeleteWithUndo(op); });
  Check("insert a clef", [&] { InsertClefWithUndo(op, &M(2, 4), 0x1000, op.NewObjectId()); });
  Check("hide a clef at the start", [&] { alto->HideWithUndo(op, true); });
  Check("move an event into another measure", [&] { event->SetMeasureWithUndo(op, &M(2, 4)); });
  Check("delete an event", [&] { event->DeleteWithUndo(op); });
  Check("insert an event", [&] {
    op.Add(new COpMeasureChunkIns(&M(0, 2), tags::kVerticalEvent, 0x5000, op.NewObjectId(), 0));
  });
  Check("change a free symbol's position word", [&] { free->SetPitchWithUndo(op, 0x20801000); });
}

TEST_F(SignsEdit, KeySignatureEditsAreUndone) {
  COperationManager& op = manager();
  CKeySignatureChunk* first = M(0, 2).GetKeySignature();
  Check("change a key", [&] { first->SetKeyWithUndo(op, 5, CKeySignatureChunk::kFlats, true); });
  Check("hide a key signature", [&] { first->HideWithUndo(op, true); });
  Check("delete the first key signature", [&] { first->DeleteWithUndo(op); });
  Check("delete a later key signature", [&] { M(2, 2).GetKeySignature()->DeleteWithUndo(op); });
  Check("change the key of one measure only",
        [&] { M(1, 2).ChangeKeySignature(op, 4, CKeySignatureChunk::kSharps, true); });
  Check("change the key from a measure on",
        [&] { M(1, 4).ChangeKeySignature(op, 6, CKeySignatureChunk::kFlats, false); });
  Check("insert a key signature",
        [&] { InsertKeySignatureWithUndo(op, op.NewObjectId(), &M(2, 4)); });
}

TEST_F(SignsEdit, MeasureEditsAreUndone) {
  COperationManager& op = manager();
  CRecogRect rect;
  rect.Assign(2, 1, 2, 3, 4);
  Check("change the position word",
        [&] { M(1, 2).SetParamUndoable(op, CMeasure::kParamPositionWord, 0x8801000); });
  Check("change the staff distances",
        [&] { M(1, 2).SetStaffDistancesUndoable(op, 100, 200, 300); });
  Check("hide a measure", [&] { M(1, 2).ShowHide(op, false); });
  Check("repeat the last measure", [&] { M(0, 4).SetRepeatLastUndoable(op, true); });
  Check("change the recognition rectangle", [&] { M(0, 4).SetRecogRectUndoable(op, rect); });
  Check("copy the layout", [&] { M(1, 2).CopyLayoutTo(M(1, 3), op, true); });
  Check("give a measure its own start clef",
        [&] { M(1, 2).SetStartClefKindUndoable(op, CClefChunk::kTenor); });
  Check("change the kind of a measure's own start clef",
        [&] { M(0, 2).SetStartClefKindUndoable(op, CClefChunk::kTenor); });
  Check("carry the signs over", [&] { M(0, 2).CarryOverTo(op, M(1, 2)); });
  AddClef(M(2, 4), 0, CClefChunk::kAlto);
  Check("remove redundant clefs", [&] { M(2, 4).RemoveRedundantClefs(op); });
  Check("clear a measure", [&] { M(1, 2).ClearContent(op, true); });
}

TEST_F(SignsEdit, MeasuresHoldingSignsAreDeletedAndBroughtBack) {
  COperationManager& op = manager();
  Check("delete the first measure", [&] { M(0, 2).Delete(op); });
  Check("delete a measure that changes clef", [&] { M(1, 2).Delete(op); });
  Check("delete a measure that writes a key", [&] { M(0, 4).Delete(op); });
  // What the measure wrote or changed goes on in the next one.
  op.Begin(1);
  M(0, 4).Delete(op);
  M(1, 2).Delete(op);
  op.End();
  EXPECT_TRUE(M(1, 4).OwnsKeySignature());
  EXPECT_EQ(M(1, 4).GetKeySignature()->GetCount(), 1);
  ASSERT_NE(M(2, 2).GetClefAtStart(), nullptr);
  EXPECT_EQ(M(2, 2).GetClefAtStart()->GetKind(), CClefChunk::kTreble);
}

TEST_F(SignsEdit, BarsAndStavesWithSignsAreDeletedAndBroughtBack) {
  COperationManager& op = manager();
  Check("delete the first bar", [&] { A().GetSystem(0)->Delete(op); });
  Check("delete a bar", [&] { A().GetSystem(1)->Delete(op); });
  Check("delete a staff", [&] { A().GetStaff(2)->Delete(op); });
  // The first bar's signs go on in the bar after it.
  op.Begin(1);
  A().GetSystem(0)->Delete(op);
  op.End();
  EXPECT_TRUE(M(0, 2).OwnsKeySignature());
  EXPECT_EQ(M(0, 2).GetKeySignature()->GetCount(), 2);
  ASSERT_NE(M(0, 2).GetClefAtStart(), nullptr);
  EXPECT_EQ(M(0, 2).GetClefAtStart()->GetKind(), CClefChunk::kBass);
}

TEST_F(SignsEdit, AMultiRestClearsTheEventsOfItsBar) {
  Check("insert a multi-measure rest", [&] { A().GetSystem(1)->InsertMultiRest(manager(), 4); });
  manager().Begin(1);
  A().GetSystem(1)->InsertMultiRest(manager(), 4);
  manager().End();
  EXPECT_FALSE(M(1, 4).HasChunkWithTag(tags::kVerticalEvent));
  // The treble clef inside the bar stays.
  EXPECT_TRUE(M(1, 2).HasChunkWithTag(tags::kClef));
}

TEST_F(SignsEdit, AStaffMadeLikeAnotherStartsWithItsClef) {
  Check("a staff like another",
        [&] { partA->InsertStaffUndoable(manager(), 5, CStaff::kNormal, A().GetStaff(2)); });
  manager().Begin(1);
  CStaff* copy = partA->InsertStaffUndoable(manager(), 5, CStaff::kNormal, A().GetStaff(2));
  manager().End();
  ASSERT_NE(copy, nullptr);
  const CClefChunk* clef = copy->GetMeasure(0)->GetClefAtStart();
  ASSERT_NE(clef, nullptr);
  EXPECT_EQ(clef->GetKind(), CClefChunk::kBass);
}

TEST_F(SignsEdit, TheSignsSurviveASaveAndALoad) {
  const auto bytes = nv::test::SaveBytes(score());
  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, bytes);
  ASSERT_TRUE(loaded);
  const CSystemManager& m = *loaded->GetParts()[0]->GetSystemManager();
  const CMeasure& inherited = *m.GetSystem(1)->GetMeasure(2);
  ASSERT_NE(inherited.GetKeySignature(), nullptr);
  EXPECT_EQ(inherited.GetKeySignature()->GetCount(), 2);
  EXPECT_FALSE(inherited.OwnsKeySignature());
  ASSERT_NE(inherited.GetEndClef(), nullptr);
  EXPECT_EQ(inherited.GetEndClef()->GetKind(), CClefChunk::kTreble);
  EXPECT_EQ(inherited.GetStartClef()->GetKind(), CClefChunk::kBass);
  // The test symbol is a kind no build reads; the vertical event is read
  // and, holding no voices, dropped.
  EXPECT_EQ(loaded->GetUnreadRecords().size(), 1u);
}

}  // namespace
