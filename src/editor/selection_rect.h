#pragma once
// The rubber band the score editor drags to select: where the drag started,
// where the mouse is and where it was at the update before, each as a device
// and a document point. The editor re-initialises it at every press and
// draws the band from the previous rectangle to the new one.
#include <cstdint>
#include <optional>

#include "platform/geometry.h"
#include "render/display_list.h"

// The band rectangles of one update and the clip rectangle moved back by
// the scrolling since the update before.
struct TDragRects {
  CRect band;
  // None at the first update after construction: nothing was drawn yet.
  std::optional<CRect> previousBand;
  CRect movedClip;
};

class CSelectionRect {
 public:
  // The band is large once the drag went further than this many device
  // pixels in either direction.
  static constexpr int32_t kLargeReach = 40;

  // Start, current and previous point all become the point.
  void Init(const TScaledPoint& at);
  // The current point becomes the previous one and the point the current.
  void Update(const TScaledPoint& at);
  TScaledPoint GetStartRect() const { return m_start; }
  TScaledPoint GetCurrentRect() const { return m_current; }

  bool IsLarge() const;
  // Remembers whether the mouse now lies above the start.
  void UpdateDirection() { m_upward = m_current.scaled.y < m_start.scaled.y; }
  bool IsUpward() const { return m_upward; }

  // The band from the start to the current device point and the one to the
  // previous point; the scroll position is remembered so that the clip
  // rectangle of the drawing before the view scrolled can be found again.
  TDragRects GetDragRects(const CRect& clip, int32_t scrollX, int32_t scrollY);

 private:
  TScaledPoint m_start;
  TScaledPoint m_current;
  TScaledPoint m_previous;
  CPoint m_lastScroll;
  CPoint m_previousScroll;
  bool m_firstCall = true;
  bool m_upward = false;
};
