// Two neighbouring stems that claim the same noteheads: which heads each
// keeps, and which stem must go when one is left with nothing.
#include <algorithm>
#include <cstdlib>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"

using namespace nv::recognition;

namespace {

CRect Overlap(const CRect& a, const CRect& b) {
  CRect r;
  r.IntersectRect(a, b);
  return r;
}

// Stricter than RectsMeet: rectangles that only share an edge have an empty intersection and do
// not count.
bool Intersect(const CRect& a, const CRect& b) {
  return !Overlap(a, b).IsRectEmpty();
}

// The side of the stem the heads belong on: up stems left, down stems right.
bool OnDirectionSide(const CLocNote& note, int direction) {
  return (note.leftOfStem != 0) == (direction == 0);
}

// Removes the heads whose flag is set, keeping the others in order.
void RemoveFlagged(CLocStem& stem, const bool* drop) {
  for (int i = stem.noteCount - 1; i >= 0; --i)
    if (drop[i]) stem.RemoveNote(i);
}

}  // namespace

// Compares each head of this stem lying in `rect` with all heads of the other. The marker arrays
// are indexed by slot, so they hold only until one of the stems loses a head. Without a shared
// head minPosition stays 255 and maxPosition 0.
bool CLocStem::MatchSharedHeads(CLocStem& other, const CRect& rect, int8_t mine[kStemNoteSlots],
                                int8_t theirs[kStemNoteSlots], int& shared, int& conflicts,
                                int& minPosition, int& maxPosition) {
  std::fill(mine, mine + kStemNoteSlots, int8_t{0});
  std::fill(theirs, theirs + kStemNoteSlots, int8_t{0});
  shared = conflicts = 0;
  minPosition = 255;
  maxPosition = 0;
  bool gotAccidental = false, gaveAccidental = false;
  try {
    for (int i = 0; i < noteCount; ++i) {
      CLocNote& head = GetNote(i);
      if (!Intersect(head.headRect, rect)) continue;
      for (int j = 0; j < other.noteCount; ++j) {
        CLocNote& theirsHead = other.GetNote(j);
        const CRect common = Overlap(head.headRect, theirsHead.headRect);
        // A slight touch is ignored: for a head 20 wide and 18 high the overlap must be at least 4
        // columns and 3 rows.
        if (common.IsRectEmpty() || common.Width() < head.headRect.Width() / 5 ||
            common.Height() < head.headRect.Height() / 6)
          continue;
        if (theirsHead.position == head.position) {
          // Shared wins over conflicting: a marker of 2 from an earlier pair is overwritten,
          // although that conflict stays counted, and a marker of 1 is never lowered to 2.
          mine[i] = theirs[j] = 1;
          ++shared;
          minPosition = std::min(minPosition, static_cast<int>(head.position));
          maxPosition = std::max(maxPosition, static_cast<int>(head.position));
          if (head.accidental == kNoAccidental && theirsHead.accidental != kNoAccidental) {
            head.accidental = theirsHead.accidental;
            head.accidentalRect = theirsHead.accidentalRect;
            gotAccidental = true;
          } else if (theirsHead.accidental == kNoAccidental && head.accidental != kNoAccidental) {
            theirsHead.accidental = head.accidental;
            theirsHead.accidentalRect = head.accidentalRect;
            gaveAccidental = true;
          }
          break;
        }
        if (mine[i] == 0) {
          mine[i] = 2;
          ++conflicts;
        }
        if (theirs[j] == 0) theirs[j] = 2;
      }
    }
  } catch (const CLocExc&) {
    return false;
  }
  // The copied sign widens the rectangles. The update leaves the slots where they are, so the
  // markers still fit.
  if (gotAccidental) UpdateChordRect(true);
  if (gaveAccidental) other.UpdateChordRect(true);
  return shared > 0 || conflicts > 0;
}

