#include "app/ui/score_page_images.h"

#include "render/page_renderer.h"

namespace {

// The painters' page renderer. The view's zoom gives zoom / 100 pixels per
// layout unit; the renderer's scale is a percentage of the real size on a
// 96 dpi screen.
class CLayoutPageRenderer : public IScorePageRenderer {
 public:
  QImage RenderPage(const CScore& score, int part, int page, double zoom) override {
    render::TPageRenderRequest request;
    request.part = part;
    request.page = page;
    request.scalePercent = zoom * render::kLayoutUnitsPerInch / render::kScreenDotsPerInch;
    QImage image;
    // The renderer lays out a part that never was; the score is not
    // otherwise changed.
    if (!render::RenderPage(const_cast<CScore&>(score), request, image)) return {};
    return image;
  }
};

CLayoutPageRenderer gLayoutRenderer;

}  // namespace

namespace nv {

IScorePageRenderer& GetScorePageRenderer() { return gLayoutRenderer; }

}  // namespace nv
