// Page preparation: the page geometry, pages with and without staves, pages
// recognition refuses, and an engine used for one page after another.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "recognition/control/recognition_test_support.h"

namespace nv {
namespace {

// Each case feeds the engine only a header and reads back what it derived. Resolution is pels per
// metre × 0.0254, so 11811 gives 300, and 0 falls back to 300.
TEST(PagePreparation, GeometryFromTheHeader) {
  struct Case {
    int32_t pelsPerMetre;
    int dpi, unit, sixth;
  };
  // The last row pins how fractions are cut: 5039 × 0.0254 = 127.99 gives 128, but 4999 × 0.0254 =
  // 126.97 gives 126, not 127. The sixths are dpi / 6 rounded down (128 / 6 = 21), and the units
  // fit dpi / 64 rounded down, so 126 and 128 lie on either side of a step from 1 to 2.
  const Case cases[] = {{11811, 300, 4, 50},
                        {0, 300, 4, 50},
                        {3780, 96, 1, 16},
                        {5039, 128, 2, 21},
                        {4999, 126, 1, 21}};
  for (const Case& c : cases) {
    CRecogEngine engine;
    BITMAPINFOHEADER header;
    header.biWidth = 70000 + 2481;  // the low 16 bits count
    header.biHeight = 3508;
    header.biXPelsPerMeter = c.pelsPerMetre;
    engine.SetPageGeometry(header);
    EXPECT_EQ(std::vector<int>({engine.Resolution(), engine.Unit(), engine.Sixth()}),
              std::vector<int>({c.dpi, c.unit, c.sixth}))
        << c.pelsPerMetre;
    const TPageBitmapInfo& page = engine.PageBitmap();
    // 72481 - 65536 leaves a width of 6945. A row is padded to whole 32-bit words: (6945 + 31) / 8
    // = 872 bytes, already a multiple of 4, which makes 3508 × 872 = 3058976 bytes for the image.
    EXPECT_EQ(page.width, (70000 + 2481) & 0xFFFF);
    EXPECT_EQ(page.bytesPerRow, ((page.width + 31) / 8) & ~3);
    EXPECT_EQ(page.imageBytes, 3508u * page.bytesPerRow);
    EXPECT_EQ(page.blackIsZero, 1);
    EXPECT_EQ(engine.PageBitmapLink(), &page);
  }
}

// Success means that the page holds something to work on, not that it has staves: ink of the wrong
// shape still prepares, with an empty stave table. A blank page fails through the return value
// alone, without queueing a message.
TEST(PagePreparation, BlankPagesFailAndPagesWithoutStavesSucceed) {
  struct Case {
    const char* what;
    void (*draw)(TImage*);
    bool prepared;
  };
  const Case cases[] = {
      {"a blank page", [](TImage*) {}, false},
      {"two long lines",
       [](TImage* page) {
         FillImageRect(page, 200, 500, 2000, 3, 1);
         FillImageRect(page, 200, 1500, 2000, 3, 1);
       },
       true},
      {"a black block", [](TImage* page) { FillImageRect(page, 340, 1000, 1800, 100, 1); }, true},
  };
  for (const Case& c : cases) {
    TImagePtr page = test::BlankPage();
    c.draw(page.get());
    CRecogEngine engine;
    EXPECT_EQ(test::PreparePage(engine, page.get()), c.prepared) << c.what;
    // The table exists even after the blank page's failure, so callers tell "no staves" by its
    // count. The assertion stops the test before the next line would dereference null.
    ASSERT_NE(engine.StaveTable(), nullptr) << c.what;
    EXPECT_EQ(engine.StaveTable()->count, 0) << c.what;
    EXPECT_TRUE(engine.TakeMessages().empty()) << c.what;
  }
}

TEST(PagePreparation, PagesBeyondSixteenBitCoordinatesOrUsableResolutionsAreRefused) {
  struct Case {
    int32_t width, height, dpi;
    const char* message;
  };
  // Each row breaks one limit while the other value stays in range: 32001 is one pixel over the
  // longest side, and 5000 dpi is over 4800. A height of 8 keeps the wide page small in memory.
  const Case cases[] = {
      {32001, 8, 300,
       "The page is 32001 x 8 pixels; recognition handles pages of at most 32000 pixels a side."},
      {100, 100, 5000,
       "The page resolution of 5000 dpi cannot be recognised; recognition handles 1 to 4800 dpi."},
  };
  for (const Case& c : cases) {
    TImagePtr page = test::BlankPage(c.width, c.height);
    CRecogEngine engine;
    EXPECT_FALSE(test::PreparePage(engine, page.get(), c.dpi));
    const TRecogMessages messages = engine.TakeMessages();
    // Unlike a blank page, a refused page explains itself in exactly one message; the size is
    // asserted before messages[0] is read.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.message);
    EXPECT_EQ(messages[0].captionId, 24648u);
  }
}

TEST(PagePreparation, PagesOfAnyShapeAndResolutionArePreparedSafely) {
  // Lines, strokes, blocks, staves of any spacing and noise, on pages from
  // one pixel up, at resolutions from 1 dpi up: preparation ends, with or
  // without staves, and every stave found lies on the page (a left end at a
  // stroke lies a unit left of the stroke).
  std::mt19937 random(11);
  // Gives 0 to n - 1, so n must be positive; the page sides start at 1 for that reason. The fixed
  // seed repeats the same pages on every run of a build, but draws made inside one argument list
  // have no fixed order, so another compiler may draw other pages.
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int n = 0; n < 80; ++n) {
    const int width = 1 + below(500), height = 1 + below(500);
    TImagePtr page = test::BlankPage(width, height);
    for (int shapes = below(40); shapes > 0; --shapes) {
      // The start lies on the page but the extent is drawn separately, so shapes may run over the
      // right and bottom edges or have no width or height at all. Drawing must clip them.
      const int x = below(width), y = below(height);
      switch (below(4)) {
        case 0: FillImageRect(page.get(), x, y, below(width), 1 + below(4), 1); break;
        case 1: FillImageRect(page.get(), x, y, 1 + below(5), below(height), 1); break;
        case 2: FillImageRect(page.get(), x, y, below(200), below(200), 1); break;
        default:
          test::DrawStaff(page.get(), x, y, x + below(width), 3 + below(30), 1 + below(4));
          break;
      }
    }
    if (below(4) == 0)
      for (int k = 0; k < 2000; ++k)
        FillImageRect(page.get(), below(width), below(height), 1, 1, 1);
    CRecogEngine engine;
    // The result is ignored on purpose, since random pages may rightly prepare or fail; only the
    // table's contents are checked below.
    test::PreparePage(engine, page.get(), 1 + below(1200));
    if (const TStaveTable* table = engine.StaveTable()) {
      ASSERT_LE(table->count, 36);
      for (int s = 0; s < table->count; ++s) {
        // With a unit of 4 the left end may be as low as -5. The right end may equal the width,
        // one past the last column.
        EXPECT_GE(table->records[s].left, -1 - engine.Unit()) << n;
        EXPECT_LE(table->records[s].right, width) << n;
      }
    }
  }
}

// Preparing a second page must leave no trace of the first. The reused engine is therefore
// compared with a fresh one that has seen only the second page.
TEST(PagePreparation, AnEngineServesPageAfterPage) {
  TImagePtr first = test::DrawMusicPage(23);
  TImagePtr second = test::BlankPage();
  test::DrawStaff(second.get(), 150, 400, 2330, 20);
  CRecogEngine reused;
  ASSERT_TRUE(test::PreparePage(reused, first.get()));
  reused.FreePageBuffers();
  EXPECT_EQ(reused.StaveTable(), nullptr);
  EXPECT_FALSE(reused.RunImage().HasTables());
  ASSERT_TRUE(test::PreparePage(reused, second.get()));
  CRecogEngine fresh;
  ASSERT_TRUE(test::PreparePage(fresh, second.get()));
  // All bytes of the table are compared, not just the first count records, so a record left over
  // from the first page would show up in the unused places too.
  EXPECT_EQ(std::memcmp(reused.StaveTable(), fresh.StaveTable(), sizeof(TStaveTable)), 0);
  EXPECT_EQ(reused.StaveTableRef().Table(), reused.StaveTable());
}

}  // namespace
}  // namespace nv