bool CLocStem::ThinNoteheads(const int8_t* marked) {
  if (noteCount == 0) return false;
  OrderNoteheads();
  // A null marker array makes every head removable.
  const auto removable = [&](int slot) { return !marked || marked[slot] != 0; };
  bool drop[kStemNoteSlots] = {};
  bool any = false;
  if (noteCount == 1) {
    if (OnDirectionSide(notes[0], direction) || !removable(0)) return false;
    drop[0] = any = true;
  } else {
    // From the head end of the stem: up stems from the lowest head.
    int last = -1;
    for (int k = 0; k < noteCount; ++k) {
      const int slot = ordered[static_cast<size_t>(direction == 0 ? noteCount - 1 - k : k)];
      const CLocNote& head = notes[static_cast<size_t>(slot)];
      bool wrong;
      if (last < 0) {
        wrong = !OnDirectionSide(head, direction);
      } else {
        const CLocNote& before = notes[static_cast<size_t>(last)];
        const int apart = std::abs(head.position - before.position);
        // Measured against the last head kept: the same position is a duplicate, one step apart
        // needs the opposite side, anything further the direction's side. For an up stem, heads at
        // 130 left, 131 right and 132 left all stay, but 131 on the left would go.
        wrong = apart == 0 || (apart == 1 ? head.leftOfStem == before.leftOfStem
                                          : !OnDirectionSide(head, direction));
      }
      if (wrong && removable(slot))
        drop[slot] = any = true;
      else
        last = slot;
    }
  }
  if (!any) return false;
  RemoveFlagged(*this, drop);
  UpdateChordRect(true);
  // The direction may rest on the side counts and the heads' extent, both of which the removal has
  // changed.
  ComputeDirection();
  return true;
}

int CLocStem::ConflictScore(const CLocStaveParams& params, const CLocStem& other) const {
  const int h = params.GetHeight();
  // One point for a long stroke: with a stave height of 40 it must exceed 166 / 7 = 23 rows.
  int score = stemRect.Height() > (4 * h + 6) / 7 ? 1 : 0;
  const int a = headsRect.top - stemRect.top, b = stemRect.bottom - headsRect.bottom,
            q = (h + 2) / 4;
  // The second point is for a stroke that runs on past the heads at one end only, by more than a
  // quarter of the stave height, with the heads mostly on the side that suits it: left when it
  // runs on above, right when it runs on below.
  if ((a > q && b < q && leftHeadCount >= rightHeadCount) ||
      (a < q && b > q && leftHeadCount <= rightHeadCount))
    ++score;
  else if (direction == 0 && other.direction == 1 && other.flagCount > 0 &&
           RectsMeet(stemRect, other.flagsRect) && b > q)
    ++score;
  return score;
}

bool CLocStem::ClipVertically(int top, int bottom) {
  const CRect before = stemRect;
  stemRect.top = std::max(stemRect.top, top);
  stemRect.bottom = std::min(stemRect.bottom, bottom);
  if (stemRect == before) return false;
  bool drop[kStemNoteSlots] = {};
  bool any = false;
  for (int i = 0; i < noteCount; ++i) {
    const CRect& head = notes[static_cast<size_t>(i)].headRect;
    const int d = (head.Height() + 3) / 6;
    // A head must reach into the clipped stroke by more than about a sixth of its height; one 15
    // rows high is dropped when it reaches in by 3 rows or less.
    if (head.top + d >= stemRect.bottom || head.bottom - d <= stemRect.top) drop[i] = any = true;
  }
  RemoveFlagged(*this, drop);
  UpdateChordRect(true);
  // Tells whether heads were dropped, not whether the stroke was shortened.
  return any;
}

