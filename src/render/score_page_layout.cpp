/*
 * Fills one page with system lines, works out where the lines, bands and page number stand, and
 * draws and searches the result. Lines enter through AddSystemIfFits, which asks Takes, moves an
 * accepted line into m_lines and adds its height to m_usedHeight for the next test. SetBands has
 * to run before the page is filled, because Takes counts the band heights. Arrange registers the
 * sheet and places the lines under margin and bands; Draw paints the page items and then hands
 * over to each line. Line and item searches walk m_lines from top to bottom, and neighbouring
 * pages are found by position in the page list.
 */
#include "render/score_page_layout.h"

#include <algorithm>
#include <string>

#include "model/page_format_list.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "options/option_ids.h"
#include "render/layout_edit_context.h"
#include "render/layout_options.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

// Option values outside the enums still give a result: an unknown show value hides the number, an
// unknown horizontal one centres it and an unknown vertical one puts it at the bottom.
TPageNumberPlacement GetPageNumberPlacement(int32_t show, int32_t horizontal, int32_t vertical,
                                            int32_t pageIndex, int32_t pageRole) {
  TPageNumberPlacement placement;
  placement.shown = show == CScorePageLayout::kAllPages ||
                    (show == CScorePageLayout::kWithoutFirstPage && pageIndex != 0);
  // Only kRoleLeft counts as a left page; every other role, kRoleHeader included, is handled as a
  // right page.
  const bool leftPage = pageRole == TPageFormat::kRoleLeft;
  switch (horizontal) {
    case CScorePageLayout::kLeft: placement.align = TTextAlign::kLeft; break;
    case CScorePageLayout::kRight: placement.align = TTextAlign::kRight; break;
    case CScorePageLayout::kInside:
      // The inside edge is the one facing the neighbouring page: right on a left page, left on a
      // right page. kOutside is the exact mirror.
      placement.align = leftPage ? TTextAlign::kRight : TTextAlign::kLeft;
      break;
    case CScorePageLayout::kOutside:
      placement.align = leftPage ? TTextAlign::kLeft : TTextAlign::kRight;
      break;
    default: placement.align = TTextAlign::kCentre; break;
  }
  placement.atTop = vertical == CScorePageLayout::kTop;
  return placement;
}

// The format is copied into the base class, so the Fit methods can change this page's width and
// height without touching the caller's format. Part and list are plain pointers that the page
// doesn't own.
CScorePageLayout::CScorePageLayout(const TPageFormat& format, int32_t pageIndex, CPart* part,
                                   const PageList* list)
    : TPageFormat(format), m_pList(list), m_pageIndex(pageIndex), m_pPart(part) {
  m_lines.reserve(10);
}

// Defined here because the header only forward-declares CSystemLineLayout, and deleting through
// unique_ptr needs the complete type.
CScorePageLayout::~CScorePageLayout() = default;

bool CScorePageLayout::AddSystemIfFits(std::unique_ptr<CSystemLineLayout>& line) {
  // The staff lines first: their labels may widen the line's indent.
  line->BuildStaffLines();
  // Set before the fit test, so a refused line also comes back with its staff lines built and this
  // page's width. The next page it is offered to sets the width again.
  line->SetLineWidth(width - rightMargin - leftMargin);
  if (!Takes(*line)) return false;
  const int32_t room = height - bottomMargin - topMargin;
  // A line taller than an empty page is squeezed as far as it goes and
  // placed anyway, so that every bar lands on some page.
  if (line->GetHeight() > room) line->Compress(SaturateToInt32(int64_t{line->GetHeight()} - room));
  line->SetPage(this);
  // The height is read after the squeeze, so a compressed line counts with its reduced height. The
  // sum is made in 64 bits and clamped, since adding in 32 bits could overflow.
  m_usedHeight = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t{m_usedHeight} + line->GetHeight(), INT32_MIN, INT32_MAX));
  line->ComputeBarColumns();
  line->ComputeEndColumns();
  // The caller's pointer is null from here on, so anything that still needs the line has to happen
  // above.
  m_lines.push_back(std::move(line));
  return true;
}

// The first line is taken whatever its height and even when it starts with a page break; otherwise
// such a line would be refused by every page. Example for a later line: height 29700 with margins
// of 1000 gives a room of 27700. Bands of 7620 and a used height of 12000 leave space for a line
// of 8000 (27620) but not for one of 8100 (27720). An exact fit is accepted.
bool CScorePageLayout::Takes(CSystemLineLayout& line) const {
  const int32_t room = height - bottomMargin - topMargin;
  // Summed wide: the line heights come from the file's spaces.
  return m_lines.empty() ||
         (int64_t{m_titleHeight} + m_composerHeight + m_usedHeight + line.GetHeight() <= room &&
          !line.StartsWithPageBreak());
}

