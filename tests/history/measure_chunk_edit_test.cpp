// Edits of measures and of the chunks they hold (clefs, key signatures,
// vertical events, free symbols): each, undone, gives the saved bytes from
// before; redone, the edited bytes; and the structural edits of bars and
// staves keep working with measures that hold signs.
#include <gtest/gtest.h>

#include "history/measure_chunk_operations.h"
#include "model/paste_options.h"
#include "notation/guitar_chord_chunk.h"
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

// Chunks that share a position keep their order through a deletion undone:
// the file lists them in the measure's order.
TEST_F(SignsEdit, AChunkDeletedAmongOthersAtItsPositionComesBackInItsPlace) {
  constexpr MeasurePos kShared = 0x1000;
  CMeasure& measure = M(2, 2);
  CClefChunk* clef = AddClef(measure, kShared, CClefChunk::kAlto);
  auto* firstEvent = new CVerticalEventChunk(doc.GetIdCounter().NewId());
  firstEvent->SetPosition(kShared);
  firstEvent->AttachToMeasure(&measure);
  auto* chord = new CGuitarChordChunk(doc.GetIdCounter().NewId());
  chord->SetPosition(kShared);
  chord->AttachToMeasure(&measure);
  auto* lastEvent = new CVerticalEventChunk(doc.GetIdCounter().NewId());
  lastEvent->SetPosition(kShared);
  lastEvent->AttachToMeasure(&measure);
  ASSERT_EQ(measure.GetRankAtPosition(chord), 2);
  // Undo brings back new objects: the cases find theirs by id.
  const ObjectId clefId = clef->GetId();
  const ObjectId eventId = firstEvent->GetId();
  const ObjectId chordId = chord->GetId();
  auto remove = [&](ObjectId id) { measure.FindChunkById(id)->DeleteWithUndo(manager()); };

  Check("the first of them, a clef", [&] { remove(clefId); });
  Check("an event between others", [&] { remove(eventId); });
  Check("a chord symbol between events", [&] { remove(chordId); });
  Check("two of them", [&] {
    remove(eventId);
    remove(clefId);
  });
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

TEST_F(SignsEdit, PastedSignsAreUndone) {
  COperationManager& op = manager();
  const TPasteFilter withSigns{true, true, false};
  Check("paste a clef", [&] { treble->PasteInto(M(0, 4), op, nullptr, &withSigns, 0x100); });
  Check("paste a key signature",
        [&] { M(2, 2).GetKeySignature()->PasteInto(M(1, 4), op, nullptr); });
  Check("paste onto an own key signature",
        [&] { M(2, 2).GetKeySignature()->PasteInto(M(0, 4), op, nullptr); });
}

TEST_F(SignsEdit, APastedClefRunsOnIntoTheNextMeasures) {
  struct Case {
    MeasurePos own;
    MeasurePos offset;
    int bar;  // where the copy lands, -1 nowhere
    MeasurePos position;
  };
  const Case cases[] = {
      {0x6000, 0x3000, 2, 0x1000},  // past the end of bar 1 into bar 2
      {0x2000, 0x100, 1, 0x2100},   // within the target
      {0x6000, 0xb000, -1, 0},      // past the last bar: nowhere
      {0x4000, 0x4000, 1, 0x8000},  // the end itself stays in the target
  };
  CPasteAssociationsMap associations;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.own << " + " << c.offset);
    nv::test::CTestDocument other;
    other.SetScore(std::make_unique<CScore>());
    nv::test::AddPart(*other.GetScore(), 1, 3);
    COperationManager direct(&other, nullptr, &other.GetIdCounter());
    CMeasure& target =
        *other.GetScore()->GetParts()[0]->GetSystemManager()->GetSystem(1)->GetMeasure(0);
    CClefChunk source(999);
    source.SetKind(CClefChunk::kTenor);
    source.SetPosition(c.own);
    source.PasteInto(target, direct, &associations, nullptr, c.offset);
    const auto* pasted = static_cast<const CClefChunk*>(associations.Find(999));
    if (c.bar < 0) {
      EXPECT_EQ(pasted, nullptr);
      continue;
    }
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetMeasure()->GetBar()->GetIndex(), c.bar);
    EXPECT_EQ(pasted->GetPosition(), c.position);
    EXPECT_EQ(pasted->GetKind(), CClefChunk::kTenor);
    associations = CPasteAssociationsMap();
  }
  // A filter without the signs pastes no clef.
  const TPasteFilter without{};
  const size_t before = M(0, 4).GetChunks().size();
  treble->PasteInto(M(0, 4), manager(), nullptr, &without, 0);
  EXPECT_EQ(M(0, 4).GetChunks().size(), before);
}

TEST_F(SignsEdit, ContentEditsAreUndone) {
  COperationManager& op = manager();
  Check("split a bar", [&] { A().GetSystem(1)->SplitAt(3000, op); });
  Check("merge two bars' measures",
        [&] { A().GetSystem(1)->MergeMeasuresFrom(*A().GetSystem(2), op, false); });
  Check("squeeze a measure", [&] { M(1, 2).RescalePositions(0x1000, 0x3000, op); });
  Check("delete a range", [&] { M(1, 4).DeleteRange(op, 0, 0x1000, 0x3000, false, false); });
  Check("delete the clefs", [&] { M(1, 2).DeleteAllOfTag(op, tags::kClef, true); });
  Check("delete a voice", [&] { M(1, 4).DeleteVoice(op, 0); });
}

