// Chords between two staves: a stem reaching from one stave into its
// neighbour is copied into the neighbour's store, so that both staves know
// the chord, and the note pass later keeps one of the two copies. Also the
// note pass's splits of two voices on one line and its final check.
#include <algorithm>

#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/staffsigns/loc_stem_store.h"

namespace {

// Link bits of a stave record's connection word.
constexpr int32_t kLinkSkip = 0x1;
constexpr int32_t kLinkJoined = 0x4;
constexpr int32_t kLinkNoCopies = 0x20;

bool HasLink(const TStaveRecord* stave, int32_t bit) {
  return stave && (stave->connectionFlags & bit) != 0;
}
bool IsOssia(const TStaveRecord* stave) {
  return stave && stave->ossia != 0;
}

// The top and bottom staff line of a stave at x, along its slope.
int TopAt(const CLocStaveParams& params, int x) {
  return params.TopLineAt(x);
}
int BottomAt(const CLocStaveParams& params, int x) {
  return TopAt(params, x) + params.GetHeight();
}

bool Covers(const TStaveRecord* stave, const CRect& stem) {
  return stave && stave->left <= stem.left && stem.right <= stave->right;
}

bool Meet(const CRect& a, const CRect& b) {
  CRect both;
  return both.IntersectRect(a, b) != 0;
}

// A stave whose zones reach over an ossia scans the ossia's stems as well;
// where the ossia scanned the same stem itself, the store holds it already
// and the two are the copies the note pass weighs, not a chord to add.
void CopyInto(CLocStemStore& store, CLocStem& stem) {
  for (int i = 0; i < store.GetCount(); ++i)
    if (CLocStem& held = store.GetAt(i); !held.taken && Meet(held.stemRect, stem.stemRect)) {
      held.taken = stem.taken = 1;
      return;
    }
  store.InsertSorted(stem);
}

}  // namespace

int CLocPageLocalizer::PartnerAbove(int n) {
  int p = n - 1;
  if (IsOssia(GetStave(n).Params().GetStave()))
    while (p >= 0 && IsOssia(GetStave(p).Params().GetStave())) --p;
  if (p >= 0 && HasLink(GetStave(p).Params().GetStave(), kLinkJoined))
    while (p >= 0 && HasLink(GetStave(p).Params().GetStave(), kLinkSkip)) --p;
  return p;
}

void CLocPageLocalizer::LinkStaves() {
  const int staves = CountStemStores();
  const auto record = [this](int n) { return GetStave(n).Params().GetStave(); };
  // Skips the staves above h tied to it; -1 when none is left.
  const auto skipJoinedAbove = [&](int h) {
    if (h > 0 && HasLink(record(h), kLinkJoined)) {
      while (h > 0 && HasLink(record(h), kLinkSkip)) --h;
      if (h == 0 && HasLink(record(0), kLinkSkip)) return -1;
    }
    return h;
  };
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    const CLocStaveParams& own = store.Params();
    const bool ossia = IsOssia(own.GetStave());
    for (int i = 0; i < store.GetCount(); ++i) {
      CLocStem& s = store.GetAt(i);
      if (s.taken) continue;
      const int x = s.stemRect.left;
      const auto copyUp = [&](int l) {
        const CLocStaveParams& other = GetStave(l).Params();
        const int u = TopAt(own, x), v = BottomAt(other, x);
        if (s.stemRect.top < (u + v + 1) / 2 && (s.stemRect.bottom < u + own.GetHeight() / 2 ||
                                                 s.stemRect.top < v + other.GetHeight() / 2))
          CopyInto(GetStave(l), s);
      };
      const auto copyDown = [&](int l) {
        const CLocStaveParams& other = GetStave(l).Params();
        if (HasLink(other.GetStave(), kLinkNoCopies)) return;
        const int t = BottomAt(own, x), o = TopAt(other, x);
        if (s.stemRect.bottom > t + ((o - t) * 3 + 5) / 10 &&
            (s.stemRect.top > t - own.GetHeight() / 2 ||
             s.stemRect.bottom > o - other.GetHeight() / 2))
          CopyInto(GetStave(l), s);
      };
      if (n > 0) {
        int h = n - 1;
        if (ossia) {
          while (h > 0 && IsOssia(record(h))) --h;
          h = skipJoinedAbove(h);
          if (h >= 0 && !IsOssia(record(h))) copyUp(h);
        } else {
          for (h = skipJoinedAbove(h); h >= 0; --h) {
            const bool candidateOssia = IsOssia(record(h));
            if (!candidateOssia || Covers(record(h), s.stemRect)) copyUp(h);
            if (!candidateOssia) break;
          }
        }
      }
      if (n < staves - 1) {
        int j = n + 1;
        const auto lastTied = [&](int k) {
          return k == staves - 1 && HasLink(record(k), kLinkJoined) &&
                 HasLink(record(k), kLinkSkip);
        };
        if (ossia) {
          while (j < staves - 1 && IsOssia(record(j))) ++j;
          if (!lastTied(j) && !IsOssia(record(j))) copyDown(j);
        } else if (!lastTied(j)) {
          for (; j < staves; ++j) {
            const bool candidateOssia = IsOssia(record(j));
            if (!candidateOssia || Covers(record(j), s.stemRect)) copyDown(j);
            if (!candidateOssia) break;
          }
        }
      }
    }
  }
}

