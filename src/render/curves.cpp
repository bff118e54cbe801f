/*
 * Turns layout x values and position words into device pixels and draws them as lines, polygons
 * and tapered Bezier strokes. A CCurvePainter method typically converts its coordinates through
 * m_staff, calls Clip, selects a local pen where the current one will not do, draws, puts the
 * previous pen back and calls Unclip; DrawVoiceLine goes without the clip. The context is taken
 * from the font painter once, at construction, and is tested for null before drawing starts. Clip
 * and Unclip share the one level in m_saved, so they must be paired and not nested.
 */
#include "render/curves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/music_font_painter.h"

// n is a multiple of 20, so the test catches thicknesses up to 4: 4 gives 80 and is raised to 100,
// while 6 gives 120. The result stays above zero, which DrawThickBezier needs because it divides
// by it.
int ThickBezierSteps(int thickness) {
  const int n = 20 * thickness;
  return n < 97 ? 100 : n;
}

int RoundWithCarry(double value, double* carry) {
  const double target = value + (carry ? *carry : 0.0);
  const int lower = static_cast<int>(value);
  const int upper = lower + 1;
  const int chosen = std::abs(lower - target) < std::abs(upper - target) ? lower : upper;
  if (carry) *carry = chosen - value;
  return chosen;
}

namespace {

struct TVec {
  double x = 0;
  double y = 0;
  TVec operator+(TVec o) const { return {x + o.x, y + o.y}; }
  TVec operator-(TVec o) const { return {x - o.x, y - o.y}; }
  TVec operator*(double f) const { return {x * f, y * f}; }
  double Length() const { return std::hypot(x, y); }
};

TVec Vec(CPoint p) {
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}
// Halves go up on both sides of zero (-2.5 gives -2), so pixel spacing does not change where
// coordinates turn negative, as it would with std::round.
int Nearest(double v) {
  return static_cast<int>(std::floor(v + 0.5));
}
CPoint NearestPoint(TVec v) {
  return {Nearest(v.x), Nearest(v.y)};
}

// A one-pixel line that includes both of its end points.
void Segment(CDC* dc, CPoint a, CPoint b) {
  // As in GDI, LineTo leaves out the pixel it ends on: the stroke to b misses b, and the stroke
  // back draws it.
  dc->MoveTo(a);
  dc->LineTo(b);
  dc->LineTo(a);
}

// Keeps the rounded distance between the two edges on one axis as near the
// exact one as a pixel allows: a gap that rounding narrowed widens on the
// side nearer the centre, one it widened narrows on the far side.
void EvenEdges(int& left, int& right, double exactLeft, double exactRight, double centre) {
  // Rounding the edges separately misses the rounded gap by one pixel at most, so one step of one
  // edge repairs it. Edges 10.4 and 12.6 around 11.5 have a gap of 2.2, rounded 2, but land on 10
  // and 13; the distances tie, left counts as nearer, and right moves in to 12.
  const int exact = Nearest(std::abs(exactLeft - exactRight));
  const int rounded = std::abs(left - right);
  if (rounded == exact) return;
  const bool leftNearer = std::abs(left - centre) <= std::abs(right - centre);
  int& moved = (rounded < exact) == leftNearer ? left : right;
  const int other = &moved == &left ? right : left;
  // Outward: away from the other edge; inward: toward it.
  const int away = moved >= other ? 1 : -1;
  moved += rounded < exact ? away : -away;
}

// Covers the band between two consecutive edge pairs, outline included, in
// the pen's colour (lines stepped across a band leave pin holes where two
// neighbouring lines round apart; the quadrilateral does not).
void FillBand(CDC* dc, CPoint l0, CPoint r0, CPoint l1, CPoint r1) {
  CBrush brush(dc->CurrentPen().Color());
  CBrush* previous = dc->SelectObject(&brush);
  // The corners go round the rim; swapping the last two would make the outline cross itself. In a
  // stroke's first band l0 and r0 coincide, which leaves a triangle.
  const CPoint band[] = {l0, l1, r1, r0};
  dc->Polygon(band, 4);
  // The brush is a local and has to leave the context before it is destroyed.
  dc->SelectObject(previous);
}

}  // namespace

