#pragma once
// Where the score view and its editor show the pages of every part: one
// below another (the painters' column arrangement), the parts in score
// order, with grey around and between them. Its page index is the score-wide
// page index the layout numbers pages by, and the editor's painter, reset to
// the same column, registers the pages at the same places, so page origins,
// page stepping and hit tests agree between the view and the editor.
// Positions are document units (1/9144 inch); the view scales them by its
// zoom.
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

class CScore;

namespace nv {

struct TArrangedPage {
  int part = 0;  // index of the part in the score
  int page = 0;  // index of the page within the part
  CRect rect;    // document units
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
  // The first page whose rectangle holds the point; -1 when none does.
  int PageIndexContaining(CPoint point) const;
  // The page's top-left corner; (0, 0) for an index out of range.
  CPoint GetPageOrigin(int index) const;
  int PageCountOfPart(int part) const;

 private:
  std::vector<TArrangedPage> m_pages;
  CSize m_total;
};

// The arrangement every score view and its editor use.
inline constexpr int32_t kScoreViewArrangement = 1;  // CSymbolPainter::kColumn

// The page sizes of the score's parts as laid out; a part not laid out yet
// is laid out first.
std::vector<std::vector<CSize>> CollectPageSizes(CScore& score);

// A document rectangle scaled to device pixels at a zoom (pixels = units ×
// zoom / 100), edges rounded down.
CRect ScaleToDevice(const CRect& rect, double zoom);

}  // namespace nv
