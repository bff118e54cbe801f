// Where the editor works: hover tracking, scrolling to a line and the
// navigation between systems, pages and parts.
#include <algorithm>
#include <climits>

#include "editor/palette_set.h"
#include "editor/property_dialogs.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "notation/item_pools.h"
#include "notation/palette_tools.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

namespace {
// Keeps the editor's current position, held as page, line and staff line indexes beside the
// pointers resolved from them, in step with the mouse and the navigation commands. Hover tracking
// picks a staff line of the current page and sets indexes and pointers together. Navigation
// changes only the indexes; ForceResolve then resolves them, and the scroll helpers bring the
// place into view. Page indexes run through the whole score, while line indexes count within one
// page.
constexpr int kClusterTool = nv::kToolCluster;
// What the hover asks the items to react to.
constexpr uint32_t kHoverModeMask = 0x31BF58;
}  // namespace

// Mixes two units: the horizontal values come from the page row in layout units and are scaled
// here, while top and spacing come from the painter in device pixels and must not be scaled again.
// The height is one gap fewer than the number of lines. A staff line without a page, or without a
// painter row, gives an empty rectangle.
CRect CScoreEditContext::GetStaffLineRect(const CStaffLineLayout* staffLine) const {
  if (!staffLine || !staffLine->GetLine() || !staffLine->GetLine()->GetPage()) return {};
  const CSystemLineLayout* line = staffLine->GetLine();
  const TPainterPageRow* row = m_painter.GetRow(line->GetPage()->GetScorePageIndex());
  int32_t top = 0;
  int32_t spacing = 0;
  if (!row || !m_painter.GetStaffRow(staffLine, top, spacing)) return {};
  const int32_t left = row->left + row->leftMargin + line->GetLeftIndent();
  const double s = GetZoom() * 0.01;
  return {static_cast<int32_t>(left * s), top,
          static_cast<int32_t>((left + line->GetContentWidth()) * s),
          top + (CStaffLineLayout::kStaffLineCount - 1) * spacing};
}

// Distance of the point from the staff line's left edge in layout units. The edge is in device
// pixels and is divided back by the zoom: at zoom 50 a left of 100 becomes 200, so layout x 260
// gives 60. The lower bound avoids dividing by zero.
int32_t CScoreEditContext::StaffLineX(const TScaledPoint& point,
                                      const CStaffLineLayout* staffLine) const {
  const CRect staff = GetStaffLineRect(staffLine);
  return point.point.x - static_cast<int32_t>(staff.left * 100.0 / std::max(0.01, GetZoom()));
}

// Reaches two staff heights below the last staff line: a last staff from 300 to 340 gives a bottom
// of 420. Without a current line the rectangle is empty.
CRect CScoreEditContext::GetLineRect() const {
  if (!m_pLine || m_pLine->GetStaffLines().empty()) return {};
  const CRect first = GetStaffLineRect(m_pLine->GetFirstStaffLine());
  const CRect last = GetStaffLineRect(m_pLine->GetLastStaffLine());
  return {first.left, first.top, std::max(first.right, last.right),
          last.bottom + 2 * last.Height()};
}

bool CScoreEditContext::ComputeLineScroll(int32_t offset, const CRect* visible,
                                          CPoint& target) const {
  const CRect line = GetLineRect();
  const auto scaled = [this](int32_t x) { return static_cast<int32_t>(x * GetZoom() / 100.0); };
  if (!visible) {
    target = {line.left + scaled(offset), line.top};
    return true;
  }
  target = visible->TopLeft();
  const int32_t left = line.left - visible->Width() / 10 + scaled(offset);
  // The x stays while left lies strictly inside the window. Otherwise left becomes the new edge, a
  // tenth of the width before the wanted place: in a window from 0 to 1000, line.left 50 and a
  // scaled offset of 1200 give 1150, so the place at 1250 stands 100 pixels in.
  if (!(left > visible->left && left < visible->right)) target.x = left;
  // A line that fits gets a sixth of the spare height above it, 100 pixels for a 300 pixel line in
  // a 900 pixel window. A taller one starts at the window's top.
  if (line.top < visible->top || line.bottom > visible->bottom)
    target.y = line.Height() < visible->Height()
                   ? line.top - (visible->Height() - line.Height()) / 6
                   : line.top;
  return target != visible->TopLeft();
}