void DrawThickBezier(CDC* dc, const CPoint points[4], int thickness, bool filled) {
  if (!dc || points[0] == points[3]) return;
  // Without width there is nothing to taper, so the current pen draws the curve and filled plays
  // no part.
  if (thickness <= 1) {
    dc->PolyBezier(points, 4);
    return;
  }
  const int n = ThickBezierSteps(thickness);
  const double h = 1.0 / n;
  const TVec p0 = Vec(points[0]), p1 = Vec(points[1]), p2 = Vec(points[2]), p3 = Vec(points[3]);
  // Coefficients of the curve as p0 + c1 t + c2 t^2 + c3 t^3, from which the differences below
  // follow.
  const TVec c1 = (p1 - p0) * 3;
  const TVec c2 = (p2 - p1 * 2 + p0) * 3;
  const TVec c3 = p3 - p0 + (p1 - p2) * 3;
  // Forward differences for the step h: d1 is p(h) - p(0), d2 the change of d1 over one step, d3
  // the constant change of d2. The loop then gets the next point by additions alone instead of
  // evaluating the cubic.
  TVec d1 = c3 * (h * h * h) + c2 * (h * h) + c1 * h;
  TVec d2 = c3 * (6 * h * h * h) + c2 * (2 * h * h);
  const TVec d3 = c3 * (6 * h * h * h);
  TVec point = p0;

  const CPoint start = NearestPoint(p0);
  dc->MoveTo(start);
  CPoint left = start, right = start, centre = start;  // the last emitted
  TVec offset;                                         // of the previous step
  TVec lastTangent;
  double lastWidth = -1;
  double carry = 0;
  const double a = thickness;
  for (int i = 0; i <= n; ++i) {
    // The width grows toward the middle and is capped there; 1.25 turns the cap of 0.8 into the
    // full thickness. For thickness 6, n is 120: at i = 0 rise is 15, f 0.25 and w 1.875, and from
    // i = 48 to 72 f is 0.8 and w is 6.
    const double rise = std::max(n / 8.0, n / 2.0 - std::abs(n / 2.0 - i));
    const double f = std::min(0.8, rise * 2.0 / n);
    const double w = f * a * 1.25;
    const double length = d1.Length();
    // A vanishing difference has no direction and would mean dividing by almost zero; such a step
    // emits nothing but still advances the differences.
    if (length >= 0.0001) {
      const TVec tangent = d1 * (1.0 / length);
      const TVec exactLeft = point + offset, exactRight = point - offset;
      // A quarter turn of the unit tangent, scaled to half the width. It is set after exactLeft
      // and exactRight are taken, so those use the offset of the step before, which is zero at
      // first and makes the stroke start as a tip.
      offset = TVec{tangent.y, -tangent.x} * (w / 2);
      if (lastWidth < 0) {
        lastTangent = tangent;
        lastWidth = w;
      }
      const bool last = i >= n - 1;
      // The cross product of unit vectors is the sine of the angle between them, so 0.03 is a bend
      // of about 1.7 degrees. It is measured from the last emitted direction, so slow bends add up
      // until they count.
      const bool turned = std::abs(tangent.x * lastTangent.y - tangent.y * lastTangent.x) >= 0.03;
      const CPoint here = NearestPoint(point);
      const bool moved = std::abs(here.x - centre.x) > 1 || std::abs(here.y - centre.y) > 1;
      // A band needs a change of direction or width and a centre more than one pixel away, which
      // avoids slivers. Steps n - 1 and n skip both tests; the final one puts both edges on p3, so
      // the stroke closes exactly at its end point.
      if ((turned || last || std::abs(w - lastWidth) >= 1) && (moved || last)) {
        const CPoint newCentre(Nearest(point.x), RoundWithCarry(point.y, &carry));
        CPoint newLeft = newCentre, newRight = newCentre;
        if (w > 0.3) {
          const TVec l = i == n ? p3 : exactLeft;
          const TVec r = i == n ? p3 : exactRight;
          newLeft = NearestPoint(l);
          newRight = NearestPoint(r);
          EvenEdges(newLeft.x, newRight.x, l.x, r.x, point.x);
          EvenEdges(newLeft.y, newRight.y, l.y, r.y, point.y);
        }
        if (filled) {
          FillBand(dc, left, right, newLeft, newRight);
        } else {
          Segment(dc, left, newLeft);
          Segment(dc, right, newRight);
          if (i == n) Segment(dc, newLeft, newRight);
        }
        left = newLeft;
        right = newRight;
        centre = newCentre;
        lastTangent = tangent;
        lastWidth = w;
      }
    }
    // The order matters: point must move by d1 before d1 takes up d2, and d1 must take up d2
    // before d2 changes.
    point = point + d1;
    d1 = d1 + d2;
    d2 = d2 + d3;
  }
}