// Works from the mildest remedy to the strongest: thin both chords, compare their scores, cut the
// strokes at a gap, and last divide the shared heads. `loser` counts only when the result is true;
// on some paths it is written although both stems stay.
bool CLocStem::ResolveConflict(CLocStem& other, int& loser, const CLocStaveParams& params) {
  try {
    const bool bothSingle = noteCount == 1 && other.noteCount == 1;
    int8_t mine[kStemNoteSlots], theirs[kStemNoteSlots];
    int shared = 0, conflicts = 0, low = 0, high = 0;
    // Repeats until neither stem loses a head, because a removal shifts the slots and shrinks the
    // rectangles. On leaving the loop the markers therefore match the heads that remain.
    for (;;) {
      const CRect rect = Overlap(headsRect, other.headsRect);
      if (rect.IsRectEmpty()) return false;
      if (!MatchSharedHeads(other, rect, mine, theirs, shared, conflicts, low, high)) return false;
      const bool thinnedHere = ThinNoteheads(mine);
      const bool thinnedThere = other.ThinNoteheads(theirs);
      if (noteCount == 0 || other.noteCount == 0) {
        loser = noteCount == 0 ? 1 : 0;
        return true;
      }
      if (!thinnedHere && !thinnedThere) break;
    }
    const int c = ConflictScore(params, other), d = other.ConflictScore(params, *this);
    if (direction == other.direction) {
      bool thisLoses;
      // With equal scores the left stem of two up stems goes, and the right one of two down stems.
      if (c != d)
        thisLoses = c < d;
      else if (direction == 0)
        thisLoses = stemRect.left <= other.stemRect.left;
      else
        thisLoses = stemRect.left >= other.stemRect.left;
      CLocStem& lost = thisLoses ? *this : other;
      loser = thisLoses ? 1 : 0;
      int wrong = 0;
      for (int i = 0; i < lost.noteCount; ++i)
        wrong += OnDirectionSide(lost.notes[static_cast<size_t>(i)], lost.direction) ? 0 : 1;
      // Heads all on one side give no way to separate a wrong part, so the whole stem goes. A
      // mixed chord loses only the heads on the side that does not suit its direction, and both
      // stems stay.
      if (wrong == 0 || wrong == lost.noteCount) return true;
      lost.RemoveSideNotes(lost.direction == 0 ? 1 : 0);
      return false;
    }
    if (c != d) {
      const bool thisLoses = c < d;
      CLocStem& lost = thisLoses ? *this : other;
      const int8_t* marks = thisLoses ? mine : theirs;
      bool drop[kStemNoteSlots] = {};
      // Opposite directions: the weaker stem gives up its shared and its conflicting heads, and
      // goes only if none is left.
      for (int i = 0; i < lost.noteCount; ++i) drop[i] = marks[i] != 0;
      RemoveFlagged(lost, drop);
      if (lost.noteCount == 0) {
        loser = thisLoses ? 1 : 0;
        return true;
      }
      lost.UpdateChordRect(true);
      return false;
    }
    const auto shorterLoses = [&] {
      loser = stemRect.Height() <= other.stemRect.Height() ? 1 : 0;
      return true;
    };
    if (bothSingle) {
      // One head shared by an up and a down stem is a note of both voices, so both stay.
      if (shared == 1) return false;
      return shorterLoses();
    }
    if (shared == 0) return false;
    // Two voices drawn on one line: each stroke is cut at an interruption
    // near the other's end, and the heads are settled again.
    for (bool cut = true; cut;) {
      cut = false;
      CLocStem& up = direction == 0 ? *this : other;
      CLocStem& down = direction == 0 ? other : *this;
      if (down.stemRect.top >= up.stemRect.bottom) break;
      const int reach = (params.GetHeight() + 2) / 4;
      // The walk down must not leave the image; without a localizer it ends at the down stem's own
      // bottom.
      const int pageBottom =
          m_localizer ? m_localizer->RunImage().Height() - 1 : down.stemRect.bottom;
      int first = -1, last = -1;
      // Searches from the up stem's lower end upward, to a quarter of the stave height above the
      // down stem's top. The gap must lie above the present end, so each cut shortens the stroke
      // and the loop comes to an end.
      if (up.FindStemGap(false, up.stemRect.bottom, std::max(0, down.stemRect.top - reach),
                         up.stemRect.left, up.stemRect.right, first, last) &&
          last < up.stemRect.bottom) {
        up.ClipVertically(up.stemRect.top, last);
        cut = true;
      }
      // The mirrored search, from the down stem's top downward. It uses the up stem's bottom as
      // the first cut may just have left it.
      if (down.FindStemGap(false, down.stemRect.top,
                           std::min(pageBottom, up.stemRect.bottom + reach), down.stemRect.left,
                           down.stemRect.right, first, last) &&
          last > down.stemRect.top) {
        down.ClipVertically(last, down.stemRect.bottom);
        cut = true;
      }
      if (!cut) break;
      if (noteCount == 0 || other.noteCount == 0) {
        loser = noteCount == 0 ? 1 : 0;
        return true;
      }
      // The cuts can remove heads, so the overlap and the markers have to be found again before
      // the next round.
      const CRect rect = Overlap(headsRect, other.headsRect);
      if (rect.IsRectEmpty() ||
          !MatchSharedHeads(other, rect, mine, theirs, shared, conflicts, low, high))
        return false;
      ThinNoteheads(mine);
      other.ThinNoteheads(theirs);
      if (noteCount == 0 || other.noteCount == 0) {
        loser = noteCount == 0 ? 1 : 0;
        return true;
      }
      if (noteCount == 1 && other.noteCount == 1) {
        if (shared == 1) return false;
        return shorterLoses();
      }
    }
    if (shared == 0) return false;
    // The shared heads are divided: the keeper takes the one at the far
    // end of its direction, the other stem keeps the rest.
    const bool otherKeeps = (other.direction == 1 && noteCount > 1) || other.noteCount == 1;
    CLocStem& keeper = otherKeeps ? other : *this;
    CLocStem& giver = otherKeeps ? *this : other;
    const int8_t* keeperMarks = otherKeeps ? theirs : mine;
    // A down keeper takes the highest shared position, an up keeper the lowest. With 130, 132 and
    // 134 shared, a down keeper keeps 134 and drops the other two, while the giver loses only 134.
    // Heads of the keeper with marker 0 stay.
    const int extreme = keeper.direction == 1 ? high : low;
    bool dropGiver[kStemNoteSlots] = {}, dropKeeper[kStemNoteSlots] = {};
    for (int i = 0; i < giver.noteCount; ++i)
      dropGiver[i] = giver.notes[static_cast<size_t>(i)].position == extreme;
    for (int i = 0; i < keeper.noteCount; ++i)
      dropKeeper[i] =
          keeperMarks[i] != 0 && keeper.notes[static_cast<size_t>(i)].position != extreme;
    RemoveFlagged(giver, dropGiver);
    RemoveFlagged(keeper, dropKeeper);
    giver.UpdateChordRect(true);
    keeper.UpdateChordRect(true);
    return false;
  } catch (const CLocExc&) {
    return false;
  }
}

