/*
 * Keeps the start, current and previous points of a drag and derives from them the band
 * rectangles, the moved clip and whether the drag is large.
 */
#include "editor/selection_rect.h"

#include <cstdlib>

void CSelectionRect::Init(const TScaledPoint& at) {
  m_start = at;
  m_current = at;
  m_previous = at;
}

void CSelectionRect::Update(const TScaledPoint& at) {
  m_previous = m_current;
  m_current = at;
}

bool CSelectionRect::IsLarge() const {
  // Widening to 64 bits keeps the subtraction from overflowing. A reach of exactly 40 is not yet
  // large; 41 on one axis is enough.
  return std::abs(int64_t{m_start.scaled.x} - m_current.scaled.x) > kLargeReach ||
         std::abs(int64_t{m_start.scaled.y} - m_current.scaled.y) > kLargeReach;
}

TDragRects CSelectionRect::GetDragRects(const CRect& clip, int32_t scrollX, int32_t scrollY) {
  TDragRects rects;
  rects.band = CRect(m_start.scaled.x, m_start.scaled.y, m_current.scaled.x, m_current.scaled.y);
  rects.previousBand =
      CRect(m_start.scaled.x, m_start.scaled.y, m_previous.scaled.x, m_previous.scaled.y);
  m_previousScroll = m_lastScroll;
  m_lastScroll = CPoint(scrollX, scrollY);
  rects.movedClip = clip;
  // Scrolling from y 100 to 130 moves the clip by -30.
  rects.movedClip.OffsetRect(m_previousScroll.x - m_lastScroll.x,
                             m_previousScroll.y - m_lastScroll.y);
  if (m_firstCall) {
    rects.previousBand.reset();
    m_firstCall = false;
  }
  return rects;
}
