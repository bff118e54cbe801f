// The run-length page: encoding against the bitmap it came from, lookups
// against brute-force counts, and the edges of lines and pages.
#include "recognition/control/run_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "recognition/control/recog_engine.h"

namespace nv {
namespace {

// A 1-bit page in memory: rows bottom-up, padded to 4 bytes, as recognition
// receives it.
struct TTestPage {
  TPageBitmapInfo info;
  std::vector<uint8_t> bits;
  // Encode hands these to the run image by address, together with the page info. The tests keep
  // each page alive as long as the image encoded from it.
  int16_t dpi = 300, sixth = 50, unit = 4;

  // Starts as an all-white page, padding included: white is a set bit when black is zero, and a
  // clear bit otherwise.
  TTestPage(int width, int height, bool blackIsZero) {
    info.width = static_cast<uint16_t>(width);
    info.height = static_cast<uint16_t>(height);
    // Rounds the row up to whole 4-byte groups: 20 pixels give 51 / 8 = 6, masked to 4 bytes, and
    // 33 pixels give 64 / 8 = 8 bytes.
    info.bytesPerRow = static_cast<uint16_t>(((width + 31) / 8) & ~3);
    info.imageBytes = static_cast<uint32_t>(height) * info.bytesPerRow;
    info.blackIsZero = blackIsZero ? 1 : 0;
    bits.assign(info.imageBytes, blackIsZero ? 0xFF : 0x00);
  }
  // Encoded positions per row, padding included: a row 20 pixels wide has 32.
  int Length() const { return 8 * info.bytesPerRow; }
  // Takes y from the top although the rows are stored bottom-up: on a page of three rows, y = 0 is
  // the last row in memory, at offset 2 * bytesPerRow.
  uint8_t* Row(int y) {
    return bits.data() + static_cast<size_t>(info.height - 1 - y) * info.bytesPerRow;
  }
  const uint8_t* Row(int y) const {
    return bits.data() + static_cast<size_t>(info.height - 1 - y) * info.bytesPerRow;
  }
  // Positions up to the encoded length, padding included.
  bool Black(int x, int y) const {
    // The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1, shifted down by 7
    // - 2 = 5.
    const bool set = (Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
    return set != (info.blackIsZero != 0);
  }
  void SetBlack(int x, int y, bool black) {
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    // The bit is set for black where black is one, and for white where black is zero. Black undoes
    // this with the same comparison.
    if (black != (info.blackIsZero != 0))
      Row(y)[x >> 3] |= mask;
    else
      Row(y)[x >> 3] &= static_cast<uint8_t>(~mask);
  }
  CRunImage Encode() const {
    CRunImage image(&info, &dpi, &sixth, &unit);
    // A non-fatal check, since a fatal one returns without a value and cannot stand in a function
    // that returns the image.
    EXPECT_TRUE(image.EncodeRuns(info, bits.data()));
    return image;
  }
};

// Rows of '#' (ink) and '.', padding white.
TTestPage PageFromArt(const std::vector<std::string>& art) {
  // The first string sets the width, so the art needs at least one row and no row may be shorter
  // than the first.
  TTestPage page(static_cast<int>(art[0].size()), static_cast<int>(art.size()), true);
  for (int y = 0; y < page.info.height; ++y)
    for (int x = 0; x < page.info.width; ++x)
      page.SetBlack(x, y, art[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#');
  return page;
}

// Runs of random lengths, padding bits random too.
TTestPage RandomPage(std::mt19937& random, int width, int height, bool blackIsZero) {
  TTestPage page(width, height, blackIsZero);
  const int meanRun = 1 + static_cast<int>(random() % 12);
  for (uint8_t& byte : page.bits) byte = static_cast<uint8_t>(random());
  for (int y = 0; y < height; ++y) {
    bool black = random() % 2;
    // Runs go on to the encoded length, not the width, so a run may cross from the pixels into the
    // padding. With a meanRun of 12, lengths range from 1 to 24.
    for (int x = 0; x < page.Length();) {
      const int run = 1 + static_cast<int>(random() % (2 * meanRun));
      for (int k = 0; k < run && x < page.Length(); ++k, ++x) page.SetBlack(x, y, black);
      black = !black;
    }
  }
  return page;
}

// A run covers start up to but not including end. Lookups outside the page are expected to give an
// empty white run, with start equal to end.
struct TRun {
  int start;
  int end;
  bool white;
  bool operator==(const TRun&) const = default;
};

// The run at a position by walking pixels; bounds clipped to the limit.
template <typename BlackAt>
TRun BruteRun(BlackAt black, int position, int length, int limit) {
  // The position must lie inside the line, because its pixel is read first. In a row 20 wide with
  // 32 positions, a white run from 15 to 32 comes back as 15 to 20.
  const bool colour = black(position);
  int s = position, e = position;
  while (s > 0 && black(s - 1) == colour) --s;
  while (e < length && black(e) == colour) ++e;
  return {std::min(s, limit), std::min(e, limit), !colour};
}

void CheckAgainstBitmap(const TTestPage& page, std::mt19937& random) {
  const int width = page.info.width, height = page.info.height, length = page.Length();
  const CRunImage image = page.Encode();

  std::vector<uint8_t> decoded(page.bits.size());
  // The decoder takes a table it could write to, hence the cast. Comparing whole bytes afterwards
  // also covers the padding bits and which bit value means black.
  DecodeRowRuns(page.info, const_cast<CRunImage&>(image).RowTable(), decoded.data());
  ASSERT_EQ(decoded, page.bits) << width << " x " << height;

  for (int y = 0; y < height; ++y) {
    const TRunLine line = image.GetRowRecord(y);
    int black = 0;
    // Row records count ink in the padding as well, so the sum runs to the encoded length.
    for (int x = 0; x < length; ++x) black += page.Black(x, y);
    ASSERT_EQ(line.BlackCount(), black) << "row " << y;
    ASSERT_EQ(line.Length(), length);
    if (y > 0) {
      ASSERT_EQ(line.Previous().Words(), image.GetRowRecord(y - 1).Words()) << "row " << y;
    }
  }
  // Columns exist only for real pixels, and their length is the page height, with no padding at
  // the end.
  for (int x = 0; x < width; ++x) {
    const TRunLine line = image.GetColumnRecord(x);
    int black = 0;
    for (int y = 0; y < height; ++y) black += page.Black(x, y);
    ASSERT_EQ(line.BlackCount(), black) << "column " << x;
    ASSERT_EQ(line.Length(), height);
    if (x > 0) {
      ASSERT_EQ(line.Previous().Words(), image.GetColumnRecord(x - 1).Words()) << "column " << x;
    }
  }
  // The first row and the first column have no line before them, so the loops above skip their
  // Previous, and word 1 of their records is 0.
  EXPECT_EQ(image.GetRowRecord(0).Words()[1], 0);
  EXPECT_EQ(image.GetColumnRecord(0).Words()[1], 0);

  // Both ends are included, so the ranges below reach a little outside the page on either side.
  auto pick = [&](int lo, int hi) {
    return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
  };
  for (int n = 0; n < 300; ++n) {
    const int x = pick(-2, width + 2), y = pick(-2, height + 2);
    // The start goes in as the position to look up and comes back as the start of the run found
    // there.
    TRun got{x, 0, false};
    got.white = image.GetRowRunAt(&got.start, &got.end, y);
    // A negative position, or a row outside the page, gives 0 to 0. A position at or past the
    // width of a valid row gives width to width.
    TRun expected{0, 0, true};
    if (y >= 0 && y < height && x >= width) expected = {width, width, true};
    if (y >= 0 && y < height && x >= 0 && x < width)
      expected = BruteRun([&](int p) { return page.Black(p, y); }, x, length, width);
    ASSERT_EQ(got, expected) << "row run at " << x << ", " << y;

    got = {y, 0, false};
    got.white = image.GetColumnRunAt(x, &got.start, &got.end);
    expected = {0, 0, true};
    if (x >= 0 && x < width && y >= height) expected = {height, height, true};
    if (x >= 0 && x < width && y >= 0 && y < height)
      expected = BruteRun([&](int p) { return page.Black(x, p); }, y, height, height);
    ASSERT_EQ(got, expected) << "column run at " << x << ", " << y;

    if (y >= 0 && y < height) {
      // The bounds may lie outside the row or be in reverse order; a reversed range counts as
      // nothing. The limit is the encoded length here, not the width, so ink in the padding counts
      // too.
      const int a = pick(-3, length + 3), b = pick(-3, length + 3);
      int count = 0;
      for (int p = std::max(a, 0); p < std::min(b, length); ++p) count += page.Black(p, y);
      ASSERT_EQ(CountBlackInRun(a, b, image.GetRowRecord(y)), count)
          << a << ".." << b << " in row " << y;
    }
  }

  for (int n = 0; n < 60; ++n) {
    TShortRect rect;
    // The sides are drawn independently, so many rectangles come out empty, inverted or one pixel
    // over an edge, and both outcomes get tested.
    rect.Set(pick(-1, width), pick(-1, height), pick(0, width + 1), pick(0, height + 1));
    const bool valid = rect.left >= 0 && rect.top >= 0 && rect.right <= width &&
                       rect.bottom <= height && !rect.IsEmpty();
    for (bool rows : {true, false}) {
      const int lines = rows ? rect.Height() : rect.Width();
      // An inverted rectangle has a negative line count, so at least two elements are kept and
      // buffer[0] can be read below. The -7 shows whether anything was written.
      std::vector<int16_t> buffer(static_cast<size_t>(std::max(lines, 1)) + 1, -7);
      int min = -1, max = -1, mean = -1;
      const int range = rows ? image.GetRowProfile(rect, &min, &max, &mean, buffer.data())
                             : image.GetColumnProfile(rect, &min, &max, &mean, buffer.data());
      if (!valid) {
        // A rejected rectangle returns 0 and also sets the three outputs to 0, replacing the -1
        // they start with.
        EXPECT_EQ(std::vector<int>({range, min, max, mean}), std::vector<int>({0, 0, 0, 0}));
        EXPECT_EQ(buffer[0], -7) << "an invalid rectangle leaves the buffer alone";
        continue;
      }
      std::vector<int16_t> expected;
      for (int i = 0; i < lines; ++i) {
        int count = 0;
        if (rows)
          for (int x = rect.left; x < rect.right; ++x) count += page.Black(x, rect.top + i);
        else
          for (int y = rect.top; y < rect.bottom; ++y) count += page.Black(rect.left + i, y);
        expected.push_back(static_cast<int16_t>(count));
      }
      ASSERT_EQ(std::vector<int16_t>(buffer.begin(), buffer.begin() + lines), expected);
      const auto [lo, hi] = std::minmax_element(expected.begin(), expected.end());
      long sum = 0;
      for (int16_t v : expected) sum += v;
      EXPECT_EQ(min, *lo);
      EXPECT_EQ(max, *hi);
      // Adding half the divisor rounds the mean half up: counts 1 and 2 give (3 + 1) / 2 = 2.
      EXPECT_EQ(mean, (sum + lines / 2) / lines);
      EXPECT_EQ(range, *hi - *lo);
    }
  }
}

TEST(RunImage, RandomPagesOfOddWidthsMatchTheirBitmaps) {
  // The fixed seed makes failures repeatable. All pages draw from one sequence, so adding or
  // moving a width changes the pages that follow it.
  std::mt19937 random(2024);
  // None is a multiple of 8, so every row has padding: 31 pixels leave one spare bit, 33 leave 31.
  const int widths[] = {1, 7, 17, 31, 33, 45, 63, 97, 131, 257};
  for (int width : widths)
    for (bool blackIsZero : {true, false}) {
      const int height = 1 + static_cast<int>(random() % 70);
      SCOPED_TRACE(testing::Message()
                   << width << " x " << height << (blackIsZero ? " black is zero" : ""));
      CheckAgainstBitmap(RandomPage(random, width, height, blackIsZero), random);
    }
}

TEST(RunImage, ColumnsOfATallPageFitTheirTable) {
  // Every pixel of the first column changes colour: its record alone is
  // longer than the growth margin of a group of sixteen columns.
  TTestPage page(16, 10050, true);
  for (int y = 0; y < 10050; y += 2) page.SetBlack(0, y, true);
  const CRunImage image = page.Encode();
  EXPECT_EQ(image.GetColumnRecord(0).BlackCount(), 5025);
  // The column ends on a white pixel, so a closing pair follows its 5025 black runs.
  EXPECT_EQ(image.GetColumnRecord(0).PairCount(), 5025 + 1);
  // The neighbour of the long record must still read as blank.
  EXPECT_EQ(image.GetColumnRecord(1).BlackCount(), 0);
  std::vector<uint8_t> decoded(page.bits.size());
  DecodeRowRuns(page.info, const_cast<CRunImage&>(image).RowTable(), decoded.data());
  EXPECT_EQ(decoded, page.bits);
}

TEST(RunImage, RecordsOfWhiteBlackAndPaddedRows) {
  // 20 pixels: 32 encoded positions per row, 12 of them padding.
  TTestPage page = PageFromArt({
      "....................",
      "####################",
      "##..##..............",
  });
  // Row 1 is now black over all 32 positions, so its run reaches the end of the line.
  for (int x = 20; x < 32; ++x) page.SetBlack(x, 1, true);  // black padding
  const CRunImage image = page.Encode();
  struct Case {
    int row;
    std::vector<int> pairs;
    int black;
  };
  // Each pair is the start and end of a black run. A line that ends in white closes with an extra
  // pair at its length, here 32 and 32, which is all a blank row has; row 1 ends in black and has
  // none.
  for (const Case& c :
       {Case{0, {32, 32}, 0}, Case{1, {0, 32}, 32}, Case{2, {0, 2, 4, 6, 32, 32}, 4}}) {
    const TRunLine line = image.GetRowRecord(c.row);
    std::vector<int> pairs;
    for (int k = 0; k < line.PairCount(); ++k) {
      pairs.push_back(line.Start(k));
      pairs.push_back(line.End(k));
    }
    EXPECT_EQ(pairs, c.pairs) << "row " << c.row;
    EXPECT_EQ(line.BlackCount(), c.black) << "row " << c.row;
  }
  // Columns come in groups of sixteen: the first of the second group links
  // back to the last of the first.
  EXPECT_EQ(image.GetColumnRecord(16).Previous().Words(), image.GetColumnRecord(15).Words());
}

TEST(RunImage, LookupsAtTheEdgesOfLinesAndPages) {
  const TTestPage page = PageFromArt({
      "...###....##....",
      "................",
  });
  const CRunImage image = page.Encode();
  struct Case {
    int x, y;
    TRun expected;
  };
  // Row 0 has ink at 3 to 6 and at 10 to 12. The row is encoded over 32 positions, but the lookups
  // stop at the width of 16.
  const Case cases[] = {
      {1, 0, {0, 3, true}},                            // the white gap before the first run
      {4, 0, {3, 6, false}},                           // inside a black run
      {8, 0, {6, 10, true}},                           // between runs
      {14, 0, {12, 16, true}},                         // the last white run, clipped to the width
      {16, 0, {16, 16, true}},                         // at the width
      {40, 0, {16, 16, true}}, {-1, 0, {0, 0, true}},  // negative position
      {3, 2, {0, 0, true}},                            // at the height
      {3, -1, {0, 0, true}},
  };
  for (const Case& c : cases) {
    TRun got{c.x, 0, false};
    got.white = image.GetRowRunAt(&got.start, &got.end, c.y);
    EXPECT_EQ(got, c.expected) << c.x << ", " << c.y;
  }
  const TRunLine row = image.GetRowRecord(0);
  EXPECT_EQ(CountBlackInRun(4, 4, row), 0);
  EXPECT_EQ(CountBlackInRun(0, 3, row), 0) << "the run starting at b adds nothing";
  EXPECT_EQ(CountBlackInRun(0, 4, row), 1);
  // Takes in part of both runs: pixels 4 and 5 of the first and pixel 10 of the second.
  EXPECT_EQ(CountBlackInRun(4, 11, row), 3);
  EXPECT_FALSE(image.GetRowRecord(2));
  EXPECT_FALSE(image.GetColumnRecord(16));
  // A record without pairs has length 0, not a header word.
  const uint16_t noPairs[8] = {8, 0, 0, 0, 0, 0, 0, 77};
  EXPECT_EQ(TRunLine(noPairs).Length(), 0);

  // A profile may end at the page's edge, not beyond it; its mean rounds
  // half up.
  int min, max, mean;
  int16_t buffer[16];
  TShortRect edge;
  edge.Set(12, 0, 16, 2);
  EXPECT_EQ(image.GetRowProfile(edge, &min, &max, &mean, buffer), 0);
  edge.Set(10, 0, 12, 2);
  EXPECT_EQ(image.GetColumnProfile(edge, &min, &max, &mean, buffer), 0);
  // Both columns hold one black pixel, so the range is 0, as it is for a rejected rectangle. The
  // mean of 1 shows that this one was accepted.
  EXPECT_EQ(mean, 1);
  // The right side of 17 is one past the width, so the whole rectangle is rejected, not clipped,
  // and the maximum falls back to 0.
  edge.Set(12, 0, 17, 2);
  EXPECT_EQ(image.GetRowProfile(edge, &min, &max, &mean, buffer), 0);
  EXPECT_EQ(max, 0);
  const TTestPage two = PageFromArt({"#.", "##"});
  const CRunImage small = two.Encode();
  TShortRect all;
  all.Set(0, 0, 2, 2);
  EXPECT_EQ(small.GetRowProfile(all, &min, &max, &mean, buffer), 1);
  EXPECT_EQ(mean, 2) << "counts 1 and 2 over two lines";
}

TEST(ShortRect, OverlapIntersectionAndUnion) {
  auto rect = [](int l, int t, int r, int b) {
    TShortRect x;
    x.Set(l, t, r, b);
    return x;
  };
  EXPECT_TRUE(rect(0, 0, 10, 10).Overlaps(rect(5, 50, 15, 60))) << "shared columns, no shared rows";
  EXPECT_TRUE(rect(5, 0, 8, 10).Overlaps(rect(0, 0, 20, 10))) << "one inside the other";
  EXPECT_FALSE(rect(0, 0, 10, 10).Overlaps(rect(11, 0, 20, 10)));
  EXPECT_FALSE(rect(0, 0, 10, 10).Overlaps(rect(3, 5, 3, 9)))
      << "an empty rectangle overlaps nothing";
  TShortRect out = rect(-1, -1, -1, -1);
  // The right side is not part of a rectangle, so two that meet at column 5 share nothing.
  EXPECT_FALSE(TShortRect::Intersect(&out, rect(0, 0, 5, 5), rect(5, 0, 9, 5)));
  EXPECT_TRUE(TShortRect::Intersect(&out, rect(0, 0, 5, 5), rect(3, 2, 9, 7)));
  EXPECT_EQ(std::vector<int>({out.left, out.top, out.right, out.bottom}),
            std::vector<int>({3, 2, 5, 5}));
  // An empty rectangle makes the union fail, even though the other one is not empty.
  EXPECT_FALSE(TShortRect::Union(&out, rect(0, 0, 5, 5), rect(2, 2, 2, 9)));
  EXPECT_TRUE(TShortRect::Union(&out, rect(0, 0, 5, 5), rect(3, 2, 9, 7)));
  EXPECT_EQ(std::vector<int>({out.left, out.top, out.right, out.bottom}),
            std::vector<int>({0, 0, 9, 7}));
  EXPECT_TRUE(out.Offset(2, -1));
  EXPECT_EQ(std::vector<int>({out.left, out.top, out.right, out.bottom}),
            std::vector<int>({2, -1, 11, 6}));

  CRecogEngine engine;
  BITMAPINFOHEADER header;
  header.biWidth = 100;
  header.biHeight = 50;
  // The geometry alone is enough for the clipping calls below; no page is prepared.
  engine.SetPageGeometry(header);
  EXPECT_FALSE(engine.ClipToPage(&out, rect(5, 5, 5, 9)));
  // Each side is clipped by itself: -5 becomes 0, 120 becomes 100, 70 becomes 50, and the top of
  // 40 stays.
  EXPECT_TRUE(engine.ClipToPage(&out, rect(-5, 40, 120, 70)));
  EXPECT_EQ(std::vector<int>({out.left, out.top, out.right, out.bottom}),
            std::vector<int>({0, 40, 100, 50}));
  TShortRect grown = rect(10, 10, 20, 20);
  // The top lands exactly on the edge, 10 - 10 = 0, which still counts as fitting.
  EXPECT_TRUE(engine.InflateWithinPage(&grown, 5, 10));
  EXPECT_EQ(std::vector<int>({grown.left, grown.top, grown.right, grown.bottom}),
            std::vector<int>({5, 0, 25, 30}));
  // The left side would be 5 - 6 = -1. The call returns false but still stores the side clipped to
  // 0, so false does not mean that the rectangle was left unchanged.
  EXPECT_FALSE(engine.InflateWithinPage(&grown, 6, 0));
  EXPECT_EQ(grown.left, 0);
}

}  // namespace
}  // namespace nv
