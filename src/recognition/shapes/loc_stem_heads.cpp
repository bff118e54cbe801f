// Pass B of a stem: the noteheads on both sides of it at the positions the
// staff and ledger lines give, the choice among them, the dots, the stem's
// direction; and the chord written into the score.
#include <algorithm>
#include <cstdlib>

#include "notation/stem_chunk.h"
#include "options/option_ids.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"

using namespace nv::recognition;

namespace {

constexpr int kLedgerCapacity = 32;
constexpr double kScoreTolerance = 0.001;
constexpr int kWholeCode = 2, kHalfCode = 3, kQuarterCode = 4;
// The shortest duration the model holds; a longer code has no length.
constexpr int kShortestCode = 9;

// The five staff lines at x: values[1] the top line .. values[5] the bottom.
void LinesAt(const CLocStaveParams& params, int x, int32_t values[6]) {
  values[0] = x;
  if (params.GetStave()) TStaveTableRef::GetStaffLinesAt(values, *params.GetStave());
}

// The articulation byte each pair of mark bits sets: -1 above, +1 below
// (the second bit of a pair wins).
struct TMarkByte {
  int above, below;
  size_t byte;
};
constexpr TMarkByte kMarkBytes[] = {
    {0x10, 0x20, TStemArticulations::kAccent},
    {0x40, 0x80, TStemArticulations::kSoftAccent},
    {kMarkTenutoAbove, kMarkTenutoBelow, TStemArticulations::kTenuto},
    {kMarkStaccatoAbove, kMarkStaccatoBelow, TStemArticulations::kStaccato},
};
constexpr int kMarkUpBow = 0x1, kMarkDownBow = 0x2;
constexpr int8_t kUpBowByte = -2, kDownBowByte = -1;

TStemArticulations ArticulationsOf(int marks) {
  TStemArticulations record;
  record.Reset();
  if (marks & kMarkUpBow) record[TStemArticulations::kBowing] = kUpBowByte;
  if (marks & kMarkDownBow) record[TStemArticulations::kBowing] = kDownBowByte;
  for (const TMarkByte& m : kMarkBytes) {
    if (marks & m.above) record[m.byte] = -1;
    if (marks & m.below) record[m.byte] = 1;
  }
  return record;
}

}  // namespace

// ---------------------------------------------------------------- pass B

int CLocStem::FindNoteheads(CLocStaveParams& params) {
  if (stemRect.IsRectEmpty())
    throw CLocExc_BadRect(stemRect.left, stemRect.top, stemRect.right, stemRect.bottom);
  accepted = 0;
  MeasureEndBeams(0, params);
  MeasureEndBeams(1, params);
  if (SearchNoteheads(params) == 0) return 0;
  if (LacksLedgerLines()) {
    noteCount = 0;
    return 0;
  }
  FindNoteheadMarks(params, 0);
  FindDots(params);
  FindChordMarks(params);
  if (noteCount == 0) return 0;
  ComputeDirection();
  const bool headsAtTop = headsRect.top <= stemRect.top,
             stemBelow = stemRect.bottom > headsRect.bottom;
  if ((direction == 0 && headsAtTop && stemBelow) ||
      (direction == 1 && !headsAtTop && !stemBelow)) {
    noteCount = 0;
    return 0;
  }
  const bool beamed =
      end[0].leftCount + end[0].rightCount + end[1].leftCount + end[1].rightCount > 0;
  if (blackHeads && !beamed) {
    flagsRect = CRect();
    flagCount = CountFlags(params);
    if (flagCount > 0) {
      flagVariant = 1;
      if (direction == 0)
        flagsRect.top = stemRect.top;
      else
        flagsRect.bottom = stemRect.bottom;
      // The dots were looked for before the flags.
      DropDotsOnFlagTail();
    }
  }
  UpdateChordRect(true);
  accepted = 1;
  return 1;
}

bool CLocStem::LacksLedgerLines() const {
  if (noteCount <= 0) return false;
  int lowest = 1 << 30, highest = -(1 << 30);
  for (int i = 0; i < noteCount; ++i) {
    const int code = notes[static_cast<size_t>(i)].position;
    lowest = std::min(lowest, code);
    highest = std::max(highest, code);
  }
  // The ledger lines between the stave and the head nearest to it.
  int needed = 0;
  if (lowest > kTopLineCode)
    needed = (lowest - kTopLineCode) / 2;
  else if (highest < kBottomLineCode)
    needed = (kBottomLineCode - highest) / 2;
  // One ledger line may be lost to wear or a light print; of more, half
  // must be seen.
  return needed >= 2 && 2 * ledgerCount < needed;
}

