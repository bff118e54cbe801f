#pragma once
// The score of the structural edit tests: two parts, one with ossia staves
// and values of its own in staves, bars, barlines and measures, and the
// check that an edit undone leaves the saved bytes as they were and redone
// gives the edited bytes again.
#include <gtest/gtest.h>

#include <functional>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "model/part.h"
#include "model/staff.h"
#include "model/system_manager.h"
#include "notation/long_chunk_data.h"
#include "support/score_fixture.h"
#include "support/test_document.h"

namespace nv::test {

class StructureEdit : public ScoreTest {
 public:
  StructureEdit() {
    // Part A: ossia, ossia, normal, ossia below, normal; three bars.
    partA = AddPart(score(), {1, 1, 0, 2, 0}, 3);
    partA->SetName("Strings");
    partA->SetParam(2, 44);
    CSystemManager& m = A();
    m.GetStaff(2)->SetName("Violin");
    m.GetStaff(2)->SetShortName("Vl.");
    m.GetStaff(2)->SetTemplate(5);
    m.GetStaff(2)->SetBracketing(0x307);
    m.GetStaff(4)->SetBracketing(0x507);
    m.GetStaff(0)->SetName("Cue");
    m.GetStaff(0)->SetBracketing(0x011);
    m.GetSystem(0)->SetParam(1, 6705);
    m.GetSystem(1)->SetWidth(8000);
    m.GetSystem(1)->SetParam(0, -20);
    m.GetSystem(1)->SetParam(5, 0);
    m.GetSystem(1)->SetMeasureCount(2);
    m.GetSystem(1)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kDouble);
    m.GetSystem(1)->GetBarline(false)->SetParam(CBarlineChunk::kParamBreak, 1);
    m.GetSystem(0)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind,
                                               CBarlineChunk::kLeftRepeat);
    m.GetSystem(0)->GetBarline(true)->SetHidden(true);
    CMeasure* measure = m.GetSystem(1)->GetMeasure(2);
    measure->SetParam(CMeasure::kParamTopDistance, 3000);
    measure->SetRepeatLast(true);
    CRecogRect rect;
    rect.Assign(1, 5, 6, 7, 8);
    measure->SetRecogRect(rect);
    m.GetSystem(0)->GetMeasure(0)->SetShown(false);
    m.GetSystem(0)->GetMeasure(0)->SetParam(CMeasure::kParamLineDistance, 450);
    // Part B: one staff, two bars.
    partB = AddPart(score(), 1, 2);
    partB->SetName("Bass");
  }

  CSystemManager& A() { return *partA->GetSystemManager(); }
  // Part A's measure of the bar and staff.
  CMeasure& M(int bar, int staff) { return *A().GetSystem(bar)->GetMeasure(staff); }
  COperationManager& manager() { return *doc.GetOperationManager(); }
  CUndoHistory& history() { return doc.GetUndoHistory(); }

  void ExpectAllConsistent() {
    for (const CPart* part : score().GetParts()) ExpectConsistent(*part->GetSystemManager());
  }

  // The score's bytes once every spanner has laid out its segments, as the
  // program's layout after each step does: a spanner's segment widths are
  // taken whenever one of its markers moves, so within a step they may stand
  // from another moment of it than on its redo.
  Bytes LaidOutBytes() {
    for (const CPart* part : score().GetParts())
      for (int s = 0; s < part->GetSystemManager()->GetStaffCount(); ++s)
        for (CLongChunkData* spanner : part->GetSystemManager()->GetStaff(s)->GetSpanners())
          spanner->LayoutSegments();
    return SaveBytes(score());
  }

  // Runs the edit as one step, then undoes, redoes and undoes it again.
  void CheckUndoRedo(const std::function<void()>& edit) {
    const Bytes before = LaidOutBytes();
    manager().Begin(1);
    edit();
    manager().End();
    ExpectAllConsistent();
    const Bytes edited = LaidOutBytes();
    EXPECT_NE(edited, before);
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(nv::test::FirstDifference(LaidOutBytes(), before), "") << "undo";
    ExpectAllConsistent();
    ASSERT_TRUE(history().Redo());
    EXPECT_EQ(nv::test::FirstDifference(LaidOutBytes(), edited), "") << "redo";
    ExpectAllConsistent();
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(nv::test::FirstDifference(LaidOutBytes(), before), "") << "undo again";
  }
  // The same, the failures named.
  void Check(const char* name, const std::function<void()>& edit) {
    SCOPED_TRACE(name);
    CheckUndoRedo(edit);
  }

  CPart* partA = nullptr;
  CPart* partB = nullptr;
};

}  // namespace nv::test
