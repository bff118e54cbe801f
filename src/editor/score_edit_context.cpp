/*
 * Keeps the score editor's current position as indices (page, line, staff line) and as raw
 * pointers into the layout. The indices survive a relayout and the pointers do not, so
 * ResolveCurrentPosition rebuilds the pointers from the indices and stores the score's change
 * counter in m_snapshot; EnsurePositionCurrent resolves again when the two differ. Zooming and
 * page turning set m_snapshot to 0, which leaves the work to the next resolve, while SelectItem
 * goes the other way, from a display item up to the indices. Around that position sit the page
 * image cache, the controller display byte and the overlay marks. The view may be null, and
 * requests to it are then dropped.
 */
#include "editor/score_edit_context.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/palette_set.h"
#include "editor/score_edit_view.h"
#include "history/operation_manager.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "notation/chunk.h"
#include "notation/item_pools.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/staff_line_layout.h"
#include "render/system_line_layout.h"

// m_layoutPainter is built from m_painter, so m_painter has to stay declared before it in the
// class. Both painters keep working from the score's own text styles, which ties them to the score
// passed in here.
CScoreEditContext::CScoreEditContext(CScore& score, COperationManager& manager,
                                     IScoreEditView* view)
    : m_score(score),
      m_manager(manager),
      m_pView(view),
      m_painter(&score.GetTextStyles()),
      m_layoutPainter(m_painter, &score.GetTextStyles()) {
  // The first use resolves: the score's counter is never 0.
  m_guide.SetOn(false);
  m_guide.SetEraseSkip(1);
  m_guide.SetDrawSkip(0);
}

CScoreEditContext::~CScoreEditContext() = default;

// A set given to this context takes precedence over the shared one, so mode and tool queries go
// through here and not straight to the shared set.
nv::CPaletteSet& CScoreEditContext::Palettes() const {
  return m_pPalettes ? *m_pPalettes : nv::ThePaletteSet();
}

IPropertiesOwner* CScoreEditContext::Settings() const {
  return m_pSettings ? m_pSettings : GetProgramOptions();
}

// The page arrangement itself is unscaled, but the staff rows the painter holds and the cached
// page images depend on the zoom. Clearing the snapshot makes the next position check arrange the
// score again, and Reset rebuilds the images.
void CScoreEditContext::SetZoom(double zoom) {
  m_painter.SetScale(zoom);
  m_snapshot = 0;
  Reset();
}

void CScoreEditContext::Reset() {
  RefillPageImageCache();
  if (m_pView) m_pView->Refresh();
}

// The clear has to come first: FillPageImageCache appends to each part's list, so old images left
// there would shift the slot numbers.
void CScoreEditContext::RefillPageImageCache() {
  ClearPageImageCache();
  if (m_pView && m_pView->IsImagePane()) FillPageImageCache();
}

// Null stands for an index out of range and for a slot without a usable image. The pointer leads
// into the cache and is good only until the next refill.
const TPageBitmap* CScoreEditContext::GetPageImage(int part, int page) const {
  if (part < 0 || page < 0 || static_cast<size_t>(part) >= m_pageImages.size()) return nullptr;
  const std::vector<TPageBitmap>& entry = m_pageImages[static_cast<size_t>(part)];
  if (static_cast<size_t>(page) >= entry.size() || entry[static_cast<size_t>(page)].IsEmpty())
    return nullptr;
  return &entry[static_cast<size_t>(page)];
}

// Each part's page images scaled to the zoom under their layout pages;
// the pane below draws the score, so only the image pane keeps them.
void CScoreEditContext::FillPageImageCache() {
  const double zoom = GetZoom();
  m_pageImagesFilled = true;
  m_pageImages.resize(static_cast<size_t>(m_score.GetPartCount()));
  for (size_t p = 0; p < m_pageImages.size(); ++p) {
    const CPart& part = *m_score.GetParts()[p];
    const CPartPages* pages = GetPartPages(part);
    const CPartPageImageList& images = part.GetPageImages();
    std::vector<TPageBitmap>& entry = m_pageImages[p];
    // A slot without an image, or beyond the part's laid-out pages, still gets an empty bitmap.
    // That keeps the position in the list equal to the page number GetPageImage looks up.
    for (size_t slot = 0; slot < images.GetSlotCount(); ++slot) {
      const CPartPageImage* image = images.Get(slot);
      const int page = static_cast<int>(slot);
      const CScorePageLayout* layout =
          pages && page < pages->GetPageCount() ? pages->GetPages()[slot].get() : nullptr;
      const CSize paper = layout ? layout->GetPaperSize() : CSize();
      entry.push_back(image && layout ? image->MakeScaledBitmap(zoom, paper.cx, paper.cy)
                                      : TPageBitmap());
    }
  }
}

