// Systems and skew: staves joined by a vertical stroke at their left ends
// form a system; the joins and the strokes at the right ends are marked,
// samples cleaned up, the page's skew measured, and a system interrupted by
// a white gap split in two.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "recognition/control/recog_engine.h"

using namespace nv::recognition;

namespace {

constexpr int kLeftStrokeFlags = kStrokeAtLeft | kJoinedToPrevious;  // 10: the stroke reaches up

// Whether stave i begins (ends) a system.
bool StartsSystem(const TStaveRecord& stave) {
  return (stave.systemFlags & kJoinedToPrevious) == 0;
}
bool JoinsNext(const TStaveRecord& stave) {
  return (stave.systemFlags & kJoinedToNext) != 0;
}

}  // namespace

bool CRecogEngine::GetSystems() {
  // The passes take their column profiles as they go; without memory for
  // them the staves stay as they are and no system is found.
  try {
    FindSystems();
  } catch (const std::bad_alloc&) {
    Report(IDS_GET_SYSTEMS_NO_MEMORY, IDS_CAPTION_ERROR, MB_ICONERROR);
    return false;
  }
  // An odd number of staves cannot consist of pairs alone.
  if (m_staveTable->count % 2 == 0) CompleteStavePairs();
  return true;
}

// Pass 1 judges each stave alone and sets tentative join flags. Pass 2 checks the space between
// neighbours and confirms or clears them, and pass 3 relies on that result when it tests the right
// ends. The closing loop needs the flags of all three, so the order is fixed.
void CRecogEngine::FindSystems() {
  TStaveTable& table = *m_staveTable;
  const int unit = m_unit, width = Width();
  const int n = table.count;

  // Pass 1: a stroke at the left end of each stave.
  for (int s = 0; s < n; ++s) {
    TStaveRecord& stave = table.records[s];
    const int gap = stave.lineGap;
    // The later passes add bits to these words or clear single ones, so a repeated run has to
    // start from zero.
    stave.systemFlags = stave.connectionFlags = stave.barlineFlags = 0;
    TStaveSample& first = stave.First();
    // From two gaps above the top line down to the fourth line, about five gaps high. A stroke
    // that goes on to the stave above fills more of it than one that stops at the top line.
    TShortRect rect = Clipped(first.x - gap, first.y[0] - 2 * gap, first.x + gap, first.y[3]);
    TRunProfile columns = ColumnProfileOf(m_runImage, rect);
    // With a gap of 20, a largest column below 50 means no stroke, 50 to 80 a stroke at this
    // stave, and 81 or more one that also reaches up.
    if (2 * columns.max < 5 * gap) {
      stave.left = CRunImage::LastColumnBelow(std::max(unit, 2), rect, columns.values.data());
    } else {
      stave.systemFlags = columns.max > 4 * gap ? kLeftStrokeFlags : kStrokeAtLeft;
      stave.left = first.x =
          CRunImage::LastColumnAtLeast(5 * gap / 2, rect, columns.values.data()) - unit;
    }
    // The same test mirrored: from the second line to two gaps below the bottom line.
    rect = Clipped(stave.left - gap, first.y[1], stave.left + gap, first.y[4] + 2 * gap);
    columns = ColumnProfileOf(m_runImage, rect);
    if (columns.max > 4 * gap) {
      // A left end already placed by the upper stroke is kept; the lower one sets it only when the
      // first test found nothing.
      if (stave.systemFlags == 0)
        stave.left = first.x =
            CRunImage::LastColumnAtLeast(4 * gap, rect, columns.values.data()) - unit;
      stave.systemFlags |= kJoinedToNext;
    }
  }
  // The first stave has none above it and the last none below, whatever the strokes there look
  // like. The guard keeps an empty table from indexing record -1.
  if (n > 0) {
    table.records[0].systemFlags &= ~kJoinedToPrevious;
    table.records[n - 1].systemFlags &= ~kJoinedToNext;
  }

  // Pass 2: neighbouring staves joined at their left ends.
  int inSystem = 1;
  // The join columns of the last two pairs. They are not cleared when a system ends: previousX is
  // read from the third stave of a system and earlierX from the fourth, and by then both were
  // written within that system.
  int previousX = 0, earlierX = 0;
  for (int s = 0; s + 1 < n; ++s) {
    TStaveRecord& upper = table.records[s];
    TStaveRecord& lower = table.records[s + 1];
    const int m = std::max(upper.lineGap, lower.lineGap);
    const int bottomOfUpper = upper.First().y[4], topOfLower = lower.First().y[0];
    // Keeps the band away from notes and signs close to the staves. With 200 rows between them and
    // m = 20, shrink is (200 - 40) / 4 = 40, leaving the middle 120 rows; at 2m or less nothing is
    // cut off.
    const int shrink = std::max(0, topOfLower - bottomOfUpper - 2 * m) / 4;
    const TShortRect band =
        Clipped(std::max(unit, std::min(upper.left, lower.left) - 2 * m), bottomOfUpper + shrink,
                std::min(width, std::max(upper.left, lower.left) + 2 * m), topOfLower - shrink);
    const int bandHeight = band.Height();
    const TRunProfile columns = ColumnProfileOf(m_runImage, band);
    int x = CRunImage::LastColumnAtLeast(3 * bandHeight / 4, band, columns.values.data()) - unit;
    // The best column must exceed five eighths of the band, so 76 or more of 120 rows, and the
    // stroke may not lie at the band's left edge.
    const bool joined = columns.Size() > 0 && columns.max > bandHeight / 8 + bandHeight / 2 &&
                        x > band.left + unit && x < band.left + 4 * bandHeight;
    // Takes back what pass 1 assumed from the staves alone, and the lower stave begins a new
    // count.
    if (!joined) {
      upper.systemFlags &= ~kJoinedToNext;
      lower.systemFlags &= ~kJoinedToPrevious;
      inSystem = 1;
      continue;
    }
    ++inSystem;
    // The stroke lies well left of both staves, perhaps a bracket. A weaker limit of half the
    // height can find a column further right, nearer the staves; a hit in the band's last two
    // units is ignored.
    if (x + 2 * unit < std::min(upper.left, lower.left)) {
      const int at =
          CRunImage::LastColumnAtLeast(bandHeight / 2, band, columns.values.data()) - unit;
      // Well right of both staves the limit rises to seven eighths instead, which drops weaker
      // columns on the right and lets x fall back to a fuller one on the left.
      if (at < band.right - 2 * unit) x = at;
    } else if (x - 2 * unit > std::max(upper.left, lower.left)) {
      const int at =
          CRunImage::LastColumnAtLeast(7 * bandHeight / 8, band, columns.values.data()) - unit;
      if (at > band.left + 2 * unit) x = at;
    }
    // Must come before the left ends are overwritten with x, as the distance would be zero
    // afterwards. For a band of 120 rows the flags are set when x is more than 15 columns left of
    // either stave.
    if (x < upper.left - (bandHeight + 4) / 8 || x < lower.left - (bandHeight + 4) / 8) {
      upper.leftJoinFlags |= 8;
      lower.leftJoinFlags |= 4;
    }
    upper.left = upper.First().x = x;
    lower.left = lower.First().x = x;
    // The tolerance for calling two join columns equal: 4 columns at unit 1, otherwise two units.
    const int d = unit == 1 ? 4 : 2 * unit;
    // Finds a single join out of line with its neighbours. With unit 3 and joins at 100, 112 and
    // 101, the third differs from the second by 11, over the tolerance of 6, but agrees with the
    // first, so the stave above moves from 112 to 101. With three staves there is no earlier join
    // to compare.
    if (inSystem >= 3 && std::abs(x - previousX) > d &&
        (inSystem < 4 || std::abs(x - earlierX) <= d) && s >= 1) {
      TStaveRecord& above = table.records[s - 1];
      if (above.left >= x - 2 * unit) {
        above.left = above.First().x = x;
        above.leftJoinFlags = 4;
      }
    }
    // These hold the common column of the pair, before the two ends are adjusted separately below.
    earlierX = previousX;
    previousX = x;
    upper.systemFlags |= kJoinedToNext;
    lower.systemFlags |= kJoinedToPrevious;

    // Both left ends move to the last tall column of the stroke beside them.
    const int gapU = upper.lineGap, gapL = lower.lineGap;
    // Four gaps high, from the middle line to two gaps below the stave; a column counts from three
    // gaps. The result is taken only within two units of the present end, so that a stem or sign
    // nearby cannot pull the stave away.
    TShortRect rect =
        Clipped(x - gapU / 2, upper.First().y[2], x + gapU / 2, upper.First().y[4] + 2 * gapU);
    TRunProfile strokes = ColumnProfileOf(m_runImage, rect);
    const int e = CRunImage::LastColumnAtLeast(3 * gapU, rect, strokes.values.data()) - unit;
    if (std::abs(e - upper.left) <= 2 * unit) upper.left = upper.First().x = e;
    rect = Clipped(e - gapL / 2, lower.First().y[0] - 2 * gapL, e + gapL / 2, lower.First().y[2]);
    strokes = ColumnProfileOf(m_runImage, rect);
    const int el = CRunImage::LastColumnAtLeast(3 * gapL, rect, strokes.values.data()) - unit;
    if (std::abs(el - lower.left) <= 2 * unit) lower.left = lower.First().x = el;
  }

  // Pass 3: strokes joining neighbouring staves at their right ends.
  for (int s = 0; s + 1 < n; ++s) {
    TStaveRecord& upper = table.records[s];
    TStaveRecord& lower = table.records[s + 1];
    const int m = std::max(upper.lineGap, lower.lineGap);
    const int gapU = upper.lineGap, gapL = lower.lineGap;
    const TStaveSample& lastU = upper.Last();
    const TStaveSample& lastL = lower.Last();
    int right = std::min(width, std::max(upper.right, lower.right) + m / 2);
    if (upper.linesStopX > 0 || lower.linesStopX > 0)
      right = std::min({right, (upper.linesStopX + upper.checkedRight + 1) / 2,
                        (lower.linesStopX + lower.checkedRight + 1) / 2});
    const bool joined = JoinsNext(upper) && (lower.systemFlags & kJoinedToPrevious);
    int strokeX = -1, start = 0, end = 0;
    // The first try looks back four gaps from the shorter right end. The second, made when no
    // stroke was found, looks back twelve: with m = 20, 80 and then 240 columns.
    for (int attempt = 0; attempt < 2 && strokeX < 0; ++attempt) {
      const int left =
          std::max(0, std::min(upper.right, lower.right) - 4 * m - (attempt == 1 ? 8 * m : 0));
      const TShortRect bandU = Clipped(left, lastU.y[3], right, lastU.y[3] + 3 * gapU);
      const TShortRect bandL = Clipped(left, lastL.y[1] - 3 * gapL, right, lastL.y[1]);
      const TShortRect gapBand = Clipped(left, lastU.y[4], right, lastL.y[0]);
      const int g = gapBand.Height();
      const TRunProfile pu = ColumnProfileOf(m_runImage, bandU);
      const TRunProfile pl = ColumnProfileOf(m_runImage, bandL);
      const TRunProfile pg = ColumnProfileOf(m_runImage, gapBand);
      int f;
      // The height a stroke needs in the space between the staves. For 160 rows it is 80 on both
      // tries below resolution 193; otherwise it is 90 at first and 120 in the wider search, where
      // more unrelated marks come into view.
      if (attempt == 0)
        f = m_resolution < 193 ? g / 2 : g / 2 + g / 16;
      else
        f = m_resolution < 193 ? g - g / 2 : g - g / 4;
      // The stroke must also run into both staves: each band covers the outer line space and two
      // gaps beyond it, and needs a column over half its height.
      const bool bothCount = pu.Size() > 0 && pl.Size() > 0 && 2 * pu.max > bandU.Height() &&
                             2 * pl.max > bandL.Height();
      if (!bothCount || pg.Size() == 0 || pg.max <= f) continue;
      // The position is taken at three quarters of the limit, so that the thinner right edge of
      // the stroke still belongs to it: for f = 90, from 67 rows.
      const int x = CRunImage::LastColumnAtLeast(3 * f / 4, gapBand, pg.values.data());
      if (x < gapBand.left) continue;
      strokeX = x;
      // Staves of different systems get no connection flags, but the column found still serves to
      // extend their right ends below.
      if (!joined) break;
      // The stroke's extent around x.
      const int i = x - gapBand.left;
      int e = i;
      while (e + 1 < pg.Size() && pg[e + 1] >= gapL) ++e;
      // The left edge needs a stricter limit than the right, since music stands on that side. With
      // a maximum of 150, a mean of 30 and gapL = 20 it is 150 - 40 = 110 on the first try.
      const int wide =
          attempt == 0 ? std::max(2 * gapL, pg.max - (pg.max - pg.mean) / 3) : 2 * gapL;
      // On the first try one weak column between strong ones is stepped over, so a small break in
      // the print does not end the stroke.
      int b = i;
      while (b > 0 && (pg[b - 1] >= wide || (attempt == 0 && b > 1 && pg[b - 2] >= wide))) --b;
      start = gapBand.left + b;
      end = gapBand.left + e + 1;
      // Something this wide is not tested as a stroke: with unit 3 and a gap of 20, from 23
      // columns on. Its column is still kept for the right ends.
      if (end - start >= unit + gapL) break;
      // A lower stave running slightly past the stroke is cut back to it. More than unit + gapL
      // beyond, it is left alone, since the stave may really go on there.
      if (attempt == 0 && lower.right - end > unit && lower.right - end < unit + gapL)
        lower.right = lower.Last().x = end;
      // The stroke test on both staves.
      bool passed[2] = {false, false};
      TStaveRecord* staves[2] = {&upper, &lower};
      for (int k = 0; k < 2; ++k) {
        // The column goes in as the first entry; entries 1 and 5 then serve as the top and bottom
        // lines of the box at x, which follows a sloping stave better than its last sample.
        int32_t at[6] = {x};
        TStaveTableRef::GetStaffLinesAt(at, *staves[k]);
        const TShortRect box = Clipped(std::min(start - unit / 2, x - 2 * unit), at[1],
                                       std::max(end + unit / 2, x + 2 * unit), at[5]);
        if (TestConnectingStroke(*staves[k], box, staves[k]->lineGap) > 0) {
          staves[k]->connectionFlags |= kStrokeTested;
          passed[k] = true;
        }
      }
      // One stave passing is not enough: the pair is connected when the stroke holds on both,
      // while kStrokeTested is kept for each by itself.
      if (passed[0] && passed[1]) {
        upper.connectionFlags |= kConnectedToNext;
        lower.connectionFlags |= kConnectedToPrevious;
      }
    }
    // Right ends that stop short of the stroke reach it.
    if (strokeX >= 0) {
      // Moves a right end that lies short of the stroke to the last column filled for seven
      // eighths of the stave's height; without such a column it stays.
      auto reach = [&](TStaveRecord& stave) {
        if (stave.right >= strokeX) return;
        const TStaveSample& last = stave.Last();
        const TShortRect rect =
            Clipped(stave.right - unit, last.y[0], stave.right + 2 * m, last.y[4]);
        const TRunProfile columns = ColumnProfileOf(m_runImage, rect);
        const int at =
            CRunImage::LastColumnAtLeast(7 * rect.Height() / 8, rect, columns.values.data());
        if (columns.Size() > 0 && at > stave.right) stave.right = at;
      };
      // Each later upper stave was already handled as the lower one of the pair before.
      if (s == 0) reach(upper);
      reach(lower);
    }
  }

  // The systems: strokes that did not pass the test leave the staves joined
  // through their system.
  for (int s = 0; s < n;) {
    int e = s;
    while (e + 1 < n && JoinsNext(table.records[e])) ++e;
    bool allTested = true, allConnected = true;
    // Runs over the pairs, so the last stave is not looked at. For a single stave both results
    // stay true, which is why the conditions below also check the size.
    for (int k = s; k < e; ++k) {
      allTested &= (table.records[k].connectionFlags & kStrokeTested) != 0;
      allConnected &= (table.records[k].connectionFlags & kConnectedToNext) != 0;
    }
    // One pair without a passed test marks the whole system: for staves 2 to 4, staves 2 and 3 are
    // connected to the next and 3 and 4 to the previous.
    if (e > s && !allTested) {
      for (int k = s; k < e; ++k)
        table.records[k].connectionFlags |= kConnectedThroughSystem | kConnectedToNext;
      for (int k = s + 1; k <= e; ++k)
        table.records[k].connectionFlags |= kConnectedThroughSystem | kConnectedToPrevious;
    }
    if (e - s + 1 > 2 && allConnected)
      for (int k = s; k <= e; ++k) table.records[k].connectionFlags |= kConnectedThroughSystem;
    s = e + 1;
  }
}

