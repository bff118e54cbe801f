#include "platform/recent_file_list.h"

#include <gtest/gtest.h>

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
  nv::CRecentFileList again("Recent File List", 4);
  again.Load(store_);
  EXPECT_EQ(again.GetEntries(), Entries{"/b.vaz"});
}

}  // namespace