// A missing and an empty selection both give null, so the caller has one case to test.
std::unique_ptr<TListTriple> CScoreEditContext::CloneSelection() const {
  if (!m_selection || m_selection->IsEmpty()) return nullptr;
  return std::make_unique<TListTriple>(*m_selection);
}

void CScoreEditContext::UpdateAllViews() {
  if (m_pView) m_pView->UpdateAllViews();
}

void CScoreEditContext::RedrawView() {
  if (m_pView) m_pView->Refresh();
}

bool CScoreEditContext::IsPreviewActive() const {
  return m_pView && m_pView->IsPreviewActive();
}

// ---------------------------------------------------------------- position

std::vector<CScorePageLayout*> CScoreEditContext::GetScorePages() const {
  // The parts' pages are joined in part order, and m_pageIndex counts through this joined list.
  // With parts of 3 and 2 pages, index 3 is the first page of the second part. A part without a
  // layout adds nothing, which is why ResolveCurrentPosition lays such parts out before calling
  // this.
  std::vector<CScorePageLayout*> pages;
  for (const CPart* part : m_score.GetParts())
    if (CPartPages* partPages = GetPartPages(*part))
      for (const auto& page : partPages->GetPages()) pages.push_back(page.get());
  return pages;
}

int CScoreEditContext::GetScorePageCount() const {
  return static_cast<int>(GetScorePages().size());
}

// Turns the stored indices into pointers, pulling them into range first. With 3 pages left and
// m_pageIndex at 5, the index becomes 2 and the line INT_MAX, which the clamp below brings down to
// the last line. A false return leaves m_snapshot as it was, so a stale position stays stale and
// is tried again.
bool CScoreEditContext::ResolveCurrentPosition() {
  for (CPart* part : m_score.GetParts())
    if (!GetPartPages(*part)) part->Relayout();
  const std::vector<CScorePageLayout*> pages = GetScorePages();
  const int n = static_cast<int>(pages.size());
  if (m_pageIndex >= n) {
    // Past the end of a shrunken layout: the last line of the last page,
    // not the first line of a page that happens to remain.
    m_pageIndex = n - 1;
    m_lineIndex = INT_MAX;
  }
  if (m_pageIndex < 0) return false;
  m_pPage = pages[static_cast<size_t>(m_pageIndex)];
  m_pPart = m_pPage->GetPart();
  m_partIndex = std::max(0, m_score.GetPartIndex(m_pPart));
  const auto& lines = m_pPage->GetLines();
  if (lines.empty()) return false;
  const int lineCount = static_cast<int>(lines.size());
  m_lineIndex = std::clamp(m_lineIndex, 0, lineCount - 1);
  m_pLine = lines[static_cast<size_t>(m_lineIndex)].get();
  const int m = static_cast<int>(m_pLine->GetStaffLines().size());
  // Only the upper end is limited: a negative index is allowed and means no staff line, so
  // m_pStaffLine can be null after a successful resolve. A line without staff lines gives -1 here
  // as well.
  if (m_staffLineIndex >= m) m_staffLineIndex = m - 1;
  m_pStaffLine = m_staffLineIndex >= 0 && m_staffLineIndex < m
                     ? m_pLine->GetStaffLines()[static_cast<size_t>(m_staffLineIndex)].get()
                     : nullptr;
  // The painter takes every part's pages where the view shows them.
  m_layoutPainter.Reset(nv::kScoreViewArrangement);
  layout::ArrangeScore(m_score, m_layoutPainter);
  // Sizes are grouped by part in the order of GetScorePages, because m_pageIndex is later handed
  // to the arrangement as a page number.
  std::vector<std::vector<CSize>> sizes(static_cast<size_t>(m_score.GetPartCount()));
  for (const CScorePageLayout* page : pages) {
    const int part = m_score.GetPartIndex(page->GetPart());
    if (part >= 0) sizes[static_cast<size_t>(part)].push_back(page->GetPaperSize());
  }
  m_arrangement.Arrange(sizes);
  // The counter is read after the relayout and the arranging, so a change they make to it does not
  // leave the position stale at once. The touched item is dropped because it may belong to a
  // layout that has been replaced.
  m_snapshot = m_score.GetChangeCounter();
  m_pTouched = nullptr;
  return true;
}