void CScoreEditContext::ScrollToLine(int32_t offset, const CRect* visible) {
  if (!EnsurePositionCurrent()) return;
  CPoint target;
  if (ComputeLineScroll(offset, visible, target) && m_pView) m_pView->ScrollTo(target);
}

void CScoreEditContext::ScrollToStaffLine(int32_t offset, const CRect& visible) {
  if (!EnsurePositionCurrent() || !m_pLine) return;
  const CRect line = GetLineRect();
  // A line that fits is shown whole; else the current staff line.
  const CRect staff = GetStaffLineRect(line.Height() <= visible.Height() || !m_pStaffLine
                                           ? m_pLine->GetFirstStaffLine()
                                           : m_pStaffLine);
  const auto scaled = [this](int32_t x) { return static_cast<int32_t>(x * GetZoom() / 100.0); };
  CPoint target = visible.TopLeft();
  const int32_t left = staff.left - visible.Width() / 10 + scaled(offset);
  if (!(left > visible.left && left < visible.right)) target.x = left;
  if (staff.top < visible.top || staff.bottom > visible.bottom)
    target.y = staff.Height() < visible.Height()
                   ? staff.top - (visible.Height() - staff.Height()) / 6
                   : staff.top;
  if (target != visible.TopLeft() && m_pView) m_pView->ScrollTo(target);
}

// The answer tells only whether the current staff line changed, not whether an item was touched.
// With nearest set, the closest staff line of the page is taken; without it, only one whose
// rectangle holds the point, edges included. A sticky tool keeps the staff line as it is.
bool CScoreEditContext::TrackHover(const TScaledPoint& point, bool nearest, uint32_t extra) {
  if (m_pView && m_pView->IsImagePane()) return false;
  EnsurePositionCurrent();
  const bool mayHighlight = !m_velocityActive && !m_tempoActive;
  CStaffLineLayout* before = m_pStaffLine;
  const CPoint device(point.scaled.x, point.scaled.y);
  if (m_pPage && !Palettes().IsToolSticky(m_pView && m_pView->IsShiftHeld(),
                                          m_pView && m_pView->IsCapsLockOn())) {
    int64_t best = -1;
    const auto& lines = m_pPage->GetLines();
    for (size_t l = 0; l < lines.size(); ++l) {
      const auto& staffLines = lines[l]->GetStaffLines();
      for (size_t s = 0; s < staffLines.size(); ++s) {
        const CRect rect = GetStaffLineRect(staffLines[s].get());
        const int64_t dx = device.x < rect.left    ? rect.left - device.x
                           : device.x > rect.right ? device.x - rect.right
                                                   : 0;
        const int64_t dy = device.y < rect.top      ? rect.top - device.y
                           : device.y > rect.bottom ? device.y - rect.bottom
                                                    : 0;
        // Squared distance, 0 inside the rectangle: 30 across and 40 down give 2500. The root is
        // not needed for comparing. On a tie the earlier staff line stays, as a later one must be
        // strictly nearer.
        const int64_t distance = dx * dx + dy * dy;
        const bool take = nearest ? (best < 0 || distance < best) : (best < 0 && distance == 0);
        if (!take) continue;
        best = distance;
        // Indexes and pointers change together here, because no resolution follows that would
        // bring them back into agreement.
        m_lineIndex = static_cast<int>(l);
        m_staffLineIndex = static_cast<int>(s);
        m_pLine = lines[l].get();
        m_pStaffLine = staffLines[s].get();
      }
    }
  }
  const bool changed = m_pStaffLine != before;
  if (changed && m_pTouched) {
    HighlightItem(m_pTouched, false);
    m_pTouched = nullptr;
  }
  if (!m_pStaffLine) return changed;
  TDisplayListItem* found = nullptr;
  if (mayHighlight) {
    // A line laid out again after an edit builds its items when it is next
    // drawn; the pointer may get there first.
    if (!m_pStaffLine->AreItemsBuilt() && m_pLine)
      m_pStaffLine->BuildDisplayList(m_pLine->GetBarEntries(), false);
    // The conversion from y to a position word goes by the painter's current staff, so this comes
    // first.
    m_painter.SetCurrentStaff(m_pStaffLine);
    // Items stand in position words with their staff placement, and the hit
    // test takes x from where the staff line was drawn.
    const uint32_t position =
        m_painter.YToPositionWord(device.y, false, CSymbolPainter::kOnStaff << 8);
    const int32_t x = StaffLineX(point, m_pStaffLine) + m_pStaffLine->GetLeft();
    const int32_t index = m_pStaffLine->FindItemAt(
        x, static_cast<int32_t>(position), GetModeWord() & kHoverModeMask, GetCurrentTool(), extra);
    if (index >= 0) found = m_pStaffLine->GetItem(index);
  }
  if (found) {
    if (found != m_pTouched) {
      if (m_pTouched) HighlightItem(m_pTouched, false);
      HighlightItem(found, true);
      m_pTouched = found;
    }
  } else if (m_pTouched) {
    const nv::CPaletteSet& palettes = Palettes();
    // While the cluster tool is inserting, the touched item is kept when the pointer leaves it
    // within the same staff line. TrackInsertCursor shows no guide for that tool without a touched
    // item.
    const bool keepForCluster = (GetModeWord() & nv::edit_mode::kInsert) &&
                                palettes.IsToolEnabled(kClusterTool) &&
                                palettes.IsToolSelected(kClusterTool);
    if (!keepForCluster) {
      HighlightItem(m_pTouched, false);
      m_pTouched = nullptr;
    }
  }
  return changed;
}

