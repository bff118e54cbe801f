/*
 * Answers the layout's calls by turning page-relative layout units into pixels and drawing through
 * the symbol painter and its device context. A pass first registers pages and staff rows, which
 * fills the symbol painter's tables, and then selects a page and draws on it. The selected page,
 * m_page, decides which row's left and top edge is added to the coordinates. The origin, the
 * current staff and the stack of draw states live in the symbol painter and are shared by the
 * methods here, so a method that changes the origin or pushes a state for its own drawing puts it
 * back. Drawing calls return early when there is no device context, while registering and
 * measuring work without one.
 */
#include "render/score_layout_painter.h"

#include <algorithm>
#include <cmath>

#include "model/measure.h"
#include "model/system.h"
#include "model/text_style_mgr.h"
#include "notation/barline_chunk.h"
#include "notation/item_pools.h"
#include "platform/draw/dc.h"
#include "render/controller_lanes.h"
#include "render/layout_options.h"
#include "render/music_font_painter.h"
#include "render/symbol_painter.h"

namespace {

// Red, green and blue are equal in both greys, so the byte order of COLORREF makes no difference
// to them.
constexpr COLORREF kShadowColour = 0x888888;
constexpr COLORREF kHandleFrame = 0x555555;
// Layout units per point: text style heights are points of the score.
constexpr double kUnitsPerPoint = 9144.0 / 72.0;
// Part names in a short form are drawn at three quarters of the size.
constexpr double kReducedLabel = 0.75;
// Or-ed into a lane's y to form the position word the symbol painter's lane calls take: a y of 40
// becomes 0x8000028. A non-negative y has to stay below this bit to survive unchanged.
constexpr uint32_t kOwnStaffPosition = 0x8000000;
// Handles within this many pixels of their point are hit (and drawn as a
// square around it).
constexpr int32_t kHandleHalf = 2;

// Braces are the serif face's brace at 10/9 of the span they cover; labels
// without a style use the face too.
constexpr const char* kSerifFace = "Times New Roman";
// A span of 90 asks for a font height of 100.
constexpr double kBraceHeightPerSpan = 10.0 / 9.0;

// Null stands for both a missing style manager and an index out of range, so StyledFont has a
// single case to fall back from.
const tagETextStyle* StyleOf(const CETextStyleMgr* styles, int index) {
  return styles && index >= 0 && index < styles->GetSize() ? &styles->GetAt(index) : nullptr;
}

// A style's font at its height in layout units times the factor (times the
// scale in percent / 100), with its colour; a plain serif face without the
// style.
LOGFONTA StyledFont(const tagETextStyle* style, double factor, double scale,
                    COLORREF* colour = nullptr) {
  // Without a style only the font is replaced. The caller's colour is left as it was, so it has to
  // be set before the call.
  LOGFONTA logFont;
  if (style) {
    logFont = style->font;
    if (colour) *colour = style->color;
  } else {
    logFont.lfHeight = -16;
    logFont.SetFaceName(kSerifFace);
  }
  // The sign of the style's height is dropped here and a negative one is set below, which asks for
  // the character height without internal leading. A 12 point style gives 12 * 127 = 1524 units,
  // at the reduced factor 1143, and at a scale of 50 a final height of -571.
  const auto height = static_cast<int64_t>(std::abs(logFont.lfHeight) * kUnitsPerPoint * factor);
  // A crafted style's height stays within what a font can be made at.
  constexpr double kLargestHeight = 1 << 20;
  // The lower bound of 1 matters because a height of 0 would ask for the system's default size,
  // which would show large text at a tiny zoom.
  logFont.lfHeight = -static_cast<int32_t>(
      std::clamp(static_cast<double>(height) * scale * 0.01, 1.0, kLargestHeight));
  // Zero lets the width follow the new height in the face's own proportions. A width kept from the
  // style would still belong to the unscaled height.
  logFont.lfWidth = 0;
  return logFont;
}

// The label style: the last of the standard styles.
constexpr int kLabelStyle = CETextStyleMgr::kStandardStyleCount - 1;

// Answers 0 both for empty text and when no font can be made. The measuring functions below take 0
// for text that isn't empty as the sign to estimate instead.
int32_t TextAdvance(const LOGFONTA& logFont, const std::string& text) {
  // The context has no image behind it, since it serves only to measure. The cast picks the
  // constructor meant by the null.
  CDC dc(static_cast<QImage*>(nullptr));
  CFont font;
  if (text.empty() || !font.CreateFontIndirect(&logFont)) return 0;
  dc.SelectObject(&font);
  return dc.GetTextExtent(text).cx;
}

}  // namespace

