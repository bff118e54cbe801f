// Two traces of one slanted line: where a gently sloping slur flattens
// between two cracks, the run there is taken as the middle both ways. The
// trace from its top follows the line down to one side, the trace from its
// bottom up to the other, and each keeps a stub of an arm towards the
// other. Both are the curve, seen from one stretch of it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "recognition/freesymbols/loc_arcs.h"

namespace {

// The box of all the traced points: the ends and the middle. A curve's
// bounding rectangle starts at its middle row, and a slanted one's arm runs
// on beyond it.
CRect TracedSpan(const CArcheInfo& arc) {
  return CRect(std::min<int>(arc.leftEnd.x, arc.middle.left),
               std::min({arc.leftEnd.y, arc.rightEnd.y, static_cast<int32_t>(arc.middle.top)}),
               std::max<int>(arc.rightEnd.x, arc.middle.right),
               std::max({arc.leftEnd.y, arc.rightEnd.y, static_cast<int32_t>(arc.middle.bottom)}));
}

int64_t SpanArea(const CArcheInfo& arc) {
  const CRect span = TracedSpan(arc);
  return static_cast<int64_t>(span.Width()) * span.Height();
}

}  // namespace

bool CLocArcs::TracedFromOneStretch(const CArcheInfo& a, const CArcheInfo& b) const {
  if (a.bulgeDown == b.bulgeDown) return false;
  // Gaps between the two middles, across (right edges exclusive) and up or
  // down (rows inclusive); overlapping middles give gaps below zero. A
  // loop's two halves have their middles the loop's height apart.
  const int across =
      std::max(a.middle.left, b.middle.left) - std::min(a.middle.right, b.middle.right);
  const int upDown =
      std::max(a.middle.top, b.middle.top) - std::min(a.middle.bottom, b.middle.bottom);
  return across <= m_noteheadWidth / 2 && upDown <= m_cut / 2;
}

void CLocArcs::DropOppositeTracesOfOneLine() {
  std::vector<bool> gone(m_arcs.size(), false);
  for (size_t i = 0; i < m_arcs.size(); ++i)
    for (size_t j = i + 1; j < m_arcs.size() && !gone[i]; ++j) {
      const CArcheInfo &a = *m_arcs[i], &b = *m_arcs[j];
      if (gone[j] || !a.IsTieOrSlur() || !b.IsTieOrSlur() ||
          (a.stave != m_stave && b.stave != m_stave) || !TracedFromOneStretch(a, b))
        continue;
      // Of the two the one spanning more of the line stays, as of two
      // crossing traces found one after the other.
      gone[SpanArea(a) >= SpanArea(b) ? j : i] = true;
    }
  size_t k = 0;
  for (size_t i = 0; i < m_arcs.size(); ++i)
    if (!gone[i]) m_arcs[k++] = std::move(m_arcs[i]);
  m_arcs.resize(k);
}
