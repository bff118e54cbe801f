// Edits of beams and tuplets: each, undone, gives the saved bytes from
// before and, redone, the edited bytes; successive drags of one beam end
// fold into one atom.
#include <gtest/gtest.h>

#include "history/long_chunk_operations.h"
#include "model/paste_options.h"
#include "notation/beam_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/item_pools.h"
#include "notation/stem_chunk.h"
#include "notation/tuplet_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "structure_edit_fixture.h"
#include "support/note_builder.h"

namespace {

// Part A of the structure score with a beam of three eighths in staff 4
// (two in bar 1, one in bar 2), a fourth eighth outside it, and a 5:4
// tuplet in staff 2 across bars 0 and 1.
class BeamTupletEdit : public nv::test::StructureEdit {
 public:
  // Everything is built through a manager that has no history, so none of the set-up can be undone
  // by a test. New ids still come from the document's counter, so they stay distinct from those
  // given to objects made later.
  BeamTupletEdit() {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    for (MeasurePos position : {0x1000, 0x2000})
      stems.push_back(nv::test::AddChord(direct, M(1, 4), position, 0, 5, {{3}}));
    // This stem has duration code 6 where the first two have 5, and it stands in the next bar, so
    // the beam joins unequal values and crosses a bar line.
    stems.push_back(nv::test::AddChord(direct, M(2, 4), 0x1000, 0, 6, {{5}}));
    loose = nv::test::AddChord(direct, M(2, 4), 0x4000, 0, 5, {{7}});
    beam = CreateBeamWithUndo(direct, &S(4));
    for (CStemChunk* stem : stems) beam->AddStem(stem);
    // Beam heights are pitch words times 256. 0x8800b00 is pitch 0x8800b and the end's 0x8800e00
    // is pitch 0x8800e, so the beam rises by three steps.
    beam->SetStartPitch(0x8800b00);
    beam->SetEndPitch(0x8800e00);
    tuplet = static_cast<CTupletChunkData*>(
        CreateSpannerWithUndo(direct, MakeTag("tup-"), 0, &M(0, 2), 0x1000, &M(1, 2), 0x2000));
    tuplet->SetRatio(5, 4, "5");
    tuplet->SetVoice(2);
    tuplet->SetBracketPitch(1, 0x8800700);
  }
  CMeasure& M(int bar, int staff) { return *A().GetSystem(bar)->GetMeasure(staff); }
  CStaff& S(int staff) { return *A().GetStaff(staff); }
  // Deletions bring new objects back under the old ids.
  CBeamChunkData* Beam() { return dynamic_cast<CBeamChunkData*>(S(4).FindLongChunkData(beamId())); }
  // Looks the tuplet up by id at each call, so it also finds the object that an undone deletion
  // has put in place of the first one. The result is null when the id is gone or belongs to
  // another type.
  CTupletChunkData* Tuplet() {
    return dynamic_cast<CTupletChunkData*>(S(2).FindLongChunkData(tupletId()));
  }
  // The first call reads the id through the raw pointer and caches it, with 0 meaning not read
  // yet. That call must come before any edit that deletes the object, because the pointer is stale
  // afterwards. The tests therefore call this once at their start and throw the result away. The
  // same holds for tupletId().
  ObjectId beamId() const { return m_beamId ? m_beamId : (m_beamId = beam->GetId()); }
  ObjectId tupletId() const { return m_tupletId ? m_tupletId : (m_tupletId = tuplet->GetId()); }
  void Check(const char* name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    CheckUndoRedo(edit);
  }
  // Runs the edit in a step of its own and returns how many atoms it left after folding. The count
  // is read before End(), while the step is still the open one.
  int CountAtoms(const std::function<void()>& edit) {
    manager().Begin(1);
    edit();
    const int count = manager().GetOpenStep()->GetCount();
    manager().End();
    return count;
  }

  // In beam order: the first two stand in bar 1, the last in bar 2. Comparisons with GetStems()
  // depend on this order.
  std::vector<CStemChunk*> stems;
  CStemChunk* loose = nullptr;
  CBeamChunkData* beam = nullptr;
  CTupletChunkData* tuplet = nullptr;

