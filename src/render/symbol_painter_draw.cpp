// The drawing entries of the symbol painter: every symbol a chunk draws,
// placed on the current staff and written with the music font.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/text_style_mgr.h"
#include "notation/lyric.h"
#include "notation/simple_measure_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/text_chunk.h"
#include "platform/draw/dc.h"
#include "render/drawing_rules.h"
#include "render/music_font_painter.h"
#include "render/staff_line_layout.h"
#include "render/symbol_painter.h"
#include "render/text_style_font.h"

namespace {

// Steps count lines and spaces upward from the bottom line at 0x8000. The top line of a five-line
// staff is 0x8008, so the middle one is 0x8004.
constexpr uint32_t kMiddleLineStep = 0x8004;
// One step above the top line, which keeps the number clear of the sign on the middle line.
constexpr uint32_t kMultiRestCountStep = 0x8009;
// Font slots.
constexpr int kSlotEight = 1;
constexpr int kSlotMeasureNumber = 3;
constexpr int kSlotEnding = 4;
constexpr int kSlotMultiRest = 6;
constexpr int kSlotCoda = 9;
// Lyrics are set in the score's second text style.
constexpr int kLyricStyle = 1;
// Lane mark colours.
constexpr COLORREF kLaneStemColour = 0x00AA00;
// COLORREF holds red in its low byte, so this is red 255, green 128, blue 0: an orange, not the
// blue it would be if read as RRGGBB.
constexpr COLORREF kLaneLevelColour = 0x0080FF;
// Goes to the pen as it is, without the view scale, so lane marks keep this width at every zoom.
constexpr int32_t kLanePenWidth = 3;
// A lane stem runs down to this position word.
constexpr uint32_t kLaneBaseWord = 0x7FF900;

// Truncates, but never below 1, so lines stay visible at small scales: scale 1.0 gives 0.91 and
// becomes 1, scale 3.0 gives 2.73 and becomes 2.
int32_t LineWidth(double scale) {
  return std::max(1, static_cast<int32_t>(scale * 0.91));
}

}  // namespace

// ---------------------------------------------------------------- helpers

void CSymbolPainter::PrepareFont(int32_t size) {
  // Has no context test of its own; callers must have made sure that m_pDC is set.
  m_pFont->PrepareDC(m_pDC, size);
}

void CSymbolPainter::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!m_pDC) return;
  CRect rect(left, top, right, bottom);
  // Callers may pass the edges in either order. DrawStem relies on this, since the far end of a
  // stem lies above or below the near one.
  rect.NormalizeRect();
  // The colour is the tracked brush, not the pen, so PushBrush or PushColor decides how stems,
  // ledger lines, staff lines and barlines look.
  m_pDC->FillSolidRect(rect, m_brush);
}

// ---------------------------------------------------------------- draw state

COLORREF CSymbolPainter::GetCurrentColour() const {
  // Reports the pen's colour. It agrees with brush and text after PushColor, but can differ once
  // one of the three has been pushed alone.
  return m_pen.colour;
}

// The context copies a pen or brush when it is selected, so one object of
// each serves every push.
void CSymbolPainter::ApplyPen() {
  // Rebuilt from m_pen on every push and pop, so m_pen is the state to trust and the selected
  // object is just its copy for the context.
  m_selectedPen.CreatePen(m_pen.style, m_pen.width, m_pen.colour);
  m_pDC->SelectObject(&m_selectedPen);
}
void CSymbolPainter::ApplyBrush() {
  m_selectedBrush.CreateSolidBrush(m_brush);
  m_pDC->SelectObject(&m_selectedBrush);
}
void CSymbolPainter::ApplyTextColour() {
  m_pDC->SetTextColor(m_text);
}

void CSymbolPainter::PushPen(COLORREF colour, int32_t width, int32_t style) {
  // Push and pop both do nothing without a context, which keeps the stacks balanced as long as
  // m_pDC does not change between the two.
  if (!m_pDC) return;
  // The state being replaced is saved, not the new one, so a pop can restore it directly from the
  // top of the stack.
  m_penStack.push_back(m_pen);
  m_pen = {colour, width, style};
  ApplyPen();
}

void CSymbolPainter::PushBrush(COLORREF colour) {
  if (!m_pDC) return;
  m_brushStack.push_back(m_brush);
  m_brush = colour;
  ApplyBrush();
}

void CSymbolPainter::PushTextColor(COLORREF colour) {
  if (!m_pDC) return;
  m_textStack.push_back(m_text);
  m_text = colour;
  ApplyTextColour();
}

// Adds one entry to each of the three stacks. All three have to be popped again, which
// PopDrawState does in one call.
void CSymbolPainter::PushColor(COLORREF colour) {
  PushPen(colour, 0, 0);
  PushBrush(colour);
  PushTextColor(colour);
}

void CSymbolPainter::PopPens(int32_t n) {
  if (!m_pDC) return;
  // Stops early when the stack runs out, so asking for too many pops ends at the oldest saved pen.
  // With n = 2 the pen from before the last two pushes comes back.
  for (; n > 0 && !m_penStack.empty(); --n) {
    m_pen = m_penStack.back();
    m_penStack.pop_back();
  }
  // Selected once after the loop: the states passed on the way are not applied to the context.
  ApplyPen();
}

void CSymbolPainter::PopBrushes(int32_t n) {
  if (!m_pDC) return;
  for (; n > 0 && !m_brushStack.empty(); --n) {
    m_brush = m_brushStack.back();
    m_brushStack.pop_back();
  }
  ApplyBrush();
}

void CSymbolPainter::PopTextColors(int32_t n) {
  if (!m_pDC) return;
  for (; n > 0 && !m_textStack.empty(); --n) {
    m_text = m_textStack.back();
    m_textStack.pop_back();
  }
  ApplyTextColour();
}