// Fills in missing right-end connections on a page made up entirely of two-stave systems. If the
// joins fit that pattern throughout and most connections do too, the remaining staves are taken to
// follow it.
void CRecogEngine::CompleteStavePairs() {
  TStaveTable& table = *m_staveTable;
  const int k = table.count;
  // An even index must be joined downwards only, an odd one upwards only, so a system of three or
  // more staves fails the test.
  auto pairBits = [](int index, int32_t flags) {
    return index % 2 == 0 ? (flags & kJoinedToNext) && !(flags & kJoinedToPrevious)
                          : (flags & kJoinedToPrevious) && !(flags & kJoinedToNext);
  };
  for (int s = 0; s < k; ++s)
    if (!pairBits(s, table.records[s].systemFlags)) return;
  int c = 0;
  for (int s = 0; s < k; ++s) c += pairBits(s, table.records[s].connectionFlags) ? 1 : 0;
  // Fewer than half may deviate: of 6 staves, 4 that fit leave 2 < 3 and the pairs are completed,
  // while 3 that fit leave 3 and nothing changes.
  if (k - c < k / 2)
    for (int s = 0; s < k; ++s)
      table.records[s].connectionFlags |= s % 2 == 0 ? kConnectedToNext : kConnectedToPrevious;
}

// Leaves the samples of each stave strictly increasing in x. Each is compared with the last one
// kept: from 100, 140, 130, 135, 180 both 130 and 135 go, and 100, 140, 180 remain.
void CRecogEngine::RemoveBackwardSamples() {
  TStaveTable& table = *m_staveTable;
  for (int s = 0; s < table.count; ++s) {
    TStaveRecord& stave = table.records[s];
    for (int k = 1; k < stave.sampleCount;) {
      if (stave.samples[k].x > stave.samples[k - 1].x) {
        ++k;
        continue;
      }
      // The next sample slides into place k, so k does not advance here; the slot freed at the end
      // is cleared.
      std::copy(stave.samples + k + 1, stave.samples + stave.sampleCount, stave.samples + k);
      stave.samples[--stave.sampleCount] = TStaveSample{};
    }
    // The last sample may have been dropped, so the right end is taken anew; a stave without
    // samples keeps its old one.
    if (stave.sampleCount > 0) stave.right = stave.Last().x;
  }
}