// Uses the same style and reduction as DrawStaffLabel, but at scale 100, so that the result is in
// layout units. A change to the font on one side has to be made on the other, or labels no longer
// fit the room left for them.
int32_t layout::MeasureStaffLabel(const CETextStyleMgr* styles, const std::string& text,
                                  bool firstLineOfPart) {
  const LOGFONTA font =
      StyledFont(StyleOf(styles, kLabelStyle), firstLineOfPart ? 1.0 : kReducedLabel, 100.0);
  // Empty text needs no room and skips the estimate. For a four-character name at a height of 1524
  // units the estimate is 1524 / 2 * 4 = 3048, and the product is formed in 64 bits and capped so
  // that a very long name can't overflow.
  if (const int32_t width = TextAdvance(font, text); width > 0 || text.empty()) return width;
  // Without fonts (a program without a display) a character counts half
  // the font's height, so that the layout stays close to the drawn one.
  return static_cast<int32_t>(
      std::min<int64_t>(INT32_MAX, int64_t{std::abs(font.lfHeight)} / 2 * text.size()));
}

// The span is in layout units and so is the result. A span of 9000 gives a font height of 10000
// and, without fonts, an estimated width of 5000.
int32_t layout::MeasureBrace(int32_t span) {
  LOGFONTA logFont;
  logFont.SetFaceName(kSerifFace);
  // At least 1, because a height of 0 would select a default size for an empty span.
  logFont.lfHeight = -std::max(1, static_cast<int32_t>(std::lround(span * kBraceHeightPerSpan)));
  // Without fonts the brace counts half its height.
  const int32_t width = TextAdvance(logFont, "{");
  return width > 0 ? width : -logFont.lfHeight / 2;
}

CScoreLayoutPainter::CScoreLayoutPainter(CSymbolPainter& symbols, const CETextStyleMgr* textStyles)
    : m_symbols(symbols), m_pTextStyles(textStyles) {}

ISymbolPainter& CScoreLayoutPainter::Symbols() {
  return m_symbols;
}

// Page 0 has no row until a page is registered again; PageLeft and PageTop answer 0 when the
// symbol painter finds no row.
void CScoreLayoutPainter::Reset(int32_t arrangement) {
  m_symbols.Reset(arrangement);
  m_page = 0;
}

// The index is stored unchecked. It affects the calls that follow, not what has been drawn
// already.
void CScoreLayoutPainter::SelectPage(int row) {
  m_page = row;
}

int32_t CScoreLayoutPainter::PageLeft() const {
  const TPainterPageRow* row = m_symbols.GetRow(m_page);
  return row ? row->left : 0;
}

int32_t CScoreLayoutPainter::PageTop() const {
  const TPainterPageRow* row = m_symbols.GetRow(m_page);
  return row ? row->top : 0;
}

// Cuts towards zero: 1010 units at a scale of 12.5 percent are 126.25 and give 126. The parameter
// is 64 bits wide so that callers can add a page edge and an offset without overflowing.
int32_t CScoreLayoutPainter::Scaled(int64_t length) const {
  return static_cast<int32_t>(static_cast<double>(length) * m_symbols.GetScale() * 0.01);
}

// ---------------------------------------------------------------- arranging

void CScoreLayoutPainter::RegisterPage(const TPageSheet& sheet) {
  // The new row becomes the selected page before the next step, because PageTop reads it through
  // m_page. The running y can only be moved by a difference: standing at 500 with the page's top
  // at 2000, it is advanced by 1500.
  m_page = m_symbols.AddPageRow(sheet, sheet.headerOrRightPage);
  // The layout walks down from the page's top edge itself.
  m_symbols.AdvanceRunningY(PageTop() - m_symbols.GetRunningY());
}

