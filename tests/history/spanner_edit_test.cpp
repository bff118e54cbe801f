// Edits of spanners: each, undone, gives the saved bytes from before and,
// redone, the edited bytes; the atoms fold where successive drags of one
// value should be one step, and fail without changing anything where their
// spanner cannot be found.
#include <gtest/gtest.h>

#include <algorithm>

#include "history/long_chunk_operations.h"
#include "model/system.h"
#include "notation/barline_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/slur_chunk.h"
#include "structure_edit_fixture.h"
#include "support/test_chunks.h"

namespace {

// Part A of the structure score (staves 2 and 4 normal) with a crescendo
// in staff 2 from bar 0 to bar 2, a slur in staff 4 inside bar 1 and a
// decrescendo in staff 4 across bars 1 and 2.
class SpannerEdit : public nv::test::StructureEdit {
 public:
  SpannerEdit() {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    crescendo = static_cast<CHairpinChunkData*>(
        CreateSpannerWithUndo(direct, MakeTag("dyn-"), 1, &M(0, 2), 0x2000, &M(2, 2), 0x6000));
    crescendo->SetBeginVelocity(40);
    crescendo->SetVoice(1);
    slur = static_cast<CSlurChunkData*>(
        CreateSpannerWithUndo(direct, MakeTag("slu-"), 0, &M(1, 4), 0x1000, &M(1, 4), 0x7000));
    slur->SetVoice(3);
    slur->SetPlaybackExtension(12, false);
    slur->SetPoint(1, 500, 400);
    slur->SetHidden(true);
    decrescendo = static_cast<CHairpinChunkData*>(
        CreateSpannerWithUndo(direct, MakeTag("dyn-"), 2, &M(1, 4), 0x3000, &M(2, 4), 0x2000));
  }
  CMeasure& M(int bar, int staff) { return *A().GetSystem(bar)->GetMeasure(staff); }
  CStaff& S(int staff) { return *A().GetStaff(staff); }
  void Check(const char* name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    CheckUndoRedo(edit);
  }
  // The atoms of the step the edit opens and closes.
  int CountAtoms(const std::function<void()>& edit) {
    manager().Begin(1);
    edit();
    const int count = manager().GetOpenStep()->GetCount();
    manager().End();
    return count;
  }

  // Every segment a spanner of part A lists stands in a measure of the
  // spanner's staff that lists it (the spanners crossing an edited bar are
  // made whole again by the next layout).
  void ExpectSegmentsInTheirMeasures() {
    for (CStaff* staff : A().GetStaves())
      for (const CLongChunkData* spanner : staff->GetSpanners()) {
        SCOPED_TRACE(spanner->GetId());
        EXPECT_FALSE(spanner->GetSegments().empty());
        for (const CLongChunk* segment : spanner->GetSegments()) {
          const CMeasure* measure = segment->GetMeasure();
          ASSERT_NE(measure, nullptr);
          EXPECT_EQ(measure->GetStaff(), staff);
          const auto& chunks = measure->GetChunks();
          EXPECT_NE(std::find(chunks.begin(), chunks.end(), segment), chunks.end());
        }
      }
  }

