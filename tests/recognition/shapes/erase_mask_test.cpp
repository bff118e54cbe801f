// The erase mask against a page drawn pixel by pixel: what it whitens, the
// staff-line pieces it keeps or draws again, and the run image it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"
#include "recognition/shapes/bilevel_test_page.h"
#include "recognition/shapes/loc_erase_mask.h"

namespace nv {
namespace {

using namespace recognition;

// A white page with one level stave whose lines are `thickness` rows thick
// from y = 40 every 12 rows, drawn across the page.
struct TMaskPage : test::TBilevelTestPage {
  static constexpr int kWidth = 203, kHeight = 120, kTop = 40, kGap = 12;
  TStaveTable table;

  explicit TMaskPage(int samples = 2, int thickness = 2) : TBilevelTestPage(kWidth, kHeight) {
    table.count = 1;
    // m = S / 10 = thickness / 2
    table.records[0] = test::LevelStave(samples, 0, kWidth - 3, kTop, kGap, 5 * thickness);
    for (int line = 0; line < kStaffLines; ++line)
      Fill(0, kTop + kGap * line, kWidth, kTop + kGap * line + thickness);
  }
};

TEST(EraseMask, PiecesFollowEachLineBetweenSamples) {
  struct Case {
    int samples, n, expectedPerLine, expectedStep;
  };
  // 200 columns between the outer samples: two samples cut into 8 pieces
  // of 25 columns, three into 2 x 8 of 12 or 13.
  const Case cases[] = {{2, 3, 8, 23}, {3, 3, 16, 10}, {2, 0, 1, 198}, {2, 1, 2, 98}};
  for (const Case& c : cases) {
    TMaskPage page(c.samples);
    CLocEraseMask mask(page.image);
    mask.Begin(page.bits, page.info, page.table, c.n);
    EXPECT_EQ(mask.Pieces().size(), static_cast<size_t>(5 * c.expectedPerLine))
        << c.samples << " " << c.n;
    EXPECT_EQ(mask.Step(), c.expectedStep) << c.samples << " " << c.n;
    // Each piece spans its line's course thickened by m = 1 on both sides,
    // and the pieces of a line join end to end.
    const CRect& first = mask.Pieces()[0];
    EXPECT_EQ(first.top, TMaskPage::kTop - 1);
    EXPECT_EQ(first.bottom, TMaskPage::kTop + 1);
    EXPECT_EQ(mask.Pieces()[static_cast<size_t>(c.expectedPerLine - 1)].right, 200);
    for (int q = 1; q < c.expectedPerLine; ++q)
      EXPECT_EQ(mask.Pieces()[static_cast<size_t>(q)].left,
                mask.Pieces()[static_cast<size_t>(q - 1)].right);
  }
}

TEST(EraseMask, ANoteOnALineGoesAndTheLineIsDrawnAgain) {
  TMaskPage page;
  const int line = TMaskPage::kTop + 2 * TMaskPage::kGap;
  page.Fill(90, line - 5, 106, line + 6, true);
  const std::vector<uint8_t> before = page.bits;
  CLocEraseMask mask(page.image);
  mask.Begin(page.bits, page.info, page.table, 3);
  const std::vector<uint8_t> saved = mask.CopyBitmap();
  EXPECT_EQ(saved, before);
  mask.SetUnprotected(1);
  mask.AddRect(CRect(88, line - 6, 108, line + 7));
  mask.EraseAll();
  ASSERT_TRUE(mask.ReencodeRuns());
  for (int x = 88; x < 108; ++x) {
    // The line's two rows and m = 1 above and below, black; the rest of
    // the head white.
    for (int y = line - 6; y < line + 7; ++y)
      EXPECT_EQ(page.Black(x, y), y >= line - 1 && y <= line + 1) << x << "," << y;
  }
  // Every line is drawn again along its course, m rows thicker, and
  // nothing else changed outside the rectangle.
  EXPECT_EQ(page.BlackIn(0, 0, 88, TMaskPage::kHeight), 5 * 3 * 88);
  // The run image describes the erased page.
  const TRunLine row = page.image.GetRowRecord(line - 4);
  ASSERT_TRUE(row);
  EXPECT_EQ(row.BlackCount(), 0);
  EXPECT_EQ(page.image.GetRowRecord(line - 1).BlackCount(),
            200);  // the pieces end at the last sample
}

TEST(EraseMask, EmptyRectanglesAndSpansOffThePageChangeNothing) {
  TMaskPage page;
  page.Fill(20, 10, 60, 30, true);
  const std::vector<uint8_t> before = page.bits;
  CLocEraseMask mask(page.image);
  mask.Begin(page.bits, page.info, page.table, 3);
  mask.SetUnprotected(1);
  for (const CRect& r :
       {CRect(30, 10, 30, 30), CRect(40, 10, 30, 30), CRect(20, 30, 60, 10), CRect(-50, 10, -5, 30),
        CRect(TMaskPage::kWidth, 10, TMaskPage::kWidth + 9, 30), CRect(20, -20, 60, 0),
        CRect(20, TMaskPage::kHeight, 60, TMaskPage::kHeight + 5)})
    mask.AddRect(r);
  EXPECT_EQ(page.bits, before);
  // Nothing before Begin either.
  CLocEraseMask idle(page.image);
  idle.AddRect(CRect(20, 10, 60, 30));
  EXPECT_EQ(page.bits, before);
}

// Whitening works on whole bytes between a partial first and last byte:
// every span must whiten exactly its pixels.
TEST(EraseMask, SpansWhitenExactlyTheirPixels) {
  const std::pair<int, int> spans[] = {{0, 1},  {3, 5},   {7, 8},   {7, 9},  {8, 16},
                                       {5, 27}, {9, 200}, {0, 203}, {-4, 3}, {198, 260}};
  for (const auto& [x0, x1] : spans) {
    TMaskPage page;
    page.Fill(0, 5, TMaskPage::kWidth, 6, true);
    CLocEraseMask mask(page.image);
    mask.Begin(page.bits, page.info, page.table, 3);
    mask.AddSpan(5, x0, x1);
    for (int x = 0; x < TMaskPage::kWidth; ++x)
      EXPECT_EQ(page.Black(x, 5), x < x0 || x >= x1) << x0 << "-" << x1 << " at " << x;
    EXPECT_EQ(page.BlackIn(0, 4, TMaskPage::kWidth, 5) + page.BlackIn(0, 6, TMaskPage::kWidth, 7),
              0);
  }
}

TEST(EraseMask, ProtectedPiecesStayOutOfSpans) {
  TMaskPage page;
  const int line = TMaskPage::kTop;
  CLocEraseMask mask(page.image);
  mask.Begin(page.bits, page.info, page.table, 3);
  // A span starting inside the first piece (columns 0..25) begins right of
  // it; with the whole line protected nothing of it goes.
  mask.AddSpan(line, 10, 60);
  EXPECT_EQ(page.BlackIn(0, line, TMaskPage::kWidth, line + 1), TMaskPage::kWidth);
  // Below the last line the pieces do not reach: the span goes whole.
  page.Fill(0, 100, 60, 101, true);
  mask.AddSpan(100, 10, 60);
  EXPECT_EQ(page.BlackIn(0, 100, 60, 101), 10);
  // Unprotected, the line is cut.
  mask.SetUnprotected(1);
  mask.AddSpan(line, 10, 60);
  EXPECT_EQ(page.BlackIn(0, line, TMaskPage::kWidth, line + 1), TMaskPage::kWidth - 50);
}

TEST(EraseMask, SlopedBandsWhitenTheirQuadrilateral) {
  struct Case {
    int xA, topA, bottomA, xB, topB, bottomB;
  };
  // A falling, a rising and a level band.
  const Case cases[] = {
      {20, 10, 16, 60, 30, 36}, {20, 30, 36, 60, 10, 16}, {20, 12, 18, 60, 12, 18}};
  for (const Case& c : cases) {
    TMaskPage page;
    page.Fill(0, 0, TMaskPage::kWidth, 38, true);
    CLocEraseMask mask(page.image);
    mask.Begin(page.bits, page.info, page.table, 3);
    mask.SetUnprotected(1);
    mask.AddSlopedBand(c.xA, c.topA, c.bottomA, c.xB, c.topB, c.bottomB);
    const auto edge = [&c](int x, int a, int b) {
      return a + (b - a) * (x - c.xA) / (c.xB - c.xA);
    };
    for (int x = 0; x < TMaskPage::kWidth; ++x)
      for (int y = 0; y < 38; ++y) {
        const bool inside = x >= c.xA && x < c.xB && y >= edge(x, c.topA, c.topB) &&
                            y < edge(x, c.bottomA, c.bottomB);
        // The integer crossings may differ from the exact edges by a
        // column; well inside and well outside must hold.
        const bool deepInside = inside && y >= edge(x, c.topA, c.topB) + 1 &&
                                y < edge(x, c.bottomA, c.bottomB) - 1 && x > c.xA + 2 &&
                                x < c.xB - 3;
        const bool farOutside = x < c.xA || x >= c.xB || y < edge(x, c.topA, c.topB) - 2 ||
                                y >= edge(x, c.bottomA, c.bottomB) + 2;
        if (deepInside) EXPECT_FALSE(page.Black(x, y)) << x << "," << y;
        if (farOutside) EXPECT_TRUE(page.Black(x, y)) << x << "," << y;
      }
  }
}

TEST(EraseMask, SwappingExchangesThePixelsWorkedOn) {
  TMaskPage page;
  CLocEraseMask mask(page.image);
  mask.Begin(page.bits, page.info, page.table, 3);
  std::vector<uint8_t> saved = mask.CopyBitmap();
  mask.SetUnprotected(1);
  mask.AddRect(CRect(0, 0, TMaskPage::kWidth, TMaskPage::kHeight));
  const std::vector<uint8_t> erased = page.bits;
  mask.SwapBitmap(saved);
  EXPECT_EQ(saved, erased);
  EXPECT_EQ(page.BlackIn(0, 0, TMaskPage::kWidth, TMaskPage::kHeight), 5 * 2 * TMaskPage::kWidth);
  mask.SwapBitmap(saved);
  EXPECT_EQ(page.bits, erased);
}

}  // namespace
}  // namespace nv