// Counts in the same coordinates as a page row's top. The y values given to the title, composer
// and page number calls count from the page's top instead.
int32_t CScoreLayoutPainter::GetY() const {
  return m_symbols.GetRunningY();
}

void CScoreLayoutPainter::AdvanceY(int32_t dy) {
  m_symbols.AdvanceRunningY(dy);
}

void CScoreLayoutPainter::RegisterStaffRow(const TStaffRow& row) {
  // The rows' x offsets count from the page's left margin.
  const TPainterPageRow* page = m_symbols.GetRow(m_page);
  // The origin is borrowed for this one call and restored, since the layout's own SetOriginX works
  // on the same value. With a page left of 200 and a margin of 3600, the row is added at an origin
  // of 3800.
  const int32_t origin = m_symbols.GetOriginX();
  if (page) m_symbols.SetOriginX(page->left + page->leftMargin);
  m_symbols.AddStaffRow(row);
  m_symbols.SetOriginX(origin);
}

bool CScoreLayoutPainter::GetStaffRow(const IStaffLine* staffLine, int32_t& y,
                                      int32_t& staffSpace) const {
  return m_symbols.GetStaffRow(staffLine, y, staffSpace);
}

double CScoreLayoutPainter::GetZoomPercent() const {
  return m_symbols.GetScale();
}

// The symbol painter's origin counts from the drawing surface, the layout's from the selected
// page. GetOriginX and SetOriginX undo each other only while the same page stays selected.
int32_t CScoreLayoutPainter::GetOriginX() const {
  return m_symbols.GetOriginX() - PageLeft();
}

void CScoreLayoutPainter::SetOriginX(int32_t x) {
  m_symbols.SetOriginX(PageLeft() + x);
}

// ---------------------------------------------------------------- pages

int32_t CScoreLayoutPainter::GetShadowWidth() const {
  // The extra pixel keeps a shadow visible when the scaled gap comes to nothing.
  return 1 + Scaled(CSymbolPainter::kPageGap);
}

void CScoreLayoutPainter::DrawPageSheet() {
  DrawPageFrame(m_symbols.GetRowRect(m_page), false);
}

// Takes device pixels, so nothing here is scaled except the shadow's width.
void CScoreLayoutPainter::DrawPageFrame(const CRect& page, bool imagePage) {
  CDC* dc = m_symbols.GetDC();
  if (!dc) return;
  m_symbols.PushPen(0, 0);
  m_symbols.PushBrush(imagePage ? m_symbols.GetColours().imageBackground
                                : m_symbols.ComputeColor(-1, CSymbolPainter::kBackgroundColour, 0));
  dc->Rectangle(page);
  m_symbols.PopBrushes(1);
  m_symbols.PopPens(1);
  // The two strips start k pixels in from the page's corners, which makes the shadow look cast to
  // the lower right. For a page from 0 to 100 and a k of 4, the lower strip covers x 4 to 104 and
  // the right one y 4 to 104. They overlap in the corner, which does no harm in one solid colour.
  const int32_t k = GetShadowWidth();
  m_symbols.PushColor(kShadowColour);
  dc->FillSolidRect(CRect(page.left + k, page.bottom, page.right + k, page.bottom + k),
                    kShadowColour);
  dc->FillSolidRect(CRect(page.right, page.top + k, page.right + k, page.bottom + k),
                    kShadowColour);
  m_symbols.PopDrawState(1);
}

void CScoreLayoutPainter::DrawMarginFrame(const CRect& printedArea) {
  CDC* dc = m_symbols.GetDC();
  if (!dc) return;
  const int32_t x1 = Scaled(int64_t{PageLeft()} + printedArea.left);
  const int32_t y1 = Scaled(int64_t{PageTop()} + printedArea.top);
  // Width and height are scaled on their own and added to the first corner, so rounding gives the
  // frame the same size wherever the page lies.
  const int32_t x2 = x1 + Scaled(printedArea.Width());
  const int32_t y2 = y1 + Scaled(printedArea.Height());
  m_symbols.PushColor(m_symbols.GetColours().margins);
  // The first corner comes again at the end because Polyline doesn't close the figure.
  const CPoint outline[5] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
  dc->Polyline(outline, 5);
  m_symbols.PopDrawState(1);
}

