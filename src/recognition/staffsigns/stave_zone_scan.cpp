// The stave-zone scan. Each band gets its own threshold: above and below
// the stave the background is empty, so anything a line gap and a half over
// the band's mean stands out; on the stave the five lines' ink is added.
// Boxes of what is already known are subtracted, grown by a line gap so that
// their blurred edges do not leave runs of their own.
#include "recognition/staffsigns/stave_zone_scan.h"

#include <algorithm>

#include "recognition/control/symbol_pass.h"

using namespace nv::recognition;

namespace nv::recognition {

// Both index words at 4 mean an empty list. A fresh work buffer has to be cleared before anything
// is appended, since Count reads the end index straight from it.
void CColumnList::Clear() {
  m_values[0] = kFirstEntry;
  m_values[1] = kFirstEntry;
}

// The clamp keeps a stray end index from giving a negative or oversized count: the result lies
// between 0 and (1000 - 4) / 4 = 249.
int CColumnList::Count() const {
  const int end = std::clamp<int>(m_values[0], kFirstEntry, kMostValues);
  return (end - kFirstEntry) / 4;
}

// Neither Get nor Set checks its index. Insert relies on this, writing one slot past the last
// entry before the end index covers it.
TColumnEntry CColumnList::Get(int i) const {
  const int16_t* v = m_values + kFirstEntry + 4 * i;
  return {v[0], v[1], v[2], v[3]};
}

void CColumnList::Set(int i, const TColumnEntry& entry) {
  int16_t* v = m_values + kFirstEntry + 4 * i;
  v[0] = entry.x;
  v[1] = entry.width;
  v[2] = entry.value;
  v[3] = entry.y;
}

bool CColumnList::Append(const TColumnEntry& entry) {
  return Insert(Count(), entry);
}

// Entries move up from the back so that none is overwritten before it is copied, and the end index
// is written last. With 248 entries, 4 + 4 * 249 = 1000 still fits; with 249 the insert is refused
// and the list stays as it was.
bool CColumnList::Insert(int at, const TColumnEntry& entry) {
  const int count = Count();
  if (kFirstEntry + 4 * (count + 1) > kMostValues || at < 0 || at > count) return false;
  for (int i = count; i > at; --i) Set(i, Get(i - 1));
  Set(at, entry);
  m_values[0] = static_cast<int16_t>(kFirstEntry + 4 * (count + 1));
  return true;
}

void CColumnList::Remove(int at) {
  const int count = Count();
  if (at < 0 || at >= count) return;
  for (int i = at; i + 1 < count; ++i) Set(i, Get(i + 1));
  m_values[0] = static_cast<int16_t>(kFirstEntry + 4 * (count - 1));
}

// An odd length puts its extra row below the centre: y 20 and value 5 give rows 18 up to, but not
// including, 23. This undoes the rounding by which RefineColumnRuns computes y, so the piece's
// exact rows come back.
TShortRect PieceRect(const TColumnEntry& piece) {
  TShortRect rect;
  rect.Set(piece.x, piece.y - piece.value / 2, piece.x + piece.width,
           piece.y + (piece.value + 1) / 2);
  return rect;
}

}  // namespace nv::recognition

// The image and the stave record are held by reference and must outlive the scan.
CStaveZoneScan::CStaveZoneScan(const CRunImage& image, const TStaveRecord& stave, int unit)
    : m_image(image), m_stave(stave), m_unit(std::max(unit, 1)) {}

// The profile is indexed from rect.left and needs one value per column. With left 100, threshold 5
// and values 0 6 9 5 2, the entry is x 101, width 3, highest 9. Its y stays 0 until ScanStaveZone
// fills it in.
int CStaveZoneScan::FindColumnRuns(int threshold, const TShortRect& rect, const int16_t* profile,
                                   CColumnList& list) {
  for (int i = 0; i < rect.Width();) {
    if (profile[i] < threshold) {
      ++i;
      continue;
    }
    const int first = i;
    int16_t highest = 0;
    while (i < rect.Width() && profile[i] >= threshold) highest = std::max(highest, profile[i++]);
    if (!list.Append(
            {static_cast<int16_t>(rect.left + first), static_cast<int16_t>(i - first), highest, 0}))
      break;
  }
  return list.Count();
}

// Works in place on A. The floor at 0 matters where grown boxes overlap, as their shared ink is
// then taken off more than once.
int CStaveZoneScan::SubtractProfile(const TShortRect& a, int16_t* profileA, const TShortRect& b,
                                    const int16_t* profileB) {
  const int from = std::max(a.left, b.left), to = std::min(a.right, b.right);
  for (int x = from; x < to; ++x)
    profileA[x - a.left] =
        static_cast<int16_t>(std::max(0, profileA[x - a.left] - profileB[x - b.left]));
  return 1;
}