// Climbs from the item through its staff line and line to the page, and gives up if a link is
// missing. With samePartOnly, an item of another part leaves the position alone. All three indexes
// are set before ForceResolve uses them.
void CScoreEditContext::MakeItemCurrent(TDisplayListItem* item, bool samePartOnly,
                                        const CRect* visible, bool alignLine) {
  if (!item) return;
  auto* staffLine = static_cast<CStaffLineLayout*>(item->staffLine);
  if (!staffLine || !staffLine->GetLine() || !staffLine->GetLine()->GetPage()) return;
  CSystemLineLayout* line = staffLine->GetLine();
  CScorePageLayout* page = line->GetPage();
  if (samePartOnly && page->GetPart() != m_pPart) return;
  m_pageIndex = page->GetScorePageIndex();
  m_lineIndex = page->IndexOfLine(line);
  m_staffLineIndex = line->IndexOfStaffLine(staffLine);
  ForceResolve();
  if (alignLine || !visible)
    ScrollToLine(item->left, visible);
  else
    ScrollToStaffLine(item->left, *visible);
}

void CScoreEditContext::MakeItemCurrentInView(TDisplayListItem* item, bool samePartOnly,
                                              bool alignLine) {
  if (!m_pView) return;
  const CRect visible = m_pView->GetVisibleRect();
  MakeItemCurrent(item, samePartOnly, &visible, alignLine);
}

// ---------------------------------------------------------------- navigation

int CScoreEditContext::FirstPageOfPart(int part) const {
  // Sums the pages of the parts before the given one, which is its first page in the score-wide
  // count: after parts of 3 and 2 pages, part 2 starts at index 5. Parts without pages add
  // nothing.
  int index = 0;
  for (int p = 0; p < part && p < m_score.GetPartCount(); ++p)
    if (const CPartPages* pages = GetPartPages(*m_score.GetParts()[static_cast<size_t>(p)]))
      index += pages->GetPageCount();
  return index;
}

// Common end of the navigation commands, called once the indexes are set. The null rectangle makes
// it scroll even if the line is already in view.
void CScoreEditContext::FinishNavigation() {
  ForceResolve();
  ScrollToLine(0, nullptr);
}

bool CScoreEditContext::HasNextPart() {
  EnsurePositionCurrent();
  return m_partIndex + 1 < GetPartCount();
}

bool CScoreEditContext::HasPreviousPart() {
  EnsurePositionCurrent();
  return m_partIndex > 0;
}

bool CScoreEditContext::CanGoNextPage() {
  if (!EnsurePositionCurrent()) return false;
  return HasNextPart() || GetCurrentPageNumber() + 1 < GetPageCount();
}

bool CScoreEditContext::CanGoPreviousPage() {
  if (!EnsurePositionCurrent()) return false;
  return m_partIndex >= 1 || GetCurrentPageNumber() > 0;
}

bool CScoreEditContext::CanGoNextSystem() {
  if (!EnsurePositionCurrent()) return false;
  return CanGoNextPage() || m_lineIndex + 1 < static_cast<int>(m_pPage->GetLines().size());
}

bool CScoreEditContext::CanGoPreviousSystem() {
  if (!EnsurePositionCurrent()) return false;
  return CanGoPreviousPage() || m_lineIndex > 0;
}

void CScoreEditContext::GoPreviousPart() {
  if (!HasPreviousPart()) return;
  m_pageIndex = FirstPageOfPart(m_partIndex) - 1;
  m_lineIndex = 0;
  FinishNavigation();
}

