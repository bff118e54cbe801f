/*
 * Checks settings by writing them through one store and reading them through a second one on the
 * same path, so the answers come from the file and not from memory. Other cases start from a file
 * written by hand, or from paths where no file can be made. Reads answer a bad or missing value
 * with the caller's default, while writes answer false and leave their reason in the store.
 */
#include "platform/profile_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

// The store creates the folders of its file: none exists at the start.
class ProfileStoreTest : public nv::test::ScratchDirTest {
 protected:
  ProfileStoreTest() : ScratchDirTest("profile_store", nv::test::ScratchDir::kLeaveAbsent) {}
  // Built from dir_, which the base class has set by the time this member is initialised.
  const fs::path file_ = dir_ / "cfg" / "Notevander.conf";
};

TEST_F(ProfileStoreTest, ValuesPersistAcrossStoresOnTheSameFile) {
  {
    nv::CProfileStore store(file_);
    EXPECT_TRUE(store.WriteProfileInt("Settings", "20c", -7));
    EXPECT_TRUE(store.WriteProfileString("Settings", "WindowRect", "1 2 3 4"));
    // A zero byte, 0xFF and a line break would not survive as plain text in a file of lines, so
    // they show that binary values are encoded.
    EXPECT_TRUE(store.WriteProfileBinary("Settings", "3f0", {0, 1, 0xFF, '\n'}));
  }
  nv::CProfileStore again(file_);
  EXPECT_EQ(again.GetProfileInt("Settings", "20c", 0), -7);
  EXPECT_EQ(again.GetProfileString("Settings", "WindowRect", ""), "1 2 3 4");
  EXPECT_EQ(again.GetProfileBinary("Settings", "3f0"), (std::vector<uint8_t>{0, 1, 0xFF, '\n'}));
  EXPECT_TRUE(again.HasEntry("Settings", "20c"));
  EXPECT_FALSE(again.HasEntry("Other", "20c"));
}

TEST_F(ProfileStoreTest, MissingOrMalformedValuesGiveTheDefault) {
  // An ofstream creates no folders, and the fixture leaves them absent, so they are made first.
  fs::create_directories(file_.parent_path());
  std::ofstream(file_) << "[Settings]\nbad=12abc\nhex=0x10\ntext=hello\n[broken\nnoequals\n";
  nv::CProfileStore store(file_);
  // Digits followed by letters are no number: 12abc gives the default 5, not 12.
  EXPECT_EQ(store.GetProfileInt("Settings", "bad", 5), 5);
  EXPECT_EQ(store.GetProfileInt("Settings", "missing", 9), 9);
  EXPECT_EQ(store.GetProfileInt("Settings", "hex", 0), 16);
  // The entry exists but is not binary data, which is told apart from an empty value.
  EXPECT_EQ(store.GetProfileBinary("Settings", "text"), std::nullopt);
  EXPECT_EQ(store.GetProfileString("Settings", "missing", "dflt"), "dflt");

  nv::CProfileStore absent(dir_ / "nowhere" / "x.conf");
  EXPECT_EQ(absent.GetProfileInt("Settings", "1", 3), 3);
}

// A settings file that cannot be written says why, from the first write on;
// one that can says nothing.
TEST_F(ProfileStoreTest, AWriteThatCannotBeSavedSaysWhy) {
  struct Case {
    const char* name;
    std::function<fs::path()> make;  // the settings file
    std::string reason;              // after the file's name
  };
  const Case cases[] = {
      {"a file that can be written", [&] { return dir_ / "ok" / "Notevander.conf"; }, ""},
      {"a folder in place of the file",
       [&] {
         fs::create_directories(dir_ / "folder" / "Notevander.conf");
         return dir_ / "folder" / "Notevander.conf";
       },
       "\" is not a regular file."},
      {"a file in place of its folder",
       [&] {
         fs::create_directories(dir_);
         std::ofstream(dir_ / "plain") << "x";
         return dir_ / "plain" / "Notevander.conf";
       },
       "\": Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = c.make();
    nv::CProfileStore store(file);
    // Building the store reports nothing, even on a path that cannot be written; only a write
    // does.
    EXPECT_EQ(store.GetSaveFailure(), "");
    EXPECT_EQ(store.WriteProfileInt("Settings", "20c", 1), c.reason.empty());
    EXPECT_EQ(store.WriteProfileInt("Settings", "20d", 2), c.reason.empty());
    // The reason begins with the quote that closes the file's name, so only the opening quote is
    // added here.
    EXPECT_EQ(store.GetSaveFailure(), c.reason.empty() ? "" : "\"" + file.string() + c.reason);
  }
}

}  // namespace
