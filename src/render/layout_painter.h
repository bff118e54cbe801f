#pragma once
// What the page, line and staff-line layout ask of the painter when they
// arrange themselves and draw: the sheet of pages and the staff rows the
// painter keeps for turning position words into y, the page furniture and
// the group marks. The chunks draw themselves through the symbol painter
// the layout painter hands out. Layout lengths are in 1/360 mm.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry.h"

class CMeasure;
class IStaffLine;
class ISymbolPainter;
struct TDragHandle;

// One page as the painter lays the pages out.
struct TPageSheet {
  int32_t width = 0;
  int32_t height = 0;
  int32_t leftMargin = 0;
  int32_t topMargin = 0;
  int32_t rightMargin = 0;
  int32_t bottomMargin = 0;
  int32_t titleHeight = 0;
  int32_t composerHeight = 0;
  bool headerOrRightPage = false;
};

// One staff line as the painter registers it, top to bottom.
struct TStaffRow {
  const IStaffLine* staffLine = nullptr;
  bool ossia = false;
  bool innerOfBarlineGroup = false;     // neither first nor last of its group
  bool notFirstOfBarlineGroup = false;  // a barline joins it to the staff above
  bool notLastOfBarlineGroup = false;   // a barline joins it to the staff below
  int32_t lineStaffCount = 0;           // staff lines of the system line
  int32_t staffLineCount = 5;           // lines of the staff
  int32_t staffIndex = 0;
  int32_t spaceAbove = 0;
  int32_t spaceBelow = 0;
  int32_t staffSpace = 0;
  int32_t leftIndent = 0;
  bool firstOfLine = false;
  bool lastOfLine = false;
};

enum class TTextAlign { kLeft, kRight, kCentre };

class ILayoutPainter {
 public:
  virtual ~ILayoutPainter() = default;

  virtual ISymbolPainter& Symbols() = 0;

  // --- Arranging: pages and staff rows in drawing order
  virtual void RegisterPage(const TPageSheet& sheet) = 0;
  virtual int32_t GetY() const = 0;
  virtual void AdvanceY(int32_t dy) = 0;
  // Registers the row at the running y and advances y past it.
  virtual void RegisterStaffRow(const TStaffRow& row) = 0;
  // The registered row of the staff line: its y and staff space; false when
  // the staff line has no row.
  virtual bool GetStaffRow(const IStaffLine* staffLine, int32_t& y, int32_t& staffSpace) const = 0;
  // The view scale in percent: device units = layout units x scale / 100.
  virtual double GetZoomPercent() const = 0;
  virtual int32_t GetOriginX() const = 0;
  virtual void SetOriginX(int32_t x) = 0;

  // --- Pages
  virtual void DrawPageSheet() = 0;
  virtual void DrawMarginFrame(const CRect& printedArea) = 0;
  // Between the left and right x, on the margin line at y.
  virtual void DrawPageNumber(const std::string& text, TTextAlign align, int32_t left,
                              int32_t right, int32_t y) = 0;
  // Centred on the page, resp. right-aligned at x, in the score's text style.
  virtual void DrawTitle(const std::string& text, int styleIndex, int32_t y) = 0;
  virtual void DrawComposer(const std::string& text, int styleIndex, int32_t rightX, int32_t y) = 0;
  // Mark 0 or 1 of the editor's current line.
  virtual void DrawLineMark(int mark, int32_t top, int32_t bottom) = 0;

  // --- Lines
  virtual void DrawBracket(const IStaffLine* first, const IStaffLine* last) = 0;
  virtual void DrawBrace(const IStaffLine* first, const IStaffLine* last, bool withBracket) = 0;
  // The label ends at x, at the middle of the staff line.
  virtual void DrawStaffLabel(const IStaffLine* staffLine, const std::string& text, int32_t x,
                              bool firstLineOfPart) = 0;
  // The measure's bar on the staff line from x over the width: its staff
  // lines and the barline at its end (and at the line's start the one at
  // its start), in the colour of the draw flags.
  virtual void DrawStaffLines(const IStaffLine* staffLine, const CMeasure* measure, int32_t x,
                              int32_t width, uint32_t flags, bool firstOfLine, bool lastOfLine) = 0;

  // --- Ossia staves show only what lies under their segments: the painter
  // learns the ranges (x from the staff line's left edge) and clips to
  // their columns until the clip is restored.
  virtual void SetOssiaRanges(const IStaffLine* staffLine,
                              const std::vector<std::pair<int32_t, int32_t>>& ranges) = 0;
  virtual void ClipToOssiaRanges(const IStaffLine* staffLine) = 0;
  virtual void RestoreClip() = 0;

  // --- Controller lanes over a staff line (x from the staff line's left
  // edge, y lane words: a staff step 256, the bottom line 0x800000)
  virtual void DrawVelocityMark(const IStaffLine* staffLine, int32_t x, int32_t laneY) = 0;
  // The tempo as a line through the points.
  virtual void DrawTempoLine(const IStaffLine* staffLine, const std::vector<CPoint>& points) = 0;

  // --- Handles of the staff line being nudged; the painter keeps their
  // device positions.
  virtual void DrawHandle(TDragHandle& handle) = 0;
  // The dotted link between two partner handles.
  virtual void DrawHandleLink(const TDragHandle& first, const TDragHandle& second) = 0;
};
