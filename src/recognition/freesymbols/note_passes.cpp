// The note pass's conflicts between the stems of one stave, and the settling
// of dots, key signatures and marks against the second stage's results.
#include <bit>
#include <cstdlib>

#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/shapes/rest_classifier.h"
#include "recognition/staffsigns/loc_stem_store.h"

// The beams are told first, while index j still names the stem. Afterwards the stems behind it
// move up one place, so a caller walking forward must stay at j, and one holding several indices
// must remove the highest first.
void CLocPageLocalizer::RemoveStem(int n, int j) {
  m_beams.OnStemRemoved(n, j);
  GetStave(n).RemoveAt(j);
}

// Compares each stem with those after it in the store, which runs right to left. Neither loop
// advances in its header, because a removal brings the next stem to the same index.
void CLocPageLocalizer::ResolveStemConflicts() {
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    const CLocStaveParams& params = store.Params();
    const int h = params.GetHeight();
    for (int i = 0; i < store.GetCount();) {
      bool removedA = false;
      try {
        for (int j = i + 1; j < store.GetCount();) {
          // Both references are taken anew each round, so none is used after RemoveStem has
          // changed the store.
          CLocStem& a = store.GetAt(i);
          CLocStem& b = store.GetAt(j);
          // Stems further on lie further left, so the first one ending more than h before a's left
          // edge ends the search. With a's left at 500 and h 40, a right edge of 460 is still
          // compared and 459 stops.
          if (b.chordRect.right < a.chordRect.left - h) break;
          if ((a.marks & (nv::recognition::kMarkTenutoAbove | nv::recognition::kMarkTenutoBelow)) &&
              b.ledgerCount > 0)
            a.DropMarksInRect(b.ledgerRect, params);
          if ((b.marks & (nv::recognition::kMarkTenutoAbove | nv::recognition::kMarkTenutoBelow)) &&
              a.ledgerCount > 0)
            b.DropMarksInRect(a.ledgerRect, params);
          if (!RectsMeet(a.chordRect, b.chordRect)) {
            ++j;
            continue;
          }
          int loser = 0;
          // The first test that returns true decides the pair and the later ones do not run. A
          // nonzero loser means stem i goes, zero means stem j goes.
          if (a.TrimByNeighbourAccidentals(b, loser, params) ||
              a.DropHeadsInFlags(b, loser, params) || a.ResolveConflict(b, loser, params)) {
            if (loser) {
              RemoveStem(n, i);
              removedA = true;
              break;
            }
            RemoveStem(n, j);
            continue;
          }
          // Reached only when both stems stay, as accidentals need sharing out only between
          // survivors.
          a.DropSharedAccidentals(b, params);
          ++j;
        }
      } catch (const CLocExc&) {
        // The rest of stem i's comparisons are skipped.
      }
      if (!removedA) ++i;
    }
  }
}

// EraseFoundSymbols calls this twice: for the whole stems first, then with accidentalsOnly once
// the notehead marks have been searched. A stem that throws is passed over and the others are
// still added.
void CLocPageLocalizer::AddStemsToEraseMask(bool accidentalsOnly) {
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    for (int i = 0; i < store.GetCount(); ++i) {
      try {
        store.GetAt(i).AddToEraseMask(m_eraseMask, accidentalsOnly, store.Params());
      } catch (const CLocExc&) {
      }
    }
  }
}

// The sum tells EraseFoundSymbols whether a second erasing round is needed; zero ends its work
// there. A stem that throws adds nothing, but what was counted before it stays.
int CLocPageLocalizer::FindAllNoteheadMarks() {
  int found = 0;
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    for (int i = 0; i < store.GetCount(); ++i) {
      try {
        CLocStem& stem = store.GetAt(i);
        stem.OrderNoteheads();
        found += stem.FindNoteheadMarks(store.Params(), 1);
      } catch (const CLocExc&) {
      }
    }
  }
  return found;
}

