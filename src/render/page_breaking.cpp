/*
 * Breaks a part's bars into lines and its lines into pages, greedily and in one forward walk.
 * CPageLayouter finds or makes the part's CPartPages and hands its page list to LayoutPages, which
 * empties and refills it. Spanners and columns are worked out only after every line has its page,
 * and then the pages of the whole score are renumbered. The remaining functions walk the finished
 * pages, so pointers to pages taken before a relayout must not be used after it.
 */
#include "render/page_breaking.h"

#include <algorithm>
#include <limits>

#include "model/page_format_list.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "render/score_page_layout.h"
#include "render/system_line_layout.h"

namespace {

// The lower bound of 1 keeps a page width positive even when the margins and bars add up to zero
// or less.
int32_t ClampToLength(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 1, std::numeric_limits<int32_t>::max()));
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Wide, so that a damaged file's margins cannot overflow the difference.
int64_t AvailableWidth(const TPageFormat& format) {
  return int64_t{format.width} - format.rightMargin - format.leftMargin;
}

// Every page of every part numbered in part order.
void RenumberScorePages(const CScore& score) {
  // The index runs on across parts: after a part of three pages, the next part starts at 3. Parts
  // without pages use up no numbers.
  int32_t index = 0;
  for (const CPart* part : score.GetParts())
    if (CPartPages* pages = GetPartPages(*part))
      for (const auto& page : pages->GetPages()) page->SetScorePageIndex(index++);
}

}  // namespace

void LayoutPages(CSystemManager& manager, PageList& pages, TPageFormatList& formats,
                 TLayoutPools& pools, bool singleLine, ILineResizer* resizer) {
  const size_t oldCount = pages.size();
  pages.clear();
  pages.reserve(oldCount + 1);
  CPart* part = manager.GetPart();
  const std::vector<CSystem*>& bars = manager.GetSystems();

  // The counter goes back first, because each NextPageFormat call below stands for one more page.
  formats.ResetPageCounter();
  TPageFormat format = formats.NextPageFormat();
  // The margins are added to the bars' width so that they cancel out in AvailableWidth: margins of
  // 1000 each and bars of 50000 give a width of 52000 and 50000 available.
  if (singleLine)
    format.width =
        ClampToLength(int64_t{format.leftMargin} + format.rightMargin + manager.GetTotalWidth());
  int64_t available = AvailableWidth(format);
  auto addPage = [&](const TPageFormat& pageFormat) {
    pages.push_back(std::make_unique<CScorePageLayout>(
        pageFormat, static_cast<int32_t>(pages.size()), part, &pages));
    return pages.back().get();
  };
  CScorePageLayout* page = addPage(format);
  if (part)
    page->SetBands(
        part->GetParam(CScorePageLayout::kPartShowTitle) ? CScorePageLayout::kTitleHeight : 0,
        part->GetParam(CScorePageLayout::kPartShowComposer) ? CScorePageLayout::kComposerHeight
                                                            : 0);

  std::vector<CSystemLineLayout*> newLines;
  std::unique_ptr<CSystemLineLayout> open;
  size_t lineStart = 0;
  size_t i = 0;
  while (i < bars.size()) {
    if (!open) {
      open = std::make_unique<CSystemLineLayout>(pools);
      lineStart = i;
    }
    open->AddBar(bars[i]);
    const int64_t used =
        int64_t{open->GetLeftIndent()} + open->GetRightIndent() + open->GetBarsWidth();
    const CSystem* next = i + 1 < bars.size() ? bars[i + 1] : nullptr;
    // Captures by reference, so asking again after available has changed can give another answer.
    // With 9000 used and a next bar of 1500, the line ends at 10000 available but not at 12000. A
    // bar that starts joined to the one before never ends the line for lack of width, though a
    // page break on it still can.
    auto lineEnds = [&] {
      if (!next) return true;
      if (used + next->GetTotalWidth() > available && !next->StartsJoined()) return true;
      return open->GetBarCount() > 0 && next->StartsWithPageBreak() && !singleLine;
    };
    if (!lineEnds()) {
      ++i;
      continue;
    }
    if (resizer) {
      // The width the line gets on the page it lands on.
      open->BuildStaffLines();
      // If the current page has no room for the line, it will land on the next one, whose index
      // equals the present page count. That format is looked up by index, as NextPageFormat is
      // called only when the page is really added.
      const int64_t pageWidth =
          page->Takes(*open)
              ? available
              : AvailableWidth(formats.GetPageFormat(static_cast<int>(pages.size())));
      const int64_t contentWidth = pageWidth - open->GetLeftIndent() - open->GetRightIndent();
      if (resizer->ResizeLine(static_cast<int>(lineStart), static_cast<int>(i),
                              ClampToInt32(contentWidth))) {
        // The bars may have new widths, so the line is thrown away and gathered again from its
        // first bar, and the break may fall elsewhere. This repeats until the resizer answers
        // false, so a resizer that always answers true would never let the pass finish.
        open.reset();
        i = lineStart;
        continue;
      }
    }
    ++i;
    // The raw pointer outlives the handover of open to the page. An accepted line must leave open
    // empty, since that is what makes the next bar start a new line.
    CSystemLineLayout* line = open.get();
    if (page->AddSystemIfFits(open)) {
      newLines.push_back(line);
      continue;
    }
    format = formats.NextPageFormat();
    page = addPage(format);
    available = AvailableWidth(format);
    // A wider page lets the refused line take more bars first.
    if (lineEnds()) {
      page->AddSystemIfFits(open);
      newLines.push_back(line);
    }
  }
  // There is a page even for a part without bars, because the first one is added before the loop.
  if (singleLine) {
    pages.back()->FitWidthToLine();
    pages.back()->FitHeightToLine();
  }

  // Every staff is recalculated before the first one is laid out; null staves are skipped.
  for (CStaff* staff : manager.GetStaves())
    if (staff) staff->RecalcSpanners();
  for (CStaff* staff : manager.GetStaves())
    if (staff) staff->LayoutSpanners();
  for (CSystemLineLayout* line : newLines) {
    line->ComputeBarColumns();
    line->ComputeEndColumns();
  }
  if (CScore* score = manager.GetScore()) {
    score->AdvanceChangeCounter();
    RenumberScorePages(*score);
    score->AdvanceChangeCounter();
  }
}