void CSymbolPainter::PushDrawState(uint32_t flags, int32_t voice, int32_t extra) {
  // extra has two meanings. With kGivenColour set and a value inside the style list it is a style
  // index, otherwise the colour itself. With four styles, 2 takes the colour of style 2, while 255
  // lies past the list and stays a plain red.
  COLORREF given = static_cast<COLORREF>(extra);
  // Texts ask for their style's colour by the style's index.
  if ((flags & kGivenColour) && m_pTextStyles && extra >= 0 && extra < m_pTextStyles->GetSize())
    given = m_pTextStyles->GetAt(extra).color;
  PushColor(ComputeColor(voice, flags, given));
}

// count is the number of PushDrawState calls to undo, not of single stack entries. The three
// stacks are independent, so the order of the pops does not matter.
void CSymbolPainter::PopDrawState(int32_t count) {
  PopTextColors(count);
  PopBrushes(count);
  PopPens(count);
}

// ---------------------------------------------------------------- clipping

void CSymbolPainter::ClipToColumns(const std::vector<std::pair<int32_t, int32_t>>& columns) {
  if (!m_pDC) return;
  // An empty list leaves the present clip as it is; it does not clip everything away.
  if (columns.empty()) return;
  // Each column on its own (in logical units; the context shifts them by
  // its viewport origin): what lies between two columns, such as the
  // lines of an ossia staff over the bars between two ossias, stays out.
  std::vector<CRect> clip;
  // The limits are horizontal: each rectangle runs from 0 to 32000 vertically, so all the staves
  // of a column are included.
  for (const auto& [from, to] : columns)
    clip.emplace_back(ToDeviceX(from), 0, ToDeviceX(to), 32000);
  m_pDC->SelectClipRects(clip);
}

void CSymbolPainter::ResetClip() {
  if (m_pDC) m_pDC->SelectClipRect(nullptr);
}

// ---------------------------------------------------------------- notes and stems

void CSymbolPainter::DrawNote(int32_t x, int32_t code, uint32_t pitch, bool rightAligned,
                              int32_t style) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  const int32_t xd = ToDeviceX(x);
  const int32_t y = PitchWordToY(pitch);
  // The stem covers xd - w / 2 to xd + w - w / 2, and heads are set against its edges. With xd 100
  // and w 3 that is 99 to 102: a breve or whole head is placed at 102, other heads at 99.
  const int32_t w = m_thickness;
  // Codes below 3 are the values without a stem, matching the test in DrawStem. Of the codes that
  // go to DrawNoteHead, 3 and 4 upward, just 3 passes true for code < 4.
  if (code < 3)
    m_pFont->DrawBreveOrWholeHead(xd + w - w / 2, y, code, rightAligned);
  else
    m_pFont->DrawNoteHead(xd - w / 2, y, style, rightAligned, code < 4, w);
}

void CSymbolPainter::DrawHead(int32_t x, int32_t code, uint32_t pitch, bool leftOfStem,
                              int32_t style) {
  // A head left of the stem line ends at it.
  DrawNote(x, code, pitch, leftOfStem, style);
}

void CSymbolPainter::DrawGraceHead(int32_t x, uint32_t pitch, bool leftOfStem) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  // Starts at the stem's left edge, like DrawNote, so that a grace head meets the stem DrawStem
  // paints for the same x.
  m_pFont->DrawGraceNoteHead(ToDeviceX(x) - m_thickness / 2, PitchWordToY(pitch), leftOfStem,
                             m_thickness);
}

void CSymbolPainter::DrawAccidental(int32_t x, uint32_t pitch, uint8_t code) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawAccidental(ToDeviceX(x), PitchWordToY(pitch), code, true);
}

void CSymbolPainter::DrawGraceAccidental(int32_t x, uint32_t pitch, uint8_t code) {
  if (!m_pDC) return;
  // The font is prepared at the full staff size; the reduction comes from the small accidental
  // entry, not from a smaller font.
  PrepareFont(GetStaffSize());
  m_pFont->DrawSmallAccidental(ToDeviceX(x), PitchWordToY(pitch), code, true);
}

void CSymbolPainter::DrawStem(int32_t x, int32_t code, uint32_t lowest, uint32_t highest,
                              int32_t length, bool grace, int32_t tremoloStrokes) {
  if (!m_pDC) return;
  const int32_t s = GetStaffSize();
  PrepareFont(s);
  const int32_t w = m_thickness;
  const int32_t left = ToDeviceX(x) - w / 2;
  // The sign of length gives the direction: positive goes up from the highest head, negative down
  // from the lowest. The near end is the head at the opposite side, so the stem passes the whole
  // chord. A length of zero is handled as downward.
  const uint32_t farPitch = length > 0 ? highest : lowest;
  const uint32_t nearPitch = length > 0 ? lowest : highest;
  // length counts in 1/256 of a step, hence the shift by 8. Highest 0x8004 with length 0x700 gives
  // 0x800B00, seven steps further up. The shift happens in 32 bits, so a pitch word must stay
  // below 0x1000000.
  int32_t yFar =
      PositionWordToY(static_cast<uint32_t>(static_cast<int64_t>(farPitch << 8) + length));
  const int32_t yNear = PitchWordToY(nearPitch);
  if (code > 2) FillRect(left, yFar, left + w, yNear);
  // The number of flags is code - 4: code 5 gets one, code 6 two. Codes 3 and 4 have a bare stem.
  if (code > 4) {
    if (grace)
      m_pFont->DrawGraceFlags(left, yFar, code - 4, length < 0);
    else
      m_pFont->DrawFlags(left, yFar, code - 4, length < 0);
  }
  // Grace notes get no strokes.
  if (tremoloStrokes > 0 && !grace) {
    // Without a stem length the far end is the lowest head itself, so the strokes are lifted by
    // one staff size. Stem and flags are already drawn and are not moved by this.
    if (length == 0) yFar -= s;
    m_pFont->DrawTremoloStrokes(left, yFar, tremoloStrokes, length <= 0);
  }
}

