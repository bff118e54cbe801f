#pragma once
// Where the score view shows the pages of every part: one below another
// (the painters' column arrangement), the parts in score order, with grey
// around and between them. Positions are document units (1/9144 inch); the
// view scales them by its zoom.
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

class CScore;

namespace nv {

struct TArrangedPage {
  int part = 0;   // index of the part in the score
  int page = 0;   // index of the page within the part
  CRect rect;     // document units
};

class CScorePageArrangement {
 public:
  // Lays the pages out; sizes per part, page by page.
  void Arrange(const std::vector<std::vector<CSize>>& pageSizes);
  const std::vector<TArrangedPage>& GetPages() const { return m_pages; }
  // The size of the whole arrangement, margins included.
  CSize GetTotalSize() const { return m_total; }
  // The page whose band (the page and the gap above it) holds the document
  // y; the last page below them all; -1 without pages.
  int PageIndexAt(int32_t y) const;
  // The first arranged page of a part; -1 when it has none.
  int FirstPageOfPart(int part) const;
  int PageCountOfPart(int part) const;

 private:
  std::vector<TArrangedPage> m_pages;
  CSize m_total;
};

// The page sizes of the score's parts as laid out; a part not laid out yet
// is laid out first.
std::vector<std::vector<CSize>> CollectPageSizes(CScore& score);

// A document rectangle scaled to device pixels at a zoom (pixels = units ×
// zoom / 100), edges rounded down.
CRect ScaleToDevice(const CRect& rect, double zoom);

}  // namespace nv
