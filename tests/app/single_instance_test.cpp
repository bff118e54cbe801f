#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>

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
  SingleInstanceTest() : ScratchDirTest("si") { nv::test::QtApp(); }
};

// A later start hands its command line to the first, whatever the length of
// the session folder's path (a socket's own path must fit in 107 bytes).
TEST_F(SingleInstanceTest, HandOver) {
  const std::filesystem::path longFolder =
      dir_ / ("a-session-folder-whose-path-is-longer-than-any-socket-address-may-be-" +
              std::string(60, 'x'));
  ASSERT_GT(longFolder.native().size(), 107u);
  for (const std::filesystem::path& folder : {dir_, longFolder}) {
    SCOPED_TRACE(folder.string());
    std::filesystem::create_directories(folder);
    CSingleInstance first("NotevanderClass", folder);
    std::vector<std::string> received;
    first.SetReceiver([&](const std::string& commandLine) { received.push_back(commandLine); });
    ASSERT_EQ(first.Claim("/first.vaz"), Role::kFirst);
    EXPECT_LE(first.GetSocketPath().native().size(), 107u);

    // Later starts run on other threads while this one answers.
    for (const std::string& commandLine : {std::string("/music/later score.vaz"), std::string()}) {
      auto later = std::async(std::launch::async, [&] {
        CSingleInstance second("NotevanderClass", folder);
        return second.Claim(commandLine);
      });
      const size_t before = received.size();
      ASSERT_TRUE(nv::test::ProcessEventsUntil(
          [&] {
            return received.size() > before &&
                   later.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
          },
          60000));
      EXPECT_EQ(later.get(), Role::kHandedOver);
      EXPECT_EQ(received.back(), commandLine);
    }
  }
}

// Two starts at once: the later one finds the lock taken before the first
// listens, and waits for it instead of running as a second program.
TEST_F(SingleInstanceTest, ALaterStartWaitsForTheFirstToListen) {
  CSingleInstance first("NotevanderClass", dir_);
  std::string received;
  first.SetReceiver([&](const std::string& commandLine) { received = commandLine; });
  ASSERT_EQ(first.Claim({}), Role::kFirst);
  // Out of reach, as if it had not begun to listen yet.
  const std::filesystem::path socket = first.GetSocketPath();
  const std::filesystem::path away = socket.string() + "-away";
  std::filesystem::rename(socket, away);

  std::promise<void> waiting;
  std::once_flag once;
  auto later = std::async(std::launch::async, [&] {
    CSingleInstance second("NotevanderClass", dir_);
    second.SetWaitObserver([&] { std::call_once(once, [&] { waiting.set_value(); }); });
    return second.Claim("/b.vaz", 60000);
  });
  auto waited = waiting.get_future();
  auto ready = [](auto& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  ASSERT_TRUE(nv::test::ProcessEventsUntil([&] { return ready(waited) || ready(later); }, 60000));
  ASSERT_TRUE(ready(waited)) << "the later start gave up at once";

  std::filesystem::rename(away, socket);
  ASSERT_TRUE(
      nv::test::ProcessEventsUntil([&] { return received == "/b.vaz" && ready(later); }, 60000));
  EXPECT_EQ(later.get(), Role::kHandedOver);
}

// A stale socket is replaced; an unreachable first start means running alone.
TEST_F(SingleInstanceTest, Stale) {
  {
    // A socket file left by a program that crashed.
    CSingleInstance first("NotevanderClass", dir_);
    std::ofstream(first.GetSocketPath()) << "stale";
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
  // A lock holder that never listens (its socket cannot be made): a later
  // start waits its time, then runs on its own.
  std::filesystem::remove(again.GetSocketPath());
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