void CSymbolPainter::DrawStemArticulations(int32_t x, int32_t above, int32_t below,
                                           const TStemArticulations* record, int8_t fermata) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  const int32_t xd = ToDeviceX(x);
  // The stacking rule has already chosen order, side and height of the signs; the loop just
  // converts each step to a device height and picks the glyph family.
  for (const drawing::TStackedSign& sign : drawing::StackArticulations(
           static_cast<uint32_t>(above), static_cast<uint32_t>(below), record, fermata)) {
    const int32_t y = PitchWordToY(sign.step);
    switch (sign.what) {
      case drawing::TStackedSign::kArticulation:
        m_pFont->DrawArticulation(xd, y, sign.code, sign.above);
        break;
      case drawing::TStackedSign::kSmallAccidental:
        m_pFont->DrawSmallAccidental(xd, y, static_cast<uint8_t>(sign.code), false);
        break;
      case drawing::TStackedSign::kDynamic: m_pFont->DrawDynamic(xd, y, sign.code); break;
    }
  }
}

void CSymbolPainter::DrawArticulations(int32_t x, int32_t upperAnchor, int32_t lowerAnchor,
                                       const TStemArticulations* articulations, int8_t fermata) {
  DrawStemArticulations(x, upperAnchor, lowerAnchor, articulations, fermata);
}

void CSymbolPainter::DrawDots(int32_t x, int32_t count, const uint32_t* steps, int32_t stepCount) {
  if (!m_pDC || !steps) return;
  const int32_t s = GetStaffSize();
  PrepareFont(s);
  const int32_t xd = ToDeviceX(x);
  for (int32_t i = 0; i < stepCount; ++i) {
    const int32_t y = PitchWordToY(steps[i]);
    // The same number of dots is set at every step. Multiplying before dividing keeps rounding
    // from adding up: with a staff size of 10 the dots sit at 0, 7 and 15.
    for (int32_t j = 0; j < count; ++j) m_pFont->DrawDot(xd + j * s * 3 / 4, y);
  }
}

void CSymbolPainter::DrawLedgerLinesAt(int32_t stemX, uint32_t lowLeft, uint32_t highLeft,
                                       uint32_t lowRight, uint32_t highRight, int32_t kind,
                                       uint32_t placement) {
  // stemX is already a device coordinate here, unlike the x of the two public entries that convert
  // it.
  const int32_t t = LineWidth(m_scale);
  for (const drawing::TLedgerLine& line :
       drawing::LedgerLines(GetStaffSize(), lowLeft, highLeft, lowRight, highRight, kind)) {
    // The rule works in plain steps; the placement bits are merged in here so that the height is
    // looked up above, on or below the staff as asked.
    const int32_t y = PitchWordToY(line.step | placement);
    // The stroke is centred on y by first going up half the thickness: t = 3 covers y - 1 to y +
    // 2, and t = 1 starts at y itself.
    FillRect(stemX - line.leftReach, y - t / 2, stemX + line.rightReach, y - t / 2 + t);
  }
}

void CSymbolPainter::DrawLedgerLineColumns(int32_t x, uint32_t lowLeft, uint32_t highLeft,
                                           uint32_t lowRight, uint32_t highRight, int32_t kind,
                                           uint32_t placement) {
  if (!m_pDC) return;
  DrawLedgerLinesAt(ToDeviceX(x), lowLeft, highLeft, lowRight, highRight, kind, placement);
}

// The chunks ask for one head column at a time (its left edge and width).
// Ledger lines of a column are centred on it with the length the two-column
// rule gives a column beside the stem: the head reach plus half a space.
void CSymbolPainter::DrawLedgerLines(int32_t x, int32_t width, int32_t staffPart, uint32_t lowest,
                                     uint32_t highest, int32_t kind) {
  if (!m_pDC) return;
  const int32_t s = GetStaffSize();
  const int32_t centre = ToDeviceX(x) + Scaled(width) / 2;
  // Finds the stem position that brings the middle of the line to centre. A line reaching s / 2
  // left and the head reach right of a stem has its middle (reach - s / 2) / 2 to the right. With
  // s 10 and reach 15 the stem goes 5 left of centre, and the line runs 10 to either side.
  const int32_t stem = centre - (drawing::LedgerHeadReach(s, kind) - s / 2) / 2;
  // Just the sign of staffPart counts: negative is above, positive below, and zero adds no
  // placement bits.
  const uint32_t placement = staffPart < 0 ? kStaffAbove : staffPart > 0 ? kStaffBelow : 0;
  // As a column right of the stem, with no heads left of it.
  DrawLedgerLinesAt(stem, 0x8000, 0x8008, lowest, highest, kind, placement);
}

void CSymbolPainter::DrawRest(int32_t x, int32_t code, uint32_t basePitch) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawRest(ToDeviceX(x), PitchWordToY(basePitch), code);
}

// ---------------------------------------------------------------- signs of the staff