// Repeats the accidental step of ResolveStemConflicts, since FindAllNoteheadMarks has run in
// between. No stem is removed here, so plain counting loops are enough.
void CLocPageLocalizer::ResolveOverlappingAccidentals() {
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    const CLocStaveParams& params = store.Params();
    const int h = params.GetHeight();
    for (int i = 0; i < store.GetCount(); ++i) {
      try {
        CLocStem& a = store.GetAt(i);
        for (int j = i + 1; j < store.GetCount(); ++j) {
          const CLocStem& b = store.GetAt(j);
          if (b.chordRect.right < a.chordRect.left - h) break;
          if (CRect both; both.IntersectRect(a.chordRect, b.chordRect))
            a.DropSharedAccidentals(b, params);
        }
      } catch (const CLocExc&) {
      }
    }
  }
}

// Eighth and sixteenth rests carry round blobs that can pass for dots of the chord to their left.
// Rests and stems are walked together in one sweep, which needs the rests in stave order;
// RunSecondStage sorts them first.
void CLocPageLocalizer::DropDotsOnRests() {
  const int staves = CountStemStores();
  if (staves == 0) return;
  try {
    int stave = 0, cursor = 0;
    int reach = GetStave(0).Params().GetHeight() / 2;
    for (int i = 0; i < m_rests.GetCount(); ++i) {
      const auto* rest = static_cast<const TLocMgrValue*>(m_rests.GetItem(i));
      const int code = CLocMgrRest::DurationCode(rest->value);
      using nv::recognition::kRestEighthCode, nv::recognition::kRestSixteenthCode;
      if ((code != kRestEighthCode && code != kRestSixteenthCode) || rest->stave < stave) continue;
      if (rest->stave >= staves) break;
      if (rest->stave > stave) {
        stave = rest->stave;
        cursor = 0;
        reach = GetStave(stave).Params().GetHeight() / 2;
      }
      CLocStemStore& store = GetStave(stave);
      int j = cursor;
      for (; j < store.GetCount(); ++j) {
        CLocStem& stem = store.GetAt(j);
        const int right = stem.headsRect.right;
        if (right < rest->rect.left - reach) break;
        // Only heads ending within reach before the rest count. With the rest's left at 300 and
        // reach 20, heads ending at 285 are tested, those at 310 are passed over, and those at 275
        // end the walk.
        if (right < rest->rect.left) stem.DropDotsInRect(rest->rect);
      }
      // The next rest of this stave starts here, so stems before this index are not looked at
      // again.
      cursor = j;
    }
  } catch (const CLocExc&) {
    // The rest of the pass is left.
  }
}

void CLocPageLocalizer::DropDotsOnStaccatos() {
  constexpr int kStaccatoBits[] = {nv::recognition::kMarkStaccatoAbove,
                                   nv::recognition::kMarkStaccatoBelow};
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    const int h = store.Params().GetHeight();
    try {
      // The store runs right to left: the chords left of a mark follow it.
      for (int i = 0; i < store.GetCount(); ++i) {
        for (const int bit : kStaccatoBits) {
          const CLocStem& marked = store.GetAt(i);
          if ((marked.marks & bit) == 0) continue;
          // The bit's position is the rectangle's index, so 0x40 would give 6.
          const CRect mark =
              marked.markRect[static_cast<size_t>(std::countr_zero(static_cast<unsigned>(bit)))];
          for (int j = i + 1; j < store.GetCount(); ++j) {
            CLocStem& stem = store.GetAt(j);
            if (stem.chordRect.right < mark.left - h) break;
            // A chord's dots stand right of its heads, so only heads that end at or before the
            // mark can have taken it for a dot.
            if (stem.dots > 0 && stem.headsRect.right <= mark.left) stem.DropDotsInRect(mark);
          }
        }
      }
    } catch (const CLocExc&) {
      // The rest of the stave is left.
    }
  }
}

