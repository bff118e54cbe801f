// The cleaning before the passes: each step mends its own kind of dirt and
// leaves the music as drawn, and a page runs only the steps its dirt asks
// for, none on a clean page.
#include "recognition/control/page_cleaning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace nv::recognition {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600, kDpi = 200;

TInkPage BlankPage() {
  return {kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 0)};
}

void Fill(TInkPage& page, int32_t left, int32_t top, int32_t w, int32_t h) {
  for (int32_t y = top; y < top + h; ++y)
    for (int32_t x = left; x < left + w; ++x) page.At(x, y) = 1;
}

// A page of music: two staves of lines two pixels thick, stems two wide
// with a filled head each, beams eight thick, dots five across and a few
// dots of an i three across.
TInkPage CleanMusic() {
  TInkPage page = BlankPage();
  for (const int32_t top : {80, 380}) {
    for (int32_t line = 0; line < 5; ++line) Fill(page, 40, top + 16 * line, 720, 2);
    for (int32_t stem = 80; stem < 740; stem += 20) {
      Fill(page, stem, top - 40, 2, 90);
      Fill(page, stem - 12, top + 44, 12, 10);
    }
    Fill(page, 80, top - 40, 182, 8);
    Fill(page, 300, top - 40, 182, 8);
    Fill(page, 300, top - 28, 182, 8);
    for (int32_t dot = 0; dot < 6; ++dot) Fill(page, 100 + 100 * dot, top + 100, 5, 5);
  }
  for (int32_t letter = 0; letter < 8; ++letter) Fill(page, 100 + 40 * letter, 560, 3, 3);
  return page;
}

using TDirt = std::function<void(TInkPage&, std::mt19937&)>;

// The page's bits as the page driver hands them over: a bottom-up DIB with
// paper as set bits.
struct TPageBits {
  TPageBitmapInfo info;
  std::vector<uint8_t> bits;
  explicit TPageBits(const TInkPage& page) {
    info.width = static_cast<uint16_t>(page.width);
    info.height = static_cast<uint16_t>(page.height);
    info.bytesPerRow = static_cast<uint16_t>(((page.width + 31) / 8) & ~3);
    info.imageBytes = static_cast<uint32_t>(page.height) * info.bytesPerRow;
    bits.assign(info.imageBytes, 0xFF);
    WriteInkPage(page, info, bits.data());
  }
};

// The run tables of the bits, as the page driver encodes them.
class CPageRuns {
 public:
  explicit CPageRuns(const TPageBits& page)
      : m_info(page.info), m_runs(&m_info, &m_dpi, &m_sixth, &m_unit) {
    m_runs.RowTable().assign(m_info.imageBytes / 4, 0);
    m_runs.ColumnTable().assign(m_info.imageBytes / 4, 0);
    EXPECT_TRUE(m_runs.EncodeRuns(m_info, page.bits.data()));
  }
  const CRunImage& Runs() const { return m_runs; }

 private:
  TPageBitmapInfo m_info;
  int16_t m_dpi = kDpi, m_sixth = kDpi / 6, m_unit = kDpi >> 6;
  CRunImage m_runs;
};

std::vector<int32_t> Counts(const TPageDirt& dirt) {
  return {dirt.lineWeight,   dirt.specks,    dirt.pinholes, dirt.breaks,    dirt.darkPatches,
          dirt.squareInches, dirt.inkPixels, dirt.dots,     dirt.dottedRows};
}

// Where the clean page is paper, far from any ink.
bool Paper(const TInkPage& page, int32_t x, int32_t y) {
  for (int32_t dy = -3; dy <= 3; ++dy)
    for (int32_t dx = -3; dx <= 3; ++dx)
      if (page.Ink(x + dx, y + dy)) return false;
  return true;
}

void Specks(TInkPage& page, std::mt19937& random, int32_t count) {
  for (int32_t n = 0; n < count;) {
    const int32_t x = static_cast<int32_t>(random() % (kWidth - 4)) + 2,
                  y = static_cast<int32_t>(random() % (kHeight - 4)) + 2;
    if (!Paper(page, x, y)) continue;
    page.At(x, y) = 1;
    if (n % 2) page.At(x + 1, y + 1) = 1;
    ++n;
  }
}

void BreakStems(TInkPage& page) {
  for (const int32_t top : {80, 380})
    for (int32_t stem = 80; stem < 740; stem += 20)
      for (const int32_t y : {top - 20, top + 8, top + 24, top + 40})
        page.At(stem, y) = page.At(stem + 1, y) = 0;
}

