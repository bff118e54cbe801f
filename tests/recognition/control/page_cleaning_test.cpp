// The cleaning before the passes: each step mends its own kind of dirt and
// leaves the music as drawn, and a page runs only the steps its dirt asks
// for, none on a clean page.
#include "recognition/control/page_cleaning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace nv::recognition {
namespace {

constexpr int32_t kWidth = 800, kHeight = 600, kDpi = 200;

// A page of music: two staves of lines two pixels thick, stems two wide
// with a filled head each, beams eight thick, dots five across and a few
// dots of an i three across.
TInkPage CleanMusic() {
  TInkPage page{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 0)};
  const auto fill = [&page](int32_t left, int32_t top, int32_t w, int32_t h) {
    for (int32_t y = top; y < top + h; ++y)
      for (int32_t x = left; x < left + w; ++x) page.At(x, y) = 1;
  };
  for (const int32_t top : {80, 380}) {
    for (int32_t line = 0; line < 5; ++line) fill(40, top + 16 * line, 720, 2);
    for (int32_t stem = 80; stem < 740; stem += 20) {
      fill(stem, top - 40, 2, 90);
      fill(stem - 12, top + 44, 12, 10);
    }
    fill(80, top - 40, 182, 8);
    fill(300, top - 40, 182, 8);
    fill(300, top - 28, 182, 8);
    for (int32_t dot = 0; dot < 6; ++dot) fill(100 + 100 * dot, top + 100, 5, 5);
  }
  for (int32_t letter = 0; letter < 8; ++letter) fill(100 + 40 * letter, 560, 3, 3);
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
  return {dirt.lineWeight, dirt.specks,      dirt.pinholes,
          dirt.breaks,     dirt.darkPatches, dirt.squareInches};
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
      {"stems broken by a pixel",
       [](TInkPage& p, std::mt19937&) {
         for (const int32_t top : {80, 380})
           for (int32_t stem = 80; stem < 740; stem += 20)
             for (const int32_t y : {top - 20, top + 8, top + 24, top + 40})
               p.At(stem, y) = p.At(stem + 1, y) = 0;
       },
       kCleanBreaks},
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
