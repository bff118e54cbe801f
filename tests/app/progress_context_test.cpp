#include "app/progress_context.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ProgressContext, NestedRangesFollowTheWorkedExample) {
  CProgressContext context([](CProgressContext&, void*) { return 0; }, nullptr);
  context.PushRange(3);
  context.Step(1);
  EXPECT_DOUBLE_EQ(context.GetPosition(), 1.0 / 3);
  context.PushRange(2);
  context.Step(1);
  EXPECT_DOUBLE_EQ(context.GetPosition(), 0.5);
  context.PopRange();
  EXPECT_DOUBLE_EQ(context.GetPosition(), 1.0 / 3);
  context.Step(1);
  EXPECT_DOUBLE_EQ(context.GetPosition(), 2.0 / 3);
  context.PopRange();
  context.PopRange();  // unbalanced pops are ignored
  context.Reset();
  EXPECT_DOUBLE_EQ(context.GetPosition(), 0.0);
}

TEST(ProgressContext, RunsTheWorkerOnAnotherThreadAndAnswersItsResult) {
  int data = 41;
  std::thread::id workerThread;
  CProgressContext context(
      [&](CProgressContext& c, void* d) {
        workerThread = std::this_thread::get_id();
        c.SetStatusText("Loading");
        return *static_cast<int*>(d) + 1;
      },
      &data);
  int waited = 0;
  CProgressContext::SetWaiter([&](CProgressContext&) { ++waited; });
  EXPECT_EQ(context.Run(), 42);
  CProgressContext::SetWaiter(nullptr);
  EXPECT_EQ(waited, 1);
  EXPECT_TRUE(context.IsDone());
  EXPECT_TRUE(workerThread != std::this_thread::get_id());
  EXPECT_EQ(context.GetStatusText(), "Loading");
}

}  // namespace
