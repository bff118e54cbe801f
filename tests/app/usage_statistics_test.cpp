/*
 * Checks the text of the usage statistics, mainly how seconds become a running time.
 */
#include "app/usage_statistics.h"

#include <gtest/gtest.h>

namespace {

// 3725 seconds are 1 * 3600 + 2 * 60 + 5. Hours are neither padded nor wrapped into days, so
// 360000 gives 100, and a negative time shows as zero.
TEST(UsageStatistics, RunningTimeAsHoursMinutesSeconds) {
  const struct {
    int64_t seconds;
    const char* shown;
  } cases[] = {
      {3725, "1:02:05"}, {0, "0:00:00"}, {59, "0:00:59"}, {360000, "100:00:00"}, {-5, "0:00:00"}};
  for (const auto& c : cases) {
    TUsageStatistics s;
    s.version = "0.1";
    s.starts = 7;
    s.runningSeconds = c.seconds;
    s.recognitions = 3;
    s.midiConversions = 2;
    s.buildDate = "Dec 14 2026";
    const std::string text = FormatUsageStatistics(s);
    EXPECT_NE(text.find(std::string("Total running time:\t") + c.shown + "\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Instance version:\t7\r\n"), std::string::npos);
    EXPECT_NE(text.find("Compilation date:\tDec 14 2026"), std::string::npos);
  }
}

}  // namespace