void DrawDashedLine(CDC* dc, int x1, int y1, int x2, int y2, int dash) {
  if (!dc) return;
  // A dash of 0 would keep m in place and the loop below endless; DrawVoiceLine passes 0 when the
  // staff size is under 2.
  dash = std::max(1, dash);
  const bool alongX = std::abs(y2 - y1) < std::abs(x2 - x1);
  const int m1 = alongX ? x1 : y1, m2 = alongX ? x2 : y2;
  const int o1 = alongX ? y1 : x1, o2 = alongX ? y2 : x2;
  const int step = m2 >= m1 ? 1 : -1;
  // Interpolating from the first point keeps rounding errors from adding up along the line. m1
  // equals m2 only when the two points coincide, and the test then avoids a division by zero.
  const auto other = [&](int m) { return m1 == m2 ? o1 : o1 + (m - m1) * (o2 - o1) / (m2 - m1); };
  const auto point = [&](int m) { return alongX ? CPoint(m, other(m)) : CPoint(other(m), m); };
  // Multiplying by step lets one test serve both directions. From 0 to 22 with dash 5 the dashes
  // are 0 to 5, 10 to 15 and 20 to 22, the last one cut at the end point.
  for (int m = m1; (m2 - m) * step >= 0; m += 2 * dash * step) {
    const int end = (m2 - (m + dash * step)) * step < 0 ? m2 : m + dash * step;
    dc->MoveTo(point(m));
    dc->LineTo(point(end));
  }
}

// ---- CCurvePainter

CCurvePainter::CCurvePainter(CMusicFontPainter& fonts, const ICurveStaff& staff)
    : m_fonts(fonts), m_staff(staff), m_dc(fonts.GetDC()) {}

// A second Clip before Unclip would overwrite the saved level. The edges are sorted here, so
// callers may give them in either order.
void CCurvePainter::Clip(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  m_saved = m_dc->SaveDC();
  m_dc->IntersectClipRect(std::min(left, right), std::min(top, bottom), std::max(left, right),
                          std::max(top, bottom));
}

void CCurvePainter::Unclip() {
  m_dc->RestoreDC(m_saved);
}

void CCurvePainter::DrawSlur(const int32_t x[4], const uint32_t positions[4], int32_t clipLeft,
                             int32_t clipRight) {
  if (!m_dc) return;
  CPoint points[4];
  int32_t top = 0, bottom = 0;
  for (int i = 0; i < 4; ++i) {
    points[i] = {m_staff.ToDeviceX(x[i]), m_staff.PositionWordToY(positions[i])};
    top = i == 0 ? points[i].y : std::min(top, points[i].y);
    bottom = i == 0 ? points[i].y : std::max(bottom, points[i].y);
  }
  // A Bezier curve stays within the hull of its control points, so their extremes bound the centre
  // line; the margin makes room for the stroke's width.
  Clip(m_staff.ToDeviceX(clipLeft), m_staff.ToDeviceX(clipRight), top - 5, bottom + 5);
  // A staff size of 20 gives thickness 3; below 12 the result is 1 and the slur becomes a plain
  // curve.
  DrawThickBezier(m_dc, points, std::max(1, m_staff.GetStaffSize() / 6), true);
  Unclip();
}

