// The arcs manager on drawn pages: curves traced into ties and slurs (and
// the shapes that are none), hairpins, the stave an arc or a wedge belongs
// to, and the export's tie-then-slur passes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/loc_arcs.h"
#include "recognition/freesymbols/note_test_page.h"
#include "recognition/freesymbols/page_localizer.h"

namespace nv {
namespace {

using namespace recognition;

// A curve from (xl, yl) to (xr, yr) that bows `bulge` rows off the chord
// (negative: upwards), thickest (`thick` rows) in its middle like an
// engraved slur.
void DrawCurve(TImage* ink, int xl, int yl, int xr, int yr, int bulge, double thick = 5) {
  const auto yAt = [&](double x) {
    const double u = (x - xl) / (xr - xl);
    return yl + (yr - yl) * u + 4.0 * bulge * u * (1 - u);
  };
  for (int x = xl; x <= xr; ++x) {
    const double u = static_cast<double>(x - xl) / (xr - xl);
    const double t = 1.5 + (thick - 1.5) * 4 * u * (1 - u);
    const double a = yAt(x), b = yAt(x + 1);
    const int top = static_cast<int>(std::lround(std::min(a, b) - t / 2));
    const int bottom = static_cast<int>(std::lround(std::max(a, b) + t / 2));
    FillImageRect(ink, x, top, 1, std::max(bottom - top, 1), 1);
  }
}

// A straight stroke `thick` rows thick.
void DrawStroke(TImage* ink, int x0, int y0, int x1, int y1, int thick = 3) {
  for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
    const int y = y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    FillImageRect(ink, x, y - thick / 2, 1, thick, 1);
  }
}

struct TArcPage : test::TNoteTestPage {
  TStaveTable table;
  TArcPage() : TNoteTestPage(1200, 800) {}
  CLocArcs& Find() {
    Encode();
    table.count = 1;
    table.records[0] = stave;
    CLocArcs& arcs = engine->PageLocalizer().ArcsManager();
    arcs.FindAll(table);
    return arcs;
  }
};

std::string Describe(const CLocArcs& arcs) {
  std::string text;
  for (const auto& a : arcs.Arcs())
    text += std::to_string(a->kind) + (a->bulgeDown ? " down" : " up") + " st" + std::to_string(a->stave) + " (" +
            std::to_string(a->leftEnd.x) + "," + std::to_string(a->leftEnd.y) + ")-(" + std::to_string(a->rightEnd.x) +
            "," + std::to_string(a->rightEnd.y) + ") mid " + std::to_string(a->middle.left) + "," +
            std::to_string(a->middle.top) + "," + std::to_string(a->middle.right) + "," +
            std::to_string(a->middle.bottom) + "; ";
  return text;
}

// One curve on a page of one stave (lines at rows 301 to 381, notehead
// width 25, cut size 10): what it is taken for.
TEST(ArcTracing, CurvesByShape) {
  struct Case {
    const char* name;
    int xl, yl, xr, yr, bulge;
    int count;
    int32_t kind;
    bool bulgeDown;
  };
  const Case cases[] = {
      {"tie over the stave", 400, 250, 560, 250, -20, 1, kArcTie, false},
      {"slur with its ends a cut size apart", 400, 250, 700, 230, -25, 1, kArcSlur, false},
      {"ends rising less than 0.6 cut sizes", 400, 250, 600, 250, -4, 0, 0, false},
      {"just enough rise", 400, 250, 600, 250, -5, 1, kArcTie, false},
      {"flat curve ten noteheads wide", 300, 250, 600, 250, -8, 0, 0, false},
      {"flat curve eight noteheads wide", 400, 250, 600, 250, -8, 1, kArcTie, false},
      {"wider than half the page, both ends high", 200, 250, 1000, 250, -20, 1, kArcTie, false},
      {"wider than half the page, one end low", 200, 250, 1000, 232, -14, 0, 0, false},
      {"the same ends on a narrower arc", 300, 250, 800, 232, -14, 1, kArcSlur, false},
      {"below the stave", 400, 420, 600, 420, 20, 1, kArcTie, true},
      {"inside the stave", 400, 345, 500, 345, 14, 1, kArcTie, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawCurve(page.ink.get(), c.xl, c.yl, c.xr, c.yr, c.bulge);
    CLocArcs& arcs = page.Find();
    ASSERT_EQ(static_cast<int>(arcs.Arcs().size()), c.count) << Describe(arcs);
    if (c.count == 0) continue;
    const CArcheInfo& arc = *arcs.Arcs()[0];
    EXPECT_EQ(arc.kind, c.kind);
    EXPECT_EQ(arc.bulgeDown, c.bulgeDown);
    EXPECT_EQ(arc.stave, 0);
    // The ends are the curve's own, within a few pixels.
    EXPECT_NEAR(arc.leftEnd.x, c.xl, 4);
    EXPECT_NEAR(arc.rightEnd.x, c.xr, 4);
    EXPECT_NEAR(arc.leftEnd.y, c.yl, 3);
    EXPECT_NEAR(arc.rightEnd.y, c.yr, 3);
  }
}

}  // namespace
}  // namespace nv
