/*
 * Judges whether a box on the page is one particular printed mark, and hands stored pedal boxes to
 * the score builder. A table of constants fills each symbol when it is constructed; the stave
 * table is set separately, and until then the pedal matchers find no stave record and answer -1.
 * Matching goes from cheap to costly: box size against the line gap, distance of the invariants,
 * then ink profiles and single stretches read from the localiser's page image. The first failed
 * test ends it. Matching stores nothing, so an accepted box must be added as an item before it can
 * be emitted.
 */
#include "recognition/freesymbols/symbol_prototypes.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "notation/palette_tools.h"
#include "recognition/control/run_image.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/freesymbols/run_stretch.h"

using namespace nv::recognition;

namespace {

struct TMarkTable {
  int32_t toolId;
  CSymbol::TPrototype prototype;
  // Largest distance the pedal matchers still accept, in the same thousandths as the prototype.
  int32_t limit;
  int32_t dynamicKind;  // 0: not emitted
};

// Per mark, in ESymbolMark order; the never-matching marks keep the base
// values.
constexpr std::array<TMarkTable, kSymbolMarks> kMarkTable{{
    {0, {}, 20, 0},                                          // pppp
    {0, {}, 20, 0},                                          // ppp
    {nv::kToolPianissimo, {290, 163, 21, 8, 0, 1}, 60, 4},   // pp
    {nv::kToolPiano, {265, 136, 66, 21, 0, 7}, 60, 5},       // p
    {nv::kToolMezzopiano, {287, 178, 59, 12, 0, 1}, 50, 6},  // mp
    {nv::kToolFortepiano,
     {257, 85, 64, 27, 1, 7},
     60,
     15},  // fp: an italic f over its p is 55 to 59 off
    {nv::kToolMezzoforte, {253, 137, 88, 28, 1, 6}, 62, 7},  // mf
    {nv::kToolForte, {297, 259, 23, 24, 0, 12}, 50, 8},      // f
    {nv::kToolFortissimo, {265, 156, 11, 12, 0, 4}, 25, 9},  // ff (and a second prototype)
    {0, {}, 20, 0},                                          // fff
    {0, {}, 20, 0},                                          // ffff
    {nv::kToolSforzato, {262, 170, 59, 17, 0, 6}, 60, 0},    // sf
    {nv::kToolSforzando, {285, 158, 34, 11, 0, 2}, 20, 0},   // sfz
    {nv::kToolPedalMark, {278, 167, 25, 13, 0, 5}, 45, 0},   // Ped
    {nv::kToolPedalRelease, {227, 8, 5, 2, 0, 0}, 35, 0},    // star
}};
constexpr CSymbol::TPrototype kSecondFFPrototype{250, 164, 11, 10, 0, 0};

const TMarkTable& MarkRow(ESymbolMark mark) {
  return kMarkTable[static_cast<size_t>(mark)];
}

}  // namespace

// ---------------------------------------------------------------- CSymbol

CSymbol::CSymbol(CLocPageLocalizer* localizer, ESymbolMark mark)
    : m_mark(mark), m_localizer(localizer) {
  const TMarkTable& row = MarkRow(mark);
  m_toolId = row.toolId;
  m_prototype = row.prototype;
  m_limit = row.limit;
  // The table has room for one prototype per mark, so the second one for ff is set here.
  if (mark == ESymbolMark::kFF) {
    m_secondPrototype = kSecondFFPrototype;
    m_hasSecondPrototype = true;
  }
}

// The base class accepts no box; a mark becomes findable by overriding this.
int CSymbol::Match(const CRect&, int, const TSymbolMeasure&) const {
  return -1;
}

bool CSymbol::HasItemContaining(const CRect& r, int32_t stave) const {
  for (int i = 0; i < GetCount(); ++i) {
    const TLocMgrData& item = *GetItem(i);
    if (item.stave == stave && item.rect.left <= r.left && item.rect.top <= r.top &&
        item.rect.right >= r.right && item.rect.bottom >= r.bottom)
      return true;
  }
  return false;
}