// Only the first line is measured, so this suits a page that holds a single line. A page without
// lines keeps its height.
void CScorePageLayout::FitHeightToLine() {
  if (m_lines.empty()) return;
  height = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_titleHeight} + m_composerHeight +
                                                        bottomMargin + topMargin +
                                                        m_lines.front()->GetHeight(),
                                                    INT32_MIN, INT32_MAX));
}

void CScorePageLayout::FitWidthToLine() {
  if (m_lines.empty()) return;
  CSystemLineLayout& line = *m_lines.front();
  // Summed wide: the widths come from the file.
  int64_t wanted = int64_t{leftMargin} + rightMargin + line.GetLeftIndent() + line.GetRightIndent();
  // Stored widths are summed because the line has already been justified, and its current bar
  // widths would only give back the old page width.
  for (const TBarEntry& entry : line.GetBarEntries()) wanted += entry.bar->GetStoredWidth();
  // The present width is the lower bound, so the page can grow but never shrink: at width 21000, a
  // wanted 18000 leaves 21000 and a wanted 30000 gives 30000.
  width = static_cast<int32_t>(std::clamp<int64_t>(wanted, width, INT32_MAX));
  line.SetLineWidth(GetPrintableWidth());
}

// ---------------------------------------------------------------- drawing

void CScorePageLayout::Arrange(ILayoutPainter& painter) {
  TPageSheet sheet;
  sheet.width = width;
  sheet.height = height;
  sheet.leftMargin = leftMargin;
  sheet.topMargin = topMargin;
  sheet.rightMargin = rightMargin;
  sheet.bottomMargin = bottomMargin;
  sheet.titleHeight = m_titleHeight;
  sheet.composerHeight = m_composerHeight;
  sheet.headerOrRightPage = role == kRoleHeader || role == kRoleRight;
  painter.RegisterPage(sheet);
  // GetLineTop starts from the same sum; the two must change together, or line marks would no
  // longer match the arranged lines.
  painter.AdvanceY(topMargin + m_titleHeight + m_composerHeight);
  for (const auto& line : m_lines) line->Arrange(painter);
}

// Without a context there is no sheet, margin frame or line mark, while page number, bands and
// lines are still drawn.
void CScorePageLayout::Draw(ILayoutPainter& painter, const ILayoutEditContext* context,
                            const CRect* clip) {
  const CScore* score = m_pPart ? m_pPart->GetScore() : nullptr;
  if (context) {
    painter.DrawPageSheet();
    const bool picture = context->IsRenderingPicture();
    const bool preview = context->IsFullPagePreview();
    const bool centred =
        m_pPart && m_pPart->GetPageFormats().GetLayoutKind() == TPageFormatList::kCenterOnPage;
    // A picture gets no frame. In the full page preview the frame depends on the kCenterOnPage
    // layout alone, and ShowsMargins is asked only outside the preview.
    if (!picture && (preview ? centred : context->ShowsMargins()))
      painter.DrawMarginFrame(
          CRect(leftMargin, topMargin, width - rightMargin, height - bottomMargin));
  }
  // The fallback for the show option is kNoPages, so the number appears only when the document
  // asks for it.
  const TPageNumberPlacement number = GetPageNumberPlacement(
      layout::GetDocumentOption(score, nv::opt::kPageNumberShow, kNoPages),
      layout::GetDocumentOption(score, nv::opt::kPageNumberHorizontal, kMiddle),
      layout::GetDocumentOption(score, nv::opt::kPageNumberVertical, kBottom), m_pageIndex, role);
  // m_pageIndex counts from 0, so the page with index 0 prints "1".
  if (number.shown)
    painter.DrawPageNumber(std::to_string(m_pageIndex + 1), number.align, leftMargin,
                           width - rightMargin, number.atTop ? topMargin : height - bottomMargin);
  // A score can only come from m_pPart, so testing it also guards the m_pPart uses inside.
  if (m_titleHeight != 0 && score) {
    std::string title = score->GetTitle();
    if (score->GetPartCount() > 1 && !m_pPart->GetName().empty())
      title += " - " + m_pPart->GetName();
    // The y passed is the lower edge of the title band plus the part's offset: margin 1000, offset
    // 200 and band 4572 give 5772. The composer below adds its own band to the title's, so it
    // moves up when there is no title.
    painter.DrawTitle(title, kTitleStyle,
                      topMargin + m_pPart->GetParam(kPartTitleOffset) + m_titleHeight);
  }
  if (m_composerHeight != 0 && score)
    painter.DrawComposer(
        score->GetComposer(), kComposerStyle, width - rightMargin,
        topMargin + m_pPart->GetParam(kPartComposerOffset) + m_titleHeight + m_composerHeight);
  // The x values passed above already include the left margin, while the lines are laid out to the
  // printable width only. The origin therefore moves here, just ahead of the lines.
  painter.SetOriginX(leftMargin);
  if (context && context->GetCurrentPage() == this) {
    const CSystemLineLayout* current = context->GetCurrentLine();
    // IndexOfLine compares pointers without following them, so a null current line, or one that is
    // not on this page, is turned away before GetHeight is called on it.
    if (IndexOfLine(current) >= 0) {
      const int32_t top = GetLineTop(current);
      const int32_t bottom = top + const_cast<CSystemLineLayout*>(current)->GetHeight();
      for (int mark = 0; mark < 2; ++mark)
        if (context->HasLineMark(mark)) painter.DrawLineMark(mark, top, bottom);
    }
  }
  for (const auto& line : m_lines) line->Draw(painter, context, clip);
}