 private:
  mutable ObjectId m_beamId = 0;
  mutable ObjectId m_tupletId = 0;
};

TEST_F(BeamTupletEdit, BeamsAndTupletsAreInsertedChangedAndDeletedWithUndo) {
  COperationManager& op = manager();
  beamId(), tupletId();
  Check("insert a beam", [&] {
    CBeamChunkData* made = CreateBeamWithUndo(op, &S(2));
    ASSERT_NE(made, nullptr);
  });
  Check("beam a stem", [&] { op.Add(new COpLongChunkAssociate(Beam(), loose)); });
  Check("unbeam a stem", [&] { op.Add(new COpLongChunkDeassociate(Beam(), stems[1])); });
  Check("move the beam's start", [&] { Beam()->SetStartPitchWithUndo(op, 0x8800800); });
  Check("move the beam's end below", [&] { Beam()->SetEndPitchWithUndo(op, 0x20800300); });
  Check("delete a beam", [&] { Beam()->DeleteWithUndo(op); });
  // Both ends lie in one measure, unlike the fixture's tuplet, which starts in bar 0 and ends in
  // bar 1.
  Check("insert a tuplet",
        [&] { CreateSpannerWithUndo(op, MakeTag("tup-"), 0, &M(2, 4), 0x100, &M(2, 4), 0x7f00); });
  Check("change a tuplet's ratio", [&] { Tuplet()->SetRatioWithUndo(op, 7, 2, "7"); });
  Check("move a bracket end", [&] { Tuplet()->SetBracketPitchWithUndo(op, 0, 0x8800200); });
  Check("change a tuplet's voice", [&] { Tuplet()->SetVoiceWithUndo(op, -1); });
  Check("hide a tuplet", [&] { Tuplet()->HideWithUndo(op, true); });
  Check("delete a tuplet", [&] { Tuplet()->DeleteWithUndo(op); });
}

TEST_F(BeamTupletEdit, BeamsAreSplitMergedAndMirroredWithUndo) {
  COperationManager& op = manager();
  beamId();
  Check("split after the first stem", [&] { Beam()->SplitAfterWithUndo(op, stems[0]); });
  Check("split before the last stem", [&] { Beam()->SplitBeforeWithUndo(op, stems[2]); });
  Check("mirror the heights", [&] { Beam()->MirrorPitchesWithUndo(op); });
  Check("merge another beam in", [&] {
    CBeamChunkData* other = CreateBeamWithUndo(op, &S(4));
    ASSERT_NE(other, nullptr);
    op.Add(new COpLongChunkAssociate(other, loose));
    Beam()->MergeFromWithUndo(op, other);
    // Four is the beam's own three stems plus the loose one. This holds only because the splits
    // checked above have been undone by now.
    EXPECT_EQ(Beam()->GetStems().size(), 4u);
    EXPECT_EQ(loose->GetBeam(), Beam());
  });

  // Splitting at an end and merging a beam into itself change nothing.
  const nv::test::Bytes before = nv::test::SaveBytes(score());
  op.Begin(1);
  beam->SplitAfterWithUndo(op, stems[2]);
  beam->SplitBeforeWithUndo(op, stems[0]);
  // The loose stem is not in this beam, so there is no point to split at, and the call must record
  // nothing rather than touch either.
  beam->SplitAfterWithUndo(op, loose);
  beam->MergeFromWithUndo(op, beam);
  // A refused edit has to leave no atom at all. Equal bytes alone would not show an atom that
  // changes nothing.
  EXPECT_EQ(op.GetOpenStep()->GetCount(), 0);
  op.End();
  EXPECT_EQ(nv::test::SaveBytes(score()), before);

  // Now a split that is kept, to look at its result: the existing beam keeps the stems up to the
  // given one, and a new beam in the same staff takes the rest in their order.
  manager().Begin(1);
  beam->SplitAfterWithUndo(op, stems[0]);
  manager().End();
  EXPECT_EQ(beam->GetStems(), (std::vector<CStemChunk*>{stems[0]}));
  // The new beam is reached through the back link of a stem that moved, which also shows that the
  // split updated the stems and not just the two lists.
  CBeamChunkData* split = stems[1]->GetBeam();
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->GetStems(), (std::vector<CStemChunk*>{stems[1], stems[2]}));
  EXPECT_EQ(split->GetStaff(), &S(4));
}

TEST_F(BeamTupletEdit, UndoingDeletionsBringsBackStemsHeightsAndRatio) {
  const ObjectId beamId = beam->GetId();
  const ObjectId tupletId = tuplet->GetId();
  // Both deletions share one step, so the single Undo() below has to bring back the beam and the
  // tuplet together.
  manager().Begin(1);
  EXPECT_TRUE(beam->DeleteWithUndo(manager()));
  EXPECT_TRUE(tuplet->DeleteWithUndo(manager()));
  manager().End();
  EXPECT_EQ(stems[0]->GetBeam(), nullptr);
  EXPECT_EQ(S(4).FindLongChunkData(beamId), nullptr);
  EXPECT_EQ(S(2).FindLongChunkData(tupletId), nullptr);
  ASSERT_TRUE(history().Undo());
  auto* b = dynamic_cast<CBeamChunkData*>(S(4).FindLongChunkData(beamId));
  ASSERT_NE(b, nullptr);
  // This compares pointers: deleting the beam only released its stems, so the restored beam must
  // hold the very same stem objects again. The next check covers the link in the other direction.
  EXPECT_EQ(b->GetStems(), stems);
  EXPECT_EQ(stems[2]->GetBeam(), b);
  EXPECT_EQ(b->GetStartPitch(), 0x8800b00u);
  EXPECT_EQ(b->GetEndPitch(), 0x8800e00u);
  auto* t = dynamic_cast<CTupletChunkData*>(S(2).FindLongChunkData(tupletId));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetCount(), 5);
  EXPECT_EQ(t->GetInTheTimeOf(), 4);
  EXPECT_EQ(t->GetLabel(), "5");
  EXPECT_EQ(t->GetVoice(), 2);
  EXPECT_EQ(t->GetBracketPitch(1), 0x8800700u);
  EXPECT_NE(t->GetStartMarker(), nullptr);
  EXPECT_NE(t->GetEndMarker(), nullptr);
}

