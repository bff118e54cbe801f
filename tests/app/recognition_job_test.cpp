#include "app/recognition_job.h"

#include <gtest/gtest.h>

namespace {

TEST(RecognitionJob, ScanOfFourPages) {
  const TRecognitionJob job = ScanRecognitionJob("/home/me/scans/scan.tif", 4);
  ASSERT_EQ(job.entries.size(), 5u);
  EXPECT_TRUE(job.entries[0].title);
  EXPECT_EQ(job.entries[0].name, "scan");
  EXPECT_EQ(job.entries[0].page, 0);
  for (int page = 1; page <= 4; ++page) {
    EXPECT_EQ(job.entries[static_cast<size_t>(page)].name, "/home/me/scans/scan.tif");
    EXPECT_EQ(job.entries[static_cast<size_t>(page)].page, page);
  }
  EXPECT_EQ(job.TotalUnits(), 4);
  EXPECT_TRUE(job.HasPages());
  EXPECT_EQ(job.DocumentName(), "scan.vaz");
  // A file without pages makes a job with nothing to recognise.
  EXPECT_FALSE(ScanRecognitionJob("scan.tif", 0).HasPages());
  EXPECT_EQ(ScanTitle("C:\\scans\\Sonata.v2.tif"), "Sonata.v2");
  EXPECT_EQ(ScanTitle("noextension"), "noextension");
}

TEST(RecognitionJob, PagesOfUntrustedResolutionDoNotSetTheSize) {
  const struct {
    int32_t xPpm, yPpm;
    double width, height;  // largest after the page, inches
  } cases[] = {
      {2835, 2835, 0, 0},                          // 72 dpi
      {11811, 11811, 2550.0 / 300, 3300.0 / 300},  // 300 dpi
      {47245, 11811, 2550.0 / 300, 3300.0 / 300},  // 1200 dpi is still taken... but not above
      {47300, 11811, 2550.0 / 300, 3300.0 / 300},
  };
  EXPECT_EQ(DotsPerInch(2835), 72);
  EXPECT_EQ(DotsPerInch(11811), 300);
  EXPECT_EQ(DotsPerInch(47245), 1200);
  TRecognitionJob job;
  for (const auto& c : cases) {
    AddPageBounds(job, 2550, 3300, c.xPpm, c.yPpm);
    EXPECT_DOUBLE_EQ(job.largestWidth, c.width) << c.xPpm;
    EXPECT_DOUBLE_EQ(job.largestHeight, c.height) << c.xPpm;
  }
}

}  // namespace
