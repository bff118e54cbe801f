/*
 * Checks the two layers that transactions are built on. CMultiOperation collects atoms, folds a
 * new one into an earlier one where key, target and values chain, and builds an inverse that
 * replays them backwards. CScoreAtomOperation finds its objects by walking a path of seven ids
 * from the part down, one container at a time. An atom loses its captured pointers when it joins a
 * step, so undo and redo depend on that walk. The step tests run SetCell atoms on a cell store;
 * most path tests replace the lookups with maps and log the searches.
 */
#include "history/operation.h"

#include <gtest/gtest.h>

#include <vector>

#include "history/score_atom_operation.h"
#include "test_atoms.h"

using nv::test::Cell;
using nv::test::CellAtom;
using nv::test::CellStore;
using nv::test::SetCell;

namespace {

// ---------------------------------------------------------------------------
// Steps: merging, inversion, execution.

struct MergeCase {
  const char* name;
  struct Edit {
    ObjectId cell;
    int value;
    int mergeKey;
  };
  std::vector<Edit> edits;
  // Expected atoms of the step as (cell, old, new).
  std::vector<std::array<int, 3>> atoms;
};
void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.name;
}

class StepMerge : public testing::TestWithParam<MergeCase> {};

// An atom folds into an earlier one when both have the same non-zero key and the same target, and
// its old value equals the earlier one's new value. The survivor keeps its old value and its place
// in the step and takes over the later new value.
TEST_P(StepMerge, FoldsOnlyChainedChangesOfTheSameTarget) {
  CellStore store;
  store.Create(1, 10);
  store.Create(2, 20);
  CMultiOperation step(0);
  for (const auto& edit : GetParam().edits) {
    // Each edit executes before it joins the step, as in a transaction.
    auto atom =
        std::make_unique<SetCell>(store, store.cells[edit.cell].get(), edit.value, edit.mergeKey);
    // Running first moves the cell on, so the next edit starts from this value; otherwise the
    // chain of old and new values would not connect.
    ASSERT_TRUE(atom->Execute());
    step.Add(std::move(atom));
  }
  std::vector<std::array<int, 3>> atoms;
  for (const auto& op : step.GetAtoms()) {
    const auto& atom = static_cast<const SetCell&>(*op);
    atoms.push_back({static_cast<int>(atom.GetTargetIds()[0]), atom.m_old, atom.m_new});
    EXPECT_FALSE(atom.IsResolved());  // targets are found again at the next run
  }
  EXPECT_EQ(atoms, GetParam().atoms);
  EXPECT_EQ(step.GetCount(), static_cast<int>(GetParam().atoms.size()));
}

