#pragma once
// Small bilevel pages drawn pixel by pixel for the recognition tests: rows
// bottom-up and padded to 4 bytes, set bits paper, as a page reaches
// recognition; with a run image of their own, or through an engine.
#include <cstdint>
#include <vector>

#include "recognition/control/recog_engine.h"
#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

namespace nv::test {

// Clears (ink) or sets (paper) the pixels of [l, r) x [t, b).
inline void FillBilevel(std::vector<uint8_t>& bits, const TPageBitmapInfo& info, int l, int t,
                        int r, int b, bool black = true) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      uint8_t& byte = bits[static_cast<size_t>(info.height - 1 - y) * info.bytesPerRow +
                           static_cast<size_t>(x >> 3)];
      const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
      byte = black ? static_cast<uint8_t>(byte & ~mask) : static_cast<uint8_t>(byte | mask);
    }
}

// A stave of level lines `gap` apart from `top`, sampled evenly from x0 to
// x1; `lineInk` is its staff-line weight.
inline TStaveRecord LevelStave(int samples, int x0, int x1, int top, int gap, int lineInk) {
  TStaveRecord stave;
  stave.sampleCount = samples;
  stave.lineInk = lineInk;
  stave.lineGap = gap;
  stave.left = x0;
  stave.right = x1;
  for (int k = 0; k < samples; ++k) {
    stave.samples[k].x = x0 + k * (x1 - x0) / (samples - 1);
    for (int line = 0; line < recognition::kStaffLines; ++line)
      stave.samples[k].y[line] = top + gap * line;
  }
  return stave;
}

// A white page with its own run image.
struct TBilevelTestPage {
  TPageBitmapInfo info;
  std::vector<uint8_t> bits;
  int16_t dpi = 300, sixth = 50, unit = 4;
  CRunImage image{&info, &dpi, &sixth, &unit};

  TBilevelTestPage(int width, int height) {
    info.width = static_cast<uint16_t>(width);
    info.height = static_cast<uint16_t>(height);
    info.bytesPerRow = static_cast<uint16_t>(((width + 31) / 8) & ~3);
    info.imageBytes = static_cast<uint32_t>(height) * info.bytesPerRow;
    bits.assign(info.imageBytes, 0xff);
  }
  uint8_t* Row(int y) {
    return bits.data() + static_cast<size_t>(info.height - 1 - y) * info.bytesPerRow;
  }
  bool Black(int x, int y) { return ((Row(y)[x >> 3] >> (7 - (x & 7))) & 1) == 0; }
  void Fill(int l, int t, int r, int b, bool black = true) {
    FillBilevel(bits, info, l, t, r, b, black);
  }
  int BlackIn(int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += Black(x, y) ? 1 : 0;
    return n;
  }
  // The stave's lines drawn `thickness` rows thick from its measured rows,
  // across its extent.
  void DrawStave(const TStaveRecord& stave, int thickness) {
    for (int line = 0; line < recognition::kStaffLines; ++line)
      Fill(stave.left, stave.First().y[line], stave.right, stave.First().y[line] + thickness);
  }
  // Rows of '#' (ink) and other characters (paper), the first at (left, top).
  void DrawArt(const char* const* rows, size_t count, int left, int top) {
    for (size_t r = 0; r < count; ++r)
      for (int x = 0; rows[r][x] != 0; ++x)
        if (rows[r][x] == '#') {
          const int y = top + static_cast<int>(r);
          Fill(left + x, y, left + x + 1, y + 1);
        }
  }
  bool Encode() { return image.EncodeRuns(info, bits.data()); }
};

// A white 300-dpi page read through an engine of its own.
struct TEngineTestPage {
  CRecogEngine engine;
  std::vector<uint8_t> bits;

  TEngineTestPage(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biWidth = width;
    header.biHeight = height;
    header.biBitCount = 1;
    header.biXPelsPerMeter = 11811;
    engine.SetPageGeometry(header);
    bits.assign(engine.PageBitmap().imageBytes, 0xff);
  }
  void Fill(int l, int t, int r, int b) { FillBilevel(bits, engine.PageBitmap(), l, t, r, b); }
  bool Encode() { return engine.RunImage().EncodeRuns(engine.PageBitmap(), bits.data()); }
};

}  // namespace nv::test
