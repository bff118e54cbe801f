#include "recognition/control/page_cleaning.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstring>

namespace nv::recognition {
namespace {

// Per square inch of page, the dirt from which a step runs. Clean pages
// of several engravers have no specks and few pinholes; their letters and
// the narrow gaps between heads and lines make up to 7 breaks a square
// inch. A worn page has them by the ten or hundred: a copy with dust 50
// specks, a blurred scan 90 breaks.
constexpr int32_t kSpecksPerSquareInch = 15;
constexpr int32_t kPinholesPerSquareInch = 3;
constexpr int32_t kBreaksPerSquareInch = 30;
// The same dirt for the ink the page carries, so that a page with little
// music on it, a single stave, is cleaned as a full one is: per thousand
// pixels of ink, clean, worn and coarse pages of several engravers have
// up to 7 breaks and a tenth of a pinhole, blurred ones 16 to 36 breaks
// and (where their lines are drawn in gray) 1.5 to 2.6 pinholes.
constexpr int64_t kPinholesPerThousandInk = 1;
constexpr int64_t kBreaksPerThousandInk = 10;
// Dots close under dots, as a blur leaves a stroke a pixel wide: a
// blurred page with such stems has one for every 1,100 to 1,300 pixels of
// ink; clean, worn, coarse, dusty and photographed pages, and blurred ones
// whose stems are thicker, one for every 10,000 or fewer.
constexpr int64_t kInkPerDot = 4000;
// A row of dots is a line when this many pieces follow each other.
constexpr int32_t kLeastRowDots = 6;
// Patches of solid dark: a few make a band.
constexpr int32_t kDarkPatchesToClear = 6;
// Ink share of a dark patch, and of a patch at the edge of dark ones.
constexpr int32_t kDarkPercent = 60;
constexpr int32_t kDarkEdgePercent = 30;

uint8_t* RowTopFirst(const TPageBitmapInfo& info, uint8_t* bits, int32_t y) {
  return bits + static_cast<size_t>(info.height - 1 - y) * info.bytesPerRow;
}

// Tests on a pixel two or more from the page's edge, `at` its byte and
// `w` the page's width.
// A break crosses its stroke: a pinhole (ink on all four sides) is none.
bool BetweenAcross(const uint8_t* at, int32_t w) {
  return at[-1] && at[-2] && at[1] && at[2] && !(at[-w] && at[w]);
}
bool BetweenDown(const uint8_t* at, int32_t w) {
  return at[-w] && at[-2 * w] && at[w] && at[2 * w] && !(at[-1] && at[1]);
}
bool Pinhole(const uint8_t* at, int32_t w) {
  return at[-1] && at[1] && at[-w] && at[w];
}

// Calls `paper` with every paper pixel two or more from the page's edge.
template <typename OnPaper>
void ForInnerPaper(const TInkPage& page, OnPaper paper) {
  for (int32_t y = 2; y + 2 < page.height; ++y) {
    const uint8_t* row = &page.ink[static_cast<size_t>(y) * page.width];
    for (int32_t x = 2; x + 2 < page.width; ++x)
      if (!row[x]) paper(row + x, y * page.width + x);
  }
}

// The commonest black run down the page: on a music page, the staff lines'.
int32_t CommonestRunDown(const TInkPage& page) {
  std::array<int32_t, 64> counts{};
  std::vector<int32_t> run(static_cast<size_t>(page.width), 0);
  for (int32_t y = 0; y <= page.height; ++y)
    for (int32_t x = 0; x < page.width; ++x) {
      int32_t& r = run[static_cast<size_t>(x)];
      if (y < page.height && page.At(x, y)) {
        ++r;
      } else if (r > 0) {
        if (r < static_cast<int32_t>(counts.size())) ++counts[static_cast<size_t>(r)];
        r = 0;
      }
    }
  return static_cast<int32_t>(std::max_element(counts.begin() + 1, counts.end()) - counts.begin());
}

// The longest run down that counts as a dot: as long as the page's lines
// are thick, and two pixels at least.
int32_t MaxDot(int32_t lineWeight) {
  return std::max(2, lineWeight);
}

// Whether the run down column x from `start` to `end` is a dot: short, and
// paper beside every pixel of it.
template <typename Ink>
bool IsDot(Ink ink, int32_t x, int32_t start, int32_t end, int32_t maxDot) {
  if (end - start > maxDot) return false;
  for (int32_t y = start; y < end; ++y)
    if (ink(x - 1, y) || ink(x + 1, y)) return false;
  return true;
}

struct TColumnRun {
  int32_t start, end;
  bool dot;
};

// Whether `below` is a dot close under the dot `above` in column x, as a
// thin stroke broken by a blur leaves them; the specks of a dusty page lie
// farther apart, and a hole through a ragged line (ink beside the paper
// between the two) is none.
template <typename Ink>
bool DotPair(Ink ink, int32_t x, const TColumnRun& above, const TColumnRun& below, int32_t maxDot) {
  if (!above.dot || !below.dot || below.start - above.end > 2 * maxDot) return false;
  for (int32_t y = above.end; y < below.start; ++y)
    if (ink(x - 1, y) || ink(x + 1, y)) return false;
  return true;
}

// The runs down column x of the page.
void ColumnRuns(const TInkPage& page, int32_t x, int32_t maxDot, std::vector<TColumnRun>& runs) {
  runs.clear();
  const auto ink = [&page](int32_t i, int32_t j) { return page.Ink(i, j); };
  for (int32_t y = 0; y < page.height;) {
    if (!page.At(x, y)) {
      ++y;
      continue;
    }
    const int32_t start = y;
    while (y < page.height && page.At(x, y)) ++y;
    runs.push_back({start, y, IsDot(ink, x, start, y, maxDot)});
  }
}

// The commonest length of paper counted, two pixels or longer.
int32_t CommonestOf(const std::array<int32_t, 256>& counts) {
  return static_cast<int32_t>(std::max_element(counts.begin() + 2, counts.end()) - counts.begin());
}

// The commonest paper run down between two runs of ink: on a music page,
// the paper between two staff lines.
int32_t CommonestPaperRunDown(const TInkPage& page) {
  std::array<int32_t, 256> counts{};
  std::vector<TColumnRun> runs;
  for (int32_t x = 0; x < page.width; ++x) {
    ColumnRuns(page, x, 0, runs);
    for (size_t i = 1; i < runs.size(); ++i) {
      const int32_t gap = runs[i].start - runs[i - 1].end;
      if (gap < static_cast<int32_t>(counts.size())) ++counts[static_cast<size_t>(gap)];
    }
  }
  return static_cast<int32_t>(std::max_element(counts.begin() + 2, counts.end()) - counts.begin());
}

struct TRowRun {
  int32_t start, end;
};

// The rows of dots along row y of the page (see JoinDottedRows), `runs`
// its runs of ink and `ink(x, y)` the page's pixels; calls `gap` with the
// start and end of every gap of each and answers how many there are.
template <typename Ink, typename OnGap>
int32_t ForDottedRowGaps(const std::vector<TRowRun>& runs, int32_t y, Ink ink, int32_t lineWeight,
                         int32_t paper, OnGap gap) {
  if (static_cast<int32_t>(runs.size()) < kLeastRowDots) return 0;
  // Whether the rows above and below the run hold no more than `most`
  // pixels of ink (read no further than that).
  const auto littleBeside = [&ink, y](const TRowRun& run, int32_t most) {
    int32_t n = 0;
    for (int32_t x = run.start; x < run.end; ++x)
      if ((ink(x, y - 1) && ++n > most) || (ink(x, y + 1) && ++n > most)) return false;
    return true;
  };
  // A piece of the line itself (2): a dot with nothing above or below it,
  // or a longer stretch with little (a stem or a head crossing); a stroke
  // crossing the row or a dot grown into one (1); or neither. The foot of
  // a letter has its stroke above it.
  const auto member = [&](const TRowRun& run) {
    const int32_t n = run.end - run.start;
    if (littleBeside(run, n >= paper ? n / 4 : 0)) return 2;
    return 2 * n <= paper ? 1 : 0;
  };
  int32_t rows = 0;
  const auto close = [&](size_t begin, size_t end, int32_t pieces) {
    if (pieces < kLeastRowDots) return;
    const int32_t span = runs[end - 1].end - runs[begin].start;
    if (span < 4 * (paper + lineWeight) || static_cast<int32_t>(end - begin) * paper < span) return;
    ++rows;
    for (size_t i = begin; i + 1 < end; ++i) gap(runs[i].end, runs[i + 1].start);
  };
  // Chains of pieces and crossings with short gaps between them.
  size_t begin = 0;
  int32_t pieces = 0;
  int previous = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const int kind = member(runs[i]);
    if (!(kind > 0 && previous > 0 && runs[i].start - runs[i - 1].end <= paper)) {
      close(begin, i, pieces);
      begin = kind > 0 ? i : i + 1, pieces = 0;
    }
    pieces += kind == 2 ? 1 : 0;
    previous = kind;
  }
  close(begin, runs.size(), pieces);
  return rows;
}

// The page's runs along row y.
void RowRuns(const TInkPage& page, int32_t y, std::vector<TRowRun>& runs) {
  runs.clear();
  const uint8_t* row = &page.ink[static_cast<size_t>(y) * page.width];
  for (int32_t x = 0; x < page.width;) {
    if (!row[x]) {
      ++x;
      continue;
    }
    const int32_t start = x;
    while (x < page.width && row[x]) ++x;
    runs.push_back({start, x});
  }
}

// The 8-connected pieces of ink; `small` is called with the pixels of each
// piece that fits in maxSide x maxSide. Marks the pieces seen with 2 and
// sets them back to 1 at the end.
template <typename OnSmall>
int32_t ForSmallPieces(TInkPage& page, int32_t maxSide, OnSmall small) {
  int32_t count = 0;
  std::vector<int32_t> stack, piece;
  for (int32_t y0 = 0; y0 < page.height; ++y0)
    for (int32_t x0 = 0; x0 < page.width; ++x0) {
      if (page.At(x0, y0) != 1) continue;
      int32_t left = x0, right = x0, top = y0, bottom = y0;
      bool fits = true;
      piece.clear();
      stack.assign(1, y0 * page.width + x0);
      page.At(x0, y0) = 2;
      while (!stack.empty()) {
        const int32_t at = stack.back();
        stack.pop_back();
        const int32_t x = at % page.width, y = at / page.width;
        if (fits) {
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
          bottom = std::max(bottom, y);
          fits = right - left < maxSide && bottom - top < maxSide;
          if (fits) piece.push_back(at);
        }
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= page.width || ny >= page.height || page.At(nx, ny) != 1)
              continue;
            page.At(nx, ny) = 2;
            stack.push_back(ny * page.width + nx);
          }
      }
      if (fits) {
        ++count;
        small(piece);
      }
    }
  for (uint8_t& v : page.ink)
    if (v == 2) v = 1;
  return count;
}

