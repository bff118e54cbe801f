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

namespace {

TEST(ProgressTimes, EstimatesOnceAHundredthIsDone) {
  struct Case {
    int64_t elapsedMs;
    double fraction;
    const char* elapsed;
    const char* total;
    const char* remaining;
  };
  const Case cases[] = {
      {10000, 0.011, "00:00:10", "00:15:09", "00:14:59"},  // 909 s in all
      {10000, 0.01, "00:00:10", "", ""},                   // exactly a hundredth: no estimate
      {0, 0.0, "00:00:00", "", ""},
      {3725000, 0.0, "01:02:05", "", ""},
      {3725999, 0.5, "01:02:05", "02:04:10", "01:02:05"},
      {400000000, 1.0, "111:06:40", "111:06:40", "00:00:00"},  // hours beyond two digits
  };
  for (const Case& c : cases) {
    nv::TProgressTimes times;
    times.Update(c.elapsedMs, c.fraction);
    EXPECT_EQ(times.elapsed, c.elapsed) << c.elapsedMs;
    EXPECT_EQ(times.total, c.total) << c.elapsedMs << " " << c.fraction;
    EXPECT_EQ(times.remaining, c.remaining) << c.elapsedMs << " " << c.fraction;
  }
  // Estimates stay until there is a new one.
  nv::TProgressTimes times;
  times.Update(10000, 0.5);
  times.Update(12000, 0.0);
  EXPECT_EQ(times.elapsed, "00:00:12");
  EXPECT_EQ(times.total, "00:00:20");
}

TEST(ProgressContext, TheShownFractionFollowsTheWorkersReports) {
  CProgressContext context(nullptr, nullptr);
  context.PushRange(4);
  context.Step(1);
  EXPECT_DOUBLE_EQ(context.GetFraction(), 0.25);
  // A reset starts the ranges again; the dialog keeps the last report.
  context.Reset();
  EXPECT_DOUBLE_EQ(context.GetPosition(), 0.0);
  EXPECT_DOUBLE_EQ(context.GetFraction(), 0.25);
  context.Step(0);
  EXPECT_DOUBLE_EQ(context.GetFraction(), 0.0);
}

TEST(MultithreadProgressJob, AddsFinishedUnitsAndTheRowsShares) {
  CMultithreadProgressJob job(2, 4, nullptr, nullptr);
  ASSERT_EQ(job.GetRowCount(), 2);
  EXPECT_EQ(job.GetRow(2), nullptr);
  job.AddUnitsDone();
  job.GetRow(0)->PushRange(2);
  job.GetRow(0)->Step();
  EXPECT_DOUBLE_EQ(job.GetOverallFraction(), 1.0 / 4 + 0.5 / 4);
  job.CancelAll();
  EXPECT_TRUE(job.IsCancelled());
  EXPECT_TRUE(job.GetRow(1)->IsCancelled());
  // A job of no units shows nothing rather than dividing by zero.
  CMultithreadProgressJob empty(1, 0, nullptr, nullptr);
  empty.GetRow(0)->Step();
  EXPECT_DOUBLE_EQ(empty.GetOverallFraction(), 0.0);
}

TEST(MultithreadProgressJob, RunsItsWorkerUnderTheWaiter) {
  int waited = 0;
  CMultithreadProgressJob::SetWaiter([&](CMultithreadProgressJob&) { ++waited; });
  CMultithreadProgressJob job(
      3, 10,
      [](CMultithreadProgressJob& j, void*) {
        j.AddUnitsDone(10);
        return j.GetRowCount();
      },
      nullptr);
  EXPECT_EQ(job.Run(), 3);
  CMultithreadProgressJob::SetWaiter(nullptr);
  EXPECT_EQ(waited, 1);
  EXPECT_TRUE(job.IsDone());
  EXPECT_EQ(job.GetUnitsDone(), 10);
}

}  // namespace
