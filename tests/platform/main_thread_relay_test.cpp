/*
 * Exercises CMainThreadRelay::Call, which hands a function to the main thread and blocks the
 * calling worker until a result or the fallback is there. The object given to SetTarget stands for
 * the main window and is shared by all callers. A worker's request runs while the main thread
 * processes events, so tests that expect an answer pump events, and those that expect the fallback
 * do not.
 */
#include "platform/main_thread_relay.h"

#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <future>
#include <thread>

#include "support/qt_app.h"

namespace {

using nv::CMainThreadRelay;
using nv::test::ProcessEventsUntil;

class RelayTest : public ::testing::Test {
 protected:
  RelayTest() { nv::test::QtApp(); }
  // The target outlives a single test, so it is cleared here lest the next one start with it.
  ~RelayTest() override { CMainThreadRelay::SetTarget(nullptr); }
};

TEST_F(RelayTest, AWorkerGetsTheAnswerOfTheMainThread) {
  QObject mainWindow;
  CMainThreadRelay::SetTarget(&mainWindow);
  const std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<bool> ranOnMain{false};
  auto answer = std::async(std::launch::async, [&] {
    return CMainThreadRelay::Call([&] {
      ranOnMain = std::this_thread::get_id() == mainThread;
      return 42;
    });
  });
  // Calling answer.get() without pumping events first would deadlock: the worker waits for this
  // thread, and this thread for the worker.
  ASSERT_TRUE(ProcessEventsUntil(
      [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(answer.get(), 42);
  EXPECT_TRUE(ranOnMain);
  // On the main thread itself the request runs at once.
  EXPECT_EQ(CMainThreadRelay::Call([] { return 7; }), 7);
}

TEST_F(RelayTest, WithoutAMainWindowTheFallbackComesAtOnce) {
  bool ran = false;
  auto answer = std::async(std::launch::async, [&] {
    return CMainThreadRelay::Call([&] { return ran = true, 1; }, -5);
  });
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(answer.get(), -5);
  EXPECT_FALSE(ran);
}

TEST_F(RelayTest, AWorkerWaitingForAWindowThatGoesAwayReturns) {
  auto* mainWindow = new QObject;
  CMainThreadRelay::SetTarget(mainWindow);
  std::atomic<bool> asked{false};
  auto answer = std::async(std::launch::async, [&] {
    asked = true;
    return CMainThreadRelay::Call([] { return 1; }, 0);
  });
  while (!asked) std::this_thread::yield();
  // asked is set before Call, so the pause gives the request time to arrive. A worker that is
  // later still finds no target and gets the same 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the request is queued
  delete mainWindow;  // before the main thread looked at its queue
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(answer.get(), 0);
  EXPECT_FALSE(CMainThreadRelay::HasTarget());
}

TEST_F(RelayTest, RequestsOfSeveralWorkersAreAnsweredOneAtATime) {
  QObject mainWindow;
  CMainThreadRelay::SetTarget(&mainWindow);
  // Plain ints suffice, since the requests change them on the main thread alone.
  int active = 0;
  int mostActive = 0;
  auto ask = [&](int value) {
    return CMainThreadRelay::Call([&, value] {
      // Were the second request started inside the nested event loop below, active would reach 2
      // before the first one left.
      mostActive = std::max(mostActive, ++active);
      // A modal dialog runs a nested loop, in which the other requests arrive.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      --active;
      return value;
    });
  };
  auto first = std::async(std::launch::async, ask, 1);
  auto second = std::async(std::launch::async, ask, 2);
  auto ready = [](std::future<int>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  ASSERT_TRUE(ProcessEventsUntil([&] { return ready(first) && ready(second); }));
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(second.get(), 2);
  EXPECT_EQ(mostActive, 1);
}

}  // namespace
