// Structural edits of parts, staves and bars and the settings of parts and
// scores, made with undo: undone they leave the saved bytes as they were,
// redone they give the edited bytes again.
#include <gtest/gtest.h>

#include <functional>

#include "history/barline_operations.h"
#include "history/measure_operations.h"
#include "history/operation.h"
#include "history/part_operations.h"
#include "history/score_operations.h"
#include "history/staff_operations.h"
#include "history/system_operations.h"
#include "model/new_part_settings.h"
#include "structure_edit_fixture.h"
#include "support/score_fixture.h"
#include "support/test_document.h"

namespace {

using nv::test::AddPart;
using nv::test::Bytes;
using nv::test::ExpectConsistent;
using nv::test::SaveBytes;
using nv::test::StructureEdit;

// Drives the fixture's score through edits of parts, staves, bars and settings. A table of cases
// compares saved bytes across undo and redo; the tests after it look at what the bytes alone do
// not explain: bracketing of a new staff, order of ids, folding of atoms, editing without history,
// and atoms or paths whose targets cannot be found. Steps are opened with Begin and closed with
// End by the test, except where the edit runs without history or makes its own step. The table
// fetches both parts again by id after each case, as deleting a part and undoing it replaces the
// object.
TEST_F(StructureEdit, UndoRestoresTheBytesAndRedoTheEdit) {
  struct Case {
    const char* name;
    // Run once per case; redo replays the recorded atoms and does not call it again.
    std::function<void(StructureEdit&)> edit;
    // Made before, without undo.
    std::function<void(StructureEdit&)> setup = nullptr;
  };
  const Case cases[] = {
      {"staff at the front",
       [](StructureEdit& t) { t.partA->InsertStaffUndoable(t.manager(), 0, 0, nullptr); }},
      {"staff next to a source staff",
       [](StructureEdit& t) {
         // Index 3 is the place right below the source, staff 2.
         t.partA->InsertStaffUndoable(t.manager(), 3, 0, t.A().GetStaff(2));
       }},
      {"ossia appended",
       [](StructureEdit& t) {
         // An index past the end appends: part A has five staves, so 99 stands for 5. Kind 2 is an
         // ossia below its normal staff.
         t.partA->InsertStaffUndoable(t.manager(), 99, 2, t.A().GetStaff(4));
       }},
      {"bar at the front",
       [](StructureEdit& t) { t.A().InsertSystemUndoable(t.manager(), 0, false); }},
      {"bar at the front, before",
       [](StructureEdit& t) { t.A().InsertSystemUndoable(t.manager(), 0, true); }},
      {"bar after the first",
       [](StructureEdit& t) { t.A().InsertSystemUndoable(t.manager(), 1, false); }},
      {"bar before the second",
       [](StructureEdit& t) { t.A().InsertSystemUndoable(t.manager(), 1, true); }},
      {"bar appended", [](StructureEdit& t) { t.A().InsertSystemUndoable(t.manager(), 3, false); }},
      {"bar appended before the final barline",
       [](StructureEdit& t) { t.A().InsertSystemUndoable(t.manager(), 3, true); }},
      {"middle bar deleted", [](StructureEdit& t) { t.A().GetSystem(1)->Delete(t.manager()); }},
      {"first bar deleted", [](StructureEdit& t) { t.A().GetSystem(0)->Delete(t.manager()); }},
      {"last bar deleted", [](StructureEdit& t) { t.A().GetSystem(2)->Delete(t.manager()); }},
      {"normal staff deleted with its ossia staves",
       [](StructureEdit& t) {
         t.A().GetStaff(2)->Delete(t.manager());
         // Ossia staves 0 and 1 above and 3 below belong to staff 2, so four of the five staves
         // go. This is checked inside the edit because CheckUndoRedo has undone the deletion by
         // the time it returns.
         EXPECT_EQ(t.A().GetStaffCount(), 1);
       }},
      {"part deleted",
       [](StructureEdit& t) { t.score().DeletePartUndoable(t.partA, t.manager()); }},
      {"last part deleted",
       [](StructureEdit& t) { t.score().DeletePartUndoable(t.partB, t.manager()); }},
      {"part inserted at the front",
       [](StructureEdit& t) { t.score().InsertPartUndoable(t.manager(), 0); }},
      {"part appended", [](StructureEdit& t) { t.score().InsertPartUndoable(t.manager(), 2); }},
      {"part from new-score settings",
       [](StructureEdit& t) {
         TNewPartSettings settings;
         // Three staves, with one bracketing and one template entry for each, and two lines of
         // four bars, which make eight bars.
         settings.staffCount = 3;
         settings.lineCount = 2;
         settings.barsPerLine = 4;
         settings.bracketing = {0x307, 0x507, 7};
         settings.templates = {0, 1, 9};
         settings.partName = "Choir";
         t.score().InsertPartFromInfoUndoable(t.manager(), 1, settings);
       }},
      {"bracketing normalised", [](StructureEdit& t) { t.partA->NormalizeBracketing(t.manager()); },
       [](StructureEdit& t) { t.A().GetStaff(3)->SetBracketing(0x111); }},
      {"grand-staff bracketing",
       [](StructureEdit& t) { t.A().SetGrandStaffBracketing(t.manager()); }},
      {"part name, parameters and page formats",
       [](StructureEdit& t) {
         t.partA->SetNameUndoable(t.manager(), "Winds");
         t.partA->SetParamUndoable(t.manager(), 1, 1);
         t.partA->SetParamUndoable(t.manager(), 3, -9);
         // The list is changed in a copy and handed over whole, so the part's own formats change
         // through the undoable call alone.
         TPageFormatList formats = t.partA->GetPageFormats();
         formats.SetLayoutKind(TPageFormatList::kFacing);
         t.partA->ChangePageTemplates(t.manager(), formats, true, nullptr);
       }},
      {"measures swapped",
       [](StructureEdit& t) {
         // The two measures differ in both staff and bar, so the exchange has to put each right in
         // both directions.
         t.manager().Add(new COpSwapMeasures(t.A().GetStaff(2), t.A().GetSystem(0),
                                             t.A().GetStaff(4), t.A().GetSystem(2)));
       }},
      {"measure values",
       [](StructureEdit& t) {
         // The fixture gives this measure no values of its own, so undo has to bring back the
         // defaults.
         CMeasure* measure = t.A().GetSystem(2)->GetMeasure(4);
         measure->SetParamUndoable(t.manager(), CMeasure::kParamPositionWord, 0x8800000);
         measure->ShowHide(t.manager(), false);
         measure->SetRepeatLastUndoable(t.manager(), true);
         CRecogRect rect;
         rect.Assign(2, 1, 1, 9, 9);
         measure->SetRecogRectUndoable(t.manager(), rect);
       }},
      {"bar and barline values",
       [](StructureEdit& t) {
         CSystem* bar = t.A().GetSystem(2);
         bar->SetParamUndoable(t.manager(), 4, 12);
         bar->ResizeUndoable(t.manager(), 100);
         t.manager().Add(new COpSystemSetMultiRest(bar, 6));
         bar->GetBarline(false)->SetParamWithUndo(t.manager(), CBarlineChunk::kParamKind,
                                                  CBarlineChunk::kFinal);
       }},
      {"staff names and template",
       [](StructureEdit& t) {
         t.A().GetStaff(4)->SetNamesUndoable(t.manager(), "Cello", "Vc.");
         t.A().GetStaff(4)->SetTemplateUndoable(t.manager(), 7);
       }},
      {"score settings",
       [](StructureEdit& t) {
         t.score().SetDefaultTempoUndoable(t.manager(), 3, 1, 72);
         TPercussionMap map;
         map.keys[0] = 99;
         t.manager().Add(new COpScoreDrumSet(&t.score(), map));
         CAutoDrumTrackList plan;
         plan.AddEntry("Rock", 0, 8);
         t.manager().Add(new COpScoreDrumTrack(&t.score(), plan, t.partB));
         // A copy again: the score's styles must still be the old ones when the change records
         // what to restore.
         CETextStyleMgr styles = t.score().GetTextStyles();
         styles.Add(styles.GetAt(0));
         t.score().ChangeTextStylesUndoable(t.manager(), styles, {});
         t.manager().Add(new COpScoreTitleComposer(&t.score(), "Suite", "Anon."));
         CInstrumentTemplates extra = CInstrumentTemplates::MakeEmpty();
         extra.AddDefault();
         extra.GetTemplate(0).SetName("Theremin");
         extra.GetTemplate(0).program = 77;
         t.score().MergeVoicesTable(t.manager(), extra);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setup runs before CheckUndoRedo takes the bytes to compare with. It is not undone, so
    // its change stays in the score for the cases that follow.
    if (c.setup) c.setup(*this);
    const ObjectId a = partA->GetId();
    const ObjectId b = partB->GetId();
    CheckUndoRedo([&] { c.edit(*this); });
    // An ASSERT that fails in CheckUndoRedo does not end this test by itself. Going on would run
    // the next case on a score left in the middle of undo and redo.
    if (HasFatalFailure()) return;
    // Undo re-creates a deleted part as a new object under its id.
    partA = score().FindPartById(a);
    partB = score().FindPartById(b);
    // The next case goes through both pointers, so a part that did not come back has to stop the
    // test here.
    ASSERT_TRUE(partA && partB);
  }
}

TEST_F(StructureEdit, AStaffMadeLikeASourceJoinsItsGroupsAndCopiesItsLayout) {
  manager().Begin(1);
  // Index 5 is right below the source, the last of the five staves, whose bracketing the fixture
  // set to 0x507.
  CStaff* staff = partA->InsertStaffUndoable(manager(), 5, CStaff::kNormal, A().GetStaff(4));
  manager().End();
  ASSERT_NE(staff, nullptr);
  EXPECT_EQ(staff->GetIndex(), 5);
  // Below the last of the brace group: the group's last bit moves down.
  EXPECT_EQ(A().GetStaff(4)->GetBracketing(), 0x103u);
  // In numbers: the source's 0x507 gives up 0x404 and becomes 0x103, and the new staff has 0x507
  // without 0x2, which is 0x505.
  EXPECT_EQ(staff->GetBracketing(), 0x505u);
  // Hidden measures with the source's layout.
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(staff->GetMeasure(i), nullptr);
    EXPECT_FALSE(staff->GetMeasure(i)->IsShown());
  }
}

TEST_F(StructureEdit, NewScoreSettingsMakeTheBarsAndStaves) {
  TNewPartSettings settings;
  settings.staffCount = 2;
  settings.lineCount = 2;
  settings.barsPerLine = 4;
  settings.v = 400;
  settings.bracketing = {0x307, 0x507};
  manager().Begin(1);
  // Index 2 puts the new part after parts A and B.
  CPart* part = score().InsertPartFromInfoUndoable(manager(), 2, settings);
  manager().End();
  ASSERT_NE(part, nullptr);
  const CSystemManager& m = *part->GetSystemManager();
  // Two lines of four bars each.
  ASSERT_EQ(m.GetSystemCount(), 8);
  EXPECT_EQ(m.GetSystem(0)->GetParam(1), 6705);
  for (const CSystem* bar : m.GetSystems()) {
    EXPECT_EQ(bar->GetParam(3), -3048);
    EXPECT_EQ(bar->GetParam(0), 40 * 127 / 2);
    // Parameter 1 is set in the first bar alone and stays 0 in the other seven.
    if (bar != m.GetSystem(0)) {
      EXPECT_EQ(bar->GetParam(1), 0);
    }
  }
  ASSERT_EQ(m.GetStaffCount(), 2);
  EXPECT_EQ(m.GetStaff(1)->GetBracketing(), 0x507u);
  for (const CStaff* staff : m.GetStaves()) {
    for (int i = 0; i < 8; ++i) {
      const CMeasure* measure = staff->GetMeasure(i);
      ASSERT_NE(measure, nullptr);
      EXPECT_TRUE(measure->IsShown());
      // w = 360, h = 48 give the measure defaults.
      EXPECT_EQ(measure->GetParam(0), 2286);
      EXPECT_EQ(measure->GetParam(2), 609);
    }
  }
  EXPECT_TRUE(part->GetParam(0));
  // The part with all its staves, bars and measures was made between one Begin and End, so a
  // single undo takes it away.
  EXPECT_EQ(history().CountUndoSteps(), 1);
}

TEST_F(StructureEdit, InsertedPartsTakeTheRecordedIdsAndMoveTheOthers) {
  manager().Begin(1);
  // Read before the insertion, as each object made takes the next id from this counter.
  const ObjectId next = doc.GetIdCounter().Last() + 1;
  CPart* part = score().InsertPartUndoable(manager(), 0);
  manager().End();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->GetId(), next);
  EXPECT_EQ(part->GetIndex(), 0);
  EXPECT_EQ(partA->GetIndex(), 1);
  EXPECT_EQ(partB->GetIndex(), 2);
  const CSystemManager& m = *part->GetSystemManager();
  // The ids show the order in which the objects are made: part, staff, bar, measure, then the two
  // barlines of the one bar. If the last id was 50, the part is 51 and the barlines are 55 and 56.
  EXPECT_EQ(m.GetStaff(0)->GetId(), next + 1);
  EXPECT_EQ(m.GetSystem(0)->GetId(), next + 2);
  EXPECT_EQ(m.GetFirstMeasure(false)->GetId(), next + 3);
  EXPECT_EQ(nv::test::BarlineIds(m), (std::vector<ObjectId>{next + 4, next + 5}));
  EXPECT_EQ(m.GetSystem(0)->GetStoredWidth(), CSystem::kDefaultWidth);
}

TEST_F(StructureEdit, WithoutHistoryEditsAreMadeAtOnce) {
  // The null stands in place of a history, so nothing done through this manager is recorded.
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  score().DeletePartUndoable(partA, direct);
  EXPECT_EQ(score().GetPartCount(), 1);
  // No transaction is needed either.
  CSystem* bar = partB->GetSystemManager()->InsertSystemUndoable(direct, 1, false);
  ASSERT_NE(bar, nullptr);
  // Part B had two bars. The new one also gets its measure in the part's one staff, as the next
  // check shows.
  EXPECT_EQ(partB->GetSystemManager()->GetSystemCount(), 3);
  EXPECT_NE(bar->GetMeasure(0), nullptr);
  // The document's own history knows nothing of edits made through the other manager.
  EXPECT_FALSE(history().CanUndo());
}

TEST_F(StructureEdit, SuccessiveResizesOfABarFoldIntoOneAtom) {
  CSystem* bar = A().GetSystem(2);
  manager().Begin(1);
  bar->ResizeUndoable(manager(), 100);
  // An atom for another bar comes between the two resizes, so folding has to look further back
  // than the latest atom.
  A().GetSystem(1)->SetParamUndoable(manager(), 0, 3);
  bar->ResizeUndoable(manager(), 200);
  // Three calls but two atoms: the second resize went into the first.
  EXPECT_EQ(manager().GetOpenStep()->GetCount(), 2);
  manager().End();
  EXPECT_EQ(bar->GetStoredWidth(), 200);
  history().Undo();
  // The folded atom keeps the width from before the first resize. Had it taken the one before the
  // second, undo would stop at 100.
  EXPECT_EQ(bar->GetStoredWidth(), CSystem::kDefaultWidth);
}

TEST_F(StructureEdit, ValueAtomsKeepTheirNumbering) {
  manager().Begin(1);
  partA->SetParamUndoable(manager(), 0, 5);
  // Parameter 7 does not take the value: it reads 0 afterwards, not 5.
  partA->SetParamUndoable(manager(), 7, 5);
  manager().End();
  EXPECT_EQ(partA->GetParam(0), 1);  // a flag
  EXPECT_EQ(partA->GetParam(7), 0);
}

TEST_F(StructureEdit, ADrumTrackPartThatIsGoneCountsAsNone) {
  manager().Begin(1);
  manager().Add(new COpScoreDrumTrack(&score(), CAutoDrumTrackList(), partB));
  manager().End();
  EXPECT_EQ(score().GetDrumTrackPart(), partB);
  TDrumTrackSetting setting;
  // The setting names its part by id, noted while the part is still there, so it can outlast the
  // part.
  setting.partId = partB->GetId();
  // Part B is at index 1. It is removed without a step, so the drum track atom is not told.
  score().RemovePartAt(1);
  // Storing looks the id up in the score. As no part has it any more, the drum track is left
  // without a part and not with a stale pointer.
  COpScoreDrumTrack::Store(score(), setting);
  EXPECT_EQ(score().GetDrumTrackPart(), nullptr);
}

TEST_F(StructureEdit, UndoingADefaultTempoChangeRestoresTheTriple) {
  // Set without undo, so that the triple to restore is not simply the default one.
  score().SetDefaultTempo(2, 1, 50);
  // No step is open here, so the call makes one of its own.
  score().SetDefaultTempoUndoable(manager(), 4, 0, 60);
  EXPECT_EQ(score().GetDefaultTempo(), (CScore::TDefaultTempo{4, 0, 60}));
  history().Undo();
  EXPECT_EQ(score().GetDefaultTempo(), (CScore::TDefaultTempo{2, 1, 50}));
  // The undone step now heads the redo list, under the name the call gave it.
  EXPECT_EQ(history().GetNameList(nv::kRedoCommandId).front(), "Set default tempo");
}

TEST_F(StructureEdit, AtomsWhoseTargetsAreGoneFail) {
  CSystem* bar = A().GetSystem(2);
  COpSystemFavSysParam atom(bar, 0, 5);
  // The atom was made while the bar existed. Once it lets go of its targets, Execute has to find
  // the bar again, and this must happen before the bar is deleted.
  atom.ReleaseTargets();
  manager().Begin(1);
  bar->Delete(manager());
  manager().End();
  EXPECT_FALSE(atom.Execute());
  // A measure slot that holds a measure is not overwritten.
  COpMeasureCreate create(A().GetStaff(0), A().GetSystem(0), 4242);
  EXPECT_FALSE(create.Execute());
}

}  // namespace