void CLocPageLocalizer::DropKeySignaturesInChords() {
  const int staves = CountStemStores();
  try {
    for (int k = 0; k < m_keySignatures.GetCount();) {
      const TLocMgrData* key = m_keySignatures.GetItem(k);
      // A key without a stem store is kept. Asking GetStave for it would throw, or create an empty
      // store.
      if (key->stave < 0 || key->stave >= staves) {
        ++k;
        continue;
      }
      // Each key walks its stave's stems from the right: the keys of a
      // stave run left to right, so a key change further right must not
      // start where the first key stopped.
      CLocStemStore& store = GetStave(key->stave);
      bool removed = false;
      for (int j = 0; j < store.GetCount(); ++j) {
        CLocStem& stem = store.GetAt(j);
        // With the key's right edge at 200, a chord from 210 to 260 is passed over, one from 180
        // to 240 is tested, and one ending at 190 stops the walk, as the rest lie further left.
        if (stem.chordRect.right < key->rect.right) break;
        if (key->rect.right <= stem.chordRect.left) continue;
        int conflict = 0;
        // The key goes only when the call returns nonzero and also reports a conflict; either
        // alone leaves it in place.
        if (stem.DropAccidentalsInRect(key->rect, conflict) != 0 && conflict != 0) {
          m_keySignatures.RemoveAt(k);
          removed = true;
          break;
        }
      }
      if (!removed) ++k;
    }
  } catch (const CLocExc&) {
    // The rest of the pass is left.
  }
}

namespace {

// The mark rectangles and bits the shared-mark settling visits, in its
// order: (bit, rectangle index).
struct TSharedMark {
  int mask, k;
};
constexpr TSharedMark kSharedMarks[] = {{0x10, 4},  {0x20, 5},  {0x1, 0},    {0x2, 1},
                                        {0x4, 2},   {0x8, 3},   {0x40, 6},   {0x80, 7},
                                        {0x100, 8}, {0x200, 9}, {0x400, 10}, {0x800, 11}};
constexpr int kMarkUpBowBit = 0x1, kMarkDownBowBit = 0x2, kMarkAccentAboveBit = 0x10,
              kMarkAccentBelowBit = 0x20, kMarkSoftBelowBit = 0x80;

// How far mark k lies from its chord: above the chord from its top, below
// it from its bottom.
int MarkDistance(const CLocStem& stem, int k) {
  // The distance runs to the mark's outer edge. For a chord from 100 to 200, mark 4 with its top
  // at 80 gives 20, and mark 5 with its bottom at 230 gives 30. Indices 0 and 1 both count as
  // above.
  const CRect& mark = stem.markRect[static_cast<size_t>(k)];
  if (k < 2 || k % 2 == 0) return stem.chordRect.top - mark.top;
  return mark.bottom - stem.chordRect.bottom;
}

bool Within(int v, int a, int b) {
  return a <= v && v <= b;
}

}  // namespace

void CLocPageLocalizer::CleanNoteFlags() {
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    for (int i = 0; i < store.GetCount(); ++i) {
      try {
        CLocStem& stem = store.GetAt(i);
        if (stem.marks == 0) continue;
        if (stem.marks & kMarkDownBowBit) {
          // The lookups take their rect by reference, and IsOnGuitarFrame overwrites it on a hit.
          // Copies keep the stored markRect as the mark's own box.
          CRect onFrame = stem.markRect[1], onBeam = stem.markRect[1];
          if (IsOnGuitarFrame(onFrame) || IsOnBeam(onBeam)) stem.marks &= ~kMarkDownBowBit;
        }
        if (stem.marks & nv::recognition::kMarkFermataAbove) {
          CRect onFrame = stem.markRect[2];
          if (IsOnGuitarFrame(onFrame)) stem.marks &= ~nv::recognition::kMarkFermataAbove;
        }
        if (stem.marks & kMarkUpBowBit) {
          CRect onRest = stem.markRect[0];
          if (IsOnEighthRest(onRest)) stem.marks &= ~kMarkUpBowBit;
        }
        for (const TSharedMark& m : kSharedMarks) ResolveSharedMark(store, i, m.mask, m.k);
        if (stem.marks & kMarkSoftBelowBit) {
          CRect onRest = stem.markRect[7], onSymbol = stem.markRect[7];
          if (IsOnEighthRest(onRest) || HitsSymbol(onSymbol)) stem.marks &= ~kMarkSoftBelowBit;
        }
      } catch (const CLocExc&) {
      }
    }
  }
}