// y is the text's baseline, and left and right bound the space the number is aligned in.
void CScoreLayoutPainter::DrawPageNumber(const std::string& text, TTextAlign align, int32_t left,
                                         int32_t right, int32_t y) {
  CDC* dc = m_symbols.GetDC();
  if (!dc) return;
  m_symbols.PushColor(m_symbols.GetColours().defaultColour);
  CMusicFontPainter& font = m_symbols.Font();
  font.PrepareDC(dc, static_cast<int>(m_symbols.GetScale() * 10));
  font.SelectFont(kSansLargeSlot);
  const int32_t x1 = Scaled(int64_t{PageLeft()} + left);
  const int32_t x2 = Scaled(int64_t{PageLeft()} + right);
  const uint32_t previous =
      dc->SetTextAlign(TA_BASELINE | (align == TTextAlign::kLeft    ? TA_LEFT
                                      : align == TTextAlign::kRight ? TA_RIGHT
                                                                    : TA_CENTER));
  // The anchor has to match the alignment set above: left-aligned text starts at x1, right-aligned
  // text ends at x2, and centred text has its middle halfway between them, at 300 for 100 and 500.
  const int32_t x = align == TTextAlign::kLeft    ? x1
                    : align == TTextAlign::kRight ? x2
                                                  : (x1 + x2) / 2;
  dc->TextOut(x, Scaled(int64_t{PageTop()} + y), text);
  dc->SetTextAlign(previous);
  m_symbols.PopDrawState(1);
}

// x and y are device pixels. The text is silently left out when its font can't be made.
void CScoreLayoutPainter::DrawStyledText(const std::string& text, int styleIndex, double factor,
                                         uint32_t align, int32_t x, int32_t y, bool middle) {
  CDC* dc = m_symbols.GetDC();
  if (!dc || text.empty()) return;
  // Black unless the style brings its own colour.
  COLORREF colour = 0;
  const LOGFONTA logFont =
      StyledFont(StyleOf(m_pTextStyles, styleIndex), factor, m_symbols.GetScale(), &colour);
  CFont font;
  if (!font.CreateFontIndirect(&logFont)) return;
  CFont* previousFont = dc->SelectObject(&font);
  const COLORREF previousColour = dc->SetTextColor(colour);
  const int previousMode = dc->SetBkMode(TRANSPARENT);
  const uint32_t previousAlign = dc->SetTextAlign(align);
  TEXTMETRIC metrics;
  // Read after the font is selected, since the metrics are those of the selected font. This fits
  // only an alignment by the top: with a height of 30, a y of 200 moves to 185 and the text is
  // centred on 200.
  if (middle && dc->GetTextMetrics(&metrics)) y -= metrics.tmHeight / 2;
  dc->TextOut(x, y, text);
  dc->SetTextAlign(previousAlign);
  dc->SetBkMode(previousMode);
  dc->SetTextColor(previousColour);
  // The local font has to leave the context before it is destroyed at the end of the function.
  dc->SelectObject(previousFont);
}

// The row's rectangle is already in pixels, so its middle is used as it is, while y still has to
// be scaled. The text stands with its bottom on y.
void CScoreLayoutPainter::DrawTitle(const std::string& text, int styleIndex, int32_t y) {
  const CRect page = m_symbols.GetRowRect(m_page);
  DrawStyledText(text, styleIndex, 1.0, TA_CENTER | TA_BOTTOM, (page.left + page.right) / 2,
                 Scaled(int64_t{PageTop()} + y), false);
}

void CScoreLayoutPainter::DrawComposer(const std::string& text, int styleIndex, int32_t rightX,
                                       int32_t y) {
  DrawStyledText(text, styleIndex, 1.0, TA_RIGHT | TA_BOTTOM, Scaled(int64_t{PageLeft()} + rightX),
                 Scaled(int64_t{PageTop()} + y), false);
}

