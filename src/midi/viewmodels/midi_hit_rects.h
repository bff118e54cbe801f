#pragma once
// The drawing and hit-test model of the grid views: one CMidiMeasureRect
// per bar of a row, holding one CMidiRect per event shown there. Event
// rectangles are relative to their cell's top-left corner, in ticks and row
// units; the pieces of a tied note link to each other so that the whole
// note highlights, outlines and reports its bounds as one.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gdi_types.h"
#include "platform/geometry.h"

class CDC;
class CMidiMeasure;
class CMidiMeasureRect;
class CMidiTrackEvent;

// Which rectangle of one view shows an event, so that a view finds the
// rectangle of an event it is told about (play highlights, rebuilds).
class CMidiRectRegistry {
 public:
  void Register(const CMidiTrackEvent* event, class CMidiRect* rect) { m_rects[event] = rect; }
  void Remove(const CMidiTrackEvent* event, const class CMidiRect* rect);
  class CMidiRect* Find(const CMidiTrackEvent* event) const;
  size_t GetCount() const { return m_rects.size(); }

 private:
  std::unordered_map<const CMidiTrackEvent*, class CMidiRect*> m_rects;
};

class CMidiRect : public CRect {
 public:
  CMidiRect(CMidiTrackEvent* event, const CRect& rect) : CRect(rect), m_pEvent(event) {}
  virtual ~CMidiRect() { UnlinkNeighbours(); }
  CMidiRect(const CMidiRect&) = delete;
  CMidiRect& operator=(const CMidiRect&) = delete;

  CMidiTrackEvent* GetEvent() const { return m_pEvent; }
  CMidiMeasureRect* GetOwner() const { return m_pOwner; }
  void SetOwner(CMidiMeasureRect* owner) { m_pOwner = owner; }
  CMidiRect* GetPreviousPiece() const { return m_pPrevious; }
  CMidiRect* GetNextPiece() const { return m_pNext; }
  // This rectangle continues `previous` (a tied note over a bar line).
  void LinkAfter(CMidiRect* previous);
  void UnlinkNeighbours();

  int32_t GetHighlightCount() const { return m_highlight; }
  // Nested: every up needs its down. The whole tied note follows.
  void AddHighlight(bool up);
  COLORREF normalColor = RGB(255, 0, 0);
  COLORREF highlightColor = RGB(0, 255, 0);
  COLORREF frameColor = RGB(255, 0, 0);

  // Each edge times its scale, truncated toward zero.
  CRect GetScaledRect(double sx, double sy) const;
  // Offset by the owner's top-left: logical view units.
  CRect GetViewRect() const;
  // The view rectangles of all pieces of a tied note together.
  CRect GetBounds() const;
  // The edge code (HitEdges) of a pixel point given relative to the
  // owner's scaled top-left corner; a piece continued from or into
  // another piece has no left or right edge there to drag.
  int HitEdges(CPoint point, double sx, double sy, int tolerance) const;
  // Whether the point (pixels, relative to the owner's scaled top-left)
  // lies on the rectangle, edges included.
  virtual bool HitTest(CPoint point, double sx, double sy) const;

  // The viewport origin is at the owner's scaled top-left.
  virtual void Draw(CDC& dc, double sx, double sy, bool drawFrame) const;

 protected:
  // Highlighted while sounding or selected.
  COLORREF GetFillColor() const;
  bool IsEventMarked() const;

 private:
  CMidiTrackEvent* m_pEvent;
  CMidiMeasureRect* m_pOwner = nullptr;
  CMidiRect* m_pPrevious = nullptr;
  CMidiRect* m_pNext = nullptr;
  int32_t m_highlight = 0;
};

// A program change: a downward triangle whose tip marks the event's time
// (the left edge), as wide as twice its height.
class CMidiPChRect : public CMidiRect {
 public:
  using CMidiRect::CMidiRect;
  bool HitTest(CPoint point, double sx, double sy) const override;
  // The triangle's bounding box in pixels, offset by the owner.
  CRect GetMarkRect(double sx, double sy) const;
  void Draw(CDC& dc, double sx, double sy, bool drawFrame) const override;
};

// A velocity stick, tempo or controller step: geometry only, the lane
// draws its own picture.
class CMidiControllerRect : public CMidiRect {
 public:
  using CMidiRect::CMidiRect;
  void Draw(CDC&, double, double, bool) const override {}
};

class CMidiMeasureRect : public CRect {
 public:
  CMidiMeasureRect(CMidiMeasure* measure, const CRect& rect, CMidiRectRegistry* registry)
      : CRect(rect), m_pMeasure(measure), m_pRegistry(registry) {}
  ~CMidiMeasureRect() { Clear(); }
  CMidiMeasureRect(const CMidiMeasureRect&) = delete;
  CMidiMeasureRect& operator=(const CMidiMeasureRect&) = delete;

  CMidiMeasure* GetMeasure() const { return m_pMeasure; }
  const std::vector<std::unique_ptr<CMidiRect>>& GetRects() const { return m_rects; }
  bool drawFrames = false;

  // Takes the rectangle and registers it with its event.
  CMidiRect* Add(std::unique_ptr<CMidiRect> rect);
  void Clear();
  // The first rectangle, in the order added, on the pixel point (edges
  // included); null when none.
  CMidiRect* FindRectAt(CPoint point, double sx, double sy) const;
  // The rectangle scaled to pixels.
  CRect GetScaledRect(double sx, double sy) const;
  // Every rectangle, with the origin moved to the cell's scaled top-left.
  // A cell whose measure repeats the previous bar draws nothing here: the
  // view shows the repeat sign instead.
  void Draw(CDC& dc, double sx, double sy) const;

 private:
  CMidiMeasure* m_pMeasure;
  CMidiRectRegistry* m_pRegistry;
  std::vector<std::unique_ptr<CMidiRect>> m_rects;
};