void CLocPageLocalizer::ResolveSharedMark(CLocStemStore& store, int i, int mask, int k) {
  CLocStem& a = store.GetAt(i);
  if ((a.marks & mask) == 0) return;
  const CRect& mine = a.markRect[static_cast<size_t>(k)];
  for (int j = i + 1; j < store.GetCount(); ++j) {
    CLocStem& b = store.GetAt(j);
    const CRect &ca = a.chordRect, &cb = b.chordRect;
    // The three tests together cover partial overlap and either chord spanning the other. The
    // first chord that shares no columns with a ends the search.
    if (!Within(ca.left, cb.left, cb.right) && !Within(ca.right, cb.left, cb.right) &&
        !Within(cb.left, ca.left, ca.right))
      break;
    if ((b.marks & mask) == 0) continue;
    // Two marks of one kind are rivals only where their boxes overlap; separate marks both stay.
    if (CRect common; !common.IntersectRect(mine, b.markRect[static_cast<size_t>(k)])) continue;
    // The stem further right keeps a mark at equal distances.
    if (MarkDistance(a, k) <= MarkDistance(b, k))
      b.marks &= ~mask;
    else
      a.marks &= ~mask;
  }
}

// A mark in the gap between two staves can be claimed from both sides. Each below mark of stave n
// is set against a mark above stave n + 1, so the last stave starts no comparison.
void CLocPageLocalizer::ResolveMarksBetweenStaves() {
  const int staves = CountStemStores();
  for (int n = 0; n + 1 < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    for (int i = 0; i < store.GetCount(); ++i) {
      CLocStem& stem = store.GetAt(i);
      if ((stem.marks & kMarkAccentBelowBit) &&
          CompeteForMark(stem.markRect[5], kMarkAccentAboveBit, 4, n + 1, stem))
        stem.marks &= ~kMarkAccentBelowBit;
      if ((stem.marks & kMarkSoftBelowBit) &&
          CompeteForMark(stem.markRect[7], kMarkUpBowBit, 0, n + 1, stem))
        stem.marks &= ~kMarkSoftBelowBit;
    }
  }
}

// Returns 1 when a chord of stave s has the better claim, and the caller then clears the owner's
// mark. Otherwise each overlapping rival met loses its own mark and the result is 0.
int CLocPageLocalizer::CompeteForMark(const CRect& rect, int mask, int k, int s,
                                      const CLocStem& owner) {
  CLocStemStore& store = GetStave(s);
  const int w = store.Params().GetMeanB();
  const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  const int ownerDistance = std::abs((owner.chordRect.top + owner.chordRect.bottom) / 2 - cy);
  for (int j = 0; j < store.GetCount(); ++j) {
    CLocStem& c = store.GetAt(j);
    if (std::abs((c.chordRect.left + c.chordRect.right) / 2 - cx) >= w || (c.marks & mask) == 0)
      continue;
    const CRect& m = c.markRect[static_cast<size_t>(k)];
    if (RectsMeet(m, rect)) {
      // Distances run from chord middle to mark middle, and a tie goes to stave s. With the
      // owner's middle at 100, both marks at 160 and the rival's middle at 220, both are 60 and
      // the owner loses.
      if (ownerDistance >=
          std::abs((c.chordRect.top + c.chordRect.bottom) / 2 - (m.top + m.bottom) / 2))
        return 1;
      c.marks &= ~mask;
    }
    // Marks further on lie further left. With w 20 and cx 300, a mark centred at 259 ends the
    // search.
    if (cx - (m.left + m.right) / 2 > 2 * w) break;
  }
  return 0;
}
