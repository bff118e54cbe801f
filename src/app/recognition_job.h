#pragma once
// The recognition job of a new score document: a title entry, then the page
// images to recognise, with the largest page size among them.
#include <cstdint>
#include <string>
#include <vector>

struct TRecognitionEntry {
  std::string name;  // the title, or the image file
  int page = 0;      // 0 for the title entry
  bool title = false;
};

struct TRecognitionJob {
  std::vector<TRecognitionEntry> entries;
  double largestWidth = 0;   // inches
  double largestHeight = 0;  // inches

  // The work of the progress rows: every entry but the title.
  int TotalUnits() const { return entries.empty() ? 0 : static_cast<int>(entries.size()) - 1; }
  bool HasPages() const;
  // The new document's name: the first entry's name with ".vaz".
  std::string DocumentName() const;
};

// "C:\scans\scan.tif" and "/scans/scan.tif" give "scan".
std::string ScanTitle(const std::string& path);
// The job of a saved scan of `pageCount` pages (none when it has none).
TRecognitionJob ScanRecognitionJob(const std::string& path, int pageCount);
// Resolution in dots per inch from a bitmap's pixels per metre.
int DotsPerInch(int32_t pixelsPerMetre);
// A page raises the largest size unless its resolution is below 100 or above
// 1200 dpi either way (such a size cannot be trusted).
void AddPageBounds(TRecognitionJob& job, int32_t width, int32_t height, int32_t xPixelsPerMetre,
                   int32_t yPixelsPerMetre);