int CLocStem::SearchNoteheads(CLocStaveParams& params) {
  for (CLocNote& note : notes) note.Reset();
  noteCount = leftHeadCount = rightHeadCount = 0;
  if (GenerateNoteTries(params) == 0) return 0;
  const CRunImage& image = m_localizer->RunImage();
  bool interrupted = false;
  try {
    for (int t = 0; t < tryCount; ++t) {
      if (noteCount >= kStemHeadLimit) throw CLocExc_NoEmptyNote();
      const TLocNoteTry& candidate = tries[static_cast<size_t>(t)];
      CLocNote& note = GetNote(noteCount);
      note.Reset();
      CRect box = candidate.rect;
      if (note.MeasureHead(image, candidate.side == 0 ? 1 : 0, candidate.position, box, params)) {
        ++noteCount;
        (candidate.side == 0 ? leftHeadCount : rightHeadCount)++;
      } else {
        note.Reset();
      }
    }
  } catch (const CLocExc&) {
    interrupted = true;
  }
  if (!interrupted && noteCount > 0) {
    SelectNoteheads(params);
    FindSecondPartners(params);
    UpdateHeadRects();
  }
  OrderNoteheads();
  if (stemRect.Height() >= (params.GetHeight() * 3 + 2) / 4)
    for (int i = 0; i < noteCount; ++i) {
      const CLocNote& note = notes[static_cast<size_t>(i)];
      if (note.filled)
        params.AddSampleA(note.headRect.Width());
      else
        params.AddSampleB(note.headRect.Width());
    }
  return noteCount;
}

void CLocStem::FindSecondPartners(const CLocStaveParams& params) {
  const CRunImage& image = m_localizer->RunImage();
  // The direction the chosen heads give: the one SelectNoteheads kept was
  // taken before it dropped heads and before their rectangle was measured.
  const int before = direction;
  UpdateHeadRects();
  ComputeDirection();
  // Heads on one side alone are taken for the stem's usual side; but where
  // wear took the near head of a second, its far head stands alone across
  // the stem. Without a beam to mark the free end, the end the heads sit at
  // tells: heads at the lower end hang from an up stem.
  const bool beamed =
      end[0].leftCount + end[0].rightCount + end[1].leftCount + end[1].rightCount > 0;
  const int up = !beamed && (leftHeadCount == 0 || rightHeadCount == 0)
                     ? headsRect.top - stemRect.top > stemRect.bottom - headsRect.bottom
                     : direction == 0;
  direction = before;
  // Up stems carry their heads left, down stems right; a second puts its
  // upper head (up stems) or lower head (down stems) across the stem.
  const int nearSide = up ? 0 : 1;
  const int step = up ? -1 : 1;
  const auto nearHeadWithin = [&](int code, int distance) {
    for (int i = 0; i < noteCount; ++i) {
      const CLocNote& head = notes[static_cast<size_t>(i)];
      if ((head.leftOfStem ? 0 : 1) == nearSide && std::abs(head.position - code) <= distance)
        return true;
    }
    return false;
  };
  bool added = false;
  for (int i = 0, heads = noteCount; i < heads && noteCount < kStemHeadLimit; ++i) {
    const CLocNote& far = notes[static_cast<size_t>(i)];
    if ((far.leftOfStem ? 0 : 1) == nearSide || nearHeadWithin(far.position, 1)) continue;
    const int code = far.position + step, fill = far.filled ? 1 : 0;
    if (nearHeadWithin(code, 1)) continue;
    for (int t = 0; t < tryCount; ++t) {
      const TLocNoteTry& candidate = tries[static_cast<size_t>(t)];
      if (candidate.position != code || candidate.side != nearSide) continue;
      CLocNote& note = GetNote(noteCount);
      note.Reset();
      CRect box = candidate.rect;
      if (note.MeasureHead(image, nearSide == 0 ? 1 : 0, code, box, params, fill)) {
        ++noteCount;
        (nearSide == 0 ? leftHeadCount : rightHeadCount)++;
        added = true;
      } else {
        note.Reset();
      }
      break;
    }
  }
  // The heads are kept left of the stem first, then right, each side from
  // the top down, as they were tried (OrderNoteheads merges the two sides
  // by that): the added ones go to their places.
  if (added)
    std::stable_sort(notes.begin(), notes.begin() + noteCount,
                     [](const CLocNote& a, const CLocNote& b) {
                       if ((a.leftOfStem != 0) != (b.leftOfStem != 0)) return a.leftOfStem != 0;
                       return a.position > b.position;
                     });
}