void CCurvePainter::DrawBeam(int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                             int32_t clipRight, uint32_t position, bool grace, bool secondary) {
  if (!m_dc || clipLeft >= clipRight || length <= 0) return;
  const int32_t x1 = m_staff.ToDeviceX(x);
  const int32_t x2 = m_staff.ToDeviceX(x + length);
  int32_t k = grace ? kGraceBeamThickness : kBeamThickness;
  if (secondary) k /= 2;
  const int32_t yA = m_staff.PositionWordToY(position);
  // The casts rely on unsigned wraparound: a negative rise or rise - k still subtracts when added
  // to the position.
  const int32_t yB = m_staff.PositionWordToY(position + static_cast<uint32_t>(rise));
  const int32_t yC = m_staff.PositionWordToY(position + static_cast<uint32_t>(rise - k));
  const int32_t yD = m_staff.PositionWordToY(position - static_cast<uint32_t>(k));
  // Secondary strokes are shortened by the clip; the polygon keeps its full length, and so its
  // slope.
  const int32_t inset = secondary ? m_staff.GetStaffSize() / 2 : 0;
  Clip(m_staff.ToDeviceX(clipLeft) + inset, m_staff.ToDeviceX(clipRight) - inset,
       std::min({yA, yB, yC, yD}) - 1, std::max({yA, yB, yC, yD}) + 1);
  // A one-pixel difference between the two ends' thickness is evened out.
  const int32_t e1 = yA - yD < yB - yC ? 1 : 0;
  const int32_t e2 = yB - yC < yA - yD ? 1 : 0;
  const CPoint corners[] = {{x1, yA}, {x2, yB}, {x2, yC + e1}, {x1, yD + e2}};
  m_dc->Polygon(corners, 4);
  Unclip();
}

void CCurvePainter::DrawBeams(int count, int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                              int32_t clipRight, uint32_t position, bool upward, bool grace) {
  const int32_t distance = grace ? kGraceBeamDistance : kBeamDistance;
  // DrawBeam puts the thickness below p. An upward stack starts 375 / 2 = 187 higher, exactly one
  // beam thickness, so its first beam rests on position, while a downward stack hangs from it.
  // Grace beams work out the same with 93.
  uint32_t p = upward ? position + static_cast<uint32_t>(distance / 2) : position;
  for (int i = 0; i < count; ++i) {
    DrawBeam(length, rise, x, clipLeft, clipRight, p, grace, false);
    p = upward ? p + static_cast<uint32_t>(distance) : p - static_cast<uint32_t>(distance);
  }
}

void CCurvePainter::DrawTremoloBeams(int count, int32_t length, int32_t rise, int32_t x,
                                     int32_t clipLeft, int32_t clipRight, uint32_t position,
                                     bool upward) {
  // The first beam is a full one and those after it are secondary. Upward they start at position +
  // 187, + 562 and + 937, downward at position, - 375 and - 750.
  for (int i = 0; i < count; ++i) {
    const uint32_t step = static_cast<uint32_t>(i * kBeamDistance);
    const uint32_t p =
        upward ? position + step + static_cast<uint32_t>(kGraceBeamDistance) : position - step;
    DrawBeam(length, rise, x, clipLeft, clipRight, p, false, i > 0);
  }
}

