/*
 * Lets a temporary symbol painter place all pages in its column, keeps the resulting rectangles,
 * and answers lookups by position, index or part from that list. CollectPageSizes supplies the
 * input for Arrange, and ScaleToDevice converts the stored rectangles for a view.
 */
#include "render/score_page_arrangement.h"

#include <algorithm>
#include <cmath>

#include "model/score.h"
#include "render/layout_painter.h"
#include "render/page_renderer.h"
#include "render/symbol_painter.h"

namespace nv {

void CScorePageArrangement::Arrange(const std::vector<std::vector<CSize>>& pageSizes) {
  m_pages.clear();
  // Used only to compute positions; nothing is drawn with it.
  CSymbolPainter column;
  static_assert(kScoreViewArrangement == CSymbolPainter::kColumn);
  column.Reset(kScoreViewArrangement);
  for (size_t part = 0; part < pageSizes.size(); ++part) {
    for (size_t page = 0; page < pageSizes[part].size(); ++page) {
      TPageSheet sheet;
      sheet.width = pageSizes[part][page].cx;
      sheet.height = pageSizes[part][page].cy;
      const int32_t row = column.AddPageRow(sheet, true);
      // The list's order is the score-wide page index: with parts of 2 and 3 pages, the second
      // part's first page is index 2.
      m_pages.push_back({static_cast<int>(part), static_cast<int>(page), column.GetRowRect(row)});
    }
  }
  // The same margin after the last page as before the first.
  m_total = m_pages.empty() ? CSize()
                            : CSize(column.GetExtentX() + CSymbolPainter::kFirstPageOffset,
                                    column.GetExtentY() + CSymbolPainter::kFirstPageOffset);
}

int CScorePageArrangement::PageIndexAt(int32_t y) const {
  // Only the bottom edges are compared, which relies on the pages running downwards. With bottoms
  // at 100 and 220, a y of 110 in the gap gives page 1.
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (y < m_pages[i].rect.bottom) return static_cast<int>(i);
  return static_cast<int>(m_pages.size()) - 1;
}

int CScorePageArrangement::PageIndexContaining(CPoint point) const {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i].rect.PtInRect(point)) return static_cast<int>(i);
  return -1;
}

CPoint CScorePageArrangement::GetPageOrigin(int index) const {
  if (index < 0 || index >= static_cast<int>(m_pages.size())) return {};
  return m_pages[static_cast<size_t>(index)].rect.TopLeft();
}

int CScorePageArrangement::FirstPageOfPart(int part) const {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i].part == part) return static_cast<int>(i);
  return -1;
}

int CScorePageArrangement::PageCountOfPart(int part) const {
  return static_cast<int>(std::count_if(m_pages.begin(), m_pages.end(),
                                        [part](const TArrangedPage& p) { return p.part == part; }));
}

std::vector<std::vector<CSize>> CollectPageSizes(CScore& score) {
  // A part without pages keeps an empty list, so that the outer index remains the part's number.
  std::vector<std::vector<CSize>> sizes(static_cast<size_t>(score.GetPartCount()));
  for (int part = 0; part < score.GetPartCount(); ++part)
    for (int page = 0; page < render::CountPages(score, part); ++page)
      sizes[static_cast<size_t>(part)].push_back(render::GetPageSize(score, part, page));
  return sizes;
}

CRect ScaleToDevice(const CRect& rect, double zoom) {
  const double s = zoom * 0.01;
  // Floor rounds the same way on both sides of zero: -5 at 50 percent becomes -3, where a plain
  // cast would give -2.
  auto scaled = [s](int32_t v) { return static_cast<int32_t>(std::floor(v * s)); };
  return {scaled(rect.left), scaled(rect.top), scaled(rect.right), scaled(rect.bottom)};
}

}  // namespace nv