// The result is the number of columns per row of drift, with the sign of the drift: 100 means one
// row down in 100 columns, so a smaller number is a stronger skew, and 0 means none was
// established.
int CRecogEngine::MeasureSkew() {
  TStaveTable& table = *m_staveTable;
  const int q = m_sixth;
  int near = 0, negative = 0, positive = 0;
  for (int s = 0; s < table.count; ++s) {
    TStaveRecord& stave = table.records[s];
    // On a short stave a few rows of error would look like a strong slope, so its drift is set to
    // 0 and it counts as level.
    stave.drift = stave.right - stave.left > 16 * q ? stave.Last().y[0] - stave.First().y[0] : 0;
    const int d = stave.drift;
    if (std::abs(d) <= 15)
      ++near;
    else if (d < -15)
      ++negative;
    else
      ++positive;
  }
  int direction = 0;
  // A direction needs near agreement: all staves drift the same way, or more than three do with at
  // most one other, or more than six with at most two. Four falling and one level stave decide it;
  // three and one do not.
  if ((negative > 0 && near == 0 && positive == 0) || (near + positive <= 1 && negative > 3) ||
      (near + positive <= 2 && negative > 6))
    direction = -1;
  else if ((positive > 0 && near == 0 && negative == 0) || (near + negative <= 1 && positive > 3) ||
           (near + negative <= 2 && positive > 6))
    direction = 1;
  int skew = 0;
  if (direction != 0) {
    int sum = 0, count = 0;
    for (int s = 0; s < table.count; ++s) {
      const TStaveRecord& stave = table.records[s];
      const int d = stave.drift;
      if (direction > 0 ? d <= 15 : d >= -15) continue;
      // Half the drift, made positive, rounds the quotient to the nearest number for either sign:
      // 2000 columns with a drift of 20 give 2010 / 20 = 100, and with -20 they give -100. Drifts
      // within 15 were skipped, so d is never zero.
      const int h = d > 0 ? (d >> 1) : -(d >> 1);
      sum += (stave.right - stave.left + h) / d;
      ++count;
    }
    if (count > 0) skew = direction > 0 ? (sum + count / 2) / count : (sum - count / 2) / count;
  }
  table.skew = skew;
  return skew;
}

