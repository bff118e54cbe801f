// Flags right of a drawn stem whose head is at its bottom, counted both
// ways; and the repair of a run-length profile.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "recognition/freesymbols/note_test_page.h"

namespace nv {
namespace {

using Page = test::TNoteTestPage;

constexpr int kStemLeft = 500, kStemTop = 150, kStemBottom = 390;

// A flag hanging from the stem's top at `top`: joined to the stroke (whose
// right edge is `root`) for 13 rows while it widens, then leaving it,
// slanting down to the right.
void DrawFlag(Page& page, int top, int root = kStemLeft + 3) {
  for (int r = 0; r <= 30; ++r) {
    const int left = r <= 12 ? root : root + (r - 12);
    const int right = r <= 12 ? root + std::min(4 + r, 16) : root + 16 + (r - 12) / 2;
    page.Box(left, top + r, right, top + r + 1);
  }
}

// A heavy flag: a slanted bar 12 pixels wide, 23 rows tall.
void DrawBarFlag(Page& page, int top) {
  for (int r = 0; r <= 22; ++r)
    page.Box(kStemLeft + 3 + r / 2, top + r, kStemLeft + 15 + r / 2, top + r + 1);
}

TEST(StemFlags, FlagsAreCountedRightOfTheStem) {
  struct Case {
    const char* what;
    int flags;      // drawn
    bool heavy;     // bar flags, else curved ones
    bool block;     // a solid head-like block beside the stem
    int byProfile;  // -1: not asked
    int bySegment;
  };
  const Case cases[] = {
      {"a plain stem", 0, false, false, 0, 0},
      {"two bar flags a line gap apart", 2, true, false, 2, -1},
      {"a solid block beside the stem", 0, false, true, 0, -1},
      {"one curved flag", 1, false, false, -1, 1},
      {"two curved flags a line gap apart", 2, false, false, -1, 2},
  };
  for (const Case& c : cases) {
    Page page;
    page.Stem(kStemLeft, kStemTop, kStemBottom);
    page.FilledHead(kStemLeft - 10, kStemBottom - 9);
    for (int k = 0; k < c.flags; ++k) {
      if (c.heavy)
        DrawBarFlag(page, kStemTop + Page::kGap * k);
      else
        DrawFlag(page, kStemTop + Page::kGap * k);
    }
    if (c.block) page.Box(kStemLeft + 3, 220, kStemLeft + 26, 238);
    CLocStemStore& store = page.Encode();
    const CRect stem(kStemLeft, kStemTop, kStemLeft + 3, kStemBottom);
    CRect flags;
    if (c.byProfile >= 0) {
      EXPECT_EQ(page.engine->CheckStemProfile(stem, true, flags, store.Params()), c.byProfile)
          << c.what;
      if (c.byProfile > 0) EXPECT_EQ(flags.left, kStemLeft + 3) << c.what;
    }
    if (c.bySegment >= 0) {
      flags = CRect();
      EXPECT_EQ(page.engine->CheckStemSegment(stem, true, flags, store.Params()), c.bySegment)
          << c.what;
      if (c.bySegment > 0) EXPECT_LE(flags.top, kStemTop + 20) << c.what;
    }
  }
}

// Flags of a down stem, from the lowest (at the stem's end) upwards: each
// joins the stroke over `kJoinedRows` rows, widest at its top row and
// thinning down to where the flag below begins, so the profile between
// two flags falls only to a few pixels before it jumps back to full
// width; above its widest row a thin tail leaves the stem, slanting up to
// the right.
constexpr int kJoinedRows = 14;

void DrawDownStemFlags(Page& page, int count, int spacing) {
  const int root = kStemLeft + 3;
  for (int k = 0; k < count; ++k) {
    const int widest = kStemBottom - kJoinedRows - spacing * k;
    for (int r = 0; r < kJoinedRows; ++r) page.Box(root, widest + r, root + 16 - r, widest + r + 1);
    for (int r = 1; r <= Page::kGap; ++r)
      page.Box(root + 4 + r, widest - r, root + 16 + r / 2, widest - r + 1);
  }
}

TEST(StemFlags, FlagsBelowADownStemAreCountedOneByOne) {
  struct Case {
    const char* what;
    int flags;
    int spacing;  // rows from one flag's widest row to the next one's
  };
  const Case cases[] = {
      {"one flag", 1, kJoinedRows},
      {"two flags, each thinning into the next", 2, kJoinedRows},
      {"three flags, each thinning into the next", 3, kJoinedRows},
      {"two flags a line gap apart", 2, Page::kGap},
  };
  for (const Case& c : cases) {
    Page page;
    page.Stem(kStemLeft, kStemTop, kStemBottom);
    page.FilledHead(kStemLeft - 10, kStemTop + 9);
    DrawDownStemFlags(page, c.flags, c.spacing);
    CLocStemStore& store = page.Encode();
    CRect flags;
    const CRect stem(kStemLeft, kStemTop, kStemLeft + 3, kStemBottom);
    EXPECT_EQ(page.engine->CheckStemSegment(stem, false, flags, store.Params()), c.flags) << c.what;
    EXPECT_GE(flags.bottom, kStemBottom - kJoinedRows) << c.what;
  }
}

// A worn page breaks a flag's tail off short: fewer rows are left to
// trace than a whole flag has, but what is left still reaches well out
// from the stem, as no slur end, beam end or dot beside it does.
TEST(StemFlags, AWornFlagBelowADownStemStillCounts) {
  struct Case {
    const char* what;
    int tailRows;  // rows of the tail left above the flag's widest row
    int reach;     // columns right of the stem the tail reaches at most
    int flags;
  };
  const Case cases[] = {
      {"a whole flag", Page::kGap, 26, 1},
      {"a worn flag, its tail broken off short", 12, 22, 1},
      {"a short stroke that stays near the stem", 12, 13, 0},
      {"a stub of a few rows", 5, 22, 0},
  };
  for (const Case& c : cases) {
    Page page;
    page.Stem(kStemLeft, kStemTop, kStemBottom);
    page.FilledHead(kStemLeft - 10, kStemTop + 9);
    const int root = kStemLeft + 3, widest = kStemBottom - kJoinedRows;
    const int width = std::min(c.reach, 16);
    for (int r = 0; r < kJoinedRows; ++r)
      page.Box(root, widest + r, root + std::max(width - r, 2), widest + r + 1);
    for (int r = 1; r <= c.tailRows; ++r) {
      const int right = root + width + (c.reach - width) * r / c.tailRows;
      page.Box(std::min(root + 4 + r, right - 3), widest - r, right, widest - r + 1);
    }
    CLocStemStore& store = page.Encode();
    CRect flags;
    const CRect stem(kStemLeft, kStemTop, kStemLeft + 3, kStemBottom);
    EXPECT_EQ(page.engine->CheckStemSegment(stem, false, flags, store.Params()), c.flags) << c.what;
  }
}

// A one-pixel stem of a turned page, levelled: its upper part, where the
// flags hang, stands a column or two right of the column the stem was
// found in, and white lies in that column beside the flags' roots.
TEST(StemFlags, FlagsOfAThinStemSteppingRightAreCounted) {
  struct Case {
    int step;  // columns right of the found one, over the upper rows
    int flags;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {0, 0}, {2, 0}};
  for (const Case& c : cases) {
    Page page;
    const int upper = kStemTop + 2 * Page::kGap;
    page.Box(kStemLeft + c.step, kStemTop, kStemLeft + c.step + 1, upper);
    for (int k = 0; k < c.step; ++k)
      page.Box(kStemLeft + k, upper + 4 * k, kStemLeft + k + 1, upper + 4 * k + 4);
    page.Box(kStemLeft, upper + 4 * c.step, kStemLeft + 1, kStemBottom);
    page.FilledHead(kStemLeft - 12, kStemBottom - 9);
    for (int k = 0; k < c.flags; ++k)
      DrawFlag(page, kStemTop + Page::kGap * k, kStemLeft + c.step + 1);
    CLocStemStore& store = page.Encode();
    CRect flags;
    const CRect stem(kStemLeft, kStemTop, kStemLeft + 1, kStemBottom);
    EXPECT_EQ(page.engine->CheckStemSegment(stem, true, flags, store.Params()), c.flags)
        << c.step << " columns right, " << c.flags << " flags";
  }
}

// Below its widest row a flag leaves the stem, and the next flag's root
// grows from the stem beside it: a probe between the two lands on white,
// and the trace goes on along the flag, away from the stem.
TEST(StemFlags, AFlagIsTracedPastTheNextFlagsRoot) {
  Page page;
  page.Stem(kStemLeft, kStemTop, kStemBottom);
  page.FilledHead(kStemLeft - 10, kStemBottom - 9);
  // The flag's widest row just above the top staff line (rows 300 to 302).
  const int x0 = kStemLeft + 3, line = Page::LineY(0) - 1, below = line + 3;
  for (int y = line - 15; y < line; ++y) page.Box(x0, y, x0 + 2 + (y - line + 15) / 2, y + 1);
  for (int y = below; y < below + 22; ++y) {
    page.Box(x0 + 5 + (y - below), y, x0 + 11 + (y - below), y + 1);  // the tail
    page.Box(x0, y, x0 + 2 + (y - below) / 8, y + 1);                 // the next flag's root
  }
  CLocStemStore& store = page.Encode();
  TShortRect box;
  box.Set(x0, kStemTop, x0 + 1, kStemBottom - kStemTop);
  ASSERT_TRUE(page.engine->TraceFlag(box, line - 1, 9, 3, store.Params(), true));
  EXPECT_GE(box.right, x0 + 15) << "the trace reaches along the flag's tail";
}

// A thin flag, as a light font draws it: it leaves the stem a few rows
// below its widest row, narrows to two pixels and runs on down across the
// top staff line. Past the line the trace has moved with the flag, well
// away from the stem, and finds it again there: the flag counts, its rows
// above the line alone being too few.
TEST(StemFlags, AThinFlagIsTracedAcrossAStaffLine) {
  // The flag's rows from its widest on, as columns right of the stem.
  struct Row {
    int left, right;
  };
  constexpr Row kAbove[] = {{0, 15},  {4, 15},  {7, 16},  {9, 17},  {11, 18},
                            {13, 18}, {14, 19}, {15, 19}, {16, 20}, {17, 20},
                            {17, 20}, {18, 21}, {18, 21}, {19, 21}, {19, 21}};
  constexpr Row kBelow[] = {{19, 21}, {19, 21}, {19, 21}, {19, 21}, {18, 20}, {18, 20}, {18, 20},
                            {17, 19}, {17, 19}, {17, 19}, {16, 18}, {16, 18}, {15, 17}, {15, 17}};
  Page page;
  page.Stem(kStemLeft, kStemTop, kStemBottom);
  page.FilledHead(kStemLeft - 10, kStemBottom - 9);
  const int x0 = kStemLeft + 3, widest = Page::kTop - static_cast<int>(std::size(kAbove));
  // The root, widening from the stem's top to the widest row.
  for (int r = 0; r < 15; ++r) page.Box(x0, widest - 15 + r, x0 + r + 1, widest - 15 + r + 1);
  int y = widest;
  for (const Row& row : kAbove) page.Box(x0 + row.left, y, x0 + row.right, y + 1), ++y;
  y = Page::kTop + 3;  // below the top staff line
  for (const Row& row : kBelow) page.Box(x0 + row.left, y, x0 + row.right, y + 1), ++y;
  CLocStemStore& store = page.Encode();
  TShortRect box;
  box.Set(x0, kStemTop, x0 + 1, kStemBottom - kStemTop);
  ASSERT_TRUE(page.engine->TraceFlag(box, widest, 15, 3, store.Params(), true));
  EXPECT_GT(box.bottom, Page::kTop + 3) << "the flag is found again below the line";
}

// Two flags of a sixteenth at 200 dpi, cut from an engraved page: the
// paper between them is a pixel or two, and a staff line crosses the outer
// flag where the inner flag's root begins, so the outer flag's own trace
// is only a few rows long. Each row of ink as the page shows it, the
// stroke in column 14; the full rows are staff lines.
constexpr const char* kCloseSixteenthFlags[] = {"..............##",
                                                "..............##",
                                                "..............##",
                                                "..............###",
                                                "..............###",
                                                "..............####",
                                                "..............####",
                                                "####################################",
                                                "..............#####",
                                                "..............######",
                                                "..............######",
                                                "..............#######",
                                                "..............########",
                                                "..............#########",
                                                "..............##..######",
                                                "..............##...#####",
                                                "..............###....####",
                                                "..............###.....####",
                                                "..............####.....####",
                                                "..............#####.....####",
                                                "..............######....####",
                                                "####################################",
                                                ".............#########...####",
                                                "..............#########...###",
                                                "..............#...######..####",
                                                "..............#....######..###",
                                                "..............#.....#####..###",
                                                "..............#......#####.###",
                                                "..............#.......########",
                                                "..............#........#######",
                                                "..............#........#######",
                                                "..............#.........#####",
                                                "..............#..........####",
                                                "..............#..........####",
                                                "..............#...........###",
                                                "####################################",
                                                "####################################",
                                                "..............#...........###",
                                                "..............#...........###",
                                                "..............#...........###",
                                                "..............#...........###",
                                                "..............#...........###",
                                                ".......####...#...........##",
                                                "....###########..........###",
                                                "..#############..........##",
                                                ".##############..........##",
                                                "###############..........#",
                                                "################",
                                                "###############",
                                                "####################################",
                                                "####################################",
                                                "##############",
                                                "##############",
                                                "#############",
                                                "############",
                                                "##########",
                                                "#########",
                                                ".####"};

TEST(StemFlags, TwoFlagsWithoutPaperBetweenThemAtLowResolutionAreBothCounted) {
  Page page;
  constexpr int left = 600, top = 100;
  int y = top;
  for (const char* row : kCloseSixteenthFlags) {
    for (int x = 0; row[x] != 0; ++x)
      if (row[x] == '#') page.Box(left + x, y, left + x + 1, y + 1);
    ++y;
  }
  CLocStemStore& store = page.Encode();
  CRect flags;
  const CRect stem(left + 14, top, left + 15, top + 53);
  EXPECT_EQ(page.engine->CheckStemSegment(stem, true, flags, store.Params()), 2);
}

TEST(StemFlags, ProfilesAreCleanedAndFilled) {
  struct Case {
    const char* what;
    std::vector<int16_t> in;
    bool clean;
    std::vector<int16_t> out;
  };
  const Case cases[] = {
      {"a value above the limit is filled in", {2, 4, 30, 8, 10}, true, {2, 4, 6, 8, 10}},
      {"a gap filled towards 0 at the end", {4, -1, -1}, false, {4, 3, 2}},
      {"a jump of more than 5 is no value", {2, 3, 12, 4, 5}, true, {2, 3, 3, 4, 5}},
      {"nothing to repair", {1, 2, 3}, true, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> p = c.in;
    CRecogEngine::CleanProfile(p.data(), static_cast<int>(p.size()), 20, c.clean);
    EXPECT_EQ(p, c.out) << c.what;
  }
}

}  // namespace
}  // namespace nv
