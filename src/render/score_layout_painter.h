#pragma once
// The layout painter of the views, pictures and printing: it arranges the
// registered pages on the drawing surface, keeps the staff rows the
// position words are turned into y with, and draws the page and system
// furniture. The chunks draw through the symbol painter it hands out.
// Lengths are layout units (1/360 mm); the device units of a drawing pass
// are layout units times the scale.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/gdi_types.h"
#include "render/layout_painter.h"
#include "render/page_arrangement.h"

class QPainter;

// A registered staff row.
struct TStaffRowEntry {
  TStaffRow row;
  int pageRow = 0;
  int32_t top = 0;  // y of the top staff line on the surface
  std::vector<std::pair<int32_t, int32_t>> ossiaRanges;
};

class CScoreLayoutPainter : public ILayoutPainter {
 public:
  explicit CScoreLayoutPainter(ISymbolPainter& symbols);

  // --- Passes
  // Forgets every page and row; pages are then placed by the arrangement.
  void Reset(int32_t arrangement);
  // View scale in percent: device = layout x scale / 100.
  void SetScale(double percent) { m_scale = percent; }
  double GetScale() const { return m_scale; }
  void BeginDraw(QPainter* painter);
  void EndDraw();
  // The page the following furniture belongs to (a row of the arrangement).
  void SelectPage(int row);
  int GetSelectedPage() const { return m_page; }
  const CPageArrangement& GetArrangement() const { return m_arrangement; }
  // Null when the staff line has no row.
  const TStaffRowEntry* FindStaffRow(const IStaffLine* staffLine) const;

  // --- ILayoutPainter
  ISymbolPainter& Symbols() override { return m_symbols; }
  void RegisterPage(const TPageSheet& sheet) override;
  int32_t GetY() const override { return m_y; }
  void AdvanceY(int32_t dy) override { m_y += dy; }
  void RegisterStaffRow(const TStaffRow& row) override;
  bool GetStaffRow(const IStaffLine* staffLine, int32_t& y, int32_t& staffSpace) const override;
  int32_t GetZoomPercent() const override { return static_cast<int32_t>(m_scale); }
  int32_t GetOriginX() const override { return m_originX; }
  void SetOriginX(int32_t x) override { m_originX = x; }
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
  void DrawStaffLines(const IStaffLine* staffLine, int32_t x, int32_t width) override;
  void SetOssiaRanges(const IStaffLine* staffLine,
                      const std::vector<std::pair<int32_t, int32_t>>& ranges) override;
  void ClipToOssiaRanges(const IStaffLine* staffLine) override;
  void RestoreClip() override;
  void DrawVelocityMark(const IStaffLine* staffLine, int32_t x, int32_t laneY) override;
  void DrawTempoLine(const IStaffLine* staffLine, const std::vector<CPoint>& points) override;
  void DrawHandle(TDragHandle& handle) override;
  void DrawHandleLink(const TDragHandle& first, const TDragHandle& second) override;

 private:
  // Layout units to device units.
  int32_t Scaled(int64_t length) const;
  const TPageRow* SelectedRow() const;

  ISymbolPainter& m_symbols;
  CPageArrangement m_arrangement;
  std::map<const IStaffLine*, TStaffRowEntry> m_staffRows;
  QPainter* m_pPainter = nullptr;
  double m_scale = 100.0;
  int m_page = 0;
  int32_t m_y = 0;
  int32_t m_originX = 0;
};