// A snapshot of 0 means stale whatever the counter says. Call this before using the position
// pointers after an edit or a page change.
bool CScoreEditContext::EnsurePositionCurrent() {
  if (m_snapshot != 0 && m_snapshot == m_score.GetChangeCounter()) return true;
  return ResolveCurrentPosition();
}

void CScoreEditContext::ForceResolve() {
  m_snapshot = 0;
  if (m_score.GetChangeCounter() != 0) ResolveCurrentPosition();
}

// Lays out the current part and resolves, but skips the layout when this click has already done
// it. That needs the same part, no open operation, and an unchanged count of executed operations
// and change counter; if any of these differs, the part is laid out again.
void CScoreEditContext::RefreshPosition() {
  const bool laidOut = m_inClick && m_clickLayout && m_clickLayout->part == m_pPart &&
                       m_manager.GetDepth() == 0 &&
                       m_clickLayout->atoms == m_manager.GetExecutedCount() &&
                       m_clickLayout->counter == m_score.GetChangeCounter();
  if (m_pPart && !laidOut) m_pPart->Relayout();
  if (m_snapshot != m_score.GetChangeCounter()) ResolveCurrentPosition();
  // Recorded last, so the counter includes what the layout and the resolve did to it. While an
  // operation is open nothing is recorded, since more changes may follow.
  if (m_inClick && m_pPart && m_manager.GetDepth() == 0)
    m_clickLayout = TClickLayout{m_pPart, m_manager.GetExecutedCount(), m_score.GetChangeCounter()};
}

int CScoreEditContext::GetCurrentPageNumber() const {
  return m_pPage ? m_pPage->GetPageIndex() : 0;
}

// Counts the pages of the current part; GetScorePageCount covers the whole score, and m_pageIndex
// runs over that larger range.
int CScoreEditContext::GetPageCount() const {
  const CPartPages* pages = m_pPart ? GetPartPages(*m_pPart) : nullptr;
  return pages ? pages->GetPageCount() : 0;
}

CSize CScoreEditContext::GetPaperSize() const {
  return m_pPage ? m_pPage->GetPaperSize() : CSize();
}

// Zoom is a percentage: an origin of 1000 at zoom 150 becomes 1500. Fractions are cut off.
CPoint CScoreEditContext::GetPageOrigin() const {
  const CPoint origin = m_arrangement.GetPageOrigin(m_pageIndex);
  const double s = GetZoom() * 0.01;
  return {static_cast<int32_t>(origin.x * s), static_cast<int32_t>(origin.y * s)};
}

CSize CScoreEditContext::GetScaledPageSize() const {
  const CSize size = GetPaperSize();
  return {static_cast<int32_t>(size.cx * GetZoom() / 100.0),
          static_cast<int32_t>(size.cy * GetZoom() / 100.0)};
}

int CScoreEditContext::GetPartCount() const {
  return m_score.GetPartCount();
}

std::string CScoreEditContext::GetPageName() const {
  return m_pPage ? m_pPage->name : "?";
}

bool CScoreEditContext::IsLastPage() const {
  return m_pageIndex == GetScorePageCount() - 1;
}

// The index may run past the last page here; the next resolve pulls it back. Until then the page
// and line pointers still show the old page.
void CScoreEditContext::NextPage() {
  ++m_pageIndex;
  m_snapshot = 0;
}

void CScoreEditContext::PreviousPage() {
  if (m_pageIndex > 0) --m_pageIndex;
  m_snapshot = 0;
}

// Divides by the scale to get from device to layout units: 300 at zoom 150 is 200. The lower limit
// on the zoom prevents a division by zero. The line index is kept and clamped to the new page, and
// true means the current page really changed.
bool CScoreEditContext::SelectPageAt(CPoint device) {
  EnsurePositionCurrent();
  const double s = std::max(0.01, GetZoom()) * 0.01;
  const CPoint layoutPoint(static_cast<int32_t>(device.x / s), static_cast<int32_t>(device.y / s));
  const int index = m_arrangement.PageIndexContaining(layoutPoint);
  if (index < 0 || index == m_pageIndex) return false;
  const CScorePageLayout* before = m_pPage;
  m_pageIndex = index;
  ForceResolve();
  return m_pPage != before;
}

