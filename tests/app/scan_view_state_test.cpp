#include "app/scan_view_state.h"

#include <gtest/gtest.h>

namespace {

using nv::CScanViewState;

// Stand-ins for score views: only their addresses count.
int gViews[10];

TEST(ScanViewClients, NineViewsKeepTheLastEightAndUnknownOnesChangeNothing) {
  CScanViewState state;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(state.AddClient(&gViews[i]), std::min(i + 1, 8));
  EXPECT_EQ(state.GetClient(0), &gViews[8]);
  EXPECT_EQ(state.GetClient(7), &gViews[1]);
  // Adding the first again keeps the list.
  EXPECT_EQ(state.AddClient(&gViews[8]), 8);
  EXPECT_EQ(state.GetClient(1), &gViews[7]);
  EXPECT_EQ(state.RemoveClient(&gViews[9]), 8);
  EXPECT_EQ(state.RemoveClient(&gViews[0]), 8);  // dropped out already
  EXPECT_EQ(state.RemoveClient(&gViews[5]), 7);
  EXPECT_EQ(state.GetClient(3), &gViews[4]);
  EXPECT_EQ(state.GetClient(7), nullptr);
}

TEST(ScanViewClients, MoveToFrontSwapsWithTheFirst) {
  CScanViewState state;
  for (int i = 0; i < 3; ++i) state.AddClient(&gViews[i]);  // 2, 1, 0
  EXPECT_EQ(state.MoveToFront(&gViews[0]), 2);
  EXPECT_EQ(state.GetClient(0), &gViews[0]);
  EXPECT_EQ(state.GetClient(2), &gViews[2]);
  EXPECT_EQ(state.MoveToFront(&gViews[0]), 0);
  EXPECT_EQ(state.MoveToFront(nullptr), 0);
  EXPECT_EQ(state.MoveToFront(&gViews[9]), 8);
}

TEST(ScanViewScale, MenuEntriesSetTheScaleByte) {
  CScanViewState state;
  EXPECT_EQ(state.GetFlags(), 0x10102u);
  EXPECT_EQ(state.GetScalePercent(), 50);
  const struct {
    uint32_t command;
    int entry;
    int percent;
  } cases[] = {{768, 0, 100}, {1024, 1, 50}, {1280, 2, 25}};
  for (const auto& c : cases) {
    ASSERT_EQ(state.FindScaleEntry(c.command), c.entry);
    EXPECT_EQ(state.SetScale(c.entry), c.entry);
    EXPECT_EQ(state.GetScalePercent(), c.percent);
    EXPECT_NE(state.IsScaleChecked(c.entry), 0u);
    EXPECT_EQ(state.GetFlags() & CScanViewState::kFollowMouse, CScanViewState::kFollowMouse);
  }
  EXPECT_EQ(state.FindScaleEntry(61472), -1);
  EXPECT_EQ(state.SetScale(7), -1);
  EXPECT_EQ(state.IsScaleChecked(7), 0u);
  state.SetFlags(state.GetFlags() | CScanViewState::kSkipNextRefresh);
  EXPECT_TRUE(state.TakeSkipRefresh());
  EXPECT_FALSE(state.TakeSkipRefresh());
}

TEST(ScanViewPlace, StoredRectangleComesBackInsideTheWorkArea) {
  const CRect area(0, 0, 1280, 1000);
  const struct {
    CRect stored, placed;
  } cases[] = {
      {{1124, 10, 1380, 266}, {1024, 10, 1280, 266}},  // 100 beyond the right edge
      {{-50, 900, 206, 1156}, {0, 744, 256, 1000}},
      {{10, 10, 266, 266}, {10, 10, 266, 266}},
      // Wider than the area: the left edge wins, as it comes later.
      {{100, 0, 1500, 100}, {0, 0, 1400, 100}},
  };
  for (const auto& c : cases) EXPECT_EQ(nv::MoveInsideWorkArea(c.stored, area), c.placed);
}

}  // namespace