  CHairpinChunkData* crescendo = nullptr;
  CSlurChunkData* slur = nullptr;
  CHairpinChunkData* decrescendo = nullptr;
};

TEST_F(SpannerEdit, SpannersAreInsertedChangedAndDeletedWithUndo) {
  COperationManager& op = manager();
  // Undoing a deletion brings a new object back under the old id.
  const ObjectId ids[] = {crescendo->GetId(), slur->GetId(), decrescendo->GetId()};
  auto find = [&](ObjectId id) {
    CLongChunkData* spanner = S(2).FindLongChunkData(id);
    return spanner ? spanner : S(4).FindLongChunkData(id);
  };
  auto Crescendo = [&] { return static_cast<CHairpinChunkData*>(find(ids[0])); };
  auto Slur = [&] { return static_cast<CSlurChunkData*>(find(ids[1])); };
  auto Decrescendo = [&] { return static_cast<CHairpinChunkData*>(find(ids[2])); };
  Check("insert a hairpin",
        [&] { CreateSpannerWithUndo(op, MakeTag("dyn-"), 2, &M(0, 4), 0x100, &M(2, 4), 0x7f00); });
  Check("insert a slur",
        [&] { CreateSpannerWithUndo(op, MakeTag("slu-"), 0, &M(2, 2), 0x100, &M(2, 2), 0x7f00); });
  Check("hide a hairpin", [&] { Crescendo()->HideWithUndo(op, true); });
  Check("show a slur", [&] { Slur()->HideWithUndo(op, false); });
  Check("move a hairpin up", [&] { Crescendo()->SetBasePitchWithUndo(op, 0x8801500); });
  Check("open a hairpin wider", [&] { Crescendo()->SetExtraValueWithUndo(op, 0x300); });
  Check("change velocities", [&] { Decrescendo()->SetVelocitiesWithUndo(op, 99, 11); });
  Check("change a hairpin's voice", [&] { Crescendo()->SetVoiceWithUndo(op, 2); });
  Check("change a slur's voice", [&] { Slur()->SetVoiceWithUndo(op, -1); });
  Check("change a slur's extension", [&] { Slur()->SetExtendDurationWithUndo(op, 45, true); });
  Check("change a slur's end height", [&] { Slur()->SetEndHeightWithUndo(op, false, 0x8800400); });
  Check("flip a slur's curvature", [&] { Slur()->SetCurvatureSignWithUndo(op, false); });
  Check("reshape a slur", [&] {
    Slur()->SetEndHeightWithUndo(op, true, 0x8800f00);
    Slur()->ReshapeWithUndo(op);
  });
  Check("move a marker",
        [&] { Crescendo()->GetEndMarker()->MoveToPositionWithUndo(nullptr, 0x9000, op); });
  Check("move a spanner to another staff",
        [&] { op.Add(new COpLongChunkChangeStaff(Slur(), &S(2))); });
  Check("delete a crescendo", [&] { Crescendo()->DeleteWithUndo(op); });
  Check("delete a decrescendo", [&] { Decrescendo()->DeleteWithUndo(op); });
  Check("delete a slur", [&] { Slur()->DeleteWithUndo(op); });
  Check("delete a slur through its segment",
        [&] { Slur()->GetFirstSegment()->DeleteWithUndo(op); });
  Check("delete a hairpin through its marker",
        [&] { Crescendo()->GetStartMarker()->DeleteWithUndo(op); });
  Check("delete every spanner of a staff", [&] { S(4).DeleteAllSpanners(op); });
  Check("delete a staff with spanners", [&] { S(4).Delete(op); });
}

TEST_F(SpannerEdit, UndoingADeletionBringsTheSpannerBackAsItWas) {
  const ObjectId id = slur->GetId();
  const ObjectId start = slur->GetStartMarker()->GetId();
  manager().Begin(1);
  EXPECT_TRUE(slur->DeleteWithUndo(manager()));
  manager().End();
  EXPECT_EQ(S(4).FindLongChunkData(id), nullptr);
  EXPECT_FALSE(M(1, 4).HasChunkWithTag(MakeTag("slu[")));
  ASSERT_TRUE(history().Undo());
  auto* back = dynamic_cast<CSlurChunkData*>(S(4).FindLongChunkData(id));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetStartMarker()->GetId(), start);
  EXPECT_EQ(back->GetStartMarker()->GetPosition(), 0x1000);
  EXPECT_EQ(back->GetEndMarker()->GetPosition(), 0x7000);
  EXPECT_EQ(back->GetVoice(), 3);
  EXPECT_EQ(back->GetExtension(), 12 | 0x80);
  EXPECT_EQ(back->GetPoint(1), (CArcChunkData::Point{500, 400}));
  EXPECT_TRUE(back->IsHidden());
  EXPECT_EQ(back->GetSegments().size(), 1u);
}

