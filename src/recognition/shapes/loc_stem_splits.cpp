// Two voices drawn on one vertical line: the stem is split into an up stem
// for the upper voice and a down stem for the lower one. And the last
// check every stem passes before it is written.
#include <algorithm>
#include <cstdlib>

#include "recognition/control/stave_params.h"
#include "recognition/shapes/loc_stem.h"

using namespace nv::recognition;

namespace {

int CentreY(const CRect& r) {
  return (r.top + r.bottom) / 2;
}

// The part of a stem that moves into the new lower stem: the new stem
// starts as a copy of the old one's stroke and takes over its bottom end.
void StartLowerStem(CLocStem& stem, CLocStem& lower, int lowerTop, int upperBottom) {
  CLocPageLocalizer* localizer = lower.Localizer();
  lower.Reset();
  lower.SetLocalizer(localizer);
  lower.accepted = 1;
  lower.taken = stem.taken;
  lower.stemRect = stem.stemRect;
  lower.chordRect = stem.chordRect;
  lower.stemRect.top = lowerTop;
  stem.stemRect.bottom = upperBottom;
  lower.end[1] = stem.end[1];
  lower.beamPiece[1] = stem.beamPiece[1];
  stem.end[1] = TLocStemEnd{};
  stem.beamPiece[1] = TLocBeamPiece{};
}

// Moves the heads `moving` marks from the stem into the lower one, then
// both rebuild their rectangles: the upper stem goes up, the lower down.
void MoveHeads(CLocStem& stem, CLocStem& lower, const bool* moving) {
  for (int i = 0; i < stem.noteCount; ++i) {
    if (!moving[i]) continue;
    if (lower.noteCount >= kStemHeadLimit) throw CLocExc_NoEmptyNote();
    lower.GetNote(lower.noteCount++) = stem.GetNote(i);
  }
  for (int i = stem.noteCount - 1; i >= 0; --i)
    if (moving[i]) stem.RemoveNote(i);
  for (CLocStem* s : {&stem, &lower}) {
    s->headsRect = s->headsAndAccidentalsRect = CRect();
    s->UpdateChordRect(true);
  }
  stem.direction = 0;
  lower.direction = 1;
}

}  // namespace

bool CLocStem::NeedsSplit(const CLocStaveParams& params) const {
  if (noteCount <= 1) return false;
  const auto beamed = [](const TLocStemEnd& e) { return e.leftCount > 0 || e.rightCount > 0; };
  if (beamed(end[0]) && beamed(end[1])) return true;
  const int reach = params.GetHeight() * 3 / 8;
  return leftHeadCount > 0 && rightHeadCount > 0 && headsRect.top - stemRect.top >= reach &&
         stemRect.bottom - headsRect.bottom >= reach;
}

bool CLocStem::SplitByFill(CLocStem& lower) {
  CRect filledRect, hollowRect;
  int filledCount = 0, hollowCount = 0, filledLeft = 0, filledRight = 0, heights = 0, leftCount = 0,
      rightCount = 0;
  for (int i = 0; i < noteCount; ++i) {
    const CLocNote& note = notes[static_cast<size_t>(i)];
    heights += note.headRect.Height();
    (note.leftOfStem ? leftCount : rightCount)++;
    if (note.filled) {
      ++filledCount;
      (note.leftOfStem ? filledLeft : filledRight)++;
      filledRect = UnionOf(filledRect, note.headRect);
    } else {
      ++hollowCount;
      hollowRect = UnionOf(hollowRect, note.headRect);
    }
  }
  if (filledCount == 0 || hollowCount == 0) return false;
  const int n = (heights + noteCount / 2) / noteCount;
  // The filled voice goes down unless the layout says it is the upper one:
  // an up stem's heads lie left of it, a down stem's right of it.
  bool filledMoves = true;
  if (filledRight == 0 || filledLeft == leftCount)
    filledMoves = false;
  else if (!(filledLeft == 0 || filledRight == rightCount))
    filledMoves = filledRect.bottom >= hollowRect.bottom;
  const CRect& moving = filledMoves ? filledRect : hollowRect;
  const CRect& staying = filledMoves ? hollowRect : filledRect;
  StartLowerStem(*this, lower, moving.top + n / 2, staying.bottom - n / 2);
  bool move[kStemNoteSlots] = {};
  for (int i = 0; i < noteCount; ++i)
    move[i] = (notes[static_cast<size_t>(i)].filled != 0) == filledMoves;
  MoveHeads(*this, lower, move);
  return true;
}