TEST_F(SignsEdit, AClefRangeKeepsTheClefAfterIt) {
  COperationManager& op = manager();
  Check("a clef for a stretch",
        [&] { M(1, 2).SetClefRange(op, CClefChunk::kAlto, 0x1000, 0x2000); });
  Check("a clef to the end", [&] { M(1, 2).SetClefRange(op, CClefChunk::kTenor, 0x3000, -1); });
  auto kinds = [&](CMeasure& measure) {
    std::vector<std::pair<MeasurePos, int32_t>> clefs;
    for (const CMeasureChunk* chunk : measure.GetChunks())
      if (chunk->GetTag() == tags::kClef)
        clefs.emplace_back(chunk->GetPosition(), static_cast<const CClefChunk*>(chunk)->GetKind());
    return clefs;
  };
  using Clefs = std::vector<std::pair<MeasurePos, int32_t>>;
  manager().Begin(1);
  // The bass clef the measure starts with comes back after the alto stretch.
  EXPECT_NE(M(1, 2).SetClefRange(op, CClefChunk::kAlto, 0x1000, 0x2000), nullptr);
  EXPECT_EQ(kinds(M(1, 2)), (Clefs{{0x1000, CClefChunk::kAlto},
                                   {0x2000, CClefChunk::kBass},
                                   {0x4000, CClefChunk::kTreble}}));
  // To the end: the treble clef inside goes, the next measure takes it up.
  M(1, 2).SetClefRange(op, CClefChunk::kTenor, 0x3000, -1);
  EXPECT_EQ(kinds(M(1, 2)), (Clefs{{0x1000, CClefChunk::kAlto},
                                   {0x2000, CClefChunk::kBass},
                                   {0x3000, CClefChunk::kTenor}}));
  EXPECT_EQ(kinds(M(2, 2)), (Clefs{{0, CClefChunk::kTreble}}));
  // The clef in effect already: nothing inserted.
  EXPECT_EQ(M(1, 2).SetClefRange(op, CClefChunk::kTenor, 0x3100, 0x5000), nullptr);
  manager().End();
}

TEST_F(SignsEdit, RestsInsertedAtATime) {
  COperationManager& op = manager();
  Check("a whole rest", [&] { M(0, 2).AddWholeRest(op); });
  Check("repeat the last measure", [&] { M(0, 2).MakeRepeatLast(op); });
  struct Case {
    double fraction;
    uint32_t bits;
    int voice;
    MeasurePos position;  // of a new event
    int32_t code;
    int32_t dots;
  };
  const Case cases[] = {
      {0.5, 512, 0, 0x4000, 2, 0},           // a whole rest in the middle
      {0.5, 0x100 | 0x80, 1, 0x4000, 3, 1},  // a dotted half joins that event
      {0.25, 0x40 | 0x20 | 0x10, 0, 0x2000, 5, 2},
      {0.75, 0x2, 0, 0x6000, 4, 0},  // no value bit: a quarter
  };
  CMeasure& measure = M(0, 4);
  manager().Begin(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    CDurationChunk* rest = measure.InsertRestAtTime(op, c.fraction, c.bits, c.voice);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetTag(), tags::kRest);
    EXPECT_EQ(rest->GetVoice(), c.voice);
    EXPECT_EQ(rest->GetVe()->GetPosition(), c.position);
    EXPECT_EQ(rest->GetDurationCode(), c.code);
    EXPECT_EQ(rest->GetDots(), c.dots);
  }
  // The voice is taken there.
  EXPECT_EQ(measure.InsertRestAtTime(op, 0.5, 512, 0), nullptr);
  manager().End();
  EXPECT_EQ(measure.CountVoices(), 2);
  EXPECT_TRUE(measure.HasVoice(1));
  EXPECT_FALSE(measure.HasVoice(2));
  EXPECT_FALSE(measure.HasVoice(7));
}

TEST_F(SignsEdit, ASplitMovesTheContentFromThePointOn) {
  // Bar 1 is 8000 wide: x 2000 is a quarter of its content.
  CMeasure& left = M(1, 2);
  CMeasure& right = M(2, 2);
  const auto before = nv::test::SaveBytes(score());
  // A split point at or beyond an edge of the content is refused.
  for (int32_t x : {-100, 0, 8000, 9000}) {
    manager().Begin(1);
    EXPECT_FALSE(left.SplitInto(x, right, manager())) << x;
    manager().End();
  }
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(score()), before), "");
  auto* early = new nv::test::CTestMeasureChunk(doc.GetIdCounter().NewId());
  early->SetPosition(0x1000);
  early->AttachToMeasure(&left);
  manager().Begin(1);
  EXPECT_TRUE(left.SplitInto(2000, right, manager()));
  manager().End();
  // The treble clef at 0x4000 goes to the right part, stretched from 0x2000..0x8000.
  EXPECT_EQ(treble->GetMeasure(), &right);
  EXPECT_EQ(treble->GetPosition(), (0x4000 - 0x2000) * 0x8000 / 0x6000);
  EXPECT_EQ(early->GetMeasure(), &left);
  EXPECT_EQ(early->GetPosition(), 0x4000);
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
