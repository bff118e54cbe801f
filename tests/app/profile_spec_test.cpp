#include "app/profile_spec.h"

#include <gtest/gtest.h>

#include <array>

#include "support/test_support.h"

namespace {

class ProfileSpecTest : public nv::test::ScratchDirTest {
 protected:
  ProfileSpecTest() : ScratchDirTest("profile_spec", nv::test::ScratchDir::kLeaveAbsent) {}
  // The same file opened again, as by the next run of the program.
  void Reopen() { store_ = std::make_unique<nv::CProfileStore>(dir_ / "Notevander.conf"); }

  std::unique_ptr<nv::CProfileStore> store_ =
      std::make_unique<nv::CProfileStore>(dir_ / "Notevander.conf");
};

constexpr uint32_t kMissingString = 4000000000u;

TEST(ProfileSpec, SplitsSectionKeyAndDefault) {
  std::string section = "x", key = "x", def = "x";
  ASSERT_TRUE(SplitProfileSpec(IDS_PROFILE_ZOOM_WND_FLAGS, section, key, def));
  EXPECT_EQ(section, "Settings");
  EXPECT_EQ(key, "ZoomWndFlags");
  EXPECT_EQ(def, "65796");
  ASSERT_TRUE(SplitProfileSpec(IDS_PROFILE_WINDOW_RECT, section, key, def));
  EXPECT_EQ(key, "WindowRect");
  EXPECT_EQ(def, "0");
  // A string without newlines is all section.
  ASSERT_TRUE(SplitProfileSpec(24613, section, key, def));
  EXPECT_EQ(section, "Untitled");
  EXPECT_EQ(key, "");
  EXPECT_EQ(def, "");
  EXPECT_FALSE(SplitProfileSpec(kMissingString, section, key, def));
  EXPECT_EQ(section, "");
}

TEST(ProfileSpec, DefaultIsReadAsADecimalNumber) {
  const std::pair<const char*, int> cases[] = {
      {"65796", 65796}, {"-12", -12}, {"0", 0},  {"", 0},
      {"12abc", 12},    {"-", 0},     {"+5", 0}, {"0x10", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(nv::ParseProfileDefault(text), value) << text;
}

TEST_F(ProfileSpecTest, IntegersFallBackToTheDefaultAndRoundTrip) {
  EXPECT_EQ(GetProfileIntByString(IDS_PROFILE_ZOOM_WND_FLAGS, *store_), 65796);
  EXPECT_EQ(GetProfileIntByString(kMissingString, *store_), 0);
  EXPECT_FALSE(WriteProfileIntByString(kMissingString, 5, *store_));

  ASSERT_TRUE(store_->WriteProfileString("Settings", "ZoomWndFlags", "not a number"));
  EXPECT_EQ(GetProfileIntByString(IDS_PROFILE_ZOOM_WND_FLAGS, *store_), 65796);

  ASSERT_TRUE(WriteProfileIntByString(IDS_PROFILE_ZOOM_WND_FLAGS, -3, *store_));
  Reopen();
  EXPECT_EQ(GetProfileIntByString(IDS_PROFILE_ZOOM_WND_FLAGS, *store_), -3);
  EXPECT_EQ(store_->GetProfileInt("Settings", "ZoomWndFlags", 0), -3);
}

TEST_F(ProfileSpecTest, BinaryValuesCopyAtMostTheBufferSize) {
  std::array<uint8_t, 4> buffer{9, 9, 9, 9};
  EXPECT_FALSE(GetProfileBinaryByString(IDS_PROFILE_ZOOM_WND_RECT, buffer.data(), 4, *store_));

  const uint8_t data[] = {1, 0, 0xFF, 0x80, 7};
  ASSERT_TRUE(WriteProfileBinaryByString(IDS_PROFILE_ZOOM_WND_RECT, data, sizeof data, *store_));
  Reopen();
  ASSERT_TRUE(GetProfileBinaryByString(IDS_PROFILE_ZOOM_WND_RECT, buffer.data(), 3, *store_));
  EXPECT_EQ(buffer, (std::array<uint8_t, 4>{1, 0, 0xFF, 9}));

  std::array<uint8_t, 8> large{};
  large.fill(9);
  ASSERT_TRUE(GetProfileBinaryByString(IDS_PROFILE_ZOOM_WND_RECT, large.data(), 8, *store_));
  EXPECT_EQ(large, (std::array<uint8_t, 8>{1, 0, 0xFF, 0x80, 7, 9, 9, 9}));
  EXPECT_FALSE(WriteProfileBinaryByString(kMissingString, data, sizeof data, *store_));
}

TEST_F(ProfileSpecTest, RectanglesAreFourLittleEndianShorts) {
  CRect rect;
  EXPECT_FALSE(GetProfileRectByString(IDS_PROFILE_WINDOW_RECT, rect, *store_));

  ASSERT_TRUE(
      WriteProfileRectByString(IDS_PROFILE_WINDOW_RECT, CRect(-10, 20, 1300, 70000), *store_));
  EXPECT_EQ(store_->GetProfileBinary("Settings", "WindowRect"),
            (std::vector<uint8_t>{0xF6, 0xFF, 20, 0, 0x14, 0x05, 0x70, 0x11}));
  Reopen();
  ASSERT_TRUE(GetProfileRectByString(IDS_PROFILE_WINDOW_RECT, rect, *store_));
  EXPECT_EQ(rect, CRect(-10, 20, 1300, 70000 - 65536));  // 16 bits, sign-extended
}

TEST_F(ProfileSpecTest, RectangleOfTheWrongLengthReadsAsMissing) {
  for (size_t length : {0, 7, 9}) {
    ASSERT_TRUE(
        store_->WriteProfileBinary("Settings", "ZoomWndRect", std::vector<uint8_t>(length, 1)));
    CRect rect(1, 2, 3, 4);
    EXPECT_FALSE(GetProfileRectByString(IDS_PROFILE_ZOOM_WND_RECT, rect, *store_)) << length;
    EXPECT_EQ(rect, CRect(1, 2, 3, 4));
  }
  ASSERT_TRUE(store_->WriteProfileString("Settings", "ZoomWndRect", "1 2 3 4"));
  CRect rect;
  EXPECT_FALSE(GetProfileRectByString(IDS_PROFILE_ZOOM_WND_RECT, rect, *store_));
}

}  // namespace
