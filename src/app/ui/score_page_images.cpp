#include "app/ui/score_page_images.h"

#include <QPainter>
#include <cmath>

#include "model/part.h"
#include "model/score.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"

namespace {

// Paper without music: what the view shows until a renderer is installed.
class CBlankPageRenderer : public IScorePageRenderer {
 public:
  QImage RenderPage(const CScore& score, int part, int page, double zoom) override {
    if (part < 0 || part >= score.GetPartCount()) return {};
    const CPartPages* pages = GetPartPages(*score.GetParts()[static_cast<size_t>(part)]);
    if (!pages || page < 0 || page >= pages->GetPageCount()) return {};
    const CScorePageLayout& layout = *pages->GetPages()[static_cast<size_t>(page)];
    const int width = static_cast<int>(std::floor(layout.width * zoom * 0.01));
    const int height = static_cast<int>(std::floor(layout.height * zoom * 0.01));
    if (width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
  }
};

CBlankPageRenderer gBlankRenderer;
IScorePageRenderer* gRenderer = nullptr;

}  // namespace

namespace nv {

IScorePageRenderer& GetScorePageRenderer() { return gRenderer ? *gRenderer : gBlankRenderer; }
void SetScorePageRenderer(IScorePageRenderer* renderer) { gRenderer = renderer; }

}  // namespace nv