CPartPages::~CPartPages() = default;

// Searches page by page; a bar that is on no line gives 0.
int32_t CPartPages::GetContentWidthOfBar(const CSystem* bar) const {
  for (const auto& page : m_pages)
    if (const CSystemLineLayout* line = page->FindLineOfBar(bar)) return line->GetContentWidth();
  return 0;
}

std::vector<std::vector<CSystem*>> CPartPages::GetLineBars() const {
  std::vector<std::vector<CSystem*>> lines;
  for (const auto& page : m_pages)
    for (const auto& line : page->GetLines()) {
      std::vector<CSystem*>& bars = lines.emplace_back();
      for (const TBarEntry& entry : line->GetBarEntries()) bars.push_back(entry.bar);
    }
  return lines;
}

// Null also when the part holds another kind of IPartPages, which Layout then replaces with a
// CPartPages.
CPartPages* GetPartPages(const CPart& part) {
  return dynamic_cast<CPartPages*>(part.GetLayoutPages());
}

void CPageLayouter::LayoutPart(CPart& part, bool longView) {
  Layout(part, longView, nullptr);
}

void CPageLayouter::LayoutPartResizingLines(CPart& part, bool longView, ILineResizer& resizer) {
  Layout(part, longView, &resizer);
}

void CPageLayouter::Layout(CPart& part, bool longView, ILineResizer* resizer) {
  CScore* score = part.GetScore();
  CSystemManager* manager = part.GetSystemManager();
  if (!score || !manager) return;
  CPartPages* pages = GetPartPages(part);
  if (!pages) {
    auto made = std::make_unique<CPartPages>();
    // The plain pointer is taken before the move, which leaves made empty.
    pages = made.get();
    part.SetLayoutPages(std::move(made));
  }
  LayoutPages(*manager, pages->GetPages(), part.GetPageFormats(), score->GetLayoutPools(), longView,
              resizer);
}

namespace layout {
void InstallPageLayout() {
  // Static, because the registered pointer must stay valid after this function returns.
  static CPageLayouter layouter;
  nv::SetPartLayouter(&layouter);
}

void ArrangeScore(const CScore& score, ILayoutPainter& painter) {
  for (const CPart* part : score.GetParts())
    if (CPartPages* pages = GetPartPages(*part))
      for (const auto& page : pages->GetPages()) page->Arrange(painter);
}

// Lines keep their bars and pages here; only LayoutPages breaks them anew.
void ResetLayoutLines(const CScore& score) {
  for (const CPart* part : score.GetParts())
    if (CPartPages* pages = GetPartPages(*part))
      for (const auto& page : pages->GetPages()) page->LayoutSystemLines();
}
}  // namespace layout
