// The beam search over the stems' beam pieces, the refinement passes that
// turn its first result into clean beams, the renumbering while stems come
// and go, and the export into the score.
#include "recognition/freesymbols/loc_mgr_beam.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/control/run_image.h"
#include "recognition/control/score_builder.h"
#include "recognition/control/stave_params.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/loc_stem.h"
#include "recognition/staffsigns/loc_stem_store.h"

using namespace nv::recognition;

// ---------------------------------------------------------------- one beam

void CLocBeamPage::ResetStems() {
  // The line is kept; the stem list, the found count and the join values are what go back to their
  // defaults.
  stemCount = foundCount = 0;
  stems.fill(TLocStemRef{});
  joinAbove = joinBelow = 1;
}

// The limit is stemCount, not the array's size, so a blank slot behind the last ref is refused as
// well.
const TLocStemRef& CLocBeamPage::GetStemRef(int i) const {
  if (i < 0 || i >= stemCount) throw CLocExc_BadNumStem(i);
  return stems[static_cast<size_t>(i)];
}

void CLocBeamPage::SetStemRef(int i, int stave, int stem, int end) {
  if (i < 0 || i >= stemCount) throw CLocExc_BadNumStem(i);
  stems[static_cast<size_t>(i)] = {stave, stem, end};
}

// False means the beam is full. Duplicates are not looked for here, so callers test HasStem first
// where they matter.
bool CLocBeamPage::AddStemRef(int stave, int stem, int end) {
  if (stemCount >= kBeamMostStems) return false;
  stems[static_cast<size_t>(stemCount++)] = {stave, stem, end};
  return true;
}

// The end is part of the match: a stem held by its top is not found when asked for by its bottom.
// HasStem ignores the end.
bool CLocBeamPage::HasStemRef(int stave, int stem, int end) const {
  const TLocStemRef wanted{stave, stem, end};
  return std::find(stems.begin(), stems.begin() + stemCount, wanted) != stems.begin() + stemCount;
}

bool CLocBeamPage::HasStem(int stave, int stem) const {
  return std::any_of(stems.begin(), stems.begin() + stemCount,
                     [&](const TLocStemRef& r) { return r.stave == stave && r.stem == stem; });
}

// Later refs move down by one and the freed slot is blanked, so a loop that removes must not
// advance its index.
void CLocBeamPage::RemoveStemRef(int i) {
  if (i < 0 || i >= stemCount) throw CLocExc_BadNumStem(i);
  std::copy(stems.begin() + i + 1, stems.begin() + stemCount, stems.begin() + i);
  stems[static_cast<size_t>(--stemCount)] = TLocStemRef{};
}

// A stem both beams hold keeps the end this beam has for it. Refs that come when the beam is full
// are left out.
void CLocBeamPage::MergeStemRefs(const CLocBeamPage& other) {
  for (int i = 0; i < other.stemCount; ++i) {
    const TLocStemRef& r = other.stems[static_cast<size_t>(i)];
    if (!HasStem(r.stave, r.stem)) AddStemRef(r.stave, r.stem, r.end);
  }
}

// Staves go up and stem indexes go down within a stave: (0,2), (1,1), (0,5) becomes (0,5), (0,2),
// (1,1).
void CLocBeamPage::SortStemRefs() {
  const auto before = [](const TLocStemRef& a, const TLocStemRef& b) {
    return a.stave < b.stave || (a.stave == b.stave && a.stem > b.stem);
  };
  for (int i = 0; i + 1 < stemCount; ++i) {
    int best = i;
    for (int j = i + 1; j < stemCount; ++j)
      if (before(stems[static_cast<size_t>(j)], stems[static_cast<size_t>(best)])) best = j;
    std::swap(stems[static_cast<size_t>(i)], stems[static_cast<size_t>(best)]);
  }
}