TEST_F(BeamTupletEdit, DragsOfOneBeamEndFoldAndRatioChangesUndoWhole) {
  COperationManager& op = manager();
  EXPECT_EQ(CountAtoms([&] {
              beam->SetStartPitchWithUndo(op, 0x8800700);
              beam->SetStartPitchWithUndo(op, 0x8800600);
            }),
            1);
  // Folding is per end: moving the start and then the end gives two atoms, since one atom holds
  // the value of one end only.
  EXPECT_EQ(CountAtoms([&] {
              beam->SetStartPitchWithUndo(op, 0x8800500);
              beam->SetEndPitchWithUndo(op, 0x8800900);
            }),
            2);
  // Bracket drags do not fold, even on the same end, so two moves stay two atoms.
  EXPECT_EQ(CountAtoms([&] {
              tuplet->SetBracketPitchWithUndo(op, 0, 0x8800100);
              tuplet->SetBracketPitchWithUndo(op, 0, 0x8800200);
            }),
            2);

  // Set without undo, and different from 5:4 in count, time and label, so a step that restored
  // only part of the ratio would show up below.
  tuplet->SetRatio(3, 2, "3");
  op.Begin(1);
  tuplet->SetRatioWithUndo(op, 5, 4, "5");
  op.End();
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(Tuplet()->GetCount(), 3);
  EXPECT_EQ(Tuplet()->GetLabel(), "3");
  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(Tuplet()->GetCount(), 5);
  EXPECT_EQ(Tuplet()->GetInTheTimeOf(), 4);
  EXPECT_EQ(Tuplet()->GetLabel(), "5");
}

TEST_F(BeamTupletEdit, AlignsDragsVoicesAndCopiedPropertiesUndoToTheSameBytes) {
  COperationManager& op = manager();
  beamId(), tupletId();
  // The last stem points the other way: aligning flips it.
  stems[2]->SetStemHeight(-1792);
  Check("align the beam's stems", [&] {
    Beam()->AlignStems(op);
    EXPECT_GT(stems[2]->GetStoredHeight(), 0);
    // Above the heads, at least three steps beyond the highest.
    EXPECT_GE(int32_t(Beam()->GetStartPitch()), int32_t(stems[2]->GetTopPitch() + 3) * 256);
  });
  // Stands in for a drag with the mouse: the handle carries only its kind, the x value is 0 and
  // the new height is passed as the y value. The drag goes to a segment, while the value it
  // changes is read back from the beam or tuplet that owns the segment.
  const auto dragOf = [&](CLongChunk* segment, int32_t kind, int32_t value) {
    TDragHandle handle;
    handle.kind = kind;
    segment->ApplyHandleDrag(handle, 0, value, op);
  };
  Check("drag the beam's end", [&] {
    // The beam spans two bars, and its end handle belongs to the segment in the last of them.
    dragOf(Beam()->GetLastSegment(), CBeamChunk::kEndHeightHandle, 0x8801200);
    EXPECT_EQ(Beam()->GetEndPitch(), 0x8801200u);
  });
  Check("drag a tuplet's start",
        [&] { dragOf(Tuplet()->GetFirstSegment(), spanner_handles::kStart, 0x8800200); });
  Check("move a beamed stem to another voice", [&] {
    // The voice is set on one stem only, yet the whole beam has to follow, because beamed stems
    // share a voice.
    stems[0]->SetVoiceWithUndo(op, 1);
    for (CStemChunk* stem : stems) EXPECT_EQ(stem->GetVoice(), 1);
  });
  Check("flip a beam by its first stem", [&] {
    const uint32_t start = Beam()->GetStartPitch();
    const int32_t height = stems[1]->GetStoredHeight();
    stems[0]->FlipWithUndo(op, false);
    EXPECT_EQ(stems[1]->GetStoredHeight(), -height);
    // The beam is mirrored about the middle of the first stem's chord. With a single head, top and
    // bottom are equal, so a start eight steps above the head ends up eight steps below it.
    EXPECT_EQ(Beam()->GetStartPitch(),
              (stems[0]->GetTopPitch() + stems[0]->GetBottomPitch()) * 256 - start);
    EXPECT_TRUE(Beam()->IsBelow());
  });
  // Asked of the second stem, the flip records nothing: the beam turns through its first stem.
  EXPECT_EQ(CountAtoms([&] { stems[1]->FlipWithUndo(manager(), false); }), 0);
  Check("delete a beamed stem", [&] {
    // The undo brings this stem back as a new object, so stems[2] must not be used after this
    // case.
    stems[2]->DeleteWithUndo(op);
    EXPECT_EQ(Beam()->GetStems().size(), 2u);
    // The beam now ends in bar 1.
    EXPECT_EQ(Beam()->GetSegments().size(), 1u);
  });
  Check("delete both stems of a beam: the beam goes too", [&] {
    CBeamChunkData* other = CreateBeamWithUndo(op, &S(4));
    other->AssociateStemWithUndo(op, loose);
    loose->DeleteWithUndo(op);
    // The new beam had the loose stem alone, so deleting that stem empties it. The one spanner
    // left in the staff is the fixture's beam.
    EXPECT_EQ(S(4).GetSpanners().size(), 1u);
  });
  Check("copy a tuplet's properties", [&] {
    CTupletChunkData* other = CreateTupletWithUndo(op, &M(2, 2), 0x100, &M(2, 2), 0x2000);
    ASSERT_NE(other, nullptr);
    other->CopyPropertiesFromWithUndo(op, *Tuplet());
    EXPECT_EQ(other->GetCount(), 5);
    EXPECT_EQ(other->GetVoice(), 2);
  });
}

