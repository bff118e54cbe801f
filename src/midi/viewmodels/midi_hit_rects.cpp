/*
 * Holds, draws and hit-tests the rectangles of the grid views. A measure cell owns its event
 * rectangles: Add takes one over and enters it in the view's registry, Clear takes it out again
 * before destroying it. Drawing and hit testing both scale the cell first and work relative to its
 * pixel corner, so they share one origin. Tied pieces form a doubly linked chain that may cross
 * cells, and highlighting and bounds walk it both ways from whichever piece was asked.
 */
#include "midi/viewmodels/midi_hit_rects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "midi/model/midi_measure.h"
#include "midi/model/midi_track_event.h"
#include "midi/viewmodels/midi_grid_geometry.h"
#include "platform/draw/dc.h"
#include "platform/draw/music_font.h"

void CMidiRectRegistry::Remove(const CMidiTrackEvent* event, const CMidiRect* rect) {
  auto it = m_rects.find(event);
  // Register overwrites, so the event may by now belong to a newer rectangle. Comparing the
  // pointer keeps the removal of an old rectangle from dropping that newer entry.
  if (it != m_rects.end() && it->second == rect) m_rects.erase(it);
}

CMidiRect* CMidiRectRegistry::Find(const CMidiTrackEvent* event) const {
  auto it = m_rects.find(event);
  return it == m_rects.end() ? nullptr : it->second;
}

void CMidiRect::LinkAfter(CMidiRect* previous) {
  // Both old partners are released so that every link stays mutual. This side must go first: when
  // `previous` is already the predecessor, its m_pNext is cleared here, and the check further down
  // then does not reset the m_pPrevious just stored.
  if (m_pPrevious) m_pPrevious->m_pNext = nullptr;
  m_pPrevious = previous;
  if (!previous) return;
  if (previous->m_pNext) previous->m_pNext->m_pPrevious = nullptr;
  previous->m_pNext = this;
}

void CMidiRect::UnlinkNeighbours() {
  // The two neighbours are not joined to each other, so removing a middle piece splits the chain
  // in two. The destructor relies on this to leave no neighbour pointing at a destroyed piece.
  if (m_pPrevious) m_pPrevious->m_pNext = nullptr;
  if (m_pNext) m_pNext->m_pPrevious = nullptr;
  m_pPrevious = m_pNext = nullptr;
}

void CMidiRect::AddHighlight(bool up) {
  auto step = [up](CMidiRect* piece) {
    // The count stops at zero, so a surplus down is not held against the next up.
    piece->m_highlight = up ? piece->m_highlight + 1 : std::max(piece->m_highlight - 1, 0);
  };
  step(this);
  for (CMidiRect* piece = m_pPrevious; piece; piece = piece->m_pPrevious) step(piece);
  for (CMidiRect* piece = m_pNext; piece; piece = piece->m_pNext) step(piece);
}

CRect CMidiRect::GetScaledRect(double sx, double sy) const {
  return {static_cast<int32_t>(left * sx), static_cast<int32_t>(top * sy),
          static_cast<int32_t>(right * sx), static_cast<int32_t>(bottom * sy)};
}

CRect CMidiRect::GetViewRect() const {
  CRect rect = *this;
  // Without an owner the rectangle stays relative to its cell.
  if (m_pOwner) rect.OffsetRect(m_pOwner->left, m_pOwner->top);
  return rect;
}

CRect CMidiRect::GetBounds() const {
  // Every piece's rectangle may be thin (a program change has no width),
  // so the union is taken edge by edge rather than by UnionRect, which
  // ignores empty rectangles.
  CRect bounds = GetViewRect();
  auto join = [&bounds](const CMidiRect* piece) {
    // Pieces over a bar line have different owners, so their edges compare only after each is
    // moved to view units.
    const CRect r = piece->GetViewRect();
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
  };
  for (const CMidiRect* piece = m_pPrevious; piece; piece = piece->m_pPrevious) join(piece);
  for (const CMidiRect* piece = m_pNext; piece; piece = piece->m_pNext) join(piece);
  return bounds;
}