void CLocStem::AddNoteTry(const CRect& rect, int code, int side) {
  if (tryCount >= kStemNoteTries) throw CLocExc_NoEmptyNoteTry();
  tries[static_cast<size_t>(tryCount++)] = {rect, side, code};
}

int CLocStem::GenerateNoteTries(const CLocStaveParams& params) {
  tryCount = 0;
  const CRunImage& image = m_localizer->RunImage();
  const int pageWidth = image.Width(), pageHeight = image.Height();
  const int x = (stemRect.left + stemRect.right + 1) / 2;
  int32_t lines[6];
  LinesAt(params, x, lines);
  const int y1 = lines[1], y5 = lines[5];
  const int wide = params.GetMeanA() * 9 / 8;
  const int gap = (y5 - y1 + 2) / 4;
  if (wide <= 2 || gap <= 4) return 0;
  const int half = (params.GetHeight() + 4) / 8;
  int top = std::max(0, stemRect.top - half);
  int bottom = std::min(pageHeight - 1, stemRect.bottom + half);
  // The rows of the beam lines at the ends: ledger lines are not looked for
  // there.
  CRect beamBand(stemRect.left, bottom, stemRect.right, top);
  for (int which = 0; which < 2; ++which) {
    const TLocStemEnd& e = end[static_cast<size_t>(which)];
    for (const auto& [count, last] :
         {std::pair{e.leftCount, e.leftLastY}, std::pair{e.rightCount, e.rightLastY}}) {
      if (count <= 0) continue;
      beamBand.top = std::min({beamBand.top, e.firstLineY, last});
      beamBand.bottom = std::max({beamBand.bottom, e.firstLineY, last});
    }
  }
  const CRect leftColumn(std::max(0, x - (5 * wide + 2) / 4 + 1), top,
                         std::min(pageWidth - 1, x + (wide + 2) / 4 - 2), bottom);
  const CRect rightColumn(std::max(0, x - (wide + 2) / 4), top,
                          std::min(pageWidth - 1, x + (5 * wide + 2) / 4), bottom);
  int32_t leftLines[kLedgerCapacity], rightLines[kLedgerCapacity];
  int leftCount = 0, rightCount = 0, leftTop = 0, rightTop = 0;
  CRect leftRect, rightRect;
  const int leftSeen = FindLedgerLines(leftColumn, lines, leftLines, &leftCount, &leftTop,
                                       &leftRect, kLedgerCapacity, beamBand, params);
  const int rightSeen = FindLedgerLines(rightColumn, lines, rightLines, &rightCount, &rightTop,
                                        &rightRect, kLedgerCapacity, beamBand, params);
  const bool takeLeft = leftSeen > rightSeen || (leftSeen == rightSeen && rightCount >= leftCount);
  const int32_t* positions = takeLeft ? leftLines : rightLines;
  const int count = takeLeft ? leftCount : rightCount;
  const int topCode = takeLeft ? leftTop : rightTop;
  ledgerCount = takeLeft ? leftSeen : rightSeen;
  ledgerRect = takeLeft ? leftRect : rightRect;
  if (count == 0) return 0;
  for (int which = 0; which < 2; ++which) {
    const TLocStemEnd& e = end[static_cast<size_t>(which)];
    for (const auto& [n, last] :
         {std::pair{e.leftCount, e.leftLastY}, std::pair{e.rightCount, e.rightLastY}}) {
      if (n <= 0) continue;
      if (which == 0)
        top = std::max(top, last + e.step / 2);
      else
        bottom = std::min(bottom, last + e.step / 2);
    }
  }

  try {
    for (int side = 0; side < 2; ++side) {
      const int left = side == 0 ? std::max(0, stemRect.left - wide) : stemRect.right;
      const int right = side == 0 ? stemRect.left : std::min(pageWidth, stemRect.right + wide);
      int J = (y5 - y1) / 4, E = (y5 - y1 + 2) / 4 - 2;
      int at = 0, code = topCode;
      while (at < count && positions[at] < top) ++at, code -= 2;
      if (at == count) continue;
      int y = positions[at];
      if (top < y - 3 * J / 4) {
        const int j = at > 0 ? y - positions[at - 1] : J;
        const int e = at > 0 ? j - 2 : E;
        const int rowTop = y - j / 2 - e / 2;
        AddNoteTry(CRect(left, rowTop, right, rowTop + e), code + 1, side);
      }
      int centre = y;
      if (top >= y - J / 4) {
        if (at + 1 < count) {
          J = positions[at + 1] - y;
          E = (7 * J + 4) / 8;
        }
        --code;
        centre = y + J / 2;
      }
      while (centre < bottom - E / 4) {
        const int rowTop = centre - E / 2;
        if (rowTop + E >= pageHeight) break;
        AddNoteTry(CRect(left, rowTop, right, rowTop + E), code, side);
        --code;
        if (code % 2 == 0) {
          if (++at >= count) break;
          centre = positions[at];
          if (at + 1 < count) {
            J = positions[at + 1] - positions[at];
            E = (7 * J + 4) / 8;
          }
        } else {
          centre = positions[at] + J / 2;
        }
      }
    }
  } catch (const CLocExc&) {
    // The candidates so far are used.
  }
  return tryCount;
}

