/*
 * Draws a ruler strip and lets the user drag the markers on it. Markers are stored in document
 * units: the mouse methods convert pixels to these using scroll, page origin and zoom, and drawing
 * converts them back. A press stores the id of the marker it hits, dragging moves the markers with
 * that id, and the release reports the position and forgets the id. Id 0 stands for no drag. The
 * geometry comes with each call and is not kept, so it must match what is on screen.
 */
#include "app/view_ruler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/draw/dc.h"
#include "platform/gdi_types.h"

namespace {

constexpr double kMinLabelSpacing = 30;
constexpr int kGrabPixels = 5;

int32_t Trunc(double v) {
  return static_cast<int32_t>(std::trunc(v));
}

}  // namespace

// The start is what remains of the page origin after whole units are taken off, plus the offset:
// origin 200, unit 91.44 and offset 0 leave 17.12, cut to 17. A unit of zero or less counts as 1,
// which avoids a division by zero and an endless search for n.
TRulerScale ComputeRulerScale(double offset, double pageOrigin, double unit) {
  TRulerScale scale;
  if (unit <= 0) unit = 1;
  scale.start = std::trunc(pageOrigin - unit * std::trunc(pageOrigin / unit) + offset);
  // Takes the smallest number of units that keeps labels at least 30 pixels apart: a unit of 10
  // gives n = 3 and a step of 30.
  if (unit < kMinLabelSpacing) {
    scale.n = 2;
    while (scale.n * unit < kMinLabelSpacing) ++scale.n;
  }
  scale.step = scale.n * unit;
  return scale;
}

// Counts whole units between the position and the page origin, without a sign, so the numbers grow
// in both directions. With origin 200, offset 0 and unit 91.44, position 17 gives -183 / 91, shown
// as 2. The divisor is at least 1, so tiny units do not divide by zero.
int RulerLabel(double position, double offset, double pageOrigin, double unit) {
  const int32_t divisor = std::max(1, Trunc(unit));
  return std::abs((Trunc(position) - Trunc(offset) - Trunc(pageOrigin)) / divisor);
}

void TViewRuler::AddMarker(int32_t position, int32_t id, bool nearHalf, bool bracket) {
  // The values follow the field order of TRulerMarker, so reordering that struct changes their
  // meaning. Negative positions become 0.
  m_markers.push_back({nearHalf, bracket, id, std::max(position, 0)});
}

void TViewRuler::MouseDown(int x, int y, const TRulerGeometry& g) {
  // The first 20 pixels along the ruler belong to the corner square, so they are taken off before
  // scroll and origin are applied.
  const int along = (m_vertical ? y : x) - kRulerThickness;
  const int across = m_vertical ? x : y;
  const double zoom = g.zoom > 0 ? g.zoom : 1;
  const int64_t h = int64_t{g.scroll + along - g.pageOrigin} * 100;
  const int32_t at = static_cast<int32_t>(std::trunc(h / zoom));
  // Five pixels expressed in document units: at zoom 50, a click 100 pixels past the page origin
  // gives 210 - 200 = 10. The comparison below is strict, so a marker 9 units away is caught and
  // one 10 units away is not.
  const int32_t tolerance = static_cast<int32_t>(std::trunc(
                                (g.scroll + along - g.pageOrigin + kGrabPixels) * 100 / zoom)) -
                            at;
  m_dragged = 0;
  // The search goes on after a hit, so the last added of several overlapping markers wins, which
  // is also the one drawn on top.
  for (const TRulerMarker& marker : m_markers)
    if (marker.nearHalf == (across < kRulerThickness / 2) &&
        std::abs(marker.position - at) < tolerance)
      m_dragged = marker.id;
}

void TViewRuler::Drag(int coordinate, const TRulerGeometry& g) {
  if (m_dragged == 0) return;
  const double zoom = g.zoom > 0 ? g.zoom : 1;
  // Stops at the page origin, as AddMarker does. At zoom 200, a pointer 50 pixels past the origin
  // gives position 25.
  const int32_t position =
      std::max(0, Trunc((g.scroll + coordinate - kRulerThickness - g.pageOrigin) * 100 / zoom));
  for (TRulerMarker& marker : m_markers)
    if (marker.id == m_dragged) marker.position = position;
}

// A press and release without movement is reported too, with the position unchanged. The id is
// cleared after the call, so the owner can still read it through GetDraggedMarker while handling
// the report.
void TViewRuler::MouseUp(IRulerOwner& owner) {
  const TRulerMarker* last = nullptr;
  for (const TRulerMarker& marker : m_markers)
    if (marker.id == m_dragged) last = &marker;
  if (last && m_dragged != 0) owner.OnRulerMarkerMoved(last->id, last->position);
  m_dragged = 0;
}