void CScoreEditContext::GoNextPart() {
  if (!HasNextPart()) return;
  // First page plus page count is where the next part starts: 3 + 2 = 5.
  m_pageIndex = FirstPageOfPart(m_partIndex) + GetPageCount();
  m_lineIndex = 0;
  FinishNavigation();
}

void CScoreEditContext::GoPreviousPage() {
  if (!CanGoPreviousPage()) return;
  --m_pageIndex;
  m_lineIndex = 0;
  FinishNavigation();
}

void CScoreEditContext::GoNextPage() {
  if (!CanGoNextPage()) return;
  ++m_pageIndex;
  m_lineIndex = 0;
  FinishNavigation();
}

void CScoreEditContext::GoPreviousSystem() {
  if (!CanGoPreviousSystem()) return;
  if (m_lineIndex == 0) {
    --m_pageIndex;
    m_lineIndex = INT_MAX;  // the resolution clamps it to the last line
  } else {
    --m_lineIndex;
  }
  FinishNavigation();
}

void CScoreEditContext::GoNextSystem() {
  if (!CanGoNextSystem()) return;
  if (m_pPage && m_lineIndex + 1 >= static_cast<int>(m_pPage->GetLines().size())) {
    ++m_pageIndex;
    m_lineIndex = 0;
  } else {
    ++m_lineIndex;
  }
  FinishNavigation();
}

// Takes zero-based numbers, bars counting within the current part. A number out of range returns
// before the indexes are touched, so the position stays.
void CScoreEditContext::GoTo(int type, int index) {
  EnsurePositionCurrent();
  switch (type) {
    case kGoToPart:
      if (index < 0 || index >= GetPartCount()) return;
      m_pageIndex = FirstPageOfPart(index);
      m_lineIndex = 0;
      break;
    case kGoToPage:
      if (index < 0 || index >= GetScorePageCount()) return;
      m_pageIndex = index;
      m_lineIndex = 0;
      break;
    case kGoToBar: {
      if (!m_pPart) return;
      const CPartPages* pages = GetPartPages(*m_pPart);
      if (!pages) return;
      int pageIndex = FirstPageOfPart(m_partIndex);
      // pageIndex advances with the loop to give the hit a score-wide index. This case finishes
      // the navigation itself, as a bar that is not found must change nothing.
      for (const auto& page : pages->GetPages()) {
        if (CSystemLineLayout* line = page->FindLineByBarIndex(index)) {
          m_pageIndex = pageIndex;
          m_lineIndex = page->IndexOfLine(line);
          FinishNavigation();
          return;
        }
        ++pageIndex;
      }
      return;
    }
    default: return;
  }
  FinishNavigation();
}

void CScoreEditContext::ShowGoToDialog(int preset) {
  if (!m_pDialogs || !EnsurePositionCurrent()) return;
  // The dialog remembers the last choice while the program runs; the
  // first time it offers the page.
  static int lastChoice = TGoToForm::kPage;
  TGoToForm form;
  const CSystem* firstBar = m_pLine ? m_pLine->GetFirstBar() : nullptr;
  // The dialog counts from 1, the editor from 0. The order must stay part, page, bar, since the
  // choice indexes these arrays and is also passed to GoTo as its type.
  form.current = {m_partIndex + 1, m_pageIndex + 1, firstBar ? firstBar->GetIndex() + 1 : 1};
  form.upper = {GetPartCount(), GetScorePageCount(), m_pPart ? m_pPart->GetSystemCount() : 0};
  form.base = 1;
  form.newWindowAvailable = m_pView != nullptr;
  // A preset (the status bar's pane) becomes the remembered choice at once.
  if (preset >= TGoToForm::kPart && preset <= TGoToForm::kBar) lastChoice = preset;
  form.choice = lastChoice;
  form.value = form.current[static_cast<size_t>(form.choice)];
  if (!m_pDialogs->RunGoTo(form)) return;
  // Checked before it is remembered, because the next call uses the remembered choice as an array
  // index.
  if (form.choice < TGoToForm::kPart || form.choice > TGoToForm::kBar) return;
  lastChoice = form.choice;
  CScoreEditContext* target = this;
  if (form.newWindow && m_pView) {
    target = m_pView->OpenNewWindow();
    if (!target) return;
  }
  target->GoTo(form.choice, form.value - 1);
}