void CLocPageLocalizer::ResolveCrossStaveConflicts() {
  const int staves = CountStemStores();
  for (int n = 1; n < staves; ++n) {
    try {
      const int p = PartnerAbove(n);
      if (p < 0) continue;
      CLocStemStore& lower = GetStave(n);
      CLocStemStore& upper = GetStave(p);
      const CLocStaveParams& own = lower.Params();
      const CLocStaveParams& above = upper.Params();
      // Phase 1: of a chord both staves hold, one copy stays.
      int k = 0;
      for (int a = 0; a < lower.GetCount();) {
        CLocStem& A = lower.GetAt(a);
        const int xA = A.stemRect.left, upB = BottomAt(above, xA), curT = TopAt(own, xA);
        const int yc = (A.headsRect.top + A.headsRect.bottom) / 2;
        if (k > 0) --k;
        bool removedA = false;
        if (A.taken) {
          for (int b = k; b < upper.GetCount(); ++b) {
            CLocStem& B = upper.GetAt(b);
            if (B.stemRect.right < A.stemRect.left) break;
            k = b;
            if (!B.taken || !Meet(A.stemRect, B.stemRect)) continue;
            if ((A.marks &
                 (nv::recognition::kMarkTenutoAbove | nv::recognition::kMarkTenutoBelow)) &&
                B.ledgerCount > 0)
              A.DropMarksInRect(B.ledgerRect, own);
            if ((B.marks &
                 (nv::recognition::kMarkTenutoAbove | nv::recognition::kMarkTenutoBelow)) &&
                A.ledgerCount > 0)
              B.DropMarksInRect(A.ledgerRect, own);
            const int xc = (A.chordRect.left + A.chordRect.right) / 2;
            bool aStays;
            if (A.chordRect.top >= BottomAt(above, xc) && A.chordRect.bottom <= TopAt(own, xc)) {
              aStays = KeepsLowerCopy(A, B, upB, curT, yc, own.GetHeight());
            } else {
              aStays = BottomAt(above, xc) - A.chordRect.top < A.chordRect.bottom - TopAt(own, xc);
            }
            if (aStays) {
              A.PlaceCrossStaffHeads(B, above, true);
              RemoveStem(p, b);
            } else {
              B.PlaceCrossStaffHeads(A, own, false);
              RemoveStem(n, a);
              removedA = true;
            }
            break;
          }
        }
        if (!removedA) ++a;
      }
      // Phase 2: a stem of this stave touching heads of one above.
      k = 0;
      for (int a = 0; a < lower.GetCount();) {
        CLocStem& A = lower.GetAt(a);
        if (k > 0) k = std::max(k - 2, 0);
        bool removedA = false;
        for (int b = k; b < upper.GetCount();) {
          CLocStem& B = upper.GetAt(b);
          if (B.chordRect.right < A.chordRect.left) break;
          k = b;
          int drop = 0;
          if (A.TrimByNeighbourAccidentals(B, drop, own)) {
            if (drop) {
              RemoveStem(n, a);
              removedA = true;
              break;
            }
            RemoveStem(p, b);
            continue;
          }
          if (Meet(A.headsRect, B.headsRect) || Meet(A.stemRect, B.headsRect) ||
              Meet(A.headsRect, B.stemRect)) {
            RemoveStem(n, a);
            removedA = true;
            break;
          }
          ++b;
        }
        if (!removedA) ++a;
      }
    } catch (const CLocExc&) {
      // The rest of this stave's work is left.
    }
  }
}

