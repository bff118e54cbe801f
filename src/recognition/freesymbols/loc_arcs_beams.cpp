// Traces along beams: the beams stay on the page the arcs are looked for
// on, and wear leaves a beam's edges ragged, in long flat runs. Traced from
// such a run, the edge looks like a flat tie, and with no heads at its ends
// it would be written as a slur.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "recognition/freesymbols/loc_arcs.h"
#include "recognition/freesymbols/loc_mgr_beam.h"
#include "recognition/freesymbols/page_localizer.h"

bool CLocArcs::LiesAlongBeam(const CArcheInfo& arc, int gap) const {
  if (arc.kind != nv::recognition::kArcTie || arc.IsHairpin()) return false;
  const CLocStaveParams& params = m_localizer.GetStave(arc.stave).Params();
  const int nw = std::max(params.GetMeanB(), 1), cut = std::max(params.GetCut(), 1);
  const int middleX = (arc.middle.left + arc.middle.right) / 2;
  const int middleRow = (arc.middle.top + arc.middle.bottom) / 2;
  // A beam's edge barely bows: its ends lie within a cut size of its middle,
  // where a tie arches further.
  if (std::max(std::abs(middleRow - arc.leftEnd.y), std::abs(middleRow - arc.rightEnd.y)) >= cut)
    return false;
  CLocMgrBeam& beams = m_localizer.Beams();
  for (int k = 0; k < beams.GetBeamCount(); ++k) {
    const TLocBeamPiece& line = beams.Beam(k).line;
    if (!line.present) continue;
    const int left = std::min(line.x0, line.x1), right = std::max(line.x0, line.x1);
    // The flat run the trace starts from is the beam's own: it lies within
    // the beam's columns.
    if (arc.middle.left < left - nw / 2 || arc.middle.right > right + nw / 2) continue;
    // The whole trace keeps to the beam: its middle and both ends within a
    // line gap of the beam's line. A tie or slur by a beam arches off it.
    const auto near = [&](int x, int y) { return std::abs(y - line.YAt(x)) <= gap; };
    if (near(middleX, middleRow) && near(arc.leftEnd.x, arc.leftEnd.y) &&
        near(arc.rightEnd.x, arc.rightEnd.y))
      return true;
  }
  return false;
}

void CLocArcs::DropTracesAlongBeams() {
  if (!m_table) return;
  std::erase_if(m_arcs, [&](const std::unique_ptr<CArcheInfo>& arc) {
    const int gap = m_table->records[arc->stave].lineGap;
    return gap > 0 && LiesAlongBeam(*arc, gap);
  });
}