void CSymbolPainter::DrawClefChunk(int32_t kind, int32_t x, uint32_t pitchWord, bool small) {
  if (!m_pDC) return;
  const int32_t s = GetStaffSize();
  PrepareFont(s);
  const int32_t xd = ToDeviceX(x);
  const int32_t y = PitchWordToY(pitchWord);
  // These kinds have a clef glyph of their own. Kinds 6 to 9 are put together below from clef 1 or
  // 2 and a separate "8".
  if (kind == 1 || kind == 2 || kind == 4 || kind == 10) {
    m_pFont->DrawClef(kind, small, xd, y);
    return;
  }
  // Any other kind, such as 3 or 5, draws nothing.
  if (kind < 6 || kind > 9) return;
  int32_t d = s;
  // For small clefs the distance of the "8" shrinks too: to three quarters, or to half for kind 6.
  if (small) d = kind == 6 ? s / 2 : s * 3 / 4;
  CPoint eight;
  // Device y grows downward, so kinds 6 and 8 carry the "8" above and 7 and 9 below. With d = 10,
  // kind 7 puts it at xd + 25, y + 25.
  switch (kind) {
    case 6: eight = {xd + d / 2, y - 3 * d}; break;
    case 7: eight = {xd + d / 2 + 2 * d, y + d / 2 + 2 * d}; break;
    case 8: eight = {xd + d / 2, y - d}; break;
    default: eight = {xd + 2 * d, y + 3 * d}; break;
  }
  m_pFont->DrawTextCentred(eight.x, eight.y, kSlotEight, "8");
  // Kinds 6 and 7 share clef 1, kinds 8 and 9 clef 2.
  m_pFont->DrawClef(kind <= 7 ? 1 : 2, small, xd, y);
}

void CSymbolPainter::DrawClef(int32_t glyph, int32_t x, uint32_t anchorStep, bool fullSize) {
  // The flag is turned around: fullSize here is the opposite of small there.
  DrawClefChunk(glyph, x, anchorStep, !fullSize);
}

void CSymbolPainter::DrawKeySignature(int32_t x, uint8_t accidentalKind,
                                      const uint32_t* cancelSteps, int32_t cancelCount,
                                      const uint32_t* steps, int32_t count) {
  if (!m_pDC) return;
  const int32_t s = GetStaffSize();
  PrepareFont(s);
  // x0 runs on through both loops, so the new signs follow the cancelled ones. With a staff size
  // of 10 and a start at 100, two cancels stand at 105 and 115 and the new signs begin at 125.
  int32_t x0 = ToDeviceX(x) + s / 2;
  // A null list is skipped and takes up no room.
  for (int32_t i = 0; cancelSteps && i < cancelCount; ++i, x0 += s)
    m_pFont->DrawAccidental(x0, PitchWordToY(cancelSteps[i]), 0x08, false);
  for (int32_t i = 0; steps && i < count; ++i, x0 += s)
    m_pFont->DrawAccidental(x0, PitchWordToY(steps[i]), accidentalKind, false);
}

void CSymbolPainter::DrawTimeSignature(int32_t centreX, int32_t numerator, int32_t denominator) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawTimeSignature(ToDeviceX(centreX), PitchWordToY(kMiddleLineStep), numerator,
                             denominator);
}

// ---------------------------------------------------------------- bars and barlines

void CSymbolPainter::DrawBarlineStroke(int32_t x0, int32_t width, bool connectAll) {
  // Needs a valid m_currentStaff, since it indexes the row's staves directly; DrawBarline tests
  // the current staff entry before it gets here.
  const TPainterPageRow* row = GetRow(m_currentRow);
  if (!row) return;
  const auto& staves = row->staves;
  const int32_t first = m_currentStaff;
  const int32_t t2 = LineWidth(m_scale) / 2;
  const auto visible = [&](int32_t i) {
    const TPainterStaff& staff = staves[static_cast<size_t>(i)];
    // Every staff has its own horizontal offset, so visibility is tested at the origin shifted
    // into that staff.
    return staff.IsVisibleAt(m_originX - staff.xOffset);
  };
  // The count is read from the first staff, so the current staff should be the top one of its
  // line. The value is raised to 1 so that this staff is always looked at.
  const int32_t count = std::max(1, staves[static_cast<size_t>(first)].lineStaves);
  for (int32_t i = first; i < first + count && i < static_cast<int32_t>(staves.size()); ++i) {
    const TPainterStaff& staff = staves[static_cast<size_t>(i)];
    if (visible(i)) {
      // e tells how many staves further up the stroke starts; 0 keeps it on this staff alone.
      int32_t e = 0;
      if (i != first && (connectAll || (staff.flags & TPainterStaff::kNotFirstOfGroup))) {
        // Join the nearest visible staff above through hidden ones that the
        // group (or a line-start barline) joins.
        for (int32_t j = i - 1; j >= first; --j) {
          if (visible(j)) {
            // With staves 0 and 2 visible and a joined hidden staff 1 between them, i = 2 finds j
            // = 0 and e becomes 2, so the stroke runs from the top of staff 0 to the bottom of
            // staff 2.
            e = i - j;
            break;
          }
          if (!connectAll &&
              !(staves[static_cast<size_t>(j)].flags & TPainterStaff::kNotLastOfGroup))
            break;
        }
      }
      // Half a line width is added at both ends so that the stroke covers the full thickness of
      // the outer staff lines.
      FillRect(x0, staves[static_cast<size_t>(i - e)].top - t2, x0 + width, staff.Bottom() + t2);
    }
    // Tested outside the visibility check, so a hidden last staff ends the line as well.
    if (staff.flags & TPainterStaff::kLastOfLine) break;
  }
}

void CSymbolPainter::DrawRepeatDots(int32_t x) {
  const TPainterPageRow* row = GetRow(m_currentRow);
  if (!row) return;
  const auto& staves = row->staves;
  const int32_t first = m_currentStaff;
  const int32_t count = std::max(1, staves[static_cast<size_t>(first)].lineStaves);
  for (int32_t i = first; i < first + count && i < static_cast<int32_t>(staves.size()); ++i) {
    const TPainterStaff& staff = staves[static_cast<size_t>(i)];
    if (staff.IsVisibleAt(m_originX - staff.xOffset)) {
      // Prepared inside the loop because staves of one line can differ in spacing.
      PrepareFont(staff.spacing);
      // The dots lie in the second and third spaces from the top, on either side of the middle
      // line: top 200 and spacing 10 give 215 and 225.
      m_pFont->DrawDot(x, staff.top + staff.spacing + staff.spacing / 2);
      m_pFont->DrawDot(x, staff.top + 2 * staff.spacing + staff.spacing / 2);
    }
    if (staff.flags & TPainterStaff::kLastOfLine) break;
  }
}

