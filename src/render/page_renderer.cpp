#include "render/page_renderer.h"

#include <QImage>
#include <QPainter>
#include <cmath>

#include "model/part.h"
#include "model/part_pages.h"
#include "model/score.h"
#include "notation/symbol_painter.h"
#include "render/page_breaking.h"
#include "render/score_layout_painter.h"
#include "render/score_page_layout.h"

namespace render {

namespace {

// The part's pages, laid out first when the part never was.
const PageList* PagesOfPart(CScore& score, int part) {
  const auto& parts = score.GetParts();
  if (part < 0 || part >= static_cast<int>(parts.size())) return nullptr;
  CPart* each = parts[static_cast<size_t>(part)];
  if (!GetPartPages(*each)) {
    if (!nv::GetPartLayouter()) layout::InstallPageLayout();
    each->LayoutPages(false);
  }
  const CPartPages* pages = GetPartPages(*each);
  return pages ? &pages->GetPages() : nullptr;
}

CScorePageLayout* PageOf(CScore& score, int part, int page) {
  const PageList* pages = PagesOfPart(score, part);
  if (!pages || page < 0 || page >= static_cast<int>(pages->size())) return nullptr;
  return (*pages)[static_cast<size_t>(page)].get();
}

// Draws nothing: the chunks' symbols are not drawn yet.
class CBlankSymbolPainter : public ISymbolPainter {
 public:
  IStaffLine* GetCurrentStaff() const override { return m_pCurrent; }
  void SetCurrentStaff(IStaffLine* staffLine) override { m_pCurrent = staffLine; }
  bool UseCurrentStaffRow() override { return m_pCurrent != nullptr; }
  void PushDrawState(uint32_t, int32_t, int32_t) override {}
  void PopDrawState(int32_t) override {}
  void DrawClef(int32_t, int32_t, uint32_t, bool) override {}
  void DrawKeySignature(int32_t, uint8_t, const uint32_t*, int32_t, const uint32_t*,
                        int32_t) override {}
  void DrawTimeSignature(int32_t, int32_t, int32_t) override {}
  void DrawMeasureSymbol(uint32_t, int32_t, int32_t, uint32_t, const std::string&) override {}
  void DrawMetronomeMark(int32_t, uint32_t, int32_t, int32_t, int32_t) override {}
  void DrawTextBlock(int32_t, uint32_t, const TTextBlock&) override {}
  void DrawChordSymbol(int32_t, uint32_t, int32_t, const CGuitarChordChunkDrawer&, uint32_t,
                       int32_t) override {}
  void DrawHairpin(const THairpinShape&) override {}
  void DrawCurve(const TCurveShape&) override {}
  void DrawGlissando(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void DrawTrill(bool, int32_t, int32_t, int32_t, int32_t, uint32_t, uint8_t) override {}
  void DrawStem(int32_t, int32_t, uint32_t, uint32_t, int32_t, bool, int32_t) override {}
  void DrawHead(int32_t, int32_t, uint32_t, bool, int32_t) override {}
  void DrawGraceHead(int32_t, uint32_t, bool) override {}
  void DrawAccidental(int32_t, uint32_t, uint8_t) override {}
  void DrawGraceAccidental(int32_t, uint32_t, uint8_t) override {}
  void DrawLedgerLines(int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) override {}
  void DrawDots(int32_t, int32_t, const uint32_t*, int32_t) override {}
  void DrawArticulations(int32_t, int32_t, int32_t, const TStemArticulations*, int8_t) override {}
  void DrawRest(int32_t, int32_t, uint32_t) override {}
  void DrawLyric(int32_t, int32_t, const TLyric&) override {}
  void DrawLyricLine(int32_t, int32_t, int32_t, const std::string&, bool) override {}
  void DrawJump(int32_t, uint32_t, int32_t) override {}
  void DrawArpeggio(int32_t, IStaffLine*, int32_t, IStaffLine*, int32_t, bool) override {}

 private:
  IStaffLine* m_pCurrent = nullptr;
};

}  // namespace

int CountPages(CScore& score, int part) {
  const PageList* pages = PagesOfPart(score, part);
  return pages ? static_cast<int>(pages->size()) : 0;
}

CSize GetPageSize(CScore& score, int part, int page) {
  const CScorePageLayout* layout = PageOf(score, part, page);
  return layout ? layout->GetPaperSize() : CSize();
}

CSize GetPageImageSize(CScore& score, const TPageRenderRequest& request) {
  const CSize size = GetPageSize(score, request.part, request.page);
  const double factor = PixelsPerLayoutUnit(request.scalePercent);
  return {static_cast<int32_t>(std::ceil(size.cx * factor)),
          static_cast<int32_t>(std::ceil(size.cy * factor))};
}

bool DrawPage(CScore& score, const TPageRenderRequest& request, QPainter& painter) {
  CScorePageLayout* page = PageOf(score, request.part, request.page);
  if (!page) return false;
  CBlankSymbolPainter symbols;
  CScoreLayoutPainter layoutPainter(symbols);
  // Printing places every page at the origin; the painter's device units
  // are layout units, which the transform takes to pixels.
  layoutPainter.Reset(CPageArrangement::kPrinting);
  layoutPainter.SetScale(100.0);
  page->Arrange(layoutPainter);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const double factor = PixelsPerLayoutUnit(request.scalePercent);
  painter.scale(factor, factor);
  layoutPainter.BeginDraw(&painter);
  layoutPainter.SelectPage(0);
  page->Draw(layoutPainter, request.context, nullptr);
  layoutPainter.EndDraw();
  painter.restore();
  return true;
}

bool RenderPage(CScore& score, const TPageRenderRequest& request, QImage& image,
                std::string* error) {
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
  image = QImage(std::max(1, size.cx), std::max(1, size.cy), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  return DrawPage(score, request, painter);
}

}  // namespace render