void CScoreLayoutPainter::DrawLineMark(int mark, int32_t top, int32_t bottom) {
  CDC* dc = m_symbols.GetDC();
  if (!dc) return;
  const CRect page = m_symbols.GetRowRect(m_page);
  const int32_t y1 = Scaled(int64_t{PageTop()} + top);
  const int32_t y2 = Scaled(int64_t{PageTop()} + bottom);
  if (mark == 0) {
    // The current line: a faint band behind it.
    m_symbols.PushColor(m_symbols.ComputeFaintColor());
    // The inset of 10 is in pixels and doesn't grow with the zoom.
    dc->Rectangle(page.left + 10, y1, page.right - 10, y2);
  } else {
    // Its bounds: a two-pixel bar above and below.
    m_symbols.PushColor(m_symbols.ComputeColor(0, ISymbolPainter::kMarked, 0));
    // Both bars lie inside the given bounds: for 100 and 300 they fill 100 to 102 and 298 to 300.
    dc->Rectangle(page.left + 10, y1, page.right - 10, y1 + 2);
    dc->Rectangle(page.left + 10, y2 - 2, page.right - 10, y2);
  }
  m_symbols.PopDrawState(1);
}

// ---------------------------------------------------------------- lines

bool CScoreLayoutPainter::StaffExtent(const IStaffLine* staffLine, int32_t& top, int32_t& bottom) {
  // The staff stays selected after the call, and the bracket and brace methods rely on that. The
  // entry is compared with the staff line asked for, so that an entry of another staff isn't taken
  // for it.
  m_symbols.SetCurrentStaff(const_cast<IStaffLine*>(staffLine));
  const TPainterStaff* entry = m_symbols.GetCurrentStaffEntry();
  if (!entry || entry->staffLine != staffLine) return false;
  top = entry->top;
  bottom = entry->Bottom();
  return true;
}

// At a scale of 10 the unit is 27 pixels. It never falls below 1, so the bar doesn't vanish at
// small zooms.
int32_t CScoreLayoutPainter::GetBracketUnit() const {
  return std::max(1, static_cast<int32_t>(m_symbols.GetScale() * layout::kBracketUnitPerScale));
}

void CScoreLayoutPainter::DrawBracket(int32_t x, int32_t top, int32_t bottom) {
  CDC* dc = m_symbols.GetDC();
  if (!dc) return;
  const int32_t w = GetBracketUnit();
  m_symbols.PushColor(m_symbols.ComputeColor(-1, ISymbolPainter::kActiveStaffLine, 0));
  // The bar is one unit wide and keeps two units of space to x: with a unit of 5 and an x of 100
  // it covers 85 to 90. The colour is read back from the state pushed just before.
  dc->FillSolidRect(CRect(x - 3 * w, top, x - 2 * w, bottom), m_symbols.GetCurrentColour());
  CMusicFontPainter& font = m_symbols.Font();
  font.PrepareDC(dc, static_cast<int>(m_symbols.GetScale() * 9.14));
  font.DrawBracketEnd(true, x - 3 * w, top);
  font.DrawBracketEnd(false, x - 3 * w, bottom);
  m_symbols.PopDrawState(1);
}

void CScoreLayoutPainter::DrawBracket(const IStaffLine* first, const IStaffLine* last) {
  int32_t top = 0, bottom = 0, unused = 0;
  // The last staff is asked first on purpose: the first staff must be the current one afterwards,
  // because the next line takes its x offset. If either has no row, nothing is drawn.
  if (!StaffExtent(last, unused, bottom) || !StaffExtent(first, top, unused)) return;
  DrawBracket(Scaled(m_symbols.GetCurrentStaffEntry()->xOffset), top, bottom);
}