TEST_F(SpannerEdit, SuccessiveChangesOfOneValueFoldIntoOneAtom) {
  COperationManager& op = manager();
  struct Case {
    const char* name;
    std::function<void()> edit;
    int atoms;
  };
  const Case cases[] = {
      {"two drags of one control point",
       [&] {
         op.Add(new COpArcChangePoint(slur, 1, 510, 400));
         op.Add(new COpArcChangePoint(slur, 1, 520, 420));
       },
       1},
      {"drags of control points 0 and 1",
       [&] {
         op.Add(new COpArcChangePoint(slur, 0, 0, 0x8800b00));
         op.Add(new COpArcChangePoint(slur, 1, 530, 400));
       },
       2},
      {"two changes of a hairpin's opening",
       [&] {
         crescendo->SetParamWithUndo(op, 0, 0x250);
         crescendo->SetParamWithUndo(op, 0, 0x260);
       },
       1},
      {"parameter 0 then parameter 1",
       [&] {
         crescendo->SetParamWithUndo(op, 0, 0x270);
         crescendo->SetParamWithUndo(op, 1, 5);
       },
       2},
      {"two base position changes",
       [&] {
         crescendo->SetBasePitchWithUndo(op, 0x8801400);
         crescendo->SetBasePitchWithUndo(op, 0x8801500);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountAtoms(c.edit), c.atoms);
  }
  EXPECT_EQ(slur->GetPoint(1), (CArcChunkData::Point{530, 400}));
}

TEST_F(SpannerEdit, AtomsFailWithoutChangesWhereTheirSpannerIsNotFound) {
  COperationManager& op = manager();
  op.Begin(1);
  const size_t before = S(2).GetSpanners().size();
  EXPECT_FALSE(op.Add(new COpLongChunkCreate(&S(2), MakeTag("xyz-"), op.NewObjectId(), 0)));
  EXPECT_FALSE(op.Add(new COpLongChunkCreate(&S(2), MakeTag("slu-"), crescendo->GetId(), 0)));
  EXPECT_EQ(S(2).GetSpanners().size(), before);
  const ObjectId id = op.NewObjectId();
  EXPECT_TRUE(op.Add(new COpLongChunkCreate(&S(2), MakeTag("slu-"), id, 0)));
  CLongChunkData* made = S(2).FindLongChunkData(id);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetStartMarker(), nullptr);
  EXPECT_TRUE(made->GetSegments().empty());

  // A marker of a spanner in another staff of the part is made; one of a
  // spanner of another part, or of another family, is not.
  EXPECT_TRUE(
      op.Add(new COpLongChunkEndCreate(made, &M(0, 4), MakeTag("slu["), op.NewObjectId(), 0x100)));
  EXPECT_EQ(made->GetStartMarker()->GetMeasure(), &M(0, 4));
  CMeasure* other = partB->GetSystemManager()->GetSystem(0)->GetMeasure(0);
  EXPECT_FALSE(
      op.Add(new COpLongChunkEndCreate(made, other, MakeTag("slu]"), op.NewObjectId(), 0x100)));
  EXPECT_FALSE(
      op.Add(new COpLongChunkEndCreate(made, &M(1, 2), MakeTag("dyn]"), op.NewObjectId(), 0x100)));
  EXPECT_EQ(made->GetEndMarker(), nullptr);
  EXPECT_FALSE(M(1, 2).HasChunkWithTag(MakeTag("dyn]")));

  // Deleting a spanner that is gone already succeeds; changing it fails.
  auto del = std::make_unique<COpLongChunkDel>(made);
  auto hide = std::make_unique<COpHideLongChunk>(made, true);
  EXPECT_TRUE(op.Add(new COpLongChunkDel(made)));
  EXPECT_TRUE(op.Add(del.release()));
  EXPECT_FALSE(op.Add(hide.release()));
  op.End();
  // Attaching objects is for the kinds that take them.
  EXPECT_FALSE(AttachToLongChunk(slur, &M(0, 2)));
}

TEST_F(SpannerEdit, BarsMergeAndSplitAcrossSpanners) {
  // Merged content is squeezed while the markers keep their places, so a
  // marker may stand before segments of its measure: moving it first drops
  // segments that are still to be moved.
  struct Case {
    const char* name;
    std::function<void()> edit;
  } cases[] = {
      {"merge the bar the decrescendo ends in",
       [&] {
         ASSERT_TRUE(A().GetSystem(1)->GetBarline(false)->MergeBarsWithUndo(manager(), false));
       }},
      {"merge the bar the slur and the decrescendo start in",
       [&] {
         ASSERT_TRUE(A().GetSystem(0)->GetBarline(false)->MergeBarsWithUndo(manager(), false));
       }},
      // The first merge leaves the crescendo two segments in bar 0 until the
      // next layout; squeezing that bar's event drops one of them.
      {"merge three bars into one under the crescendo",
       [&] {
         ASSERT_NE(InsertVeWithUndo(manager(), &M(0, 2), 0x1000), nullptr);
         for (int i = 0; i < 2; ++i)
           ASSERT_TRUE(A().GetSystem(0)->GetBarline(false)->MergeBarsWithUndo(manager(), false));
       }},
      {"split a bar before the decrescendo starts",
       [&] { ASSERT_NE(A().GetSystem(1)->SplitAt(2000, manager()), nullptr); }},
  };
  for (const Case& c : cases) {
    Check(c.name, [&] {
      c.edit();
      ExpectSegmentsInTheirMeasures();
      EXPECT_EQ(S(2).GetSpanners().size(), 1u);
      EXPECT_EQ(S(4).GetSpanners().size(), 2u);
    });
    ExpectSegmentsInTheirMeasures();
  }
}

TEST_F(SpannerEdit, MovingASpannerToAnotherStaffIsUndoneUnderItsId) {
  const ObjectId id = slur->GetId();
  manager().Begin(1);
  EXPECT_TRUE(manager().Add(new COpLongChunkChangeStaff(slur, &S(2))));
  manager().End();
  EXPECT_EQ(S(2).FindLongChunkData(id), slur);
  EXPECT_EQ(slur->GetStaff(), &S(2));
  EXPECT_EQ(S(4).FindLongChunkData(id), nullptr);
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(S(4).FindLongChunkData(id), slur);
  EXPECT_EQ(slur->GetStaff(), &S(4));
  EXPECT_EQ(S(2).FindLongChunkData(id), nullptr);
}

}  // namespace
