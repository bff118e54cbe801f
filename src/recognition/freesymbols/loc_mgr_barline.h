#pragma once
// The page's barlines as the free-symbol stages see them: the barlines of
// every stave and the pieces of barlines in the gaps near them, in one list
// ordered by stave, then by left edge. The localiser never emits them: the
// barlines are in the score already.
#include <cstdint>

#include "recognition/freesymbols/loc_managers.h"

class CLocMgrBarline : public CLocMgr {
 public:
  using TItem = TLocMgrData;

  // Scanning from the last item down, the new item goes after the first
  // one with a smaller stave, or the same stave and a smaller left edge;
  // items of the same stave and left edge stay behind it. The kind (barline
  // or space barline) is not kept.
  void AddBarline(int32_t stave, const TShortRect& rect, int32_t kind);
  const TItem& GetAt(int index) const { return *GetItem(index); }
};
