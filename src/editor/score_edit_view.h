#pragma once
// What the score editor asks of the window that shows it, and of the
// program around it. The score view implements both; tests use fakes. The
// editor never draws straight onto the window: it keeps its overlays
// (touched item, selection marks, insert guide, rubber band) as state and
// asks the view to repaint the overlay layer over the page images.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/geometry.h"

class CScoreEditContext;
class IProgress;

// What the overlay layer is painted on, device coordinates of the scrolled
// area.
class IOverlayCanvas {
 public:
  virtual ~IOverlayCanvas() = default;
  virtual void FrameRect(const CRect& rect, uint32_t colour, bool dotted) = 0;
  virtual void Ellipse(const CRect& rect, uint32_t colour) = 0;
  virtual void Line(CPoint from, CPoint to, uint32_t colour) = 0;
};

class IScoreEditView {
 public:
  virtual ~IScoreEditView() = default;
  // The client rectangle offset by the scroll position (device pixels).
  virtual CRect GetVisibleRect() const = 0;
  // Scrolls so that the device point stands at the window's top left.
  virtual void ScrollTo(CPoint devicePoint) = 0;
  // The pane of a split view that shows page images.
  virtual bool IsImagePane() const = 0;
  // Another pane of the same split view shows the same score.
  virtual bool HasTwin() const = 0;
  // The window shows its print preview (mouse editing waits meanwhile).
  virtual bool IsPreviewActive() const = 0;
  // The overlays changed: the overlay layer is drawn again.
  virtual void RepaintOverlay() = 0;
  // The pages changed: drawn again from the layout.
  virtual void Refresh() = 0;
  // Every view of the document shows the score again.
  virtual void UpdateAllViews() = 0;
  // Zooms by the factor keeping the layout point where it is.
  virtual void ZoomAbout(CPoint /*layoutPoint*/, double /*factor*/) {}
  // The staff lock: Caps Lock on, or a tool chosen while Shift is held.
  virtual bool IsShiftHeld() const { return false; }
  virtual bool IsCapsLockOn() const { return false; }
  // The editor's window timers (auto-scroll, caret, deferred update): each
  // calls the editor's OnTimer; starting a running one restarts it.
  virtual void StartTimer(int /*timer*/, int /*milliseconds*/) {}
  virtual void StopTimer(int /*timer*/) {}
  // A Zoom-mode drag zooms to the band between the two device points.
  virtual void ZoomToBand(CPoint /*start*/, CPoint /*end*/) {}
  // A new window on the same document; its editor, or null when none
  // could be opened.
  virtual CScoreEditContext* OpenNewWindow() = 0;
};

// Messages, questions and long work, shown by the program's own windows.
class IEditHost {
 public:
  virtual ~IEditHost() = default;
  // A message of the string table (the checked message box).
  virtual void ShowMessage(uint32_t stringId) = 0;
  // A yes/no question of the string table; true for yes.
  virtual bool AskYesNo(uint32_t stringId) = 0;
  // Runs the work on a worker thread under a progress window, the document
  // marked busy meanwhile, and answers its result.
  virtual int RunWithProgress(const std::function<int(IProgress&)>& work) = 0;
};
