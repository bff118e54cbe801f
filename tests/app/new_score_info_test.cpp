/*
 * Checks the values a fresh TNewScoreInfo holds, then that ResetStaffTables puts changed staff
 * table entries back to them.
 */
#include "app/new_score_info.h"

#include <gtest/gtest.h>

namespace {

TEST(NewScoreInfo, StartsWithTheDefaultsOfANewScore) {
  TNewScoreInfo info;
  EXPECT_EQ(info.title, "Untitled");
  EXPECT_EQ(info.composer, "");
  EXPECT_EQ(info.systemTypeIndex, 0);
  EXPECT_EQ(info.insertClefs, 1);
  EXPECT_EQ(info.showTitle, 1);
  EXPECT_EQ(info.showComposer, 1);
  EXPECT_EQ(info.furtherValue, 0);
  EXPECT_EQ(info.tempo, (std::array<int32_t, 3>{4, 0, 120}));
  for (size_t i = 0; i < TNewScoreInfo::kStaffTableSize; ++i) {
    EXPECT_EQ(info.staffTable1[i], 1);
    EXPECT_EQ(info.staffTable2[i], 0);
  }
  // Index 63 needs tables of at least 64 entries; 5 and 9 differ from the defaults, so a reset
  // that did nothing would fail.
  info.staffTable1[63] = 5;
  info.staffTable2[0] = 9;
  info.ResetStaffTables();
  EXPECT_EQ(info.staffTable1[63], 1);
  EXPECT_EQ(info.staffTable2[0], 0);
}

}  // namespace
