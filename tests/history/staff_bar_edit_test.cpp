// Edits of staves and bars and of the time signatures bars carry, made with
// undo: undone they leave the saved bytes as they were, redone they give the
// edited bytes again; and what each edit does to the structure.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "history/staff_operations.h"
#include "history/system_operations.h"
#include "history/time_signature_operations.h"
#include "model/paste_options.h"
#include "notation/time_signature_chunk.h"
#include "structure_edit_fixture.h"

namespace {

using nv::test::AddPart;
using nv::test::ExpectConsistent;

// Puts a table of staff, bar and time signature edits through undo and redo, then checks single
// edits closely: which bars a signature governs, which measures move where, how a split shares a
// width. The constructor writes its starting content through a manager without history, so undo in
// a test meets just the test's own steps. Edits run between Begin and End on the document's
// manager; atoms are counted while the step is open, the structure is checked after it closes.
// What an undo brings back is fetched again by id or position.
class StaffBarEdit : public nv::test::StructureEdit {
 public:
  // Leaves part A with two runs: bars 0 and 1 under the 3/4, bars 2 and 3 under the signature of
  // bar 2. Tests rely on bars 1 and 3 being governed without writing a signature themselves.
  StaffBarEdit() {
    // Part A gets a fourth bar, a 3/4 written in bar 0 and a hidden cut time
    // written in bar 2, and a staff with voice setups of its own.
    A().InsertBar(3, 9000, CBarlineChunk::kSingle);
    Signature(A().GetSystem(0), 3, 4);
    // A stored 2 over 0 reads as the fraction 2/2, which lets a test tell the stored denominator
    // from the effective one. It starts hidden so that the case showing it has something to
    // change.
    Signature(A().GetSystem(2), 2, 0)->SetHidden(true);
    TStaffVoiceRecord voice;
    voice.port = 2;
    voice.channel = 9;
    voice.transposition = -12;
    voice.program = 40;
    voice.mixFlags = TStaffVoiceRecord::kHasPan;
    voice.pan = 20;
    voice.solo = 1;
    A().GetStaff(4)->SetVoiceRecord(1, voice);
  }

