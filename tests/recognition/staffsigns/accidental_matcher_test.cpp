// The profile helpers of the accidental tests, the staff positions and the
// clefs' key rows.
#include "recognition/staffsigns/accidental_matcher.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/staffsigns/key_signature_search.h"

namespace nv {
namespace {

using namespace nv::recognition;

TEST(AccidentalMatcher, PeaksAreTheFirstTallestBeforeTheProfileDrops) {
  struct Case {
    std::vector<int16_t> profile;
    int key, tolerance, first, last;
  } cases[] = {
      // The key itself is taken at once.
      {{1, 5, 9, 4, 9, 1}, 9, 2, 2, 4},
      // Near the key: the highest before the profile drops below key - tol.
      {{1, 7, 8, 2, 8, 1}, 9, 3, 2, 4},
      {{1, 2, 1}, 9, 3, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindFirstPeak(c.profile, c.key, c.tolerance), c.first);
    EXPECT_EQ(FindLastPeak(c.profile, static_cast<int>(c.profile.size()) - 1, c.key, c.tolerance), c.last);
  }
}

TEST(AccidentalMatcher, OneFallingStretchIsUnimodal) {
  EXPECT_TRUE(IsUnimodal({1, 3, 5, 4, 2, 2, 1}));
  EXPECT_TRUE(IsUnimodal({5, 4, 4, 3}));
  EXPECT_FALSE(IsUnimodal({1, 5, 2, 6, 1}));
  EXPECT_FALSE(IsUnimodal({4, 2, 4, 2}));
}

TEST(AccidentalMatcher, StaffPositionsFallOnLinesAndBetweenThem) {
  const int32_t lines[5] = {100, 120, 140, 160, 180};
  struct Case {
    int code, y;
  } cases[] = {{136, 100}, {135, 110}, {132, 140}, {128, 180}, {129, 170},
               {127, 190}, {126, 200}, {137, 90}, {138, 80}};
  for (const auto& c : cases) EXPECT_EQ(StaffPositionY(c.code, lines), c.y) << c.code;
}

TEST(AccidentalMatcher, OnlyClefsWithPitchesHaveKeyRows) {
  for (int clef : {1, 2, 3, 4, 5, 7, 8}) EXPECT_NE(KeyRowsOfClef(clef), nullptr) << clef;
  for (int clef : {0, 6, 9, 10}) EXPECT_EQ(KeyRowsOfClef(clef), nullptr) << clef;
  // F sharp on the top line of the treble stave, B flat on the middle line;
  // the alto's first sharp in the top space.
  EXPECT_EQ(KeyRowsOfClef(1)->sharps[0], 136);
  EXPECT_EQ(KeyRowsOfClef(1)->flats[0], 132);
  EXPECT_EQ(KeyRowsOfClef(4)->sharps[0], 135);
}

}  // namespace
}  // namespace nv