// Climbs from the item to its staff line, line and page, and changes nothing if a link is missing.
// Pointers and indices must be set together: a later resolve rebuilds the pointers from the
// indices and would otherwise jump back to the old place.
void CScoreEditContext::SelectItem(TDisplayListItem* item) {
  if (!item) return;
  auto* staffLine = static_cast<CStaffLineLayout*>(item->staffLine);
  if (!staffLine || !staffLine->GetLine() || !staffLine->GetLine()->GetPage()) return;
  CSystemLineLayout* line = staffLine->GetLine();
  CScorePageLayout* page = line->GetPage();
  m_pTouched = item;
  m_pStaffLine = staffLine;
  m_pLine = line;
  m_pPage = page;
  m_pPart = page->GetPart();
  m_staffLineIndex = line->IndexOfStaffLine(staffLine);
  m_lineIndex = page->IndexOfLine(line);
  m_pageIndex = page->GetScorePageIndex();
  m_partIndex = std::max(0, m_score.GetPartIndex(m_pPart));
}

// ---------------------------------------------------------------- modes

uint32_t CScoreEditContext::GetModeWord() const {
  return Palettes().GetModeFlags();
}
bool CScoreEditContext::IsPropertiesMode() const {
  return GetModeWord() & nv::edit_mode::kProperties;
}
bool CScoreEditContext::IsNudgeMode() const {
  return GetModeWord() & nv::edit_mode::kNudge;
}
bool CScoreEditContext::IsHiddenSymbolsMode() const {
  return GetModeWord() & nv::edit_mode::kHiddenSymbols;
}
int CScoreEditContext::GetCurrentTool() const {
  return Palettes().GetCurrentTool();
}

// Mark 0 is the frame and 1 the staff bars, as SetLineMarks stores them; other numbers answer
// false.
bool CScoreEditContext::HasLineMark(int mark) const {
  return mark >= 0 && mark < 2 && m_lineMarks[mark];
}

void CScoreEditContext::SetLineMarks(bool frame, bool staffBars) {
  m_lineMarks[0] = frame;
  m_lineMarks[1] = staffBars;
}

bool CScoreEditContext::IsActiveStaffLine(const CStaffLineLayout* staffLine) const {
  return staffLine && IsStaffLineActive(staffLine);
}

bool CScoreEditContext::ShowsMargins() const {
  const IPropertiesOwner* options = Settings();
  return options && options->GetPrefBool(nv::opt::kShowMargins);
}

// ---------------------------------------------------------------- controllers

void CScoreEditContext::SetControllerDisplay(int kind) {
  // The low four bits of m_controllerDisplay hold the view and the high four the graph, so setting
  // a view keeps the graph: kind 2 on 0x15 gives 0x12.
  kind &= 0x0F;
  m_controllerDisplay = static_cast<uint8_t>((m_controllerDisplay & 0xF0) | kind);
  nv::CPaletteSet& palettes = Palettes();
  if (kind == kFilledView || kind == kLineView) {
    // The tool state has to be saved before the mode flags and the selection are cleared, or the
    // other branch would restore the cleared state.
    palettes.SaveToolState();
    palettes.SetModeFlags(nv::edit_mode::kModeMask, 0);
    palettes.ClearSelection(true);
  } else {
    palettes.RestoreToolState();
  }
  RefreshControllerBytes();
}

// If another graph is up, this one replaces it and keeps the current view, except that an
// invisible view becomes the line view. If this graph is already chosen, the line view toggles to
// invisible and any other view goes to the line view.
void CScoreEditContext::ShowVelocityController() {
  if (!IsVelocityControllerShown()) {
    m_controllerDisplay =
        static_cast<uint8_t>((kVelocityGraph << 4) | (m_controllerDisplay & 0x0F));
    if (IsControllerInvisible()) SetControllerDisplay(kLineView);
  } else {
    SetControllerDisplay(IsControllerLineView() ? kInvisible : kLineView);
  }
  // Needed even though SetControllerDisplay refreshes too: when only the graph changes, that
  // method is not called.
  RefreshControllerBytes();
  if (m_pView) m_pView->UpdateAllViews();
}