  // A signature with the values written at the bar, made at once.
  CTimeSignatureChunk* Signature(CSystem* bar, int32_t numerator, int32_t denominator) {
    // With no history the insertion takes effect without an open step and leaves nothing to undo.
    // Ids still come from the document's own counter, so they stay distinct from those handed out
    // later.
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    CTimeSignatureChunk* signature = InsertTimeSignatureWithUndo(direct, bar, direct.NewObjectId());
    if (signature) signature->Set(numerator, denominator, true);
    return signature;
  }
  CSystem* Bar(int i) { return A().GetSystem(i); }
  CStaff* Staff(int i) { return A().GetStaff(i); }
  // The bars of a part that a signature governs, by index.
  static std::vector<int> BarsOf(const CTimeSignatureChunk* signature) {
    // Stays empty for a null signature, so a lost signature shows up as a failed comparison
    // instead of a crash.
    std::vector<int> indexes;
    if (signature)
      for (const CSystem* bar : signature->GetBars()) indexes.push_back(bar->GetIndex());
    return indexes;
  }
};

// CheckUndoRedo ends on an undo, so each case starts from the score the one before it started
// from. It also expects the saved bytes to change, so an edit that does nothing fails.
TEST_F(StaffBarEdit, UndoRestoresTheBytesAndRedoTheEdit) {
  struct Case {
    const char* name;
    // The fixture comes in as an argument and bars and staves are looked up when the edit runs, so
    // no pointer from an earlier case is used.
    std::function<void(StaffBarEdit&)> edit;
  };
  const Case cases[] = {
      {"a time signature of the bar's own",
       [](StaffBarEdit& t) { t.Bar(1)->ChangeTimeSignature(t.manager(), 5, 4); }},
      {"the time signature where it is written",
       [](StaffBarEdit& t) { t.Bar(0)->ChangeTimeSignature(t.manager(), 6, 8); }},
      {"a time signature deleted",
       [](StaffBarEdit& t) { t.Bar(3)->GetTimeSignature()->DeleteWithUndo(t.manager()); }},
      {"the first time signature deleted",
       [](StaffBarEdit& t) { t.Bar(1)->GetTimeSignature()->DeleteWithUndo(t.manager()); }},
      {"a time signature shown",
       [](StaffBarEdit& t) { t.Bar(2)->GetTimeSignature()->HideWithUndo(t.manager(), false); }},
      {"a bar that writes a time signature deleted",
       [](StaffBarEdit& t) { t.Bar(2)->Delete(t.manager()); }},
      {"the first bar deleted", [](StaffBarEdit& t) { t.Bar(0)->Delete(t.manager()); }},
      {"the last bar deleted after its own signature",
       [](StaffBarEdit& t) {
         // The 7/8 first gives bar 3 a signature of its own. As the last bar it has no next bar to
         // hand that to, unlike bar 2 when it is deleted.
         t.Bar(3)->ChangeTimeSignature(t.manager(), 7, 8);
         t.Bar(3)->Delete(t.manager());
       }},
      {"a multi-measure rest", [](StaffBarEdit& t) { t.Bar(1)->InsertMultiRest(t.manager(), 5); }},
      {"bar parameters copied",
       [](StaffBarEdit& t) { t.Bar(1)->CopyParamsTo(*t.Bar(3), t.manager(), false); }},
      {"a bar split", [](StaffBarEdit& t) { t.Bar(2)->SplitAt(5000, t.manager()); }},
      {"shown measures moved into spare staves",
       [](StaffBarEdit& t) { t.Bar(2)->MoveShownMeasuresTo(*t.Bar(0), t.manager()); }},
      {"shown measures moved into new staves",
       [](StaffBarEdit& t) { t.Bar(3)->MoveShownMeasuresTo(*t.Bar(2), t.manager()); }},
      {"staves rearranged with their ossia staves, in two bars",
       [](StaffBarEdit& t) {
         // Part A has two normal staves, 2 and 4, so the order has two entries although there are
         // five staves; the ossia staves go along with their normal staff.
         t.Bar(1)->RearrangeStaves({1, 0}, t.manager(), CSystem::kRearrangeWithNext);
       }},
      {"parameter 0 beyond what it is stored in",
       [](StaffBarEdit& t) { t.Bar(1)->SetParamUndoable(t.manager(), 0, 100000); }},
      {"a voice program",
       [](StaffBarEdit& t) { t.Staff(2)->SetVoiceInstrumentUndoable(t.manager(), 3, 60); }},
      {"ossia staves made above and below",
       [](StaffBarEdit& t) {
         // Staff 4 comes first: a staff made above it leaves indexes 2 and 3 as they are for the
         // next call, while one made below staff 2 would shift staff 4.
         t.Staff(4)->GetOrCreateOssiaAbove(t.manager(), 0, t.Staff(1));
         t.Staff(2)->GetOrCreateOssiaBelow(t.manager(), 1, t.Staff(3));
       }},
      {"measures of staves shown, hidden and given parameters",
       [](StaffBarEdit& t) {
         t.Staff(2)->HideAllMeasures(t.manager());
         t.Staff(4)->ShowHiddenMeasures(t.manager(), 0, 1);
         t.Staff(3)->SetMeasureParamRange(t.manager(), 500, 1, 2);
         t.Staff(0)->SetAllMeasureParams(t.manager(), 1000, 1100, 300);
         t.Staff(1)->CopyParamsToLeadingHiddenMeasures(t.manager());
       }},
      {"a staff emptied with its ossia staves",
       [](StaffBarEdit& t) { t.Staff(2)->ClearContentWithOssias(t.manager()); }},
      {"a staff with voice setups of its own deleted",
       [](StaffBarEdit& t) { t.Staff(4)->Delete(t.manager()); }},
      {"a bar pasted with everything over another",
       [](StaffBarEdit& t) {
         // PasteTo takes the index by reference and moves it past the pasted bar, hence a
         // variable.
         int index = 0;
         t.Bar(1)->PasteTo(*t.partB->GetSystemManager(), index, t.manager(), nullptr, nullptr);
       }},
      {"bars pasted as new bars before, staves made for their templates",
       [](StaffBarEdit& t) {
         TPasteOptions options;
         options.insert = options.beforeBarline = options.barAttributes = true;
         // Template 5 is the violin's, staff 2 of part A. Part B has no staff of template 9, so
         // one has to be made.
         options.templateMap[5] = 9;
         int index = 1;
         // The index carries over from one paste to the next, since PasteTo moves it on itself.
         for (int i = 1; i < 3; ++i)
           t.Bar(i)->PasteTo(*t.partB->GetSystemManager(), index, t.manager(), nullptr, &options);
       }},
      {"a new staff's measures made like a source's",
       [](StaffBarEdit& t) {
         // The id is drawn beforehand because Add reports just success or failure; the new staff
         // is then found by this id.
         const ObjectId id = t.manager().NewObjectId();
         t.manager().Add(new COpStaffIns(t.partA, 5, id, CStaff::kNormal));
         t.A().FindStaffById(id)->CreateMeasuresLike(t.manager(), t.Staff(2));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectId a = partA->GetId();
    CheckUndoRedo([&] { c.edit(*this); });
    // A failed ASSERT in CheckUndoRedo leaves only that function. Without this check the next case
    // would start from a score that is perhaps half undone.
    if (HasFatalFailure()) return;
    partA = score().FindPartById(a);
    ASSERT_TRUE(partA);
  }
}

TEST_F(StaffBarEdit, ASignatureInsertedInsideARunTakesTheRestOfTheRun) {
  // Part B, bars 0 to 7 under one signature.
  CSystemManager& b = *partB->GetSystemManager();
  // Part B starts with bars 0 and 1, so this makes eight.
  for (int i = 2; i < 8; ++i) b.InsertBar(i, 9000, CBarlineChunk::kSingle);
  CTimeSignatureChunk* old = Signature(b.GetSystem(0), 4, 0);
  manager().Begin(1);
  CTimeSignatureChunk* added = b.GetSystem(2)->ChangeTimeSignature(manager(), 3, 4);
  manager().End();
  // Bar 2 is governed by the old signature but does not write it, so the change makes a new one
  // and leaves the old values alone.
  ASSERT_NE(added, old);
  EXPECT_EQ(BarsOf(old), (std::vector<int>{0, 1}));
  EXPECT_EQ(BarsOf(added), (std::vector<int>{2, 3, 4, 5, 6, 7}));
  history().Undo();
  EXPECT_EQ(BarsOf(old), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  history().Redo();
  // Looked up through bar 7, as undo took the added signature away and redo need not bring back
  // the same object. The old one was never removed, so its pointer still serves.
  EXPECT_EQ(BarsOf(b.GetSystem(7)->GetTimeSignature()), (std::vector<int>{2, 3, 4, 5, 6, 7}));
}

TEST_F(StaffBarEdit, ADeletedSignaturesBarsFallBackAndUndoBringsItBackUnderItsId) {
  CSystemManager& b = *partB->GetSystemManager();
  for (int i = 2; i < 8; ++i) b.InsertBar(i, 9000, CBarlineChunk::kSingle);
  CTimeSignatureChunk* first = Signature(b.GetSystem(0), 4, 0);
  CTimeSignatureChunk* second = Signature(b.GetSystem(4), 6, 8);
  // Noted before the deletion, after which the pointer is not used again.
  const ObjectId id = second->GetId();
  manager().Begin(1);
  EXPECT_TRUE(second->DeleteWithUndo(manager()));
  manager().End();
  EXPECT_EQ(BarsOf(first), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  history().Undo();
  const CTimeSignatureChunk* back = b.GetSystem(4)->GetTimeSignature();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetId(), id);
  EXPECT_EQ(back->GetFraction(), (std::pair<int32_t, int32_t>{6, 8}));
  EXPECT_EQ(BarsOf(back), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_EQ(BarsOf(first), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(StaffBarEdit, ChangingTimeSignatures) {
  CTimeSignatureChunk* common = Signature(partB->GetSystemManager()->GetSystem(0), 4, 0);
  CSystem* bar = partB->GetSystemManager()->GetSystem(1);
  // The values in effect: nothing to do.
  manager().Begin(1);
  // Bar 1 only stands under the signature of bar 0, yet asking for the same values gives that
  // signature back and writes no second one. The count is read before End, while the step is open.
  EXPECT_EQ(bar->ChangeTimeSignature(manager(), 4, 0), common);
  EXPECT_EQ(manager().GetOpenStep()->GetCount(), 0);
  manager().End();
  // A stored denominator 0 comes back as 0, not as the numerator.
  manager().Begin(1);
  // Bar 0 writes the signature itself, so it is changed in place and the pointer stays good.
  partB->GetSystemManager()->GetSystem(0)->ChangeTimeSignature(manager(), 3, 8);
  manager().End();
  EXPECT_EQ(common->GetFraction(), (std::pair<int32_t, int32_t>{3, 8}));
  history().Undo();
  // The stored value is read because the fraction fills in a denominator, as 2 over 0 gives 2/2.
  EXPECT_EQ(common->GetStoredDenominator(), 0);
  EXPECT_EQ(common->GetNumerator(), 4);
  // A bar that writes its signature takes no second one.
  manager().Begin(1);
  EXPECT_FALSE(
      manager().Add(new COpTimeSignatureIns(partB->GetSystemManager()->GetSystem(0), 999)));
  manager().End();
  // The refused insertion must not have split the run.
  EXPECT_EQ(BarsOf(common), (std::vector<int>{0, 1}));
}

TEST_F(StaffBarEdit, ADeletedBarHandsItsSignatureToTheNextBar) {
  manager().Begin(1);
  Bar(2)->Delete(manager());
  manager().End();
  // Index 2 now names what was bar 3, which stood under the deleted bar's signature without
  // writing one.
  CTimeSignatureChunk* moved = Bar(2)->GetTimeSignature();
  ASSERT_NE(moved, nullptr);
  EXPECT_TRUE(Bar(2)->OwnsTimeSignature());
  EXPECT_EQ(moved->GetFraction(), (std::pair<int32_t, int32_t>{2, 2}));
  // The stored form is handed over, not the fraction 2/2 worked out from it.
  EXPECT_EQ(moved->GetStoredDenominator(), 0);
  EXPECT_EQ(BarsOf(Bar(0)->GetTimeSignature()), (std::vector<int>{0, 1}));
}

TEST_F(StaffBarEdit, RearrangingMovesEachMeasureStraightToItsPlace) {
  CSystemManager& b = *partB->GetSystemManager();
  for (int i = 1; i < 3; ++i) b.InsertStaff(0, CStaff::kNormal, i)->CreateMeasuresForAllBars();
  CSystem* bar = b.GetSystem(1);
  for (int i = 0; i < 3; ++i) bar->GetMeasure(i)->SetShown(true);
  const std::vector<CMeasure*> before = {bar->GetMeasure(0), bar->GetMeasure(1),
                                         bar->GetMeasure(2)};
  // An order must name each staff once: these repeat 0, leave out a staff, and name staff 3 where
  // the last is 2. Each is refused before any measure moves.
  for (const std::vector<int>& bad :
       {std::vector<int>{0, 0, 1}, std::vector<int>{1, 0}, std::vector<int>{0, 1, 3}}) {
    bar->RearrangeStaves(bad, manager(), 0);
    EXPECT_EQ(bar->GetMeasure(0), before[0]);
    EXPECT_EQ(bar->GetMeasure(1), before[1]);
  }
  manager().Begin(1);
  // Entry i tells where the measure of staff i goes: 0 to 1, 1 to 2 and 2 to 0.
  bar->RearrangeStaves({1, 2, 0}, manager(), 0);
  // Two exchanges are enough for a cycle of three: from a, b, c, exchanging places 0 and 1 gives
  // b, a, c, and then 0 and 2 gives c, a, b.
  EXPECT_EQ(manager().GetOpenStep()->GetCount(), 2);
  manager().End();
  EXPECT_EQ(bar->GetMeasure(1), before[0]);
  EXPECT_EQ(bar->GetMeasure(2), before[1]);
  EXPECT_EQ(bar->GetMeasure(0), before[2]);
  ExpectConsistent(b);
}

TEST_F(StaffBarEdit, JoinedBarsPutTheShownMeasuresIntoSpareStaves) {
  CSystemManager& b = *partB->GetSystemManager();
  for (int i = 1; i < 3; ++i) b.InsertStaff(0, CStaff::kNormal, i)->CreateMeasuresForAllBars();
  CSystem* target = b.GetSystem(0);
  CSystem* source = b.GetSystem(1);
  // The target shows staff 0 alone, leaving staves 1 and 2 spare for the two measures the source
  // shows.
  for (int i = 0; i < 3; ++i) {
    target->GetMeasure(i)->SetShown(i == 0);
    source->GetMeasure(i)->SetShown(i < 2);
  }
  CMeasure* first = source->GetMeasure(0);
  CMeasure* second = source->GetMeasure(1);
  manager().Begin(1);
  EXPECT_TRUE(source->MoveShownMeasuresTo(*target, manager()));
  manager().End();
  ASSERT_EQ(b.GetSystemCount(), 1);
  EXPECT_EQ(b.GetStaffCount(), 3);
  // The pointers show that the measures themselves moved, in their old order, and were not copied.
  EXPECT_EQ(target->GetMeasure(1), first);
  EXPECT_EQ(target->GetMeasure(2), second);
  ExpectConsistent(b);
  // A full target bar gets new staves, with the source staves' bracketing.
  history().Undo();
  ASSERT_EQ(b.GetSystemCount(), 2);
  // Both bars are fetched by index after the undo, as the source bar had been deleted. With all
  // three target measures shown, no staff is spare.
  for (int i = 0; i < 3; ++i) b.GetSystem(0)->GetMeasure(i)->SetShown(true);
  b.GetStaff(1)->SetBracketing(0x11);
  manager().Begin(1);
  EXPECT_TRUE(b.GetSystem(1)->MoveShownMeasuresTo(*b.GetSystem(0), manager()));
  manager().End();
  // Three staves plus one for each of the two shown source measures; source staff 1 becomes staff
  // 4 and brings its 0x11.
  EXPECT_EQ(b.GetStaffCount(), 5);
  EXPECT_EQ(b.GetStaff(4)->GetBracketing(), 0x11u);
  EXPECT_TRUE(b.GetSystem(0)->GetMeasure(4)->IsShown());
  ExpectConsistent(b);
}

TEST_F(StaffBarEdit, APastedBarTakesTheFirstLaterSignatureWhenNoneComesBefore) {
  CSystemManager& b = *partB->GetSystemManager();
  for (int i = 2; i < 4; ++i) b.InsertBar(i, 9000, CBarlineChunk::kSingle);
  const CTimeSignatureChunk* later = Signature(b.GetSystem(2), 3, 4);
  // Noted now because the paste takes this signature out of bar 2, and the pointer is not used
  // afterwards.
  const ObjectId laterId = later->GetId();
  TPasteOptions options;
  options.pasteEverything = true;
  int index = 0;
  manager().Begin(1);
  // Bar 1 of part A writes no signature of its own.
  EXPECT_EQ(Bar(1)->PasteTo(b, index, manager(), nullptr, &options), b.GetSystem(0));
  manager().End();
  EXPECT_EQ(index, 1);
  const CTimeSignatureChunk* moved = b.GetSystem(0)->GetTimeSignature();
  ASSERT_NE(moved, nullptr);
  // The new first bar writes a new signature with the values of the later one, which no longer
  // starts a run at bar 2.
  EXPECT_NE(moved->GetId(), laterId);
  EXPECT_EQ(moved->GetFraction(), (std::pair<int32_t, int32_t>{3, 4}));
  EXPECT_EQ(BarsOf(moved), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(b.GetSystem(0)->GetParam(0), Bar(1)->GetParam(0));
}

TEST_F(StaffBarEdit, PastedMeasuresGoToStavesOfTheMappedTemplate) {
  CSystemManager& b = *partB->GetSystemManager();
  TPasteOptions options;
  // Hidden measures count too, so all five staves of part A need a place in part B, whichever
  // measures are shown.
  options.pasteHiddenMeasures = true;
  options.templateMap[5] = 3;
  int index = 0;
  manager().Begin(1);
  Bar(1)->PasteTo(b, index, manager(), nullptr, &options);
  manager().End();
  // Four staves of template 0 in part A: part B had one, three are made;
  // the violin's template 5 becomes 3, on a staff of its own.
  ASSERT_EQ(b.GetStaffCount(), 5);
  int made = 0;
  for (const CStaff* staff : b.GetStaves()) {
    if (staff->GetTemplate() != 3) continue;
    ++made;
    EXPECT_EQ(staff->GetName(), "Violin");
    EXPECT_EQ(staff->GetBracketing(), 0x307u);
  }
  EXPECT_EQ(made, 1);
  // The paste reports back how many staves it used of each template, counted after mapping: the
  // violin appears under 3, not 5.
  EXPECT_EQ(options.usedTemplates[0], 4);
  EXPECT_EQ(options.usedTemplates[3], 1);
  ExpectConsistent(b);
}

TEST_F(StaffBarEdit, ASplitBarSharesTheWidthAndTheLayout) {
  CSystem* bar = Bar(1);
  const CBarlineChunk* end = bar->GetBarline(false);
  // Set so that the check below can tell a copied offset from the right half's own 0.
  bar->SetParam(CSystem::kParamTopOffset, 77);
  manager().Begin(1);
  CSystem* right = bar->SplitAt(5000, manager());
  manager().End();
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->GetIndex(), 2);
  EXPECT_EQ(bar->GetStoredWidth(), 5000);
  EXPECT_EQ(right->GetStoredWidth(), 8000 - 5000);
  EXPECT_EQ(right->GetParam(0), bar->GetParam(0));
  EXPECT_EQ(right->GetParam(CSystem::kParamTopOffset), 0);  // kept
  // The old end barline ends the right half; a new one stands between.
  EXPECT_EQ(right->GetBarline(false), end);
  // Neighbouring bars share one barline object, so the left half's end must be the right half's
  // start.
  EXPECT_EQ(bar->GetBarline(false), right->GetBarline(true));
  EXPECT_EQ(right->GetTimeSignature(), bar->GetTimeSignature());
  ExpectConsistent(A());
}

}  // namespace