// For example, a measure 3 off in the first invariant, 4 off in the second and equal in the rest
// gives sqrt(9 + 16) = 5.
double CSymbol::Distance(const TSymbolMeasure& measure, const TPrototype& prototype) const {
  double sum = 0;
  for (size_t k = 0; k < prototype.size(); ++k) {
    const double d = measure.invariants[k] - prototype[k];
    sum += d * d;
  }
  return std::sqrt(sum);
}

const TStaveRecord* CSymbol::Record(int stave) const {
  // The count is capped at kMaxStaves so that a bad count cannot lead past the records array.
  if (!m_table || stave < 0 || stave >= std::min(m_table->count, kMaxStaves)) return nullptr;
  return &m_table->records[stave];
}

const CRunImage* CSymbol::Image() const {
  return m_localizer ? &m_localizer->RunImage() : nullptr;
}

int CSymbol::TopLineAt(int stave, int x) const {
  const TStaveRecord* record = Record(stave);
  // With no record the line is taken as y = 0, so a test for a box ending above it passes for any
  // box with a non-negative bottom.
  if (!record) return 0;
  // Element 0 carries x in; the call fills elements 1 to 5 with the y of the five lines, top to
  // bottom.
  int32_t lines[6] = {x};
  TStaveTableRef::GetStaffLinesAt(lines, *record);
  return lines[1];
}

int CSymbol::BottomLineAt(int stave, int x) const {
  const TStaveRecord* record = Record(stave);
  if (!record) return 0;
  int32_t lines[6] = {x};
  TStaveTableRef::GetStaffLinesAt(lines, *record);
  return lines[5];
}

// ---------------------------------------------------------------- pedals

void CPedalSymbol::EmitItem(int i, CScoreBuilder& builder, int slot) {
  // Both pedal classes share this method, so the tool id tells them apart: 1 for the Ped sign, 0
  // for the star.
  const int down = m_toolId == MarkRow(ESymbolMark::kPed).toolId ? 1 : 0;
  const CRect& r = GetItem(i)->rect;
  builder.AddPedal(slot, {r.left, r.top, r.right, r.bottom}, down);
}

CPedalPed::CPedalPed(CLocPageLocalizer* localizer) : CPedalSymbol(localizer, ESymbolMark::kPed) {}

