#pragma once
// The layout painter of the views, pictures and printing. It hands the
// pages and staff rows the layout registers to the symbol painter (which
// arranges the pages on the drawing surface and turns position words into
// y) and draws the page and system furniture through it: page sheets and
// their shadows, margins, page numbers, title and composer, staff lines and
// barlines, brackets, braces, staff labels, the marks of the current line,
// the lanes and the drag handles. x values the layout gives are relative to
// the page of the pass (SelectPage); lengths are layout units (1/360 mm).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi_types.h"
#include "render/layout_painter.h"

class CETextStyleMgr;
class CSymbolPainter;
struct tagETextStyle;

namespace layout {
// The line-start furniture as the painter draws it, in layout units, for
// the layout to leave room for it: a staff label in the label style (full
// size on the part's first line, reduced on the others), a brace over a
// span of staves (its advance, right-aligned at the staves or left of a
// bracket) and the reach of a bracket left of the staves. Without fonts (a
// program without a display) the widths are estimated from the heights.
int32_t MeasureStaffLabel(const CETextStyleMgr* styles, const std::string& text,
                          bool firstLineOfPart);
int32_t MeasureBrace(int32_t span);
inline constexpr double kBracketUnitPerScale = 2.74;
inline constexpr int32_t kBracketReach = static_cast<int32_t>(4 * kBracketUnitPerScale * 100);
}  // namespace layout

class CScoreLayoutPainter : public ILayoutPainter {
 public:
  // The text styles (title, composer, part names) may be null and must
  // outlive the painter, as must the symbol painter.
  CScoreLayoutPainter(CSymbolPainter& symbols, const CETextStyleMgr* textStyles);

  // Forgets every page and row (the symbol painter's Reset).
  void Reset(int32_t arrangement);
  // The registered page the following drawing belongs to.
  void SelectPage(int row);
  int GetSelectedPage() const { return m_page; }
  CSymbolPainter& GetSymbolPainter() { return m_symbols; }
  // The sheet of a page at its device rectangle, with its shadow. An image
  // page (a scanned page shown instead of the notation) takes the "Image
  // page background" colour, which shows through the image's white.
  void DrawPageFrame(const CRect& page, bool imagePage);

  // --- ILayoutPainter
  ISymbolPainter& Symbols() override;
  void RegisterPage(const TPageSheet& sheet) override;
  int32_t GetY() const override;
  void AdvanceY(int32_t dy) override;
  void RegisterStaffRow(const TStaffRow& row) override;
  bool GetStaffRow(const IStaffLine* staffLine, int32_t& y, int32_t& staffSpace) const override;
  double GetZoomPercent() const override;
  int32_t GetOriginX() const override;
  void SetOriginX(int32_t x) override;
  void DrawPageSheet() override;
  void DrawMarginFrame(const CRect& printedArea) override;
  void DrawPageNumber(const std::string& text, TTextAlign align, int32_t left, int32_t right,
                      int32_t y) override;
  void DrawTitle(const std::string& text, int styleIndex, int32_t y) override;
  void DrawComposer(const std::string& text, int styleIndex, int32_t rightX, int32_t y) override;
  void DrawLineMark(int mark, int32_t top, int32_t bottom) override;
  void DrawBracket(const IStaffLine* first, const IStaffLine* last) override;
  void DrawBrace(const IStaffLine* first, const IStaffLine* last, bool withBracket) override;
  void DrawStaffLabel(const IStaffLine* staffLine, const std::string& text, int32_t x,
                      bool firstLineOfPart) override;
  void DrawStaffLines(const IStaffLine* staffLine, const CMeasure* measure, int32_t x,
                      int32_t width, uint32_t flags, bool firstOfLine, bool lastOfLine) override;
  void SetOssiaRanges(const IStaffLine* staffLine,
                      const std::vector<std::pair<int32_t, int32_t>>& ranges) override;
  void ClipToOssiaRanges(const IStaffLine* staffLine) override;
  void RestoreClip() override;
  void DrawVelocityMark(const IStaffLine* staffLine, int32_t x, int32_t laneY) override;
  void DrawTempoLine(const IStaffLine* staffLine, const std::vector<CPoint>& points) override;
  void DrawHandle(TDragHandle& handle) override;
  void DrawHandleLink(const TDragHandle& first, const TDragHandle& second) override;

  // --- The furniture in device units (the entries above compute these)
  // A brace whose black box runs from top to bottom, its right edge at x.
  void DrawBrace(int32_t x, int32_t top, int32_t bottom);
  // A bracket's bar left of x from top to bottom with its two ends.
  void DrawBracket(int32_t x, int32_t top, int32_t bottom);
  // The width of a bracket's bar at the view scale.
  int32_t GetBracketUnit() const;
  // The page shadow's width at the view scale.
  int32_t GetShadowWidth() const;

 private:
  int32_t PageLeft() const;
  int32_t PageTop() const;
  int32_t Scaled(int64_t length) const;
  // Selects the staff line's row and answers its top and bottom line
  // (device units); false when it has none.
  bool StaffExtent(const IStaffLine* staffLine, int32_t& top, int32_t& bottom);
  // One line of text in a style's font and colour at the scale (times
  // factor), placed by the alignment; with middle, y is the text's middle.
  void DrawStyledText(const std::string& text, int styleIndex, double factor, uint32_t align,
                      int32_t x, int32_t y, bool middle);

  CSymbolPainter& m_symbols;
  const CETextStyleMgr* m_pTextStyles;
  int m_page = 0;
};