int CLocStem::CountLedgerLinesAtHead(CLocPageLocalizer* localizer, const TStaveRecord& stave,
                                     const CLocStaveParams& params, double gap, const CRect& head,
                                     bool above, int expected) {
  constexpr int kMaxLedgerSearch = 20;
  CRect column = head;
  column.left -= column.Width() / 10;
  column.right += column.Width() / 10;
  int32_t lines[6] = {(column.left + column.right) / 2};
  TStaveTableRef::GetStaffLinesAt(lines, stave);
  if (above) {
    column.top = head.top + static_cast<int>(0.3 * gap);
    column.bottom = lines[1] - static_cast<int>(0.5 * gap);
  } else {
    column.top = lines[5] + static_cast<int>(0.5 * gap);
    column.bottom = head.bottom - static_cast<int>(0.3 * gap);
  }
  CLocStem scratch;
  scratch.Reset();
  scratch.SetLocalizer(localizer);
  int32_t found[kLedgerCapacity];
  int count = 0, topCode = 0;
  CRect reached;
  const CRect none(0, 1, 0, 0);  // nothing excluded
  return scratch.FindLedgerLines(column, lines, found, &count, &topCode, &reached,
                                 std::min(expected + 2, kMaxLedgerSearch), none, params);
}

int CLocStem::FindLedgerLines(const CRect& column, const int32_t staffLines[6], int32_t* outLines,
                              int* outCount, int* outTopCode, CRect* outRect, int capacity,
                              const CRect& excluded, const CLocStaveParams& params) const {
  const CRunImage& image = m_localizer->RunImage();
  const int y1 = staffLines[1], y5 = staffLines[5];
  const int gap = (y5 - y1 + 2) / 4, quarter = (y5 - y1 + 2) / 16;
  *outRect = CRect(column.left, column.bottom, column.right, column.top);
  *outCount = 0;
  *outTopCode = 0;
  const int w = column.Width();
  if (w <= 3 || column.Height() <= 3) return 0;
  int rowsTop = column.top, rowsBottom = column.bottom;
  if (rowsTop > y5 + quarter) rowsTop = y5 + quarter;
  if (rowsBottom < y1 - quarter) rowsBottom = y1 - quarter;
  rowsTop = std::max(rowsTop, 0);
  rowsBottom = std::min(rowsBottom, image.Height());
  const int n = rowsBottom - rowsTop;
  if (n < 3) return 0;
  int16_t* value = params.GetWorkBuffer(4);
  int16_t* thickness = params.GetWorkBuffer(5);
  TShortRect area;
  area.Set(std::max(column.left, 0), rowsTop, std::min(column.right, image.Width()), rowsBottom);
  int mn = 0, mx = 0, mean = 0;
  std::fill(value, value + n, int16_t{0});
  image.GetRowProfile(area, &mn, &mx, &mean, value);
  for (int i = 0; i < n;) {
    if (2 * value[i] <= w) {
      thickness[i++] = 0;
      continue;
    }
    int j = i;
    while (j < n && 2 * value[j] > w) ++j;
    for (int k = i; k < j; ++k) thickness[k] = static_cast<int16_t>(j - i);
    i = j;
  }
  // Only the peaks stay; a plateau's peak moves to its middle.
  bool rising = value[1] >= value[0];
  value[0] = 0;
  int plateau = -1;
  for (int i = 1; i + 1 < n; ++i) {
    const int v = value[i], next = value[i + 1];
    if (next == v) {
      value[i] = 0;
      if (plateau < 0) plateau = i;
    } else if (next > v) {
      value[i] = 0;
      rising = true;
      plateau = -1;
    } else {
      if (!rising) {
        value[i] = 0;
      } else if (plateau >= 0) {
        const int to = (plateau + i + 1) / 2;
        value[to] = static_cast<int16_t>(v);
        thickness[to] = thickness[i];
        if (to != i) value[i] = 0;
      }
      rising = false;
      plateau = -1;
    }
  }
  const int ink = params.GetStave() ? params.GetStave()->lineInk : 0;
  for (int i = 0; i < n; ++i) {
    if (value[i] == 0) continue;
    const int bonus = thickness[i] < (2 * ink + 6) / 5 ? (w + 3) / 6 : 0;
    if (value[i] + bonus < (5 * w + 3) / 6) value[i] = 0;
  }
  const auto strongest = [&](int from, int to) {
    int best = -1;
    for (int y = from; y <= to; ++y)
      if (value[y - rowsTop] > 0 && (best < 0 || value[y - rowsTop] > value[best - rowsTop]))
        best = y;
    return best;
  };
  int seen = 0;
  const bool noExclusion = excluded.top > excluded.bottom;
  const auto record = [&](int line, bool found) {
    if (!found || !(noExclusion || line < excluded.top || line > excluded.bottom)) return;
    ++seen;
    outRect->top = std::min(outRect->top, line);
    outRect->bottom = std::max(outRect->bottom, line + 1);
  };
  const auto inColumn = [&](int line) { return line >= column.top && line < column.bottom; };

  // Above the stave, stored from the lowest up, then turned round.
  int32_t above[kLedgerCapacity];
  int aboveCodes[kLedgerCapacity];
  int aboveCount = 0;
  for (int previous = y1, code = kTopLineCode + 2; aboveCount < capacity; code += 2) {
    const int expected = previous - gap;
    if (expected < rowsTop) break;
    int line = expected;
    if (expected < rowsBottom) {
      const int from = std::max(previous - (4 * gap / 3 + 1), rowsTop);
      const int to = std::min(previous - ((3 * gap + 2) / 4 - 1), rowsBottom - 1);
      if (from >= to) break;
      const int found = strongest(from, to);
      if (found >= 0) line = found;
      record(line, found >= 0);
    }
    if (inColumn(line)) above[aboveCount] = line, aboveCodes[aboveCount++] = code;
    previous = line;
  }
  int stored = 0, topCode = 0;
  const auto store = [&](int line, int code) {
    if (stored >= capacity) return false;
    outLines[stored++] = line;
    topCode = std::max(topCode, code);
    return true;
  };
  for (int i = aboveCount - 1; i >= 0; --i) store(above[i], aboveCodes[i]);
  for (int k = 1; k <= 5; ++k) {
    const int line = staffLines[k];
    if (line > std::min(y5 + 2, column.bottom - 1)) break;
    if (line < column.top) continue;
    if (!store(line, kTopLineCode - 2 * (k - 1))) break;
  }
  for (int previous = y5, code = kBottomLineCode - 2; stored < capacity; code -= 2) {
    const int expected = previous + gap;
    if (expected >= rowsBottom) break;
    int line = expected;
    if (expected >= rowsTop) {
      const int from = std::max(previous + (3 * gap + 2) / 4 - 1, rowsTop);
      const int to = std::min(previous + 4 * gap / 3 + 1, rowsBottom - 1);
      if (from >= to) break;
      const int found = strongest(from, to);
      if (found >= 0) line = found;
      record(line, found >= 0);
    }
    if (inColumn(line)) store(line, code);
    previous = line;
  }
  *outCount = stored;
  *outTopCode = topCode;
  return seen;
}