int CMidiRect::HitEdges(CPoint point, double sx, double sy, int tolerance) const {
  using namespace nv::midi_grid;
  // The qualified name is needed, because inside the class a plain HitEdges finds this member
  // instead of the free function.
  int edges = nv::midi_grid::HitEdges(GetScaledRect(sx, sy), point, tolerance);
  // The code is replaced whole, so one that combines the tied side with another edge loses that
  // edge too.
  if (m_pPrevious && (edges & kLeftEdge)) edges = kInside;
  if (m_pNext && (edges & kRightEdge)) edges = kInside;
  return edges;
}

bool CMidiRect::HitTest(CPoint point, double sx, double sy) const {
  const CRect r = GetScaledRect(sx, sy);
  return point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom;
}

COLORREF CMidiRect::GetFillColor() const {
  return m_highlight > 0 || (m_pEvent && m_pEvent->IsSelected()) ? highlightColor : normalColor;
}

bool CMidiRect::IsEventMarked() const {
  return m_pEvent && m_pEvent->IsMarked();
}

void CMidiRect::Draw(CDC& dc, double sx, double sy, bool drawFrame) const {
  CRect r = GetScaledRect(sx, sy);
  // Pieces of one tied note touch; separate notes keep a pixel's gap.
  if (!m_pNext) r.right -= 1;
  dc.FillSolidRect(r, GetFillColor());
  const bool marked = IsEventMarked();
  if (!marked && !drawFrame) return;
  CPen framePen(PS_SOLID, 2, frameColor);
  // Unmarked frames use whatever pen the caller has selected, which is white under
  // CMidiMeasureRect::Draw.
  CPen* oldPen = marked ? dc.SelectObject(&framePen) : nullptr;
  dc.MoveTo(r.left, r.top);
  dc.LineTo(r.right, r.top);
  // Sides shared with a tied piece stay open, so the outline runs around the whole note. The
  // MoveTo that follows sets the pen position for the bottom edge when this side is skipped.
  if (!m_pNext) dc.LineTo(r.right, r.bottom);
  dc.MoveTo(r.right, r.bottom);
  dc.LineTo(r.left, r.bottom);
  if (!m_pPrevious) dc.LineTo(r.left, r.top);
  if (oldPen) dc.SelectObject(oldPen);
}

bool CMidiPChRect::HitTest(CPoint point, double sx, double sy) const {
  const CRect r = GetScaledRect(sx, sy);
  const int32_t c = r.left;
  const int32_t h = r.Height() / 2;
  if (point.x < c - h || point.x > c + h || point.y < r.top) return false;
  // The allowed depth shrinks by two pixels for each pixel away from the tip. With top 0 and
  // bottom 20, h is 10: at the tip y may reach 20, four pixels aside 12, ten pixels aside 0.
  return point.y <= static_cast<int32_t>(bottom * sy) - 2 * std::abs(c - point.x);
}

CRect CMidiPChRect::GetMarkRect(double sx, double sy) const {
  const CRect r = GetScaledRect(sx, sy);
  const int32_t h = r.Height();
  CRect mark{r.left - h / 2, r.top, r.left + h / 2, r.bottom};
  if (const CMidiMeasureRect* owner = GetOwner()) {
    // Cell and mark are scaled separately and then added, as in drawing, so both truncate alike.
    const CRect cell = owner->GetScaledRect(sx, sy);
    mark.OffsetRect(cell.left, cell.top);
  }
  return mark;
}

void CMidiPChRect::Draw(CDC& dc, double sx, double sy, bool drawFrame) const {
  (void)drawFrame;
  const int32_t x = static_cast<int32_t>(left * sx);
  const int32_t y1 = static_cast<int32_t>(top * sy);
  const int32_t y2 = static_cast<int32_t>(bottom * sy);
  const int32_t h = (y2 - y1) / 2;
  const CPoint triangle[3] = {{x - h, y1}, {x, y2}, {x + h, y1}};
  CBrush fill(GetFillColor());
  CPen framePen(PS_SOLID, 2, frameColor);
  CBrush* oldBrush = dc.SelectObject(&fill);
  CPen* oldPen = IsEventMarked() ? dc.SelectObject(&framePen) : nullptr;
  dc.Polygon(triangle, 3);
  if (oldPen) dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
}

