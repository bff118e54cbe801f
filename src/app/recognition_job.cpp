/*
 * Builds the entries of a recognition job from a scan's path and page count, and gathers the
 * largest page size in inches. The title entry has to come first, because the document name is
 * taken from the front entry.
 */
#include "app/recognition_job.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLowestDpi = 100, kHighestDpi = 1200;

}  // namespace

bool TRecognitionJob::HasPages() const {
  return std::any_of(entries.begin(), entries.end(),
                     [](const TRecognitionEntry& e) { return !e.title; });
}

std::string TRecognitionJob::DocumentName() const {
  return entries.empty() ? std::string() : entries.front().name + ".vaz";
}

std::string ScanTitle(const std::string& path) {
  std::string title = path;
  // Only the last extension goes: "my.scan.tif" becomes "my.scan".
  if (const size_t dot = title.rfind('.'); dot != std::string::npos) title.erase(dot);
  if (const size_t slash = title.find_last_of("\\/"); slash != std::string::npos)
    title.erase(0, slash + 1);
  return title;
}

TRecognitionJob ScanRecognitionJob(const std::string& path, int pageCount) {
  TRecognitionJob job;
  job.entries.push_back({ScanTitle(path), 0, true});
  // Pages count from 1, as 0 belongs to the title; a count of 0 leaves the title alone.
  for (int page = 1; page <= pageCount; ++page) job.entries.push_back({path, page, false});
  return job;
}

int DotsPerInch(int32_t pixelsPerMetre) {
  // 11811 pixels per metre come to 299.9994, and adding a half before truncating gives 300.
  return static_cast<int>(std::trunc(pixelsPerMetre * 0.0254 + 0.5));
}

void AddPageBounds(TRecognitionJob& job, int32_t width, int32_t height, int32_t xPixelsPerMetre,
                   int32_t yPixelsPerMetre) {
  const int x = DotsPerInch(xPixelsPerMetre), y = DotsPerInch(yPixelsPerMetre);
  if (x < kLowestDpi || x > kHighestDpi || y < kLowestDpi || y > kHighestDpi) return;
  // Width and height are raised separately, so they may come from different pages.
  job.largestWidth = std::max(job.largestWidth, static_cast<double>(width) / x);
  job.largestHeight = std::max(job.largestHeight, static_cast<double>(height) / y);
}
