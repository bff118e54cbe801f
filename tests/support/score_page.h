#pragma once
// Pages of a laid-out score as a scanner hands them to recognition: each
// page drawn through the page renderer at a resolution and turned into a
// bilevel image, ink as set bits (the convention of staff_page.h, whose
// AddSpecks and TurnPage apply to these pages too). Needs a
// QGuiApplication.
#include <QImage>
#include <cstdint>

#include "imaging/image.h"
#include "imaging/image_ops.h"
#include "model/score.h"
#include "render/page_renderer.h"

namespace nv::test {

// Page `page` of part `part` at `dpi`; null when the part has no such page.
// A pixel darker than middle gray is ink.
inline TImagePtr DrawScorePage(CScore& score, int part, int page, int dpi = 300) {
  render::TPageRenderRequest request;
  request.part = part;
  request.page = page;
  request.scalePercent = dpi * 100.0 / render::kScreenDotsPerInch;
  QImage drawn;
  if (!render::RenderPage(score, request, drawn)) return nullptr;
  const QImage gray = drawn.convertToFormat(QImage::Format_Grayscale8);
  TImagePtr result(CreateBilevelImage(gray.height(), gray.width()));
  SetImageXDpi(result.get(), dpi);
  SetImageYDpi(result.get(), dpi);
  for (int32_t y = 0; y < gray.height(); ++y) {
    const uchar* line = gray.constScanLine(y);
    for (int32_t x = 0; x < gray.width();) {
      if (line[x] >= 128) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < gray.width() && line[x] < 128) ++x;
      FillImageRect(result.get(), start, y, x - start, 1, 1);
    }
  }
  return result;
}

}  // namespace nv::test