struct TPatches {
  int32_t side = 1, columns = 0, rows = 0;
  std::vector<int32_t> percent;  // ink share of each patch
  int32_t At(int32_t c, int32_t r) const {
    return c < 0 || r < 0 || c >= columns || r >= rows
               ? -1
               : percent[static_cast<size_t>(r) * columns + c];
  }
};

// The patches of a page, `count` called with the ink count of each patch
// (by index) to fill in; their shares made of the counts.
template <typename CountInk>
TPatches PatchesOf(int32_t width, int32_t height, int32_t dpi, CountInk count) {
  TPatches patches;
  patches.side = std::max(8, dpi / 6);
  patches.columns = (width + patches.side - 1) / patches.side;
  patches.rows = (height + patches.side - 1) / patches.side;
  std::vector<int32_t> ink(static_cast<size_t>(patches.columns) * patches.rows, 0);
  count(patches, ink);
  patches.percent.resize(ink.size());
  for (int32_t r = 0; r < patches.rows; ++r)
    for (int32_t c = 0; c < patches.columns; ++c) {
      const int32_t w = std::min(width, (c + 1) * patches.side) - c * patches.side;
      const int32_t h = std::min(height, (r + 1) * patches.side) - r * patches.side;
      const size_t i = static_cast<size_t>(r) * patches.columns + c;
      patches.percent[i] = static_cast<int32_t>(100LL * ink[i] / std::max(1, w * h));
    }
  return patches;
}

