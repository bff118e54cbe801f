// The note pass's conflicts between the stems of one stave.
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/shapes/rest_classifier.h"
#include "recognition/staffsigns/loc_stem_store.h"

void CLocPageLocalizer::RemoveStem(int n, int j) {
  m_beams.OnStemRemoved(n, j);
  GetStave(n).RemoveAt(j);
}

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
          CLocStem& a = store.GetAt(i);
          CLocStem& b = store.GetAt(j);
          if (b.chordRect.right < a.chordRect.left - h) break;
          if ((a.marks & (nv::recognition::kMarkTenutoAbove | nv::recognition::kMarkTenutoBelow)) && b.ledgerCount > 0)
            a.DropMarksInRect(b.ledgerRect, params);
          if ((b.marks & (nv::recognition::kMarkTenutoAbove | nv::recognition::kMarkTenutoBelow)) && a.ledgerCount > 0)
            b.DropMarksInRect(a.ledgerRect, params);
          if (!RectsMeet(a.chordRect, b.chordRect)) {
            ++j;
            continue;
          }
          int loser = 0;
          if (a.TrimByNeighbourAccidentals(b, loser, params) || a.DropHeadsInFlags(b, loser, params) ||
              a.ResolveConflict(b, loser, params)) {
            if (loser) {
              RemoveStem(n, i);
              removedA = true;
              break;
            }
            RemoveStem(n, j);
            continue;
          }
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
          if (CRect both; both.IntersectRect(a.chordRect, b.chordRect)) a.DropSharedAccidentals(b, params);
        }
      } catch (const CLocExc&) {
      }
    }
  }
}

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
        if (right < rest->rect.left) stem.DropDotsInRect(rest->rect);
      }
      cursor = j;
    }
  } catch (const CLocExc&) {
    // The rest of the pass is left.
  }
}