bool CLocStem::SplitByPosition(CLocStem& lower) {
  int filledCount = 0;
  for (int i = 0; i < noteCount; ++i) filledCount += notes[static_cast<size_t>(i)].filled ? 1 : 0;
  if (filledCount > 0 && filledCount < noteCount) return SplitByFill(lower);
  if (noteCount < 2) return false;
  OrderNoteheads();
  // The split row: between the heads both voices share, else at a break
  // in the stroke, else between the heads lying closest.
  int a = -1, sharedRight = -1;
  for (int k = 0; k + 1 < noteCount && a < 0; ++k) {
    const CLocNote& p = Ordered(k);
    const CLocNote& q = Ordered(k + 1);
    if (p.position != q.position) continue;
    a = (CentreY(p.headRect) + CentreY(q.headRect) + 1) / 2;
    sharedRight = ordered[static_cast<size_t>(p.leftOfStem ? k + 1 : k)];
  }
  const int highest = CentreY(Ordered(0).headRect),
            lowest = CentreY(Ordered(noteCount - 1).headRect);
  if (a < 0) {
    int first = -1, last = -1;
    if (FindStemGap(true, highest, lowest, stemRect.left, stemRect.right, first, last)) {
      a = (first + last) / 2;
      if (a <= highest)
        a = highest + 1;
      else if (a >= lowest)
        a = lowest - 1;
    }
  }
  if (a < 0 && noteCount == 2) a = (highest + lowest) / 2;
  if (a < 0) {
    int best = -1;
    for (int k = 0; k + 1 < noteCount; ++k) {
      const int gap = CentreY(Ordered(k + 1).headRect) - CentreY(Ordered(k).headRect);
      if (best < 0 || gap < best) {
        best = gap;
        a = (CentreY(Ordered(k).headRect) + CentreY(Ordered(k + 1).headRect)) / 2;
      }
    }
  }
  StartLowerStem(*this, lower, a + 1, a);
  bool move[kStemNoteSlots] = {};
  for (int i = 0; i < noteCount; ++i)
    move[i] = CentreY(notes[static_cast<size_t>(i)].headRect) > a || i == sharedRight;
  MoveHeads(*this, lower, move);
  return true;
}

int CLocStem::CheckAndFinish(const CLocStaveParams& params) {
  ComputeDirection();
  ThinNoteheads(nullptr);
  if (noteCount == 0) return 1;
  int filledCount = 0;
  for (int i = 0; i < noteCount; ++i) filledCount += notes[static_cast<size_t>(i)].filled ? 1 : 0;
  if (filledCount > 0 && filledCount < noteCount) RemoveNotesByFill(1);
  OrderNoteheads();
  const int h = params.GetHeight();
  const CRect& highest = Ordered(0).headRect;
  const CRect& lowest = Ordered(noteCount - 1).headRect;
  const int above = highest.top - stemRect.top, below = stemRect.bottom - lowest.bottom;
  if (stemRect.Height() < (3 * h + 2) / 4 && (direction == 0 ? above < below : below < above))
    return 1;
  if (noteCount == 1) {
    const int least = (h + 2) / 4;
    if (direction == 0 ? above < least : below < least) return 1;
  }
  blackHeads = filledCount > 0 ? 1 : 0;
  if (stemRect.Height() <= (3 * h + 4) / 8) return 1;
  ComputeDots();
  if (filledCount > 1 && flagCount > 0) {
    for (int i = noteCount - 1; i >= 0 && filledCount > 1; --i) {
      const CLocNote& note = notes[static_cast<size_t>(i)];
      if (!note.filled) continue;
      CRect common;
      common.IntersectRect(note.headRect, flagsRect);
      const int reach = 3 * note.headRect.Height() / 2;
      const bool nearFlagEnd = direction == 0 ? note.headRect.top - stemRect.top < reach
                                              : stemRect.bottom - note.headRect.bottom < reach;
      if (!common.IsRectEmpty() && 2 * common.Height() > note.headRect.Height() && nearFlagEnd) {
        RemoveNote(i);
        --filledCount;
      }
    }
    UpdateChordRect(true);
  }
  if (direction == 0 && stemRect.bottom > headsRect.bottom) stemRect.bottom = headsRect.bottom;
  if (direction == 1 && stemRect.top < headsRect.top) stemRect.top = headsRect.top;
  UpdateChordRect(false);
  FindChordMarks(params);
  if ((marks & (kMarkTenutoAbove | kMarkTenutoBelow)) && ledgerCount > 0)
    DropMarksInRect(ledgerRect, params);
  return 0;
}