TPatches InkPatches(const TInkPage& page, int32_t dpi) {
  return PatchesOf(
      page.width, page.height, dpi, [&page](const TPatches& patches, std::vector<int32_t>& ink) {
        for (int32_t y = 0; y < page.height; ++y)
          for (int32_t x = 0; x < page.width; ++x)
            ink[static_cast<size_t>(y / patches.side) * patches.columns + x / patches.side] +=
                page.At(x, y);
      });
}

// The dark patches with most of their neighbours dark too: music never
// fills an area of three patches square with ink.
std::vector<uint8_t> BandPatches(const TPatches& patches) {
  std::vector<uint8_t> band(patches.percent.size(), 0);
  for (int32_t r = 0; r < patches.rows; ++r)
    for (int32_t c = 0; c < patches.columns; ++c) {
      if (patches.At(c, r) < kDarkPercent) continue;
      int32_t dark = 0, around = 0;
      for (int32_t dr = -1; dr <= 1; ++dr)
        for (int32_t dc = -1; dc <= 1; ++dc) {
          if ((dr == 0 && dc == 0) || patches.At(c + dc, r + dr) < 0) continue;
          ++around;
          dark += patches.At(c + dc, r + dr) >= kDarkPercent;
        }
      if (around >= 3 && dark * 2 >= around) band[static_cast<size_t>(r) * patches.columns + c] = 1;
    }
  return band;
}

