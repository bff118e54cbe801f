// The localiser's searches that work on one zone of a stave at a time:
// multi-measure rests, ossia staves and segno and coda signs.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "recognition/control/stave_table.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/freesymbols/run_stretch.h"
#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/linear_symbol_classifier.h"

using namespace nv::recognition;

namespace {

// The y of staff lines 1 .. 5 (index 1 .. 5) at x.
struct TSearchLinesAt {
  int32_t v[6] = {};
  TSearchLinesAt(const TStaveRecord& stave, int x) {
    v[0] = x;
    TStaveTableRef::GetStaffLinesAt(v, stave);
  }
  int Line(int n) const { return v[n]; }
};

bool SearchColumnWhiteOver(const CRunImage& image, int x, int top, int bottom) {
  if (x < 0 || x >= image.Width()) return true;
  int start = top, end = top;
  return image.GetColumnRunAt(x, &start, &end) && end > bottom;
}

const TStaveRecord* SearchRecordOf(const TStaveTableRef& staves, int stave) {
  const TStaveTable* table = staves.Table();
  if (!table || stave < 0 || stave >= std::min(table->count, kMaxStaves)) return nullptr;
  return &table->records[stave];
}

}  // namespace

// ---------------------------------------------------------------- multi-measure rests

void CLocPageLocalizer::FindMultiMeasureRest(const TStaveZone& zone, TSymbolPassBuffers&,
                                             int stave) {
  const TStaveRecord* record = SearchRecordOf(m_staves, stave);
  if (!record) return;
  const double g = record->lineGap;
  const TSearchLinesAt lines(*record, zone.stave.left);
  const int t = lines.Line(2), b = lines.Line(4);
  const int left = zone.stave.left, right = zone.stave.right;
  if (b <= t || right <= left) return;
  const TRunProfile profile = ColumnProfileOf(m_runImage, left, t, right, b);
  if (profile.values.empty()) return;
  const int T = static_cast<int>(0.93 * (b - t));
  if (profile.max < T) return;

  struct TStroke {
    int left = 0, right = 0, top = 0, bottom = 0;
    int Height() const { return bottom - top; }
  };
  TStroke previous;  // empty: height 0
  const int n = static_cast<int>(profile.values.size());
  for (int i = 0; i < n;) {
    if (profile.values[static_cast<size_t>(i)] < T) {
      ++i;
      continue;
    }
    int e = i;
    while (e + 1 < n && profile.values[static_cast<size_t>(e + 1)] >= T) ++e;
    const int l = i;
    i = e + 1;
    // A stroke reaching the right end of the box is not examined.
    if (e + 1 >= n) break;
    // The stroke is followed through the fourth line where it stands: on a
    // turned page the line's row at the box's left edge can lie below the
    // stroke's foot, and the stroke would measure no height.
    const int foot = TSearchLinesAt(*record, left + l).Line(4);
    TStroke stroke{left + l, left + e, foot, foot};
    for (int x = stroke.left; x <= stroke.right; ++x) {
      int start = 0, end = 0;
      if (!ColumnStretchAt(m_runImage, x, TSearchLinesAt(*record, x).Line(4), start, end)) continue;
      stroke.top = std::min(stroke.top, start);
      stroke.bottom = std::max(stroke.bottom, end);
    }
    const int H = stroke.Height();
    if (H > 3.5 * g || H < 0.9 * T) continue;
    // The rest's end strokes stand as far above its bar as below, so they
    // centre on the middle line. Stems that end in a beam on the middle
    // line run on to their heads on one side only.
    if (std::abs(stroke.top + stroke.bottom - 2 * TSearchLinesAt(*record, l + left).Line(3)) >
        2 * g / 3)
      continue;
    const int higher = std::max(previous.Height(), H);
    if (std::abs(previous.Height() - H) >= 0.1 * higher) {
      previous = stroke;
      continue;
    }
    // Two end strokes of one height: the bar between them must be thick
    // and even. It is measured on the middle line, where the bar lies: on
    // the fourth line every column would read that line's own thickness.
    // The line is taken at each column, as the stroke's foot is.
    const int xl = previous.right + 2, xr = stroke.left - 2;
    if (xr - xl < g) continue;
    int black = 0, last = 0;
    bool even = true;
    for (int x = xl; x <= xr && even; ++x) {
      int start = 0, end = 0;
      const int middle = TSearchLinesAt(*record, x).Line(3);
      const bool isBlack = ColumnStretchAt(m_runImage, x, middle, start, end);
      const int s = end - start;
      if (x > xl && (s < 0.5 * last || s > 2.0 * last)) even = false;
      last = s;
      if (isBlack) black += s;
    }
    if (!even) continue;
    const double m = static_cast<double>(black) / (xr - xl) / g;
    if (m < 0.45 || m > 1.5) continue;
    m_multiMeasureRests.AddItem(stave, CRect(xl, stroke.top, xr, stroke.bottom),
                                kMultiMeasureRestCount);
    previous = stroke;
  }
}