bool CLocStem::TrimByNeighbourAccidentals(CLocStem& other, int& loser,
                                          const CLocStaveParams& params) {
  // Strokes that share a column have no left and right one, and only the left stem is ever
  // trimmed, against the signs of the right one.
  if (stemRect.left <= other.stemRect.right && other.stemRect.left <= stemRect.right) return false;
  const bool thisLeft = stemRect.left < other.stemRect.left;
  CLocStem& left = thisLeft ? *this : other;
  const CLocStem& right = thisLeft ? other : *this;
  loser = thisLeft ? 1 : 0;
  const int h = params.GetHeight(), least = (h + 4) / 8;
  for (int k = 0; k < right.noteCount; ++k) {
    const CLocNote& head = right.notes[static_cast<size_t>(k)];
    if (head.accidental == kNoAccidental) continue;
    const CRect& sign = head.accidentalRect;
    if (RectsMeet(sign, left.stemRect)) {
      // Keeps the part of the stroke above the sign if it starts there, else the part below. For a
      // stave height of 40, a stroke from 100 to 160 met by a sign starting at 130 keeps 30 rows,
      // which is just enough; with 29 the stem would go.
      if (left.stemRect.top < sign.top)
        left.stemRect.bottom = sign.top;
      else
        left.stemRect.top = sign.bottom;
      if (left.stemRect.Height() < (3 * h + 2) / 4) return true;
      bool outside[kStemNoteSlots] = {};
      for (int i = 0; i < left.noteCount; ++i) {
        const CRect& r = left.notes[static_cast<size_t>(i)].headRect;
        outside[i] = r.bottom < left.stemRect.top || r.top > left.stemRect.bottom;
      }
      RemoveFlagged(left, outside);
    }
    bool covered[kStemNoteSlots] = {};
    for (int i = 0; i < left.noteCount; ++i) {
      const CRect common = Overlap(left.notes[static_cast<size_t>(i)].headRect, sign);
      // Here a head counts as covered by the sign from an overlap of about an eighth of the stave
      // height both ways, 5 pixels for a height of 40.
      covered[i] = !common.IsRectEmpty() && common.Width() >= least && common.Height() >= least;
    }
    RemoveFlagged(left, covered);
    if (left.noteCount == 0) return true;
  }
  left.UpdateChordRect(true);
  return false;
}

