/*
 * Finds a page by part and page index, laying the part out first if it has no pages yet, and draws
 * it at a given scale. RenderPage makes a white image and calls DrawPage, which builds the
 * painters and passes them to DrawPageWith, where the drawing is done. Even the functions that
 * only count or measure may therefore trigger a layout, which is why they take a score that is not
 * const.
 */
#include "render/page_renderer.h"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "model/part.h"
#include "model/part_pages.h"
#include "model/score.h"
#include "model/score_document.h"
#include "platform/draw/dc.h"
#include "render/page_breaking.h"
#include "render/score_layout_painter.h"
#include "render/score_page_layout.h"
#include "render/symbol_painter.h"

namespace render {

namespace {

// The part's pages, laid out first when the part never was.
const PageList* PagesOfPart(CScore& score, int part) {
  const auto& parts = score.GetParts();
  if (part < 0 || part >= static_cast<int>(parts.size())) return nullptr;
  CPart* each = parts[static_cast<size_t>(part)];
  if (!GetPartPages(*each)) {
    // Installs the standard pass only when no layouter is registered, so one set earlier stays in
    // use.
    if (!nv::GetPartLayouter()) layout::InstallPageLayout();
    each->LayoutPages(false);
  }
  // Asked again because the layout may have made no pages, as for a part without a system manager.
  // The list still belongs to the part, and a relayout empties it.
  const CPartPages* pages = GetPartPages(*each);
  return pages ? &pages->GetPages() : nullptr;
}

const IPropertiesOwner* GetDocumentOptions(const CScore& score) {
  IScoreDocument* document = score.GetDocument();
  return document ? &document->GetOptions() : nullptr;
}

CScorePageLayout* PageOf(CScore& score, int part, int page) {
  const PageList* pages = PagesOfPart(score, part);
  if (!pages || page < 0 || page >= static_cast<int>(pages->size())) return nullptr;
  return (*pages)[static_cast<size_t>(page)].get();
}

}  // namespace

int CountPages(CScore& score, int part) {
  const PageList* pages = PagesOfPart(score, part);
  return pages ? static_cast<int>(pages->size()) : 0;
}

CSize GetPageSize(CScore& score, int part, int page) {
  const CScorePageLayout* layout = PageOf(score, part, page);
  return layout ? layout->GetPaperSize() : CSize();
}

// Rounding up keeps the last partial pixel: 75600 units at 100 percent are 793.7 pixels, so the
// image is 794 wide.
CSize GetPageImageSize(CScore& score, const TPageRenderRequest& request) {
  const CSize size = GetPageSize(score, request.part, request.page);
  const double factor = PixelsPerLayoutUnit(request.scalePercent);
  return {static_cast<int32_t>(std::ceil(size.cx * factor)),
          static_cast<int32_t>(std::ceil(size.cy * factor))};
}

bool DrawPage(CScore& score, const TPageRenderRequest& request, QPainter& painter) {
  CSymbolPainter symbols(&score.GetTextStyles());
  // Built on symbols and declared after it, so it is destroyed first.
  CScoreLayoutPainter layoutPainter(symbols, &score.GetTextStyles());
  return DrawPageWith(score, request, painter, symbols, layoutPainter);
}

bool DrawPageWith(CScore& score, const TPageRenderRequest& request, QPainter& painter,
                  CSymbolPainter& symbols, CScoreLayoutPainter& layoutPainter) {
  CScorePageLayout* page = PageOf(score, request.part, request.page);
  if (!page) return false;
  // SetScale gets the factor times 100, about 1.05 at 100 percent.
  symbols.SetScale(PixelsPerLayoutUnit(request.scalePercent) * 100.0);
  symbols.SetDocumentOptions(GetDocumentOptions(score));
  // Printing places every page at the origin.
  layoutPainter.Reset(CSymbolPainter::kPrinting);
  // The painter has just been reset, so this page is the one that SelectPage(0) picks below.
  // Arranging must come before drawing.
  page->Arrange(layoutPainter);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  {
    // The inner block ends the device context before restore gives the caller's painter its old
    // state back.
    CDC dc(&painter);
    // Without an edit context the second argument is true, the plain black case.
    symbols.BeginDraw(&dc, request.context == nullptr);
    layoutPainter.SelectPage(0);
    page->Draw(layoutPainter, request.context, nullptr);
    symbols.EndDraw();
  }
  painter.restore();
  return true;
}

bool RenderPage(CScore& score, const TPageRenderRequest& request, QImage& image,
                std::string* error) {
  // A part out of range counts 0 pages, so one test covers both indexes. The messages count from
  // 1, and on failure the image is left as it was.
  const int pages = CountPages(score, request.part);
  if (request.page < 0 || request.page >= pages) {
    if (error)
      *error = pages == 0 ? "part " + std::to_string(request.part + 1) + " has no pages"
                          : "page " + std::to_string(request.page + 1) + " is not among the " +
                                std::to_string(pages) + " pages of part " +
                                std::to_string(request.part + 1);
    return false;
  }
  const CSize size = GetPageImageSize(score, request);
  // At least one pixel each way, since QPainter cannot draw on an empty QImage.
  image = QImage(std::max(1, size.cx), std::max(1, size.cy), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  return DrawPage(score, request, painter);
}

}  // namespace render
