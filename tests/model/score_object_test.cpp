#include "model/score_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vazfile/vaz_reader.h"

namespace {

// Records every Link call it receives.
class Recorder : public CScoreObject {
 public:
  using CScoreObject::CScoreObject;
  void Link(CScoreObject* target) override { linked.push_back(target); }
  std::vector<CScoreObject*> linked;
};

class MidiTwin : public CMidiSyncObject {};

TEST(ScoreObject, LinkPassResolvesKnownIdsInGroupOrder) {
  Recorder a(MakeTag("part"), 10), b(MakeTag("staf"), 20), c(MakeTag("syst"), 30);
  Recorder empty(MakeTag("meas"), 40);
  a.ReferenceGroups() = {{20, 99, 30}, {20}};  // 99 is unknown: no call
  LinkObjects({&a, &b, &c, &empty});
  EXPECT_EQ(a.linked, (std::vector<CScoreObject*>{&b, &c, &b}));  // same id twice: two calls
  EXPECT_TRUE(empty.linked.empty());
  EXPECT_TRUE(a.HasReference(0, 99));
  EXPECT_FALSE(a.HasReference(1, 30));
  EXPECT_FALSE(a.HasReference(5, 20));
}

TEST(ScoreObject, DuplicateIdsResolveToTheLaterObject) {
  Recorder first(MakeTag("staf"), 7), second(MakeTag("staf"), 7), referrer(MakeTag("part"), 1);
  referrer.ReferenceGroups() = {{7}};
  TScoreObjectMap map;
  BuildIdMap({&first, &second, &referrer}, map);
  EXPECT_EQ(map.at(7), &second);
  referrer.LinkReferences(map);
  EXPECT_EQ(referrer.linked, (std::vector<CScoreObject*>{&second}));
}

// Ids far beyond the object count (a crafted or merged file) are looked up
// another way than dense ones; both resolve the same. Ids past the object
// count but near it (1000 for five objects) make the table grow.
TEST(ScoreObject, SparseIdsResolveLikeDenseOnes) {
  for (const ObjectId base : {ObjectId{3}, ObjectId{1000}, ObjectId{0xFFFFFF00}}) {
    SCOPED_TRACE(base);
    Recorder first(MakeTag("staf"), base + 7), second(MakeTag("staf"), base + 7);
    Recorder other(MakeTag("syst"), base), referrer(MakeTag("part"), base + 1);
    referrer.ReferenceGroups() = {{base + 7, base + 2, base}, {base + 0xFF}};
    TScoreObjectMap map;
    BuildIdMap({&first, &other, nullptr, &second, &referrer}, map);
    EXPECT_EQ(map.at(base + 7), &second);
    EXPECT_EQ(map.Find(base + 2), nullptr);
    EXPECT_THROW(map.at(base + 0xFF), std::out_of_range);
    referrer.LinkReferences(map);
    EXPECT_EQ(referrer.linked, (std::vector<CScoreObject*>{&second, &other}));
    // Objects just read are entered by the ids of their frames (here one
    // above their own), one frame for each entry, gaps included.
    std::vector<TVazRecordHeader> frames;
    for (const ObjectId id : {base + 8, base + 1, ObjectId{0}, base + 8, base + 2})
      frames.push_back({.id = id});
    TScoreObjectMap framed;
    framed.Build({&first, &other, nullptr, &second, &referrer}, frames);
    EXPECT_EQ(framed.Find(base + 8), &second);
    EXPECT_EQ(framed.Find(base + 1), &other);
    EXPECT_EQ(framed.Find(base + 2), &referrer);
    EXPECT_EQ(framed.Find(base + 7), nullptr);
  }
}

TEST(ScoreObject, FreshIdsFollowTheCounterInListOrder) {
  std::vector<std::unique_ptr<CScoreObject>> owned;
  ScoreObjectList list;
  for (int i = 0; i < 5; ++i) {
    owned.push_back(std::make_unique<CScoreObject>(MakeTag("meas"), 1000 - i));
    list.push_back(owned.back().get());
  }
  list.insert(list.begin() + 2, nullptr);  // removed entries are skipped
  TObjectIdCounter counter(41);
  CObjectIdAssigner(counter).AssignFreshIds(list);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(owned[i]->GetId(), static_cast<ObjectId>(42 + i));
  EXPECT_EQ(counter.Last(), 46u);
  TObjectIdCounter zero;
  EXPECT_EQ(CObjectIdAssigner(zero).NewId(), 1u);
}

TEST(ScoreObject, IdCounterGivesDistinctIdsToConcurrentCallers) {
  // Recognition workers build their page scores at the same time from the
  // document's one counter.
  TObjectIdCounter counter;
  constexpr int kEach = 20000;
  std::vector<ObjectId> taken[2];
  std::thread workers[2];
  for (int w = 0; w < 2; ++w)
    workers[w] = std::thread([&, w] {
      for (int i = 0; i < kEach; ++i) taken[w].push_back(counter.NewId());
    });
  for (auto& worker : workers) worker.join();
  std::vector<ObjectId> all = taken[0];
  all.insert(all.end(), taken[1].begin(), taken[1].end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(counter.Last(), static_cast<ObjectId>(2 * kEach));
}

TEST(ScoreObject, FlagsAndCopyMark) {
  CScoreObject o(MakeTag("note"), 3);
  EXPECT_FALSE(o.UpdateCopyMark());
  o.Select();
  EXPECT_TRUE(o.UpdateCopyMark());
  EXPECT_TRUE(o.IsCopyMarked());
  o.Deselect();
  EXPECT_FALSE(o.UpdateCopyMark());
  o.Mark();
  EXPECT_TRUE(o.IsMarked());
  o.Unmark();
  EXPECT_FALSE(o.IsMarked());
  ScoreObjectList list;
  o.CollectObjects(list);
  EXPECT_EQ(list, ScoreObjectList{&o});
}

TEST(SyncLink, PairsStayMutualThroughRelinkDetachAndDestruction) {
  CScoreObject s1(MakeTag("meas"), 1), s2(MakeTag("meas"), 2);
  MidiTwin m1, m2;
  EXPECT_EQ(s1.Detach(), nullptr);  // unpaired: nothing changes

  LinkSyncPartners(&s1, &m1);
  EXPECT_EQ(s1.GetMidiPartner(), &m1);
  EXPECT_EQ(m1.GetScorePartner(), &s1);

  LinkSyncPartners(&s2, &m1);  // m1 moves to s2; s1 loses it
  EXPECT_EQ(s1.GetMidiPartner(), nullptr);
  EXPECT_EQ(s2.GetMidiPartner(), &m1);

  LinkSyncPartners(&s2, &m2);  // s2's old twin is released
  EXPECT_EQ(m1.GetScorePartner(), nullptr);
  EXPECT_EQ(m2.GetScorePartner(), &s2);

  EXPECT_EQ(m2.Detach(), &s2);
  EXPECT_EQ(s2.GetMidiPartner(), nullptr);

  auto temp = std::make_unique<MidiTwin>();
  LinkSyncPartners(&s1, temp.get());
  temp.reset();  // destroying one side clears the other's link
  EXPECT_EQ(s1.GetMidiPartner(), nullptr);
  {
    CScoreObject scoped(MakeTag("note"), 9);
    LinkSyncPartners(&scoped, &m1);
  }
  EXPECT_EQ(m1.GetScorePartner(), nullptr);
}

// The MIDI side's partner is kept by address beside the object: an object
// made where a linked one was destroyed, or one whose link was dropped
// before, starts without a partner, and either side's end drops the entry.
TEST(SyncLink, AnObjectMadeWhereALinkedOneLayHasNoPartner) {
  alignas(MidiTwin) unsigned char place[sizeof(MidiTwin)];
  CScoreObject score(MakeTag("note"), 1), other(MakeTag("note"), 2);
  struct TCase {
    const char* name;
    void (*end)(MidiTwin& midi, CScoreObject& score, CScoreObject& other);
  };
  const TCase cases[] = {
      {"destroyed while linked", [](MidiTwin&, CScoreObject&, CScoreObject&) {}},
      {"detached from the MIDI side",
       [](MidiTwin& m, CScoreObject&, CScoreObject&) { m.Detach(); }},
      {"detached from the score side",
       [](MidiTwin&, CScoreObject& s, CScoreObject&) { s.Detach(); }},
      {"relinked to nothing",
       [](MidiTwin&, CScoreObject& s, CScoreObject&) { LinkSyncPartners(&s, nullptr); }},
      {"moved to another score object",
       [](MidiTwin& m, CScoreObject&, CScoreObject& o) { LinkSyncPartners(&o, &m); }},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.name);
    auto* first = new (place) MidiTwin();
    LinkSyncPartners(&score, first);
    each.end(*first, score, other);
    first->~MidiTwin();
    EXPECT_EQ(score.GetMidiPartner(), nullptr);
    EXPECT_EQ(other.GetMidiPartner(), nullptr);
    auto* second = new (place) MidiTwin();
    EXPECT_EQ(second->GetScorePartner(), nullptr);
    LinkSyncPartners(&other, second);
    EXPECT_EQ(second->GetScorePartner(), &other);
    EXPECT_EQ(other.GetMidiPartner(), second);
    second->~MidiTwin();
    EXPECT_EQ(other.GetMidiPartner(), nullptr);
  }
}

}  // namespace
