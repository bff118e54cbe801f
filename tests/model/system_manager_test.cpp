/*
 * Checks how a part's manager keeps bars, staves, measures and barlines in step while they are
 * inserted, removed, appended, swapped or cleared. A test usually builds a part with AddPart, from
 * a staff count or a list of staff kinds plus a bar count, edits it through the manager or one of
 * its bars, and compares the resulting ids or numbers with an expected list. A measure is
 * reachable two ways, from its bar by staff index and from its staff by bar index, and
 * neighbouring bars share one barline, so many edits end in ExpectConsistent. Table cases that
 * call AddPart in their loop pile up parts in the same score.
 */
#include "model/system_manager.h"

#include <gtest/gtest.h>

#include "options/option_ids.h"
#include "support/score_fixture.h"
#include "support/test_document.h"

namespace {

using nv::test::AddPart;
using nv::test::BarlineIds;
using nv::test::BarNumbers;
using nv::test::ExpectConsistent;

// Reaches the manager through its part and hands it out by reference, so the part must have one.
// StaffIds copies the ids in staff order; such a copy can be compared after an edit has shifted
// the staves.
class SystemManagerTest : public nv::test::ScoreTest {
 protected:
  CSystemManager& Manager(CPart* part) { return *part->GetSystemManager(); }
  static std::vector<ObjectId> StaffIds(const CSystemManager& manager) {
    std::vector<ObjectId> ids;
    for (const CStaff* staff : manager.GetStaves()) ids.push_back(staff->GetId());
    return ids;
  }
};

// With three staves, index 1 gives the order old 0, new, old 1, old 2. Both 7 and -1 lie outside
// the list and put the new staff at index 3, behind the others.
TEST_F(SystemManagerTest, StaffInsertionPlacesOrAppendsAndMovesTheMeasures) {
  struct Case {
    const char* name;
    int index;
    int expectedIndex;
  };
  const Case cases[] = {
      {"inside the list", 1, 1},
      {"at the front", 0, 0},
      {"past the end appends", 7, 3},
      {"a negative index appends", -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPart* part = AddPart(score(), 3, 2);
    CSystemManager& manager = Manager(part);
    std::vector<ObjectId> order = StaffIds(manager);
    // Read after AddPart and directly before the insertion, because the new staff is expected to
    // take exactly the next id of the document's counter.
    const ObjectId next = doc.GetIdCounter().Last() + 1;
    CStaff* staff = manager.InsertStaff(0, CStaff::kOssiaAbove, c.index);
    EXPECT_EQ(staff->GetId(), next);
    EXPECT_EQ(staff->GetKind(), CStaff::kOssiaAbove);
    // The expected order is built on the copied ids: the new id goes in at its place and the old
    // ones keep their sequence around it.
    order.insert(order.begin() + c.expectedIndex, next);
    EXPECT_EQ(StaffIds(manager), order);
    // No measures for the new staff; every other measure moved with its staff.
    for (const CSystem* bar : manager.GetSystems())
      EXPECT_EQ(bar->GetMeasure(c.expectedIndex), nullptr);
    // Until this call the bars hold a null slot for the new staff. The slots are filled before the
    // consistency check runs.
    staff->CreateMeasuresForAllBars();
    ExpectConsistent(manager);
  }
}

// Follows one measure, third staff and second bar, by its id. When the staff at index 1 goes, the
// slot behind it closes up, so the same measure must then be found at slot 1 of the bar and belong
// to the staff now at index 1.
TEST_F(SystemManagerTest, RemovingAStaffTakesItsMeasuresAlong) {
  CSystemManager& manager = Manager(AddPart(score(), 3, 2));
  const ObjectId kept = manager.GetStaff(2)->GetMeasure(1)->GetId();
  manager.RemoveStaff(manager.GetStaff(1));
  EXPECT_EQ(manager.GetStaffCount(), 2);
  EXPECT_EQ(manager.GetSystem(1)->GetMeasure(1)->GetId(), kept);
  EXPECT_EQ(manager.FindMeasureById(kept)->GetStaff(), manager.GetStaff(1));
  ExpectConsistent(manager);
}

// Barlines of a part of two bars: A | bar 0 | B | bar 1 | C. The new barline
// of InsertSystem is N.
TEST_F(SystemManagerTest, BarInsertionSharesTheNeighboursBarlines) {
  // The barline list tells which side of the new bar N ended up on. At index 1 the new bar lies
  // between the second and third barline: A, B, N, C makes N its end, while A, N, B, C makes N its
  // start and gives the previous bar N as its new end. At the front N is the start whatever the
  // flag says.
  struct Case {
    const char* name;
    int index;
    bool before;
    std::vector<char> barlines;
  };
  const Case cases[] = {
      {"front, before flag clear", 0, false, {'N', 'A', 'B', 'C'}},
      {"front, before flag set", 0, true, {'N', 'A', 'B', 'C'}},
      {"middle after the previous bar", 1, false, {'A', 'B', 'N', 'C'}},
      {"middle before the following bar", 1, true, {'A', 'N', 'B', 'C'}},
      {"appended", 2, false, {'A', 'B', 'C', 'N'}},
      {"appended keeping the final barline at the end", 2, true, {'A', 'B', 'N', 'C'}},
      {"past the end appends", 9, false, {'A', 'B', 'C', 'N'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSystemManager& manager = Manager(AddPart(score(), 2, 2));
    const std::vector<ObjectId> old = BarlineIds(manager);
    // An id that is neither old nor 999 would be looked up as a zero character and so fail the
    // comparison.
    std::map<ObjectId, char> names = {{old[0], 'A'}, {old[1], 'B'}, {old[2], 'C'}, {999, 'N'}};
    // Asked before the insertion, while the index still refers to the old bar count: 2 means
    // appending in a part of two bars, but would be an existing bar afterwards.
    const bool atStart = manager.NewBarlineAtStart(c.index, c.before);
    CSystem* bar = manager.InsertSystem(900, 999, c.index, c.before);
    std::vector<char> got;
    for (ObjectId id : BarlineIds(manager)) got.push_back(names[id]);
    EXPECT_EQ(got, c.barlines);
    EXPECT_EQ(bar->GetBarline(atStart)->GetId(), 999u);
    EXPECT_EQ(bar->GetStoredWidth(), CSystem::kDefaultWidth);
    // Empty measure slots for every staff; the staves have their slot too.
    for (CStaff* staff : manager.GetStaves()) {
      EXPECT_EQ(bar->GetMeasure(staff->GetIndex()), nullptr);
      staff->CreateMeasuresForAllBars();
    }
    ExpectConsistent(manager);
  }
}

// Barlines of a part of three bars: A | 0 | B | 1 | C | 2 | D.
TEST_F(SystemManagerTest, BarRemovalTakesOneBarlineAlong) {
  // A bar leaves with one of its two barlines, and the other one then joins its neighbours. For
  // bar 1, between B and C, keeping the right barline drops B and leaves A, C, D; otherwise C goes
  // and A, B, D remain. At either end of the part the surviving barline becomes the outer one.
  struct Case {
    const char* name;
    int index;
    bool keepRightBarline;
    std::vector<char> barlines;
  };
  const Case cases[] = {
      {"middle, start barline leaves", 1, true, {'A', 'C', 'D'}},
      {"middle, end barline leaves", 1, false, {'A', 'B', 'D'}},
      {"first, start barline leaves", 0, true, {'B', 'C', 'D'}},
      {"first, end barline leaves", 0, false, {'A', 'C', 'D'}},
      {"last, start barline leaves", 2, true, {'A', 'B', 'D'}},
      {"last, end barline leaves", 2, false, {'A', 'B', 'C'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSystemManager& manager = Manager(AddPart(score(), 2, 3));
    const std::vector<ObjectId> old = BarlineIds(manager);
    std::map<ObjectId, char> names;
    for (size_t i = 0; i < old.size(); ++i) names[old[i]] = static_cast<char>('A' + i);
    ScoreObjectList removed;
    // Removal starts at the bar itself, not at the manager, and reports what left the part in the
    // list passed in.
    manager.GetSystem(c.index)->Remove(c.keepRightBarline, &removed);
    std::vector<char> got;
    for (ObjectId id : BarlineIds(manager)) got.push_back(names[id]);
    EXPECT_EQ(got, c.barlines);
    // The bar, its two measures and one barline were reported.
    EXPECT_EQ(removed.size(), 4u);
    ExpectConsistent(manager);
  }
}

// Three bars have four barlines; the last one carries the number a following bar would get. A bar
// advances the count by its measure count, with 0 counting as 1: from 1 with a rest of four in the
// second bar, the numbers run 1, 2, 2 + 4 = 6, 7.
TEST_F(SystemManagerTest, EveryBarlineCarriesTheNumberOfTheBarBeginningAtIt) {
  struct Case {
    const char* name;
    int32_t firstNumber;
    std::vector<int32_t> multiRests;
    std::vector<int32_t> numbers;
  };
  const Case cases[] = {
      {"three ordinary bars", 1, {0, 0, 0}, {1, 2, 3, 4}},
      {"a multi-rest of four in the second bar", 1, {0, 4, 0}, {1, 2, 6, 7}},
      {"counts 0 and 1 are one bar each", 1, {1, 0, 1}, {1, 2, 3, 4}},
      {"starting number 5", 5, {0, 2, 0}, {5, 6, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The preference belongs to the document and outlives the case, so each case sets it anew.
    // Numbering restarts from it in every part, even though the parts of earlier cases are still
    // in the score.
    doc.SetPrefInt(nv::opt::kFirstMeasureNumber, c.firstNumber);
    CSystemManager& manager = Manager(AddPart(score(), 1, 3));
    for (int i = 0; i < 3; ++i)
      manager.GetSystem(i)->SetMeasureCount(c.multiRests[static_cast<size_t>(i)]);
    EXPECT_EQ(BarNumbers(manager), c.numbers);
  }
}

TEST_F(SystemManagerTest, BarsAddedOrRemovedAnywhereLeaveTheNumbersAFullCountGives) {
  // Edits renumber only from the bar they touch; a full count afterwards
  // must find nothing to change, whichever way the edit attached barlines.
  struct Edit {
    const char* name;
    enum {
      kInsertBar,
      kInsertSystemBefore,
      kInsertSystemAfter,
      kRemoveKeepRight,
      kRemoveKeepLeft
    } kind;
    int index;
  };
  const Edit edits[] = {
      {"bar appended", Edit::kInsertBar, 99},
      {"bar at the front", Edit::kInsertBar, 0},
      {"bar in the middle", Edit::kInsertBar, 3},
      {"system before the last bar", Edit::kInsertSystemBefore, 5},
      {"system appended with the before flag", Edit::kInsertSystemBefore, 99},
      {"system after the second bar", Edit::kInsertSystemAfter, 2},
      {"system appended", Edit::kInsertSystemAfter, 99},
      {"second bar removed, right barline kept", Edit::kRemoveKeepRight, 1},
      {"last bar removed, left barline kept", Edit::kRemoveKeepLeft, -1},
      {"first bar removed", Edit::kRemoveKeepRight, 0},
  };
  doc.SetPrefInt(nv::opt::kFirstMeasureNumber, 3);
  CSystemManager& manager = Manager(AddPart(score(), 2, 5));
  // This bar counts as four and survives all the edits, moving between indexes 1 and 3. Numbering
  // that merely added one per bar would therefore be noticed after any of them.
  manager.GetSystem(1)->SetMeasureCount(4);
  ObjectId nextId = 90000;
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    // Taken before the edit, since the removal of the last bar needs the index count - 1.
    const int count = manager.GetSystemCount();
    switch (edit.kind) {
      case Edit::kInsertBar: manager.InsertBar(edit.index, 4000, CBarlineChunk::kSingle); break;
      case Edit::kInsertSystemBefore:
        manager.InsertSystem(nextId, nextId + 1, edit.index, true);
        break;
      case Edit::kInsertSystemAfter:
        manager.InsertSystem(nextId, nextId + 1, edit.index, false);
        break;
      case Edit::kRemoveKeepRight:
      case Edit::kRemoveKeepLeft: {
        ScoreObjectList removed;
        manager.GetSystem(edit.index < 0 ? count - 1 : edit.index)
            ->Remove(edit.kind == Edit::kRemoveKeepRight, &removed);
        break;
      }
    }
    // InsertSystem is given two ids, one for the bar and one for its barline, so a step of two
    // keeps them distinct from edit to edit.
    nextId += 2;
    // Must be read before RenumberBars; read afterwards, the numbers would only be compared with
    // themselves.
    const std::vector<int32_t> numbers = BarNumbers(manager);
    manager.RenumberBars();
    EXPECT_EQ(numbers, BarNumbers(manager));
    for (int i = 0; i < manager.GetSystemCount(); ++i)
      EXPECT_EQ(manager.GetSystem(i)->GetIndex(), i);
    ExpectConsistent(manager);
  }
}

// Attached to a null score, the part starts at 0 instead of the preferred first number. Its one
// bar has number 0 and the closing barline 1.
TEST_F(SystemManagerTest, BarsOfAPartWithoutScoreCountFromZero) {
  CPart part(1);
  part.AttachWithOneStaffAndBar(nullptr);
  EXPECT_EQ(BarNumbers(*part.GetSystemManager()), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(part.GetSystemManager()->GetSystem(0)->GetStoredWidth(), CSystem::kDefaultWidth);
}

// InsertBar treats the front differently from InsertSystem. The opening barline A stays first and
// begins the new bar, and the new barline N follows it, giving A, N, B, C, where InsertSystem
// gives N, A, B, C.
TEST_F(SystemManagerTest, ABarMadeAtTheFrontTakesThePartsOpeningBarline) {
  CSystemManager& manager = Manager(AddPart(score(), 2, 2));
  std::vector<ObjectId> barlines = BarlineIds(manager);
  // Marks the opening barline, so that it can be recognised by its kind as well as by its id after
  // the insertion.
  manager.GetSystem(0)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind,
                                                   CBarlineChunk::kLeftRepeat);
  CSystem* bar = manager.InsertBar(0, 5000, CBarlineChunk::kDouble);
  EXPECT_EQ(bar->GetStoredWidth(), 5000);
  EXPECT_EQ(bar->GetBarline(true)->GetKind(), CBarlineChunk::kLeftRepeat);
  EXPECT_EQ(bar->GetBarline(false)->GetKind(), CBarlineChunk::kDouble);
  barlines.insert(barlines.begin() + 1, bar->GetBarline(false)->GetId());
  EXPECT_EQ(BarlineIds(manager), barlines);
  ExpectConsistent(manager);
}

// Staves are paired in order, and where the kinds differ a staff goes without a partner. Three
// staves here and two there thus make four, in both managers, while the bars all move over: one
// plus two gives three.
TEST_F(SystemManagerTest, AppendingAPartPairsStavesByKind) {
  CPart* mine = AddPart(score(), {CStaff::kNormal, CStaff::kOssiaAbove, CStaff::kNormal}, 1);
  CPart* theirs = AddPart(score(), 2, 2);
  CSystemManager& a = Manager(mine);
  CSystemManager& b = Manager(theirs);
  // The end barline of the first part is the one expected to survive the join, so its id is noted
  // before the parts are merged.
  const ObjectId joint = a.GetSystem(0)->GetBarline(false)->GetId();
  b.GetSystem(0)->GetBarline(true)->SetEndingMask(2);
  a.GetSystem(0)->GetBarline(false)->SetEndingMask(1);
  // Second staff, second bar of the other part. After the join it should sit at staff 2 and bar 2,
  // one staff further down and one bar further on.
  const ObjectId movedMeasure = b.GetSystem(1)->GetMeasure(1)->GetId();

  a.AppendPart(b, /*fromEnd=*/false);

  // (normal, normal), (ossia, none), (none, normal), (normal, none).
  std::vector<int32_t> kinds;
  for (const CStaff* staff : a.GetStaves()) kinds.push_back(staff->GetKind());
  EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 0, 0}));
  EXPECT_EQ(b.GetStaffCount(), 4);
  EXPECT_EQ(b.GetSystemCount(), 0);
  // Stops the test if bars are missing, because GetSystem answers null out of range and the next
  // checks go through its result.
  ASSERT_EQ(a.GetSystemCount(), 3);
  // One barline joins the parts, with the ending marks of both.
  EXPECT_EQ(a.GetSystem(1)->GetBarline(true)->GetId(), joint);
  EXPECT_EQ(a.GetSystem(1)->GetBarline(true)->GetEndingMask(), 3);
  // The second staff of the other part became the third staff here.
  EXPECT_EQ(a.GetStaff(2)->GetMeasure(2)->GetId(), movedMeasure);
  ExpectConsistent(a);
  // The emptied part leaves the score, and the joined part is checked once more without it.
  score().RemovePartAt(1);
  ExpectConsistent(a);
}

// Pairing from the bottom matches the only staff here with the last one there, both normal. The
// ossia staff above has no partner and becomes a new staff at index 0.
TEST_F(SystemManagerTest, AppendingFromTheEndPairsTheLastStaves) {
  CSystemManager& a = Manager(AddPart(score(), 1, 1));
  CSystemManager& b = Manager(AddPart(score(), {CStaff::kOssiaAbove, CStaff::kNormal}, 1));
  a.AppendPart(b, /*fromEnd=*/true);
  ASSERT_EQ(a.GetStaffCount(), 2);
  EXPECT_EQ(a.GetStaff(0)->GetKind(), CStaff::kOssiaAbove);
  EXPECT_EQ(a.GetStaff(1)->GetKind(), CStaff::kNormal);
  ExpectConsistent(a);
}

// A failed search still writes the index: it is left at the size of the list, 3 for the staves and
// 2 for the bars. The second normal staff is found at index 2 because the ossia staff at 1 is
// passed over, and asking for that ossia staff's own normal index gives kNotFound.
TEST_F(SystemManagerTest, QueriesAnswerNeutrallyOutOfRange) {
  CSystemManager& manager = Manager(AddPart(score(), {0, 1, 0}, 2));
  EXPECT_EQ(manager.GetSystem(2), nullptr);
  EXPECT_EQ(manager.GetStaff(-1), nullptr);
  EXPECT_EQ(manager.GetNormalStaffCount(), 2);
  int index = -1;
  EXPECT_EQ(manager.GetNormalStaff(1, &index), manager.GetStaff(2));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(manager.GetNormalStaff(2, &index), nullptr);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(manager.GetNormalStaffIndex(manager.GetStaff(1)), CSystemManager::kNotFound);
  EXPECT_EQ(manager.FindSystemById(12345, &index), nullptr);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(manager.GetSystemIndex(nullptr), CSystemManager::kNotFound);
  // Parameters 1 and 2 of a bar add to the width it takes up, here 100 + 10 on top of two default
  // widths.
  manager.GetSystem(0)->SetParam(1, 100);
  manager.GetSystem(0)->SetParam(2, 10);
  EXPECT_EQ(manager.GetTotalWidth(), 2 * CSystem::kDefaultWidth + 110);
}

TEST_F(SystemManagerTest, StaffLimits) {
  CSystemManager& manager = Manager(AddPart(score(), 1, 1));
  EXPECT_FALSE(manager.CanDeleteStaff());
  while (manager.GetStaffCount() < CSystemManager::kMaxStaves - 1) manager.InsertStaff(0, 0, 0);
  // The loop stops one staff short of the limit, so there is room for exactly one more.
  EXPECT_TRUE(manager.CanAddStaff());
  manager.InsertStaff(0, 0, 0);
  EXPECT_FALSE(manager.CanAddStaff());
  EXPECT_TRUE(manager.CanDeleteStaff());
}

// The two measures differ in both staff and bar, so the swap has to update two bars and two
// staves. The pointers are taken first, since the slots hold the other measure afterwards.
TEST_F(SystemManagerTest, SwappingMeasuresExchangesSlotsInBarsAndStaves) {
  CSystemManager& manager = Manager(AddPart(score(), 2, 2));
  CMeasure* a = manager.GetStaff(0)->GetMeasure(0);
  CMeasure* b = manager.GetStaff(1)->GetMeasure(1);
  manager.SwapMeasures(manager.GetStaff(0), 0, manager.GetStaff(1), 1);
  EXPECT_EQ(manager.GetSystem(0)->GetMeasure(0), b);
  EXPECT_EQ(manager.GetSystem(1)->GetMeasure(1), a);
  ExpectConsistent(manager);
}

// The last staff and bar are kept as objects: the measure pointer and the barline ids stay the
// same, and only the selection is gone.
TEST_F(SystemManagerTest, DeleteAllOfOneBarAndOneStaffOnlyClearsIt) {
  CSystemManager& manager = Manager(AddPart(score(), 1, 1));
  CMeasure* measure = manager.GetFirstMeasure(false);
  measure->SelectWhole();
  const std::vector<ObjectId> barlines = BarlineIds(manager);
  // A null history makes the edits take effect at once, with nothing recorded for undo.
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  manager.DeleteAll(direct);
  EXPECT_EQ(manager.GetFirstMeasure(false), measure);
  EXPECT_FALSE(measure->IsWholeSelected());
  EXPECT_EQ(BarlineIds(manager), barlines);
}

// The first staff survives whatever its kind; here it is an ossia staff, although normal ones
// follow.
TEST_F(SystemManagerTest, DeleteAllWithoutHistoryLeavesOneStaffAndOneBar) {
  CSystemManager& manager = Manager(AddPart(score(), {1, 0, 2, 0}, 4));
  const ObjectId first = manager.GetStaff(0)->GetId();
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  manager.DeleteAll(direct);
  ASSERT_EQ(manager.GetStaffCount(), 1);
  EXPECT_EQ(manager.GetStaff(0)->GetId(), first);
  EXPECT_EQ(manager.GetSystemCount(), 1);
  ExpectConsistent(manager);
}

// Two normal staves get 0x307 for the upper and 0x507 for the lower. An ossia staff between them
// gets 0x107 and one above them 0x7. With three normal staves there is no such pair, and each word
// is 7.
TEST_F(SystemManagerTest, GrandStaffBracketingOnlyForTwoNormalStaves) {
  struct Case {
    std::vector<int32_t> kinds;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {{0, 0}, {0x307, 0x507}},
      {{0, 2, 0}, {0x307, 0x107, 0x507}},
      {{1, 0, 0}, {0x7, 0x307, 0x507}},
      {{0, 0, 0}, {7, 7, 7}},
  };
  for (const Case& c : cases) {
    CSystemManager& manager = Manager(AddPart(score(), c.kinds, 1));
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    manager.SetGrandStaffBracketing(direct);
    std::vector<uint32_t> words;
    for (const CStaff* staff : manager.GetStaves()) words.push_back(staff->GetBracketing());
    EXPECT_EQ(words, c.words);
  }
}

}  // namespace