// The stave with the most refs wins, and a tie goes to the one met first: staves 0, 1, 1 give 1,
// while 0, 1 give 0.
int CLocBeamPage::GetMainStaveAndEnd(int& mainEnd) const {
  if (stemCount == 0) throw CLocExc_NoStemsInBeam();
  int mainStave = stems[0].stave, mostUses = 0, bottomUses = 0;
  for (int i = 0; i < stemCount; ++i) {
    const TLocStemRef& r = stems[static_cast<size_t>(i)];
    bottomUses += r.end == 1 ? 1 : 0;
    const int uses =
        static_cast<int>(std::count_if(stems.begin(), stems.begin() + stemCount,
                                       [&](const TLocStemRef& o) { return o.stave == r.stave; }));
    if (uses > mostUses) {
      mostUses = uses;
      mainStave = r.stave;
    }
  }
  // An even split counts as bottom: two bottoms among four stems give 1.
  mainEnd = bottomUses >= stemCount - bottomUses ? 1 : 0;
  return mainStave;
}

// Tests in turn the distance sideways, the ink in a gap beside the beam, the height of the stem
// against the beam, and last whether the end suits the stems already held. The end may be written
// even when the answer is false, so use it on true alone.
bool CLocBeamPage::StemTouchesBeam(const CRect& r, int tolerance, const CLocStaveParams& params,
                                   const CRunImage& image, int& end) const {
  const TLocBeamPiece& b = line;
  if (r.left > b.x1 + tolerance || r.right < b.x0 - tolerance) return false;
  const int h = params.GetHeight();
  // The beam's height is taken at the stem's middle column, and the beam covers the rows from ym
  // to ym + t. The margin is at least 4: a stave height of 60 gives 3 and so 4, a height of 100
  // gives 5.
  const int xm = (r.left + r.right + 1) / 2, ym = b.YAt(xm), t = b.thickness;
  const int margin = std::max((h + 10) / 20, 4);
  CRect gap;
  const bool gapRight = r.left > b.x1 + margin, gapLeft = !gapRight && r.right < b.x0 - margin;
  if (gapRight) gap = CRect(b.x1 + 1, std::min(b.y1, ym), r.left - 1, std::max(b.y1, ym) + t);
  if (gapLeft) gap = CRect(r.right + 1, std::min(b.y0, ym), b.x0 - 1, std::max(b.y0, ym) + t);
  // A stem beyond the margin must be tied to the beam by ink, so the strip between them is clamped
  // to the page and has to be mostly black.
  if (gapRight || gapLeft) {
    gap.NormalizeRect();
    int corners[4] = {gap.left, gap.top, gap.right, gap.bottom};
    params.ClampRectToPage(corners);
    if (!IsRectMostlyBlack(CRect(corners[0], corners[1], corners[2], corners[3]),
                           params.GetWorkBuffer(4), image))
      return false;
  }
  const int half = (t + 1) / 2;
  // Slack on the side where the stem stops short of the beam, doubled for a stem shorter than the
  // stave height. With t = 9 and ym = 100, a top from 95 to 114 counts as touching, or to 119 for
  // a short stem.
  int reach = half;
  if (r.bottom - r.top < h) reach *= 2;
  if (ym - half <= r.top && r.top <= ym + t + reach) {
    end = 0;
  } else if (ym - reach <= r.bottom && r.bottom <= ym + t + half) {
    end = 1;
  } else if (r.top < ym && r.top < ym + t && r.bottom > ym && r.bottom > ym + t) {
    // The stem crosses the beam, so the longer part decides. With ym = 100, t = 8 and a stem from
    // 40 to 120, 64 rows lie above the beam's middle and 16 below, so the beam sits at the bottom
    // end.
    end = ym + t / 2 - r.top >= r.bottom - t / 2 - ym ? 1 : 0;
  } else {
    // The stem ends clear of the beam. Within one stave height it can still belong, if the rows
    // between them hold enough ink.
    if (r.top > ym + h || r.bottom < ym - h) return false;
    TShortRect band;
    // A thin stem on a turned page steps a column aside, often just at the
    // beam: the band takes a column more on either side.
    if (ym < r.top) {
      band.Set(r.left - 1, ym, r.right + 1, r.top);
      end = 0;
    } else {
      band.Set(r.left - 1, r.bottom, r.right + 1, ym);
      end = 1;
    }
    // A longer band may have more empty rows, up to about a third: 30 rows allow 10, unless reach
    // is already larger.
    reach = std::max(reach, (band.Height() + 2) / 3);
    int16_t* values = params.GetWorkBuffer(4);
    int lo = 0, hi = 0, mean = 0;
    // The band was widened and never clamped, so it is checked against the image before its rows
    // are read.
    if (band.IsEmpty() || band.top < 0 || band.left < 0 || band.bottom > image.Height() ||
        band.right > image.Width())
      return false;
    image.GetRowProfile(band, &lo, &hi, &mean, values);
    const int emptyRows = static_cast<int>(std::count(values, values + band.Height(), int16_t{0}));
    if (emptyRows > reach) return false;
  }
  // A stem that really meets the beam is accepted whichever end it uses.
  if (r.bottom >= ym && r.top <= ym + t && r.right >= b.x0 && r.left <= b.x1) return true;
  // Ends are 0 or 1, so the sum counts the bottoms. A beam that already mixes both ends takes
  // either; otherwise the new end must match the others.
  int bottoms = 0;
  for (int i = 0; i < stemCount; ++i) bottoms += stems[static_cast<size_t>(i)].end;
  if (bottoms > 0 && bottoms < stemCount) return true;
  return end == (bottoms > 0 ? 1 : 0);
}