void CSymbolPainter::DrawBarline(int32_t type, bool atLineStart, bool atLineEnd) {
  if (!m_pDC || !GetCurrentStaffEntry()) return;
  const drawing::TBarlineShape shape =
      drawing::BarlineShape(type, atLineStart, atLineEnd, ToDeviceX(0), m_scale);
  // A barline at the line start joins all the staves, so atLineStart is passed on as connectAll.
  // The strokes and dots of the shape are already in device x.
  for (const auto& [x0, width] : shape.strokes) DrawBarlineStroke(x0, width, atLineStart);
  for (int32_t x : shape.dots) DrawRepeatDots(x);
}

void CSymbolPainter::DrawMeasureNumber(int32_t number) {
  const TPainterStaff* staff = GetCurrentStaffEntry();
  if (!m_pDC || !staff || number <= 0) return;
  PrepareFont(staff->spacing);
  // Half a space above the top line, halved once at the end to limit rounding: top 200 and spacing
  // 10 give 195.
  m_pFont->DrawTextCentred(ToDeviceX(0), (2 * staff->top - staff->spacing) / 2, kSlotMeasureNumber,
                           std::to_string(number));
}

void CSymbolPainter::DrawEndings(bool atLineStart, bool atLineEnd, uint32_t mask, bool closes) {
  const TPainterStaff* staff = GetCurrentStaffEntry();
  if (!m_pDC || !staff) return;
  const int32_t s = staff->spacing;
  const int32_t top = staff->top;
  PrepareFont(s);
  const int32_t lw = LineWidth(m_scale);
  const int32_t x = ToDeviceX(0);
  // low lies an eighth of a space above the staff and h two and a quarter spaces above it. Top 200
  // with s = 8 gives 199 and 182, the lower and upper ends of the hooks.
  const int32_t low = (8 * top - s) / 8;
  const int32_t h = (4 * top - 9 * s) / 4;
  // An ending that opens at a barline is left out at the line end, and one that closes is left out
  // at the line start.
  if (mask != 0 && !atLineEnd) {
    std::string text;
    // Bit 0 stands for the first ending, so the mask 0b101 becomes " 1. 3.". The unsigned shift
    // keeps bit 31 usable.
    for (int bit = 0; bit < 32; ++bit)
      if (mask & (1u << bit)) {
        // Appended piece by piece: "literal + temporary" makes GCC 12 warn
        // of an overlapping copy (-Wrestrict).
        text += ' ';
        text += std::to_string(bit + 1);
        text += '.';
      }
    m_pFont->DrawTextLeft(x, (2 * top - s) / 2, kSlotEnding, text);
    // A downward hook and a horizontal stroke two spaces long mark the opening; the bracket does
    // not run the length of the bar.
    FillRect(x, h, x + lw, low);
    FillRect(x, h, x + 2 * s, h + lw);
  }
  if (closes && !atLineStart) {
    // The closing hook stands a little left of the barline, so it stays apart from an opening hook
    // at the same place. At scale 3.0 it covers x - 5 to x - 3, while the opening one begins at x.
    const int32_t xe = x - std::max(1, static_cast<int32_t>(m_scale * 1.82));
    FillRect(xe, h, xe + lw, low);
    FillRect(xe - 2 * s, h, xe, h + lw);
  }
}

void CSymbolPainter::DrawMultiRest(int32_t x, int32_t count) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  const int32_t xd = ToDeviceX(x);
  m_pFont->DrawMultiRestSign(xd, PitchWordToY(kMiddleLineStep));
  m_pFont->DrawTextCentred(xd, PitchWordToY(kMultiRestCountStep), kSlotMultiRest,
                           std::to_string(count));
}

void CSymbolPainter::DrawMeasureStaff(int32_t width, bool repeatSign, bool selected, bool error,
                                      bool fill) {
  const TPainterStaff* staff = GetCurrentStaffEntry();
  if (!m_pDC || !staff) return;
  const int32_t left = ToDeviceX(0);
  const int32_t right = left + Scaled(width);
  const bool background = selected || (error && !m_printing) || fill;
  if (background) {
    // Selection wins over an error, and an error over the plain fill. The error colour is left out
    // in print.
    const COLORREF colour = selected                 ? m_colours.selectedMeasure
                            : (error && !m_printing) ? m_colours.error
                                                     : m_colours.pageBackground;
    PushPen(colour, 0, 0);
    PushBrush(colour);
    // Has to come before the staff lines, which it would otherwise cover.
    FillRect(left, staff->top, right, staff->Bottom());
    PopBrushes(1);
    PopPens(1);
  }
  const int32_t lt = LineWidth(m_scale);
  for (int32_t i = 0; i < staff->lines; ++i) {
    const int32_t y = staff->top + i * staff->spacing - lt / 2;
    // One unit past the right edge, so that the lines of neighbouring bars meet without a gap.
    FillRect(left, y, right + 1, y + lt);
  }
  if (repeatSign) {
    PrepareFont(staff->spacing);
    m_pFont->DrawMeasureRepeatSign(ToDeviceX(width / 2), PitchWordToY(kMiddleLineStep));
  }
}

// ---------------------------------------------------------------- text-like symbols

void CSymbolPainter::DrawDynaSymbol(int32_t x, uint32_t positionWord, int32_t kind) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawDynamic(ToDeviceX(x), PositionWordToY(positionWord), kind);
}

void CSymbolPainter::DrawDynaText(int32_t x, uint32_t positionWord, const std::string& text) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawDynamicText(ToDeviceX(x), PositionWordToY(positionWord), text);
}