// ---------------------------------------------------------------- queries

int32_t CScorePageLayout::GetLineTop(const CSystemLineLayout* line) const {
  // Measured from the page's top edge. With a top margin of 1000, no bands and lines of 5000 and
  // 6000, the second line starts at 6000. A line that is not on the page gives the bottom of the
  // last one, here 12000, so callers that care check IndexOfLine first.
  int32_t top = topMargin + m_titleHeight + m_composerHeight;
  for (const auto& each : m_lines) {
    if (each.get() == line) break;
    top += each->GetHeight();
  }
  return top;
}

int CScorePageLayout::IndexOfLine(const CSystemLineLayout* line) const {
  for (size_t i = 0; i < m_lines.size(); ++i)
    if (m_lines[i].get() == line) return static_cast<int>(i);
  return -1;
}

// A null line means "start from the end" and gives the last line of the page, which is how the
// step to the previous page is made. A line from another page gives null.
CSystemLineLayout* CScorePageLayout::GetPreviousLine(const CSystemLineLayout* line,
                                                     bool acrossPages) const {
  if (!line) return m_lines.empty() ? nullptr : m_lines.back().get();
  const int at = IndexOfLine(line);
  if (at > 0) return m_lines[static_cast<size_t>(at) - 1].get();
  // Only the directly preceding page is asked; if it has no lines, the answer is null rather than
  // a line from further back.
  if (at == 0 && acrossPages)
    if (const CScorePageLayout* previous = GetPreviousPage())
      return previous->GetPreviousLine(nullptr, false);
  return nullptr;
}

CSystemLineLayout* CScorePageLayout::GetNextLine(const CSystemLineLayout* line,
                                                 bool acrossPages) const {
  // Mirror of GetPreviousLine: null gives the first line, and the step across pages starts from
  // there.
  if (!line) return m_lines.empty() ? nullptr : m_lines.front().get();
  const int at = IndexOfLine(line);
  if (at >= 0 && at + 1 < static_cast<int>(m_lines.size()))
    return m_lines[static_cast<size_t>(at) + 1].get();
  if (at >= 0 && acrossPages)
    if (const CScorePageLayout* next = GetNextPage()) return next->GetNextLine(nullptr, false);
  return nullptr;
}

bool CScorePageLayout::IsFirstLine(const CSystemLineLayout* line) const {
  return !m_lines.empty() && m_lines.front().get() == line;
}

bool CScorePageLayout::IsLastLine(const CSystemLineLayout* line) const {
  return !m_lines.empty() && m_lines.back().get() == line;
}

CSystemLineLayout* CScorePageLayout::FindLineByBarIndex(int barIndex) const {
  for (const auto& line : m_lines) {
    const CSystem* first = line->GetFirstBar();
    const CSystem* last = line->GetLastBar();
    // Both ends are inclusive: a line from bar 5 to bar 8 answers for 5 and for 8. A line without
    // a first or last bar is passed over.
    if (first && last && first->GetIndex() <= barIndex && last->GetIndex() >= barIndex)
      return line.get();
  }
  return nullptr;
}

CSystemLineLayout* CScorePageLayout::FindLineOfBar(const CSystem* bar) const {
  for (const auto& line : m_lines)
    for (const TBarEntry& entry : line->GetBarEntries())
      if (entry.bar == bar) return line.get();
  return nullptr;
}

// Decided by the position in the list and not by m_pageIndex, so a page without a list is never
// the first one.
bool CScorePageLayout::IsFirstPage() const {
  return m_pList && !m_pList->empty() && m_pList->front().get() == this;
}

CScorePageLayout* CScorePageLayout::GetPreviousPage() const {
  if (!m_pList) return nullptr;
  for (size_t i = 1; i < m_pList->size(); ++i)
    if ((*m_pList)[i].get() == this) return (*m_pList)[i - 1].get();
  return nullptr;
}