// ---------------------------------------------------------------- the manager

CLocStem& CLocMgrBeam::StemOf(const TLocStemRef& ref) {
  // Refs are indexes into the stem stores, not pointers, so they stay right only while
  // OnStemRemoved and OnStemInserted follow each change to a store.
  return m_localizer->GetStem(ref.stave, ref.stem);
}

// The first ref's stave stands for the whole beam, so sorting the refs can change which parameters
// are returned.
CLocStaveParams& CLocMgrBeam::GetBeamParams(int k) {
  const CLocBeamPage& beam = Beam(k);
  if (beam.stemCount < 1) throw CLocExc_BadNumStem(0);
  return m_localizer->GetStave(beam.stems[0].stave).Params();
}

void CLocMgrBeam::Sort() {
  // The passes build on each other. Crossed stems are attached to finished beams, trimming comes
  // before the width test in DropWeakBeams, and the cut size is evened out before the recount gets
  // the parameters and the final fit takes its tolerance from them.
  const int staves = m_localizer->CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = m_localizer->GetStave(n);
    for (int j = 0; j < store.GetCount(); ++j) {
      CLocStem& stem = store.GetAt(j);
      if (stem.beamPiece[0].present || stem.beamPiece[1].present)
        AddStemToBeams(stem, store.Params(), n, j);
    }
  }
  if (m_beams.empty()) return;
  AttachCrossedStems();
  MergeOverlappingBeams();
  TrimToStems();
  DropWeakBeams();
  UnifyBeamThickness();
  RecountBeamLines();
  FitBeamsToStems();
}

void CLocMgrBeam::AddStemToBeams(CLocStem& stem, const CLocStaveParams& params, int stave,
                                 int index) {
  const CRunImage& image = m_localizer->RunImage();
  try {
    // Each end with a piece is handled on its own: it joins the first beam that takes it, or else
    // starts a new one.
    for (int e = 0; e < 2; ++e) {
      if (!stem.beamPiece[static_cast<size_t>(e)].present) continue;
      const TLocBeamPiece& piece = stem.GetBeamPiece(e);
      const int tolerance = params.GetHeight() / 6;
      const int limit =
          std::min(std::max(piece.x1, stem.stemRect.right) + tolerance, image.Width() - 1);
      bool joined = false;
      for (int k = 0; k < GetBeamCount() && !joined; ++k) {
        CLocBeamPage& beam = Beam(k);
        // The list runs by left edge, so the beams after one that starts past the limit do too. A
        // beam already holding this stem also ends the search, which gives the stem's other end a
        // beam of its own.
        if (beam.line.x0 > limit || beam.HasStem(stave, index)) break;
        // The line is tried first, so the stem is recorded only when its piece fits.
        if (beam.line.TryMerge(piece, tolerance, params, image) &&
            beam.AddStemRef(stave, index, e)) {
          // The beam may change its slot here, after which the reference can name a different
          // beam; nothing may use it past this point.
          Reposition(k);
          joined = true;
        }
      }
      if (!joined) NewBeam(piece, stave, index, e);
    }
  } catch (const CLocExc&) {
    // The stem stays out; the beams keep what they have.
  }
}

