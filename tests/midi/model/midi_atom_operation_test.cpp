/*
 * Checks how MIDI atom operations compare their targets and how they turn a path of five ids into
 * model objects. The comparison tests set merge keys and id paths directly on small subclasses
 * that expose them. The path tests replace the two lookup methods with a fake tree, so Resolve
 * runs its own logic over known objects. A table of cases then gives each id path, a depth, the
 * expected result and the ids expected at every level.
 */
#include "midi/model/midi_atom_operation.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "history/score_atom_operation.h"
#include "midi/model/midi.h"
#include "support/test_document.h"

namespace {

// ---------------------------------------------------------------------------
// Target comparison.

class MidiAtom : public CMidiAtomOperation {
 public:
  using CMidiAtomOperation::m_targetIds;
  using CMidiAtomOperation::SetDepth;
  using CMidiAtomOperation::SetMergeKey;
  std::unique_ptr<COperation> Invert() override { return nullptr; }
  bool Execute() override { return false; }
};

class ScoreAtom : public CScoreAtomOperation {
 public:
  using CScoreAtomOperation::m_targetIds;
  using CScoreAtomOperation::SetMergeKey;
  std::unique_ptr<COperation> Invert() override { return nullptr; }
  bool Execute() override { return false; }
};

TEST(SameTarget, NeedsEqualNonZeroKeysAMidiAtomAndEqualPaths) {
  MidiAtom m, n;
  m.SetMergeKey(4);
  n.SetMergeKey(4);
  // Both atoms start with the same path, so the change to the last id below is the only difference
  // behind the second result.
  m.m_targetIds = n.m_targetIds = {1, 2, 3, 4, 5};
  EXPECT_TRUE(m.SameTarget(n));
  n.m_targetIds[4] = 9;
  EXPECT_FALSE(m.SameTarget(n));
  // Key and ids match the MIDI atom's, which leaves the kind of operation as the only reason to
  // refuse, checked from both sides.
  ScoreAtom s;
  s.SetMergeKey(4);
  s.m_targetIds = {1, 2, 3, 4, 5};
  EXPECT_FALSE(m.SameTarget(s));
  EXPECT_FALSE(s.SameTarget(m));
}

TEST(MidiPath, NothingResolvesWithoutAMidiModel) {
  MidiAtom atom;
  EXPECT_EQ(atom.GetDepth(), 4);
  CMidiAtomOperation::TargetPath targets{};
  // An all-zero path fails here only because the model is null; with a model, a zero part id
  // resolves.
  EXPECT_FALSE(atom.Resolve(nullptr, {}, targets));
  EXPECT_FALSE(atom.Resolve(nullptr, {1, 2, 3, 4, 5}, targets));
  nv::test::CTestDocument doc;  // has no MIDI model yet
  atom.Bind(&doc);
  EXPECT_EQ(atom.GetMidi(), nullptr);
}

// A MIDI atom over a fake tree: part 1 > bar 2, track 3 > measure 4 (in both)
// > event 5.
class FakeMidiAtom : public MidiAtom {
 public:
  // The keys and values are addresses of this object's own members, so a copied atom would still
  // point into the original.
  FakeMidiAtom() {
    children[{&part, 2}] = &bar;
    children[{&part, 3}] = &track;
    children[{&bar, 4}] = &measure;
    children[{&track, 4}] = &measure;
    children[{&measure, 5}] = &event;
  }
  CMidiObject* FindPart(CMidi*, ObjectId id) const override {
    return id == 1 ? const_cast<CMidiObject*>(&part) : nullptr;
  }
  // The link argument is ignored: container address and id alone pick the child, and an unlisted
  // pair gives null.
  CMidiObject* FindInContainer(PathLink, CMidiObject* container, ObjectId id) const override {
    auto it = children.find({container, id});
    return it == children.end() ? nullptr : it->second;
  }

  CMidiObject part{1}, bar{2}, track{3}, measure{4}, event{5};
  std::map<std::pair<const CMidiObject*, ObjectId>, CMidiObject*> children;
};

struct MidiPathCase {
  const char* name;
  // Ordered part, bar, track, measure, event; 0 means no id at that level.
  std::array<ObjectId, 5> ids;
  int depth;
  bool resolves;
  std::array<int32_t, 5> found;  // ids of the objects found per level (0: none)
};
void PrintTo(const MidiPathCase& c, std::ostream* os) {
  *os << c.name;
}

class MidiPathCases : public testing::TestWithParam<MidiPathCase> {};

TEST_P(MidiPathCases, Resolve) {
  const MidiPathCase& c = GetParam();
  CMidi midi;
  FakeMidiAtom atom;
  atom.SetDepth(c.depth);
  CMidiAtomOperation::TargetPath targets{};
  EXPECT_EQ(atom.Resolve(&midi, c.ids, targets), c.resolves);
  // After a failure the targets are not compared, so failing cases leave their found ids empty.
  if (!c.resolves) return;
  for (int level = 0; level < 5; ++level)
    EXPECT_EQ(targets[level] ? targets[level]->GetId() : 0, c.found[level]) << "level " << level;
}

// For example, {1, 0, 3, 4} at depth 3 skips the bar, finds track 3 under part 1, then measure 4
// under that track. With the track id also 0, the measure has no container and the path fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, MidiPathCases,
    testing::Values(MidiPathCase{"NoPartActsOnTheModel", {0, 9, 9, 9, 9}, 4, true, {}},
                    MidiPathCase{"NegativeDepthLooksNothingUp", {9}, -1, true, {}},
                    MidiPathCase{"MissingPart", {9}, 4, false, {}},
                    MidiPathCase{"DepthZeroIsThePartOnly", {1, 9, 9, 9, 9}, 0, true, {1}},
                    MidiPathCase{
                        "DepthTwoIgnoresMeasureAndEvent", {1, 2, 3, 99, 99}, 2, true, {1, 2, 3}},
                    MidiPathCase{"MissingTrack", {1, 2, 9}, 2, false, {}},
                    MidiPathCase{"DepthOneIgnoresTrack", {1, 2, 9}, 1, true, {1, 2}},
                    MidiPathCase{"MeasureThroughTrack", {1, 0, 3, 4}, 3, true, {1, 0, 3, 4}},
                    MidiPathCase{"MeasureWithoutBarOrTrack", {1, 0, 0, 4}, 3, false, {}},
                    MidiPathCase{"Event", {1, 2, 3, 4, 5}, 4, true, {1, 2, 3, 4, 5}},
                    MidiPathCase{"NoEventId", {1, 2, 3, 4, 0}, 4, true, {1, 2, 3, 4}},
                    MidiPathCase{"MissingEvent", {1, 2, 3, 4, 9}, 4, false, {}},
                    MidiPathCase{"EventWithoutMeasure", {1, 2, 3, 0, 5}, 4, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
