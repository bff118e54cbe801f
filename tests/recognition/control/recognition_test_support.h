#pragma once
// Pages handed to a recognition engine the way the page driver hands them:
// the paper as set bits, the resolution in the DIB header.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.h"
#include "platform/progress.h"
#include "recognition/control/recog_engine.h"
#include "support/staff_page.h"

namespace nv::test {

// Pixels per metre that the engine reads back as exactly `dpi`.
inline int32_t PelsPerMetreFor(int dpi) {
  return static_cast<int32_t>(std::ceil(dpi / 0.0254023));
}

// A blank page to draw on, ink as set bits.
inline TImagePtr BlankPage(int32_t width = 2480, int32_t height = 3508) {
  return TImagePtr(CreateBilevelImage(height, width));
}

// Sets the engine's geometry from an ink-as-set-bits page and prepares it.
inline bool PreparePage(CRecogEngine& engine, const TImage* inkPage, int dpi = 300) {
  TImagePtr copy(AllocImage());
  CopyImage(copy.get(), inkPage);
  Invert(copy.get());
  BITMAPINFOHEADER header = *GetImageHeader(copy.get());
  header.biXPelsPerMeter = PelsPerMetreFor(dpi);
  engine.SetPageGeometry(header);
  return engine.PreparePage(GetImageBits(copy.get()));
}

// One line per stave, for failure messages.
inline std::string DescribeStaves(const TStaveTable& table) {
  std::string text =
      "staves " + std::to_string(table.count) + ", skew " + std::to_string(table.skew) + "\n";
  for (int s = 0; s < table.count; ++s) {
    const TStaveRecord& r = table.records[s];
    text += "  [" + std::to_string(s) + "] left " + std::to_string(r.left) + " right " +
            std::to_string(r.right) + " gap " + std::to_string(r.lineGap) + " y1 " +
            std::to_string(r.First().y[0]) + ".." + std::to_string(r.Last().y[0]) + " y5 " +
            std::to_string(r.First().y[4]) + " samples " + std::to_string(r.sampleCount) + " sys " +
            std::to_string(r.systemFlags) + " conn " + std::to_string(r.connectionFlags) +
            " split " + std::to_string(r.splitFlags) + "\n";
  }
  return text;
}

// Progress that counts its ranges and steps, and cancels after a number of
// steps when asked to.
class CCountingProgress : public IProgress {
 public:
  void PushRange(int steps) override { ranges.push_back(steps); }
  void Step(int steps) override {
    done += steps;
    if (cancelAfter >= 0 && done >= cancelAfter) cancelled = true;
  }
  void PopRange() override { ++pops; }
  void SetStatusText(const std::string& text) override { status = text; }
  bool IsCancelled() const override { return cancelled; }

  std::vector<int> ranges;
  int done = 0;
  int pops = 0;
  int cancelAfter = -1;
  std::atomic<bool> cancelled{false};
  std::string status;
};

}  // namespace nv::test