// Calls `run` with each black run of a run-table line that lies on the
// page (before `limit`): the closing empty pair and the row padding stay
// out.
template <typename OnRun>
void ForRunsOf(TRunLine line, int32_t limit, OnRun run) {
  for (int p = 0; p < line.PairCount(); ++p) {
    const int32_t start = line.Start(p), end = std::min<int32_t>(line.End(p), limit);
    if (start < end) run(start, end);
  }
}

// Counts the 8-connected pieces of the rows' runs that fit in maxSide x
// maxSide, joining runs that touch (corners too) in neighbouring rows.
int32_t CountSmallPieces(const CRunImage& runs, int32_t maxSide) {
  struct TRun {
    int32_t start, end, y;
  };
  std::vector<TRun> all;
  std::vector<size_t> rowStarts;
  const int32_t width = runs.Width();
  TRunLine line = runs.GetRowRecord(0);
  for (int32_t y = 0; y < runs.Height() && line; ++y, line = line.Next()) {
    rowStarts.push_back(all.size());
    ForRunsOf(line, width, [&](int32_t start, int32_t end) { all.push_back({start, end, y}); });
  }
  rowStarts.push_back(all.size());
  std::vector<uint32_t> parent(all.size());
  for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<uint32_t>(i);
  const auto root = [&parent](uint32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (size_t y = 1; y + 1 < rowStarts.size(); ++y) {
    size_t above = rowStarts[y - 1];
    for (size_t i = rowStarts[y]; i < rowStarts[y + 1]; ++i) {
      // Runs above that end before this one starts (a pixel's corner
      // apart still touches) are behind it for the rest of the row too.
      while (above < rowStarts[y] && all[above].end < all[i].start) ++above;
      for (size_t a = above; a < rowStarts[y] && all[a].start <= all[i].end; ++a) {
        const uint32_t ra = root(static_cast<uint32_t>(a)), ri = root(static_cast<uint32_t>(i));
        if (ra != ri) parent[std::max(ra, ri)] = std::min(ra, ri);
      }
    }
  }
  struct TBox {
    int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
  };
  std::vector<TBox> boxes(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    TBox& box = boxes[root(static_cast<uint32_t>(i))];
    box.left = std::min(box.left, all[i].start), box.right = std::max(box.right, all[i].end - 1);
    box.top = std::min(box.top, all[i].y), box.bottom = std::max(box.bottom, all[i].y);
  }
  int32_t count = 0;
  for (size_t i = 0; i < all.size(); ++i)
    count += root(static_cast<uint32_t>(i)) == i && boxes[i].right - boxes[i].left < maxSide &&
             boxes[i].bottom - boxes[i].top < maxSide;
  return count;
}

// Steps the dirt asks for, run on the page read one byte a pixel.
unsigned CleanInkPage(TInkPage& page, int32_t dpi, TPageDirt dirt) {
  unsigned steps = StepsNeeded(dirt);
  if (steps == 0) return 0;
  // The band goes first and the rest is measured without it: its grain
  // is no pinholes and no specks of the music's.
  if (steps & kCleanDark) {
    ClearDarkPatches(page, dpi);
    dirt = MeasureDirt(page, dpi);
    steps = kCleanDark | (StepsNeeded(dirt) & ~kCleanDark);
  }
  // The specks last, once broken strokes are whole and no longer fall
  // apart into pieces that small.
  if (steps & kCleanPinholes) FillPinholes(page);
  if (steps & kCleanBreaks) JoinBreaks(page);
  if (steps & kCleanDots) JoinDottedStrokes(page, MaxDot(dirt.lineWeight));
  if (steps & kCleanDottedRows) JoinDottedRows(page, dirt.lineWeight);
  if (steps & kCleanSpecks) RemoveSpecks(page, std::max(2, dirt.lineWeight));
  return steps;
}

// Inks the pixels found (indices into the page), all at once after the
// search, so that one join never makes the next; returns how many.
int32_t InkAll(TInkPage& page, const std::vector<int32_t>& found) {
  for (const int32_t at : found) page.ink[static_cast<size_t>(at)] = 1;
  return static_cast<int32_t>(found.size());
}

}  // namespace

namespace {

// A byte of the page's bits as its eight pixels, the first (its top bit)
// first, 1 for a set bit: a page is spread a byte at a time, not a bit at
// a time.
using TSpreadByte = std::array<uint8_t, 8>;
constexpr std::array<TSpreadByte, 256> kSpreadBytes = [] {
  std::array<TSpreadByte, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    for (int bit = 0; bit < 8; ++bit)
      table[static_cast<size_t>(byte)][static_cast<size_t>(bit)] =
          static_cast<uint8_t>((byte >> (7 - bit)) & 1);
  return table;
}();

}  // namespace