void CCurvePainter::DrawTuplet(int32_t xStart, uint32_t positionStart, int32_t clipLeft,
                               int32_t clipRight, int32_t xEnd, uint32_t positionEnd,
                               const std::string& number, int kind) {
  if (!m_dc) return;
  const int32_t s = m_staff.GetStaffSize();
  Clip(m_staff.ToDeviceX(clipLeft), m_staff.ToDeviceX(clipRight) + 1, 0, m_staff.PitchWordToY(0));
  const int32_t xs = m_staff.ToDeviceX(xStart);
  const int32_t xe = m_staff.ToDeviceX(xEnd);
  const int32_t ys = m_staff.PositionWordToY(positionStart);
  const int32_t ye = m_staff.PositionWordToY(positionEnd);
  const int32_t yh = m_staff.PositionWordToY(positionStart + 512);
  const bool below = positionStart < kMiddlePosition;
  if (kind == 0 || kind == 1) {
    const int32_t k = static_cast<int32_t>(m_staff.GetScale() * 0.45);
    // The hooks point toward the staff's middle: with ys 100 and yh 90, a bracket below it has
    // hooks up to 90, and one above has them mirrored down to 110.
    const int32_t yk = below ? yh : 2 * ys - yh;
    // Adding yk - ys to ye gives the end hook the same length as the start hook when the bracket
    // slants.
    const CPoint bracket[] = {
        {xs, yk},         {xs, ys},         {xe, ye},    {xe, ye + yk - ys}, {xe - k, ye + yk - ys},
        {xe - k, ye + k}, {xs + k, ys + k}, {xs + k, yk}};
    m_dc->Polygon(bracket, 8);
  } else if (kind == 2) {
    // Control points one staff size off the line swing the arc out by three quarters of that, away
    // from the staff's middle.
    const int32_t bow = below ? s : -s;
    const CPoint curve[] = {
        {xs, ys}, {xs + (xe - xs) / 4, ys + bow}, {xe - (xe - xs) / 4, ye + bow}, {xe, ye}};
    DrawThickBezier(m_dc, curve, std::max(1, s / 5), true);
  }
  m_fonts.PrepareDC(m_dc, s);
  // The number goes further out for the round bracket to clear its bow: above the staff with s =
  // 20 it moves 20 pixels instead of 10, past an arc 15 deep.
  int32_t y = (ys + ye) / 2;
  if (below)
    y += kind == 2 ? 3 * s : 2 * s;
  else
    y -= kind == 2 ? s : s / 2;
  m_fonts.DrawTextCentred((xs + xe) / 2, y, kTupletSlot, number);
  Unclip();
}

void CCurvePainter::DrawHairpin(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd,
                                bool crescendo, uint32_t position1, uint32_t position2) {
  if (!m_dc) return;
  const int32_t y1 = m_staff.PositionWordToY(position1);
  const int32_t y2 = m_staff.PositionWordToY(position2);
  const int32_t m = (y1 + y2) / 2;
  const int lw = std::max(1, static_cast<int>(m_staff.GetScale() * 0.91));
  Clip(m_staff.ToDeviceX(clipLeft), m_staff.ToDeviceX(clipRight), std::min(y1, y2) - lw - 1,
       std::max(y1, y2) + lw + 1);
  const CPen& current = m_dc->CurrentPen();
  CPen pen(current.Style(), lw, current.Color());
  CPen* previous = m_dc->SelectObject(&pen);
  const int32_t xs = m_staff.ToDeviceX(xStart);
  const int32_t xe = m_staff.ToDeviceX(xEnd);
  const int32_t open = crescendo ? xe : xs;
  const int32_t closed = crescendo ? xs : xe;
  // The second open edge mirrors y1 about m instead of using y2, so both legs have the same slope:
  // y1 100 and y2 107 give m 103 and an edge at 106.
  m_dc->MoveTo(open, 2 * m - y1);
  m_dc->LineTo(closed, m);
  m_dc->LineTo(open, y1);
  m_dc->SelectObject(previous);
  Unclip();
}