// The beam is appended and then moved to its place by left edge, so beam indexes held from before
// may be out of date. The returned index is the new one.
int CLocMgrBeam::NewBeam(const TLocBeamPiece& piece, int stave, int index, int end) {
  CLocBeamPage beam;
  beam.line = piece;
  const std::array<int32_t, 2>& join = m_localizer->GetStaveBeamPair(stave);
  beam.joinAbove = join[0];
  beam.joinBelow = join[1];
  beam.AddStemRef(stave, index, end);
  m_beams.push_back(beam);
  return Reposition(GetBeamCount() - 1);
}

// Expects the rest of the list to be in order and moves one beam. With left edges 10, 50, 90,
// changing the last to 30 moves it to index 1. Equal edges stay as they are.
int CLocMgrBeam::Reposition(int k) {
  while (k > 0 && Beam(k - 1).line.x0 > Beam(k).line.x0) {
    std::swap(m_beams[static_cast<size_t>(k - 1)], m_beams[static_cast<size_t>(k)]);
    --k;
  }
  while (k + 1 < GetBeamCount() && Beam(k + 1).line.x0 < Beam(k).line.x0) {
    std::swap(m_beams[static_cast<size_t>(k + 1)], m_beams[static_cast<size_t>(k)]);
    ++k;
  }
  return k;
}

// Drops the refs to the removed stem and closes the numbering: when stem 3 goes, a ref to stem 5
// becomes 4. Beams left without stems go too.
void CLocMgrBeam::OnStemRemoved(int stave, int index) {
  for (int k = 0; k < GetBeamCount();) {
    CLocBeamPage& beam = Beam(k);
    for (int i = 0; i < beam.stemCount;) {
      TLocStemRef& r = beam.stems[static_cast<size_t>(i)];
      if (r.stave == stave && r.stem == index) {
        beam.RemoveStemRef(i);
        continue;
      }
      if (r.stave == stave && r.stem > index) --r.stem;
      ++i;
    }
    if (beam.stemCount == 0)
      RemoveBeam(k);
    else
      ++k;
  }
}

// Refs at or above the index move up by one. When a stem is split, its top-end ref stays with the
// part at index, and its bottom-end ref follows the part at index + 1.
void CLocMgrBeam::OnStemInserted(int stave, int index, bool split) {
  for (CLocBeamPage& beam : m_beams)
    for (int i = 0; i < beam.stemCount; ++i) {
      TLocStemRef& r = beam.stems[static_cast<size_t>(i)];
      if (r.stave != stave || r.stem < index) continue;
      if (split && r.stem == index && r.end != 1) continue;
      ++r.stem;
    }
}

// An index out of range gives -1, which differs from 0 for a beam without stems.
int CLocMgrBeam::GetStemRefCount(int k) const {
  return k < 0 || k >= GetBeamCount() ? -1 : m_beams[static_cast<size_t>(k)].stemCount;
}

// On -1 the end is not written. A beam without stems throws instead.
int CLocMgrBeam::GetMainStave(int k, int& end) const {
  if (k < 0 || k >= GetBeamCount()) return -1;
  return m_beams[static_cast<size_t>(k)].GetMainStaveAndEnd(end);
}

