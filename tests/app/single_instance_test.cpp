#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

using nv::CSingleInstance;
using Role = CSingleInstance::Role;

TEST(SingleInstance, QuotesAroundAHandedOverPathAreRemoved) {
  struct Case {
    const char* given;
    const char* path;
  };
  const Case cases[] = {
      {"\"/music/a b.vaz\"", "/music/a b.vaz"},
      {"/music/a.vaz", "/music/a.vaz"},
      {"\"/music/a.vaz", "/music/a.vaz"},
      {"/music/a.vaz\"", "/music/a.vaz"},
      {"\"a\"", "a"},
      {"\"\"", "\""},  // one character left: the quote stays
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(nv::StripCommandLineQuotes(c.given), c.path) << c.given;
}

class SingleInstanceTest : public nv::test::ScratchDirTest {
 protected:
  // Short names: a socket path must fit in about a hundred bytes.
  SingleInstanceTest() : ScratchDirTest("si") { nv::test::QtApp(); }
};

// A later start hands its command line to the first.
TEST_F(SingleInstanceTest, HandOver) {
  CSingleInstance first("NotevanderClass", dir_);
  std::vector<std::string> received;
  first.SetReceiver([&](const std::string& commandLine) { received.push_back(commandLine); });
  ASSERT_EQ(first.Claim("/first.vaz"), Role::kFirst);

  // Later starts run on other threads while this one answers.
  for (const std::string& commandLine : {std::string("/music/later score.vaz"), std::string()}) {
    auto later = std::async(std::launch::async, [&] {
      CSingleInstance second("NotevanderClass", dir_);
      return second.Claim(commandLine);
    });
    const size_t before = received.size();
    ASSERT_TRUE(nv::test::ProcessEventsUntil([&] {
      return received.size() > before &&
             later.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(later.get(), Role::kHandedOver);
    EXPECT_EQ(received.back(), commandLine);
  }
}

// A stale socket is replaced; an unreachable first start means running alone.
TEST_F(SingleInstanceTest, Stale) {
  {
    // A socket file left by a program that crashed.
    std::ofstream(dir_ / "NotevanderClass") << "stale";
    CSingleInstance first("NotevanderClass", dir_);
    EXPECT_EQ(first.Claim({}), Role::kFirst);
    std::string received = "none";
    first.SetReceiver([&](const std::string& commandLine) { received = commandLine; });
    auto later = std::async(std::launch::async, [&] {
      return CSingleInstance("NotevanderClass", dir_).Claim("/b.vaz");
    });
    ASSERT_TRUE(nv::test::ProcessEventsUntil([&] { return received == "/b.vaz"; }));
    EXPECT_EQ(later.get(), Role::kHandedOver);
  }
  // The lock is gone with its holder: the next start is first again.
  CSingleInstance again("NotevanderClass", dir_);
  EXPECT_EQ(again.Claim({}), Role::kFirst);
  // A first start whose socket cannot be reached (it is still starting).
  std::filesystem::remove(dir_ / "NotevanderClass");
  auto later = std::async(std::launch::async, [&] {
    CSingleInstance second("NotevanderClass", dir_);
    return second.Claim("/a.vaz", 200);
  });
  EXPECT_EQ(later.get(), Role::kSeparate);
  // Without a private folder there is nowhere to meet.
  nv::test::ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  nv::test::ScopedEnv tmp("TMPDIR", (dir_ / "missing").string());
  CSingleInstance noFolder("NotevanderClass");
  EXPECT_EQ(noFolder.Claim({}), Role::kSeparate);
}

}  // namespace