TInkPage ReadInkPage(const TPageBitmapInfo& info, const uint8_t* bits) {
  TInkPage page{info.width, info.height, {}};
  page.ink.resize(static_cast<size_t>(page.width) * page.height);
  // Ink is a set bit, or a clear one where clear bits are ink.
  const uint8_t flip = info.blackIsZero != 0 ? 0xFF : 0;
  const int32_t wholeBytes = page.width / 8;
  for (int32_t y = 0; y < page.height; ++y) {
    const uint8_t* row = bits + static_cast<size_t>(info.height - 1 - y) * info.bytesPerRow;
    uint8_t* ink = page.ink.data() + static_cast<size_t>(y) * page.width;
    for (int32_t i = 0; i < wholeBytes; ++i)
      std::memcpy(ink + 8 * i, kSpreadBytes[row[i] ^ flip].data(), 8);
    for (int32_t x = wholeBytes * 8; x < page.width; ++x)
      ink[x] = static_cast<uint8_t>(((row[x >> 3] ^ flip) >> (7 - (x & 7))) & 1);
  }
  return page;
}

void WriteInkPage(const TInkPage& page, const TPageBitmapInfo& info, uint8_t* bits) {
  const uint8_t flip = info.blackIsZero != 0 ? 0xFF : 0;
  const int32_t wholeBytes = page.width / 8;
  for (int32_t y = 0; y < page.height; ++y) {
    uint8_t* row = RowTopFirst(info, bits, y);
    const uint8_t* ink = page.ink.data() + static_cast<size_t>(y) * page.width;
    for (int32_t i = 0; i < wholeBytes; ++i) {
      unsigned byte = 0;
      for (int bit = 0; bit < 8; ++bit) byte = (byte << 1) | (ink[8 * i + bit] != 0 ? 1u : 0u);
      row[i] = static_cast<uint8_t>(byte ^ flip);
    }
    // The last byte's bits past the page's width are left as they are.
    for (int32_t x = wholeBytes * 8; x < page.width; ++x) {
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
      const bool set = (ink[x] != 0) != (flip != 0);
      row[x >> 3] = static_cast<uint8_t>(set ? row[x >> 3] | mask : row[x >> 3] & ~mask);
    }
  }
}

TPageDirt MeasureDirt(const TInkPage& page, int32_t dpi) {
  TPageDirt dirt;
  dpi = std::max(dpi, 1);
  dirt.squareInches =
      std::max<int32_t>(1, static_cast<int32_t>(static_cast<int64_t>(page.width) * page.height /
                                                (static_cast<int64_t>(dpi) * dpi)));
  dirt.lineWeight = std::max(1, CommonestRunDown(page));
  const int32_t w = page.width;
  ForInnerPaper(page, [&](const uint8_t* at, int32_t) {
    dirt.pinholes += Pinhole(at, w);
    dirt.breaks += BetweenDown(at, w) || BetweenAcross(at, w);
  });
  // One walk down the columns counts the ink and the dot pairs.
  const auto ink = [&page](int32_t x, int32_t y) { return page.Ink(x, y); };
  const int32_t maxDot = MaxDot(dirt.lineWeight);
  std::vector<TColumnRun> runs;
  std::array<int32_t, 256> paperRuns{};
  for (int32_t x = 0; x < page.width; ++x) {
    ColumnRuns(page, x, maxDot, runs);
    for (size_t i = 0; i < runs.size(); ++i) {
      dirt.inkPixels += runs[i].end - runs[i].start;
      if (i == 0) continue;
      dirt.dots += DotPair(ink, x, runs[i - 1], runs[i], maxDot);
      const int32_t gap = runs[i].start - runs[i - 1].end;
      if (gap < static_cast<int32_t>(paperRuns.size())) ++paperRuns[static_cast<size_t>(gap)];
    }
  }
  const int32_t paper = CommonestOf(paperRuns);
  std::vector<TRowRun> rowRuns;
  for (int32_t y = 1; y + 1 < page.height; ++y) {
    RowRuns(page, y, rowRuns);
    dirt.dottedRows +=
        ForDottedRowGaps(rowRuns, y, ink, dirt.lineWeight, paper, [](int32_t, int32_t) {});
  }
  TInkPage scratch = page;
  dirt.specks =
      ForSmallPieces(scratch, std::max(2, dirt.lineWeight), [](const std::vector<int32_t>&) {});
  const TPatches patches = InkPatches(page, dpi);
  for (const uint8_t b : BandPatches(patches)) dirt.darkPatches += b;
  return dirt;
}

