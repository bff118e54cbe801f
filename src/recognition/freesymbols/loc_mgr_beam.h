#pragma once
// The beams of a page: the beam pieces measured at single stem ends are
// chained into beams joining several stems, cleaned up by the refinement
// passes, kept consistent while later passes remove, split and insert
// stems, and finally written into the score with their stems, which take
// their durations from the beam lines counted at their ends.
#include <array>
#include <cstdint>
#include <vector>

#include "recognition/freesymbols/loc_managers.h"
#include "recognition/shapes/beam_piece.h"

class CLocPageLocalizer;
class CLocStem;
class CLocStaveParams;

namespace nv::recognition {
inline constexpr int kBeamMostStems = 32;
}  // namespace nv::recognition

// One stem joined by a beam: its stave slot, its index in that stave's
// store, and the end (0 top, 1 bottom) the beam touches.
struct TLocStemRef {
  int32_t stave = -1;
  int32_t stem = -1;
  int32_t end = 0;
  bool operator==(const TLocStemRef&) const = default;
};

class CLocBeamPage {
 public:
  CLocBeamPage() { ResetStems(); }
  void ResetStems();
  // CLocExc_BadNumStem(i) unless 0 <= i < stemCount.
  const TLocStemRef& GetStemRef(int i) const;
  void SetStemRef(int i, int stave, int stem, int end);
  // False (nothing stored) on a full beam.
  bool AddStemRef(int stave, int stem, int end);
  bool HasStemRef(int stave, int stem, int end) const;
  // Whether some entry names the stem, at either end.
  bool HasStem(int stave, int stem) const;
  void RemoveStemRef(int i);
  // The other beam's stems this one lacks (by stave and stem), in order.
  void MergeStemRefs(const CLocBeamPage& other);
  // Stave ascending, then left to right (stem index descending).
  void SortStemRefs();
  // The stave most entries use (the first met on equal counts) and the end
  // at least half of them use (1 on a tie); CLocExc_NoStemsInBeam when
  // empty.
  int GetMainStaveAndEnd(int& mainEnd) const;
  // Whether a stem with rectangle `rect` belongs to this beam, and at
  // which end.
  bool StemTouchesBeam(const CRect& rect, int tolerance, const CLocStaveParams& params,
                       const CRunImage& image, int& end) const;

  TLocBeamPiece line;
  int32_t stemCount = 0;
  int32_t foundCount = 0;
  std::array<TLocStemRef, nv::recognition::kBeamMostStems> stems{};
  int32_t joinAbove = 1, joinBelow = 1;
};

class CLocMgrBeam : public CLocMgr {
 public:
  explicit CLocMgrBeam(CLocPageLocalizer* localizer) : m_localizer(localizer) {}

  void RemoveAll() override { m_beams.clear(); }
  // The beam search, then the refinement passes.
  void Sort() override;
  void EmitAll(CScoreBuilder& builder, int slot) override;
  // The band of beam lines between each pair of neighbouring stems, padded
  // by a third of the cut size; the stems are left in left-edge order.
  void EraseRegions(ILocEraseTarget& mask) override;

  void AddStemToBeams(CLocStem& stem, const CLocStaveParams& params, int stave, int index);
  // A beam of the piece with this one stem, put in its place; its index.
  int NewBeam(const TLocBeamPiece& piece, int stave, int index, int end);
  // Moves beam k to its place in x0 order (equal values stay); its index.
  int Reposition(int k);
  CLocStaveParams& GetBeamParams(int k);
  // Renumbering after a stem left (or entered) a stave's store; with
  // `split` the stem at `index` keeps its top end and its bottom end goes
  // with the inserted record.
  void OnStemRemoved(int stave, int index);
  void OnStemInserted(int stave, int index, bool split);

  // The refinement passes, in the order the search runs them.
  void AttachCrossedStems();
  void MergeOverlappingBeams();
  void TrimToStems();
  void DropWeakBeams();
  void UnifyBeamThickness();
  void RecountBeamLines();
  void FitBeamsToStems();
  // Inside the note pass: stems hanging at the beam's other end look for
  // more lines.
  void CheckStemEnds();
  bool IsContainedBeam(const CLocBeamPage& a, const CLocBeamPage& b);
  // True when one of two beams sharing stems is to go; `dropFirst` says
  // whether it is `a`.
  bool ResolveSharedStems(CLocBeamPage& a, CLocBeamPage& b, bool& dropFirst);
  void ExtendToStems(CLocBeamPage& beam);

  int GetBeamCount() const { return static_cast<int>(m_beams.size()); }
  CLocBeamPage& Beam(int k) { return m_beams.at(static_cast<size_t>(k)); }
  int GetStemRefCount(int k) const;
  int GetMainStave(int k, int& end) const;
  // Whether the rectangle meets the box of a beam's two end points; on a
  // hit it becomes that box.
  bool IsOnBeam(CRect& rect) const;

 private:
  CLocStem& StemOf(const TLocStemRef& ref);
  void RemoveBeam(int k) { m_beams.erase(m_beams.begin() + k); }
  // Stems in left-edge order, the order the score receives them in.
  void SortStemRefsByLeftEdge(CLocBeamPage& beam);

  CLocPageLocalizer* m_localizer;
  std::vector<CLocBeamPage> m_beams;
};
