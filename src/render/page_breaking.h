#pragma once
// The layout pass that breaks the bars of a part into system lines and the
// lines into pages, and the pages a part owns. Installing the pass makes
// every relayout of a part run it.
#include <memory>
#include <vector>

#include "model/part_pages.h"

class CPart;
class CScore;
class CScorePageLayout;
class ILayoutPainter;
class CSystemManager;
class TPageFormatList;
struct TLayoutPools;

using PageList = std::vector<std::unique_ptr<CScorePageLayout>>;

// Empties the pages and fills them again with the part's bars, page by page
// in the formats the list hands out; singleLine puts every bar on one line
// of one page as wide as the bars need. A resizer sees each line before it
// is placed and may change its bars' widths.
void LayoutPages(CSystemManager& manager, PageList& pages, TPageFormatList& formats,
                 TLayoutPools& pools, bool singleLine, ILineResizer* resizer = nullptr);

class CPartPages : public IPartPages {
 public:
  // Out of line: the pages are only declared here.
  ~CPartPages() override;
  PageList& GetPages() { return m_pages; }
  const PageList& GetPages() const { return m_pages; }
  int GetPageCount() const override { return static_cast<int>(m_pages.size()); }
  int32_t GetContentWidthOfBar(const CSystem* bar) const override;
  std::vector<std::vector<CSystem*>> GetLineBars() const override;

 private:
  PageList m_pages;
};

// The laid-out pages of the part; null before its first layout.
CPartPages* GetPartPages(const CPart& part);

class CPageLayouter : public IPartLayouter {
 public:
  void LayoutPart(CPart& part, bool longView) override;
  void LayoutPartResizingLines(CPart& part, bool longView, ILineResizer& resizer) override;

 private:
  void Layout(CPart& part, bool longView, ILineResizer* resizer);
};

namespace layout {
// Makes every part's relayout run the pass (the program does it once at
// start-up).
void InstallPageLayout();
// Every page of every part registers with the painter, part by part, after
// a relayout and before the views draw.
void ArrangeScore(const CScore& score, ILayoutPainter& painter);
// Every page of every part lays out its system lines again, so that what
// was added since the last layout has its display items.
void ResetLayoutLines(const CScore& score);
}  // namespace layout