TPageDirt MeasureDirt(const CRunImage& runs, const uint8_t* bits) {
  const TPageBitmapInfo& info = runs.Page();
  const int32_t width = info.width, height = info.height, dpi = std::max(runs.Dpi(), 1);
  TPageDirt dirt;
  dirt.squareInches =
      std::max<int32_t>(1, static_cast<int32_t>(int64_t{width} * height / (int64_t{dpi} * dpi)));
  // The commonest run down the page, from the columns' runs.
  std::array<int32_t, 64> counts{};
  TRunLine column = runs.GetColumnRecord(0);
  for (int32_t x = 0; x < width && column; ++x, column = column.Next())
    ForRunsOf(column, height, [&counts](int32_t start, int32_t end) {
      if (end - start < static_cast<int32_t>(counts.size()))
        ++counts[static_cast<size_t>(end - start)];
    });
  dirt.lineWeight = std::max<int32_t>(
      1, static_cast<int32_t>(std::max_element(counts.begin() + 1, counts.end()) - counts.begin()));
  // Pinholes and breaks are paper a single pixel wide between two runs:
  // along a row (a pinhole where ink is above and below too, a break
  // across a stroke where the runs beside it are two long), or down a
  // column (a break along a stroke where nothing is left and right of it,
  // else the row found it). A clean page has few such gaps to look at.
  const auto ink = [&info, bits](int32_t x, int32_t y) {
    const uint8_t* row = bits + static_cast<size_t>(info.height - 1 - y) * info.bytesPerRow;
    return (((row[x >> 3] >> (7 - (x & 7))) & 1) != 0) != (info.blackIsZero != 0);
  };
  const auto gaps = [](TRunLine line, int32_t limit, auto gap) {
    int32_t lastStart = -1, lastEnd = -1;
    ForRunsOf(line, limit, [&](int32_t start, int32_t end) {
      if (start == lastEnd + 1 && lastStart >= 0) gap(lastEnd, lastEnd - lastStart, end - start);
      lastStart = start, lastEnd = end;
    });
  };
  TRunLine row = runs.GetRowRecord(0);
  for (int32_t y = 0; y < height && row; ++y, row = row.Next()) {
    if (y < 2 || y + 2 >= height) continue;
    gaps(row, width, [&](int32_t x, int32_t before, int32_t after) {
      if (x < 2 || x + 2 >= width) return;
      if (ink(x, y - 1) && ink(x, y + 1))
        ++dirt.pinholes;
      else if (before >= 2 && after >= 2)
        ++dirt.breaks;
    });
  }
  column = runs.GetColumnRecord(0);
  for (int32_t x = 0; x < width && column; ++x, column = column.Next()) {
    if (x < 2 || x + 2 >= width) continue;
    gaps(column, height, [&](int32_t y, int32_t before, int32_t after) {
      if (y >= 2 && y + 2 < height && before >= 2 && after >= 2 &&
          !(ink(x - 1, y) && ink(x + 1, y)))
        ++dirt.breaks;
    });
  }
  // One walk down the columns counts the ink and the dot pairs.
  const auto inkOrEdge = [&](int32_t x, int32_t y) { return x >= 0 && x < width && ink(x, y); };
  const int32_t maxDot = MaxDot(dirt.lineWeight);
  std::array<int32_t, 256> paperRuns{};
  column = runs.GetColumnRecord(0);
  for (int32_t x = 0; x < width && column; ++x, column = column.Next()) {
    TColumnRun last{0, 0, false};
    bool first = true;
    ForRunsOf(column, height, [&](int32_t start, int32_t end) {
      const TColumnRun run{start, end, IsDot(inkOrEdge, x, start, end, maxDot)};
      dirt.inkPixels += end - start;
      dirt.dots += DotPair(inkOrEdge, x, last, run, maxDot);
      if (!first && start - last.end < static_cast<int32_t>(paperRuns.size()))
        ++paperRuns[static_cast<size_t>(start - last.end)];
      first = false;
      last = run;
    });
  }
  const int32_t paper = CommonestOf(paperRuns);
  std::vector<TRowRun> rowRuns;
  row = runs.GetRowRecord(0);
  for (int32_t y = 0; y < height && row; ++y, row = row.Next()) {
    if (y < 1 || y + 1 >= height || row.PairCount() < kLeastRowDots) continue;
    rowRuns.clear();
    ForRunsOf(row, width, [&rowRuns](int32_t start, int32_t end) {
      rowRuns.push_back({start, end});
    });
    dirt.dottedRows +=
        ForDottedRowGaps(rowRuns, y, ink, dirt.lineWeight, paper, [](int32_t, int32_t) {});
  }
  dirt.specks = CountSmallPieces(runs, std::max(2, dirt.lineWeight));
  const TPatches patches = PatchesOf(
      width, height, dpi, [&runs, width, height](const TPatches& p, std::vector<int32_t>& inkOf) {
        TRunLine line = runs.GetRowRecord(0);
        for (int32_t y = 0; y < height && line; ++y, line = line.Next()) {
          int32_t* patchRow = &inkOf[static_cast<size_t>(y / p.side) * p.columns];
          ForRunsOf(line, width, [&](int32_t start, int32_t end) {
            for (int32_t x = start; x < end;) {
              const int32_t c = x / p.side, stop = std::min(end, (c + 1) * p.side);
              patchRow[c] += stop - x;
              x = stop;
            }
          });
        }
      });
  for (const uint8_t b : BandPatches(patches)) dirt.darkPatches += b;
  return dirt;
}

