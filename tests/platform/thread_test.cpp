/*
 * Runs a small thread class that counts its runs, to check starting, suspended starting, waiting
 * and the exit code.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class CountingThread : public CThread {
 public:
  std::atomic<int> runs{0};
  // Not atomic, unlike the counter, so it is read only after Wait has returned.
  std::thread::id ranOn;

 protected:
  void Run() override {
    ranOn = std::this_thread::get_id();
    ++runs;
  }
};

TEST(Thread, RunsOnAThreadOfItsOwnAndEndsWithZero) {
  CountingThread thread;
  ASSERT_TRUE(thread.Start(false, 256 * 1024));
  EXPECT_FALSE(thread.Start());  // one thread per object
  ASSERT_TRUE(thread.Wait());
  EXPECT_EQ(thread.runs, 1);
  EXPECT_NE(thread.ranOn, std::this_thread::get_id());
  EXPECT_EQ(thread.GetExitCode(), 0);
}

TEST(Thread, ASuspendedStartRunsOnlyAfterResume) {
  CountingThread thread;
  ASSERT_TRUE(thread.Start(true));
  // Gives a thread that wrongly ignored the suspension time to show itself in the counter.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(thread.runs, 0);
  EXPECT_FALSE(thread.IsRunning());
  ASSERT_TRUE(thread.Resume());
  EXPECT_FALSE(thread.Resume());
  ASSERT_TRUE(thread.Wait());
  EXPECT_EQ(thread.runs, 1);
}

TEST(Thread, TheEntryWithoutAnObjectEndsWithOne) {
  EXPECT_EQ(CThread::ThreadProc(nullptr), 1);
  CountingThread thread;
  // Called directly, the entry runs the object's Run without any Start.
  EXPECT_EQ(CThread::ThreadProc(&thread), 0);
  EXPECT_EQ(thread.runs, 1);
}

}  // namespace