void CSymbolPainter::DrawTempoSymbol(int32_t x, uint32_t positionWord, int32_t kind) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawTempoWord(ToDeviceX(x), PositionWordToY(positionWord), kind);
}

void CSymbolPainter::DrawTempoSymbolText(int32_t x, uint32_t positionWord,
                                         const std::string& text) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawTempoText(ToDeviceX(x), PositionWordToY(positionWord), text);
}

void CSymbolPainter::DrawExpression(int32_t x, uint32_t positionWord, const std::string& text) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawExpressionText(ToDeviceX(x), PositionWordToY(positionWord), text);
}

void CSymbolPainter::DrawBreath(int32_t x, uint32_t positionWord) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawBreathMark(ToDeviceX(x), PositionWordToY(positionWord));
}

void CSymbolPainter::DrawPedal(int32_t x, uint32_t positionWord, int32_t kind) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawPedalMark(ToDeviceX(x), PositionWordToY(positionWord), kind);
}

void CSymbolPainter::DrawRehearsal(int32_t x, uint32_t positionWord, int32_t number) {
  if (!m_pDC) return;
  PrepareFont(GetStaffSize());
  m_pFont->DrawRehearsalMark(ToDeviceX(x), PositionWordToY(positionWord), number,
                             m_rehearsalLetters);
}

// The chunk hands over its drawn text: a dynamic or tempo word of its kind
// writes the same text in the same font as the kind's own entry.
void CSymbolPainter::DrawMeasureSymbol(uint32_t tag, int32_t kind, int32_t x, uint32_t positionWord,
                                       const std::string& text) {
  // For dynamics and tempo words a given text replaces the kind, which is then ignored. Tags not
  // listed here draw nothing.
  if (tag == tags::kDynamic) {
    if (text.empty())
      DrawDynaSymbol(x, positionWord, kind);
    else
      DrawDynaText(x, positionWord, text);
  } else if (tag == tags::kTempoWord) {
    if (text.empty())
      DrawTempoSymbol(x, positionWord, kind);
    else
      DrawTempoSymbolText(x, positionWord, text);
  } else if (tag == tags::kExpression) {
    DrawExpression(x, positionWord, text);
  } else if (tag == tags::kBreath) {
    DrawBreath(x, positionWord);
  } else if (tag == tags::kPedal) {
    DrawPedal(x, positionWord, kind);
  } else if (tag == tags::kRehearsal) {
    DrawRehearsal(x, positionWord, kind);
  }
}

void CSymbolPainter::DrawMetronomeMark(int32_t x, uint32_t positionWord, int32_t noteValue,
                                       int32_t dots, int32_t beatsPerMinute) {
  if (!m_pDC) return;
  // Set at three quarters of the staff size, rounded down: 10 becomes 7.
  PrepareFont(GetStaffSize() * 3 / 4);
  m_pFont->DrawMetronomeMark(ToDeviceX(x), PositionWordToY(positionWord), noteValue, dots,
                             beatsPerMinute);
}

void CSymbolPainter::DrawTextBlock(int32_t x, uint32_t positionWord, const TTextBlock& block) {
  if (!m_pDC || !m_pTextStyles) return;
  // Checked before the style is looked up; a block with an index outside the list is left out
  // silently.
  if (block.style < 0 || block.style >= m_pTextStyles->GetSize()) return;
  CTextStyleFont(m_pDC, block, *m_pTextStyles, m_scale, false)
      .Draw(ToDeviceX(x), PositionWordToY(positionWord));
}

void CSymbolPainter::DrawJump(int32_t x, uint32_t positionWord, int32_t kind) {
  if (!m_pDC) return;
  const int32_t s = GetStaffSize();
  PrepareFont(s);
  const int32_t xd = ToDeviceX(x);
  const int32_t y = PositionWordToY(positionWord);
  // Indexed by kind. Entries 0 and 6 are null because the test below keeps those kinds away from
  // the text call; 6 is drawn as a sign.
  static constexpr const char* kRightAligned[] = {nullptr,        "d.c. al coda",  "d.s. al coda",
                                                  "d.c. al fine", "d.c. al segno", "Fine",
                                                  nullptr,        "d.s. al fine"};
  if ((kind >= 1 && kind <= 5) || kind == 7) {
    // These texts end one staff size right of the anchor, whereas D.C. and D.S. below are centred
    // on it.
    m_pFont->DrawTextRight(xd + s, y, kSlotCoda, kRightAligned[kind]);
    return;
  }
  switch (kind) {
    case 6: m_pFont->DrawSegnoSign(xd, y); break;
    case 8: m_pFont->DrawCodaSign(xd, y); break;
    case 9: m_pFont->DrawToCoda(xd, y); break;
    case 11: m_pFont->DrawTextCentred(xd, y, kSlotCoda, "D.C."); break;
    case 12: m_pFont->DrawTextCentred(xd, y, kSlotCoda, "D.S."); break;
    default: break;  // 10: the measure-repeat sign comes with its bar
  }
}

void CSymbolPainter::DrawArpeggio(int32_t x, IStaffLine* topLine, int32_t top,
                                  IStaffLine* bottomLine, int32_t bottom, bool arrow) {
  if (!m_pDC) return;
  // The two ends may lie on different staves, so the current staff is switched twice and put back
  // at the end for the caller.
  IStaffLine* previous = m_pCurrentLayout;
  // Converted before the switch, because x belongs to the staff that is current at the call.
  const int32_t xd = ToDeviceX(x);
  SetCurrentStaff(topLine);
  const int32_t y1 = PositionWordToY(static_cast<uint32_t>(top));
  // The font follows the upper staff, so this has to stand between the two switches.
  PrepareFont(GetStaffSize());
  SetCurrentStaff(bottomLine);
  const int32_t y2 = PositionWordToY(static_cast<uint32_t>(bottom));
  m_pFont->DrawArpeggioWave(xd, y1, y2, arrow);
  SetCurrentStaff(previous);
}

