#pragma once
// The stand-in of a vertical event in the measure of the staff above or
// below, made when some of the event's notes are written in that staff.
// There it takes the event's place in the staff's running accidentals: the
// notes written across carry their signs into that staff, and read the
// alterations that staff has at that point. It lives in the neighbour
// measure's list of visitors, never in its chunk list: it is never written,
// selected, hit or drawn, and is made again whenever it is asked for.
#include <cstdint>

#include "notation/ve_base_chunk.h"

class CVerticalEventChunk;

namespace tags {
inline constexpr ChunkTag kVisitingVe = MakeTag("vis~");
}  // namespace tags

class CVisitingVe : public CVeBaseChunk {
 public:
  // A visitor of the event for the placement (kStaffAbove or kStaffBelow),
  // listed in the measure.
  CVisitingVe(ObjectId id, CVerticalEventChunk* visited, uint32_t placement, CMeasure* measure);
  // Leaves the measure's list and the visited event.
  ~CVisitingVe() override;

  CVerticalEventChunk* GetVisited() const { return m_pVisited; }
  uint32_t GetPlacement() const { return m_placement; }
  // The visited event going first (it no longer names this visitor).
  void ForgetVisited() { m_pVisited = nullptr; }
  // The measure going first (it no longer lists this visitor).
  void ForgetMeasure() { SetOwner(nullptr); }

  bool IsStored() const override { return false; }
  void Draw(ISymbolPainter&, const TDisplayListItem&, uint32_t, const CRect*) const override {}
  void CreateDisplayItems(TDisplayItemPool&, int32_t, int32_t, std::vector<int32_t>&,
                          uint32_t) override {}
  int32_t GetToolId() const override { return 0; }

 protected:
  // The visited event's notes of this placement, under this staff's clef.
  void ApplyAccidentals(TAccidentalTable& running) override;
  // Those notes read their steps and alterations again.
  void UpdateNoteSteps() override;

 private:
  CVerticalEventChunk* m_pVisited;
  uint32_t m_placement;
};