void CCurvePainter::DrawGlissando(int32_t x1, uint32_t position1, int32_t x2, uint32_t position2,
                                  int32_t clipLeft, int32_t clipRight) {
  if (!m_dc) return;
  const int32_t y1 = m_staff.PositionWordToY(position1);
  const int32_t y2 = m_staff.PositionWordToY(position2);
  Clip(m_staff.ToDeviceX(clipLeft), m_staff.ToDeviceX(clipRight), std::min(y1, y2) - 10,
       std::max(y1, y2) + 10);
  // The cast gives width 0 for a scale under 50, which GDI draws as a one-pixel line.
  CPen pen(PS_SOLID, static_cast<int>(m_staff.GetScale() * 0.02), m_dc->GetTextColor());
  CPen* previous = m_dc->SelectObject(&pen);
  m_dc->MoveTo(m_staff.ToDeviceX(x1), y1);
  m_dc->LineTo(m_staff.ToDeviceX(x2), y2);
  m_dc->SelectObject(previous);
  Unclip();
}

void CCurvePainter::DrawPedalBracket(int32_t xStart, int32_t clipLeft, int32_t clipRight,
                                     int32_t xEnd, uint32_t position1, uint32_t position2) {
  if (!m_dc) return;
  const int32_t y1 = m_staff.PositionWordToY(position1);
  const int32_t y2 = m_staff.PositionWordToY(position2);
  // The extra pixel on each side keeps the upright strokes visible when they stand on the clip's
  // edges.
  Clip(m_staff.ToDeviceX(clipLeft) - 1, m_staff.ToDeviceX(clipRight) + 1, std::min(y1, y2) - 1,
       std::max(y1, y2) + 1);
  const int32_t xs = m_staff.ToDeviceX(xStart);
  const int32_t xe = m_staff.ToDeviceX(xEnd);
  m_dc->MoveTo(xs, y2);
  m_dc->LineTo(xs, y1);
  m_dc->LineTo(xe, y2);
  m_dc->LineTo(xe, y1);
  Unclip();
}

void CCurvePainter::DrawPedalBracketWithChanges(int32_t xStart, int32_t clipLeft, int32_t clipRight,
                                                int32_t xEnd, uint32_t position1,
                                                uint32_t position2,
                                                const std::vector<int32_t>& changes) {
  if (!m_dc) return;
  const int32_t y1 = m_staff.PositionWordToY(position1);
  const int32_t y2 = m_staff.PositionWordToY(position2);
  const int32_t s = m_staff.GetStaffSize();
  Clip(m_staff.ToDeviceX(clipLeft) - 1, m_staff.ToDeviceX(clipRight) + 1, std::min(y1, y2) - 1,
       std::max(y1, y2) + 1);
  const int32_t xs = m_staff.ToDeviceX(xStart);
  const int32_t xe = m_staff.ToDeviceX(xEnd);
  // The line runs along y1 between the two hooks; each change lifts it to a
  // notch half way toward y2.
  m_dc->MoveTo(xs, y2);
  m_dc->LineTo(xs, y1);
  // With y1 100, y2 120, s 10 and a change at pixel 200, the line goes from (190, 100) to (200,
  // 110) and back to (210, 100). Changes should come in ascending order, or the line doubles back
  // on itself.
  for (int32_t change : changes) {
    const int32_t xc = m_staff.ToDeviceX(clipLeft + change);
    m_dc->LineTo(xc - s, y1);
    m_dc->LineTo(xc, (y1 + y2) / 2);
    m_dc->LineTo(xc + s, y1);
  }
  m_dc->LineTo(xe, y1);
  m_dc->LineTo(xe, y2);
  Unclip();
}

void CCurvePainter::DrawOttavaLine(int32_t xWord, int32_t clipLeft, int32_t clipRight, int32_t endX,
                                   uint32_t p, uint32_t q, int32_t gap) {
  if (!m_dc) return;
  const int32_t y = m_staff.PositionWordToY(p);
  const int32_t yq = m_staff.PositionWordToY(q);
  // Taking r off y and adding it to yq covers the hook in both directions: y 100 and yq 120 clip
  // from 79 to 141, the reverse from 99 to 121.
  const int32_t r = std::abs(yq - y) + 1;
  Clip(m_staff.ToDeviceX(clipLeft), m_staff.ToDeviceX(clipRight) + 1, y - r, yq + r);
  const CPen& current = m_dc->CurrentPen();
  CPen dashed(PS_DASH, current.Width(), current.Color());
  CPen* previous = m_dc->SelectObject(&dashed);
  const int32_t start = m_staff.ToDeviceX(xWord) + gap;
  const int32_t end = m_staff.ToDeviceX(endX);
  // When the gap reaches the end x, the hook is left out along with the line.
  if (start < end) {
    m_dc->MoveTo(start, y);
    m_dc->LineTo(end, y);
    m_dc->LineTo(end, yq);
  }
  m_dc->SelectObject(previous);
  Unclip();
}