// Looks through the systems for a white gap running through all their staves, such as the one
// before a coda, and makes two systems of the first that qualifies. It returns true with or
// without a split and makes at most one per call.
bool CRecogEngine::SplitSystemAtGap() {
  TStaveTable& table = *m_staveTable;
  const int q = m_sixth, unit = m_unit;
  for (int f = 0; f < table.count;) {
    int z = f;
    while (z + 1 < table.count && JoinsNext(table.records[z]) &&
           !StartsSystem(table.records[z + 1]))
      ++z;
    const int staves = z - f + 1;
    const TStaveRecord& first = table.records[f];
    const TStaveRecord& last = table.records[z];
    // The stretch shared by the first and last stave; beyond it, white space may just be a stave
    // that ends earlier.
    const int xStart = std::max(first.left, last.left), xEnd = std::min(first.right, last.right);
    int top = first.First().y[0], bottom = last.First().y[4];
    // Takes the extremes over all samples, so that a sloping stave stays inside the windows for
    // its whole length.
    for (int k = 0; k < first.sampleCount; ++k) top = std::min(top, first.samples[k].y[0]);
    for (int k = 0; k < last.sampleCount; ++k) bottom = std::max(bottom, last.samples[k].y[4]);
    top -= unit;
    bottom += unit;

    // A window of 4q columns with no full row, confirmed by the next one.
    int candidate = -1, candidateMax = 0, scanEnd = -1;
    for (int x = xStart; x < xEnd && scanEnd < 0; x += 4 * q) {
      const TShortRect window = Clipped(x, top, std::min(x + 4 * q, xEnd), bottom);
      const TRunProfile rows = RowProfileOf(m_runImage, window);
      const int w = window.Width();
      if (candidate >= 0) {
        // The columns missing from the best rows of both windows must add up to eight units. With
        // windows of 120, unit 3 and best rows of 100 and 90, 240 - 190 = 50 is enough against 24.
        if (2 * w - rows.max - candidateMax >= 8 * unit) {
          // If a staff line already fills this window again, the gap ended before it; otherwise
          // the window belongs to the span to be searched.
          scanEnd = rows.max > w - unit ? window.left : window.right;
          break;
        }
        // An unconfirmed candidate is dropped, but the present window can become the next one just
        // below.
        candidate = -1;
      }
      if (rows.max <= w - unit) {
        candidate = window.left;
        candidateMax = rows.max;
      }
    }
    if (scanEnd >= 0) {
      const TShortRect span = Clipped(candidate, top, scanEnd, bottom);
      const TRunProfile columns = ColumnProfileOf(m_runImage, span);
      int gapStart = -1, gapEnd = -1;
      for (int i = 0; i < columns.Size();) {
        while (i < columns.Size() && columns[i] != 0) ++i;
        if (i >= columns.Size()) break;
        const int startAt = i;
        while (i < columns.Size() && columns[i] == 0) ++i;
        int endAt = i;
        // Faint marks may stand between the white columns and the opening stroke of the right
        // part. If a column over three quarters of the maximum follows within 16 units, the gap is
        // extended to the foot of that stroke, where the value falls to half the maximum or less.
        for (int j = i; j < columns.Size() && j <= i + 16 * unit; ++j) {
          if (4 * columns[j] > 3 * columns.max) {
            int back = j;
            while (back > i && 2 * columns[back] > columns.max) --back;
            endAt = back;
            break;
          }
        }
        // The first stretch of two units or more decides; the ones after it are not tried, even if
        // this one fails the stricter limits below.
        if (endAt - startAt >= 2 * unit) {
          gapStart = span.left + startAt;
          gapEnd = span.left + endAt;
          break;
        }
      }
      // The table holds 36 staves: a split that would not fit is left out.
      if (gapStart >= 0 && gapStart >= xStart + 4 * q && gapEnd <= xEnd - 4 * q &&
          gapEnd - gapStart >= 2 * q && table.count + staves <= kMaxStaves) {
        // The later staves make room before the system is copied, or they would be overwritten;
        // copying from the back suits the overlapping ranges. With 10 staves and a system at 2 to
        // 4, records 5 to 9 move to 8 to 12, and the copy goes to 5 to 7.
        std::copy_backward(table.records + z + 1, table.records + table.count,
                           table.records + table.count + staves);
        std::copy(table.records + f, table.records + z + 1, table.records + z + 1);
        // Both halves now hold the full stave, so each can be cut without losing samples the other
        // needs.
        for (int k = 0; k < staves; ++k) {
          TStaveRecord& leftPart = table.records[f + k];
          int keep = 0;
          while (keep < leftPart.sampleCount && leftPart.samples[keep].x < gapStart) ++keep;
          // The first sample at or past the gap is pulled back to close the left part there, with
          // its rows unchanged. With samples at 100, 500, 900 and 1300 and a gap from 600 to 700,
          // the left part ends up with 100, 500 and 600.
          if (keep < leftPart.sampleCount) {
            leftPart.samples[keep].x = gapStart;
            ++keep;
          }
          std::fill(leftPart.samples + keep, leftPart.samples + kMaxSamples, TStaveSample{});
          leftPart.sampleCount = keep;
          leftPart.right = gapStart;
          leftPart.splitFlags |= kSplitLeftPart | (k == 0 ? kSplitLeftFirst : 0) |
                                 (k == staves - 1 ? kSplitLeftLast : 0);

          TStaveRecord& rightPart = table.records[z + 1 + k];
          int from = 0;
          while (from < rightPart.sampleCount && rightPart.samples[from].x < gapEnd) ++from;
          // The samples from the gap's end onwards move to the front, and the first is set to
          // gapEnd: in the same example 900 and 1300 become 700 and 1300. If none is left, just
          // the left end is set.
          const int kept = rightPart.sampleCount - from;
          std::copy(rightPart.samples + from, rightPart.samples + rightPart.sampleCount,
                    rightPart.samples);
          std::fill(rightPart.samples + kept, rightPart.samples + kMaxSamples, TStaveSample{});
          rightPart.sampleCount = kept;
          if (kept > 0) rightPart.samples[0].x = gapEnd;
          rightPart.left = gapEnd;
          rightPart.splitFlags |= kSplitRightPart | (k == 0 ? kSplitRightFirst : 0) |
                                  (k == staves - 1 ? kSplitRightLast : 0);
        }
        table.count += staves;
        return true;
      }
    }
    f = z + 1;
  }
  return true;
}