// In UnrelatedAtomBetweenIsSteppedOver the third edit, 11 to 12 on cell 1, passes over the cell 2
// atom and turns the first from 10 to 11 into 10 to 12. In BrokenValueChainDoesNotFold the last
// edit starts at 30 while the first ended at 11, so it is appended. A fold that returns to its
// start, 10 to 10, is kept as an atom.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepMerge,
    testing::Values(
        MergeCase{"ConsecutiveDragsFold", {{1, 11, 4}, {1, 12, 4}, {1, 13, 4}}, {{1, 10, 13}}},
        MergeCase{"BackToStartStaysAsOneAtom", {{1, 11, 6}, {1, 10, 6}}, {{1, 10, 10}}},
        MergeCase{"UnrelatedAtomBetweenIsSteppedOver",
                  {{1, 11, 5}, {2, 21, 0}, {1, 12, 5}},
                  {{1, 10, 12}, {2, 20, 21}}},
        MergeCase{"OtherTargetWithSameKeyInBetweenIsSteppedOver",
                  {{1, 11, 5}, {2, 21, 5}, {1, 12, 5}},
                  {{1, 10, 12}, {2, 20, 21}}},
        MergeCase{
            "DifferentTargetsDoNotFold", {{1, 11, 4}, {2, 21, 4}}, {{1, 10, 11}, {2, 20, 21}}},
        MergeCase{"DifferentKeysDoNotFold", {{1, 11, 4}, {1, 12, 5}}, {{1, 10, 11}, {1, 11, 12}}},
        MergeCase{"KeyZeroNeverFolds", {{1, 11, 0}, {1, 12, 0}}, {{1, 10, 11}, {1, 11, 12}}},
        // A change in between breaks the chain of values: the later drag is
        // appended instead of being folded over the intervening change.
        MergeCase{"BrokenValueChainDoesNotFold",
                  {{1, 11, 5}, {1, 30, 0}, {1, 31, 5}},
                  {{1, 10, 11}, {1, 11, 30}, {1, 30, 31}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Step, InverseIsNamedAfterTheStepAndRunsTheAtomsBackwards) {
  CellStore store;
  CScore score;
  Cell* cell = store.Create(1, 0);
  CMultiOperation step(std::string("X"));
  auto empty = step.Invert();
  EXPECT_EQ(empty->GetName(), "X - inverted");
  EXPECT_EQ(static_cast<CMultiOperation&>(*empty).GetCount(), 0);

  for (int value : {1, 2, 3}) {
    auto atom = std::make_unique<SetCell>(store, cell, value);
    // Joining the step releases the captured cell pointer, so the later runs of the inverse and of
    // the step need a score to find the cell again.
    atom->SetScore(&score);
    atom->Execute();
    step.Add(std::move(atom));
  }
  // The atoms are 0 to 1, 1 to 2 and 2 to 3, so the inverse runs 3 to 2, 2 to 1, 1 to 0. Inverses
  // run in forward order would leave the cell at 2.
  auto inverse = step.Invert();
  EXPECT_EQ(inverse->GetMergeKey(), 0);
  EXPECT_EQ(inverse->GetNameStringId(), 0);
  ASSERT_TRUE(inverse->Execute());
  EXPECT_EQ(store.Value(1), 0);  // the first atom's old value is set last
  ASSERT_TRUE(step.Execute());
  EXPECT_EQ(store.Value(1), 3);
}

TEST(Step, InversesOfFoldingAtomsFoldAmongThemselves) {
  CellStore store;
  Cell* cell = store.Create(1, 0);
  CMultiOperation step(0);
  // Two separate drags of the same cell with a plain change in between.
  for (auto [value, key] : {std::pair{1, 4}, {2, 0}, {3, 4}}) {
    auto atom = std::make_unique<SetCell>(store, cell, value, key);
    atom->Execute();
    step.Add(std::move(atom));
  }
  ASSERT_EQ(step.GetCount(), 3);
  // Reversed, the changes are 3 to 2, 2 to 1 and 1 to 0. The last starts at 1 but the first ends
  // at 2, so folding them would jump over the plain change; the count has to stay at 3.
  auto inverse = step.Invert();
  EXPECT_EQ(static_cast<CMultiOperation&>(*inverse).GetCount(), 3);  // chain is broken
}

TEST(Step, ExecuteRunsEveryAtomEvenAfterOneFails) {
  CellStore store;
  CScore score;
  store.Create(1, 0);
  store.Create(3, 0);
  CMultiOperation step(0);
  step.Add(std::make_unique<SetCell>(store, &score, 1, 0, 5, 0));
  step.Add(std::make_unique<SetCell>(store, &score, 2, 0, 6, 0));  // no cell 2
  step.Add(std::make_unique<SetCell>(store, &score, 3, 0, 7, 0));
  // Execute returns true although the second atom finds no cell, so its result does not tell the
  // caller that an atom failed.
  EXPECT_TRUE(step.Execute());
  EXPECT_EQ(store.Value(1), 5);
  EXPECT_EQ(store.Value(2), -1);
  EXPECT_EQ(store.Value(3), 7);
}

TEST(Step, OwnsItsAtoms) {
  const int before = CellAtom::alive;
  {
    CellStore store;
    Cell* cell = store.Create(1, 0);
    CMultiOperation step(0);
    for (int value : {1, 2}) {
      auto atom = std::make_unique<SetCell>(store, cell, value, 4);
      atom->Execute();
      step.Add(std::move(atom));  // the second folds into the first and is freed at once
    }
    EXPECT_EQ(CellAtom::alive, before + 1);
  }
  EXPECT_EQ(CellAtom::alive, before);
}

// ---------------------------------------------------------------------------
// Score paths.

// An atom over a fake tree of containers: every object is found under its
// container by id, and every lookup is counted.
class PathAtom : public CScoreAtomOperation {
 public:
  using CScoreAtomOperation::m_targetIds;
  using CScoreAtomOperation::m_targets;
  using CScoreAtomOperation::PathLink;
  using CScoreAtomOperation::SetDepth;
  using CScoreAtomOperation::SetMergeKey;

  std::unique_ptr<COperation> Invert() override { return nullptr; }
  // Succeeds when captured targets are still held or the path can be walked again; the lookup
  // counter shows which of the two happened.
  bool Execute() override { return EnsureResolved(); }

  void AddPart(CScoreObject* part) { parts[part->GetId()] = part; }
  // The key pairs container and id, so one child can be registered under several containers, as
  // the measure is under both bar and staff.
  void AddChild(CScoreObject* container, CScoreObject* child) {
    children[{container, child->GetId()}] = child;
  }

  std::map<ObjectId, CScoreObject*> parts;
  std::map<std::pair<CScoreObject*, ObjectId>, CScoreObject*> children;
  mutable std::vector<PathLink> links;
  mutable int partLookups = 0;

 protected:
  // The score argument is ignored. The cast relies on AddPart being given real CPart objects,
  // which its parameter type does not enforce.
  CPart* FindPart(CScore*, ObjectId id) const override {
    ++partLookups;
    auto it = parts.find(id);
    return it == parts.end() ? nullptr : static_cast<CPart*>(it->second);
  }
  CScoreObject* FindInContainer(PathLink link, CScoreObject* container,
                                ObjectId id) const override {
    links.push_back(link);
    auto it = children.find({container, id});
    return it == children.end() ? nullptr : it->second;
  }
};

class ScorePath : public testing::Test {
 protected:
  // part 1 > staff 2, bar 3 > measure 4 (in both) > chunk 5 > child 6 > child 7
  void SetUp() override {
    atom.AddPart(&part);
    atom.AddChild(&part, &staff);
    atom.AddChild(&part, &bar);
    atom.AddChild(&bar, &measure);
    atom.AddChild(&staff, &measure);
    atom.AddChild(&measure, &chunk);
    atom.AddChild(&chunk, &stem);
    atom.AddChild(&stem, &head);
  }
  // Positions in ids are levels: 0 part, 1 bar, 2 staff, 3 measure, 4 chunk, 5 stem, 6 head. An id
  // of 0 leaves its level empty, and the depth tells how many levels below the measure are
  // followed.
  bool Resolve(std::array<ObjectId, 7> ids, int depth) {
    atom.SetDepth(depth);
    atom.m_targets.fill(&part);  // stale pointers must not survive
    return atom.Resolve(&score, ids, atom.m_targets);
  }

  CScore score;
  CPart part{1};
  CScoreObject staff{tags::kStaff, 2}, bar{tags::kSystem, 3}, measure{tags::kMeasure, 4};
  CScoreObject chunk{MakeTag("vert"), 5}, stem{MakeTag("stem"), 6}, head{MakeTag("note"), 7};
  PathAtom atom;
};

TEST_F(ScorePath, WithoutScoreNothingResolves) {
  // Fails even though the path is all zeros, which does resolve once a score is given.
  EXPECT_FALSE(atom.Resolve(nullptr, {}, atom.m_targets));
}

TEST_F(ScorePath, AllZeroIdsResolveWithoutLookups) {
  EXPECT_TRUE(Resolve({}, 3));
  EXPECT_EQ(atom.partLookups, 0);
  EXPECT_TRUE(atom.links.empty());
  // The helper put the part pointer in this slot beforehand, so null shows that empty levels are
  // cleared and not merely skipped.
  EXPECT_EQ(atom.m_targets[0], nullptr);
}

struct PathCase {
  const char* name;
  std::array<ObjectId, 7> ids;
  int depth;
  bool resolves;
  // Objects expected at each level by id (0: none).
  std::array<ObjectId, 7> found;
};
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.name;
}

class ScorePathCases : public ScorePath, public testing::WithParamInterface<PathCase> {};

TEST_P(ScorePathCases, Resolve) {
  const PathCase& c = GetParam();
  EXPECT_EQ(Resolve(c.ids, c.depth), c.resolves);
  if (!c.resolves) return;
  for (int level = 0; level < 7; ++level) {
    CScoreObject* target = atom.m_targets[level];
    EXPECT_EQ(target ? target->GetId() : 0, c.found[level]) << "level " << level;
  }
}

// An id that is looked up and not found fails the whole path: MissingBar, with {1, 9, 2}, fails
// even though staff 2 exists. Ids beyond the depth are not looked up, so DepthZeroStopsAtMeasure
// succeeds with 9 at levels 4 and 5. A measure needs a bar or a staff as its container.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScorePathCases,
    testing::Values(
        PathCase{"PartOnly", {1}, 0, true, {1}}, PathCase{"MissingPart", {9}, 0, false, {}},
        PathCase{"Staff", {1, 0, 2}, 0, true, {1, 0, 2}},
        PathCase{"MissingStaff", {1, 0, 9}, 0, false, {}},
        PathCase{"MissingBar", {1, 9, 2}, 0, false, {}},
        PathCase{"MeasureThroughBar", {1, 3, 0, 4}, 0, true, {1, 3, 0, 4}},
        PathCase{"MeasureThroughStaff", {1, 0, 2, 4}, 0, true, {1, 0, 2, 4}},
        PathCase{"MeasureWithoutBarOrStaff", {1, 0, 0, 4}, 0, false, {}},
        PathCase{"MissingMeasure", {1, 3, 2, 9}, 0, false, {}},
        PathCase{"DepthZeroStopsAtMeasure", {1, 3, 2, 4, 9, 9}, 0, true, {1, 3, 2, 4}},
        PathCase{"DepthOneIgnoresLevelFive", {1, 3, 2, 4, 5, 99}, 1, true, {1, 3, 2, 4, 5}},
        PathCase{"MissingChunk", {1, 3, 2, 4, 9}, 1, false, {}},
        PathCase{"DepthTwoWithoutSubObject", {1, 3, 2, 4, 5, 0, 9}, 2, true, {1, 3, 2, 4, 5}},
        PathCase{"DepthTwo", {1, 3, 2, 4, 5, 6, 99}, 2, true, {1, 3, 2, 4, 5, 6}},
        PathCase{"MissingSubObject", {1, 3, 2, 4, 5, 9}, 2, false, {}},
        PathCase{"DepthThree", {1, 3, 2, 4, 5, 6, 7}, 3, true, {1, 3, 2, 4, 5, 6, 7}},
        PathCase{"MissingSubSubObject", {1, 3, 2, 4, 5, 6, 9}, 3, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScorePath, MeasureIsLookedUpInTheBarBeforeTheStaff) {
  EXPECT_TRUE(Resolve({1, 3, 2, 4}, 0));
  // At depth 0 the measure is the deepest level, so its search is the last one logged.
  EXPECT_EQ(atom.links.back(), PathAtom::PathLink::kMeasureInBar);
  atom.links.clear();
  EXPECT_TRUE(Resolve({1, 0, 2, 4}, 0));
  EXPECT_EQ(atom.links.back(), PathAtom::PathLink::kMeasureInStaff);
}

TEST_F(ScorePath, CapturedAtomActsWithoutLookupUntilItsTargetsAreReleased) {
  atom.SetScore(&score);
  // Passing the atom's own arrays also marks it as resolved. ReleaseTargets drops that state but
  // keeps the ids, so the next Execute does one part lookup and gets the same part back.
  atom.SetPathFromPart(&part, atom.m_targetIds, atom.m_targets);
  EXPECT_TRUE(atom.IsResolved());
  EXPECT_TRUE(atom.Execute());
  EXPECT_EQ(atom.partLookups, 0);
  atom.ReleaseTargets();
  EXPECT_FALSE(atom.IsResolved());
  EXPECT_TRUE(atom.Execute());
  EXPECT_EQ(atom.partLookups, 1);
  EXPECT_EQ(atom.m_targets[0], &part);

  // A second path filled by the same setter leaves the atom's state alone.
  PathAtom::IdPath ids{};
  PathAtom::TargetPath targets{};
  atom.ReleaseTargets();
  atom.SetPathFromPart(&part, ids, targets);
  EXPECT_EQ(ids[0], 1u);
  EXPECT_FALSE(atom.IsResolved());
}

TEST_F(ScorePath, SetTargetLevelWritesAndClearsOneLevel) {
  atom.SetTargetLevel(4, &chunk);
  EXPECT_EQ(atom.GetTargetIds()[4], 5u);
  EXPECT_EQ(atom.m_targets[4], &chunk);
  // A filled lower level alone does not make the atom count as resolved; setting the part at level
  // 0 does.
  EXPECT_FALSE(atom.IsResolved());
  atom.SetTargetLevel(4, nullptr);
  EXPECT_EQ(atom.GetTargetIds()[4], 0u);
  EXPECT_EQ(atom.m_targets[4], nullptr);
  atom.SetTargetLevel(0, &part);
  EXPECT_TRUE(atom.IsResolved());
}

// The score atom with the model's own lookups.
class DefaultLookup : public CScoreAtomOperation {
 public:
  std::unique_ptr<COperation> Invert() override { return nullptr; }
  bool Execute() override { return false; }
};

TEST(ScorePathLookup, PartsAreFoundInTheScore) {
  CScore score;
  auto* part = new CPart(7);
  score.AddPart(part);
  DefaultLookup atom;
  CScoreAtomOperation::TargetPath targets{};
  EXPECT_TRUE(atom.Resolve(&score, {}, targets));
  EXPECT_TRUE(atom.Resolve(&score, {7}, targets));
  EXPECT_EQ(targets[0], part);
  EXPECT_FALSE(atom.Resolve(&score, {8}, targets));
}

// The containers below the part cannot be searched yet: any path that needs
// them must fail rather than act on something else.
TEST(ScorePathLookup, LevelsBelowThePartAreNotFoundYet) {
  CScore score;
  score.AddPart(new CPart(1));
  DefaultLookup atom;
  CScoreAtomOperation::TargetPath targets{};
  // Part 1 exists, so these failures come from the staff and bar searches below it.
  EXPECT_FALSE(atom.Resolve(&score, {1, 0, 2}, targets));
  EXPECT_FALSE(atom.Resolve(&score, {1, 3}, targets));
}

// ---------------------------------------------------------------------------
// Target comparison.

TEST(SameTarget, NeedsEqualNonZeroKeysTheSameFlavourAndEqualPaths) {
  // Neither atom is given a score or resolved targets: the comparison works on keys and ids, down
  // to the last level. Equal keys of 0 still do not match, which keeps plain atoms from folding.
  PathAtom a, b;
  a.m_targetIds = b.m_targetIds = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_FALSE(a.SameTarget(b));  // key 0
  a.SetMergeKey(4);
  b.SetMergeKey(4);
  EXPECT_TRUE(a.SameTarget(b));
  b.m_targetIds[6] = 8;
  EXPECT_FALSE(a.SameTarget(b));
  b.m_targetIds[6] = 7;
  b.SetMergeKey(5);
  EXPECT_FALSE(a.SameTarget(b));
}

}  // namespace