void CLocStem::SelectNoteheads(const CLocStaveParams& params) {
  for (int i = 0; i < noteCount; ++i) notes[static_cast<size_t>(i)].keep = 0;
  ComputeDirection();
  // One position, two fills: the head at the wrong end of the stem goes.
  for (bool removed = true; removed;) {
    removed = false;
    for (int i = 0; i < noteCount && !removed; ++i)
      for (int j = i + 1; j < noteCount && !removed; ++j) {
        const CLocNote& a = notes[static_cast<size_t>(i)];
        const CLocNote& b = notes[static_cast<size_t>(j)];
        if (a.position != b.position || (a.filled == b.filled && noteCount != 2)) continue;
        const int m = (a.headRect.top + a.headRect.bottom) / 2, h = a.headRect.Height();
        if (m < stemRect.top + h) {
          RemoveNote(a.leftOfStem ? i : j);
          removed = true;
        } else if (m > stemRect.bottom - h) {
          RemoveNote(a.leftOfStem ? j : i);
          removed = true;
        }
      }
  }
  int filledCount = 0;
  for (int i = 0; i < noteCount; ++i) filledCount += notes[static_cast<size_t>(i)].filled ? 1 : 0;
  if (2 * filledCount <= noteCount && noteCount > 2) {
    for (int i = 0; i + 2 < noteCount; ++i) {
      const CLocNote& a = notes[static_cast<size_t>(i)];
      const CLocNote& b = notes[static_cast<size_t>(i + 1)];
      const CLocNote& c = notes[static_cast<size_t>(i + 2)];
      if (a.leftOfStem == b.leftOfStem && b.leftOfStem == c.leftOfStem && !a.filled && b.filled &&
          !c.filled && std::abs(a.position - b.position) == 1 &&
          std::abs(b.position - c.position) == 1) {
        RemoveNotesByFill(0);
        break;
      }
    }
  }
  filledCount = 0;
  for (int i = 0; i < noteCount; ++i) filledCount += notes[static_cast<size_t>(i)].filled ? 1 : 0;
  const bool filledWins = 2 * filledCount >= noteCount;
  const int staveHeight = params.GetHeight();
  std::array<bool, kStemNoteSlots> chosen{};
  for (int round = 0; round < noteCount; ++round) {
    int best = -1;
    for (int i = 0; i < noteCount; ++i) {
      if (chosen[static_cast<size_t>(i)]) continue;
      if (best < 0) {
        best = i;
        continue;
      }
      const CLocNote& a = notes[static_cast<size_t>(i)];
      const CLocNote& b = notes[static_cast<size_t>(best)];
      if (a.score > b.score + kScoreTolerance) {
        best = i;
      } else if (std::abs(a.score - b.score) <= kScoreTolerance) {
        if (a.filled != b.filled) {
          if ((a.filled != 0) == filledWins) best = i;
        } else if (a.filled &&
                   (direction == 0 ? a.position > b.position : a.position < b.position)) {
          best = i;
        }
      }
    }
    chosen[static_cast<size_t>(best)] = true;
    CLocNote& pick = notes[static_cast<size_t>(best)];
    bool clash = false;
    for (int i = 0; i < noteCount && !clash; ++i) {
      const CLocNote& kept = notes[static_cast<size_t>(i)];
      if (!kept.keep) continue;
      if (kept.leftOfStem == pick.leftOfStem)
        clash = std::abs(kept.position - pick.position) < 2;
      else
        clash = kept.position == pick.position && stemRect.Height() < (7 * staveHeight + 2) / 4;
    }
    if (!clash) pick.keep = 1;
  }
  for (int i = noteCount - 1; i >= 0; --i)
    if (!notes[static_cast<size_t>(i)].keep) RemoveNote(i);
  blackHeads = 0;
  for (int i = 0; i < noteCount; ++i) blackHeads |= notes[static_cast<size_t>(i)].filled ? 1 : 0;
  // A hollow head below a filled one at the stem's very end is a stray.
  if (noteCount > 1 && blackHeads) {
    int high = 0, low = 0;
    for (int i = 1; i < noteCount; ++i) {
      if (notes[static_cast<size_t>(i)].position > notes[static_cast<size_t>(high)].position)
        high = i;
      if (notes[static_cast<size_t>(i)].position < notes[static_cast<size_t>(low)].position)
        low = i;
    }
    bool allFilled = true;
    for (int i = 0; i < noteCount; ++i) allFilled &= notes[static_cast<size_t>(i)].filled != 0;
    const CLocNote& t = notes[static_cast<size_t>(high)];
    const CLocNote& b = notes[static_cast<size_t>(low)];
    if (!allFilled && t.filled && !b.filled && !t.leftOfStem && !b.leftOfStem &&
        stemRect.bottom - b.headRect.bottom <
            std::min(2 * b.headRect.Height(), stemRect.Height() / 2)) {
      RemoveNote(low);
      blackHeads = 1;
    }
  }
  OrderNoteheads();
}

