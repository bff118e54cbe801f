#include "model/reference_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// One edit applied alike to a group and to the vector it must match.
struct TGroupEdit {
  const char* name;
  void (*apply)(TIdGroup, std::vector<ObjectId>&);
};

const TGroupEdit kEdits[] = {
    {"push past the room",
     [](TIdGroup g, std::vector<ObjectId>& v) {
       for (ObjectId id = 1; id <= 9; ++id) {
         g.push_back(id);
         v.push_back(id);
       }
     }},
    {"insert at the front, middle and end",
     [](TIdGroup g, std::vector<ObjectId>& v) {
       for (const size_t at : {size_t{0}, v.size() / 2, v.size() + 1}) {
         g.insert(g.begin() + at, 100 + static_cast<ObjectId>(at));
         v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), 100 + static_cast<ObjectId>(at));
       }
     }},
    {"erase one id found in the middle",
     [](TIdGroup g, std::vector<ObjectId>& v) {
       g.erase(std::remove(g.begin(), g.end(), ObjectId{4}), g.end());
       v.erase(std::remove(v.begin(), v.end(), ObjectId{4}), v.end());
     }},
    {"grow with a fill value",
     [](TIdGroup g, std::vector<ObjectId>& v) {
       g.resize(v.size() + 5, 77);
       v.resize(v.size() + 5, 77);
     }},
    {"shrink, then grow again with zeros over the old ids",
     [](TIdGroup g, std::vector<ObjectId>& v) {
       g.resize(2);
       v.resize(2);
       g.resize(6);
       v.resize(6);
     }},
    {"assigning a group copies its ids, not the handle",
     [](TIdGroup g, std::vector<ObjectId>& v) {
       TReferenceGroups other;
       other = {{}, {50}};
       TIdGroup copy = other[0];
       copy = g;
       g.clear();
       g = copy;
       other[0] = {51};
       (void)v;
     }},
    {"assign a count",
     [](TIdGroup g, std::vector<ObjectId>& v) {
       g.assign(3, 8);
       v.assign(3, 8);
     }},
    {"assign a list, then clear",
     [](TIdGroup g, std::vector<ObjectId>& v) {
       g = {5, 6};
       v = {5, 6};
       EXPECT_EQ(g, v);
       g.clear();
       v.clear();
     }},
};

// The edits run one after the other on the middle group of three, from the
// heap and from a load's store; the groups around it keep their ids.
TEST(ReferenceGroups, GroupEditsMatchAVectorFromHeapAndStore) {
  for (const bool fromStore : {false, true}) {
    SCOPED_TRACE(fromStore ? "store" : "heap");
    std::optional<CReferenceStoreScope> scope;
    if (fromStore) scope.emplace();
    TReferenceGroups groups;
    groups = {{1, 2}, {}, {3}};
    std::vector<ObjectId> expected;
    for (const TGroupEdit& edit : kEdits) {
      SCOPED_TRACE(edit.name);
      edit.apply(groups[1], expected);
      EXPECT_EQ(groups[1], expected);
      EXPECT_EQ(groups[1].size(), expected.size());
      EXPECT_EQ(groups[0], (std::vector<ObjectId>{1, 2}));
      EXPECT_EQ(groups[2], std::vector<ObjectId>{3});
    }
    // One group set from another of the same object.
    groups[0] = groups[2];
    groups[2] = groups[0];
    EXPECT_EQ(groups[0], std::vector<ObjectId>{3});
    EXPECT_EQ(groups[2], std::vector<ObjectId>{3});
  }
}

// A load makes the objects' groups one after the other, each filling its
// own and then leaving the room it did not fill to the next; a list that
// grows later, when others lie after it, moves. No object's ids change.
TEST(ReferenceGroups, GroupsMadeInTurnKeepTheirIds) {
  CReferenceStoreScope scope;
  std::vector<TReferenceGroups> objects(2000);
  const auto idsOf = [](size_t i) {
    return std::vector<ObjectId>(i % 23, static_cast<ObjectId>(i));
  };
  for (size_t i = 0; i < objects.size(); ++i) {
    objects[i].assign(3, {});
    objects[i][0].assign(1, static_cast<ObjectId>(i));
    for (ObjectId id : idsOf(i)) objects[i][2].push_back(id);
    if (i % 7 == 0 && i > 0) objects[i - 1][1].push_back(7);
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(objects[i][0], std::vector<ObjectId>{static_cast<ObjectId>(i)});
    EXPECT_EQ(objects[i][1].size(), (i + 1) % 7 == 0 ? 1u : 0u);
    EXPECT_EQ(objects[i][2], idsOf(i));
  }
}

TEST(ReferenceGroups, ResizingTheGroupsKeepsTheirIds) {
  CReferenceStoreScope scope;
  TReferenceGroups groups;
  groups = {{1, 2}, {3}};
  groups.resize(4);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0], (std::vector<ObjectId>{1, 2}));
  EXPECT_EQ(groups[1], std::vector<ObjectId>{3});
  EXPECT_TRUE(groups[3].empty());
  // The value may be one of the groups themselves.
  groups.assign(3, groups[0]);
  for (const TIdGroup& group : groups) EXPECT_EQ(group, (std::vector<ObjectId>{1, 2}));
  groups.resize(1);
  EXPECT_EQ(groups[0], (std::vector<ObjectId>{1, 2}));
}

// Groups that outlive the load's scope keep their memory (the sanitizer
// build sees a use after free otherwise), wherever they go; the store goes
// with the last of them, also on another thread.
TEST(ReferenceGroups, TheStoreLastsAsLongAsItsGroups) {
  auto outliving = std::make_unique<TReferenceGroups>();
  TReferenceGroups copied;
  {
    CReferenceStoreScope scope;
    TReferenceGroups released;
    released = {{1, 2, 3}, {4}};
    *outliving = {{10, 11}, {12}};
    TReferenceGroups grown;
    grown = {{20}};
    for (ObjectId id = 21; id < 40; ++id) grown[0].push_back(id);
    copied = grown;
    EXPECT_GT(scope.GetLiveCount(), 0u);
    released.clear();
  }
  // Made outside any scope: from the heap.
  outliving->resize(3);
  (*outliving)[2] = {30};
  EXPECT_EQ((*outliving)[0], (std::vector<ObjectId>{10, 11}));
  EXPECT_EQ(copied[0].size(), 20u);
  EXPECT_EQ(copied[0][19], 39u);
  copied[0].clear();
  copied[0].push_back(1);
  std::thread([&] { outliving.reset(); }).join();
  copied.clear();

  // Everything a scope gave out comes back when the groups go: one block
  // for each object, also when a block had to move to grow.
  CReferenceStoreScope scope;
  {
    TReferenceGroups first;
    first = {{1}, {2, 3, 4, 5, 6}};
    TReferenceGroups second;
    second = {{7, 8, 9, 10, 11}};
    first[1].push_back(12);
    EXPECT_EQ(first[1], (std::vector<ObjectId>{2, 3, 4, 5, 6, 12}));
    EXPECT_EQ(scope.GetLiveCount(), 2u);
  }
  EXPECT_EQ(scope.GetLiveCount(), 0u);
}

}  // namespace
