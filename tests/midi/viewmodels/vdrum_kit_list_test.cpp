// The virtual drum kit's assignment list: pitch order, replacing, the
// duplicates OK refuses, key texts and the capture of a key.
#include "midi/viewmodels/vdrum_kit_list.h"

#include <gtest/gtest.h>

namespace {

std::string Letters(int virtualKey) {
  return std::string(1, static_cast<char>(virtualKey));
}

TEST(VdkList, RowsKeepDescendingPitchOrder) {
  CVdkAssignmentList list;
  EXPECT_EQ(list.Add('A', 38), 0);
  EXPECT_EQ(list.Add('B', 42), 0) << "a higher drum goes first";
  EXPECT_EQ(list.Add('C', 38), 2) << "after the rows of the same pitch";
  EXPECT_EQ(list.Add('D', 35), 3);
  // Choosing a higher drum moves the row up; a key change stays in place.
  EXPECT_EQ(list.Replace(3, kVdkKeepKey, 49), 0);
  EXPECT_EQ(list.GetRows()[0], (TVdkAssignment{'D', 49}));
  EXPECT_EQ(list.Replace(2, 'E', kVdkKeepPitch), 2);
  EXPECT_EQ(list.GetRows()[2].key, 'E');
  EXPECT_EQ(list.Replace(9, 'E', 40), -1);
  EXPECT_TRUE(list.Remove(0));
  EXPECT_FALSE(list.Remove(5));
}

TEST(VdkList, TwoNewRowsWithoutNewKeysAreDuplicates) {
  CVdkAssignmentList list;
  list.Add('A', 0);
  list.Add('A', 0);
  list.Add('B', 36);
  EXPECT_EQ(list.DuplicatedKeys(), (std::vector<uint16_t>{'A'}));
  EXPECT_EQ(list.DuplicatedPitches(), (std::vector<int>{0}));
  list.Replace(2, 'A' | kVdkShift, kVdkKeepPitch);
  EXPECT_TRUE(list.DuplicatedKeys().empty()) << "Shift+A is another key";
}

TEST(VdkKeys, TextsAndCapture) {
  EXPECT_EQ(VdkKeyText('A' | kVdkShift | kVdkCtrl, Letters), "A + Shift + Ctrl");
  EXPECT_EQ(VdkKeyText('Q', Letters), "Q");
  EXPECT_EQ(VdkKeyText('Z' | kVdkCtrl, Letters), "Z + Ctrl");

  struct Case {
    int key;
    bool shift, ctrl;
    VdkCaptureResult result;
    uint16_t code;
  };
  const Case cases[] = {
      {0x1B, false, false, VdkCaptureResult::kCancelled, 7},  // Escape keeps the old key
      {0x20, false, false, VdkCaptureResult::kIgnored, 7},    // Space is never assigned
      {0x10, true, false, VdkCaptureResult::kIgnored, 7},     // Shift alone
      {0x11, false, true, VdkCaptureResult::kIgnored, 7},
      {'K', true, false, VdkCaptureResult::kCaptured, 'K' | kVdkShift},
      {'K', true, true, VdkCaptureResult::kCaptured, 'K' | kVdkShift | kVdkCtrl},
  };
  for (const Case& c : cases) {
    uint16_t code = 7;
    EXPECT_EQ(CaptureVdkKey(c.key, c.shift, c.ctrl, code), c.result) << c.key;
    EXPECT_EQ(code, c.code) << c.key;
  }
}

}  // namespace