TEST_F(BeamTupletEdit, BeamsMoveToTheirStemsStaffAndPasteWithTheirStems) {
  COperationManager& op = manager();
  beamId();
  // Two eighths in staff 2, two steps above the beam's first head, as a
  // paste would have made them from the beam's first two stems.
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  // These stems are made outside the history, so undoing the paste takes away the beam alone and
  // the pointers in the map stay good.
  CStemChunk* pastedA = nv::test::AddChord(direct, M(1, 2), 0x1000, 0, 5, {{5}});
  CStemChunk* pastedB = nv::test::AddChord(direct, M(1, 2), 0x2000, 0, 5, {{5}});
  // Maps the id of each source stem to its copy. The third stem has no entry, so the pasted beam
  // gets two stems although the source has three.
  CPasteAssociationsMap map;
  map.Associate(stems[0]->GetId(), pastedA);
  map.Associate(stems[1]->GetId(), pastedB);
  Check("paste a beam", [&] {
    Beam()->PasteInto(S(2), op, &map, nullptr, 0);
    CBeamChunkData* pasted = pastedA->GetBeam();
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetStaff(), &S(2));
    EXPECT_EQ(pasted->GetStems(), (std::vector<CStemChunk*>{pastedA, pastedB}));
    // The copied heads are at 5 where the source's are at 3, so both ends rise by 2 * 256:
    // 0x8800b00 becomes 0x8800d00 and 0x8800e00 becomes 0x8801000.
    EXPECT_EQ(pasted->GetStartPitch(), 0x8800b00u + 2 * 256);
    EXPECT_EQ(pasted->GetEndPitch(), 0x8800e00u + 2 * 256);
  });

  // A beam owned by staff 2 whose stems stand in staff 4 moves there; one
  // with stems in both staves is deleted.
  CBeamChunkData* stray = CreateBeamWithUndo(direct, &S(2));
  stray->AddStem(loose);
  const ObjectId strayId = stray->GetId();
  Check("re-home a beam", [&] {
    auto* beam = dynamic_cast<CBeamChunkData*>(S(2).FindLongChunkData(strayId));
    ASSERT_NE(beam, nullptr);
    beam->RehomeWithUndo(op);
    // The beam keeps its id when it changes staff, so the same id must be gone here and found in
    // staff 4.
    EXPECT_EQ(S(2).FindLongChunkData(strayId), nullptr);
    EXPECT_NE(S(4).FindLongChunkData(strayId), nullptr);
  });
  // Atoms find a beam through its stems' staff, so this one is deleted
  // without a history.
  stray->AddStem(pastedA);
  stray->RehomeWithUndo(direct);
  EXPECT_EQ(S(2).FindLongChunkData(strayId), nullptr);
  EXPECT_EQ(S(4).FindLongChunkData(strayId), nullptr);
  // Only the beam is deleted. Its stems stay in their staves and must no longer point to it.
  EXPECT_EQ(loose->GetBeam(), nullptr);
  EXPECT_EQ(pastedA->GetBeam(), nullptr);
}

}  // namespace
