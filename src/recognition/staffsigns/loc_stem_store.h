#pragma once
// Everything the note passes know about one stave of the page: up to 256
// stem records held by value (right to left by left edge) and the stave's
// measured parameters. Room for every record is reserved when the store is
// made, owned by the page localiser's stave slot; records move by whole
// copies.
#include <cstdint>
#include <vector>

#include "recognition/control/stave_params.h"
#include "recognition/shapes/loc_stem.h"

class CLocNoteScanner;
class CLocPageLocalizer;

namespace nv::recognition {

inline constexpr int kStoreStems = 256;
// AddNew and InsertSorted keep the last record free.
inline constexpr int kStoreFillLimit = 255;

}  // namespace nv::recognition

class CLocStemStore {
 public:
  explicit CLocStemStore(CLocPageLocalizer* localizer);
  CLocStemStore(const CLocStemStore&) = delete;
  CLocStemStore& operator=(const CLocStemStore&) = delete;

  // Every record reset and given the localiser; no stems, no parameters.
  void Reset(CLocPageLocalizer* localizer);
  int GetCount() const { return m_count; }
  CLocStaveParams& Params() { return m_params; }
  const CLocStaveParams& Params() const { return m_params; }

  // Record `index` of 0..255, used or not (one never used is a reset one).
  CLocStem& GetAt(int index);
  // The first free record, now in use; CLocExc_NoEmptyStem when 255 are.
  CLocStem& AddNew();
  // Copies the stem into slot `index` (0..count), the later ones moving up;
  // refused with CLocExc_BadNumStem when no free record is left.
  void InsertAt(int index, const CLocStem& stem);
  // Copies the stem in at its place by left edge (behind equal edges) and
  // marks both copies taken; nothing when 255 are in use.
  void InsertSorted(CLocStem& stem);
  void RemoveAt(int index);
  // Whether some stem's fermata claims the rectangle.
  bool ContainsMatch(const CRect& rect) const;
  // One measured stem per non-empty candidate box of the scanner.
  void ImportCandidates(CLocStaveParams::WorkBuffers* buffers, const CLocNoteScanner& scanner);
  // Pass A and pass B over every stem; a stem that fails is left as it is.
  void ForEachStemA();
  void ForEachStemB();

 private:
  // Record `index`, made (reset) with the ones before it on first use.
  CLocStem& Record(int index);

  // A stave holds a few dozen stems: only the records used so far are made,
  // as a whole store written at once is nearly a megabyte of fresh memory
  // per stave. The room for all is reserved, so no record ever moves.
  std::vector<CLocStem> m_stems;
  CLocPageLocalizer* m_localizer = nullptr;
  int32_t m_count = 0;
  CLocStaveParams m_params;
};
