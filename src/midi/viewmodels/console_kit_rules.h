#pragma once
// The arithmetic of the console's skinned controls, kept apart from the
// widgets so that it can be checked without a window: the number box's
// text and text colour, the placement of a combo's pop-up list, the mapping
// between a scroll bar's position and its thumb, and the press-and-hold
// repetition clock.
#include <cstdint>
#include <string>

#include "platform/gdi_types.h"
#include "platform/scroll_codes.h"

// Each of red, green and blue plus the amount, kept inside 0..255.
COLORREF ShiftColor(COLORREF colour, int amount);

// Dark fills get white text: R + 2G + B of at most 384.
bool NumberBoxUsesWhiteText(COLORREF fill);
// " 1" for 0 (the number shown one higher), empty for a negative number.
std::string NumberBoxText(int number);

// Where a combo's pop-up list goes, in screen pixels.
struct TPopupPlacement {
  int rows = 0;       // rows shown
  bool more = false;  // more items than rows: the scroll bar is shown
  int top = 0;
  int height = 0;    // rows * item height + 2
  int width = 0;     // with the scroll bar when it is shown
  int topIndex = 0;  // the list's first visible item
};

struct TPopupRequest {
  int itemCount = 0;
  int selection = -1;
  int visibleRows = 9;
  int itemHeight = 14;
  int barWidth = 11;
  int comboTop = 0;
  int comboBottom = 0;
  int width = 0;    // the drop width, or the combo's own width
  int workTop = 0;  // the screen's work area
  int workBottom = 0;
};

// Centres the list on the combo, then the selected item on the combo's
// middle, and keeps the list inside the work area.
TPopupPlacement PlacePopup(const TPopupRequest& request);

// The travel of a scroll bar's thumb along the bar, in pixels, and the
// bar's range. Positions map to the thumb's leading edge and back, both
// rounded half up; an empty range puts the thumb in the middle.
class CThumbTrack {
 public:
  CThumbTrack() = default;
  CThumbTrack(int trackStart, int trackEnd, int thumbLength)
      : m_trackStart(trackStart), m_trackEnd(trackEnd), m_thumbLength(thumbLength) {}

  void SetTrack(int trackStart, int trackEnd) {
    m_trackStart = trackStart;
    m_trackEnd = trackEnd;
  }
  void SetThumbLength(int length) { m_thumbLength = length; }
  void SetRange(int minimum, int maximum) {
    m_min = minimum;
    m_max = maximum;
  }
  int GetMin() const { return m_min; }
  int GetMax() const { return m_max; }
  int GetTrackStart() const { return m_trackStart; }
  int GetTrackEnd() const { return m_trackEnd; }
  int GetThumbLength() const { return m_thumbLength; }
  // How far the leading edge can move; never negative.
  int Travel() const;

  int PosFromThumb(int leadingEdge) const;
  int ThumbFromPos(int position) const;
  // The leading edge kept inside the travel.
  int ClampEdge(int leadingEdge) const;

 private:
  int m_trackStart = 0;
  int m_trackEnd = 0;
  int m_thumbLength = 0;
  int m_min = 0;
  int m_max = 100;
};

// Press-and-hold repetition on a tick of 50 ms: the first repeat after 7
// ticks, the next after 3, then every tick. Ticks while the pointer is
// outside the control are ignored.
class CRepeatClock {
 public:
  static constexpr int kTickMs = 50;
  static constexpr int kFirstWait = 7;

  void Start();
  void Stop() { m_active = false; }
  void SetInside(bool inside) { m_inside = inside; }
  bool IsActive() const { return m_active; }
  bool IsInside() const { return m_inside; }
  // One timer tick: true when the action repeats now.
  bool Tick();
  int GetRepeatCount() const { return m_repeats; }

 private:
  int m_ticks = 0;
  int m_repeats = 0;
  int m_sinceRepeat = 0;
  int m_wait = kFirstWait;
  bool m_inside = false;
  bool m_active = false;
};

// A bar value moved by a scroll code: lines and pages by the steps given,
// the ends to the range, thumb codes to the position; other codes keep the
// value. The result stays inside the range. `handled` tells whether the
// code was one of these.
int StepBarValue(int value, int code, int position, int line, int page, int minimum, int maximum,
                 bool* handled = nullptr);