// ---------------------------------------------------------------- ottavas and trills

void CSymbolPainter::DrawOttava(bool drawWord, int32_t x, int32_t clipLeft, int32_t clipRight,
                                int32_t lineEndX, bool above, uint32_t positionWord) {
  if (!m_pDC) return;
  const int32_t s = GetStaffSize();
  PrepareFont(s);
  // The word can be left out on its own; the line is requested either way.
  if (drawWord) m_pFont->DrawOttavaWord(ToDeviceX(x), PositionWordToY(positionWord), above);
  // The hook turns one step toward the staff.
  const uint32_t hook = positionWord <= 0x8800000 ? positionWord + 256 : positionWord - 256;
  // A step is 256 in a position word, and 0x8800000 is the bottom line. A line at 0x8800A00 above
  // the staff gets its hook at 0x8800900, one at 0x87FFC00 below it at 0x87FFD00.
  DrawOttavaLine(x, clipLeft, clipRight, lineEndX, positionWord, hook, 4 * s);
}

void CSymbolPainter::DrawTrill(bool first, int32_t x0, int32_t left, int32_t right, int32_t x1,
                               uint32_t height, uint8_t accidental) {
  if (!m_pDC) return;
  const int32_t s = GetStaffSize();
  PrepareFont(s);
  const int32_t xd = ToDeviceX(x0);
  const int32_t y = PositionWordToY(height);
  if (first) m_pFont->DrawTrillSign(xd, y, accidental);
  // The wave always starts two staff sizes right of x0, also when the sign is not drawn; left and
  // right merely cut out the visible part.
  const int32_t xw = xd + 2 * s;
  const int32_t length = ToDeviceX(x1) - xw;
  if (length <= 0) return;
  // The narrower clip must not outlive the wave, so it is set between save and restore.
  // Intersecting keeps a clip that is already active, such as the columns.
  m_pDC->SaveDC();
  m_pDC->IntersectClipRect(CRect(ToDeviceX(left), y - s, ToDeviceX(right), y + s));
  m_pFont->DrawTrillWave(xw, y, length);
  m_pDC->RestoreDC(-1);
}

// ---------------------------------------------------------------- lyrics

int32_t CSymbolPainter::GetLyricLineY(uint32_t positionWord, int32_t verseLine,
                                      int32_t offsetEighths) {
  int32_t h = 0;
  if (m_pDC && m_pTextStyles && m_pTextStyles->GetSize() > kLyricStyle) {
    // A block with one empty string is enough to measure the height of a line in the lyric style.
    // Without a context or that style h stays 0, and verse and offset have no effect.
    const TTextBlock line{{std::string()}, kLyricStyle};
    h = CTextStyleFont(m_pDC, line, *m_pTextStyles, m_scale, false).GetBlockHeight();
  }
  // Offsets raise the line, verses lower it. With h = 16, an offset of 2 and verse 1, the result
  // is 4 up and 16 down, so 12 below the position. The sum is made in floating point and truncated
  // once.
  return static_cast<int32_t>(PositionWordToYExact(positionWord) - offsetEighths * h / 8.0 +
                              verseLine * h);
}

void CSymbolPainter::DrawLyricSyllable(int32_t x, uint32_t positionWord, int32_t verseLine,
                                       int32_t offset, const std::string& text) {
  if (!m_pDC || !m_pTextStyles || m_pTextStyles->GetSize() <= kLyricStyle) return;
  const int32_t y = GetLyricLineY(positionWord, verseLine, offset);
  const TTextBlock block{{text}, kLyricStyle};
  // Lyrics are black in print and take the style's colour on screen, regardless of the text colour
  // pushed before.
  PushTextColor(m_printing ? 0 : m_pTextStyles->GetAt(kLyricStyle).color);
  CTextStyleFont(m_pDC, block, *m_pTextStyles, m_scale, true).Draw(ToDeviceX(x), y);
  PopTextColors(1);
}

void CSymbolPainter::DrawLyricFiller(int32_t x1, int32_t x2, uint32_t positionWord,
                                     int32_t verseLine, int32_t offset, const std::string& filler,
                                     bool snap) {
  // An empty filler has no width to divide by, so it is turned away here; a width of zero is
  // caught again after measuring.
  if (!m_pDC || !m_pTextStyles || m_pTextStyles->GetSize() <= kLyricStyle || filler.empty()) return;
  const int32_t y = GetLyricLineY(positionWord, verseLine, offset);
  const TTextBlock one{{filler}, kLyricStyle};
  const int32_t t = CTextStyleFont(m_pDC, one, *m_pTextStyles, m_scale, false).GetLineWidth(0);
  if (t <= 0) return;
  int32_t x = ToDeviceX(x1);
  int32_t e = ToDeviceX(x2);
  // Snapping puts the copies on multiples of the filler width, so separately drawn pieces share
  // one grid. With t = 7, a start of 100 moves to 105 and an end of 200 back to 196. A start
  // already on a multiple moves on by a full width.
  if (snap) {
    x += t - x % t;
    e -= e % t;
  }
  const int32_t n = (e - x) / t;
  if (n < 0) return;
  std::string text;
  // n + 1 copies are written, so the last one starts at or before the end and may reach past it.
  // From 105 to 196 with t = 7, n is 13 and 14 copies appear. Even n = 0 leaves one.
  for (int32_t i = 0; i <= n; ++i) text += filler;
  const TTextBlock block{{text}, kLyricStyle};
  PushTextColor(m_printing ? 0 : m_pTextStyles->GetAt(kLyricStyle).color);
  CTextStyleFont(m_pDC, block, *m_pTextStyles, m_scale, false).Draw(x, y);
  PopTextColors(1);
}

