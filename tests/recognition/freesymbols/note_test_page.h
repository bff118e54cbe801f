#pragma once
// A small drawn page for the note recognition tests: one stave of five
// 3-pixel lines whose record is known, anything else drawn on it, and the
// page encoded into an engine whose localiser holds the stave's store with
// its parameters set up (black heads about 22 pixels wide at a line gap of
// 20).
#include <memory>

#include "imaging/image.h"
#include "imaging/image_ops.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/recognition_test_support.h"
#include "recognition/staffsigns/loc_stem_store.h"
#include "support/staff_page.h"

namespace nv::test {

struct TNoteTestPage {
  static constexpr int kGap = 20;
  static constexpr int kTop = 300;  // top staff line
  static constexpr int kLeft = 100;
  static constexpr int kRight = 1100;

  TImagePtr ink;
  TImagePtr encoded;
  std::unique_ptr<CRecogEngine> engine = std::make_unique<CRecogEngine>();
  TStaveRecord stave;

  explicit TNoteTestPage(int width = 1200, int height = 800) {
    ink = BlankPage(width, height);
    DrawStaff(ink.get(), kLeft, kTop, kRight, kGap);
    stave.lineGap = kGap;
    stave.lineInk = 15;
    stave.left = kLeft;
    stave.right = kRight;
    stave.sampleCount = 3;
    for (int s = 0; s < 3; ++s) {
      stave.samples[s].x = kLeft + s * (kRight - kLeft) / 2;
      for (int line = 0; line < 5; ++line) stave.samples[s].y[line] = LineY(line);
    }
  }
  // The middle row of staff line `line` (0 the top line).
  static int LineY(int line) { return kTop + line * kGap + 1; }
  // The centre row of staff position `code` (128 the bottom line).
  static int PositionY(int code) { return LineY(4) - (code - 128) * kGap / 2; }

  // Encodes the page and sets the stave up in the localiser.
  CLocStemStore& Encode() {
    encoded.reset(AllocImage());
    CopyImage(encoded.get(), ink.get());
    Invert(encoded.get());
    BITMAPINFOHEADER header = *GetImageHeader(encoded.get());
    header.biXPelsPerMeter = PelsPerMetreFor(300);
    engine->SetPageGeometry(header);
    engine->RunImage().EncodeRuns(engine->PageBitmap(), GetImageBits(encoded.get()));
    CLocPageLocalizer& localizer = engine->PageLocalizer();
    localizer.Reset();
    CLocStemStore& store = localizer.GetStave(0);
    const int h = 4 * kGap;
    store.Params().Init(&stave, &engine->PageBitmap(), (h + 2) / 4 + (h + 16) / 32,
                        (h + 2) / 4 + (h + 8) / 16, false);
    store.Params().AttachWorkBuffers(
        localizer.WorkBuffers(GetImageWidth(ink.get()), GetImageHeight(ink.get())));
    return store;
  }
  void Box(int left, int top, int right, int bottom) {
    FillImageRect(ink.get(), left, top, right - left, bottom - top, 1);
  }
  // Rows of '#' (ink) and other characters (paper), the first at (left, top).
  void DrawArt(const char* const* rows, size_t count, int left, int top) {
    for (size_t r = 0; r < count; ++r)
      for (int x = 0; rows[r][x] != 0; ++x)
        if (rows[r][x] == '#')
          FillImageRect(ink.get(), left + x, top + static_cast<int>(r), 1, 1, 1);
  }
  // A filled head centred at (cx, cy), about 22 x 18 pixels.
  void FilledHead(int cx, int cy) { FillEllipse(ink.get(), cx, cy, 11, 9); }
  // A hollow head as engraved: its hole a narrow ellipse rising to the
  // right.
  void HollowHead(int cx, int cy) { FillHollowHead(ink.get(), cx, cy, 9, 4.5); }
  void Stem(int x, int top, int bottom) { Box(x, top, x + 3, bottom); }
};

}  // namespace nv::test