namespace {

// Paths through the real containers: a measure is found through its bar,
// or through its staff when the path names no bar.
TEST_F(StructureEdit, PathsResolveThroughPartsBarsStavesAndMeasures) {
  // The least an atom needs in order to exist, made just to call Resolve; its Execute and Invert
  // play no part here.
  struct Probe : CScoreAtomOperation {
    bool Execute() override { return true; }
    std::unique_ptr<COperation> Invert() override { return nullptr; }
  } probe;
  CMeasure* measure = A().GetSystem(1)->GetMeasure(3);
  const ObjectId part = partA->GetId();
  const ObjectId bar = A().GetSystem(1)->GetId();
  const ObjectId staff = A().GetStaff(3)->GetId();
  struct Case {
    // In the order part, bar, staff, measure; an id of 0 leaves that level out.
    CScoreAtomOperation::IdPath ids;
    bool resolves;
  };
  // One of bar and staff is enough to reach the measure. The failing paths name a bar that does
  // not hold it, name neither bar nor staff, or look for a bar of part A in part B.
  const Case cases[] = {
      {{part, bar, staff, measure->GetId()}, true},
      {{part, 0, staff, measure->GetId()}, true},
      {{part, bar, 0, measure->GetId()}, true},
      {{part, A().GetSystem(0)->GetId(), 0, measure->GetId()}, false},
      {{part, 0, 0, measure->GetId()}, false},
      {{partB->GetId(), bar}, false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a measure found by an earlier path cannot pass for this one's.
    CScoreAtomOperation::TargetPath targets{};
    EXPECT_EQ(probe.Resolve(&score(), c.ids, targets), c.resolves);
    if (c.resolves) {
      // Slot 3 matches the measure's place in the path.
      EXPECT_EQ(targets[3], measure);
    }
  }
}

}  // namespace
