#pragma once
// What the score view asks of the page painters: one page of a part drawn
// into an image at a zoom (device pixels = document units × zoom / 100).
// The editor's drawing (with its edit context) will stand behind the same
// question.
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
// The renderer the score views use: the painters' page renderer.
IScorePageRenderer& GetScorePageRenderer();
}  // namespace nv