void CScoreLayoutPainter::DrawBrace(int32_t x, int32_t top, int32_t bottom) {
  CDC* dc = m_symbols.GetDC();
  // An empty or reversed span would give a font height of zero or the wrong sign.
  if (!dc || bottom <= top) return;
  LOGFONTA logFont;
  logFont.SetFaceName(kSerifFace);
  logFont.lfHeight = -static_cast<int32_t>(std::lround((bottom - top) * kBraceHeightPerSpan));
  // A set width keeps the brace's breadth tied to the view scale, so that a tall system doesn't
  // get a wider brace than a short one.
  logFont.lfWidth = static_cast<int32_t>(m_symbols.GetScale() * 15.24);
  CFont font;
  if (!font.CreateFontIndirect(&logFont)) return;
  m_symbols.PushColor(m_symbols.ComputeColor(-1, ISymbolPainter::kActiveStaffLine, 0));
  CFont* previousFont = dc->SelectObject(&font);
  const int previousMode = dc->SetBkMode(TRANSPARENT);
  const uint32_t previousAlign = dc->SetTextAlign(TA_BASELINE | TA_RIGHT);
  GLYPHMETRICS metrics;
  bool measured = dc->GetGlyphMetrics('{', &metrics);
  // The height of 10/9 of the span suits a brace whose black box is nine
  // tenths of the character height; a face whose brace is shorter or longer
  // is sized so that its brace still spans the staves.
  CFont fitted;
  // A first font of height 100 for a span of 90 whose brace is only 75 high is made again at 100 *
  // 90 / 75 = 120. The test for a box above zero guards the division. The second font is declared
  // outside this block because it stays selected until the end of the function.
  if (measured && metrics.gmBlackBoxY > 0 &&
      metrics.gmBlackBoxY != static_cast<uint32_t>(bottom - top)) {
    LOGFONTA resized = logFont;
    resized.lfHeight = -static_cast<int32_t>(
        std::lround(static_cast<double>(-logFont.lfHeight) * (bottom - top) / metrics.gmBlackBoxY));
    if (fitted.CreateFontIndirect(&resized)) {
      dc->SelectObject(&fitted);
      // The glyph's origin changes with the size, so it is measured again. If the second font
      // can't be made, the first one and its metrics stay in use.
      measured = dc->GetGlyphMetrics('{', &metrics);
    }
  }
  // The glyph's black box starts at the top line.
  const int32_t rise = measured ? metrics.gmptGlyphOrigin.y : 0;
  dc->TextOut(x, top + rise, "{");
  dc->SetTextAlign(previousAlign);
  dc->SetBkMode(previousMode);
  // Takes whichever of the two fonts is selected out of the context before both are destroyed.
  dc->SelectObject(previousFont);
  m_symbols.PopDrawState(1);
}

void CScoreLayoutPainter::DrawBrace(const IStaffLine* first, const IStaffLine* last,
                                    bool withBracket) {
  int32_t top = 0, bottom = 0, unused = 0;
  if (!StaffExtent(last, unused, bottom) || !StaffExtent(first, top, unused)) return;
  int32_t x = Scaled(m_symbols.GetCurrentStaffEntry()->xOffset);
  // The bracket's bar reaches three units left of the staves, and the fourth keeps the brace clear
  // of it. With a unit of 5 and an x of 100, the bar ends at 85 and the brace at 80.
  if (withBracket) x -= 4 * GetBracketUnit();
  DrawBrace(x, top, bottom);
}

void CScoreLayoutPainter::DrawStaffLabel(const IStaffLine* staffLine, const std::string& text,
                                         int32_t x, bool firstLineOfPart) {
  int32_t top = 0, bottom = 0;
  // The staff's extent is already in pixels, so only x is scaled below.
  if (!StaffExtent(staffLine, top, bottom)) return;
  // The block's middle on the staff's middle, its right end at x.
  DrawStyledText(text, kLabelStyle, firstLineOfPart ? 1.0 : kReducedLabel, TA_RIGHT | TA_TOP,
                 Scaled(int64_t{PageLeft()} + x), (top + bottom) / 2, true);
}