TRunProfile CStaveZoneScan::ProfileWithout(const TShortRect& band,
                                           const std::vector<TShortRect>& boxes) const {
  TRunProfile profile = ColumnProfileOf(m_image, band);
  const int G = m_stave.lineGap;
  for (const TShortRect& box : boxes) {
    TShortRect common;
    // The box has to meet the band before it is grown, so one lying just beside the band takes
    // nothing away. The second intersection trims the growth back to the band's columns.
    if (!TShortRect::Intersect(&common, box, band)) continue;
    common.Set(std::max(0, common.left - G), common.top,
               std::min(m_image.Width(), common.right + G), common.bottom);
    TShortRect cut;
    if (!TShortRect::Intersect(&cut, common, band)) continue;
    const TRunProfile ink = ColumnProfileOf(m_image, cut);
    if (ink.Size() == cut.Width() && profile.Size() == band.Width())
      SubtractProfile(band, profile.values.data(), cut, ink.values.data());
  }
  return profile;
}

int CStaveZoneScan::ScanStaveZone(const TStaveZone& zone, const std::vector<TShortRect>& upper,
                                  const std::vector<TShortRect>& lower, CColumnList& result,
                                  CColumnList bands[3]) const {
  result.Clear();
  if (zone.above.IsEmpty()) return 0;
  const int G = m_stave.lineGap, S = m_stave.lineInk;
  const TShortRect* band[3] = {&zone.above, &zone.stave, &zone.below};
  for (int b = 0; b < 3; ++b) {
    bands[b].Clear();
    if (band[b]->IsEmpty()) continue;
    // The mean before anything is subtracted.
    const int mean = ColumnProfileOf(m_image, *band[b]).mean;
    const TRunProfile profile = ProfileWithout(*band[b], b == 2 ? lower : upper);
    if (profile.Size() != band[b]->Width()) continue;
    // With G 20 and S 15 the stave band needs 10 + 15 + 20 = 45 black pixels in a column; an outer
    // band with mean 4 needs 4 + 10 + 20 = 34.
    const int threshold = b == 1 ? G / 2 + S + G : mean + G / 2 + G;
    const int before = bands[b].Count();
    FindColumnRuns(threshold, *band[b], profile.values.data(), bands[b]);
    for (int i = before; i < bands[b].Count(); ++i) {
      TColumnEntry entry = bands[b].Get(i);
      // The band's centre row is a provisional y, which RefineColumnRuns replaces with the centre
      // of each piece.
      entry.y = static_cast<int16_t>((band[b]->top + band[b]->bottom) / 2);
      bands[b].Set(i, entry);
    }
  }
  MergeColumnRuns(result, bands);
  RefineColumnRuns(zone, upper, lower, result);
  return 1;
}

// A three-way merge by x. It depends on each band list being sorted from left to right, as
// FindColumnRuns leaves it, so that a new run need only be compared with the last result entry.
int CStaveZoneScan::MergeColumnRuns(CColumnList& result, const CColumnList bands[3]) const {
  const int u = m_unit, tol = u <= 2 ? 2 : u / 2;
  int next[3] = {0, 0, 0};
  // Of equal x the stave band's entry goes first, then the band below's,
  // then the band above's.
  constexpr int kOrder[3] = {1, 2, 0};
  result.Clear();
  for (;;) {
    int pick = -1, x = 0x7fff;
    for (int b : kOrder)
      if (next[b] < bands[b].Count() && bands[b].Get(next[b]).x < x)
        x = bands[b].Get(next[b]).x, pick = b;
    if (pick < 0) break;
    const TColumnEntry entry = bands[pick].Get(next[pick]++);
    const int count = result.Count();
    // The run grows by u / 2 on both sides; masking the low bit keeps that even. With u 5, x 100
    // and width 10 become x 98 and width 14.
    const int widened = entry.width + (u & ~1), value = std::max(entry.value / 4, 2 * u);
    // The last entry's end already includes its widening, which subtracting u allows for. With u
    // 8, a run over 100 to 109 is stored as ending at 114, so a run at 110 joins it and one at 111
    // starts a new entry. Such neighbours may still overlap; RefineColumnRuns joins them.
    if (count == 0 || entry.x > result.Get(count - 1).x + result.Get(count - 1).width - u + tol) {
      if (!result.Append({static_cast<int16_t>(entry.x - u / 2), static_cast<int16_t>(widened),
                          static_cast<int16_t>(value), entry.y}))
        break;
      continue;
    }
    TColumnEntry last = result.Get(count - 1);
    const int left = std::min<int>(last.x, entry.x - u / 2);
    const int right = std::max(last.x + last.width, entry.x - u / 2 + widened);
    last.x = static_cast<int16_t>(left);
    last.width = static_cast<int16_t>(right - left);
    last.value = static_cast<int16_t>(std::max<int>(last.value, entry.value / 4));
    result.Set(count - 1, last);
  }
  return result.Count();
}

