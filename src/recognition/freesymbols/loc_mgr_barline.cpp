#include "recognition/freesymbols/loc_mgr_barline.h"

void CLocMgrBarline::AddBarline(int32_t stave, const TShortRect& rect, int32_t /*kind*/) {
  size_t at = m_items.size();
  while (at > 0) {
    const TItem& before = m_items[at - 1];
    if (before.stave < stave || (before.stave == stave && before.rect.left < rect.left)) break;
    --at;
  }
  m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), TItem{stave, rect});
}
