#pragma once
// The run-length page image that every recognition stage reads instead of
// the bitmap: the 1-bit page encoded row by row (positions are x) and column
// by column (positions are y) into run tables, with lookups of runs, black
// counts and projection profiles, and the measurements built on them.
//
// A run table is one block of 16-bit words: an index of 32-bit word offsets,
// one for every 16th line, then one record per line. A record is an 8-word
// header (0: record length in words, 1: length of the previous line's record,
// 2: black pixels of the line) and the black runs as (start, end) pairs,
// start inclusive and end exclusive. Every stored bit is encoded, row padding
// included, and the last pair always ends at the line's encoded length: a
// line that ends white carries a closing empty pair (L, L).
#include <cstddef>
#include <cstdint>
#include <vector>

// The bilevel page being recognised: a bottom-up 1-bit DIB whose rows are
// padded to 4 bytes, the most significant bit the leftmost pixel.
struct TPageBitmapInfo {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t bytesPerRow = 0;  // ((width + 31) / 8) rounded down to a multiple of 4
  uint32_t imageBytes = 0;   // height x bytes per row
  int16_t blackIsZero = 1;   // 1: clear bits are ink; 0: set bits are ink
};

// The 16-bit rectangle of recognition; right and bottom are exclusive in
// profiles and lookups, and it is empty unless left < right and top < bottom.
struct TShortRect {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;

  void Set(int l, int t, int r, int b);
  bool Offset(int dx, int dy);
  bool IsEmpty() const { return left >= right || top >= bottom; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  // Whether the horizontal extents overlap (the rows are not compared).
  bool Overlaps(const TShortRect& other) const;
  static bool Intersect(TShortRect* out, const TShortRect& a, const TShortRect& b);
  static bool Union(TShortRect* out, const TShortRect& a, const TShortRect& b);
};

using TRunTable = std::vector<uint16_t>;

// A view of one line record inside a run table; null when the line is not on
// the page.
class TRunLine {
 public:
  TRunLine() = default;
  explicit TRunLine(const uint16_t* words) : m_words(words) {}

  explicit operator bool() const { return m_words != nullptr; }
  int RecordLength() const { return m_words[0]; }
  int BlackCount() const { return m_words[2]; }
  int PairCount() const { return (m_words[0] - 8) / 2; }
  int Start(int pair) const { return m_words[8 + 2 * pair]; }
  int End(int pair) const { return m_words[9 + 2 * pair]; }
  // The encoded length of the line: the end of its last pair (0 without one).
  int Length() const { return PairCount() == 0 ? 0 : End(PairCount() - 1); }
  TRunLine Next() const { return TRunLine(m_words + m_words[0]); }
  // The line before (callers check that there is one).
  TRunLine Previous() const { return TRunLine(m_words - m_words[1]); }
  const uint16_t* Words() const { return m_words; }

 private:
  const uint16_t* m_words = nullptr;
};

namespace nv::recognition {

// Table sizes and growth: the index is followed by the first record at
// these word offsets, and a table grows in these steps (bytes) whenever less
// than the margin (words) is left before a row or a group of 16 columns.
inline constexpr size_t kRowTableGrowBytes = 640000;
inline constexpr size_t kColumnTableGrowBytes = 2560000;
inline constexpr size_t kRowTableMarginWords = 40000;
inline constexpr size_t kColumnTableMarginWords = 160000;

}  // namespace nv::recognition

// The run of either colour holding the position in `start`: true when it is
// white. Both bounds are clipped to `limit`.
bool FindRunInLine(int* start, int* end, TRunLine line, int limit);
// Black pixels at positions a <= p < b.
int CountBlackInRun(int a, int b, TRunLine line);

// Build one table into `table` (grown as needed; its size is the capacity)
// from the page bits; the number of words used, 0 when memory ran out.
size_t EncodeRowRuns(const TPageBitmapInfo& info, const uint8_t* bits, TRunTable& table);
size_t EncodeColumnRuns(const TPageBitmapInfo& info, const uint8_t* bits, TRunTable& table);
// Writes the page bits back from a row table (the whole stored rows,
// padding included).
void DecodeRowRuns(const TPageBitmapInfo& info, const TRunTable& rows, uint8_t* bits);

// The row and column tables of one page and what recognition asks of them.
// It refers to the engine's page record, dpi, dpi / 6 and unit; it does not
// own the page bitmap.
class CRunImage {
 public:
  CRunImage(const TPageBitmapInfo* page, const int16_t* resolution, const int16_t* sixth,
            const int16_t* unit);

  const TPageBitmapInfo& Page() const { return *m_page; }
  int Width() const { return m_page->width; }
  int Height() const { return m_page->height; }
  int Dpi() const { return *m_resolution; }
  int Sixth() const { return *m_sixth; }
  int Unit() const { return *m_unit; }

  TRunTable& RowTable() { return m_rows; }
  TRunTable& ColumnTable() { return m_columns; }
  bool HasTables() const { return !m_rows.empty() && !m_columns.empty(); }
  void FreeTables();

