#pragma once
// The page's barlines as the free-symbol stages see them: the barlines of
// every stave and the pieces of barlines in the gaps near them, in one list
// ordered by stave, then by left edge.
#include <cstdint>
#include <vector>

#include "recognition/control/run_image.h"

class CLocMgrBarline {
 public:
  struct TItem {
    int32_t stave = 0;
    TShortRect rect;
  };

  // Scanning from the last item down, the new item goes after the first
  // one with a smaller stave, or the same stave and a smaller left edge;
  // items of the same stave and left edge stay behind it. The kind (barline
  // or space barline) is not kept.
  void AddBarline(int32_t stave, const TShortRect& rect, int32_t kind);
  void RemoveAll() { m_items.clear(); }
  int GetCount() const { return static_cast<int>(m_items.size()); }
  const TItem& GetAt(int index) const { return m_items[static_cast<size_t>(index)]; }
  const std::vector<TItem>& Items() const { return m_items; }

 private:
  std::vector<TItem> m_items;
};
