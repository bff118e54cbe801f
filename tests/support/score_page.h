#pragma once
// Pages of a laid-out score as a scanner hands them to recognition: each
// page drawn by the measuring kit's page drawing (tools/vazrender) at a
// resolution and turned into a bilevel image, ink as set bits (the
// convention of staff_page.h, whose AddSpecks and TurnPage apply to these
// pages too). Needs a QGuiApplication; a test binary that includes this
// links recogkit.
#include "imaging/image.h"
#include "model/score.h"
#include "recognition_page.h"
#include "render/page_renderer.h"

namespace nv::test {

// Page `page` of part `part` at `dpi`; null when the part has no such page.
// A pixel darker than middle gray is ink.
inline TImagePtr DrawScorePage(CScore& score, int part, int page, int dpi = 300) {
  return recogkit::DrawBilevelPage(score, part, page, dpi);
}

}  // namespace nv::test
