/*
 * Keeps the record of one stem consistent while its heads, dots, marks and accidentals are added,
 * dropped and measured. The used heads sit packed from slot 0 to noteCount - 1, and the side
 * counts, the vertical order and the nested rectangles are all derived from them. A change of
 * heads therefore calls for OrderNoteheads and UpdateChordRect(true); RemoveNote does only the
 * first and leaves the rectangles to its caller. The Drop methods take a rectangle and give up the
 * dots, marks or accidentals it covers, and AddToEraseMask passes on what the chord still holds.
 */
#include "recognition/shapes/loc_stem.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/shapes/loc_erase_mask.h"

using namespace nv::recognition;

CRect UnionOf(const CRect& a, const CRect& b) {
  CRect out;
  out.UnionRect(a, b);
  return out;
}

// Touching edges count: a right edge of 10 meets a left edge of 10, although the intersection of
// the two is empty.
bool RectsMeet(const CRect& a, const CRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

void CLocNote::Reset() {
  *this = CLocNote{};
}

// The slot is cleared before `rect` is read, so `rect` must not refer to a rectangle of this same
// slot.
void CLocNote::InitFromRect(int code, const CRect& rect) {
  Reset();
  keep = 1;
  headRect = rect;
  position = code;
}

void CLocStem::Reset() {
  // Assigning a fresh record would set the localizer to null, so the pointer is carried across.
  CLocPageLocalizer* localizer = m_localizer;
  *this = CLocStem();
  m_localizer = localizer;
}

// The bound is the slot array, not noteCount, so that AddNoteFromLostNote can fetch the first free
// slot before it is counted.
CLocNote& CLocStem::GetNote(int i) {
  if (i < 0 || i >= kStemNoteSlots) throw CLocExc_BadNumNote(i);
  return notes[static_cast<size_t>(i)];
}

void CLocStem::RemoveNote(int i) {
  if (i < 0 || i >= noteCount) throw CLocExc_BadNumNote(i);
  if (notes[static_cast<size_t>(i)].leftOfStem)
    --leftHeadCount;
  else
    --rightHeadCount;
  // Shifting down instead of swapping in the last head keeps the slot order that the merge in
  // OrderNoteheads relies on.
  for (int k = i; k + 1 < noteCount; ++k)
    notes[static_cast<size_t>(k)] = notes[static_cast<size_t>(k + 1)];
  notes[static_cast<size_t>(noteCount - 1)].Reset();
  --noteCount;
  // The order is rebuilt from the slots; indices never dangle.
  OrderNoteheads();
}

void CLocStem::RemoveNotesByFill(int keepFilled) {
  bool removed = false;
  // Walks downward because RemoveNote moves the later heads one slot down; walking upward would
  // skip the head after each removed one.
  for (int i = noteCount - 1; i >= 0; --i) {
    const bool filled = notes[static_cast<size_t>(i)].filled != 0;
    if (filled == (keepFilled == 0)) {
      RemoveNote(i);
      removed = true;
    }
  }
  if (removed) UpdateChordRect(true);
}

void CLocStem::RemoveSideNotes(int side) {
  const int count = side == 0 ? leftHeadCount : rightHeadCount;
  if (count == 0) return;
  int kept = 0;
  for (int i = 0; i < noteCount; ++i) {
    const CLocNote& note = notes[static_cast<size_t>(i)];
    if ((note.leftOfStem != 0) == (side == 0)) continue;
    notes[static_cast<size_t>(kept++)] = note;
  }
  for (int i = kept; i < noteCount; ++i) notes[static_cast<size_t>(i)].Reset();
  noteCount = kept;
  (side == 0 ? leftHeadCount : rightHeadCount) = 0;
  // UpdateChordRect leaves the head rectangles alone when no head remains, so they are emptied
  // here first.
  headsRect = headsAndAccidentalsRect = CRect();
  UpdateChordRect(true);
  OrderNoteheads();
}

// Merges two runs, which works only if the left heads fill the first slots, the right heads
// follow, and each run goes from the highest position down. With left heads at 134 and 130 in
// slots 0 and 1 and right heads at 134 and 132 in slots 2 and 3, the order becomes 2, 0, 3, 1.
void CLocStem::OrderNoteheads() {
  leftHeadCount = rightHeadCount = 0;
  for (int i = 0; i < noteCount; ++i)
    (notes[static_cast<size_t>(i)].leftOfStem ? leftHeadCount : rightHeadCount)++;
  ordered.fill(-1);
  int l = 0, r = leftHeadCount, out = 0;
  const int lEnd = leftHeadCount, rEnd = noteCount;
  while (l < lEnd || r < rEnd) {
    const bool takeLeft = r >= rEnd || (l < lEnd && notes[static_cast<size_t>(l)].position >
                                                        notes[static_cast<size_t>(r)].position);
    ordered[static_cast<size_t>(out++)] = static_cast<int8_t>(takeLeft ? l++ : r++);
  }
}

void CLocStem::UpdateHeadRects() {
  headsRect = CRect();
  for (int i = 0; i < noteCount; ++i)
    headsRect = UnionOf(headsRect, notes[static_cast<size_t>(i)].headRect);
  headsAndAccidentalsRect = headsRect;
  for (int i = 0; i < noteCount; ++i)
    if (notes[static_cast<size_t>(i)].accidental != kNoAccidental)
      headsAndAccidentalsRect =
          UnionOf(headsAndAccidentalsRect, notes[static_cast<size_t>(i)].accidentalRect);
  // This union can only grow the chord rectangle; UpdateChordRect rebuilds it from the stroke
  // afterwards, which is how it can shrink.
  chordRect = UnionOf(chordRect, headsAndAccidentalsRect);
}

void CLocStem::UpdateChordRect(bool recomputeHeads) {
  if (recomputeHeads && noteCount > 0) UpdateHeadRects();
  chordRect = UnionOf(stemRect, headsAndAccidentalsRect);
  if (dots > 0) chordRect.right = std::max(chordRect.right, dotsRight);
  chordRect = UnionOf(chordRect, markRect[0]);
  if (flagCount > 0) chordRect = UnionOf(chordRect, flagsRect);
  if (recomputeHeads) OrderNoteheads();
}

void CLocStem::AddNoteFromLostNote(int code, const CRect& rect) {
  // Throws when all 16 slots are in use, before anything in the stem has changed.
  CLocNote& note = GetNote(noteCount);
  note.InitFromRect(code, rect);
  chordRect = noteCount == 0 ? rect : UnionOf(chordRect, rect);
  ++noteCount;
  fromLostNote = 1;
  // There is no measured stroke for such a head, so the stem rectangle takes the extent of the
  // chord.
  headsRect = stemRect = chordRect;
  accepted = 1;
  OrderNoteheads();
}

// Beam lines decide first, the top end before the bottom one, then heads that all lie on one side.
// With heads on both sides the longer free stroke decides: a stroke from 100 to 200 with heads
// from 110 to 150 leaves 10 above and 50 below, so it points down. A tie also gives down.
void CLocStem::ComputeDirection() {
  if (end[0].leftCount > 0 || end[0].rightCount > 0)
    direction = 0;
  else if (end[1].leftCount > 0 || end[1].rightCount > 0)
    direction = 1;
  else if (leftHeadCount == 0)
    direction = 1;
  else if (rightHeadCount == 0)
    direction = 0;
  else
    direction = headsRect.top - stemRect.top <= stemRect.bottom - headsRect.bottom ? 1 : 0;
}

// Takes the commonest dot count of the heads. Only a strictly larger count replaces the current
// choice, so a tie goes to fewer dots: two heads without a dot and two with one give 0.
void CLocStem::ComputeDots() {
  int counts[4] = {};
  for (int i = 0; i < noteCount; ++i)
    ++counts[std::clamp(notes[static_cast<size_t>(i)].dotCount, 0, 3)];
  dots = 0;
  for (int d = 1; d < 4; ++d)
    if (counts[d] > counts[dots]) dots = d;
  if (dots == 0) return;
  dotsRight = headsRect.right;
  for (int i = 0; i < noteCount; ++i)
    if (notes[static_cast<size_t>(i)].dotCount == dots)
      dotsRight = std::max(dotsRight, notes[static_cast<size_t>(i)].dotRect.right);
  chordRect.right = std::max(chordRect.right, dotsRight);
}

bool CLocStem::DropDotsInRect(const CRect& rect) {
  if (dots == 0) return false;
  bool changed = false;
  for (int i = 0; i < noteCount; ++i) {
    CLocNote& note = notes[static_cast<size_t>(i)];
    if (note.dotCount == 0 || !RectsMeet(note.dotRect, rect)) continue;
    CRect overlap;
    overlap.IntersectRect(note.dotRect, rect);
    const int w = note.dotRect.Width();
    // A single dot goes as soon as its box is met. A wider group goes whole when more than about
    // three quarters is covered, for a width of 20 more than 15 columns.
    if (note.dotCount == 1 || overlap.Width() > (w * 3 + 2) / 4) {
      note.dotCount = 0;
      note.dotRect = CRect();
      changed = true;
      continue;
    }
    // The overlap is cut off the side it covers.
    CRect rest = note.dotRect;
    if (overlap.left <= rest.left)
      rest.left = overlap.right;
    else
      rest.right = overlap.left;
    const int rw = rest.Width(), rh = rest.Height();
    // Estimates the dots that fit the remaining box from its shape: 8 rows by 8 columns gives (2 +
    // 8) / 4 = 2, then (2 + 2) / 3 = 1 dot, while 8 by 20 gives 2. The cut box is stored only if
    // the count falls.
    const int count = rh > 0 ? ((rh / 4 + rw) / ((rh + 1) / 2) + 2) / 3 : 0;
    if (count < note.dotCount) {
      note.dotCount = std::max(count, 0);
      note.dotRect = rest;
      changed = true;
    }
  }
  if (changed) ComputeDots();
  return changed;
}

bool CLocStem::DropMarksInRect(CRect rect, const CLocStaveParams& params) {
  if ((marks & (kMarkTenutoAbove | kMarkTenutoBelow)) == 0) return false;
  const int grow = (params.GetHeight() + 5) / 10;
  rect.top -= grow;
  rect.bottom += grow;
  bool cleared = false;
  // Only the mark bit is cleared; the rectangle in markRect stays, so a mark's rectangle means
  // something only while its bit is set.
  if ((marks & kMarkTenutoBelow) && RectsMeet(markRect[9], rect))
    marks &= ~kMarkTenutoBelow, cleared = true;
  if ((marks & kMarkTenutoAbove) && RectsMeet(markRect[8], rect))
    marks &= ~kMarkTenutoAbove, cleared = true;
  return cleared;
}

bool CLocStem::FermataContains(const CRect& rect) const {
  const auto inside = [&rect](const CRect& mark) {
    CRect grown = mark;
    grown.InflateRect(mark.Width() / 2, mark.Height() / 2);
    return rect.left >= grown.left && rect.left <= grown.right && rect.right >= grown.left &&
           rect.right <= grown.right && rect.top >= grown.top && rect.top <= grown.bottom &&
           rect.bottom >= grown.top && rect.bottom <= grown.bottom;
  };
  return ((marks & kMarkFermataAbove) && inside(markRect[2])) ||
         ((marks & kMarkFermataBelow) && inside(markRect[3]));
}

void CLocStem::AddToEraseMask(ILocEraseTarget& mask, bool accidentalsOnly,
                              const CLocStaveParams& params) const {
  const auto hasAccidental = [](const CLocNote& note) {
    return note.accidental != nv::recognition::kNoAccidental;
  };
  if (accidentalsOnly) {
    for (int i = 0; i < noteCount; ++i) {
      const CLocNote& note = notes[static_cast<size_t>(i)];
      if (hasAccidental(note) && note.accidentalPass != 0) mask.AddRect(note.accidentalRect);
    }
    return;
  }
  const int g = params.GetLineGap();
  CRect stroke = stemRect;
  // The inflation applies to both sides, so a stroke 3 columns wide is erased 9 columns wide.
  stroke.InflateRect(std::max(stemRect.Width(), 2), g / 4);
  mask.AddRect(stroke);
  if (flagCount > 0) mask.AddRect(flagsRect);
  for (int i = 0; i < noteCount; ++i) {
    const CLocNote& note = notes[static_cast<size_t>(i)];
    CRect head = note.headRect;
    head.InflateRect(0, head.Height() / 4);
    // A head between the lines keeps off the staff lines just beyond it,
    // so that their ink is not cut through.
    int32_t lines[6] = {(head.left + head.right) / 2};
    if (params.GetStave()) TStaveTableRef::GetStaffLinesAt(lines, *params.GetStave());
    // With a line gap of 20 the limit is 5 rows: a box ending at 103 over a line at 100 is pulled
    // back to 100, one ending at 105 is left as it is.
    for (int k = 1; k <= nv::recognition::kStaffLines; ++k)
      if (lines[k] < head.bottom && head.bottom - lines[k] < g / 4) {
        head.bottom = lines[k];
        break;
      }
    for (int k = 1; k <= nv::recognition::kStaffLines; ++k)
      if (lines[k] > head.top && lines[k] - head.top < g / 4) {
        head.top = lines[k];
        break;
      }
    mask.AddRect(head);
    if (hasAccidental(note)) mask.AddRect(note.accidentalRect);
  }
}

int CLocStem::DropAccidentalsInRect(const CRect& rect, int& conflict) {
  conflict = 0;
  bool dropped = false;
  for (int i = 0; i < noteCount; ++i) {
    CLocNote& head = notes[static_cast<size_t>(i)];
    if (head.accidental == nv::recognition::kNoAccidental || !RectsMeet(head.accidentalRect, rect))
      continue;
    // An accidental close to its head belongs to the chord: the box over
    // it is the one in doubt.
    if (head.headRect.left - head.accidentalRect.right < head.headRect.Width()) {
      conflict = 1;
      return 1;
    }
    head.accidental = nv::recognition::kNoAccidental;
    head.accidentalRect = CRect();
    head.accidentalPass = 0;
    dropped = true;
  }
  if (dropped) UpdateChordRect(true);
  return dropped ? 1 : 0;
}
