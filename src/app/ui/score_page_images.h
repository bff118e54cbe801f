#pragma once
// What the score view asks of the page painters: one page of a part drawn
// into an image at a zoom (device pixels = document units × zoom / 100).
// The program installs its renderer once; the view only asks.
#include <QImage>

class CScore;

class IScorePageRenderer {
 public:
  virtual ~IScorePageRenderer() = default;
  // The page `page` of part `part` at the zoom; a null image when there is
  // no such page.
  virtual QImage RenderPage(const CScore& score, int part, int page, double zoom) = 0;
};

namespace nv {
// The renderer the score views use (never null: a blank-page renderer
// stands in until one is installed). Not owned; null puts the stand-in back.
IScorePageRenderer& GetScorePageRenderer();
void SetScorePageRenderer(IScorePageRenderer* renderer);
}  // namespace nv