// Rewrites the list in place, first widening and joining column ranges, then replacing each range
// by its pieces. If the profile does not match the zone's width, the merged ranges stay uncut.
int CStaveZoneScan::RefineColumnRuns(const TStaveZone& zone, const std::vector<TShortRect>& upper,
                                     const std::vector<TShortRect>& lower,
                                     CColumnList& result) const {
  const int G = m_stave.lineGap, S = m_stave.lineInk;
  TShortRect whole;
  TShortRect::Union(&whole, zone.above, zone.below);
  std::vector<TShortRect> boxes = upper;
  boxes.insert(boxes.end(), lower.begin(), lower.end());
  const TRunProfile profile = ProfileWithout(whole, boxes);
  if (profile.Size() != whole.Width()) return 1;
  int mx = 0;
  long sum = 0;
  for (int i = 0; i < profile.Size(); ++i) mx = std::max(mx, profile[i]), sum += profile[i];
  const int mean =
      profile.Size() > 0 ? static_cast<int>((sum + profile.Size() / 2) / profile.Size()) : 0;
  // A strong column lies a quarter of the way from mean to maximum, but at least at S + G. With S
  // 15, G 20 and mean 10, a maximum of 130 gives 40, while 90 would give 30 and is raised to 35.
  const int D = std::max(S + G, mean + (mx - mean) / 4);
  const auto at = [&](int x) {
    return x >= whole.left && x < whole.right ? profile[x - whole.left] : 0;
  };
  // Widen each entry over the strong columns at its edges; one that now
  // overlaps the entry before joins it.
  for (int i = 0; i < result.Count();) {
    TColumnEntry e = result.Get(i);
    int left = e.x, right = e.x + e.width;
    while (left > whole.left && at(left - 1) >= D) --left;
    while (right < whole.right && at(right) >= D) ++right;
    if (i > 0) {
      TColumnEntry before = result.Get(i - 1);
      if (left < before.x + before.width) {
        const int l = std::min<int>(before.x, left), r = std::max(before.x + before.width, right);
        before.x = static_cast<int16_t>(l);
        before.width = static_cast<int16_t>(r - l);
        before.value = std::max(before.value, e.value);
        result.Set(i - 1, before);
        result.Remove(i);
        // Index i is not advanced, because Remove has moved the next entry into this slot.
        continue;
      }
    }
    e.x = static_cast<int16_t>(left);
    e.width = static_cast<int16_t>(right - left);
    result.Set(i, e);
    ++i;
  }
  // Cut each entry into its vertical pieces.
  for (int i = 0; i < result.Count();) {
    const TColumnEntry e = result.Get(i);
    // Known boxes sharing columns with the entry limit its rows: upper ones push the top down to
    // their bottom edge, lower ones pull the bottom up to their top edge.
    int top = whole.top, bottom = whole.bottom;
    for (const TShortRect& box : upper)
      if (box.left < e.x + e.width && box.right > e.x) top = std::max<int>(top, box.bottom);
    for (const TShortRect& box : lower)
      if (box.left < e.x + e.width && box.right > e.x) bottom = std::min<int>(bottom, box.top);
    TShortRect columns;
    columns.Set(e.x, top, e.x + e.width, bottom);
    const TRunProfile rows = RowProfileOf(m_image, columns);
    int inserted = 0;
    for (int y = 0; y < rows.Size();) {
      if (rows[y] == 0) {
        ++y;
        continue;
      }
      // Two empty rows together end a piece, so its first and last rows hold ink: counts 3 2 0 4 0
      // 0 give length 4.
      const int start = y;
      // A single empty row inside a piece is bridged.
      while (y < rows.Size() &&
             (rows[y] > 0 || (y + 1 < rows.Size() && rows[y + 1] > 0 && y > start)))
        ++y;
      const int length = y - start;
      // Pieces must be longer than half a line gap, rounded up: 12 rows or more for G 21. They go
      // in behind their source entry from top to bottom, and value now holds the length.
      if (length > G - G / 2 &&
          result.Insert(i + 1 + inserted, {e.x, e.width, static_cast<int16_t>(length),
                                           static_cast<int16_t>(top + (2 * start + length) / 2)}))
        ++inserted;
    }
    // Once the source entry is gone its pieces start at i, so adding their number steps past them
    // and they are not cut again. An entry without a long enough piece disappears.
    result.Remove(i);
    i += inserted;
  }
  return 1;
}