void CCurvePainter::DrawWordExtent(uint32_t position, uint32_t drawFlags, int32_t xWord,
                                   int32_t clipLeft, int32_t clipRight, int32_t extentEnd,
                                   int gapSpacings) {
  // The extent shows in the colour of hidden symbols; the hook points
  // toward the staff.
  const COLORREF colour = m_staff.ComputeColor(-1, drawFlags | 0x10, 0);
  // This level is kept in a local because DrawOttavaLine uses m_saved for its own clip. The pen
  // selected here also matters there, since the dashed pen copies its width and colour.
  const int saved = m_dc->SaveDC();
  CPen pen(PS_SOLID, 0, colour);
  CBrush brush(colour);
  m_dc->SelectObject(&pen);
  m_dc->SelectObject(&brush);
  m_dc->SetTextColor(colour);
  const uint32_t hook = position > kMiddlePosition ? position - 256 : position + 256;
  DrawOttavaLine(xWord, clipLeft, clipRight, extentEnd, position, hook,
                 gapSpacings * m_staff.GetStaffSize());
  m_dc->RestoreDC(saved);
}

void CCurvePainter::DrawCrescendoWord(int32_t x, uint32_t position, bool crescendo,
                                      uint32_t drawFlags, bool showExtent, int32_t xWord,
                                      int32_t clipLeft, int32_t clipRight, int32_t extentEnd) {
  if (!m_dc) return;
  // The extent comes before the test on x, so a continuation line without the word still shows it.
  if (showExtent) DrawWordExtent(position, drawFlags, xWord, clipLeft, clipRight, extentEnd, 10);
  if (x != clipLeft) return;  // the word only where the segment starts
  PrepareWord();
  m_fonts.DrawHairpinWord(m_staff.ToDeviceX(x), m_staff.PositionWordToY(position), crescendo);
}

void CCurvePainter::DrawAccelerandoWord(int32_t x, uint32_t position, int kind, uint32_t drawFlags,
                                        bool showExtent, int32_t xWord, int32_t clipLeft,
                                        int32_t clipRight, int32_t extentEnd) {
  if (!m_dc) return;
  if (showExtent) DrawWordExtent(position, drawFlags, xWord, clipLeft, clipRight, extentEnd, 5);
  if (x != clipLeft) return;
  PrepareWord();
  m_fonts.DrawTempoChangeWord(m_staff.ToDeviceX(x), m_staff.PositionWordToY(position), kind);
}

void CCurvePainter::PrepareWord() {
  m_fonts.PrepareDC(m_dc, m_staff.GetStaffSize());
}

void CCurvePainter::DrawVoiceLine(int32_t x1, uint32_t position1, int32_t x2, uint32_t position2,
                                  bool dashed, COLORREF colour) {
  if (!m_dc) return;
  const int32_t s = m_staff.GetStaffSize();
  CPen pen(PS_SOLID, m_staff.GetThickness(), colour);
  CPen* previous = m_dc->SelectObject(&pen);
  // Both ends stop half a staff size short of the given x values, which leaves room for the notes.
  const CPoint from(m_staff.ToDeviceX(x1) + s / 2, m_staff.PositionWordToY(position1));
  const CPoint to(m_staff.ToDeviceX(x2) - s / 2, m_staff.PositionWordToY(position2));
  if (dashed) {
    DrawDashedLine(m_dc, from.x, from.y, to.x, to.y, s / 2);
  } else {
    m_dc->MoveTo(from);
    m_dc->LineTo(to);
  }
  m_dc->SelectObject(previous);
}