int CLocStem::FindNoteheadMarks(const CLocStaveParams& params, int pass) {
  if (!m_localizer || !params.GetStave() || noteCount == 0) return 0;
  TShortRect boxes[kStemNoteSlots];
  int codes[kStemNoteSlots];
  for (int k = 0; k < noteCount; ++k) {
    const CLocNote& note = Ordered(k);
    // A head right of the stem has its accidental left of the stem, and
    // left of the heads on the other side within a third of it too: they
    // stand in the rows a sign spans, so the sign stands left of them, and
    // their ink would be graded as part of it.
    int left = note.leftOfStem ? note.headRect.left : stemRect.left;
    if (!note.leftOfStem)
      for (int i = 0; i < noteCount; ++i) {
        const CLocNote& other = notes[static_cast<size_t>(i)];
        if (other.leftOfStem && std::abs(other.position - note.position) <= 2)
          left = std::min(left, static_cast<int>(other.headRect.left));
      }
    boxes[k].Set(left, note.headRect.top, note.headRect.right, note.headRect.bottom);
    codes[k] = note.position;
  }
  if (!m_localizer->Engine().FindNoteAccidentals(boxes, codes, noteCount, *params.GetStave()))
    return 0;
  int found = 0;
  for (int k = 0; k < noteCount; ++k) {
    if (codes[k] == 0) continue;
    CLocNote& note = Ordered(k);
    const CRect rect(boxes[k].left, boxes[k].top, boxes[k].right, boxes[k].bottom);
    note.accidental = codes[k];
    note.accidentalRect = rect;
    note.accidentalPass = pass;
    chordRect.left = std::min(chordRect.left, rect.left);
    chordRect.top = std::min(chordRect.top, rect.top);
    chordRect.bottom = std::max(chordRect.bottom, rect.bottom);
    ++found;
  }
  return found;
}

