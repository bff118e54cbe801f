#include "recognition/freesymbols/loc_mgr_barline.h"

#include <memory>

void CLocMgrBarline::AddBarline(int32_t stave, const TShortRect& rect, int32_t /*kind*/) {
  int at = GetCount();
  while (at > 0) {
    const TItem& before = GetAt(at - 1);
    if (before.stave < stave || (before.stave == stave && before.rect.left < rect.left)) break;
    --at;
  }
  AddRegion(stave, CRect(rect.left, rect.top, rect.right, rect.bottom));
  // The new item moves from the end to its place.
  for (int i = GetCount() - 1; i > at; --i) Swap(i, i - 1);
}