bool CLocStem::DropHeadsInFlags(CLocStem& other, int& loser, const CLocStaveParams& params) {
  const int h = params.GetHeight();
  // Each stem is taken once as the owner of the flags, `q`, and tested against the heads of the
  // other, `r`; `loser` always names `r`.
  for (int order = 0; order < 2; ++order) {
    CLocStem& q = order == 0 ? *this : other;
    CLocStem& r = order == 0 ? other : *this;
    if (q.flagCount <= 0 || !RectsMeet(r.headsRect, q.stemRect)) continue;
    loser = order == 0 ? 0 : 1;
    // A parallel stem close to the right, with no head on its own right side, goes as a whole: its
    // heads lie towards the flagged stroke. For a stave height of 40, close means at most 13
    // columns.
    if (q.direction == r.direction && r.stemRect.left > q.stemRect.left &&
        r.stemRect.left - q.stemRect.left <= h / 3 && r.rightHeadCount == 0)
      return true;
    bool inFlags[kStemNoteSlots] = {};
    for (int i = 0; i < r.noteCount; ++i) {
      const CLocNote& head = r.notes[static_cast<size_t>(i)];
      // Only hollow heads are dropped; a filled one stays even inside the flags.
      inFlags[i] = !head.filled && Intersect(head.headRect, q.flagsRect);
    }
    RemoveFlagged(r, inFlags);
    if (r.noteCount == 0) return true;
  }
  return false;
}

bool CLocStem::DropSharedAccidentals(const CLocStem& other, const CLocStaveParams& params) {
  const int h = params.GetHeight();
  bool dropped = false;
  for (int i = 0; i < noteCount; ++i) {
    CLocNote& head = notes[static_cast<size_t>(i)];
    if (head.accidental == kNoAccidental) continue;
    for (int j = 0; j < other.noteCount; ++j) {
      const CLocNote& theirs = other.notes[static_cast<size_t>(j)];
      if (theirs.accidental == kNoAccidental) continue;
      const CRect common = Overlap(head.accidentalRect, theirs.accidentalRect);
      // For a stave height of 40 the two signs must share at least 5 columns and 10 rows to count
      // as the same one.
      if (common.IsRectEmpty() || common.Width() < h / 8 || common.Height() < h / 4) continue;
      head.accidental = kNoAccidental;
      head.accidentalRect = CRect();
      head.accidentalPass = 0;
      dropped = true;
      break;
    }
  }
  UpdateChordRect(true);
  return dropped;
}

void CLocStem::PlaceCrossStaffHeads(const CLocStem& other, const CLocStaveParams& params,
                                    bool fromTop) {
  taken = 0;
  if (noteCount < 2 || !params.GetStave()) return;
  const int h = params.GetHeight();
  const int top = params.TopLineAt(stemRect.left);
  const int bottom = top + h;
  // Half a line gap, the distance of one position code; the lower limit of 1 keeps the division
  // below valid for a tiny stave.
  const int step = std::max(1, (h + 4) / 8);
  const int placement = fromTop ? -1 : 1;
  OrderNoteheads();
  // The heads of both chords walked from the neighbouring stave's side;
  // the last head that way stays in this stave.
  const auto slotAt = [fromTop](const CLocStem& stem, int k) {
    // Reads the order stored in each stem. It is rebuilt above for this stem only, so the other
    // stem must come with its own order up to date.
    return static_cast<size_t>(
        stem.ordered[static_cast<size_t>(fromTop ? k : stem.noteCount - 1 - k)]);
  };
  for (int k = 0; k + 1 < noteCount; ++k) {
    CLocNote& head = notes[slotAt(*this, k)];
    const int centre = (head.headRect.top + head.headRect.bottom) / 2,
              half = head.headRect.Height() / 2;
    // A head half its height outside the stave still counts. One further away is skipped, but the
    // walk goes on.
    if (centre < top - half || centre > bottom + half) continue;
    head.placement = placement;
    int best = -1, bestOverlap = -1;
    for (int j = 0; other.noteCount >= 2 && j + 1 < other.noteCount; ++j) {
      const CRect common = Overlap(head.headRect, other.notes[slotAt(other, j)].headRect);
      if (common.IsRectEmpty()) continue;
      // The sum of the common width and height ranks the candidates; on a tie the one met first
      // stays.
      if (const int overlap = common.Width() + common.Height(); overlap > bestOverlap) {
        best = j;
        bestOverlap = overlap;
      }
    }
    // Without a match the position is counted from the neighbouring stave's bottom line: with a
    // step of 5, a bottom line at 200 and a centre at 190 it is (2 + 10) / 5 + 128 = 130. A placed
    // head's code thus belongs to another stave than the codes of the heads left in place.
    head.position = best >= 0 ? other.notes[slotAt(other, best)].position
                              : (step / 2 + bottom - centre) / step + kBottomLineCode;
  }
}
