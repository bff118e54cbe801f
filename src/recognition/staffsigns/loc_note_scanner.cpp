#include "recognition/staffsigns/loc_note_scanner.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/control/stave_table.h"
#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/loc_managers.h"
#include "recognition/freesymbols/page_localizer.h"

using namespace nv::recognition;

namespace {

// A neighbour that is not there counts this far away.
constexpr int kNoNeighbour = 1000;

bool Inside(const TShortRect& inner, const TShortRect& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

TShortRect ClippedTo(const TShortRect& r, int width, int height) {
  TShortRect out;
  out.Set(std::max<int>(r.left, 0), std::max<int>(r.top, 0), std::min<int>(r.right, width),
          std::min<int>(r.bottom, height));
  return out;
}

}  // namespace

void CLocNoteScanner::Reset() {
  m_boxCount = 0;
  m_profile = m_measure = nullptr;
  m_above = m_current = m_below = nullptr;
}

void CLocNoteScanner::SetStave(int stave) {
  if (stave == m_stave) return;
  Reset();
  m_stave = static_cast<int16_t>(stave);
}

void CLocNoteScanner::SetSizes(const TStaveRecord& stave) {
  const int g = stave.lineGap, s = stave.lineInk;
  m_lineGap = static_cast<int16_t>(g);
  m_edgeStep = static_cast<int16_t>(g * 4 / 10);
  m_gapBridge = static_cast<int16_t>(g * 3 / 10);
  m_widthLimit = static_cast<int16_t>(std::max(6, (s / 5 + 2) * 13 / 10));
}

int CLocNoteScanner::ScanZone(const TStaveRecord* above, const TStaveRecord* stave,
                              const TStaveRecord* below, int16_t* profile, int16_t* measure,
                              const TStaveZone& zone) {
  m_above = above;
  m_current = stave;
  m_below = below;
  m_profile = profile;
  m_measure = measure;
  m_band = zone.stave;
  m_extendColumns = 4;
  if (!stave) return 1;
  SetSizes(*stave);
  ScanBand(zone.above);
  ScanBand(zone.stave);
  ScanBand(zone.below);
  return 1;
}

int CLocNoteScanner::FindRise(int c, int width) const {
  if (c + 1 >= width) return 0;
  if (c <= 1 && m_profile[c] > m_edgeStep) return 1;
  return m_profile[c + 1] - m_profile[c] > m_edgeStep ? 1 : 0;
}

void CLocNoteScanner::ScanBand(const TShortRect& area) {
  const TShortRect band = ClippedTo(area, m_image.Width(), m_image.Height());
  if (band.IsEmpty() || !m_profile) return;
  int min = 0, max = 0, mean = 0;
  m_image.GetColumnProfile(band, &min, &max, &mean, m_profile);
  if (max < m_edgeStep) return;
  const int width = band.Width();
  for (int c = width - 2; c >= 0; --c) {
    const int rise = FindRise(c, width);
    if (rise == 0) continue;
    const int x = band.left + c + rise;
    for (int y = band.top; y < band.bottom;) {
      const TExtent extent = FindBlackExtent(x, y);
      if (extent.white) {
        y = std::max(extent.end, y + 1);
        continue;
      }
      TShortRect r;
      r.Set(x, extent.start, x, extent.end);
      const TShortRect r0 = r;
      ExtendStroke(r);
      if (r.bottom - r.top > m_lineGap) {
        TShortRect measured = r;
        if (MeasureStroke(measured)) {
          Offer(measured);
        } else {
          // Once more without bridging: a stroke touching something wide.
          const int16_t bridge = m_gapBridge;
          m_gapBridge = 0;
          TShortRect retry = r0;
          ExtendStroke(retry);
          const bool measured = MeasureStroke(retry);
          m_gapBridge = bridge;
          // A thin stem on a turned page that steps a column aside where it
          // meets its head spreads over two columns, each holding a part of
          // it beside the head's rim: no column falls off steeply enough,
          // and the stroke measures as wide as the head. Measured alone, the
          // piece without the step is a stroke; the thin piece beyond the
          // step is taken on after it, as the first try took it.
          if (measured) {
            // The measured right edge lies past the stroke's last column.
            retry.right = static_cast<int16_t>(retry.right - 1);
            StepAside(retry, retry.left, retry.right);
            retry.right = static_cast<int16_t>(retry.right + 1);
          }
          if (measured && retry.bottom - retry.top > m_lineGap) Offer(retry);
        }
      }
      y = std::max<int>(r.bottom + 2, y + 1);
    }
  }
}

CLocNoteScanner::TExtent CLocNoteScanner::FindBlackExtent(int x, int y) const {
  const int height = m_image.Height();
  int start = y, end = 0;
  const bool white = m_image.GetColumnRunAt(x, &start, &end);
  if (white && end - start > m_gapBridge) return {true, start, end};
  // Upwards to the first white gap too long to bridge.
  int top = start;
  for (;;) {
    if (top <= 0) {
      top = 2;
      break;
    }
    int s = top - 1, e = 0;
    const bool w = m_image.GetColumnRunAt(x, &s, &e);
    if ((w && e - s > m_gapBridge) || s >= top) break;
    top = s;
  }
  int bottom = end;
  for (;;) {
    if (bottom >= height) {
      bottom = height - 2;
      break;
    }
    int s = bottom, e = 0;
    const bool w = m_image.GetColumnRunAt(x, &s, &e);
    if ((w && e - s > m_gapBridge) || e <= bottom) break;
    bottom = e;
  }
  return {false, top, std::max(top, bottom)};
}

void CLocNoteScanner::ExtendStroke(TShortRect& r) const {
  const int x = r.left;
  for (int i = 0; i <= m_extendColumns; ++i) {
    // From the middle of the extent, and from its two ends: a thin stem on
    // a page turned a little steps from column to column.
    for (const int y : {(r.top + r.bottom) / 2, static_cast<int>(r.top), r.bottom - 1}) {
      const TExtent extent = FindBlackExtent(x + i, y);
      if (extent.white) continue;
      r.Set(std::min<int>(r.left, x + i), std::min<int>(r.top, extent.start),
            std::max<int>(r.right, x + i), std::max<int>(r.bottom, extent.end));
    }
  }
  StepAside(r, x, x);
}

void CLocNoteScanner::StepAside(TShortRect& r, int first, int last) const {
  // A thin stem on a turned page may also go on a column aside beyond one
  // of its ends, to the left or (past a worn gap) to the right. Only a
  // piece a column or two thin is taken there, never the head an up stem
  // has at its left or a down stem at its right unless the stem steps
  // into it.
  const auto black = [this](int column, int row) {
    int start = row, end = 0;
    return column >= 0 && column < m_image.Width() && row >= 0 && row < m_image.Height() &&
           !m_image.GetColumnRunAt(column, &start, &end);
  };
  for (const int side : {-1, 1}) {
    for (int i = 1; i <= m_extendColumns; ++i) {
      const int column = side < 0 ? first - i : last + i;
      if (column < 0 || column >= m_image.Width()) break;
      bool stepped = false;
      for (const bool above : {true, false}) {
        const int row = above ? r.top - 1 : r.bottom;
        if (row < 0 || row >= m_image.Height()) continue;
        // The piece may start past a gap no longer than a bridged one.
        const int step = above ? -1 : 1;
        int start = row;
        for (int k = 0; k < m_gapBridge && !black(column, start); ++k) start += step;
        const TExtent extent = FindBlackExtent(column, start);
        if (extent.white || (above ? extent.start >= r.top : extent.end <= r.bottom)) continue;
        // Thin in the middle of the piece, or where it starts: the middle
        // may fall on a staff line, or in the head the stem reaches into.
        const int probes[] = {above ? (extent.start + r.top) / 2 : (r.bottom + extent.end) / 2,
                              start + step};
        const auto thin = [&](int probe) {
          return (above ? probe >= extent.start : probe < extent.end) && black(column, probe) &&
                 !black(column + side, probe) && !black(column + 2 * side, probe);
        };
        if (!thin(probes[0]) && !thin(probes[1])) continue;
        r.Set(std::min<int>(r.left, column), std::min<int>(r.top, extent.start),
              std::max<int>(r.right, column), std::max<int>(r.bottom, extent.end));
        stepped = true;
      }
      if (!stepped) break;
    }
  }
  // Turned, a thin stem may end at the rim of its head a column aside, its
  // own column white beyond: the engraved stem runs on into the head, so
  // it is taken on along the rim's column for up to a quarter line gap.
  // Worn, the rim may begin past a gap no longer than a bridged one.
  const int into = m_lineGap / 4;
  const auto own = [&](int row) {
    for (int column = r.left; column <= r.right; ++column)
      if (black(column, row)) return true;
    return false;
  };
  for (const bool above : {true, false}) {
    const int row = above ? r.top - 1 : r.bottom, step = above ? -1 : 1;
    if (row < 0 || row >= m_image.Height() || own(row)) continue;
    for (const int side : {-1, 1}) {
      const int column = side < 0 ? r.left - 1 : r.right + 1;
      const auto wide = [&](int at) { return black(column, at) && black(column + side, at); };
      int gap = 0;
      while (gap < m_gapBridge && !wide(row + step * gap)) ++gap;
      const int rim = row + step * gap;
      if (!wide(rim) || own(rim)) continue;
      int k = 1;
      while (k < into && black(column, rim + step * k)) ++k;
      if (above)
        r.top = static_cast<int16_t>(r.top - gap - k);
      else
        r.bottom = static_cast<int16_t>(r.bottom + gap + k);
      break;
    }
  }
}

bool CLocNoteScanner::MeasureStroke(TShortRect& r) const {
  r.right = std::min<int>(m_band.right, m_image.Width());
  const TShortRect area = ClippedTo(r, m_image.Width(), m_image.Height());
  if (area.IsEmpty() || area.left != r.left || !m_measure) return false;
  int min = 0, max = 0, mean = 0;
  m_image.GetColumnProfile(area, &min, &max, &mean, m_measure);
  const int n = area.Width();
  for (int b = 0; b + 1 < n; ++b)
    if (m_measure[b] >= m_measure[b + 1] + m_edgeStep) {
      r.right = static_cast<int16_t>(r.left + b + 1);
      break;
    }
  // The stroke's left edge: columns black over its whole height.
  while (r.left > 0) {
    int s = r.top, e = 0;
    if (m_image.GetColumnRunAt(r.left - 1, &s, &e) || s > r.top || e < r.bottom) break;
    --r.left;
  }
  const int width = r.right - r.left;
  return width > 0 && width < m_widthLimit;
}

void CLocNoteScanner::Offer(TShortRect r) {
  if (!BelongsToStave(r)) return;
  if (ClipToFree(r, m_frames) && ClipToFree(r, m_clefs)) AddBox(r);
}

bool CLocNoteScanner::BelongsToStave(const TShortRect& box) const {
  if (!m_current) return false;
  const auto lines = [&box](const TStaveRecord& stave, int32_t out[6]) {
    out[0] = (box.left + box.right) / 2;
    TStaveTableRef::GetStaffLinesAt(out, stave);
  };
  int32_t y[6];
  lines(*m_current, y);
  const int y1 = y[1], y5 = y[5];
  if (box.top >= y1 && box.bottom <= y5) return true;
  int own;
  if (box.bottom < y1)
    own = y1 - box.bottom;
  else if (box.top < y1 && box.bottom <= y5)
    own = y1 - box.bottom;
  else if (box.top >= y1)
    own = box.top - y5;
  else
    own = std::min(y1 - box.top, box.bottom - y5);
  int upper = kNoNeighbour, lower = kNoNeighbour;
  if (m_above) {
    int32_t a[6];
    lines(*m_above, a);
    upper = box.top > a[1] ? box.top - a[5] : a[1] - box.top;
  }
  if (m_below) {
    int32_t b[6];
    lines(*m_below, b);
    lower = box.bottom >= b[5] ? box.bottom - b[5] : b[1] - box.bottom;
  }
  return own <= std::min(upper, lower);
}

bool CLocNoteScanner::ClipToFree(TShortRect& box, const CLocMgr* regions) const {
  // 0: go on with the next region, 1: stop looking, -1: the box is gone.
  const auto clip = [&box](const CRect& region) {
    if (box.left >= region.left && box.right <= region.right && box.top >= region.top &&
        box.bottom <= region.bottom)
      return -1;
    const bool leftIn = region.left <= box.left && box.left <= region.right;
    const bool rightIn = region.left <= box.right && box.right <= region.right;
    if (!leftIn && !rightIn) return 0;
    if (region.top <= box.bottom && box.bottom <= region.bottom) {
      box.bottom = static_cast<int16_t>(region.top);
      return 1;
    }
    if (region.top <= box.top && box.top <= region.bottom) {
      box.top = static_cast<int16_t>(region.bottom);
      return 1;
    }
    if (box.bottom < region.top || box.top > region.bottom) return 0;
    if (box.bottom - region.bottom >= region.top - box.top)
      box.top = static_cast<int16_t>(region.bottom);
    else
      box.bottom = static_cast<int16_t>(region.top);
    return 1;
  };
  int verdict = 0;
  if (regions)
    for (int i = 0; i < regions->GetCount() && verdict == 0; ++i)
      verdict = clip(regions->GetItem(i)->rect);
  if (verdict == 0 && m_localizer) {
    CRect hit(box.left, box.top, box.right, box.bottom);
    if (m_localizer->HitsSymbol(hit)) verdict = clip(hit);
  }
  return verdict >= 0 && box.bottom - box.top > m_lineGap;
}

bool CLocNoteScanner::TryMerge(TShortRect& a, const TShortRect& b) {
  if (!(a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom))
    return false;
  const double h = std::max(a.Height(), b.Height());
  if (h > 0 && std::abs(a.bottom - b.bottom) / h < 0.2 && std::abs(a.top - b.top) / h < 0.2) {
    TShortRect::Union(&a, a, b);
    return true;
  }
  if (std::abs(a.left - b.left) <= 1 && std::abs(a.right - b.right) <= 1) {
    a.top = std::min(a.top, b.top);
    a.bottom = std::max(a.bottom, b.bottom);
    return true;
  }
  return false;
}

void CLocNoteScanner::MoveBack(int i) {
  const auto before = [](const TShortRect& a, const TShortRect& b) {
    return a.left > b.left || (a.left == b.left && a.top > b.top);
  };
  while (i + 1 < m_boxCount &&
         before(m_boxes[static_cast<size_t>(i + 1)], m_boxes[static_cast<size_t>(i)])) {
    std::swap(m_boxes[static_cast<size_t>(i)], m_boxes[static_cast<size_t>(i + 1)]);
    ++i;
  }
}

bool CLocNoteScanner::AddBox(const TShortRect& box) {
  if (m_boxCount >= kScannerBoxes) return false;
  int at = 0;
  for (int i = m_boxCount - 1; i >= 0; --i) {
    TShortRect& held = m_boxes[static_cast<size_t>(i)];
    if (TryMerge(held, box)) {
      MoveBack(i);
      return true;
    }
    if (held.left > box.left || (held.left == box.left && held.top > box.top)) {
      at = i + 1;
      break;
    }
  }
  std::copy_backward(m_boxes.begin() + at, m_boxes.begin() + m_boxCount,
                     m_boxes.begin() + m_boxCount + 1);
  m_boxes[static_cast<size_t>(at)] = box;
  ++m_boxCount;
  return true;
}

int CLocNoteScanner::MergeBoxes() {
  const auto remove = [this](int i) {
    std::copy(m_boxes.begin() + i + 1, m_boxes.begin() + m_boxCount, m_boxes.begin() + i);
    --m_boxCount;
  };
  for (int i = 0; i + 1 < m_boxCount; ++i) {
    const TShortRect& a = m_boxes[static_cast<size_t>(i)];
    const TShortRect& b = m_boxes[static_cast<size_t>(i + 1)];
    if (Inside(a, b))
      remove(i);
    else if (Inside(b, a))
      remove(i + 1);
  }
  // A thin stem worn through where it steps a column aside on a turned
  // page comes as two pieces, one above the other a column apart and no
  // further apart than a bridged gap, or overlapping where the step is:
  // one stroke. Kept apart, the beam takes the upper piece and the head
  // the lower one, and the beam loses the stem.
  // The list runs right to left: a piece that may join box i starts less
  // than the width limit left of it.
  for (int i = 0; i < m_boxCount; ++i)
    for (int j = i + 1; j < m_boxCount;) {
      TShortRect& a = m_boxes[static_cast<size_t>(i)];
      const TShortRect& b = m_boxes[static_cast<size_t>(j)];
      if (b.left <= a.left - m_widthLimit) break;
      const int gap = std::max(a.top, b.top) - std::min(a.bottom, b.bottom);
      TShortRect both;
      TShortRect::Union(&both, a, b);
      if (a.left > b.right + 1 || b.left > a.right + 1 || gap > m_gapBridge ||
          both.Width() >= m_widthLimit) {
        ++j;
        continue;
      }
      a = both;
      remove(j);
      MoveBack(i);
      j = i + 1;
    }
  return 1;
}