void TViewRuler::Draw(CDC& dc, const TRulerGeometry& g) const {
  const COLORREF face = RGB(0xEF, 0xEF, 0xEF), light = RGB(0xFF, 0xFF, 0xFF),
                 shadow = RGB(0xA0, 0xA0, 0xA0);
  const int length = g.clientExtent + kRulerThickness;
  // Coordinates along and across the ruler become device points.
  const auto pt = [this](double along, double across) {
    // All drawing below except the brackets and the corner is written for a horizontal ruler;
    // swapping the axes here turns it for the vertical one.
    return m_vertical ? CPoint(Trunc(across), Trunc(along)) : CPoint(Trunc(along), Trunc(across));
  };
  const auto line = [&](double a1, double c1, double a2, double c2) {
    dc.MoveTo(pt(a1, c1));
    dc.LineTo(pt(a2, c2));
  };
  const auto rect = [&](double a1, double c1, double a2, double c2) {
    const CPoint p1 = pt(a1, c1), p2 = pt(a2, c2);
    return CRect(std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x),
                 std::max(p1.y, p2.y));
  };
  CPen facePen(PS_SOLID, 1, face), lightPen(PS_SOLID, 1, light), shadowPen(PS_SOLID, 1, shadow),
      blackPen(PS_SOLID, 1, RGB(0, 0, 0));
  CBrush faceBrush(face), whiteBrush(RGB(0xFF, 0xFF, 0xFF));
  // The previous pen and brush are kept and selected again at the end, because the local ones must
  // not be destroyed while the device context still uses them.
  CPen* oldPen = dc.SelectObject(&facePen);
  CBrush* oldBrush = dc.SelectObject(&faceBrush);
  dc.Rectangle(rect(0, 0, length, kRulerThickness));
  dc.SelectObject(&lightPen);
  line(0, 0, length, 0);
  dc.SelectObject(&shadowPen);
  line(0, kRulerThickness - 1, length, kRulerThickness - 1);

  const double zoom = g.zoom * 0.01;
  const double base = kRulerThickness;  // position 0 is the edge of the scrolled area
  const double pageStart = base + g.pageOrigin - g.scroll;
  dc.SelectObject(&blackPen);
  dc.SelectObject(&whiteBrush);
  dc.Rectangle(rect(pageStart, 3, pageStart + Trunc(g.pageLength * zoom), 17));

  // The scale.
  LOGFONTA logFont;
  logFont.SetFaceName("Arial");
  logFont.lfHeight = 10;
  // The angles are in tenths of a degree, so 900 turns the digits by 90 degrees to run up the
  // ruler.
  if (m_vertical) logFont.lfEscapement = logFont.lfOrientation = 900;
  CFont font;
  font.CreateFontIndirect(&logFont);
  CFont* oldFont = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SetTextAlign(TA_CENTER | TA_BASELINE);
  // The offset cancels the scroll in the loop limits: scroll 300 and extent 500 give -300 + 800 =
  // 500, the visible end. The extra half step in the label loop lets a label centred just past the
  // edge show its near part.
  const double offset = -g.scroll;
  const TRulerScale scale = ComputeRulerScale(offset, g.pageOrigin, g.unit);
  const double end = g.scroll + g.clientExtent;
  for (double p = scale.start; p < offset + end + scale.step / 2; p += scale.step) {
    const CPoint at = pt(base + p, 13);
    dc.TextOut(at.x, at.y, std::to_string(RulerLabel(p, offset, g.pageOrigin, g.unit)));
  }
  if (scale.n == 1) {
    for (double p = scale.start - scale.step / 2; p < offset + end; p += scale.step)
      line(base + p, 8, base + p, 12);
    // Each pass draws the quarter ticks on both sides of a label: with a step of 80 and a label at
    // 0, they fall at -20 and 20, and the half ticks at -40 and 40.
    for (double p = scale.start - scale.step / 4; p < offset + end; p += scale.step) {
      line(base + p, 9, base + p, 11);
      line(base + p + scale.step / 2, 9, base + p + scale.step / 2, 11);
    }
  }
  dc.SelectObject(oldFont);

  // The markers: pentagons (or brackets on the left ruler).
  for (const TRulerMarker& marker : m_markers) {
    const double p = pageStart + marker.position * zoom;
    if (m_vertical && marker.bracket) {
      dc.SelectObject(&blackPen);
      CBrush black(RGB(0, 0, 0));
      if (marker.nearHalf) {
        // A bar with a short arm towards the middle of the strip; the other half mirrors it.
        dc.FillRect(CRect(2, Trunc(p) - 5, 4, Trunc(p) + 5), &black);
        dc.FillRect(CRect(2, Trunc(p) - 1, 7, Trunc(p) + 1), &black);
      } else {
        dc.FillRect(CRect(16, Trunc(p) - 5, 18, Trunc(p) + 5), &black);
        dc.FillRect(CRect(13, Trunc(p) - 1, 18, Trunc(p) + 1), &black);
      }
      continue;
    }
    // The tip points to the middle of the strip from either side, and the flat end lies near the
    // outer or inner edge.
    const double tip = marker.nearHalf ? 9 : 10, bottom = marker.nearHalf ? 2 : 17;
    const double shoulder = marker.nearHalf ? 5 : 14;
    const CPoint points[] = {pt(p, tip), pt(p + 5, shoulder), pt(p + 5, bottom), pt(p - 5, bottom),
                             pt(p - 5, shoulder)};
    dc.SelectObject(&blackPen);
    dc.SelectObject(&faceBrush);
    dc.Polygon(points, 5);
    dc.SelectObject(&lightPen);
    line(p - 4, bottom + (marker.nearHalf ? 1 : -1), p - 4, shoulder);
    dc.SelectObject(&shadowPen);
    line(p + 4, bottom + (marker.nearHalf ? 1 : -1), p + 4, shoulder);
  }

  // The corner square.
  dc.SelectObject(&lightPen);
  // Painted last, so that it covers any part of the page band, labels or markers that has scrolled
  // into the corner.
  dc.SelectObject(&faceBrush);
  dc.Rectangle(CRect(0, 0, kRulerThickness, kRulerThickness));
  dc.SelectObject(&shadowPen);
  dc.MoveTo(18, 0);
  dc.LineTo(18, 18);
  dc.LineTo(0, 18);
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
}