// The steps `page` runs, measured both ways, with its bits cleaned; the
// two ways must agree.
unsigned CleanBothWays(const TInkPage& page, TInkPage& cleaned) {
  TPageBits bits(page);
  const CPageRuns runs(bits);
  EXPECT_EQ(Counts(MeasureDirt(runs.Runs(), bits.bits.data())), Counts(MeasureDirt(page, kDpi)));
  std::vector<uint8_t> throughRuns = bits.bits;
  const unsigned steps = CleanPage(runs.Runs(), throughRuns.data());
  EXPECT_EQ(CleanPage(bits.info, bits.bits.data(), kDpi), steps);
  EXPECT_EQ(throughRuns, bits.bits);
  cleaned = ReadInkPage(bits.info, bits.bits.data());
  return steps;
}

// The page goes to a byte a pixel and back a byte of bits at a time: every
// pixel keeps its ink whichever bits are ink, the rows stay bottom up, and
// the bits past the page's width in a row's last bytes are left alone.
TEST(PageCleaning, PixelsGoToInkAndBackWithTheRowsPaddingLeftAlone) {
  struct Case {
    int32_t width;
    int16_t blackIsZero;
  };
  const Case cases[] = {{1, 1}, {7, 0}, {8, 1}, {13, 0}, {805, 1}, {805, 0}};
  constexpr int32_t height = 5;
  constexpr uint8_t kPadding = 0xA5;
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " wide, blackIsZero " << c.blackIsZero);
    TInkPage page{c.width, height, std::vector<uint8_t>(static_cast<size_t>(c.width) * height)};
    for (uint8_t& pixel : page.ink) pixel = random() % 3 == 0 ? 1 : 0;
    page.At(0, 0) = 1;  // the top row's first pixel: the last row's top bit
    TPageBitmapInfo info;
    info.width = static_cast<uint16_t>(c.width);
    info.height = height;
    info.bytesPerRow = static_cast<uint16_t>(((c.width + 31) / 8) & ~3);
    info.imageBytes = static_cast<uint32_t>(height) * info.bytesPerRow;
    info.blackIsZero = c.blackIsZero;
    std::vector<uint8_t> bits(info.imageBytes, kPadding);
    WriteInkPage(page, info, bits.data());
    const uint8_t topBit = bits[static_cast<size_t>(height - 1) * info.bytesPerRow] & 0x80;
    EXPECT_EQ(topBit != 0, c.blackIsZero == 0);
    EXPECT_EQ(ReadInkPage(info, bits.data()).ink, page.ink);
    for (int32_t row = 0; row < height; ++row)
      for (int32_t x = c.width; x < info.bytesPerRow * 8; ++x) {
        const uint8_t byte = bits[static_cast<size_t>(row) * info.bytesPerRow + x / 8];
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
        ASSERT_EQ(byte & mask, kPadding & mask) << "row " << row << ", x " << x;
      }
  }
}

TEST(PageCleaning, EachStepMendsItsDirtAndKeepsTheMusic) {
  struct Case {
    const char* name;
    TDirt dirt;
    unsigned steps;
  };
  const Case cases[] = {
      {"clean", [](TInkPage&, std::mt19937&) {}, 0},
      {"a few specks, as a clean scan has", [](TInkPage& p, std::mt19937& r) { Specks(p, r, 20); },
       0},
      {"salt and pepper: specks", [](TInkPage& p, std::mt19937& r) { Specks(p, r, 600); },
       kCleanSpecks},
      {"pinholes in the beams",
       [](TInkPage& p, std::mt19937&) {
         for (int32_t x = 82; x < 258; x += 3)
           for (const int32_t top : {80, 380})
             p.At(x, top - 37 + x % 2) = p.At(x + 220, top - 37) = 0;
       },
       kCleanPinholes},
      {"stems broken by a pixel", [](TInkPage& p, std::mt19937&) { BreakStems(p); }, kCleanBreaks},
      {"a copier's dark band",
       [](TInkPage& p, std::mt19937& r) {
         for (int32_t y = 200; y < 300; ++y)
           for (int32_t x = 0; x < kWidth; ++x) p.At(x, y) = r() % 10 < 7;
       },
       kCleanDark},
  };
  const TInkPage clean = CleanMusic();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    TInkPage page = clean;
    c.dirt(page, random);
    // Through the page's bits, and again through the runs the page driver
    // measures them by: the same counts, the same steps, the same page.
    TPageBits bits(page);
    const TPageBitmapInfo& info = bits.info;
    const std::vector<uint8_t> before = bits.bits;
    const CPageRuns runs(bits);
    EXPECT_EQ(Counts(MeasureDirt(runs.Runs(), bits.bits.data())), Counts(MeasureDirt(page, kDpi)));
    std::vector<uint8_t> throughRuns = bits.bits;
    EXPECT_EQ(CleanPage(runs.Runs(), throughRuns.data()), c.steps);
    EXPECT_EQ(CleanPage(info, bits.bits.data(), kDpi), c.steps);
    EXPECT_EQ(throughRuns, bits.bits);
    if (c.steps == 0) {
      EXPECT_EQ(bits.bits, before);
      continue;
    }
    const TInkPage cleaned = ReadInkPage(info, bits.bits.data());
    EXPECT_EQ(cleaned.ink, clean.ink);
  }
}

