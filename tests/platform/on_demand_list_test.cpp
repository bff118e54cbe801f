// The list that costs one pointer until its first entry: it keeps each
// value once, in the order added, and lets go of what is removed.
#include "platform/on_demand_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(OnDemandList, TakesOnePointerWhereAVectorTakesThree) {
  // The size and capacity of the list must therefore live behind the pointer, not beside it.
  EXPECT_EQ(sizeof(nv::TOnDemandList<int*>), sizeof(void*));
}

TEST(OnDemandList, KeepsEachValueOnceInTheOrderAdded) {
  struct TStep {
    char op;  // a: add once, r: remove, c: clear
    // Not used by c, whose steps pass 0.
    int value;
  };
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
    std::vector<int> expected;
  };
  const TCase cases[] = {
      {"nothing added", {}, {}},
      {"removing from an empty list", {{'r', 1}}, {}},
      {"added twice, held once", {{'a', 1}, {'a', 2}, {'a', 1}}, {1, 2}},
      {"removed from the middle", {{'a', 1}, {'a', 2}, {'a', 3}, {'r', 2}}, {1, 3}},
      {"removing what it lacks", {{'a', 1}, {'r', 7}}, {1}},
      {"added again after removal goes last", {{'a', 1}, {'a', 2}, {'r', 1}, {'a', 1}}, {2, 1}},
      {"cleared, then added", {{'a', 1}, {'a', 2}, {'c', 0}, {'a', 3}}, {3}},
  };
  // Each case replays its steps on a fresh list, then checks the outcome through Get, empty, the
  // iterators and Contains, which must agree even when nothing was ever added.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    nv::TOnDemandList<int> list;
    for (const TStep& step : c.steps) {
      if (step.op == 'a') list.AddOnce(step.value);
      if (step.op == 'r') list.Remove(step.value);
      if (step.op == 'c') list.clear();
    }
    EXPECT_EQ(list.Get(), c.expected);
    EXPECT_EQ(list.empty(), c.expected.empty());
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), c.expected);
    for (int value : c.expected) EXPECT_TRUE(list.Contains(value));
    // 7 is in no expected list; one case removes it without having added it, which must not bring
    // it in.
    EXPECT_FALSE(list.Contains(7));
  }
}

TEST(OnDemandList, AssignedValuesReplaceTheListAndNoneEmptyIt) {
  nv::TOnDemandList<int> list;
  // Edit gives direct access to the values, so the rule of AddOnce does not apply: assign(3, 5)
  // stores 5 three times.
  list.Edit().assign(3, 5);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2], 5);
  list.Assign({1, 2});
  EXPECT_EQ(list.Get(), (std::vector<int>{1, 2}));
  // Assigning nothing must drop the 1 and 2 held before.
  list.Assign({});
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.size(), 0u);
}

}  // namespace