int32_t FillPinholes(TInkPage& page) {
  std::vector<int32_t> holes;
  ForInnerPaper(page, [&](const uint8_t* at, int32_t index) {
    if (Pinhole(at, page.width)) holes.push_back(index);
  });
  return InkAll(page, holes);
}

int32_t JoinBreaks(TInkPage& page) {
  std::vector<int32_t> joins;
  ForInnerPaper(page, [&](const uint8_t* at, int32_t index) {
    if (BetweenDown(at, page.width) || BetweenAcross(at, page.width)) joins.push_back(index);
  });
  return InkAll(page, joins);
}

int32_t JoinDottedStrokes(TInkPage& page, int32_t maxDot) {
  const int32_t longestGap = CommonestPaperRunDown(page);
  const auto ink = [&page](int32_t x, int32_t y) { return page.Ink(x, y); };
  std::vector<int32_t> joins;
  std::vector<TColumnRun> runs;
  for (int32_t x = 0; x < page.width; ++x) {
    ColumnRuns(page, x, maxDot, runs);
    const auto linked = [&runs, longestGap](size_t i) {  // run i to run i + 1
      return i + 1 < runs.size() && runs[i + 1].start - runs[i].end <= longestGap;
    };
    // A dot close to another is part of a broken stroke; a lone one, as
    // the blur leaves beside a line, is not.
    const auto paired = [&runs, &ink, x, maxDot](size_t i) {
      return (i > 0 && DotPair(ink, x, runs[i - 1], runs[i], maxDot)) ||
             (i + 1 < runs.size() && DotPair(ink, x, runs[i], runs[i + 1], maxDot));
    };
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      if (!linked(i) || !(runs[i].dot || runs[i + 1].dot)) continue;
      // The two pieces and the next ones on either side, as far as they
      // are linked, hold two dots; one of them is close to another, or
      // the gap is no longer than half the paper between staff lines (a
      // stem the blur left with few dots, not a lone dot under one line
      // and another over the next).
      int32_t dots = 0;
      bool anyPaired = false;
      const size_t first = i > 0 && linked(i - 1) ? i - 1 : i, last = linked(i + 1) ? i + 2 : i + 1;
      for (size_t j = first; j <= last; ++j) {
        if (!runs[j].dot) continue;
        ++dots;
        anyPaired = anyPaired || paired(j);
      }
      const bool shortGap = 2 * (runs[i + 1].start - runs[i].end) <= longestGap;
      if (dots < 2 || !(anyPaired || shortGap)) continue;
      for (int32_t y = runs[i].end; y < runs[i + 1].start; ++y) joins.push_back(y * page.width + x);
    }
  }
  return InkAll(page, joins);
}

int32_t JoinDottedRows(TInkPage& page, int32_t lineWeight) {
  const int32_t paper = CommonestPaperRunDown(page);
  const auto ink = [&page](int32_t x, int32_t y) { return page.Ink(x, y); };
  std::vector<int32_t> joins;
  std::vector<TRowRun> runs;
  for (int32_t y = 1; y + 1 < page.height; ++y) {
    RowRuns(page, y, runs);
    ForDottedRowGaps(runs, y, ink, lineWeight, paper, [&](int32_t start, int32_t end) {
      for (int32_t x = start; x < end; ++x)
        if (!page.At(x, y - 1) && !page.At(x, y + 1)) joins.push_back(y * page.width + x);
    });
  }
  return InkAll(page, joins);
}

int32_t RemoveSpecks(TInkPage& page, int32_t maxSide) {
  return ForSmallPieces(page, maxSide, [&page](const std::vector<int32_t>& piece) {
    for (const int32_t at : piece) page.ink[static_cast<size_t>(at)] = 0;
  });
}

