#pragma once
// One printed page of a laid-out part: a copy of the page format the part's
// format list handed out for it, its system lines top to bottom, the title
// and composer bands (first page only) and its page number.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/page_format.h"
#include "platform/geometry.h"
#include "render/layout_painter.h"

class CMeasure;
class COperationManager;
class CPart;
class CStaff;
class CStaffLineLayout;
class CSystem;
class CSystemLineLayout;
class ILayoutEditContext;
class ILayoutPainter;
struct TDisplayListItem;

class CScorePageLayout : public TPageFormat {
 public:
  static constexpr int32_t kTitleHeight = 4572;
  static constexpr int32_t kComposerHeight = 3048;
  // Page-number options: what is shown, where across and where down.
  enum PageNumberShow { kAllPages = 0, kWithoutFirstPage = 1, kNoPages = 2 };
  enum PageNumberPlace { kLeft = 0, kRight = 1, kMiddle = 2, kInside = 3, kOutside = 4 };
  enum PageNumberLevel { kTop = 0, kBottom = 1 };

  using PageList = std::vector<std::unique_ptr<CScorePageLayout>>;
  // Part parameters that carry the bands: flags 0 and 1 show the title and
  // the composer, values 2 and 3 move them down.
  static constexpr int kPartShowTitle = 0;
  static constexpr int kPartShowComposer = 1;
  static constexpr int kPartTitleOffset = 2;
  static constexpr int kPartComposerOffset = 3;
  // Text styles of the score for the bands.
  static constexpr int kTitleStyle = 2;
  static constexpr int kComposerStyle = 3;

  // The list is the part's page list the page belongs to (for its
  // neighbours); it may be null for a page on its own.
  CScorePageLayout(const TPageFormat& format, int32_t pageIndex, CPart* part, const PageList* list);
  ~CScorePageLayout();
  CScorePageLayout(const CScorePageLayout&) = delete;
  CScorePageLayout& operator=(const CScorePageLayout&) = delete;

  // The fit test: justifies the line to the page and builds its staff
  // lines; a page with lines refuses a line that does not fit under them or
  // that starts with a page break. A line taller than an empty page is
  // compressed. An accepted line is taken over (the pointer becomes null);
  // a refused one stays with the caller.
  bool AddSystemIfFits(std::unique_ptr<CSystemLineLayout>& line);
  // Whether AddSystemIfFits would take the line, whose staff lines are built.
  bool Takes(CSystemLineLayout& line) const;
  // The page becomes as high as its bands, margins and first line.
  void FitHeightToLine();
  // The page becomes as wide as its margins and its first line's indents
  // and bars at their natural widths (the labels may have widened the
  // indent), and the line is justified to it again.
  void FitWidthToLine();

  // --- Arranging and drawing
  // Registers the page (the painter's y goes to the page's top edge) and
  // arranges the lines below its top margin and bands.
  void Arrange(ILayoutPainter& painter);
  void Draw(ILayoutPainter& painter, const ILayoutEditContext* context, const CRect* clip);

  // --- Queries
  const std::vector<std::unique_ptr<CSystemLineLayout>>& GetLines() const { return m_lines; }
  int32_t GetUsedHeight() const { return m_usedHeight; }
  int32_t GetPageIndex() const { return m_pageIndex; }
  int32_t GetScorePageIndex() const { return m_scorePageIndex; }
  void SetScorePageIndex(int32_t index) { m_scorePageIndex = index; }
  CPart* GetPart() const { return m_pPart; }
  int32_t GetTitleHeight() const { return m_titleHeight; }
  int32_t GetComposerHeight() const { return m_composerHeight; }
  void SetBands(int32_t titleHeight, int32_t composerHeight) {
    m_titleHeight = titleHeight;
    m_composerHeight = composerHeight;
  }
  int32_t GetLineTop(const CSystemLineLayout* line) const;
  int IndexOfLine(const CSystemLineLayout* line) const;
  CSystemLineLayout* GetPreviousLine(const CSystemLineLayout* line, bool acrossPages) const;
  CSystemLineLayout* GetNextLine(const CSystemLineLayout* line, bool acrossPages) const;
  bool IsFirstLine(const CSystemLineLayout* line) const;
  bool IsLastLine(const CSystemLineLayout* line) const;
  CSystemLineLayout* FindLineByBarIndex(int barIndex) const;
  CSystemLineLayout* FindLineOfBar(const CSystem* bar) const;
  bool IsFirstPage() const;
  CScorePageLayout* GetPreviousPage() const;
  CScorePageLayout* GetNextPage() const;
  int32_t GetPrintableWidth() const { return width - leftMargin - rightMargin; }
  CSize GetPaperSize() const { return {width, height}; }
  // The file name and page of the image the part was recognised from for
  // this page; false when it has none.
  bool GetPageImage(std::string& fileName, int32_t& pageIndex) const;

  // --- Every line of the page
  void LayoutSystemLines();
  void UpdateStaffLineGeometry(const ILayoutPainter& painter);
  void NormalizeBarParams(COperationManager& manager);
  // The staff deleted in every line that starts at the bar or later.
  void DeleteStaffFromBar(COperationManager& manager, const CStaff* staff, int barIndex);
  // The chunk items of every staff line that meet the rectangle (document
  // units, y as the staff lines were last drawn) and react to the tool in
  // the mode, line by line and staff by staff.
  std::vector<TDisplayListItem*> FindItemsInRect(const CRect& rect, uint32_t modeFlags,
                                                 int32_t toolId) const;
  // The measures whose area (bar width by the staff's five lines) meets the
  // rectangle.
  std::vector<CMeasure*> FindMeasuresInRect(const CRect& rect) const;
  // The first staff line whose extent (as last drawn) holds the point;
  // null when none.
  CStaffLineLayout* FindStaffLineAt(CPoint point) const;
  // The staff line nearest to the point by its extent; null only on a page
  // without staff lines.
  CStaffLineLayout* FindNearestStaffLine(CPoint point) const;

 private:
  std::vector<std::unique_ptr<CSystemLineLayout>> m_lines;
  const PageList* m_pList;
  int32_t m_usedHeight = 0;
  int32_t m_pageIndex;
  int32_t m_scorePageIndex = -1;
  CPart* m_pPart;
  int32_t m_titleHeight = 0;
  int32_t m_composerHeight = 0;
};

// Where the page number goes, by the document's page-number options.
struct TPageNumberPlacement {
  bool shown = false;
  TTextAlign align = TTextAlign::kCentre;
  bool atTop = false;
};
TPageNumberPlacement GetPageNumberPlacement(int32_t show, int32_t horizontal, int32_t vertical,
                                            int32_t pageIndex, int32_t pageRole);