// Draws one measure's stretch of one staff: lines, barlines, then the number, endings and
// multi-measure rest that belong to it. A null measure still gets its lines and a single barline
// at the end.
void CScoreLayoutPainter::DrawStaffLines(const IStaffLine* staffLine, const CMeasure* measure,
                                         int32_t x, int32_t width, uint32_t flags, bool firstOfLine,
                                         bool lastOfLine) {
  if (!m_symbols.GetDC()) return;
  m_symbols.SetCurrentStaff(const_cast<IStaffLine*>(staffLine));
  const TPainterStaff* entry = m_symbols.GetCurrentStaffEntry();
  if (!entry || entry->staffLine != staffLine) return;
  // Saved because each part below sets the origin to the measure's left or right edge for itself.
  // The early returns stand before the push, so the pop at the end always has its partner.
  const int32_t origin = m_symbols.GetOriginX();
  m_symbols.PushDrawState(flags, -1, 0);
  m_symbols.SetOriginX(PageLeft() + x);
  m_symbols.DrawMeasureStaff(width, false, false, false, false);
  if (firstOfLine) {
    // A start barline is drawn only for the first measure of a line. A plain single one is left
    // out when the line has just one staff.
    const CBarlineChunk* start = measure ? measure->GetBarline(true) : nullptr;
    const int32_t kind = start ? start->GetKind() : CBarlineChunk::kSingle;
    // A single barline at a line's start joins the staves of a system.
    if (kind != CBarlineChunk::kSingle || entry->lineStaves > 1)
      m_symbols.DrawBarline(kind, true, false);
  }
  const CBarlineChunk* end = measure ? measure->GetBarline(false) : nullptr;
  m_symbols.SetOriginX(PageLeft() + x + width);
  m_symbols.DrawBarline(end ? end->GetKind() : CBarlineChunk::kSingle, false, lastOfLine);
  // Volta brackets and bar numbers stand over the line's first staff, at
  // the barlines where endings start or close and where bars begin.
  if (entry->flags & TPainterStaff::kFirstOfLine) {
    // A barline draws its number at full intensity, whichever staff is the
    // editor's.
    if (const int32_t number = measure ? layout::BarNumberShownAt(*measure, firstOfLine) : 0) {
      m_symbols.PushDrawState(flags | ISymbolPainter::kActiveStaffLine, -1, 0);
      m_symbols.SetOriginX(PageLeft() + x);
      m_symbols.DrawMeasureNumber(number);
      m_symbols.PopDrawState(1);
    }
    // The end barline's ending is drawn from the right edge, and the start barline's from the left
    // edge, at a line's first measure only.
    m_symbols.SetOriginX(PageLeft() + x + width);
    if (end) m_symbols.DrawEndings(false, lastOfLine, end->GetEndingMask(), end->EndsEnding());
    if (const CBarlineChunk* start = measure ? measure->GetBarline(true) : nullptr;
        start && firstOfLine) {
      m_symbols.SetOriginX(PageLeft() + x);
      m_symbols.DrawEndings(true, false, start->GetEndingMask(), start->EndsEnding());
    }
  }
  if (const CSystem* bar = measure ? measure->GetBar() : nullptr;
      bar && bar->GetMeasureCount() > 1) {
    // The rest's sign and count in the middle of the bar's content.
    m_symbols.SetOriginX(PageLeft() + x);
    // Counted from the measure's left edge, which is why the origin was set again: an offset of
    // 200 and a content width of 1000 put the middle at 700.
    m_symbols.DrawMultiRest(bar->GetContentOffset() + measure->GetContentWidth() / 2,
                            bar->GetMeasureCount());
  }
  m_symbols.SetOriginX(origin);
  m_symbols.PopDrawState(1);
}

// Has to come before ClipToOssiaRanges, which reads the ranges from the staff's entry.
void CScoreLayoutPainter::SetOssiaRanges(const IStaffLine* staffLine,
                                         const std::vector<std::pair<int32_t, int32_t>>& ranges) {
  m_symbols.SetStaffRanges(staffLine, ranges);
}

void CScoreLayoutPainter::ClipToOssiaRanges(const IStaffLine* staffLine) {
  m_symbols.SetCurrentStaff(const_cast<IStaffLine*>(staffLine));
  const TPainterStaff* entry = m_symbols.GetCurrentStaffEntry();
  if (!entry || entry->staffLine != staffLine) return;
  // Saved first because the next call is made for its effect on the origin, not for its result.
  // The clip stays in force after this method until RestoreClip is called.
  const int32_t origin = m_symbols.GetOriginX();
  m_symbols.GetCurrentStaffRow();  // the staff's origin for the columns
  m_symbols.ClipToColumns(entry->ranges);
  m_symbols.SetOriginX(origin);
}