// ---------------------------------------------------------------- ossia staves

void CLocPageLocalizer::FindOssia(const TStaveZone& zone, TSymbolPassBuffers& buffers,
                                  TStaveRecord& stave) {
  TStaveTable* table = m_staves.Table();
  if (!table || stave.ossia != 0) return;
  const int index = static_cast<int>(&stave - table->records);
  if (index < 0 || index >= std::min(table->count, kMaxStaves)) return;
  // The ossia stands above its stave; the walk of the zones goes on from
  // where the last one ended.
  if (index != m_ossiaStave) {
    m_ossiaStave = index;
    m_ossiaReached = 0;
  }
  TShortRect box = zone.above;
  if (box.left <= m_ossiaReached) box.left = static_cast<int16_t>(m_ossiaReached + 1);
  if (box.IsEmpty()) return;
  int reached = m_ossiaReached;
  if (FindOssiaStave(zone, buffers, box, reached, *table, index, true)) {
    // The stave searched now follows the ossia.
    m_ossiaStave = index + 1;
  }
  m_ossiaReached = reached;
}

bool CLocPageLocalizer::FindOssiaStave(const TStaveZone&, TSymbolPassBuffers&, TShortRect& box,
                                       int& xReached, TStaveTable& table, int index, bool insert) {
  const int count = std::clamp(table.count, 0, kMaxStaves);
  if (count >= kMaxStaves || index < 0 || index > count) return false;
  const TStaveRecord& host = table.records[std::min(index, count - 1)];
  const int g = host.lineGap;
  if (g <= 0) return false;
  box.bottom = static_cast<int16_t>(box.bottom - g);
  if (box.IsEmpty()) return false;
  const TRunProfile profile = RowProfileOf(m_runImage, box);
  if (profile.values.empty()) return false;
  const int k = static_cast<int>(0.7 * box.Width());
  if (5 * g > k || k > profile.max) return false;

  int p[5] = {};
  int found = 0;
  for (int row = 0; row < static_cast<int>(profile.values.size()); ++row) {
    if (profile.values[static_cast<size_t>(row)] < k) continue;
    if (found == 0 || (row - p[found - 1] > g / 4.0 && found < 5)) p[found++] = row;
  }
  if (found < 5) return false;
  for (int i = 1; i <= 3; ++i)
    if (std::abs((p[i + 1] - p[i]) - (p[i] - p[i - 1])) > 0.2 * (p[i] - p[i - 1])) return false;

  const int top = box.top;
  TShortRect found5;
  found5.Set(box.left, top + p[0], box.right, top + p[4]);
  while (found5.right + 1 < m_runImage.Width() &&
         !SearchColumnWhiteOver(m_runImage, found5.right + 1, found5.top, found5.bottom))
    ++found5.right;
  while (found5.left > 0 &&
         !SearchColumnWhiteOver(m_runImage, found5.left - 1, found5.top, found5.bottom))
    --found5.left;
  if (found5.right - found5.left < 5 * g) return false;
  box = found5;
  xReached = box.right;

  // Every field of the new record starts from zero: neither what the table
  // held at that place nor the displaced stave's values belong to it.
  TStaveRecord record;
  std::memset(&record, 0, sizeof record);
  record.left = box.left;
  record.right = box.right;
  record.lineGap = p[4] - p[3];
  record.lineInk = 2;
  record.sampleCount = 2;
  record.samples[0].x = box.left;
  record.samples[1].x = box.right;
  for (int i = 0; i < 5; ++i) record.samples[0].y[i] = record.samples[1].y[i] = top + p[i];
  record.ossia = 1;
  if (insert && index < count) {
    TStaveRecord& following = table.records[index];
    record.systemFlags |= kJoinedToNext;
    if (following.systemFlags & kJoinedToPrevious)
      record.systemFlags |= kJoinedToPrevious;
    else
      following.systemFlags |= kJoinedToPrevious;
    std::memmove(&table.records[index + 1], &table.records[index],
                 sizeof(TStaveRecord) * static_cast<size_t>(count - index));
    table.records[index] = record;
  } else {
    record.systemFlags |= kJoinedToPrevious;
    table.records[count] = record;
  }
  table.count = count + 1;
  return true;
}