int CPedalPed::Match(const CRect& box, int stave, const TSymbolMeasure& measure) const {
  const TStaveRecord* record = Record(stave);
  const CRunImage* image = Image();
  if (!record || !image) return -1;
  const double g = record->lineGap;
  const int w = box.right - box.left, h = box.bottom - box.top;
  // With a line gap of 20 the box must be about 58 to 76 wide and 33 to 46 high.
  if (w < 2.9 * g || w > 3.8 * g || h < 1.62 * g || h > 2.3 * g) return -1;
  const double d = Distance(measure, m_prototype);
  // Compared before truncation: with the limit 45, a distance of 45.4 is rejected although it
  // would be returned as 45.
  if (d > m_limit) return -1;
  const int cx = (box.left + box.right) / 2;
  // The sign stands below the music it belongs to, never above a stave.
  if (box.bottom < TopLineAt(0, cx) || box.bottom < TopLineAt(stave, cx)) return -1;
  const TRunProfile rows = RowProfileOf(*image, box.left, box.top, box.right, box.bottom);
  if (rows.values.empty() || rows.max < 1.6 * g - 3) return -1;
  bool wideBottom = false;
  // Some row in the lowest quarter must come within 3 pixels of the widest row. At h = 40 these
  // are rows 30 to 39.
  for (int y = static_cast<int>(0.75 * h); y < h && !wideBottom; ++y)
    wideBottom = rows.values[static_cast<size_t>(y)] >= rows.max - 3;
  if (!wideBottom) return -1;
  const TRunProfile columns = ColumnProfileOf(*image, box.left, box.top, box.right, box.bottom);
  if (columns.values.empty()) return -1;
  const int M = columns.max;
  // The tallest column, the stem of the P, lies in the left third.
  bool stemLeft = false;
  for (int x = 0; x < w / 3 && !stemLeft; ++x)
    stemLeft = columns.values[static_cast<size_t>(x)] == M;
  if (!stemLeft) return -1;
  if (columns.min == 0) {
    // Letters with at most one gap between them, and after the last tall
    // column only a low dot.
    int gaps = 0, lastTall = w + 1, limit = static_cast<int>(0.9 * h);
    bool inGap = false;
    for (int x = 0; x < w; ++x) {
      const int count = columns.values[static_cast<size_t>(x)];
      if (count == M) {
        // The gap count restarts at each column of full height, so the one allowed gap is counted
        // per stretch between such columns.
        gaps = 0;
        lastTall = x;
        inGap = false;
        continue;
      }
      if (count == 0) {
        // Adjacent blank columns count as one gap; a second gap rejects the box.
        if (!inGap && ++gaps > 1) return -1;
        inGap = true;
        // The lowered limit is not raised again: at a line gap of 20, each later column must hold
        // at most 10 black pixels or reach the full maximum M.
        if (x > lastTall) limit = static_cast<int>(0.5 * g);
      } else {
        inGap = false;
      }
      if (count > limit) return -1;
    }
  }
  // Looks below the top third for the first row that is white from the left edge past the middle.
  // Such a row may lie only in the last 0.2 line gaps: with a gap of 20 and bottom 140, row 136
  // passes and row 135 rejects. If there is none, y stays at the bottom and the test passes.
  int y = box.bottom;
  for (int row = box.top + h / 3; row < box.bottom; ++row) {
    int start = 0, end = 0;
    if (!RowStretchAt(*image, box.left, row, start, end) && end > (box.left + box.right) / 2) {
      y = row;
      break;
    }
  }
  if (box.bottom - y > 0.2 * g) return -1;
  // A very close match truncates to 0, so callers must test for a negative answer, not for zero.
  return static_cast<int>(d);
}

CPedalStar::CPedalStar(CLocPageLocalizer* localizer)
    : CPedalSymbol(localizer, ESymbolMark::kStar) {}

int CPedalStar::Match(const CRect& box, int stave, const TSymbolMeasure& measure) const {
  const TStaveRecord* record = Record(stave);
  const CRunImage* image = Image();
  if (!record || !image) return -1;
  const double g = record->lineGap;
  const int w = box.right - box.left, h = box.bottom - box.top;
  if (w < 0.7 * g || h < 0.7 * g) return -1;
  const double d = Distance(measure, m_prototype);
  if (d > m_limit) return -1;
  // At least 40 percent of the box must be black: 160 pixels in a box of 20 by 20.
  if (measure.blackCount < 0.4 * w * h) return -1;
  const int cx = (box.left + box.right) / 2;
  // Unlike the Ped sign, the star is held only against the page's first stave, not against its
  // own.
  if (box.bottom < TopLineAt(0, cx)) return -1;
  const TRunProfile rows = RowProfileOf(*image, box.left, box.top, box.right, box.bottom);
  // Every row holds some ink but none is black across: a star has no bar.
  if (rows.values.empty() || rows.min <= 0 || rows.max >= w) return -1;
  const int middle = (box.top + box.bottom) / 2;
  int start = 0, end = 0;
  if (!RowStretchAt(*image, box.left, middle, start, end)) {
    // The left edge is white: the first black run after the white.
    const int after = end;
    if (!RowStretchAt(*image, after, middle, start, end)) return static_cast<int>(d);
  }
  // The black run can extend beyond the box, so it is clipped to it. A vertical stretch through
  // the middle row longer than two line gaps rejects the box, as a long stroke would give: at a
  // gap of 20, 40 pixels pass and 41 do not.
  for (int x = std::max(start, box.left); x < std::min(end, box.right); ++x) {
    int top = 0, bottom = 0;
    if (ColumnStretchAt(*image, x, middle, top, bottom) && bottom - top > 2 * g) return -1;
  }
  return static_cast<int>(d);
}