// Follows the same steps as ShowVelocityController. Both write the high four bits, so choosing one
// graph replaces the other.
void CScoreEditContext::ShowTempoController() {
  if (!IsTempoControllerShown()) {
    m_controllerDisplay = static_cast<uint8_t>((kTempoGraph << 4) | (m_controllerDisplay & 0x0F));
    if (IsControllerInvisible()) SetControllerDisplay(kLineView);
  } else {
    SetControllerDisplay(IsControllerLineView() ? kInvisible : kLineView);
  }
  RefreshControllerBytes();
  if (m_pView) m_pView->UpdateAllViews();
}

// These flags are derived from m_controllerDisplay and go stale unless this runs after each change
// to it.
void CScoreEditContext::RefreshControllerBytes() {
  m_velocityActive = IsVelocityControllerShown() && !IsControllerInvisible();
  m_tempoActive = IsTempoControllerShown() && !IsControllerInvisible();
}

// ---------------------------------------------------------------- overlays

void CScoreEditContext::HighlightItem(TDisplayListItem* item, bool on) {
  if (!item || !item->chunk) return;
  // The view draws the touched item in the highlight colour over the page
  // while it is marked.
  if (on)
    item->chunk->Mark();
  else
    item->chunk->Unmark();
  if (m_pView) m_pView->RepaintOverlay();
}

// An unchanged band asks for no repaint, and an empty rectangle takes the band away.
void CScoreEditContext::SetRubberBand(const CRect& band) {
  if (band == m_rubberBand) return;
  m_rubberBand = band;
  if (m_pView) m_pView->RepaintOverlay();
}

void CScoreEditContext::DrawSelectionMark(CMeasure* measure, bool on) {
  if (!measure) return;
  // The guide is erased before the flag changes and redrawn afterwards, so the order of these
  // steps matters.
  m_guide.Erase();
  if (on)
    measure->SetFlag();
  else
    measure->ClearFlag();
  m_guide.Redraw();
  if (m_pView) m_pView->RepaintOverlay();
}

CRect CScoreEditContext::GetItemRect(const TDisplayListItem& item) {
  auto* staffLine = static_cast<CStaffLineLayout*>(item.staffLine);
  const CRect staff = GetStaffLineRect(staffLine);
  // An empty rectangle at 0,0 is taken as a staff line with no place on the view; an empty one
  // elsewhere is still used for its left edge.
  if (staff.IsRectEmpty() && staff.left == 0 && staff.top == 0) return {};
  // The position words are converted relative to the painter's current staff, so it must be set
  // before the two calls below. Horizontally the item is an offset from the staff: left 40 at zoom
  // 150 on a staff at 100 gives 160.
  m_painter.SetCurrentStaff(staffLine);
  const double s = GetZoom() * 0.01;
  const int32_t y1 = m_painter.PositionWordToY(static_cast<uint32_t>(item.top));
  const int32_t y2 = m_painter.PositionWordToY(static_cast<uint32_t>(item.bottom));
  return {staff.left + static_cast<int32_t>(item.left * s), std::min(y1, y2),
          staff.left + static_cast<int32_t>(item.right * s), std::max(y1, y2)};
}

void CScoreEditContext::PaintOverlay(IOverlayCanvas& canvas) {
  if (m_pTouched && m_pTouched->chunk && m_pTouched->chunk->IsMarked()) {
    const CRect rect = GetItemRect(*m_pTouched);
    if (!rect.IsRectEmpty()) canvas.FrameRect(rect, m_painter.GetColours().highlighted, false);
  }
  if (m_guide.IsShown()) {
    const TGuidePosition& at = m_guide.GetPosition();
    int32_t top = 0;
    int32_t spacing = 0;
    // Without a known staff row the guide falls back to a spacing of 8. Half a spacing is one
    // step, kept at 1 or more so that the ellipse does not collapse.
    if (!m_pStaffLine || !m_painter.GetStaffRow(m_pStaffLine, top, spacing)) spacing = 8;
    const int32_t half = std::max(1, spacing / 2);
    canvas.Ellipse({at.x - half, at.y - half, at.x + half, at.y + half}, TInsertGuide::kColour);
    for (int32_t step : TInsertGuide::LedgerSteps(at.step)) {
      // Higher steps lie further up, so a ledger line below the note gets a larger y. With spacing
      // 8, a note at step 12 and a ledger at step 10, the line is drawn 8 below the note's centre.
      const int32_t y = at.y + (at.step - step) * half;
      canvas.Line({at.x - spacing, y}, {at.x + spacing, y}, TInsertGuide::kColour);
    }
  }
  if (!m_rubberBand.IsRectEmpty()) canvas.FrameRect(m_rubberBand, 0, true);
}