bool CLocPageLocalizer::KeepsLowerCopy(const CLocStem& A, const CLocStem& B, int upB, int curT,
                                       int yc, int height) {
  // The chord lies between the staves: near one of them it is that one's;
  // otherwise its ledger lines tell.
  const int G = curT - upB, q = G / 4;
  if (yc < upB + q) return false;
  if (yc >= curT - q) return true;
  const int middle = (curT + 1 + upB) / 2;
  if (A.ledgerCount == 0) return !(B.ledgerCount > 0 || yc <= middle);
  if (B.ledgerCount == 0) return true;
  const int h = height / 2;
  CRect both;
  both.UnionRect(A.ledgerRect, B.ledgerRect);
  if (both.bottom < curT - h) return false;
  if (upB + h < both.top) return true;
  if (curT - A.ledgerRect.bottom <= (B.ledgerRect.top - h / 2) - upB) return true;
  if (curT - h / 2 - A.ledgerRect.bottom < B.ledgerRect.top - upB &&
      (G + 1) / 2 + upB <= A.stemRect.bottom) {
    if (curT - (G + 1) / 2 < A.stemRect.top) return true;
    if (B.ledgerRect.bottom + h / 4 < A.ledgerRect.bottom && middle < yc) return true;
  }
  if (A.ledgerRect.top - h / 4 <= B.ledgerRect.top || middle <= yc) {
    if (A.ledgerCount == 1 && B.ledgerCount == 1 &&
        curT - A.headsRect.bottom <= A.headsRect.top - upB)
      return true;
    const auto spacing = [](const CLocStem& s) {
      return (s.ledgerRect.bottom - s.ledgerRect.top) / (s.ledgerCount - 1);
    };
    if (A.ledgerCount > 1 && (B.ledgerCount == 1 || spacing(A) < spacing(B))) return true;
  }
  return false;
}

bool CLocPageLocalizer::InsertStemAfter(int n, int j, const CLocStem& stem) {
  try {
    GetStave(n).InsertAt(j + 1, stem);
    m_beams.OnStemInserted(n, j, true);
    return true;
  } catch (const CLocExc&) {
    return false;
  }
}

void CLocPageLocalizer::SplitStems() {
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    for (int i = 0; i < store.GetCount(); ++i) {
      try {
        CLocStem& stem = store.GetAt(i);
        if (!stem.NeedsSplit(store.Params())) continue;
        CLocStem lower;
        lower.SetLocalizer(this);
        if (stem.SplitByPosition(lower) && InsertStemAfter(n, i, lower)) ++i;
      } catch (const CLocExc&) {
        // The stem stays as it is.
      }
    }
  }
}

void CLocPageLocalizer::DropRejectedStems() {
  const int staves = CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = GetStave(n);
    for (int i = 0; i < store.GetCount();) {
      bool rejected = false;
      try {
        // A chord found without a stem has none to judge: the check would
        // take every whole note for a stroke too short.
        CLocStem& stem = store.GetAt(i);
        rejected = !stem.fromLostNote && stem.CheckAndFinish(store.Params()) != 0;
      } catch (const CLocExc&) {
      }
      if (rejected)
        RemoveStem(n, i);
      else
        ++i;
    }
  }
}
