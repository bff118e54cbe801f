/*
 * Arithmetic behind custom-drawn controls: colours, number labels, popup placement, scroll thumb
 * positions, repeat timing and scroll steps. Nothing here draws or touches a window; results come
 * from the arguments and the objects' own fields.
 */
#include "midi/viewmodels/console_kit_rules.h"

#include <algorithm>
#include <cstdio>

// Each component is clamped by itself: (250, 100, 10) shifted by 20 gives (255, 120, 30).
COLORREF ShiftColor(COLORREF colour, int amount) {
  auto shift = [amount](int component) {
    return static_cast<uint8_t>(std::clamp(component + amount, 0, 255));
  };
  return RGB(shift(GetRValue(colour)), shift(GetGValue(colour)), shift(GetBValue(colour)));
}

bool NumberBoxUsesWhiteText(COLORREF fill) {
  // Green counts twice, so the weights add up to 4 and a grey gets white text up to 96, as 4 * 96
  // = 384.
  return GetRValue(fill) + 2 * GetGValue(fill) + GetBValue(fill) <= 384;
}

std::string NumberBoxText(int number) {
  // Numbers count from 0 and are shown from 1, padded to two places; a negative one gives an empty
  // text.
  if (number < 0) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%2d", number + 1);
  return text;
}

TPopupPlacement PlacePopup(const TPopupRequest& request) {
  TPopupPlacement placed;
  placed.rows = request.visibleRows;
  placed.more = request.itemCount > request.visibleRows;
  if (!placed.more) placed.rows = std::max(request.itemCount, 0);
  // The 2 is the one-pixel border above and below.
  placed.height = placed.rows * request.itemHeight + 2;
  const int middle = (request.comboTop + request.comboBottom) / 2;
  placed.top = (request.comboTop + request.comboBottom - placed.height) / 2;
  // Aims to put the selection halfway down the popup. With 20 items of height 16, 8 rows,
  // selection 10 and a combo from 100 to 120, topIndex is 6, height 130 and top 45. The item's
  // middle is then at 118, so top moves by -8 to 37.
  placed.topIndex = std::max(request.selection - placed.rows / 2, 0);
  if (request.selection >= 0 && request.selection < request.itemCount) {
    // The selected item's middle on the combo's middle; the list border is
    // one pixel.
    const int itemMiddle = placed.top + 1 +
                           (request.selection - placed.topIndex) * request.itemHeight +
                           request.itemHeight / 2;
    placed.top += middle - itemMiddle;
  }
  if (placed.top < request.workTop) {
    placed.top = request.workTop;
  } else if (placed.top + placed.height > request.workBottom) {
    placed.top = request.workBottom - placed.height;
  }
  placed.width = request.width + (placed.more ? request.barWidth : 0);
  return placed;
}

// How far the thumb's leading edge can move; 0 when the thumb fills the track.
int CThumbTrack::Travel() const {
  return std::max(m_trackEnd - m_thumbLength - m_trackStart, 0);
}

namespace {
// a * b / c rounded half up, for c > 0 and a, b of either sign.
int MulDivRound(int64_t a, int64_t b, int64_t c) {
  // Widened to 64 bits, so that large ranges do not overflow.
  const int64_t product = a * b;
  // Computes floor(product / c + 1/2) in whole numbers. For -7 / 4, twice is -10 and the divisor
  // 8; division truncates to -1, and the correction makes it -2.
  const int64_t twice = 2 * product + c;
  const int64_t divisor = 2 * c;
  int64_t quotient = twice / divisor;
  if (twice % divisor != 0 && twice < 0) --quotient;  // floor
  return static_cast<int>(quotient);
}
}  // namespace

int CThumbTrack::ClampEdge(int leadingEdge) const {
  return std::clamp(leadingEdge, m_trackStart, m_trackStart + Travel());
}

int CThumbTrack::PosFromThumb(int leadingEdge) const {
  // A single-value range gives that value and a reversed one gives 0.
  if (m_min >= m_max) return m_min == m_max ? m_min : 0;
  const int travel = Travel();
  int position = m_min;
  // With range 0 to 100 and a travel of 200, an edge 51 into the track gives 25.5, rounded to 26.
  // ThumbFromPos turns 26 into 52, so a thumb can shift slightly when set from its position.
  if (travel > 0) position = m_min + MulDivRound(leadingEdge - m_trackStart, m_max - m_min, travel);
  return std::clamp(position, m_min, m_max);
}

int CThumbTrack::ThumbFromPos(int position) const {
  const int travel = Travel();
  int edge;
  if (m_min < m_max) {
    edge = m_trackStart + MulDivRound(travel, position - m_min, m_max - m_min);
  } else {
    // With nothing to scroll, the thumb rests in the middle.
    edge = m_trackStart + travel / 2;
  }
  return ClampEdge(edge);
}

void CRepeatClock::Start() {
  m_ticks = 0;
  m_repeats = 0;
  m_sinceRepeat = 0;
  m_wait = kFirstWait;
  m_inside = true;
  m_active = true;
}

bool CRepeatClock::Tick() {
  // Time outside the button is not counted, so the wait resumes where it stopped.
  if (!m_active || !m_inside) return false;
  ++m_ticks;
  if (++m_sinceRepeat < m_wait) return false;
  ++m_repeats;
  m_sinceRepeat = 0;
  // Halves the wait, rounding down, but not below one tick: 9, 4, 2, 1, 1.
  m_wait = std::max(m_wait - (m_wait + 1) / 2, 1);
  return true;
}

int StepBarValue(int value, int code, int position, int line, int page, int minimum, int maximum,
                 bool* handled) {
  bool known = true;
  switch (code) {
    case nv::kScrollLineUp: value -= line; break;
    case nv::kScrollLineDown: value += line; break;
    case nv::kScrollPageUp: value -= page; break;
    case nv::kScrollPageDown: value += page; break;
    case nv::kScrollTop: value = minimum; break;
    case nv::kScrollBottom: value = maximum; break;
    case nv::kScrollThumbPosition:
    case nv::kScrollThumbTrack: value = position; break;
    default: known = false; break;
  }
  if (handled) *handled = known;
  // An unknown code leaves the value unstepped but still clamped. The inner max keeps the bounds
  // in order, so a maximum below the minimum yields the minimum.
  return std::clamp(value, minimum, std::max(minimum, maximum));
}