int CLocStem::CountFlags(const CLocStaveParams& params) {
  CRecogEngine& engine = m_localizer->Engine();
  CRect flags;
  const bool headsAtBottom = direction == 0;
  const int count = engine.RecognitionOptions().IsSet(nv::opt::kRecogHymnalFonts)
                        ? engine.CheckStemProfile(stemRect, headsAtBottom, flags, params)
                        : engine.CheckStemSegment(stemRect, headsAtBottom, flags, params);
  if (count > 0) flagsRect = flags;
  return count;
}

bool CLocStem::DropDotsOnFlagTail() {
  if (flagCount <= 0) return false;
  const CRunImage& image = m_localizer->RunImage();
  bool changed = false;
  for (int i = 0; i < noteCount; ++i) {
    CLocNote& note = notes[static_cast<size_t>(i)];
    // The tail of a second flag may end a little below the flags the
    // counter traced: the dot need only stand in their columns.
    const CRect& f = flagsRect;
    const CRect& d = note.dotRect;
    if (note.dotCount == 0 || d.right <= f.left || d.left >= f.right) continue;
    // The flags hang from the stem's top when it is up, from its bottom
    // when it is down: the tail comes into the dot from there, and runs on
    // further than the dot is tall (a dot's own rounded cap, or a staff
    // line it touches, does not).
    const int row = direction == 0 ? d.top - 1 : d.bottom;
    if (row < 0 || row >= image.Height()) continue;
    bool runsOn = false;
    for (int x = d.left; x < d.right && !runsOn; ++x) {
      int start = row, end = row;
      if (x < 0 || x >= image.Width() || image.GetColumnRunAt(x, &start, &end)) continue;
      runsOn = direction == 0 ? d.top - start > d.Height() : end - d.bottom > d.Height();
    }
    if (!runsOn) continue;
    note.dotCount = 0;
    note.dotRect = CRect();
    changed = true;
  }
  if (changed) ComputeDots();
  return changed;
}