// A page with one stave of music high up on it, as the first page of a
// short piece: its dirt is little for the page's size but much for its ink.
TEST(PageCleaning, AStaveAloneOnItsPageIsCleanedAsAFullPageIs) {
  const TInkPage music = CleanMusic();
  TInkPage clean{kWidth, 4 * kHeight, {}};
  clean.ink.assign(static_cast<size_t>(clean.width) * clean.height, 0);
  std::copy_n(music.ink.begin(), static_cast<size_t>(kWidth) * 300, clean.ink.begin());
  TInkPage broken = clean;
  BreakStems(broken);
  TInkPage cleaned;
  EXPECT_EQ(CleanBothWays(clean, cleaned), 0u);
  EXPECT_EQ(CleanBothWays(broken, cleaned), kCleanBreaks);
  EXPECT_EQ(cleaned.ink, clean.ink);
}

// Stems a pixel wide, as a blur and the threshold after it leave them: a
// column of dots a pixel or two long, a few pixels apart.
TInkPage ThinStems() {
  TInkPage page = BlankPage();
  for (const int32_t top : {80, 380}) {
    for (int32_t line = 0; line < 5; ++line) Fill(page, 40, top + 16 * line, 720, 2);
    for (int32_t stem = 80; stem < 740; stem += 20) {
      Fill(page, stem, top - 40, 1, 90);
      Fill(page, stem - 12, top + 44, 13, 10);
    }
    Fill(page, 80, top - 40, 181, 8);
  }
  return page;
}

// Its stems' pixels between the beam (or the stem's top) and the head go
// but for one run of `length` in every `period`.
TInkPage DottedStems(int32_t period, int32_t length) {
  TInkPage page = ThinStems();
  for (const int32_t top : {80, 380})
    for (int32_t stem = 80; stem < 740; stem += 20)
      for (int32_t y = top - 32; y < top + 44; ++y)
        if (!page.Ink(stem - 1, y) && !page.Ink(stem + 1, y) &&
            ((y - top) % period + period) % period >= length)
          page.At(stem, y) = 0;
  return page;
}

TEST(PageCleaning, StemsBlurredIntoDotsAreWholeAgain) {
  struct Case {
    const char* name;
    int32_t period, length;
  };
  // The paper between staff lines here is 14 pixels; a dot pair is no more
  // than 4 apart.
  const Case cases[] = {
      {"dots a pixel apart", 2, 1},
      {"dots of two, three apart", 5, 2},
      {"dots six apart: no pair, gaps under half a space", 7, 1},
  };
  const TInkPage clean = ThinStems();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TInkPage page = DottedStems(c.period, c.length);
    EXPECT_GT(JoinDottedStrokes(page, 2), 0);
    EXPECT_EQ(page.ink, clean.ink);
  }
  // The page driver's way: the dots are measured, and only a page that
  // has them runs the step (so many dots on so small a page count as
  // specks too, removed once the stems are whole).
  TInkPage cleaned;
  EXPECT_EQ(CleanBothWays(DottedStems(2, 1), cleaned) & kCleanDots, kCleanDots);
  EXPECT_EQ(cleaned.ink, clean.ink);
  EXPECT_EQ(CleanBothWays(clean, cleaned), 0u);
}

// What a blur leaves that is no broken stroke: a lone pixel under a staff
// line across from another over the next one, and a line with holes, which
// show as two short runs down with the line's ink beside the paper between
// (mending the hole itself does no harm).
TEST(PageCleaning, DotsOfNoStrokeStayApart) {
  TInkPage page{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 0)};
  for (int32_t line = 0; line < 5; ++line)
    for (int32_t y = 80 + 16 * line; y < 83 + 16 * line; ++y)
      for (int32_t x = 40; x < 760; ++x) page.At(x, y) = 1;
  for (int32_t x = 42; x < 750; x += 6) {
    page.At(x, 81) = page.At(x, 97) = 0;
    page.At(x - 1, 80) = page.At(x + 1, 80) = page.At(x - 1, 82) = page.At(x + 1, 82) = 0;
    page.At(x + 3, 84) = page.At(x + 3, 94) = 1;
  }
  EXPECT_EQ(MeasureDirt(page, kDpi).dots, 0);
  JoinDottedStrokes(page, 2);
  // Nothing crosses the space between the first two lines.
  for (int32_t x = 40; x < 760; ++x)
    for (int32_t y = 85; y < 94; ++y) EXPECT_FALSE(page.Ink(x, y)) << x << "," << y;
}

