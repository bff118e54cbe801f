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
    EXPECT_EQ(FindLastPeak(c.profile, static_cast<int>(c.profile.size()) - 1, c.key, c.tolerance),
              c.last);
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
               {127, 190}, {126, 200}, {137, 90},  {138, 80}};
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

TEST(AccidentalMatcher, TheKeyRowStartingFurtherLeftWins) {
  // Unit 10; each case: sharps found, first sharp's left, flats found,
  // first flat's left, the key.
  const struct {
    const char* what;
    int sharps, sharpLeft, flats, flatLeft, key;
  } cases[] = {
      {"two sharps alone", 2, 100, 0, 0, 0x102},
      {"three flats alone", 0, 0, 3, 100, 0x203},
      {"nothing", 0, 100, 0, 100, 0},
      {"sharps further left outweigh more flats", 1, 100, 4, 120, 0x101},
      {"flats less than a unit left lose", 1, 100, 4, 91, 0x101},
      {"flats a unit left win", 4, 100, 1, 90, 0x201},
      {"flats well left win against more sharps", 5, 130, 2, 100, 0x202},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseKeyRow(c.sharps, c.sharpLeft, c.flats, c.flatLeft, 10), c.key) << c.what;
}

}  // namespace
}  // namespace nv