void CLocStem::FindDots(const CLocStaveParams& params) {
  CRecogEngine& engine = m_localizer->Engine();
  const int b = blackHeads ? params.GetMeanA() : params.GetMeanB();
  const int g = params.GetStave() ? params.GetStave()->lineGap : params.GetHeight() / 4;
  int floor = headsRect.top - g;
  try {
    for (int k = 0; k < noteCount; ++k) {
      CLocNote& note = Ordered(k);
      const CRect& head = note.headRect;
      const int height = head.Height();
      int top = head.top, bottom = head.bottom;
      if (note.position % 2 == 0) {
        const int mid = (head.top + head.bottom) / 2;
        top = std::max(mid - height, floor);
        bottom = std::max(mid + height, floor);
      } else {
        if (note.position > kTopLineCode - 2) top -= height / 2;
        if (note.position < kBottomLineCode) bottom += height / 2;
      }
      // A space note's dot stands in its own space, at the head's height,
      // and a line note's in a space beside its line, never on the line
      // itself; the first dot stands less than a staff space right of the
      // heads. The box reaches further, so a blob elsewhere in it (a speck
      // of a worn page, the dot of the next head of a chord) is passed
      // over and the rows under it are searched on.
      const int headMiddle2 = head.top + head.bottom;
      const auto atItsHeight = [&](const TShortRect& blob) {
        const int offset2 = std::abs(blob.top + blob.bottom - headMiddle2);
        return note.position % 2 == 0 ? 2 * offset2 >= g : 10 * offset2 <= 9 * g;
      };
      // A note's further dots stand in the row of its first.
      const auto inTheRowOf = [&](const TShortRect& blob, const CRect& first) {
        return 3 * std::abs(blob.top + blob.bottom - first.top - first.bottom) <= 2 * g;
      };
      int x = headsRect.right + b / 5;
      int found = 0;
      CRect dots;
      for (; found < 3; ++found) {
        TShortRect area, blob;
        bool placed = false;
        for (int from = top; from < bottom && !placed;) {
          area.Set(x, from, x + 3 * b / 2, bottom);
          if (!engine.FindBlackSegment(area, params.GetWorkBuffer(4), params.GetWorkBuffer(5),
                                       b / 5, 3 * b / 5 + 1, b / 5, &blob))
            break;
          placed = found > 0 ? inTheRowOf(blob, dots) : atItsHeight(blob);
          from = std::max(from + 1, static_cast<int>(blob.bottom));
        }
        if (!placed || (found == 0 && blob.left - headsRect.right > g)) break;
        dots = UnionOf(dots, CRect(blob.left, blob.top, blob.right, blob.bottom));
        x = blob.right + 1;
      }
      if (found > 0) {
        note.dotCount = found;
        note.dotRect = dots;
        floor = dots.bottom;
      } else if (k > 0 && note.position % 2 == 0) {
        // A second whose upper head stands in the space above this one is
        // drawn with one dot for both, in that space: the floor kept this
        // head from it, but the dot is this head's as well.
        const CLocNote& above = Ordered(k - 1);
        const int mid = (head.top + head.bottom) / 2;
        const int dotMid = (above.dotRect.top + above.dotRect.bottom) / 2;
        if (above.position == note.position + 1 && above.dotCount > 0 && dotMid >= mid - height &&
            dotMid <= mid) {
          note.dotCount = above.dotCount;
          note.dotRect = above.dotRect;
        }
      }
    }
  } catch (const CLocExc&) {
  }
  ComputeDots();
}

// ---------------------------------------------------------------- emission

int CLocStem::DurationCode(int endIndex) const {
  if (fromLostNote) return kWholeCode;
  if (!blackHeads) return kHalfCode;
  const TLocStemEnd& e = end[static_cast<size_t>(endIndex)];
  const int lines =
      e.leftCount > 0 || e.rightCount > 0 ? std::max(e.leftCount, e.rightCount) : flagCount;
  return std::min(lines + kQuarterCode, kShortestCode);
}

int CLocStem::EmitToBuilder(CScoreBuilder& builder, int slot, int placementOverride, int endIndex,
                            void* beam) {
  const int duration = DurationCode(endIndex);
  OrderNoteheads();
  int x = stemRect.left - 1;
  for (int i = 0; i < noteCount; ++i) x = std::min(x, notes[static_cast<size_t>(i)].headRect.left);
  const bool up = direction == 0;
  CStemChunk* chord =
      builder.AddChord(slot, x, duration, dots, up, static_cast<CBeamChunkData*>(beam));
  if (!chord) return 0;
  const TLocStemEnd& e = end[static_cast<size_t>(endIndex)];
  if (e.leftCount > e.rightCount)
    chord->SetProperty(CStemChunk::kPropHalfBeam, 0);
  else if (e.rightCount > e.leftCount)
    chord->SetProperty(CStemChunk::kPropHalfBeam, 1);
  // A new stem holds the reset record already; only marks change it.
  if (const TStemArticulations record = ArticulationsOf(marks);
      !record.SameValues(chord->GetArticulations()))
    chord->SetArticulations(record);
  if (marks & kMarkFermataAbove) chord->SetFermata(-1);
  if (marks & kMarkFermataBelow) chord->SetFermata(1);
  CRect stem = stemRect;
  for (int k = 0; k < noteCount; ++k) {
    const CLocNote& note = Ordered(k);
    const CRect& head = note.headRect;
    const TPixelBox box{std::min(head.left, stemRect.left), head.top,
                        std::max(head.right, stemRect.right), head.bottom};
    builder.AddNote(note.position, static_cast<int8_t>(note.accidental) & 0xff,
                    placementOverride != 0 ? placementOverride : note.placement, box);
    const int centre = (head.top + head.bottom) / 2;
    if (up && centre < stem.bottom) stem.bottom = std::min(stem.bottom, centre);
    if (!up && centre > stem.top) stem.top = std::max(stem.top, centre);
  }
  emitted = 1;
  return builder.SetStemPosition(slot, chord, up, {stem.left, stem.top, stem.right, stem.bottom})
             ? 1
             : 0;
}
