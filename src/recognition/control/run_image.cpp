/*
 * Turns a bottom-up 1-bit page into two run tables, one by rows and one by columns, and answers
 * later questions from them without going back to the bitmap. The encoders lay down an index and
 * then records chained by their lengths; a lookup jumps to the indexed line of its group of 16 and
 * walks the chain from there. The free functions on a single record search its pairs, while the
 * page-level run and profile methods check bounds first and then hand them a record. Until
 * EncodeRuns has filled the tables, lookups give null records, empty runs at 0 or zero profiles.
 * The 16-bit rectangle helpers used by the profiles are here too.
 */
#include "recognition/control/run_image.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>

using namespace nv::recognition;

// The edges are narrowed to 16 bits without a check, so callers keep them within -32768..32767.
void TShortRect::Set(int l, int t, int r, int b) {
  left = static_cast<int16_t>(l);
  top = static_cast<int16_t>(t);
  right = static_cast<int16_t>(r);
  bottom = static_cast<int16_t>(b);
}

bool TShortRect::Offset(int dx, int dy) {
  Set(left + dx, top + dy, right + dx, bottom + dy);
  return true;
}

// The exclusive right edge is tested like a position inside, so rectangles that only touch count
// as overlapping: for [0, 10) and [10, 20) the first's right edge, 10, lies within the second.
bool TShortRect::Overlaps(const TShortRect& other) const {
  if (IsEmpty() || other.IsEmpty()) return false;
  auto within = [](int x, const TShortRect& r) { return x >= r.left && x < r.right; };
  return within(other.left, *this) || within(other.right, *this) || within(left, other) ||
         within(right, other);
}

// An empty input leaves `out` as it was, but two disjoint rectangles do overwrite it, with an
// empty one. `out` may be `a` or `b`, since all four edges are worked out before Set stores them.
bool TShortRect::Intersect(TShortRect* out, const TShortRect& a, const TShortRect& b) {
  if (a.IsEmpty() || b.IsEmpty()) return false;
  out->Set(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom));
  return !out->IsEmpty();
}

// An empty input is refused and `out` stays unchanged; the other rectangle is not copied into it.
bool TShortRect::Union(TShortRect* out, const TShortRect& a, const TShortRect& b) {
  if (a.IsEmpty() || b.IsEmpty()) return false;
  out->Set(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
           std::max(a.bottom, b.bottom));
  return true;
}

