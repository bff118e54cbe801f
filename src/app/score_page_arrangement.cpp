/*
 * Stacks the pages of a score's parts in one column and finds pages by height or by part.
 * CollectPageSizes gives one list of sizes per part, Arrange turns such lists into rectangles, and
 * the lookups search those in order.
 */
#include "app/score_page_arrangement.h"

#include <algorithm>
#include <cmath>

#include "model/part.h"
#include "model/score.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"

namespace nv {

void CScorePageArrangement::Arrange(const std::vector<std::vector<CSize>>& pageSizes) {
  m_pages.clear();
  int32_t y = kPageGap;
  int32_t widest = 0;
  for (size_t part = 0; part < pageSizes.size(); ++part) {
    for (size_t page = 0; page < pageSizes[part].size(); ++page) {
      const CSize size = pageSizes[part][page];
      m_pages.push_back({static_cast<int>(part), static_cast<int>(page),
                         CRect(kPageGap, y, kPageGap + size.cx, y + size.cy)});
      // The gap is added after each page, so y ends with the lower margin included: pages 100 and
      // 200 high take 300 plus three gaps.
      y += size.cy + kPageGap;
      widest = std::max(widest, size.cx);
    }
  }
  m_total = m_pages.empty() ? CSize() : CSize(widest + 2 * kPageGap, y);
}

int CScorePageArrangement::PageIndexAt(int32_t y) const {
  // Only the bottom edge is tested, so a height in a gap belongs to the page below it. Past the
  // end the last page is given, and -1 when there are no pages.
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (y < m_pages[i].rect.bottom) return static_cast<int>(i);
  return static_cast<int>(m_pages.size()) - 1;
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
  std::vector<std::vector<CSize>> sizes;
  for (int i = 0; i < score.GetPartCount(); ++i) {
    CPart* part = score.GetParts()[static_cast<size_t>(i)];
    // Added before the null test, so a missing part keeps an empty list and the indexes still
    // match the part numbers.
    std::vector<CSize>& pages = sizes.emplace_back();
    if (!part) continue;
    if (!GetPartPages(*part)) part->LayoutPages(false);
    const CPartPages* laidOut = GetPartPages(*part);
    if (!laidOut) continue;
    for (const auto& page : laidOut->GetPages()) pages.emplace_back(page->width, page->height);
  }
  return sizes;
}

CRect ScaleToDevice(const CRect& rect, double zoom) {
  const double s = zoom * 0.01;
  // Rounding down treats both signs alike: at 50 percent, 3 becomes 1 and -3 becomes -2.
  auto scaled = [s](int32_t v) { return static_cast<int32_t>(std::floor(v * s)); };
  return {scaled(rect.left), scaled(rect.top), scaled(rect.right), scaled(rect.bottom)};
}

}  // namespace nv
