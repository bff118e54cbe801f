/*
 * Covers a bounded list of paths, newest first, and its storage as File1, File2 and so on in a
 * profile section. Plain adding is checked in memory, then saving and loading through a store.
 * Last, the file is rewritten behind the list's back, to show that adding or removing with a save
 * starts from what the file holds at that moment.
 */
#include "platform/recent_file_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/profile_store.h"
#include "support/test_support.h"

namespace {

using Entries = std::vector<std::string>;

class RecentFileListTest : public nv::test::ScratchDirTest {
 protected:
  RecentFileListTest() : ScratchDirTest("recent_file_list") {}
  nv::CProfileStore store_{dir_ / "Notevander.conf"};
};

TEST_F(RecentFileListTest, NewestFirstWithoutDuplicatesAndAtMostFour) {
  struct Case {
    const char* name;
    Entries start;
    std::string added;
    Entries expected;
  };
  const Case cases[] = {
      {"into an empty list", {}, "/a.vaz", {"/a.vaz"}},
      {"goes first", {"/a.vaz", "/b.vaz"}, "/c.vaz", {"/c.vaz", "/a.vaz", "/b.vaz"}},
      {"an entry moves up",
       {"/a.vaz", "/b.vaz", "/c.vaz"},
       "/c.vaz",
       {"/c.vaz", "/a.vaz", "/b.vaz"}},
      {"the oldest drops out", {"/a", "/b", "/c", "/d"}, "/e", {"/e", "/a", "/b", "/c"}},
      // Paths are case-sensitive here.
      {"case counts", {"/A.vaz"}, "/a.vaz", {"/a.vaz", "/A.vaz"}},
      {"an empty path is ignored", {"/a"}, "", {"/a"}},
  };
  for (const Case& c : cases) {
    nv::CRecentFileList list("Recent File List", 4);
    // Add puts a path in front, so the starting list is added from its end: for /a.vaz, /b.vaz the
    // calls are /b.vaz, then /a.vaz.
    for (auto it = c.start.rbegin(); it != c.start.rend(); ++it) list.Add(*it);
    list.Add(c.added);
    EXPECT_EQ(list.GetEntries(), c.expected) << c.name;
  }
}

TEST_F(RecentFileListTest, KeepsItsEntriesInTheProfile) {
  nv::CRecentFileList list("Recent File List", 4);
  list.Add("/b.vaz");
  list.Add("/a b.mid");
  ASSERT_TRUE(list.Save(store_));
  EXPECT_EQ(store_.GetProfileString("Recent File List", "File1", ""), "/a b.mid");
  EXPECT_EQ(store_.GetProfileString("Recent File List", "File2", ""), "/b.vaz");

  list.Remove(0);
  list.Remove(7);  // out of range: nothing
  ASSERT_TRUE(list.Save(store_));
  // The second save holds one entry fewer than the first, and the old File2 must not come back as
  // a second entry.
  nv::CRecentFileList again("Recent File List", 4);
  again.Load(store_);
  EXPECT_EQ(again.GetEntries(), Entries{"/b.vaz"});
}

// Two programs at once: the files each opens join the one stored list, in
// the order they were opened, and a file one of them drops goes for both.
TEST_F(RecentFileListTest, TwoProgramsKeepOneListBetweenThem) {
  nv::CRecentFileList mine("Recent File List", 4);
  mine.Load(store_);
  ASSERT_TRUE(mine.AddAndSave(store_, "/a.vaz"));
  // The other program writes the file itself, as its own store does.
  std::ofstream(dir_ / "Notevander.conf") << "[Recent%20File%20List]\n"
                                             "File1=/theirs.mid\nFile2=/a.vaz\nFile3=\nFile4=\n";
  // The list in memory knows only /a.vaz here. It must take in /theirs.mid from the file before
  // putting /b.vaz in front, or the save would wipe out the other program's entry.
  ASSERT_TRUE(mine.AddAndSave(store_, "/b.vaz"));
  const Entries all = {"/b.vaz", "/theirs.mid", "/a.vaz"};
  EXPECT_EQ(mine.GetEntries(), all);
  nv::CRecentFileList stored("Recent File List", 4);
  // A new store on the same path shows what was really written, whatever store_ holds.
  stored.Load(nv::CProfileStore(dir_ / "Notevander.conf"));
  EXPECT_EQ(stored.GetEntries(), all);

  std::ofstream(dir_ / "Notevander.conf")
      << "[Recent%20File%20List]\n"
         "File1=/later.vaz\nFile2=/b.vaz\nFile3=/theirs.mid\nFile4=/a.vaz\n";
  // The entry is named by path because positions shift between programs: /theirs.mid is second in
  // this list but third in the file.
  ASSERT_TRUE(mine.RemoveAndSave(store_, "/theirs.mid"));
  EXPECT_EQ(mine.GetEntries(), (Entries{"/later.vaz", "/b.vaz", "/a.vaz"}));
}

}  // namespace