int32_t ClearDarkPatches(TInkPage& page, int32_t dpi) {
  const TPatches patches = InkPatches(page, dpi);
  std::vector<uint8_t> clear = BandPatches(patches);
  // The band's edge: the patches beside it that are half dark.
  const std::vector<uint8_t> band = clear;
  for (int32_t r = 0; r < patches.rows; ++r)
    for (int32_t c = 0; c < patches.columns; ++c) {
      if (band[static_cast<size_t>(r) * patches.columns + c]) continue;
      bool beside = false;
      for (int32_t dr = -1; dr <= 1; ++dr)
        for (int32_t dc = -1; dc <= 1; ++dc)
          beside = beside || (patches.At(c + dc, r + dr) >= 0 &&
                              band[static_cast<size_t>(r + dr) * patches.columns + c + dc]);
      if (beside && patches.At(c, r) >= kDarkEdgePercent)
        clear[static_cast<size_t>(r) * patches.columns + c] = 1;
    }
  int32_t cleared = 0;
  const auto clearedAt = [&](int32_t c, int32_t r) {
    return r >= 0 && r < patches.rows && clear[static_cast<size_t>(r) * patches.columns + c] != 0;
  };
  for (int32_t r = 0; r < patches.rows; ++r)
    for (int32_t c = 0; c < patches.columns; ++c) {
      if (!clearedAt(c, r)) continue;
      ++cleared;
      const int32_t left = c * patches.side, right = std::min(page.width, (c + 1) * patches.side);
      const int32_t top = r * patches.side, bottom = std::min(page.height, (r + 1) * patches.side);
      const auto clearRow = [&](int32_t y) {
        for (int32_t x = left; x < right; ++x) page.At(x, y) = 0;
      };
      for (int32_t y = top; y < bottom; ++y) clearRow(y);
      // The band's edge rarely meets a patch's: the rows beyond it that
      // are still mostly ink go with it.
      const auto mostlyInk = [&](int32_t y) {
        int32_t ink = 0;
        for (int32_t x = left; x < right; ++x) ink += page.At(x, y);
        return 2 * ink >= right - left;
      };
      if (!clearedAt(c, r - 1))
        for (int32_t y = top - 1; y >= std::max(0, top - patches.side) && mostlyInk(y); --y)
          clearRow(y);
      if (!clearedAt(c, r + 1))
        for (int32_t y = bottom; y < std::min(page.height, bottom + patches.side) && mostlyInk(y);
             ++y)
          clearRow(y);
    }
  return cleared;
}

unsigned StepsNeeded(const TPageDirt& dirt) {
  unsigned steps = 0;
  const auto perInk = [&dirt](int32_t count, int64_t perThousand) {
    return count > 0 && int64_t{count} * 1000 >= perThousand * dirt.inkPixels;
  };
  if (dirt.pinholes >= kPinholesPerSquareInch * dirt.squareInches ||
      perInk(dirt.pinholes, kPinholesPerThousandInk))
    steps |= kCleanPinholes;
  if (dirt.breaks >= kBreaksPerSquareInch * dirt.squareInches ||
      perInk(dirt.breaks, kBreaksPerThousandInk))
    steps |= kCleanBreaks;
  if (dirt.specks >= kSpecksPerSquareInch * dirt.squareInches) steps |= kCleanSpecks;
  if (dirt.darkPatches >= kDarkPatchesToClear) steps |= kCleanDark;
  if (dirt.dots > 0 && dirt.dots * kInkPerDot >= dirt.inkPixels) steps |= kCleanDots;
  if (dirt.dottedRows > 0) steps |= kCleanDottedRows;
  return steps;
}

unsigned CleanPage(const TPageBitmapInfo& info, uint8_t* bits, int32_t dpi) {
  if (!bits || info.width == 0 || info.height == 0) return 0;
  TInkPage page = ReadInkPage(info, bits);
  const unsigned steps = CleanInkPage(page, dpi, MeasureDirt(page, dpi));
  if (steps != 0) WriteInkPage(page, info, bits);
  return steps;
}

unsigned CleanPage(const CRunImage& runs, uint8_t* bits) {
  const TPageBitmapInfo& info = runs.Page();
  if (!bits || info.width == 0 || info.height == 0 || !runs.HasTables()) return 0;
  const TPageDirt dirt = MeasureDirt(runs, bits);
  if (StepsNeeded(dirt) == 0) return 0;
  TInkPage page = ReadInkPage(info, bits);
  const unsigned steps = CleanInkPage(page, runs.Dpi(), dirt);
  WriteInkPage(page, info, bits);
  return steps;
}

}  // namespace nv::recognition