bool CLocMgrBeam::IsOnBeam(CRect& rect) const {
  for (const CLocBeamPage& beam : m_beams) {
    const CRect box(std::min(beam.line.x0, beam.line.x1), std::min(beam.line.y0, beam.line.y1),
                    std::max(beam.line.x0, beam.line.x1), std::max(beam.line.y0, beam.line.y1));
    if (RectsMeet(box, rect)) {
      rect = box;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- refinement

void CLocMgrBeam::AttachCrossedStems() {
  // Keeps the number of stems found through their own beam pieces, before this pass adds more;
  // DropWeakBeams asks less width of beams with two or more of them.
  for (CLocBeamPage& beam : m_beams) beam.foundCount = beam.stemCount;
  const CRunImage& image = m_localizer->RunImage();
  const int staves = m_localizer->CountStemStores();
  for (int n = 0; n < staves; ++n) {
    CLocStemStore& store = m_localizer->GetStave(n);
    const int tolerance = store.Params().GetHeight() / 4;
    for (int j = 0; j < store.GetCount(); ++j) {
      const CRect r = store.GetAt(j).stemRect;
      for (CLocBeamPage& beam : m_beams) {
        // Beams further on start further right still. The pass adds refs but moves no line, so
        // that order holds throughout.
        if (r.right < beam.line.x0 - tolerance) break;
        if (beam.HasStem(n, j)) continue;
        int end = 0;
        if (beam.StemTouchesBeam(r, tolerance, store.Params(), image, end))
          beam.AddStemRef(n, j, end);
      }
    }
  }
}

// Beam a must span b from side to side, b's ends must lie within the two thicknesses together of
// a's line, and a stem of a must reach b's columns. The order of the arguments matters.
bool CLocMgrBeam::IsContainedBeam(const CLocBeamPage& a, const CLocBeamPage& b) {
  const TLocBeamPiece &la = a.line, &lb = b.line;
  if (la.x0 > lb.x0 || lb.x1 > la.x1) return false;
  const int s = la.thickness + lb.thickness;
  if (std::min(la.y0, la.y1) > std::max(lb.y0, lb.y1) + s ||
      std::min(lb.y0, lb.y1) > std::max(la.y0, la.y1) + s)
    return false;
  if (TLocBeamPiece::LineDistance(lb.x0, lb.y0, la.x0, la.y0, la.slope) > s ||
      TLocBeamPiece::LineDistance(lb.x1, lb.y1, la.x0, la.y0, la.slope) > s)
    return false;
  if (b.stemCount < 1) return false;
  const int tolerance = (m_localizer->GetStave(b.stems[0].stave).Params().GetHeight() + 2) / 4;
  for (int i = 0; i < a.stemCount; ++i) {
    const CRect& r = StemOf(a.stems[static_cast<size_t>(i)]).stemRect;
    if (r.left < lb.x1 + tolerance && r.right > lb.x0 - tolerance) return true;
  }
  return false;
}

void CLocMgrBeam::MergeOverlappingBeams() {
  const CRunImage& image = m_localizer->RunImage();
  for (int i = 0; i < GetBeamCount() - 1;) {
    bool merged = false;
    // One and a half thicknesses, rounded: 8 gives 12.
    const int tolerance = (3 * Beam(i).line.thickness + 1) / 2;
    for (int j = i + 1; j < GetBeamCount(); ++j) {
      try {
        CLocBeamPage& a = Beam(i);
        const CLocBeamPage& b = Beam(j);
        // Stopping here relies on the list running by left edge.
        if (a.line.x1 + tolerance <= b.line.x0) break;
        if (a.line.TryMerge(b.line, tolerance, GetBeamParams(i), image) || IsContainedBeam(a, b)) {
          // The refs are taken over before the removal, as b refers to the list's own element.
          a.MergeStemRefs(b);
          RemoveBeam(j);
          merged = true;
          break;
        }
      } catch (const CLocExc&) {
      }
    }
    // After a merge the same beam is tried again, since its longer line may now meet beams it
    // missed before.
    if (!merged) ++i;
  }
}

void CLocMgrBeam::TrimToStems() {
  for (CLocBeamPage& beam : m_beams) {
    if (beam.stemCount < 1) continue;
    try {
      // Starting from the opposite ends lets the first stem set both values. The clamps below mean
      // the beam can only shrink: 100 to 200 with stems at 95..98 and 180..183 becomes 100 to 183.
      int left = beam.line.x1, right = beam.line.x0;
      for (int i = 0; i < beam.stemCount; ++i) {
        const CRect& r = StemOf(beam.stems[static_cast<size_t>(i)]).stemRect;
        left = std::min(left, static_cast<int>(r.left));
        right = std::max(right, static_cast<int>(r.right));
      }
      left = std::max(left, beam.line.x0);
      right = std::min(right, beam.line.x1);
      if (left != beam.line.x0 || right != beam.line.x1) beam.line.SetExtent(left, right);
    } catch (const CLocExc&) {
    }
  }
}

void CLocMgrBeam::DropWeakBeams() {
  for (int k = 0; k < GetBeamCount();) {
    const CLocBeamPage& beam = Beam(k);
    bool keep = true;
    if (beam.stemCount <= 1) {
      keep = false;
    } else {
      try {
        const int h = GetBeamParams(k).GetHeight();
        // At a stave height of 60, a beam with at least two stems found by their pieces must be
        // wider than 20 pixels, and others wider than 30. If the height cannot be had, the beam is
        // kept.
        const int limit = beam.foundCount > 1 ? (h + 2) / 3 : (h + 1) / 2;
        keep = beam.line.x1 - beam.line.x0 > limit;
      } catch (const CLocExc&) {
      }
    }
    if (keep)
      ++k;
    else
      RemoveBeam(k);
  }
  for (int i = 0; i < GetBeamCount() - 1;) {
    bool restart = false;
    for (int j = i + 1; j < GetBeamCount();) {
      try {
        CLocBeamPage& a = Beam(i);
        CLocBeamPage& b = Beam(j);
        if (a.line.x1 <= b.line.x0 - 2 * b.line.thickness) break;
        bool dropFirst = false;
        if (ResolveSharedStems(a, b, dropFirst)) {
          // With the first beam gone, index i holds the next one, so the inner loop starts over
          // without advancing i.
          if (dropFirst) {
            RemoveBeam(i);
            restart = true;
            break;
          }
          RemoveBeam(j);
          continue;
        }
      } catch (const CLocExc&) {
      }
      ++j;
    }
    if (!restart) ++i;
  }
}

// Two beams sharing a stem at the same end become one, and the caller removes the loser. Without a
// shared ref neither is touched.
bool CLocMgrBeam::ResolveSharedStems(CLocBeamPage& a, CLocBeamPage& b, bool& dropFirst) {
  int shared = 0, bottomUsers = 0;
  for (int i = 0; i < a.stemCount; ++i) {
    const TLocStemRef& r = a.stems[static_cast<size_t>(i)];
    shared += b.HasStemRef(r.stave, r.stem, r.end) ? 1 : 0;
    bottomUsers += r.end == 1 ? 1 : 0;
  }
  for (int i = 0; i < b.stemCount; ++i)
    bottomUsers += b.stems[static_cast<size_t>(i)].end == 1 ? 1 : 0;
  if (shared == 0) return false;
  const int yB = YOnLine(a.line.x0, b.line.x0, b.line.y0, b.line.slope);
  // Heights are compared at a's left edge. If no stem uses its bottom end the upper beam stays,
  // otherwise the lower one does: with a at 100, b at 110 and no bottoms, b is dropped.
  dropFirst = bottomUsers == 0 ? a.line.y0 > yB : a.line.y0 < yB;
  CLocBeamPage& keeper = dropFirst ? b : a;
  const CLocBeamPage& loser = dropFirst ? a : b;
  // A loser whose stems are all shared has nothing to add. Otherwise its slope is blended in
  // first, because ExtendToStems then reads the new end heights off the keeper's line.
  if (shared < loser.stemCount) {
    keeper.line.BlendSlope(loser.line);
    keeper.MergeStemRefs(loser);
    ExtendToStems(keeper);
  }
  return true;
}

// Lengthens the line to the outermost stems and never shortens it. The height is read before the
// edge moves, while both coordinates still belong to the same end.
void CLocMgrBeam::ExtendToStems(CLocBeamPage& beam) {
  if (beam.stemCount < 2) return;
  int left = StemOf(beam.stems[0]).stemRect.left, right = StemOf(beam.stems[0]).stemRect.right;
  for (int i = 1; i < beam.stemCount; ++i) {
    const CRect& r = StemOf(beam.stems[static_cast<size_t>(i)]).stemRect;
    left = std::min(left, static_cast<int>(r.left));
    right = std::max(right, static_cast<int>(r.right));
  }
  if (left < beam.line.x0) {
    beam.line.y0 = beam.line.YAt(left);
    beam.line.x0 = left;
  }
  if (right > beam.line.x1) {
    beam.line.y1 = beam.line.YAt(right);
    beam.line.x1 = right;
  }
}

void CLocMgrBeam::UnifyBeamThickness() {
  const int staves = m_localizer->CountStemStores();
  if (staves == 0) return;
  const int h0 = m_localizer->GetStave(0).Params().GetHeight();
  for (int n = 1; n < staves; ++n) {
    const int h = m_localizer->GetStave(n).Params().GetHeight();
    // Tested both ways round, so both staves must be within about a sixth of each other. Against a
    // first stave of 60, heights 52 to 69 pass; one stave outside leaves all cut sizes as they
    // are.
    if (!((5 * h0 + 3) / 6 < h && h < (7 * h0 + 3) / 6 && (5 * h + 3) / 6 < h0 &&
          h0 < (7 * h + 3) / 6))
      return;
  }
  int sum = 0, count = 0;
  for (int n = 0; n < staves; ++n) {
    const CLocStaveParams& params = m_localizer->GetStave(n).Params();
    // Staves with a weight below 2 do not shape the average, but they receive it like the others.
    if (params.GetCutWeight() < 2) continue;
    sum += params.GetCut();
    ++count;
  }
  if (count == 0) return;
  // Rounded to the nearest: cuts of 7 and 8 give 8.
  const int average = (count / 2 + sum) / count;
  for (int n = 0; n < staves; ++n) m_localizer->GetStave(n).Params().SetCutSize(average);
}

void CLocMgrBeam::RecountBeamLines() {
  for (CLocBeamPage& beam : m_beams)
    for (int i = 0; i < beam.stemCount; ++i) {
      const TLocStemRef& r = beam.stems[static_cast<size_t>(i)];
      // A throw skips this one ref; the others are still recounted.
      try {
        StemOf(r).RecountPiece(r.end, m_localizer->GetStave(r.stave).Params());
      } catch (const CLocExc&) {
      }
    }
}

void CLocMgrBeam::FitBeamsToStems() {
  for (int k = 0; k < GetBeamCount();) {
    CLocBeamPage& beam = Beam(k);
    beam.SortStemRefs();
    // Merging, trimming and extending may have moved the end points, so the slope is renewed
    // before stems are measured against it.
    beam.line.UpdateSlope();
    for (int i = 0; i < beam.stemCount;) {
      const TLocStemRef r = beam.stems[static_cast<size_t>(i)];
      try {
        CLocStem& stem = StemOf(r);
        const int cut = m_localizer->GetStave(r.stave).Params().GetCut();
        // The stave's cut weighs twice as much as the beam's own thickness: a thickness of 6 and a
        // cut of 9 give 8.
        const int tolerance = (beam.line.thickness + 2 * cut + 1) / 3;
        const int xm = (stem.stemRect.left + stem.stemRect.right) / 2;
        // A stem that refuses the beam loses its ref, while one whose check throws keeps it.
        if (!stem.AttachBeam(beam.line.YAt(xm), beam.line.x0, beam.line.x1, tolerance,
                             beam.line.slope, r.end)) {
          beam.RemoveStemRef(i);
          continue;
        }
      } catch (const CLocExc&) {
      }
      ++i;
    }
    if (beam.stemCount == 0)
      RemoveBeam(k);
    else
      ++k;
  }
}

void CLocMgrBeam::CheckStemEnds() {
  for (CLocBeamPage& beam : m_beams) {
    try {
      int mainEnd = 0;
      beam.GetMainStaveAndEnd(mainEnd);
      for (int i = 0; i < beam.stemCount; ++i) {
        const TLocStemRef& r = beam.stems[static_cast<size_t>(i)];
        // Stems held by the other end than most are the ones treated here. A beam without stems
        // throws above and is passed over.
        if (r.end != mainEnd)
          StemOf(r).ExtendEndBeams(r.end, m_localizer->GetStave(r.stave).Params());
      }
    } catch (const CLocExc&) {
    }
  }
}

// ---------------------------------------------------------------- export

void CLocMgrBeam::SortStemRefsByLeftEdge(CLocBeamPage& beam) {
  // Reorders the beam's own list, replacing the order SortStemRefs gave it. EraseRegions and
  // EmitAll both need neighbouring refs to be neighbours on the page.
  for (int i = 0; i + 1 < beam.stemCount; ++i) {
    int best = i;
    for (int j = i + 1; j < beam.stemCount; ++j)
      if (StemOf(beam.stems[static_cast<size_t>(j)]).stemRect.left <
          StemOf(beam.stems[static_cast<size_t>(best)]).stemRect.left)
        best = j;
    std::swap(beam.stems[static_cast<size_t>(i)], beam.stems[static_cast<size_t>(best)]);
  }
}

void CLocMgrBeam::EraseRegions(ILocEraseTarget& mask) {
  for (CLocBeamPage& beam : m_beams) {
    if (beam.stemCount < 1) continue;
    try {
      SortStemRefsByLeftEdge(beam);
      // The last ref but one picks the stave for the padding: index 1 of three stems, index 0 of
      // two. A cut of 9 pads by 3 rows above and below.
      const TLocStemRef& padRef = beam.stems[static_cast<size_t>(std::max(beam.stemCount - 2, 0))];
      const int pad = m_localizer->GetStave(padRef.stave).Params().GetCut() / 3;
      for (int i = 0; i + 1 < beam.stemCount; ++i) {
        const TLocStemRef& a = beam.stems[static_cast<size_t>(i)];
        const TLocStemRef& b = beam.stems[static_cast<size_t>(i + 1)];
        int xA = 0, topA = 0, bottomA = 0, xB = 0, topB = 0, bottomB = 0;
        // The strip between two neighbouring stems is added only if both report a band, so n stems
        // give at most n - 1 strips.
        if (StemOf(a).GetEndSideBand(a.end, 1, xA, topA, bottomA) &&
            StemOf(b).GetEndSideBand(b.end, 0, xB, topB, bottomB))
          mask.AddSlopedBand(xA, topA - pad, bottomA + pad, xB, topB - pad, bottomB + pad);
      }
    } catch (const CLocExc&) {
      // Only this beam is left as it is.
    }
  }
}

// Works on the list itself: refs without beam lines and beams left with fewer than two stems are
// gone afterwards.
void CLocMgrBeam::EmitAll(CScoreBuilder& builder, int slot) {
  for (int k = 0; k < GetBeamCount();) {
    CLocBeamPage& beam = Beam(k);
    try {
      int mainEnd = 0;
      // Found before refs are removed below and not worked out again, because the builder already
      // stands on this stave and the placements are counted from it.
      const int main = beam.GetMainStaveAndEnd(mainEnd);
      // A beam whose stave the score has no staff for stays out; its stems
      // go out unbeamed with their stave, and the other beams still go.
      if (!builder.SeekStaffByIndex(slot, main)) {
        ++k;
        continue;
      }
      for (int i = 0; i < beam.stemCount;) {
        const TLocStemEnd* ends = StemOf(beam.stems[static_cast<size_t>(i)]).end.data();
        // Either end of the stem having lines on either side is enough to keep the ref, not just
        // the end this beam holds.
        const bool counted = std::any_of(ends, ends + 2, [](const TLocStemEnd& e) {
          return e.leftCount > 0 || e.rightCount > 0;
        });
        if (counted)
          ++i;
        else
          beam.RemoveStemRef(i);
      }
      if (beam.stemCount < 2) {
        // No beam goes out for a single stem, so the counts at its end are cleared along with the
        // beam.
        for (int i = 0; i < beam.stemCount; ++i) {
          const TLocStemRef& r = beam.stems[static_cast<size_t>(i)];
          StemOf(r).ClearEndCounts(r.end);
        }
        RemoveBeam(k);
        continue;
      }
      SortStemRefsByLeftEdge(beam);
      // The builder's handle is kept in the line and passed with each stem, which is what ties the
      // stems to this beam.
      beam.line.beamData = builder.AddBeam(slot, beam.line.y0, beam.line.y1);
      for (int i = 0; i < beam.stemCount; ++i) {
        const TLocStemRef& r = beam.stems[static_cast<size_t>(i)];
        // The score places a stem at most one staff away from its beam's;
        // a stem further off goes out unbeamed with its own stave.
        const int placement = r.stave - main;
        if (std::abs(placement) > 1) continue;
        StemOf(r).EmitToBuilder(builder, slot, placement, r.end, beam.line.beamData);
      }
    } catch (const CLocExc&) {
    }
    ++k;
  }
}