// The clean music page with its first staves' middle line a pixel thin,
// and that line worn down to a pixel in every `period` from x = 41 on.
TInkPage ThinMiddleLine(int32_t period) {
  TInkPage page = CleanMusic();
  for (const int32_t top : {80, 380})
    for (int32_t x = 40; x < 760; ++x) {
      page.At(x, top + 33) = page.Ink(x, top + 34) ? 1 : 0;
      if (period > 0 && (x - 41) % period != 0 && !page.Ink(x, top + 31) && !page.Ink(x, top + 33))
        page.At(x, top + 32) = 0;
    }
  return page;
}

TEST(PageCleaning, AStaffLineWornToDotsIsDrawnWhole) {
  // The paper between staff lines here is 14 pixels: a dot in every 2 to
  // 12 pixels is a worn line (one in every 20 is not, below).
  for (const int32_t period : {2, 5, 9, 12}) {
    SCOPED_TRACE(period);
    const TInkPage whole = ThinMiddleLine(0);
    TInkPage cleaned;
    EXPECT_EQ(CleanBothWays(ThinMiddleLine(period), cleaned) & kCleanDottedRows, kCleanDottedRows);
    // Whole from the first dot to the last.
    const int32_t last = 41 + (758 - 41) / period * period;
    for (int32_t x = 0; x < kWidth; ++x)
      for (int32_t y = 0; y < kHeight; ++y)
        EXPECT_EQ(cleaned.At(x, y), x >= 41 && x <= last ? whole.At(x, y) : cleaned.At(x, y))
            << x << "," << y;
    EXPECT_EQ(CleanBothWays(whole, cleaned), 0u);
  }
}

// Rows of pieces that are no worn line: strokes crossing a row and nothing
// between them (a brace, barlines and a clef's strokes beside a staff
// line), dots farther apart than the paper between staff lines, letters
// (ink above and below each piece), the feet of serif letters (a text line
// read as a staff line once joined) and the ragged edge of a thicker line.
TEST(PageCleaning, RowsOfPiecesOfNoLineStayApart) {
  struct Case {
    const char* name;
    std::function<void(TInkPage&)> draw;
  };
  const Case cases[] = {
      {"crossing strokes",
       [](TInkPage& page) {
         for (int32_t x = 100; x < 400; x += 10) Fill(page, x, 200, 2, 30);
       }},
      {"dots 20 apart",
       [](TInkPage& page) {
         for (int32_t x = 100; x < 700; x += 20) page.At(x, 200) = 1;
       }},
      {"letters",
       [](TInkPage& page) {
         for (int32_t x = 100; x < 700; x += 7) Fill(page, x, 200, 3, 3);
       }},
      {"the feet of serif letters",
       [](TInkPage& page) {
         for (int32_t x = 100; x < 700; x += 12) {
           Fill(page, x, 180, 2, 20);
           Fill(page, x - 2, 200, 7, 1);
         }
       }},
      {"a ragged edge",
       [](TInkPage& page) {
         Fill(page, 40, 201, 720, 2);
         for (int32_t x = 41; x < 760; x += 3) page.At(x, 200) = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TInkPage page = BlankPage();
    c.draw(page);
    for (int32_t line = 0; line < 5; ++line) Fill(page, 40, 400 + 16 * line, 720, 2);
    EXPECT_EQ(MeasureDirt(page, kDpi).dottedRows, 0);
    const TInkPage drawn = page;
    EXPECT_EQ(JoinDottedRows(page, 2), 0);
    EXPECT_EQ(page.ink, drawn.ink);
  }
}

TEST(PageCleaning, TheMeasuresAreThePagesOwn) {
  const TInkPage page = CleanMusic();
  const TPageDirt dirt = MeasureDirt(page, kDpi);
  EXPECT_EQ(dirt.lineWeight, 2);
  EXPECT_EQ(dirt.squareInches, 12);
  EXPECT_EQ(dirt.specks, 0);
  EXPECT_EQ(dirt.pinholes, 0);
  EXPECT_EQ(dirt.breaks, 0);
  EXPECT_EQ(dirt.darkPatches, 0);
  EXPECT_EQ(StepsNeeded(dirt), 0u);
}

}  // namespace
}  // namespace nv::recognition