CMidiRect* CMidiMeasureRect::Add(std::unique_ptr<CMidiRect> rect) {
  rect->SetOwner(this);
  // Registration has to come before the move, which leaves `rect` empty. The returned pointer
  // stays valid until Clear, since growing the vector moves only the owning pointers.
  if (rect->GetEvent() && m_pRegistry) m_pRegistry->Register(rect->GetEvent(), rect.get());
  m_rects.push_back(std::move(rect));
  return m_rects.back().get();
}

void CMidiMeasureRect::Clear() {
  for (auto& rect : m_rects) {
    // The registry is used here and, through the destructor, at the end of the cell's life, so it
    // must outlive the cell.
    if (rect->GetEvent() && m_pRegistry) m_pRegistry->Remove(rect->GetEvent(), rect.get());
    rect->UnlinkNeighbours();
  }
  m_rects.clear();
}

CMidiRect* CMidiMeasureRect::FindRectAt(CPoint point, double sx, double sy) const {
  const CRect cell = GetScaledRect(sx, sy);
  const CPoint inCell{point.x - cell.left, point.y - cell.top};
  // The search runs in the order Draw paints, so of overlapping rectangles it returns the one
  // painted first.
  for (const auto& rect : m_rects)
    if (rect->HitTest(inCell, sx, sy)) return rect.get();
  return nullptr;
}

CRect CMidiMeasureRect::GetScaledRect(double sx, double sy) const {
  return {static_cast<int32_t>(left * sx), static_cast<int32_t>(top * sy),
          static_cast<int32_t>(right * sx), static_cast<int32_t>(bottom * sy)};
}

namespace {

// The sign of a measure that repeats the one before, from the music font,
// centred on the middle of the cell with its baseline there.
void DrawMeasureRepeatSign(CDC& dc, const CRect& cell) {
  constexpr uint8_t kMeasureRepeatCode = 0x8B;
  const int size = cell.Height() / 16;
  LOGFONTA font;
  font.lfCharSet = DEFAULT_CHARSET;
  font.SetFaceName(nv::kMusicFontFace);
  // A cell 256 pixels high gives size 16 and a font height of 102.
  font.lfHeight = size * 480 / 75;
  CFont musicFont;
  musicFont.CreateFontIndirect(&font);
  CFont* oldFont = dc.SelectObject(&musicFont);
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const uint32_t oldAlign = dc.SetTextAlign(TA_BASELINE | TA_CENTER);
  const CPoint centre = cell.CenterPoint();
  dc.TextOut(centre.x, centre.y, std::string(1, static_cast<char>(kMeasureRepeatCode)));
  // The old settings go back before musicFont is destroyed, because a font must not be deleted
  // while a device context still has it selected.
  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldMode);
  dc.SelectObject(oldFont);
}

}  // namespace

void CMidiMeasureRect::Draw(CDC& dc, double sx, double sy) const {
  CPen white(PS_SOLID, 1, RGB(255, 255, 255));
  CPen* oldPen = dc.SelectObject(&white);
  const CRect cell = GetScaledRect(sx, sy);
  if (m_pMeasure && m_pMeasure->IsRepeatLast()) {
    // The sign takes the cell in view pixels, so it is drawn before the origin moves. The cell's
    // own rectangles are left out.
    DrawMeasureRepeatSign(dc, cell);
    dc.SelectObject(oldPen);
    return;
  }
  const CPoint oldOrigin = dc.GetViewportOrg();
  // Adding to the origin found here keeps any offset the caller has already set.
  dc.SetViewportOrg(oldOrigin.x + cell.left, oldOrigin.y + cell.top);
  for (const auto& rect : m_rects) rect->Draw(dc, sx, sy, drawFrames);
  dc.SetViewportOrg(oldOrigin.x, oldOrigin.y);
  dc.SelectObject(oldPen);
}