  // Re-encodes both tables from the bitmap; true when both succeed.
  bool EncodeRuns(const TPageBitmapInfo& info, const uint8_t* bits);

  // Line records; null outside the page.
  TRunLine GetRowRecord(int y) const;
  TRunLine GetColumnRecord(int x) const;

  // The run at (x, y) along the row (column): true when white. Outside the
  // page (or at a negative position) the run is empty at 0; at or beyond the
  // limit it is empty at the limit.
  bool GetRowRunAt(int* x, int* end, int y) const;
  bool GetColumnRunAt(int x, int* y, int* end) const;

  // Black pixels per row (column) of the rectangle into buffer[line - first];
  // answers max - min, and zeros without touching the buffer when the
  // rectangle is not inside the page or is empty.
  int GetRowProfile(const TShortRect& rect, int* min, int* max, int* mean, int16_t* buffer) const;
  int GetColumnProfile(const TShortRect& rect, int* min, int* max, int* mean,
                       int16_t* buffer) const;

  // Measurements over profiles (profile entry 0 belongs to the rectangle's
  // first line). Scanning from the last entry towards the first, the first
  // column whose value is below (at least) the limit, as left + index; left - 1
  // when there is none.
  static int LastColumnBelow(int limit, const TShortRect& rect, const int16_t* profile);
  static int LastColumnAtLeast(int limit, const TShortRect& rect, const int16_t* profile);
  // Least-squares fits over profile[1..k-1], k being the first zero entry
  // (or count), with k as the point count; 0 when refused.
  int FitLine(const int16_t* profile, int count, float* slope, float* offset,
              float* residual) const;
  int FitLineQuadratic(const int16_t* profile, int count, float* a, float* b, float* c,
                       float* residual) const;
  // Rectangle growth (coordinates of the neighbour lines as right + 1 and
  // bottom + 1).
  bool ExtendRectHorizontally(TShortRect* rect) const;
  bool ExtendRectDown(TShortRect* rect, int minRunLength) const;
  bool GrowRect(TShortRect* rect, int sizeLimit) const;
  // The longest straight run in the rectangle, gaps shorter than `maxGap`
  // bridged, followed to its real ends across neighbouring lines.
  bool FindLongestRowRun(const TShortRect& rect, int maxGap, int16_t left[2],
                         int16_t right[2]) const;
  bool FindLongestColumnRun(const TShortRect& rect, int maxGap, int16_t top[2],
                            int16_t bottom[2]) const;
  // The page's turn measured from its rows alone, for a page turned so far
  // that no stave was found to measure it by: the slope at which the black
  // of the rows falls into the fewest, fullest rows, as pixels along a line
  // per pixel of drift (negative when the lines rise to the right, the
  // stave table's skew). 0 when the page is level or no slope stands out.
  int ProjectedSkew() const;

 private:
  bool ColumnWhiteOver(int x, int top, int bottom) const;
  bool RowWhiteOver(int y, int left, int right) const;
  template <bool kRows>
  bool FindLongestRun(const TShortRect& rect, int maxGap, int16_t first[2], int16_t last[2]) const;

  const TPageBitmapInfo* m_page;
  const int16_t* m_resolution;
  const int16_t* m_sixth;
  const int16_t* m_unit;
  TRunTable m_rows;
  TRunTable m_columns;
};

// The histogram of a column profile for the barline search, in 16-bit words:
// 0..3 the rectangle, 6 a reference set by the caller, 7 the largest count
// (set by the caller from BuildProfileHistogram), 8 + v the number of columns
// of value v. The block needs the rectangle's height + 9 words.
int BuildProfileHistogram(const TShortRect& rect, const int16_t* profile, int16_t* record);
int FindHistogramPeak(const int16_t* record);
// out[k] = columns x in [firstX, min(endX, right)) whose value is at least k,
// k = 0 .. height - 1.
void BuildLevelCounts(const TShortRect& rect, int firstX, int endX, const int16_t* profile,
                      int16_t* out);

// A profile with its rectangle and statistics, for code that takes many of
// them: the values are zeros (and min, max and mean 0) when the rectangle is
// empty or leaves the page.
struct TRunProfile {
  TShortRect rect;
  std::vector<int16_t> values;
  int min = 0;
  int max = 0;
  int mean = 0;

  int Size() const { return static_cast<int>(values.size()); }
  int operator[](int i) const { return values[static_cast<size_t>(i)]; }
};
TRunProfile RowProfileOf(const CRunImage& image, const TShortRect& rect);
TRunProfile ColumnProfileOf(const CRunImage& image, const TShortRect& rect);
// The same over the rectangle given by its edges.
TRunProfile RowProfileOf(const CRunImage& image, int left, int top, int right, int bottom);
TRunProfile ColumnProfileOf(const CRunImage& image, int left, int top, int right, int bottom);