void CScoreLayoutPainter::RestoreClip() {
  m_symbols.ResetClip();
}

// ---------------------------------------------------------------- lanes

void CScoreLayoutPainter::DrawVelocityMark(const IStaffLine* staffLine, int32_t x, int32_t laneY) {
  // The position word is resolved against the current staff, so the staff has to be selected and
  // its row in use before the stem is drawn.
  m_symbols.SetCurrentStaff(const_cast<IStaffLine*>(staffLine));
  if (!m_symbols.UseCurrentStaffRow()) return;
  m_symbols.DrawLaneStem(x, kOwnStaffPosition | static_cast<uint32_t>(laneY));
}

void CScoreLayoutPainter::DrawTempoLine(const IStaffLine* staffLine,
                                        const std::vector<CPoint>& points) {
  m_symbols.SetCurrentStaff(const_cast<IStaffLine*>(staffLine));
  if (!m_symbols.UseCurrentStaffRow()) return;
  // Neighbouring points share either y or x. The points (0, 40), (100, 40), (100, 25) give a level
  // from 0 to 100 at 40 and then a step at 100 from 40 to 25. A step uses only the first point's
  // x, so no slanted line is drawn. Fewer than two points draw nothing.
  for (size_t i = 1; i < points.size(); ++i) {
    const CPoint& from = points[i - 1];
    const CPoint& to = points[i];
    const uint32_t y1 = kOwnStaffPosition | static_cast<uint32_t>(from.y);
    const uint32_t y2 = kOwnStaffPosition | static_cast<uint32_t>(to.y);
    if (from.y == to.y)
      m_symbols.DrawLaneLevel(from.x, to.x, y1);
    else
      m_symbols.DrawLaneStep(from.x, y1, y2);
  }
}

// ---------------------------------------------------------------- handles

void CScoreLayoutPainter::DrawHandle(TDragHandle& handle) {
  CDC* dc = m_symbols.GetDC();
  if (!dc) return;
  m_symbols.SetCurrentStaff(handle.staffLine);
  if (!m_symbols.UseCurrentStaffRow()) return;
  // The pixel position is written back into the caller's handle for later use. When the method
  // returns earlier, the handle keeps the position it had.
  handle.deviceX = m_symbols.ToDeviceX(handle.x);
  handle.deviceY = m_symbols.PositionWordToY(static_cast<uint32_t>(handle.y));
  m_symbols.PushPen(kHandleFrame, 0);
  m_symbols.PushBrush(m_symbols.GetColours().highlighted);
  // Rectangle leaves out its right and bottom edge, hence the added 1: a point at 50 gets the five
  // pixels 48 to 52.
  dc->Rectangle(handle.deviceX - kHandleHalf, handle.deviceY - kHandleHalf,
                handle.deviceX + kHandleHalf + 1, handle.deviceY + kHandleHalf + 1);
  m_symbols.PopBrushes(1);
  m_symbols.PopPens(1);
}

void CScoreLayoutPainter::DrawHandleLink(const TDragHandle& first, const TDragHandle& second) {
  CDC* dc = m_symbols.GetDC();
  if (!dc) return;
  m_symbols.SetCurrentStaff(first.staffLine);
  if (!m_symbols.UseCurrentStaffRow()) return;
  // Both ends are resolved on the first handle's staff. They are computed afresh from x and y, so
  // the link doesn't depend on the handles having been drawn.
  const CPoint from(m_symbols.ToDeviceX(first.x),
                    m_symbols.PositionWordToY(static_cast<uint32_t>(first.y)));
  const CPoint to(m_symbols.ToDeviceX(second.x),
                  m_symbols.PositionWordToY(static_cast<uint32_t>(second.y)));
  m_symbols.PushPen(m_symbols.GetColours().highlighted, 0, PS_DOT);
  dc->MoveTo(from);
  dc->LineTo(to);
  m_symbols.PopPens(1);
}