namespace {

uint32_t LyricPositionOf(const IStaffLine* staffLine) {
  // The cast also yields null for a null pointer, so no staff line, another kind of staff line and
  // a stored position of 0 all end at the default position.
  if (const auto* layout = dynamic_cast<const CStaffLineLayout*>(staffLine))
    if (const int32_t position = layout->GetLyricPosition(); position != 0)
      return static_cast<uint32_t>(position);
  return CSymbolPainter::kLyricPositionWord;
}

}  // namespace

void CSymbolPainter::DrawLyric(int32_t x, int32_t verse, const TLyric& lyric) {
  DrawLyricSyllable(x, LyricPositionOf(m_pCurrentLayout), verse, 0, lyric.text);
}

void CSymbolPainter::DrawLyricLine(int32_t x1, int32_t x2, int32_t verse, const std::string& text,
                                   bool centred) {
  const uint32_t position = LyricPositionOf(m_pCurrentLayout);
  // Centred text is handed over once at the midpoint, 130 for 100 and 160; otherwise the text is
  // repeated as a filler across the span.
  if (centred)
    DrawLyricSyllable((x1 + x2) / 2, position, verse, 0, text);
  else
    DrawLyricFiller(x1, x2, position, verse, 0, text, false);
}

// ---------------------------------------------------------------- lanes

void CSymbolPainter::DrawLaneStem(int32_t x, uint32_t positionWord) {
  if (!m_pDC) return;
  const int32_t xd = ToDeviceX(x);
  PushPen(kLaneStemColour, kLanePenWidth, 0);
  m_pDC->MoveTo(xd, PositionWordToY(positionWord));
  // The base is step 0x7FF9, seven steps below the bottom line.
  m_pDC->LineTo(xd, PositionWordToY(kLaneBaseWord));
  PopPens(1);
}

void CSymbolPainter::DrawLaneLevel(int32_t x1, int32_t x2, uint32_t positionWord) {
  if (!m_pDC) return;
  const int32_t y = PositionWordToY(positionWord);
  PushPen(kLaneLevelColour, kLanePenWidth, 0);
  m_pDC->MoveTo(ToDeviceX(x1), y);
  m_pDC->LineTo(ToDeviceX(x2), y);
  PopPens(1);
}

void CSymbolPainter::DrawLaneStep(int32_t x, uint32_t positionWord1, uint32_t positionWord2) {
  if (!m_pDC) return;
  const int32_t xd = ToDeviceX(x);
  PushPen(kLaneLevelColour, kLanePenWidth, 0);
  m_pDC->MoveTo(xd, PositionWordToY(positionWord1));
  m_pDC->LineTo(xd, PositionWordToY(positionWord2));
  PopPens(1);
}

// ---------------------------------------------------------------- note preview

void CSymbolPainter::PushRop2(int rop) {
  if (!m_pDC) return;
  // SetROP2 returns the mode it replaces, so the stack holds what has to be restored; unlike pens,
  // the current mode has no member of its own.
  m_ropStack.push_back(m_pDC->SetROP2(rop));
}

void CSymbolPainter::PopRop2(int32_t n) {
  if (!m_pDC) return;
  for (; n > 0 && !m_ropStack.empty(); --n) {
    m_pDC->SetROP2(m_ropStack.back());
    m_ropStack.pop_back();
  }
}

void CSymbolPainter::DrawNotePreview(TNotePreview& marker, int32_t xShift, IStaffLine* staffLine) {
  if (!m_pDC) return;
  // The current staff stays switched after this method, in contrast to DrawArpeggio, so later
  // drawing must set its own.
  SetCurrentStaff(staffLine);
  if (!GetCurrentStaffRow()) return;
  const uint32_t p = YToPitchWord(marker.y, false, kOnStaff);
  // Eleven steps beyond either outer line at the most.
  constexpr uint32_t kLowest = 0x87FF5, kHighest = 0x88013;
  // A skip of 2 suppresses this call and the next, counting down in the caller's marker. A pitch
  // out of range also suppresses the drawing, and max keeps the counter from going negative.
  if (marker.skip > 0 || p < kLowest || p > kHighest) {
    marker.skip = std::max(0, marker.skip - 1);
    return;
  }
  constexpr COLORREF kGrey = 0x808080;
  // With XOR, painting the ellipse a second time at the same place brings the pixels back: white
  // 0xFFFFFF turns into 0x7F7F7F and then into white again.
  PushRop2(R2_XORPEN);
  PushBrush(kGrey);
  PushPen(kGrey, 0, PS_SOLID);
  // The pitch is passed as lowest and highest of the left column, and the right one gets the
  // bottom line as its empty value. marker.x is shifted before the conversion here but scaled
  // directly for the ellipse, so xShift has to make the two agree.
  DrawLedgerLineColumns(marker.x - xShift, p, p, 0x8000, 0x8000, 0);
  // Colour 0 changes nothing under XOR, so the ellipse gets no outline and its filled area alone
  // is toggled.
  PushPen(0, 0, PS_SOLID);
  const int32_t s = GetStaffSize();
  const int32_t above = PitchWordToY(p + 1);
  const int32_t below = PitchWordToY(p - 1);
  // The two heights lie two steps apart, which is one space; the head takes 80 percent of it, so 8
  // for a space of 10.
  const int32_t d = static_cast<int32_t>((below - above) * 0.8);
  const int32_t cx = Scaled(marker.x) - s / 2;
  const int32_t cy = (above + below) / 2;
  // The far edges are the near ones plus d, not the centre plus d / 2, so an odd size is kept: d =
  // 7 runs from -3 to +4.
  m_pDC->Ellipse(cx - d / 2, cy - d / 2, cx - d / 2 + d, cy - d / 2 + d);
  // Undoes the grey pen and the neutral one; the counts here must follow any change to the pushes
  // above.
  PopPens(2);
  PopBrushes(1);
  PopRop2(1);
}