namespace {

// The low word goes first: offset 70000 is stored as 4464, 1.
void PutIndexEntry(TRunTable& table, size_t entry, size_t offset) {
  table[2 * entry] = static_cast<uint16_t>(offset & 0xFFFF);
  table[2 * entry + 1] = static_cast<uint16_t>(offset >> 16);
}

size_t IndexEntry(const TRunTable& table, size_t entry) {
  return table[2 * entry] | (size_t{table[2 * entry + 1]} << 16);
}

// Grows the table in whole steps until `needed` words fit; false when memory
// ran out.
bool MakeRoom(TRunTable& table, size_t needed, size_t stepWords) {
  if (table.size() >= needed) return true;
  size_t size = table.size();
  while (size < needed) size += stepWords;
  try {
    // Growing can move the block, so pointers into the table must be taken after this call, as
    // both encoders do.
    table.resize(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Writes the boundary words of one stored row (bytes, most significant bit
// first) and answers their number; `black` receives the black pixels.
int EncodeRow(const uint8_t* row, int bytes, bool blackIsZero, uint16_t* out, int* black) {
  const uint8_t invert = blackIsZero ? 0xFF : 0x00;
  // Worked example: the byte 0x3C with set bits as ink changes colour at 2 and 6, then closes with
  // 8, 8. That makes n = 4 and 4 black pixels.
  int pos = 0, start = 0, n = 0, count = 0;
  bool inBlack = false;
  for (int i = 0; i < bytes; ++i) {
    const uint8_t v = row[i] ^ invert;  // set bit = black
    // Whole bytes of the current colour go at once.
    if ((!inBlack && v == 0x00) || (inBlack && v == 0xFF)) {
      pos += 8;
      continue;
    }
    for (int bit = 7; bit >= 0; --bit, ++pos) {
      const bool b = (v >> bit) & 1;
      if (b == inBlack) continue;
      out[n++] = static_cast<uint16_t>(pos);
      if (inBlack)
        count += pos - start;
      else
        start = pos;
      inBlack = b;
    }
  }
  // The end position either closes a black run still open or starts the empty closing pair. Either
  // way n is even, which PairCount relies on.
  out[n++] = static_cast<uint16_t>(pos);
  if (inBlack)
    count += pos - start;
  else
    out[n++] = static_cast<uint16_t>(pos);
  *black = count;
  return n;
}

// Rows are stored bottom-up: in a page of 100 rows, y = 0 is the stored row 99.
const uint8_t* TopRowFirst(const TPageBitmapInfo& info, const uint8_t* bits, int y) {
  return bits + static_cast<size_t>(info.height - 1 - y) * info.bytesPerRow;
}

}  // namespace

size_t EncodeRowRuns(const TPageBitmapInfo& info, const uint8_t* bits, TRunTable& table) {
  const int length = 8 * info.bytesPerRow;
  // The margin covers the largest record a row can add, also on rows longer
  // than the fixed margin allows for.
  const size_t margin = std::max<size_t>(kRowTableMarginWords, static_cast<size_t>(length) + 16);
  // Records start behind the index. A height of 100 needs 7 entries, or 14 words, and 16 are set
  // aside. The start is never 0, so a result of 0 can only mean that memory ran out.
  size_t used = 2 * (info.height / 16) + 4;
  int previousLength = 0;
  for (int y = 0; y < info.height; ++y) {
    if (!MakeRoom(table, used + margin, kRowTableGrowBytes / 2)) return 0;
    if (y % 16 == 0) PutIndexEntry(table, static_cast<size_t>(y / 16), used);
    uint16_t* record = &table[used];
    std::fill(record, record + 8, uint16_t{0});
    // The first record stores 0 here, so Previous() on it stays where it is.
    record[1] = static_cast<uint16_t>(previousLength);
    int black = 0;
    const int n = EncodeRow(TopRowFirst(info, bits, y), info.bytesPerRow, info.blackIsZero != 0,
                            record + 8, &black);
    record[0] = static_cast<uint16_t>(8 + n);
    record[2] = static_cast<uint16_t>(black);
    previousLength = record[0];
    used += record[0];
  }
  return used;
}

// Reads the bitmap row by row, 16 columns at a time, rather than walking down each column
// separately.
size_t EncodeColumnRuns(const TPageBitmapInfo& info, const uint8_t* bits, TRunTable& table) {
  constexpr int kGroup = 16;
  const int height = info.height;
  // Each column of a group of sixteen collects its boundaries apart.
  std::array<std::vector<uint16_t>, kGroup> scratch;
  try {
    // A column can change colour at every row, and a white end adds two closing words.
    for (auto& s : scratch) s.resize(static_cast<size_t>(height) + 2);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const size_t margin = std::max<size_t>(kColumnTableMarginWords,
                                         size_t{kGroup} * (static_cast<size_t>(height) + 16));
  const uint16_t invert = info.blackIsZero ? 0xFFFF : 0x0000;
  size_t used = 2 * (info.width / 16) + 8;
  int previousLength = 0;
  // Runs over the stored words, so padding columns get records as well and the index needs room
  // for groups beyond the page's width.
  for (int group = 0; 2 * group < info.bytesPerRow; ++group) {
    if (!MakeRoom(table, used + margin, kColumnTableGrowBytes / 2)) return 0;
    PutIndexEntry(table, static_cast<size_t>(group), used);
    std::array<int, kGroup> count{}, start{}, black{};
    uint16_t previous = 0;  // all white above the top row
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = TopRowFirst(info, bits, y) + 2 * group;
      // Joined with the left byte high, bit 15 is the group's leftmost column; after the inversion
      // a set bit is black.
      const uint16_t v = static_cast<uint16_t>(((row[0] << 8) | row[1]) ^ invert);
      // Only the columns that change colour at this row write a boundary.
      for (uint16_t changed = v ^ previous; changed != 0;
           changed &= static_cast<uint16_t>(changed - 1)) {
        // Takes the lowest changed bit, which the loop step then clears. Bit 15 maps to column 0
        // of the group, bit 0 to column 15.
        const int bit = __builtin_ctz(changed);
        const int c = kGroup - 1 - bit;
        scratch[c][count[c]++] = static_cast<uint16_t>(y);
        if ((v >> bit) & 1)
          start[c] = y;
        else
          black[c] += y - start[c];
      }
      previous = v;
    }
    // Records must follow each other column by column, yet the scan found boundaries row by row,
    // so they are copied out only once the group is complete.
    for (int c = 0; c < kGroup; ++c) {
      const bool endsBlack = (previous >> (kGroup - 1 - c)) & 1;
      scratch[c][count[c]++] = static_cast<uint16_t>(height);
      if (endsBlack)
        black[c] += height - start[c];
      else
        scratch[c][count[c]++] = static_cast<uint16_t>(height);
      uint16_t* record = &table[used];
      std::fill(record, record + 8, uint16_t{0});
      record[0] = static_cast<uint16_t>(8 + count[c]);
      record[1] = static_cast<uint16_t>(previousLength);
      record[2] = static_cast<uint16_t>(black[c]);
      std::copy(scratch[c].begin(), scratch[c].begin() + count[c], record + 8);
      previousLength = record[0];
      used += record[0];
    }
  }
  return used;
}

// `info` must describe the page the table was encoded from, and `bits` must have room for all its
// stored rows. Rows are filled with paper first, so flipping a bit makes it ink under either
// polarity.
void DecodeRowRuns(const TPageBitmapInfo& info, const TRunTable& rows, uint8_t* bits) {
  const uint8_t paper = info.blackIsZero ? 0xFF : 0x00;
  const size_t first = IndexEntry(rows, 0);
  TRunLine line(rows.data() + first);
  for (int y = 0; y < info.height; ++y, line = line.Next()) {
    uint8_t* row = const_cast<uint8_t*>(TopRowFirst(info, bits, y));
    std::fill(row, row + info.bytesPerRow, paper);
    for (int k = 0; k < line.PairCount(); ++k)
      for (int x = line.Start(k); x < line.End(k); ++x)
        row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
  }
}

namespace {

// The first pair whose end lies beyond x (PairCount when none).
int FirstPairEndingAfter(TRunLine line, int x) {
  // Pair ends never decrease, so a binary search works. With pairs (2, 6), (8, 8) and x = 6, pair
  // 0 ends too early and pair 1 is the answer.
  int lo = 0, hi = line.PairCount();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (line.End(mid) <= x)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

bool FindRunInLine(int* start, int* end, TRunLine line, int limit) {
  const int x = *start;
  const int k = FirstPairEndingAfter(line, x);
  int s, e;
  bool white;
  if (k == line.PairCount()) {
    s = e = line.Length();
    white = true;
  } else if (x < line.Start(k)) {
    // White lies between the previous pair's end and this start. The closing pair bounds the white
    // tail the same way: with pairs (2, 6), (8, 8), position 7 gives 6..8.
    s = k == 0 ? 0 : line.End(k - 1);
    e = line.Start(k);
    white = true;
  } else {
    s = line.Start(k);
    e = line.End(k);
    white = false;
  }
  *start = std::min(s, limit);
  *end = std::min(e, limit);
  return white;
}

// Only the part of each pair inside [a, b) counts: pairs (2, 6), (8, 8) over [4, 8) give 2. The
// line must not be null.
int CountBlackInRun(int a, int b, TRunLine line) {
  if (a >= b) return 0;
  int sum = 0;
  for (int k = FirstPairEndingAfter(line, a); k < line.PairCount() && line.Start(k) < b; ++k)
    sum += std::max(0, std::min(line.End(k), b) - std::max(line.Start(k), a));
  return sum;
}

// Only the pointers are kept, so all four targets must outlive the image, and changes to them show
// in later answers.
CRunImage::CRunImage(const TPageBitmapInfo* page, const int16_t* resolution, const int16_t* sixth,
                     const int16_t* unit)
    : m_page(page), m_resolution(resolution), m_sixth(sixth), m_unit(unit) {}

void CRunImage::FreeTables() {
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  TRunTable().swap(m_rows);
  TRunTable().swap(m_columns);
}

// `info` must agree with the page record given to the constructor, because lookups take their
// bounds from that one. Columns are encoded only after the rows succeed, so after false the two
// tables need not belong to the same page.
bool CRunImage::EncodeRuns(const TPageBitmapInfo& info, const uint8_t* bits) {
  return EncodeRowRuns(info, bits, m_rows) != 0 && EncodeColumnRuns(info, bits, m_columns) != 0;
}

TRunLine CRunImage::GetRowRecord(int y) const {
  if (y < 0 || y >= m_page->height || m_rows.empty()) return TRunLine();
  // Row 37 starts from entry 2, which is row 32, and takes 5 steps; 15 is the most. The view
  // points into the table and is void once that is re-encoded or freed.
  TRunLine line(m_rows.data() + IndexEntry(m_rows, static_cast<size_t>(y / 16)));
  for (int k = y % 16; k > 0; --k) line = line.Next();
  return line;
}

TRunLine CRunImage::GetColumnRecord(int x) const {
  if (x < 0 || x >= m_page->width || m_columns.empty()) return TRunLine();
  TRunLine line(m_columns.data() + IndexEntry(m_columns, static_cast<size_t>(x / 16)));
  for (int k = x % 16; k > 0; --k) line = line.Next();
  return line;
}

namespace {

// The run at a position of a line: empty at 0 off the page or before it,
// empty at the limit at or beyond it.
bool RunAt(TRunLine line, int* position, int* end, int limit) {
  // This test comes first because a null record cannot be searched; a line off the page therefore
  // answers 0 even for a position beyond the limit.
  if (!line || *position < 0) {
    *position = *end = 0;
    return true;
  }
  if (*position >= limit) {
    *position = *end = limit;
    return true;
  }
  return FindRunInLine(position, end, line, limit);
}

}  // namespace

bool CRunImage::GetRowRunAt(int* x, int* end, int y) const {
  return RunAt(GetRowRecord(y), x, end, m_page->width);
}

bool CRunImage::GetColumnRunAt(int x, int* y, int* end) const {
  return RunAt(GetColumnRecord(x), y, end, m_page->height);
}

namespace {

// A profile over lines first..end-1, each counted over [a, b).
int Profile(TRunLine line, int first, int end, int a, int b, int* min, int* max, int* mean,
            int16_t* buffer) {
  int lo = INT_MAX, hi = INT_MIN;
  long sum = 0;
  for (int i = first; i < end; ++i) {
    const int count = CountBlackInRun(a, b, line);
    // The span comes from 16-bit rectangle edges that were checked to be non-negative, so a count
    // always fits.
    buffer[i - first] = static_cast<int16_t>(count);
    lo = std::min(lo, count);
    hi = std::max(hi, count);
    sum += count;
    if (i + 1 < end) line = line.Next();
  }
  // The callers refuse empty rectangles, so n is at least 1. Adding n / 2 rounds the mean: 7 black
  // pixels over 2 lines give 4.
  const int n = end - first;
  *min = lo;
  *max = hi;
  *mean = static_cast<int>((sum + n / 2) / n);
  return hi - lo;
}

}  // namespace

int CRunImage::GetRowProfile(const TShortRect& rect, int* min, int* max, int* mean,
                             int16_t* buffer) const {
  // Besides giving the zero answer, this check guarantees Profile a real first record and at least
  // one line. The exclusive edges may equal the page size.
  if (rect.top < 0 || rect.left < 0 || rect.bottom > m_page->height || rect.right > m_page->width ||
      rect.IsEmpty() || m_rows.empty()) {
    *min = *max = *mean = 0;
    return 0;
  }
  return Profile(GetRowRecord(rect.top), rect.top, rect.bottom, rect.left, rect.right, min, max,
                 mean, buffer);
}

int CRunImage::GetColumnProfile(const TShortRect& rect, int* min, int* max, int* mean,
                                int16_t* buffer) const {
  if (rect.top < 0 || rect.left < 0 || rect.bottom > m_page->height || rect.right > m_page->width ||
      rect.IsEmpty() || m_columns.empty()) {
    *min = *max = *mean = 0;
    return 0;
  }
  return Profile(GetColumnRecord(rect.left), rect.left, rect.right, rect.top, rect.bottom, min, max,
                 mean, buffer);
}

namespace {

TRunProfile ProfileOf(const CRunImage& image, const TShortRect& rect, bool rows) {
  TRunProfile profile;
  profile.rect = rect;
  // An inverted rectangle has a negative extent, which would become a huge size without the clamp.
  // The zeros set here remain when the profile method refuses the rectangle.
  profile.values.assign(static_cast<size_t>(std::max(0, rows ? rect.Height() : rect.Width())), 0);
  (image.*(rows ? &CRunImage::GetRowProfile : &CRunImage::GetColumnProfile))(
      rect, &profile.min, &profile.max, &profile.mean, profile.values.data());
  return profile;
}

}  // namespace

TRunProfile RowProfileOf(const CRunImage& image, const TShortRect& rect) {
  return ProfileOf(image, rect, true);
}

TRunProfile ColumnProfileOf(const CRunImage& image, const TShortRect& rect) {
  return ProfileOf(image, rect, false);
}

TRunProfile RowProfileOf(const CRunImage& image, int left, int top, int right, int bottom) {
  TShortRect rect;
  rect.Set(left, top, right, bottom);
  return RowProfileOf(image, rect);
}

TRunProfile ColumnProfileOf(const CRunImage& image, int left, int top, int right, int bottom) {
  TShortRect rect;
  rect.Set(left, top, right, bottom);
  return ColumnProfileOf(image, rect);
}