// ---------------------------------------------------------------- jump signs

void CLocPageLocalizer::FindJumpSign(const TStaveZone& zone, TSymbolPassBuffers&, int stave) {
  const TStaveRecord* record = SearchRecordOf(m_staves, stave);
  if (!record) return;
  if (stave != m_jumpStave) {
    m_jumpStave = stave;
    m_jumpReached = 0;
  }
  const int g = record->lineGap;
  const TShortRect& z = zone.stave;
  TShortRect box;
  box.Set(std::max(z.left - 4 * g, m_jumpReached + 1), std::max<int>(z.top, 0),
          std::min(z.left + 4 * g, m_runImage.Width()), std::max(z.bottom - g / 2, 0));
  m_jumpReached = box.right;
  if (box.IsEmpty()) return;
  const TRunProfile columns = ColumnProfileOf(m_runImage, box);
  if (columns.values.empty() || columns.max <= g) return;
  const int n = static_cast<int>(columns.values.size());
  for (int f = 0; f < n;) {
    if (columns.values[static_cast<size_t>(f)] <= g) {
      ++f;
      continue;
    }
    int i = f;
    while (i < n && columns.values[static_cast<size_t>(i)] > g) ++i;
    if (i >= n) break;  // reaches the box's right end
    const TRunProfile rows =
        RowProfileOf(m_runImage, box.left + f, box.top, box.left + i, box.bottom);
    const int m = static_cast<int>(rows.values.size());
    for (int r = 0; r < m;) {
      if (rows.values[static_cast<size_t>(r)] == 0) {
        ++r;
        continue;
      }
      int last = r;
      while (last + 1 < m && rows.values[static_cast<size_t>(last + 1)] > 0) ++last;
      TShortRect candidate;
      candidate.Set(box.left + f, box.top + r, box.left + i,
                    last + 1 >= m ? box.bottom : box.top + last);
      ClassifyJumpSign(candidate, *record, stave);
      r = last + 1;
    }
    f = i;
  }
}

void CLocPageLocalizer::ClassifyJumpSign(TShortRect box, const TStaveRecord& record, int stave) {
  const int g = record.lineGap;
  if (box.Height() < 1.5 * g) return;
  if (!m_runImage.GrowRect(&box, 6 * g)) return;
  if (box.Width() < g || box.Height() < g) return;
  const CRect rect(box.left, box.top, box.right, box.bottom);
  const auto area = [](const CRect& r) {
    return static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
  };
  bool dropped = false;
  for (int i = 0; i < m_jumps.GetCount();) {
    const CRect& item = m_jumps.GetItem(i)->rect;
    if (!RectsMeet(item, rect)) {
      ++i;
      continue;
    }
    // The larger of two overlapping signs stays.
    if (area(rect) < area(item)) {
      dropped = true;
      break;
    }
    m_jumps.RemoveAt(i);
  }
  m_jumpReached = std::max<int>(m_jumpReached, box.right);
  if (dropped) return;
  const std::unique_ptr<CImage> crop =
      CropRunImage(m_runImage, box.left, box.top, box.right, box.bottom);
  if (!crop) return;
  const char answer = JumpClassifier(*crop, rect);
  if (answer != 'S' && answer != 'C') return;
  if (answer == 'C') {
    // A coda's vertical stroke crosses its ring.
    const int c = (box.left + box.right) / 2, middle = (box.top + box.bottom) / 2;
    bool stroke = false;
    for (int x = c - 3; x <= c + 2 && !stroke; ++x) {
      int start = 0, end = 0;
      stroke =
          ColumnStretchAt(m_runImage, x, middle, start, end) && end - start > 0.8 * box.Width();
    }
    if (!stroke) return;
  }
  m_jumps.AddJump(stave, rect, answer);
}

char CLocPageLocalizer::JumpClassifier(const CImage& crop, const CRect& where) const {
  if (m_jumpClassifier) return m_jumpClassifier(crop, where);
  CJumpSignClassifier classifier;
  return classifier.Classify(crop);
}