CScorePageLayout* CScorePageLayout::GetNextPage() const {
  if (!m_pList) return nullptr;
  // Written as i + 1 < size because size() - 1 would wrap round to a huge value for an empty list.
  for (size_t i = 0; i + 1 < m_pList->size(); ++i)
    if ((*m_pList)[i].get() == this) return (*m_pList)[i + 1].get();
  return nullptr;
}

// The sign is tested before the cast, which would turn a negative index into a very large one.
bool CScorePageLayout::GetPageImage(std::string& fileName, int32_t& pageIndex) const {
  return m_pPart && m_pageIndex >= 0 &&
         m_pPart->GetPageImageInfo(static_cast<size_t>(m_pageIndex), fileName, pageIndex);
}

void CScorePageLayout::LayoutSystemLines() {
  for (const auto& line : m_lines) line->LayoutStaffLines(false);
}

void CScorePageLayout::UpdateStaffLineGeometry(const ILayoutPainter& painter) {
  for (const auto& line : m_lines)
    for (const auto& staffLine : line->GetStaffLines()) staffLine->UpdateGeometry(painter);
}

void CScorePageLayout::NormalizeBarParams(COperationManager& manager) {
  for (const auto& line : m_lines) line->NormalizeBarParams(manager);
}

void CScorePageLayout::DeleteStaffFromBar(COperationManager& manager, const CStaff* staff,
                                          int barIndex) {
  for (const auto& line : m_lines) {
    const CSystem* first = line->GetFirstBar();
    // The line's first bar decides: deleting from bar 10 leaves a line of bars 8 to 12 as it is
    // and starts with the line after it.
    if (!first || first->GetIndex() < barIndex) continue;
    if (CStaffLineLayout* staffLine = line->FindStaffLine(staff))
      staffLine->DeleteStaffInLine(manager);
  }
}

namespace {
// How far the point lies from the staff line's extent; 0 inside.
int64_t DistanceTo(const CStaffLineLayout& staffLine, CPoint point) {
  const int64_t dx = point.x < staffLine.GetLeft()    ? staffLine.GetLeft() - point.x
                     : point.x > staffLine.GetRight() ? point.x - staffLine.GetRight()
                                                      : 0;
  const int64_t dy = point.y < staffLine.GetTop()      ? staffLine.GetTop() - point.y
                     : point.y > staffLine.GetBottom() ? point.y - staffLine.GetBottom()
                                                       : 0;
  // The squared distance is enough for comparing and needs no root: 3 to the left and 4 above
  // gives 25. Points on the edge count as inside.
  return dx * dx + dy * dy;
}
}  // namespace

std::vector<TDisplayListItem*> CScorePageLayout::FindItemsInRect(const CRect& rect,
                                                                 uint32_t modeFlags,
                                                                 int32_t toolId) const {
  std::vector<TDisplayListItem*> found;
  CRect words;
  // The rectangle is converted anew for each staff line, because each one searches in its own
  // position words. Where the conversion fails, the staff line adds nothing.
  for (const auto& line : m_lines)
    for (const auto& staffLine : line->GetStaffLines())
      if (staffLine->ToPositionWords(rect, words))
        for (int32_t index : staffLine->FindItemsInRect(words, modeFlags, toolId, 0))
          found.push_back(staffLine->GetItem(index));
  return found;
}

std::vector<CMeasure*> CScorePageLayout::FindMeasuresInRect(const CRect& rect) const {
  std::vector<CMeasure*> found;
  CRect words;
  for (const auto& line : m_lines)
    for (const auto& staffLine : line->GetStaffLines())
      if (staffLine->ToPositionWords(rect, words))
        for (CMeasure* measure : staffLine->FindMeasuresInRect(words)) found.push_back(measure);
  return found;
}

CStaffLineLayout* CScorePageLayout::FindStaffLineAt(CPoint point) const {
  for (const auto& line : m_lines)
    for (const auto& staffLine : line->GetStaffLines())
      if (DistanceTo(*staffLine, point) == 0) return staffLine.get();
  return nullptr;
}

CStaffLineLayout* CScorePageLayout::FindNearestStaffLine(CPoint point) const {
  CStaffLineLayout* nearest = nullptr;
  int64_t best = 0;
  for (const auto& line : m_lines)
    for (const auto& staffLine : line->GetStaffLines()) {
      const int64_t distance = DistanceTo(*staffLine, point);
      // The test for null comes first because best means nothing until a staff line has been seen.
      // The strict comparison keeps the upper staff line on a tie.
      if (!nearest || distance < best) {
        nearest = staffLine.get();
        best = distance;
      }
    }
  return nearest;
}
