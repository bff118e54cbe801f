#include "render/score_layout_painter.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cmath>

#include "notation/item_pools.h"

namespace {

QColor ToQColor(COLORREF colour) {
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

constexpr COLORREF kShadowColour = 0x888888;
constexpr COLORREF kPageColour = 0xFFFFFF;

}  // namespace

CScoreLayoutPainter::CScoreLayoutPainter(ISymbolPainter& symbols) : m_symbols(symbols) {}

void CScoreLayoutPainter::Reset(int32_t arrangement) {
  m_arrangement.Reset(arrangement);
  m_staffRows.clear();
  m_page = 0;
  m_y = 0;
  m_originX = 0;
}

void CScoreLayoutPainter::BeginDraw(QPainter* painter) { m_pPainter = painter; }

void CScoreLayoutPainter::EndDraw() { m_pPainter = nullptr; }

void CScoreLayoutPainter::SelectPage(int row) { m_page = row; }

const TPageRow* CScoreLayoutPainter::SelectedRow() const {
  const TPageRow* row = m_arrangement.GetRow(m_page);
  return row ? row : m_arrangement.GetRow(0);
}

int32_t CScoreLayoutPainter::Scaled(int64_t length) const {
  return static_cast<int32_t>(static_cast<double>(length) * m_scale * 0.01);
}

const TStaffRowEntry* CScoreLayoutPainter::FindStaffRow(const IStaffLine* staffLine) const {
  auto found = m_staffRows.find(staffLine);
  return found == m_staffRows.end() ? nullptr : &found->second;
}

// ---------------------------------------------------------------- arranging

void CScoreLayoutPainter::RegisterPage(const TPageSheet& sheet) {
  m_page = m_arrangement.AddPage(sheet);
  m_y = m_arrangement.GetRow(m_page)->page.top;
}

void CScoreLayoutPainter::RegisterStaffRow(const TStaffRow& row) {
  m_y += row.spaceAbove;
  TStaffRowEntry& entry = m_staffRows[row.staffLine];
  entry.row = row;
  entry.pageRow = m_page;
  entry.top = m_y;
  m_y += (row.staffLineCount - 1) * row.staffSpace + row.spaceBelow;
}

bool CScoreLayoutPainter::GetStaffRow(const IStaffLine* staffLine, int32_t& y,
                                      int32_t& staffSpace) const {
  const TStaffRowEntry* entry = FindStaffRow(staffLine);
  if (!entry) return false;
  y = Scaled(entry->top);
  staffSpace = std::max(2, Scaled(entry->row.staffSpace));
  return true;
}

// ---------------------------------------------------------------- pages

void CScoreLayoutPainter::DrawPageSheet() {
  const TPageRow* row = SelectedRow();
  if (!m_pPainter || !row) return;
  const int32_t left = Scaled(row->page.left);
  const int32_t top = Scaled(row->page.top);
  const int32_t right = left + Scaled(row->page.Width());
  const int32_t bottom = top + Scaled(row->page.Height());
  m_pPainter->save();
  m_pPainter->setPen(Qt::NoPen);
  m_pPainter->fillRect(QRect(left, top, right - left, bottom - top), ToQColor(kPageColour));
  const int32_t k = 1 + Scaled(CPageArrangement::kPageGap);
  m_pPainter->fillRect(QRect(left + k, bottom, right - left, k), ToQColor(kShadowColour));
  m_pPainter->fillRect(QRect(right, top + k, k, bottom - top), ToQColor(kShadowColour));
  m_pPainter->restore();
}

void CScoreLayoutPainter::DrawMarginFrame(const CRect&) {}

void CScoreLayoutPainter::DrawPageNumber(const std::string&, TTextAlign, int32_t, int32_t,
                                         int32_t) {}

void CScoreLayoutPainter::DrawTitle(const std::string&, int, int32_t) {}

void CScoreLayoutPainter::DrawComposer(const std::string&, int, int32_t, int32_t) {}

void CScoreLayoutPainter::DrawLineMark(int, int32_t, int32_t) {}

// ---------------------------------------------------------------- lines

void CScoreLayoutPainter::DrawBracket(const IStaffLine*, const IStaffLine*) {}

void CScoreLayoutPainter::DrawBrace(const IStaffLine*, const IStaffLine*, bool) {}

void CScoreLayoutPainter::DrawStaffLabel(const IStaffLine*, const std::string&, int32_t, bool) {}

void CScoreLayoutPainter::DrawStaffLines(const IStaffLine* staffLine, int32_t x, int32_t width) {
  const TStaffRowEntry* entry = FindStaffRow(staffLine);
  const TPageRow* page = entry ? m_arrangement.GetRow(entry->pageRow) : nullptr;
  if (!m_pPainter || !entry || !page) return;
  const int32_t left = Scaled(int64_t{page->page.left} + x);
  const int32_t right = Scaled(int64_t{page->page.left} + x + width);
  const int32_t thickness = std::max(1, static_cast<int32_t>(m_scale * 0.6));
  m_pPainter->save();
  m_pPainter->setPen(Qt::NoPen);
  for (int32_t line = 0; line < entry->row.staffLineCount; ++line) {
    const int32_t y = Scaled(int64_t{entry->top} + int64_t{line} * entry->row.staffSpace);
    m_pPainter->fillRect(QRect(left, y, right - left, thickness), Qt::black);
  }
  m_pPainter->restore();
}

void CScoreLayoutPainter::SetOssiaRanges(const IStaffLine* staffLine,
                                         const std::vector<std::pair<int32_t, int32_t>>& ranges) {
  if (auto found = m_staffRows.find(staffLine); found != m_staffRows.end())
    found->second.ossiaRanges = ranges;
}

void CScoreLayoutPainter::ClipToOssiaRanges(const IStaffLine*) {}

void CScoreLayoutPainter::RestoreClip() {}

void CScoreLayoutPainter::DrawVelocityMark(const IStaffLine*, int32_t, int32_t) {}

void CScoreLayoutPainter::DrawTempoLine(const IStaffLine*, const std::vector<CPoint>&) {}

void CScoreLayoutPainter::DrawHandle(TDragHandle&) {}

void CScoreLayoutPainter::DrawHandleLink(const TDragHandle&, const TDragHandle&) {}
