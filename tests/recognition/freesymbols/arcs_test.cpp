// The arcs manager on drawn pages: curves traced into ties and slurs (and
// the shapes that are none), hairpins, the stave an arc or a wedge belongs
// to, and the export's tie-then-slur passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "model/measure.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "notation/note_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "options/option_ids.h"
#include "recognition/control/score_builder_test_support.h"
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

// The note test page, with a second stave below the first when asked
// (top line at row kSecondTop).
struct TArcPage : test::TNoteTestPage {
  static constexpr int kSecondTop = 600;
  TStaveTable table;
  bool twoStaves;

  explicit TArcPage(bool second = false)
      : TNoteTestPage(1200, second ? 1000 : 800), twoStaves(second) {
    table.count = second ? 2 : 1;
    table.records[0] = stave;
    if (!second) return;
    test::DrawStaff(ink.get(), kLeft, kSecondTop, kRight, kGap);
    TStaveRecord& lower = table.records[1];
    lower = stave;
    for (int s = 0; s < 3; ++s)
      for (int line = 0; line < 5; ++line) lower.samples[s].y[line] = kSecondTop + line * kGap + 1;
  }
  CLocArcs& Prepare() {
    Encode();
    if (twoStaves) {
      CLocPageLocalizer& localizer = engine->PageLocalizer();
      CLocStemStore& store = localizer.GetStave(1);
      store.Params() = localizer.GetStave(0).Params();
      const int h = 4 * kGap;
      store.Params().Init(&table.records[1], &engine->PageBitmap(), (h + 2) / 4 + (h + 16) / 32,
                          (h + 2) / 4 + (h + 8) / 16, false);
    }
    return engine->PageLocalizer().ArcsManager();
  }
  CLocArcs& Find() {
    CLocArcs& arcs = Prepare();
    arcs.FindAll(table);
    return arcs;
  }
};

std::string Describe(const CLocArcs& arcs) {
  std::string text;
  for (const auto& a : arcs.Arcs())
    text += std::to_string(a->kind) + (a->bulgeDown ? " down" : " up") + " st" +
            std::to_string(a->stave) + " (" + std::to_string(a->leftEnd.x) + "," +
            std::to_string(a->leftEnd.y) + ")-(" + std::to_string(a->rightEnd.x) + "," +
            std::to_string(a->rightEnd.y) + ") mid " + std::to_string(a->middle.left) + "," +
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

// Which stave an arc outside the lines belongs to: one opening downwards
// hangs under the notes of the stave above it, one opening upwards lies
// over the notes of the stave below it.
TEST(ArcTracing, StaveOfAnArcBetweenStaves) {
  struct Case {
    const char* name;
    int y, bulge;
    bool bulgeDown;
    int stave;
  };
  const Case cases[] = {
      {"bulging down above the lower stave", 540, 20, true, 0},
      {"bulging up above the lower stave", 560, -20, false, 1},
      {"bulging up below the upper stave", 440, -20, false, 1},
      {"bulging down below the upper stave", 440, 20, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page(true);
    DrawCurve(page.ink.get(), 400, c.y, 600, c.y, c.bulge);
    CLocArcs& arcs = page.Find();
    ASSERT_EQ(arcs.Arcs().size(), 1u) << Describe(arcs);
    EXPECT_EQ(arcs.Arcs()[0]->bulgeDown, c.bulgeDown);
    EXPECT_EQ(arcs.Arcs()[0]->stave, c.stave);
  }
}

// A tie over heads in the second space (or under heads in the bottom
// space) has its crest on the outer staff line and its arms inside the
// stave; a flat slur over the stave reaches the line with long flat runs
// and ends inside the stave too. Their arms come out under the line and
// are followed there. A straight stroke lying on the line, or crossing it,
// stays no arc.
TEST(ArcTracing, AnOuterArmGoesOnUnderTheStaffLine) {
  struct Case {
    const char* name;
    int right, yl, yr, bulge;
    bool stroke;
    size_t count;
  };
  const Case cases[] = {
      {"tie over the second space", 600, 312, 312, -14, false, 1},
      {"tie under the bottom space", 600, 370, 370, 14, false, 1},
      {"tie with its crest clear of the line", 600, 312, 312, -22, false, 1},
      {"flat slur over the stave", 1000, 306, 306, -12, false, 1},
      {"flat slur ending lower", 1000, 308, 314, -16, false, 1},
      {"straight stroke on the top line", 1000, 297, 297, 0, true, 0},
      {"straight stroke crossing the top line", 1000, 290, 312, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    if (c.stroke)
      DrawStroke(page.ink.get(), 400, c.yl, c.right, c.yr, 5);
    else
      DrawCurve(page.ink.get(), 400, c.yl, c.right, c.yr, c.bulge);
    CLocArcs& arcs = page.Find();
    EXPECT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (arcs.Arcs().size() != c.count || c.count == 0) continue;
    const CArcheInfo& arc = *arcs.Arcs()[0];
    EXPECT_EQ(arc.bulgeDown, c.bulge > 0);
    EXPECT_NEAR(arc.leftEnd.x, 400, 4);
    EXPECT_NEAR(arc.rightEnd.x, c.right, 4);
    EXPECT_NEAR(arc.leftEnd.y, c.yl, 3);
    EXPECT_NEAR(arc.rightEnd.y, c.yr, 3);
  }
}

// An outer arm going down to the right through the top line (rows 300-302)
// in runs 12 pixels long, each row 6 further right. On a turned page the
// line's last row steps: here only 50 pixels of it are left, at the arm,
// long as a notehead and merged with it. The arm comes out below the line
// either from that row's far end or, where a crack cut the row beyond the
// arm, further back, that far end leading nowhere: either way it is
// followed down to its end on row 310.
TEST(ArcTracing, AnOuterArmComesOutOfALineWhoseLastRowSteps) {
  struct Case {
    const char* name;
    int below;  // where the arm's run below the line starts
    int endX;
  };
  const Case cases[] = {
      {"from the row's far end", 572, 625},
      {"from further back, the row cracked beyond the arm", 556, 609},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    FillImageRect(page.ink.get(), 0, 302, 1200, 1, 0);
    page.Box(530, 302, 580, 303);
    page.Box(440, 292, 500, 293);
    for (int i = 0; i < 8; ++i) {
      page.Box(500 + 6 * i, 292 + i, 512 + 6 * i, 293 + i);
      page.Box(c.below + 6 * i, 303 + i, c.below + 12 + 6 * i, 304 + i);
    }
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    CPoint end;
    ASSERT_TRUE(arcs.TraceArm(511, 292, 1, 1, true, {440, 292, 512, true}, &end));
    EXPECT_EQ(end.y, 310);
    EXPECT_NEAR(end.x, c.endX, 2);
  }
}

// An outer arm going down to the right into the top line (rows 300-302) in
// runs 12 pixels long, each row 6 further right, and out below it from
// x 572 down to row 310; wear cracked the line into runs 28 pixels long,
// shorter than the arm's own run across the line. The arm's last row above
// the line may stop moving where it merges with the line's top edge, a
// speck of the line's ragged lower edge may lie beside it, and a crack may
// cut the arm's first row below the line: the arm is still followed down
// to its end.
TEST(ArcTracing, AnOuterArmCrossesAStaffLineWornIntoShortRuns) {
  struct Case {
    const char* name;
    bool stillRow, speck, crackBelow;
  };
  const Case cases[] = {
      {"the line cracked", false, false, false},
      {"the last row above standing still", true, false, false},
      {"a speck of the line's edge beside the arm", false, true, false},
      {"a crack across the arm's first row below", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    for (int x = 415; x < 1100; x += 30) FillImageRect(page.ink.get(), x, 300, 2, 3, 0);
    page.Box(440, 292, 500, 293);
    for (int i = 0; i < 8; ++i) {
      const int above = c.stillRow && i == 7 ? 500 + 6 * 6 : 500 + 6 * i;
      page.Box(above, 292 + i, above + 12, 293 + i);
      page.Box(572 + 6 * i, 303 + i, 584 + 6 * i, 304 + i);
    }
    if (c.speck) page.Box(556, 303, 560, 304);
    if (c.crackBelow) FillImageRect(page.ink.get(), 574, 303, 2, 2, 0);
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    CPoint end;
    ASSERT_TRUE(arcs.TraceArm(511, 292, 1, 1, true, {440, 292, 512, true}, &end));
    EXPECT_EQ(end.y, 310);
    EXPECT_NEAR(end.x, 625, 2);
  }
}

// Straight strokes on the top line cracked into 28-pixel runs, lying along
// it or crossing it as a wedge's leg may: the line carried across its
// cracks gives them no arm to follow, and they stay no arc.
TEST(ArcTracing, StrokesOnAStaffLineWornIntoShortRunsAreNoArc) {
  struct Case {
    const char* name;
    int yl, yr;
  };
  const Case cases[] = {
      {"lying on the line", 297, 297},
      {"crossing it going down", 290, 312},
      {"crossing it going up", 312, 290},
      {"crossing it gently", 294, 304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawStroke(page.ink.get(), 400, c.yl, 1000, c.yr, 5);
    for (int x = 415; x < 1100; x += 30) FillImageRect(page.ink.get(), x, 300, 2, 3, 0);
    CLocArcs& arcs = page.Find();
    EXPECT_TRUE(arcs.Arcs().empty()) << Describe(arcs);
  }
}

// An outer arm climbing to the left in 60-pixel runs, each row 10 pixels
// further left; one row starts `gap` pixels right of the row below's start
// (a notch where something was erased across it).
TEST(ArcTracing, AnOuterArmCrossesGapsOfThreePixels) {
  for (const int gap : {0, 3, 4}) {
    SCOPED_TRACE(gap);
    TArcPage page;
    for (int i = 0; i <= 6; ++i) {
      const int start = 500 - 10 * i;
      page.Box(i == 3 ? 500 - 10 * 2 + gap : start, 200 - i, start + 60, 201 - i);
    }
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    CPoint end;
    ASSERT_TRUE(arcs.TraceArm(500, 200, -1, -1, true, {500, 200, 560, false}, &end));
    EXPECT_EQ(end.y, gap < 4 ? 194 : 198);
  }
}

// A slur over the stave with a crack `crack` pixels wide cut across its
// right arm, as wear breaks thin lines: the arm is traced on beyond a crack
// of up to 3 pixels and ends at a wider one.
TEST(ArcTracing, AnOuterArmCrossesCracksOfThreePixels) {
  for (const int crack : {0, 2, 3, 4}) {
    SCOPED_TRACE(crack);
    TArcPage page;
    DrawCurve(page.ink.get(), 400, 200, 800, 200, 30);
    if (crack > 0) FillImageRect(page.ink.get(), 700, 150, crack, 100, 0);
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    CPoint end;
    ASSERT_TRUE(arcs.TraceArm(620, 230, 1, -1, true, {560, 230, 621, false}, &end));
    if (crack < 4)
      EXPECT_GE(end.x, 790);
    else
      EXPECT_LT(end.x, 700);
  }
}

// An arm climbing outwards in runs `run` pixels long, each row starting
// `step` pixels further out: a thin worn arm steps by its own run, touching
// the row below corner to corner, and is followed to its top row (194); a
// pixel of white between the runs ends it on its first row, and so does a
// run as long as a notehead (25), a level stroke's step.
TEST(ArcTracing, AThinArmGoesOnCornerToCorner) {
  struct Case {
    const char* name;
    int run, step, dirX;
    bool outer;
    int endY;
  } cases[] = {
      {"left arm outside the stave", 6, 6, -1, true, 194},
      {"right arm outside the stave", 6, 6, 1, true, 194},
      {"left arm inside the stave", 6, 6, -1, false, 194},
      {"a pixel apart", 6, 7, -1, true, 200},
      {"runs of a notehead", 30, 30, -1, true, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    for (int i = 0; i <= 6; ++i) {
      const int start = c.dirX < 0 ? 500 - c.step * i : 500 + c.step * i;
      page.Box(start, 200 - i, start + c.run, 201 - i);
    }
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    CPoint end;
    const int x = c.dirX < 0 ? 500 : 500 + c.run - 1;
    ASSERT_TRUE(arcs.TraceArm(x, 200, c.dirX, -1, c.outer, {500, 200, 500 + c.run, false}, &end));
    EXPECT_EQ(end.y, c.endY);
  }
}

// A slur across a line break is drawn in two halves, the first running out
// flat where its line ends: one arm only, rising gently from the cut. Such a
// half is kept at the end of the stave's lines (column 1100); cut the same
// way inside the line, or at the line's start (a second half, slurring from
// the line's start when found alone), it is a shallow stroke, no arc.
TEST(ArcTracing, AHalfCutByTheLineBreakHasOneArm) {
  struct Case {
    const char* name;
    int cut;
    bool keepsLeft;
    size_t count;
  };
  const Case cases[] = {
      {"ending the line", 1100, true, 1},
      {"ending inside the line", 900, true, 0},
      {"starting the line", 100, false, 0},
      {"starting inside the line", 300, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawCurve(page.ink.get(), c.cut - 400, 270, c.cut + 400, 270, -30);
    if (c.keepsLeft)
      FillImageRect(page.ink.get(), c.cut + 1, 0, 1200, 290, 0);
    else
      FillImageRect(page.ink.get(), 0, 0, c.cut, 290, 0);
    CLocArcs& arcs = page.Find();
    ASSERT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (c.count == 0) continue;
    const CArcheInfo& half = *arcs.Arcs()[0];
    EXPECT_NE(half.HasLeftArm(), half.HasRightArm());
    EXPECT_NEAR(c.keepsLeft ? half.leftEnd.x : half.rightEnd.x,
                c.keepsLeft ? c.cut - 400 : c.cut + 400, 4);
  }
}

// Over the break our slurs are one curve drawn across both lines, the
// first line showing its start and a long, nearly straight stretch to the
// cut: here a hook of 3 rows down to the start and a line rising 2 rows to
// its crest, its top row 0.6 cut sizes over the start, and falling back
// to the cut when the crest comes first. At the end of the stave's lines
// (column 1100) such a half is kept however flat its arms and however wide
// (over ten noteheads) and low (under 1.2 cut sizes) it is; ending inside
// the line, or without the hook, it is a line with a bend.
TEST(ArcTracing, AFlatHalfEndingTheLineIsKept) {
  struct Case {
    const char* name;
    int start, crest, cut, hook;
    size_t count;
  };
  const Case cases[] = {
      {"ending the line", 920, 1100, 1100, 3, 1},
      {"ending inside the line", 720, 900, 900, 3, 0},
      {"without a hook", 920, 1100, 1100, 0, 0},
      {"ten noteheads wide, ending the line", 700, 1100, 1100, 3, 1},
      {"ten noteheads wide, inside the line", 500, 900, 900, 3, 0},
      {"falling to the cut", 760, 960, 1100, 3, 1},
      {"falling to a cut inside the line", 560, 760, 900, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawStroke(page.ink.get(), c.start, 272 + c.hook, c.start + 40, 272);
    DrawStroke(page.ink.get(), c.start + 40, 272, c.crest, 270);
    if (c.crest < c.cut) DrawStroke(page.ink.get(), c.crest, 270, c.cut, 272);
    CLocArcs& arcs = page.Find();
    EXPECT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (arcs.Arcs().size() != c.count || c.count == 0) continue;
    const CArcheInfo& half = *arcs.Arcs()[0];
    EXPECT_FALSE(half.bulgeDown);
    EXPECT_NEAR(half.leftEnd.x, c.start, 4);
    EXPECT_NEAR(half.leftEnd.y, 272 + c.hook, 2);
    EXPECT_NEAR(half.rightEnd.x, c.cut, 2);
  }
}

// Below the notes the first half of a slur over the break opens upwards:
// from its start (a hook `hook` rows up) the line falls to the cut, where
// it is lowest. On a turned page that fall loses a row or two: at the end
// of the stave's lines (column 1100) half a cut size still makes the half;
// inside the line it is a line with a bend, and a fall of a third of a cut
// size is none anywhere.
TEST(ArcTracing, AFlatHalfBelowTheNotesEndingTheLineIsKept) {
  struct Case {
    const char* name;
    int cut, hook;
    size_t count;
  };
  const Case cases[] = {
      {"half a cut size, ending the line", 1100, 1, 1},
      {"half a cut size, inside the line", 900, 1, 0},
      {"a third of a cut size, ending the line", 1100, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawStroke(page.ink.get(), c.cut - 180, 425 - c.hook, c.cut - 140, 425);
    DrawStroke(page.ink.get(), c.cut - 140, 425, c.cut, 427);
    CLocArcs& arcs = page.Find();
    EXPECT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (arcs.Arcs().size() != c.count || c.count == 0) continue;
    const CArcheInfo& half = *arcs.Arcs()[0];
    EXPECT_TRUE(half.bulgeDown);
    EXPECT_NEAR(half.leftEnd.x, c.cut - 180, 4);
    EXPECT_NEAR(half.rightEnd.x, c.cut, 2);
  }
}

// The same half with a real rise from its start, worn near the end of the
// stave's lines (column 1100): cracks of 4 and 3 pixels with a speck
// between them stop the tracer 28 pixels short of the end, where the half
// would rise on one side only. Its line running on to the end makes it the
// half still; a line erased from the crack on, or one without the rise,
// stays none.
TEST(ArcTracing, AFlatHalfCrackedNearTheLineEndIsKept) {
  struct Case {
    const char* name;
    int hook;
    bool cracked, erased;
    size_t count;
  };
  const Case cases[] = {
      {"whole", 12, false, false, 1},
      {"cracked, a speck between the cracks", 12, true, false, 1},
      {"erased from the crack on", 12, true, true, 0},
      {"a straight line cracked so", 0, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawStroke(page.ink.get(), 800, 425 - c.hook, 900, 425);
    DrawStroke(page.ink.get(), 900, 425, 1100, 427);
    if (c.cracked) {
      FillImageRect(page.ink.get(), 1072, 415, 4, 20, 0);
      FillImageRect(page.ink.get(), 1080, 415, 3, 20, 0);
    }
    if (c.erased) FillImageRect(page.ink.get(), 1072, 415, 40, 20, 0);
    CLocArcs& arcs = page.Find();
    EXPECT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (arcs.Arcs().size() != c.count || c.count == 0) continue;
    const CArcheInfo& half = *arcs.Arcs()[0];
    EXPECT_TRUE(half.bulgeDown);
    EXPECT_NEAR(half.leftEnd.x, 800, 4);
    EXPECT_NEAR(half.rightEnd.x, 1100, 2);
  }
}

// On a page turned and levelled again the first half of a slur over the
// break runs to the cut as a staircase: runs of 22 columns (under a
// notehead), each stepping a row towards the crest and overlapping the
// next by 6, so that no row holds a run a notehead long. At the end of the
// stave's lines (column 1100) the crest's run with the row it steps to is
// the candidate a flat line gives; inside the line, too flat to rise as an
// arm, a single step, or the end of a staff line stepping a row, it is
// none. Above the notes the crest is the top row, below them the bottom
// one. Where the crest meets the barline closing the line, the barline is
// no part of the middle, which runs on to the cut.
TEST(ArcTracing, AHalfDrawnAsAStaircaseEndingTheLineIsKept) {
  struct Case {
    const char* name;
    int cut, steps, crest;
    bool below, barline;
    size_t count;
  };
  const Case cases[] = {
      {"above the notes, ending the line", 1100, 10, 270, false, false, 1},
      {"below the notes, ending the line", 1100, 10, 430, true, false, 1},
      {"meeting the barline at the line's end", 1100, 10, 270, false, true, 1},
      {"ending inside the line", 900, 10, 270, false, false, 0},
      {"rising two rows", 1100, 3, 270, false, false, 0},
      {"a single step", 1100, 1, 270, false, false, 0},
      {"the top line's end a row up", 1100, 1, 300, false, false, 0},
  };
  constexpr int kRun = 22, kStep = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    const int crest = c.crest, away = c.below ? -1 : 1;
    for (int k = 0; k < c.steps; ++k)
      FillImageRect(page.ink.get(), c.cut - kRun - kStep * k, crest + away * k, kRun, 1, 1);
    if (c.barline) FillImageRect(page.ink.get(), c.cut - 5, crest - 2, 2, 381 - crest, 1);
    CLocArcs& arcs = page.Find();
    EXPECT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (arcs.Arcs().size() != c.count || c.count == 0) continue;
    const CArcheInfo& half = *arcs.Arcs()[0];
    EXPECT_EQ(half.bulgeDown, c.below);
    EXPECT_NEAR(half.leftEnd.x, c.cut - kRun - kStep * (c.steps - 1), 4);
    EXPECT_NEAR(half.leftEnd.y, crest + away * (c.steps - 1), 2);
    EXPECT_NEAR(half.rightEnd.x, c.cut, 5);
    EXPECT_EQ(half.middle.right, c.cut);
  }
}

// A half whose flat stretch, longer than a notehead, runs to the cut while
// at its other end the line steps a row right beside it, from runs of 20
// columns each ending where the next row's starts: the arm is traced on
// from the step, and the middle runs on to the cut, across a crack in the
// stretch too. Inside the line, or stepping only two rows, it is none.
TEST(ArcTracing, AFlatHalfSteppingBesideItsMiddleIsKept) {
  struct Case {
    const char* name;
    int cut, steps, flat;
    bool below, crack;
    size_t count;
  };
  const Case cases[] = {
      {"below the notes, ending the line", 1100, 9, 430, true, false, 1},
      {"above the notes, ending the line", 1100, 9, 270, false, false, 1},
      {"cracked, ending the line", 1100, 9, 430, true, true, 1},
      {"ending inside the line", 900, 9, 430, true, false, 0},
      {"stepping two rows", 1100, 2, 430, true, false, 0},
  };
  constexpr int kStretch = 90, kRun = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    const int away = c.below ? -1 : 1, stepStart = c.cut - kStretch;
    FillImageRect(page.ink.get(), stepStart, c.flat, kStretch, 1, 1);
    if (c.crack) FillImageRect(page.ink.get(), c.cut - 30, c.flat, 1, 1, 0);
    for (int k = 1; k <= c.steps; ++k)
      FillImageRect(page.ink.get(), stepStart - kRun * k, c.flat + away * k, kRun, 1, 1);
    CLocArcs& arcs = page.Find();
    EXPECT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (arcs.Arcs().size() != c.count || c.count == 0) continue;
    const CArcheInfo& half = *arcs.Arcs()[0];
    EXPECT_EQ(half.bulgeDown, c.below);
    EXPECT_NEAR(half.leftEnd.x, stepStart - kRun * c.steps, 2);
    EXPECT_NEAR(half.leftEnd.y, c.flat + away * c.steps, 1);
    EXPECT_NEAR(half.rightEnd.x, c.cut, 2);
    EXPECT_EQ(half.middle.right, c.cut);
  }
}

// A thin beam (7 rows, under 0.8 cut sizes) sloping inside the stave: each
// edge row is a long thin run whose trace runs down one side only. A tie
// there keeps both arms (the curves' table above).
TEST(ArcTracing, AThinBeamInsideTheStaveIsNoArc) {
  for (const int rise : {10, 20}) {
    SCOPED_TRACE(rise);
    TArcPage page;
    DrawStroke(page.ink.get(), 400, 360, 600, 360 - rise, 7);
    const CLocArcs& arcs = page.Find();
    EXPECT_TRUE(arcs.Arcs().empty()) << Describe(arcs);
  }
}

// A worn beam left on the page leaves long flat runs at its edges, and the
// ragged edge traced from one looks like a flat tie. A trace keeping to a
// found beam's line is none; a tie or slur near a beam arches off it, or
// lies clear of it.
TEST(ArcTracing, AFlatTraceAlongABeamIsNoArc) {
  struct Case {
    const char* name;
    int xl, yl, xr, yr, bulge;
    int bx0, by0, bx1, by1;
    int count;
  };
  const Case cases[] = {
      {"a flat trace along a beam", 400, 250, 600, 250, -8, 400, 246, 600, 246, 0},
      {"along a beam reaching past it", 400, 250, 600, 250, -8, 380, 244, 640, 244, 0},
      {"a flat tie 2.5 line gaps under a beam", 400, 250, 600, 250, -8, 400, 200, 600, 200, 1},
      {"a flat tie beside a beam", 400, 250, 600, 250, -8, 650, 246, 850, 246, 1},
      {"a tie arching off a beam at its ends", 400, 250, 560, 250, -20, 400, 250, 560, 250, 1},
      {"a slur arching off a beam at its ends", 400, 250, 700, 230, -25, 400, 250, 700, 230, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawCurve(page.ink.get(), c.xl, c.yl, c.xr, c.yr, c.bulge);
    CLocArcs& arcs = page.Prepare();
    // The beam's line alone: the arcs pass reads only that of a found beam.
    TLocBeamPiece line;
    line.present = 1;
    line.x0 = c.bx0, line.y0 = c.by0, line.x1 = c.bx1, line.y1 = c.by1;
    page.engine->PageLocalizer().Beams().NewBeam(line, 0, 0, 1);
    arcs.FindAll(page.table);
    EXPECT_EQ(static_cast<int>(arcs.Arcs().size()), c.count) << Describe(arcs);
  }
}

// Wear breaks a slur over the stave into pieces, each a curve of its own
// with both arms, meeting end to end: they become one arc from the first
// piece's start to the last one's end. Two ties meeting at a head are a
// chain of ties; pieces further apart than a notehead and a half are two
// curves.
TEST(ArcTracing, PiecesOfABrokenSlurAreJoined) {
  struct Case {
    const char* name;
    int firstEndY, secondStart, secondEndY;
    size_t count;
  };
  const Case cases[] = {
      {"slur pieces meeting", 262, 606, 240, 1},
      {"slur pieces a notehead apart", 262, 630, 240, 1},
      {"two ties at a head", 260, 630, 260, 2},
      {"slur pieces three noteheads apart", 262, 680, 240, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawCurve(page.ink.get(), 300, 260, 600, c.firstEndY, -30);
    DrawCurve(page.ink.get(), c.secondStart, c.firstEndY, c.secondStart + 300, c.secondEndY, -30);
    CLocArcs& arcs = page.Find();
    ASSERT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (c.count == 1) {
      EXPECT_NEAR(arcs.Arcs()[0]->leftEnd.x, 300, 4);
      EXPECT_NEAR(arcs.Arcs()[0]->rightEnd.x, c.secondStart + 300, 4);
    }
  }
}

// On a turned page a slur worn apart near its crest lies in pieces, each
// traced from where it is flattest; a piece cut there runs out flat, a
// little below its middle. The curve goes on in a piece whose end runs out
// flat at the same height, the line between them broken by cracks no wider
// than the reach of two meeting ends (a notehead and a half), or in a piece
// whose arm passes where the flat end stopped: one arc. A piece rising on
// one side only, too gently for an arc of its own, is so joined too. Pieces
// with nothing between them over more than that reach, and two curves side
// by side with their ends turned, stay apart.
TEST(ArcTracing, PiecesOfACurveWornApartAreOneArc) {
  // The first piece from (300, 262) to (640, firstY), the second from
  // (secondX, secondY) to (1040, 262); a stretch of line at row lineY (0:
  // none) between them, its ends 6 pixels from theirs. The first arc found
  // ends at `rightEnd`.
  struct Case {
    const char* name;
    int firstY, firstBulge, secondX, secondY, secondBulge, lineY;
    size_t count;
    int rightEnd;
  };
  const Case cases[] = {
      {"flat ends with a cracked stretch between", 229, -14, 700, 229, -14, 229, 1, 1040},
      {"flat ends with nothing between", 229, -14, 700, 229, -14, 0, 2, 640},
      {"an arm passing the flat end", 229, -14, 600, 236, -30, 0, 1, 1040},
      {"a one-armed piece beyond a cracked stretch", 229, -14, 700, 229, -8, 229, 1, 1040},
      {"a one-armed piece with nothing between", 229, -14, 700, 229, -8, 0, 1, 640},
      {"two curves with turned ends", 262, -30, 700, 262, -30, 262, 2, 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawCurve(page.ink.get(), 300, 262, 640, c.firstY, c.firstBulge, 3);
    DrawCurve(page.ink.get(), c.secondX, c.secondY, 1040, 262, c.secondBulge, 3);
    if (c.lineY > 0) DrawStroke(page.ink.get(), 646, c.lineY, 694, c.lineY, 2);
    CLocArcs& arcs = page.Find();
    ASSERT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    EXPECT_NEAR(arcs.Arcs()[0]->leftEnd.x, 300, 6);
    EXPECT_NEAR(arcs.Arcs()[0]->rightEnd.x, c.rightEnd, 6);
  }
}

// A slur over the stave from (400, 250) to (800, 250), cut right across
// its right arm at column 700 by a crack `crack` pixels wide, as wear cuts
// thin lines: the arc ends where the line beyond the crack ends, within half
// a notehead (12 pixels); a wider break ends it at the crack. What starts
// beyond the end of an arm drawn whole is no part of it: a tie beside a
// tie, a wedge's leg or a beam running on from its end, a ledger line a few
// rows off its course, what is left of a head beside it, the staff line
// under it.
TEST(ArcTracing, AnArmCutAtACrackEndsWhereTheLineBeyondEnds) {
  enum Beyond { kNothing, kTie, kWedge, kBeam, kLedger, kHead, kStaffLine };
  struct Case {
    const char* name;
    int crack;
    Beyond beyond;
    size_t count;
    int rightEnd;
  };
  const Case cases[] = {
      {"a crack of 5 pixels", 5, kNothing, 1, 800},
      {"a crack of 10 pixels", 10, kNothing, 1, 800},
      {"a break of 16 pixels", 16, kNothing, 1, 700},
      {"a tie starting 8 pixels beyond a tie", 0, kTie, 2, 600},
      {"a wedge opening 8 pixels beyond", 0, kWedge, 1, 800},
      {"a beam starting 8 pixels beyond", 0, kBeam, 1, 800},
      {"a ledger line 8 rows below the end", 0, kLedger, 1, 800},
      {"a head's remains 6 pixels beyond", 0, kHead, 1, 800},
      {"an end 6 rows over the top line", 0, kStaffLine, 1, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    TImage* ink = page.ink.get();
    if (c.beyond == kTie) {
      DrawCurve(ink, 400, 260, 600, 260, -20);
      DrawCurve(ink, 608, 260, 808, 260, -20);
    } else {
      DrawCurve(ink, 400, 250, 800, c.beyond == kStaffLine ? 295 : 250, -30);
    }
    if (c.crack > 0) FillImageRect(ink, 700, 150, c.crack, 100, 0);
    if (c.beyond == kWedge) {
      DrawStroke(ink, 808, 250, 1100, 236);
      DrawStroke(ink, 808, 250, 1100, 264);
    }
    if (c.beyond == kBeam) DrawStroke(ink, 808, 250, 900, 280, 11);
    if (c.beyond == kLedger) DrawStroke(ink, 802, 259, 840, 259, 2);
    if (c.beyond == kHead) DrawStroke(ink, 806, 246, 830, 270, 12);
    CLocArcs& arcs = page.Find();
    std::vector<const CArcheInfo*> curves;
    for (const auto& arc : arcs.Arcs())
      if (arc->IsTieOrSlur()) curves.push_back(arc.get());
    ASSERT_EQ(curves.size(), c.count) << Describe(arcs);
    const auto first = std::min_element(curves.begin(), curves.end(),
                                        [](auto a, auto b) { return a->leftEnd.x < b->leftEnd.x; });
    EXPECT_NEAR((*first)->leftEnd.x, 400, 4);
    if (c.crack >= 16)
      EXPECT_LT((*first)->rightEnd.x, c.rightEnd);
    else
      EXPECT_NEAR((*first)->rightEnd.x, c.rightEnd, 4);
  }
}

// A tie over the stave from (400, 250) to (700, 250), its crest at row 230,
// cut right across at column `crackX` by a crack `crack` pixels wide: each
// side is traced as a piece with one arm, its other end at the crack. The
// pieces are one tie, carried across the crack from either side. A break
// wider than half a notehead (12 pixels) is no crack, and a line running on
// level beyond the crack, never rising, is no arm of the piece.
TEST(ArcTracing, ATieCrackedAtItsCrestIsOneArc) {
  struct Case {
    const char* name;
    int crackX, crack;
    bool levelBeyond;
    size_t count;
  };
  const Case cases[] = {
      {"a crack of 4 pixels at the crest", 548, 4, false, 1},
      {"a crack of 8 pixels beside the crest", 580, 8, false, 1},
      {"a break of 16 pixels", 548, 16, false, 0},
      {"a level line beyond the crack", 548, 4, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    TImage* ink = page.ink.get();
    DrawCurve(ink, 400, 250, 700, 250, -20);
    if (c.levelBeyond) {
      FillImageRect(ink, c.crackX, 200, 200, 60, 0);
      FillImageRect(ink, c.crackX, 229, 150, 4, 1);
    }
    FillImageRect(ink, c.crackX, 200, c.crack, 60, 0);
    const CLocArcs& arcs = page.Find();
    ASSERT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (c.count == 0) continue;
    EXPECT_EQ(arcs.Arcs()[0]->kind, kArcTie);
    EXPECT_NEAR(arcs.Arcs()[0]->leftEnd.x, 400, 4);
    EXPECT_NEAR(arcs.Arcs()[0]->rightEnd.x, 700, 4);
  }
}

// A long shallow slur from column 200 to 1000 (its ends 20 rows from its
// crest), cut right across every 40 columns by cracks `crack` pixels wide,
// as wear breaks a thin line into dashes: traced from its crest, its arms
// stop at the first cracks either side, as flat as a line. Carried across
// the cracks, it is one arc with its own ends. A break wider than half a
// notehead (12 pixels) is no crack; a straight stroke cracked so (a wedge's
// leg) rises on one side only and stays no arc.
TEST(ArcTracing, AShallowSlurWornIntoDashesIsOneArc) {
  struct Case {
    const char* name;
    int yl, yr, bulge, crack;
    bool straight;
    size_t count;
  };
  const Case cases[] = {
      {"over the stave, cracks of 5 pixels", 250, 250, -20, 5, false, 1},
      {"over the stave, cracks of 4 pixels", 250, 250, -20, 4, false, 1},
      {"under the stave, cracks of 5 pixels", 430, 430, 20, 5, false, 1},
      {"ends a cut size apart", 250, 238, -22, 5, false, 1},
      {"breaks of 16 pixels", 250, 250, -20, 16, false, 0},
      {"a straight stroke", 230, 260, 0, 5, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    TImage* ink = page.ink.get();
    if (c.straight)
      DrawStroke(ink, 200, c.yl, 1000, c.yr);
    else
      DrawCurve(ink, 200, c.yl, 1000, c.yr, c.bulge, 3);
    for (int x = 230; x < 1000; x += 40) FillImageRect(ink, x, 200, c.crack, 260, 0);
    const CLocArcs& arcs = page.Find();
    ASSERT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (c.count == 0) continue;
    const CArcheInfo& arc = *arcs.Arcs()[0];
    EXPECT_EQ(arc.bulgeDown, c.bulge > 0);
    EXPECT_NEAR(arc.leftEnd.x, 200, 6);
    EXPECT_NEAR(arc.rightEnd.x, 1000, 6);
    EXPECT_NEAR(arc.leftEnd.y, c.yl, 3);
    EXPECT_NEAR(arc.rightEnd.y, c.yr, 3);
  }
}

// A crest five rows thick (rows 246 to 250) cracked at column 640, level
// on to a second crack at 690, beyond which the arm falls: the arm traced
// from the crest's top edge at 560 ends on the line's lowest row at the
// crack. Measured from that top edge, the line's thickness would pass for a
// fall of four rows, and the level stretch beyond the crack for a flatter
// stroke than the arm: the arm is carried on to where the line falls to.
// An arm that really falls to the crack (from row 236) ends there when
// the line beyond runs level.
TEST(ArcTracing, AnArmIsCarriedAcrossCracksByItsFallNotItsThickness) {
  struct Case {
    const char* name;
    bool falling;
    int endX;
  };
  const Case cases[] = {
      {"a level crest", false, 800},
      {"an arm falling to the crack", true, 639},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    TImage* ink = page.ink.get();
    if (c.falling)
      DrawStroke(ink, 500, 236, 639, 248, 5);
    else
      FillImageRect(ink, 500, 246, 140, 5, 1);
    FillImageRect(ink, 646, 246, 45, 5, 1);
    DrawStroke(ink, 696, 249, 800, 270, 3);
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    const int top = c.falling ? 241 : 246;
    const CPoint end = arcs.ArmBeyondCracks({560, top}, {639, 250}, 1, 1, {500, top, 561, true});
    EXPECT_NEAR(end.x, c.endX, 2);
  }
}

// An arm over the stave (top line at row 301) ending at (639, 290) by a
// crack; beyond it a thin stroke starts corner to corner with the end and
// falls to row `to` at column `toX`, as the outline of an open head beside
// the end does. Carried along it, the arm would end on the staff line: a
// piece beyond a crack no wider than a head (25 pixels) and a half ends
// between the staves' lines. An arm falling a long way to a note on the
// line goes on to it.
TEST(ArcTracing, APieceBeyondACrackEndsBetweenTheStaves) {
  struct Case {
    const char* name;
    int toX, to;
    bool carried;
  };
  const Case cases[] = {
      {"a stroke falling onto the top line", 660, 301, false},
      {"a stroke ending over the top line", 660, 295, true},
      {"a long arm falling onto the top line", 760, 301, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    TImage* ink = page.ink.get();
    FillImageRect(ink, 560, 287, 80, 4, 1);
    DrawStroke(ink, 640, 291, c.toX, c.to, 2);
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    const CPoint end = arcs.ArmBeyondCracks({560, 287}, {639, 290}, 1, 1, {540, 287, 561, true});
    if (c.carried)
      EXPECT_GE(end.x, c.toX - 2);
    else
      EXPECT_EQ(end.x, 639);
  }
}

// A long shallow slur over the stave from column 200 to 1000, its crest
// `bulge` rows over its ends and five rows thick, as wear thickens a line,
// cracked every 40 columns. Wear notches the line's lowest row beside each
// crack (`notch` columns): an arm traced from the rows above a notch turns
// back onto the notched row, or runs out on it, and the line goes on along
// those rows to the crack; a row's step either way is no flatter stroke.
// The slur is one arc. A straight stroke as thick and as cracked (a
// wedge's leg) still rises on one side only.
TEST(ArcTracing, AThickShallowSlurWornIntoDashesIsOneArc) {
  enum Shape { kCurve, kStroke };
  struct Case {
    const char* name;
    Shape shape;
    int bulge, notch;
    size_t count;
  };
  const Case cases[] = {
      {"cracks of 5 pixels", kCurve, -20, 0, 1},
      {"the lower row notched beside the cracks", kCurve, -20, 4, 1},
      {"the lower row notched over 2 columns", kCurve, -20, 2, 1},
      {"a flatter slur notched so", kCurve, -14, 4, 1},
      {"a straight stroke", kStroke, 0, 0, 0},
      {"a straight stroke notched beside the cracks", kStroke, 0, 4, 0},
  };
  constexpr int kLeft = 200, kRight = 1000, kEndsY = 250;
  constexpr double kThick = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The line's lowest row at column x, as the two drawings lay it.
    const auto lowestRow = [&](int x) {
      if (c.shape == kStroke) return 230 + 30 * (x - kLeft) / (kRight - kLeft) - 5 / 2 + 4;
      const auto yAt = [&](double at) {
        const double u = (at - kLeft) / (kRight - kLeft);
        return kEndsY + 4.0 * c.bulge * u * (1 - u);
      };
      const double u = static_cast<double>(x - kLeft) / (kRight - kLeft);
      const double t = 1.5 + (kThick - 1.5) * 4 * u * (1 - u);
      return static_cast<int>(std::lround(std::max(yAt(x), yAt(x + 1)) + t / 2)) - 1;
    };
    TArcPage page;
    TImage* ink = page.ink.get();
    if (c.shape == kStroke)
      DrawStroke(ink, kLeft, 230, kRight, 260, 5);
    else
      DrawCurve(ink, kLeft, kEndsY, kRight, kEndsY, c.bulge, kThick);
    for (int x = 230; x < kRight; x += 40) {
      if (c.notch > 0) FillImageRect(ink, x - c.notch, lowestRow(x - 1), c.notch, 1, 0);
      FillImageRect(ink, x, 200, 5, 260, 0);
    }
    const CLocArcs& arcs = page.Find();
    ASSERT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (c.count == 0) continue;
    const CArcheInfo& arc = *arcs.Arcs()[0];
    EXPECT_FALSE(arc.bulgeDown);
    EXPECT_NEAR(arc.leftEnd.x, kLeft, 6);
    EXPECT_NEAR(arc.rightEnd.x, kRight, 6);
  }
}

// A flat line four rows thick from column 300 to 900 with a stroke rising
// from its end, as a line ending in a hook: whole, its one arm rises too
// gently for an arc. Wear cracks it across at column 700 and notches its
// top row left of the crack: traced from the run right of the crack, the
// top row's stub beyond the crack is a flat left arm, short enough to pass.
// The arm goes on along the line's other rows past the notch, and with its
// real end it is a flat arm the length of the line: no arc either way.
TEST(ArcTracing, ALineWornIntoAStubOfAnArmIsNoArc) {
  struct Case {
    const char* name;
    bool cracked, notched;
  };
  const Case cases[] = {
      {"whole", false, false},
      {"cracked across", true, false},
      {"cracked, the top row notched beside the crack", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page(true);
    TImage* ink = page.ink.get();
    FillImageRect(ink, 300, 470, 600, 4, 1);
    DrawStroke(ink, 900, 471, 980, 441, 4);
    if (c.cracked) FillImageRect(ink, 700, 470, 2, 4, 0);
    if (c.notched) FillImageRect(ink, 670, 470, 20, 1, 0);
    const CLocArcs& arcs = page.Find();
    EXPECT_TRUE(arcs.Arcs().empty()) << Describe(arcs);
  }
}

// A gently sloping slur between the staves, falling from (812, 485) to
// (300, 500) and rising more steeply to (1000, rightY), flattens over the
// stretch from 780 to 812, between two cracks: the run there is a middle
// both ways. The trace from its top follows the line down to the left, the
// one from its bottom up to the right, each with a stub of an arm towards
// the other; carried across the cracks, both are the whole curve, as two
// opposite curves closing a loop would be. One arc stays. Two ties opening
// towards each other, their crests `apart` rows apart, are two arcs: their
// middles do not meet.
TEST(ArcTracing, OppositeTracesOfOneSlantedLineAreOneArc) {
  struct Case {
    const char* name;
    int rightY, crackR, apart;
    size_t count;
  };
  const Case cases[] = {
      {"a slanted line flattening between cracks", 455, 0, 0, 1},
      {"the same, its right crack 2 pixels wide", 455, 2, 0, 1},
      {"the same, rising less to the right", 465, 0, 0, 1},
      {"ties with their crests 40 rows apart", 0, 0, 40, 2},
      {"ties with their crests 12 rows apart", 0, 0, 12, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page(true);
    TImage* ink = page.ink.get();
    if (c.apart > 0) {
      DrawCurve(ink, 400, 425, 600, 425, 20);
      DrawCurve(ink, 400, 465 + c.apart, 600, 465 + c.apart, -20);
    } else {
      DrawStroke(ink, 300, 500, 780, 485);
      DrawStroke(ink, 780, 485, 812, 485);
      DrawStroke(ink, 812, 485, 1000, c.rightY);
      FillImageRect(ink, 779, 400, 1, 100, 0);
      if (c.crackR > 0) FillImageRect(ink, 812, 400, c.crackR, 100, 0);
    }
    const CLocArcs& arcs = page.Find();
    ASSERT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (c.apart > 0) continue;
    EXPECT_NEAR(arcs.Arcs()[0]->leftEnd.x, 300, 6);
    EXPECT_NEAR(arcs.Arcs()[0]->rightEnd.x, 1000, 6);
  }
}

// A short tie 70 columns wide drawn close to a staff line (lines at rows
// 300-302 to 380-382, cut size 10), its tips on row `y`: its curve rises
// only 4 rows above its lowest thin row, less than 0.6 cut sizes, its tips
// running into the line's rows, where they end hidden. Touching the line,
// it is a tie, under the bottom line as over the top one or under a line
// inside the stave; one row clear of the line its rise is its own and too
// small. A flat stroke lying along the line has no rise but the line's, and
// a stroke stepping down onto a line inside the stave ends in a long run
// lying along the line, no tip going into it: no arc. On a turned page the
// line may be a row thinner but for a stretch of a stepped row over the
// tip, merged with a head beside it: the tip still ends in the line, that
// stretch one of its rows, and no arm comes out onto the head.
TEST(ArcTracing, AShortTieWhoseTipsMergeWithAStaffLine) {
  enum class Shape { kTie, kStroke, kSteps, kTurned };
  struct Case {
    const char* name;
    Shape shape;
    int y, bulge, thick;
    size_t count;
  };
  const Case cases[] = {
      {"under the bottom line", Shape::kTie, 384, 3, 4, 1},
      {"over the top line", Shape::kTie, 299, -3, 4, 1},
      {"under a line inside the stave", Shape::kTie, 344, 3, 4, 1},
      {"one row clear of the bottom line", Shape::kTie, 385, 3, 4, 0},
      {"a flat stroke along the bottom line", Shape::kStroke, 384, 0, 3, 0},
      {"a thick flat stroke along the bottom line", Shape::kStroke, 385, 0, 5, 0},
      {"a stroke stepping down onto a line and along it", Shape::kSteps, 319, 0, 0, 0},
      {"under a turned bottom line, beside a head", Shape::kTurned, 384, 3, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    if (c.shape == Shape::kTie || c.shape == Shape::kTurned)
      DrawCurve(page.ink.get(), 400, c.y, 470, c.y, c.bulge, c.thick);
    if (c.shape == Shape::kTurned) {
      // The line's first row steps away but for 40 columns over the left
      // tip, where a head sits on it.
      FillImageRect(page.ink.get(), 100, 380, 1000, 2, 0);
      page.Box(360, 381, 420, 382);
      page.Box(356, 367, 382, 381);
    }
    if (c.shape == Shape::kStroke) DrawStroke(page.ink.get(), 400, c.y, 470, c.y, c.thick);
    if (c.shape == Shape::kSteps) {
      // Four rows down to the line from a run of 60 columns, the last row
      // running on along the line for 200.
      constexpr int kStart[] = {440, 420, 380, 300}, kEnd[] = {500, 505, 508, 510};
      for (int i = 0; i < 4; ++i) page.Box(kStart[i], c.y - 3 + i, kEnd[i], c.y - 2 + i);
    }
    const CLocArcs& arcs = page.Find();
    EXPECT_EQ(arcs.Arcs().size(), c.count) << Describe(arcs);
    if (arcs.Arcs().size() != c.count || c.count == 0) continue;
    const CArcheInfo& tie = *arcs.Arcs()[0];
    EXPECT_EQ(tie.kind, kArcTie);
    EXPECT_EQ(tie.bulgeDown, c.bulge > 0);
    EXPECT_NEAR(tie.leftEnd.x, 400, 4);
    EXPECT_NEAR(tie.rightEnd.x, 470, 4);
  }
}

// A wedge of two legs `thick` rows thick from the apex to the open end;
// the lower leg may stop short at `lowerEndX`.
void DrawWedge(TImage* ink, int apexX, int openX, int centreY, int opening, int lowerEndX,
               int thick = 3) {
  DrawStroke(ink, apexX, centreY, openX, centreY - opening / 2, thick);
  DrawStroke(ink, apexX, centreY, lowerEndX,
             centreY + opening * (lowerEndX - apexX) / (openX - apexX) / 2, thick);
}

TEST(Hairpins, WedgesByShapeAndPlace) {
  struct Case {
    const char* name;
    int apexX, openX, centreY, opening;
    bool twoStaves;
    int count;
    int32_t kind;
    int stave;
  };
  const Case cases[] = {
      {"crescendo above the stave", 400, 600, 240, 30, false, 1, kArcCrescendo, 0},
      {"decrescendo above the stave", 600, 400, 240, 30, false, 1, kArcDecrescendo, 0},
      {"opening below 0.6 line weights", 400, 600, 240, 6, false, 0, 0, 0},
      {"opening of 0.8 line weights", 400, 600, 240, 12, false, 1, kArcCrescendo, 0},
      {"touching the stave", 400, 600, 285, 30, false, 0, 0, 0},
      {"between staves, nearer the upper", 400, 600, 470, 30, true, 1, kArcCrescendo, 0},
      {"between staves, nearer the lower", 400, 600, 560, 30, true, 1, kArcCrescendo, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page(c.twoStaves);
    DrawWedge(page.ink.get(), c.apexX, c.openX, c.centreY, c.opening, c.openX);
    CLocArcs& arcs = page.Find();
    ASSERT_EQ(static_cast<int>(arcs.Arcs().size()), c.count) << Describe(arcs);
    if (c.count == 0) continue;
    const CArcheInfo& wedge = *arcs.Arcs()[0];
    EXPECT_EQ(wedge.kind, c.kind);
    EXPECT_EQ(wedge.stave, c.stave);
    EXPECT_NEAR(wedge.middle.left, std::min(c.apexX, c.openX), 3);
    EXPECT_NEAR(wedge.middle.right, std::max(c.apexX, c.openX), 3);
    EXPECT_NEAR(wedge.middle.Height(), c.opening, 4);
  }
}

// The first candidate run of a drawn page between two columns: the
// topmost run longer than a notehead.
TArcSegment TopCandidate(const CRunImage& image, int left, int right, int noteheadWidth) {
  for (int y = 0; y < image.Height(); ++y)
    for (int x = left; x < right;) {
      int s = x, e = 0;
      if (!image.GetRowRunAt(&s, &e, y) && e - s > noteheadWidth) return {s, y, e, true};
      x = std::max(e, x + 1);
    }
  return {};
}

TEST(Hairpins, LegsOfUnequalLengthAreNoWedge) {
  for (const int lowerEndX : {600, 560, 480}) {
    SCOPED_TRACE(lowerEndX);
    TArcPage page;
    DrawWedge(page.ink.get(), 400, 600, 240, 30, lowerEndX);
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    const TArcSegment top = TopCandidate(page.engine->RunImage(), 300, 700, arcs.NoteheadWidth());
    // Legs of 200 and 160 pixels differ by less than 40 % of the shorter;
    // 200 and 80 by more.
    EXPECT_EQ(arcs.FindCrescendo(top), lowerEndX != 480);
  }
}

// Legs one row thick, as a hairpin is drawn at 200 dpi or worn thin,
// step from row to row corner to corner; wear cracks them across. The
// followers go on where the next row's run starts (or ends) beyond the
// run's end by less than a fifth of a notehead (5 pixels here); a wider
// crack ends the leg, and the wedge's own rules still refuse what they
// refuse.
TEST(Hairpins, LegsOneRowThickAreFollowedAcrossNarrowCracks) {
  struct Case {
    const char* name;
    int apexX, openX, centreY, opening, lowerEndX;
    int crackWidth;  // across both legs, from column 498
    int32_t kind;    // 0: the top run is no wedge
    int right;       // the found wedge's right edge
  };
  const Case cases[] = {
      {"crescendo", 300, 700, 240, 24, 700, 0, kArcCrescendo, 700},
      {"decrescendo", 700, 300, 240, 24, 300, 0, kArcDecrescendo, 700},
      {"crescendo cracked 4 pixels wide", 300, 700, 240, 24, 700, 4, kArcCrescendo, 700},
      {"decrescendo cracked 4 pixels wide", 700, 300, 240, 24, 300, 4, kArcDecrescendo, 700},
      {"a crack of 5 pixels ends the legs", 300, 700, 240, 24, 700, 5, kArcCrescendo, 498},
      {"lower leg 40 % short", 300, 700, 240, 24, 540, 0, 0, 0},
      {"opening below 0.6 line weights", 300, 700, 240, 8, 700, 0, 0, 0},
      {"touching the stave", 300, 700, 290, 24, 700, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawWedge(page.ink.get(), c.apexX, c.openX, c.centreY, c.opening, c.lowerEndX, 1);
    if (c.crackWidth > 0) FillImageRect(page.ink.get(), 498, 200, c.crackWidth, 95, 0);
    if (c.kind == 0) {
      CLocArcs& arcs = page.Prepare();
      ASSERT_TRUE(arcs.SelectStave(page.table, 0));
      const TArcSegment top = TopCandidate(page.engine->RunImage(), 200, 800, arcs.NoteheadWidth());
      EXPECT_FALSE(arcs.FindCrescendo(top));
      continue;
    }
    CLocArcs& arcs = page.Find();
    ASSERT_EQ(arcs.Arcs().size(), 1u) << Describe(arcs);
    const CArcheInfo& wedge = *arcs.Arcs()[0];
    EXPECT_EQ(wedge.kind, c.kind);
    EXPECT_NEAR(wedge.middle.left, 300, 3);
    EXPECT_NEAR(wedge.middle.right, c.right, 3);
  }
}

// On a page turned and levelled again the stave's lines may sit a row or
// two below their ink. A stroke coming down onto the top line, followed
// along the line to a crack, then looks like a crescendo whose lower leg
// is the line, with a box that seems to clear the stave.
TEST(Hairpins, ALegAlongAStaffLineIsNoWedge) {
  for (const bool onLine : {true, false}) {
    SCOPED_TRACE(onLine ? "leg along the top line" : "wedge above the stave");
    TArcPage page;
    TStaveRecord& record = page.table.records[0];
    record.lineGap = 19;
    for (int s = 0; s < 3; ++s)
      for (int line = 0; line < 5; ++line) ++record.samples[s].y[line];
    if (onLine) {
      TImage* ink = page.ink.get();
      DrawStroke(ink, 780, 289, 440, 300, 2);
      FillImageRect(ink, 380, 302, 440, 1, 0);  // the line two rows thick there
      FillImageRect(ink, 400, 299, 7, 4, 0);    // cracks ending the legs
      FillImageRect(ink, 790, 299, 7, 4, 0);
    } else {
      DrawWedge(page.ink.get(), 400, 700, 240, 30, 700);
    }
    CLocArcs& arcs = page.Find();
    const auto wedges = std::count_if(arcs.Arcs().begin(), arcs.Arcs().end(),
                                      [](const auto& a) { return a->IsHairpin(); });
    EXPECT_EQ(wedges, onLine ? 0 : 1) << Describe(arcs);
  }
}

TEST(Hairpins, ADecrescendoFoundTwiceIsKeptOnce) {
  TArcPage page;
  DrawWedge(page.ink.get(), 600, 400, 240, 30, 400);
  CLocArcs& arcs = page.Prepare();
  ASSERT_TRUE(arcs.SelectStave(page.table, 0));
  const TArcSegment top = TopCandidate(page.engine->RunImage(), 300, 700, arcs.NoteheadWidth());
  EXPECT_TRUE(arcs.FindDecrescendo(top));
  EXPECT_TRUE(arcs.FindDecrescendo(top));
  EXPECT_EQ(arcs.Arcs().size(), 1u);
}

// The export on a builder holding the page's stave as one bar.
struct TArcExport {
  TArcPage page;
  test::BuilderFixture f;
  TArcExport() { f.Build({page.stave}); }
  // A quarter note whose head is centred at (x, y).
  CNoteChunk* Note(int x, int y) {
    EXPECT_NE(f.builder->AddChord(0, x + 12, 4, 0, false, nullptr), nullptr);
    const int code = 128 + (test::TNoteTestPage::LineY(4) - y) * 2 / test::TNoteTestPage::kGap;
    return f.builder->AddNote(code, 0, 0, {x - 11, y - 9, x + 11, y + 9});
  }
  int Placed(const CLocArcs& arcs, int32_t kind) const {
    int n = 0;
    for (const auto& arc : arcs.Arcs()) n += arc->placed && arc->kind == kind;
    return n;
  }
};

TEST(ArcExport, TiesBetweenHeadsElseSlurs) {
  for (const bool heads : {true, false}) {
    SCOPED_TRACE(heads ? "heads at the ends" : "no heads");
    TArcExport e;
    CNoteChunk* first = nullptr;
    if (heads) {
      ASSERT_TRUE(e.f.builder->SeekStaffByIndex(0, 0));
      first = e.Note(300, 281);
      ASSERT_NE(e.Note(500, 281), nullptr);
    }
    DrawCurve(e.page.ink.get(), 310, 268, 490, 268, -15);
    CLocArcs& arcs = e.page.Find();
    ASSERT_EQ(arcs.Arcs().size(), 1u) << Describe(arcs);
    EXPECT_EQ(arcs.Arcs()[0]->kind, kArcTie);
    arcs.Export(*e.f.builder, 0);
    EXPECT_EQ(e.Placed(arcs, kArcTie), heads ? 1 : 0);
    EXPECT_EQ(e.Placed(arcs, kArcSlur), heads ? 0 : 1);
    if (first) EXPECT_NE(first->GetTieOut(), nullptr);
  }
}

TEST(ArcExport, AnArcBetweenTwoTiesIsNoSlur) {
  // Ties over two pairs of heads, and a third curve between them.
  TArcExport e;
  ASSERT_TRUE(e.f.builder->SeekStaffByIndex(0, 0));
  for (const int y : {192, 272})
    for (const int x : {400, 600}) ASSERT_NE(e.Note(x, y), nullptr);
  for (const int y : {180, 220, 260}) DrawCurve(e.page.ink.get(), 410, y, 590, y, -15);
  CLocArcs& arcs = e.page.Find();
  ASSERT_EQ(arcs.Arcs().size(), 3u) << Describe(arcs);
  arcs.Export(*e.f.builder, 0);
  for (const auto& arc : arcs.Arcs()) {
    const bool enclosed = arc->leftEnd.y > 200 && arc->leftEnd.y < 240;
    EXPECT_EQ(arc->placed, !enclosed) << arc->leftEnd.y;
    if (!enclosed) EXPECT_EQ(arc->kind, kArcTie) << arc->leftEnd.y;
  }
}

TEST(ArcExport, AWedgeFoundTwiceIsWrittenOnce) {
  TArcExport e;
  DrawWedge(e.page.ink.get(), 400, 600, 240, 30, 600);
  CLocArcs& arcs = e.page.Prepare();
  ASSERT_TRUE(arcs.SelectStave(e.page.table, 0));
  const TArcSegment top = TopCandidate(e.page.engine->RunImage(), 300, 700, arcs.NoteheadWidth());
  ASSERT_TRUE(arcs.FindCrescendo(top));
  ASSERT_TRUE(arcs.FindCrescendo(top));
  ASSERT_EQ(arcs.Arcs().size(), 2u);
  arcs.Export(*e.f.builder, 0);
  EXPECT_EQ(e.Placed(arcs, kArcCrescendo), 1);
}

// A volta bracket: a 3-row line at row y with hooks of the given lengths
// hanging from its ends (0: none).
void DrawEnding(TImage* ink, int left, int right, int y, int startHook, int endHook) {
  FillImageRect(ink, left, y, right - left, 3, 1);
  if (startHook) FillImageRect(ink, left, y, 3, startHook, 1);
  if (endHook) FillImageRect(ink, right - 3, y, 3, endHook, 1);
}

void SetOption(TArcPage& page, int32_t id, bool on) {
  TRecogOptions options = page.engine->RecognitionOptions();
  options.Set(id, on ? 1 : 0);
  page.engine->SetRecognitionOptions(options);
}

TEST(VoltaEndings, BracketsByShapeAndPlace) {
  struct Case {
    const char* name;
    int left, right, y, startHook, endHook;
    bool twoStaves, option;
    int count, stave;
    bool start, end;
  };
  // Line gap 20: hooks of 30 pixels count; the stave's top line is row 301.
  const Case cases[] = {
      {"both hooks", 300, 700, 240, 40, 40, false, true, 1, 0, true, true},
      {"a start hook only", 300, 700, 240, 40, 0, false, true, 1, 0, true, false},
      {"an end hook only", 300, 700, 240, 0, 40, false, true, 1, 0, false, true},
      {"hooks shorter than 1.5 line gaps", 300, 700, 240, 25, 25, false, true, 0, 0, false, false},
      {"option off", 300, 700, 240, 40, 40, false, false, 0, 0, false, false},
      {"line shorter than five noteheads", 300, 420, 240, 40, 40, false, true, 0, 0, false, false},
      {"within a line gap of the stave", 300, 700, 282, 12, 12, false, true, 0, 0, false, false},
      {"below the last stave", 300, 700, 430, 40, 40, false, true, 0, 0, false, false},
      {"below a stave, above the next", 300, 700, 520, 40, 40, true, true, 1, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page(c.twoStaves);
    SetOption(page, opt::kRecogEndings, c.option);
    DrawEnding(page.ink.get(), c.left, c.right, c.y, c.startHook, c.endHook);
    CLocArcs& arcs = page.Find();
    ASSERT_EQ(static_cast<int>(arcs.Endings().size()), c.count);
    EXPECT_TRUE(arcs.Arcs().empty()) << Describe(arcs);
    if (c.count == 0) continue;
    const CEnding& ending = *arcs.Endings()[0];
    EXPECT_EQ(ending.stave, c.stave);
    EXPECT_EQ(ending.startHook, c.start);
    EXPECT_EQ(ending.endHook, c.end);
    EXPECT_NEAR(ending.rect.left, c.left, 1);
    EXPECT_NEAR(ending.rect.right, c.right, 1);
  }
}

// Brackets as wear and a turned page leave them, over columns 300 to 700
// with 40-row hooks (line gap 20): the hooks hang from the line where it
// runs at each end, and a crack the line is followed across is no place
// where the line is missing.
TEST(VoltaEndings, WornBracketsKeepTheirHooks) {
  enum class Wear {
    kOneRow,
    kCrackByStart,
    kCrackByEnd,
    kEndRaised,
    kHookStepsAside,
    kShortHooksOneRow,
    kWideCrack,
    kHookLeans
  };
  struct Case {
    const char* name;
    Wear wear;
    int count;
    bool start, end;
  };
  const Case cases[] = {
      {"a line one row thick", Wear::kOneRow, 1, true, true},
      {"a crack of 2 columns beside the start hook", Wear::kCrackByStart, 1, true, true},
      {"a crack of 3 columns beside the end hook", Wear::kCrackByEnd, 1, true, true},
      {"the line's last 20 columns a row higher", Wear::kEndRaised, 1, true, true},
      {"a start hook stepping a column aside twice", Wear::kHookStepsAside, 1, true, true},
      {"a one-row line with short hooks", Wear::kShortHooksOneRow, 0, false, false},
      {"a crack wider than the line is followed across", Wear::kWideCrack, 1, false, true},
      {"a start stroke leaning a column every 5 rows", Wear::kHookLeans, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    SetOption(page, opt::kRecogEndings, true);
    TImage* ink = page.ink.get();
    const bool oneRow = c.wear == Wear::kOneRow || c.wear == Wear::kShortHooksOneRow;
    const int hook = c.wear == Wear::kShortHooksOneRow ? 20 : 40;
    FillImageRect(ink, 300, 240, 400, oneRow ? 1 : 2, 1);
    // A start hook two columns wide, in pieces each a column right of the
    // one above.
    const auto steppedHook = [&](int pieceRows) {
      for (int row = 240, column = 300; row < 280; row += pieceRows, ++column)
        FillImageRect(ink, column, row, 2, std::min(pieceRows, 280 - row), 1);
    };
    if (c.wear == Wear::kHookStepsAside)
      steppedHook(14);
    else if (c.wear == Wear::kHookLeans)
      steppedHook(5);
    else
      FillImageRect(ink, 300, 240, 3, hook, 1);
    FillImageRect(ink, 697, 240, 3, hook, 1);
    if (c.wear == Wear::kCrackByStart) FillImageRect(ink, 306, 240, 2, 2, 0);
    if (c.wear == Wear::kCrackByEnd) FillImageRect(ink, 690, 240, 3, 2, 0);
    if (c.wear == Wear::kWideCrack) FillImageRect(ink, 306, 240, 4, 2, 0);
    if (c.wear == Wear::kEndRaised) {
      FillImageRect(ink, 680, 239, 20, 1, 1);
      FillImageRect(ink, 680, 241, 17, 1, 0);
    }
    const CLocArcs& arcs = page.Find();
    EXPECT_EQ(static_cast<int>(arcs.Endings().size()), c.count);
    if (arcs.Endings().size() != 1 || c.count != 1) continue;
    const CEnding& ending = *arcs.Endings()[0];
    EXPECT_EQ(ending.startHook, c.start);
    EXPECT_EQ(ending.endHook, c.end);
    EXPECT_NEAR(ending.rect.right, 700, 1);
  }
}

// A first ending closing and a second opening at one barline, their hooks
// 3 columns apart as our engraving draws them. The first line cracks, so
// that it is followed on along a row that runs into its end hook.
TEST(VoltaEndings, BracketsMeetingAtABarlineStayTwo) {
  for (const bool cracked : {false, true}) {
    SCOPED_TRACE(cracked);
    TArcPage page;
    SetOption(page, opt::kRecogEndings, true);
    TImage* ink = page.ink.get();
    for (const int left : {300, 503}) {
      const int right = left == 300 ? 500 : 700;
      FillImageRect(ink, left, 240, right - left, 2, 1);
      FillImageRect(ink, left, 240, 2, 40, 1);
      FillImageRect(ink, right - 2, 240, 2, 40, 1);
    }
    if (cracked) {
      FillImageRect(ink, 450, 240, 2, 2, 0);
      FillImageRect(ink, 480, 240, 2, 1, 0);
    }
    const CLocArcs& arcs = page.Find();
    ASSERT_EQ(arcs.Endings().size(), 2u);
    for (const auto& ending : arcs.Endings()) {
      EXPECT_TRUE(ending->startHook);
      EXPECT_TRUE(ending->endHook);
      EXPECT_LE(ending->rect.right - ending->rect.left, 200);
    }
  }
}

// Endings as our own engraving draws them: at each barline only a hook
// with a line two spaces (40 pixels) long leaving it. The stave has a
// barline at column 400 and one at 700. On a turned page that line steps
// a row every few columns, in runs shorter than a notehead: the ending
// search alone takes pieces that short.
TEST(VoltaEndings, AHookAloneCountsAtABarline) {
  struct Case {
    const char* name;
    int left, right;
    bool startHook, endHook;
    int count;
    bool turned = false;
  };
  const Case cases[] = {
      {"a start hook on a barline", 400, 440, true, false, 1},
      {"an end hook just before a barline", 655, 695, false, true, 1},
      {"a start hook between barlines", 520, 560, true, false, 0},
      {"a short line hooked at both ends on a barline", 400, 440, true, true, 0},
      {"an end hook at the stave's end, its barline lost", 1058, 1098, false, true, 1},
      {"an end hook a notehead short of the stave's end", 1035, 1075, false, true, 0},
      {"a start hook on a barline, the page turned", 400, 440, true, false, 1, true},
      {"a start hook between barlines, the page turned", 520, 560, true, false, 0, true},
      {"a hook under a piece no longer than a notehead", 400, 416, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    SetOption(page, opt::kRecogEndings, true);
    if (c.turned) {
      // Two rows thick, rising a row every 10 columns: runs of 20 pixels.
      for (int x = c.left; x < c.right; ++x)
        FillImageRect(page.ink.get(), x, 240 - (x - c.left) / 10, 1, 2, 1);
      FillImageRect(page.ink.get(), c.left, 240, 3, 40, 1);
    } else {
      DrawEnding(page.ink.get(), c.left, c.right, 240, c.startHook ? 40 : 0, c.endHook ? 40 : 0);
    }
    CLocArcs& arcs = page.Prepare();
    CLocMgrBarline& barlines = page.engine->PageLocalizer().Barlines();
    for (const int16_t x : {400, 700})
      barlines.AddBarline(0, {x, 301, static_cast<int16_t>(x + 3), 384}, 0);
    arcs.FindAll(page.table);
    ASSERT_EQ(static_cast<int>(arcs.Endings().size()), c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(arcs.Endings()[0]->startHook, c.startHook);
    EXPECT_EQ(arcs.Endings()[0]->endHook, c.endHook);
  }
}

TEST(VoltaEndings, ASlantedLineIsNoEnding) {
  for (const int rise : {6, 14}) {
    SCOPED_TRACE(rise);
    TArcPage page;
    SetOption(page, opt::kRecogEndings, true);
    DrawStroke(page.ink.get(), 300, 240, 700, 240 - rise);
    FillImageRect(page.ink.get(), 300, 240, 3, 40, 1);
    FillImageRect(page.ink.get(), 697, 240 - rise, 3, 40, 1);
    EXPECT_EQ(page.Find().Endings().size(), rise < 10 ? 1u : 0u);
  }
}

TEST(VoltaEndings, HooksMarkTheirBarlines) {
  for (const bool endHook : {true, false}) {
    SCOPED_TRACE(endHook);
    TArcExport e;
    SetOption(e.page, opt::kRecogEndings, true);
    ASSERT_TRUE(e.f.builder->SeekStaffByIndex(0, 0));
    ASSERT_NE(e.f.builder->InsertBarline(0, 400 - 100), nullptr);
    ASSERT_NE(e.f.builder->InsertBarline(0, 700 - 100), nullptr);
    DrawEnding(e.page.ink.get(), 405, 695, 240, 40, endHook ? 40 : 0);
    CLocArcs& arcs = e.page.Find();
    ASSERT_EQ(arcs.Endings().size(), 1u);
    arcs.Export(*e.f.builder, 0);
    CSystemManager& bars = *e.f.Part().GetSystemManager();
    ASSERT_GE(bars.GetSystemCount(), 3);
    EXPECT_EQ(bars.GetSystem(1)->GetBarline(true)->GetEndingMask(), 1);
    EXPECT_EQ(bars.GetSystem(1)->GetBarline(false)->EndsEnding(), endHook);
  }
}

// A digit 3 in a box `w` x `h` at (left, top): two stacked bowls open to
// the left, strokes 3 pixels thick. Without `middle` the bowls do not meet:
// only two strokes are left.
void DrawThree(TImage* ink, int left, int top, int w, int h, bool middle = true) {
  const double rx = w / 2.0, ry = h / 4.0, cx = left + rx;
  for (int bowl = 0; bowl < 2; ++bowl) {
    const double cy = top + ry + bowl * 2 * ry;
    for (int y = top; y < top + h; ++y)
      for (int x = left; x < left + w; ++x) {
        const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
        const double r = std::sqrt(u * u + v * v);
        const double inner = 1 - 3.0 / std::min(rx, ry);
        if (r > 1 || r < inner) continue;
        if (u < 0 && std::abs(v) < 0.6) continue;  // open to the left
        if (!middle && ((bowl == 0 && v > 0.6) || (bowl == 1 && v < -0.6))) continue;
        FillImageRect(ink, x, y, 1, 1, 1);
      }
  }
}

TEST(Tuplets, TheDigitThree) {
  struct Case {
    const char* name;
    int w, h;
    bool middle;
    bool three;
  };
  // Notehead width 25, line gap 20.
  const Case cases[] = {
      {"a 3", 18, 28, true, true},
      {"a 3 wider than two noteheads", 72, 40, true, false},
      {"a 3 narrower than half a notehead", 12, 28, true, false},
      {"two strokes only", 18, 28, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    DrawThree(page.ink.get(), 500, 200, c.w, c.h, c.middle);
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    CRect box(490, 190, 500 + c.w + 10, 200 + c.h + 10);
    EXPECT_EQ(arcs.TestTupletNumber(box, -1, false, false), c.three);
  }
}

// The 3 our tuplet numbers are drawn with at 300 dpi (bold italic serif):
// its top stroke is two rows of hairline whose ends curve down, so its
// second row carries more ink than the first and the third.
constexpr const char* kSerifThree[] = {
    "......#######....", "....###########..", "....###....#####.", "....##......#####",
    "....##......#####", "...##.......#####", "............#####", "............#####",
    "...........#####.", "...........#####.", "........######...", "......######.....",
    "......#######....", ".........######..", "..........#####..", "...........#####.",
    "...........#####.", "...........#####.", "##.........#####.", "##.........####..",
    "##........#####..", "##.......#####...", "#####..######....", "###########......",
};

TEST(Tuplets, AHairlineTopIsAStrokeOfTheThreeALineOverItIsNot) {
  const struct {
    const char* name;
    bool lineOverTop;
    bool three;
  } cases[] = {
      {"the serif 3", false, true},
      // A thin line running through the box over the 3's second row.
      {"a line over its top", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    const int left = 500, top = 200;
    page.DrawArt(kSerifThree, std::size(kSerifThree), left, top);
    if (c.lineOverTop) FillImageRect(page.ink.get(), left - 10, top + 1, 40, 1, 1);
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    CRect box(left - 10, top - 10, left + 27, top + 34);
    EXPECT_EQ(arcs.TestTupletNumber(box, -1, false, false), c.three);
  }
}

// Another engraver's italic 3 from a page turned 1.5 degrees and levelled:
// its bottom curve and the ball ending it stand out as two peaks of row
// ink, the second one a fourth stroke's distance below the ball.
constexpr const char* kLevelledItalicThree[] = {
    ".......######...", ".....##########.", "....###.....####", "....###......###",
    "....####.....###", "....####.....###", ".....##.....####", "............####",
    "...........####.", "..........####..", "......######....", ".......######...",
    "..........####..", "...........###..", "..#........###..", "####.......###..",
    "####.......###..", "####......####..", "###.......####..", "###......####...",
    ".###...#####....", "..########......", ".....##.........",
};

TEST(Tuplets, TheBallOfALevelledThreeIsNoFourthStroke) {
  const struct {
    const char* name;
    bool lineUnder;
    bool three;
  } cases[] = {
      {"the levelled italic 3", false, true},
      // A line across the box under its last row: a stroke of its own.
      {"a line under it", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    const int left = 500, top = 200, rows = static_cast<int>(std::size(kLevelledItalicThree));
    page.DrawArt(kLevelledItalicThree, std::size(kLevelledItalicThree), left, top);
    if (c.lineUnder) FillImageRect(page.ink.get(), left, top + rows, 16, 3, 1);
    CLocArcs& arcs = page.Prepare();
    ASSERT_TRUE(arcs.SelectStave(page.table, 0));
    CRect box(left - 10, top - 10, left + 26, top + rows + 13);
    EXPECT_EQ(arcs.TestTupletNumber(box, -1, false, false), c.three);
  }
}

// A bracket above the notes (hooks pointing down) in two halves with a 3
// between them, at row y from `left` to `right`. A `whole` bracket is one
// line with the 3 under it, between the line and the notes.
void DrawBracket(TImage* ink, int left, int right, int y, bool number, bool rightHalf = true,
                 bool whole = false) {
  const int mid = (left + right) / 2;
  if (whole) {
    FillImageRect(ink, left, y, right - left, 3, 1);
    FillImageRect(ink, left, y, 3, 16, 1);
    FillImageRect(ink, right - 3, y, 3, 16, 1);
    if (number) DrawThree(ink, mid - 9, y + 5, 18, 26);
    return;
  }
  FillImageRect(ink, left, y, mid - 14 - left, 3, 1);
  FillImageRect(ink, left, y, 3, 16, 1);
  if (rightHalf) {
    FillImageRect(ink, mid + 14, y, right - mid - 14, 3, 1);
    FillImageRect(ink, right - 3, y, 3, 16, 1);
  }
  if (number) DrawThree(ink, mid - 9, y - 12, 18, 28);
}

TEST(Tuplets, BracketsAndTheTriplesOption) {
  struct Case {
    const char* name;
    bool option, number, rightHalf;
    int complete, incomplete;
    bool whole = false;
  };
  const Case cases[] = {
      {"a bracket in two halves around a 3", true, true, true, 1, 0},
      {"the triplets option off", false, true, true, 0, 0},
      {"no 3 between the halves", true, false, true, 0, 2},
      {"a half without its partner", true, true, false, 0, 1},
      {"one line with the 3 between it and the notes", true, true, true, 1, 0, true},
      {"one line without a 3", true, false, true, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    SetOption(page, opt::kRecogTriplets, c.option);
    DrawBracket(page.ink.get(), 400, 560, 240, c.number, c.rightHalf, c.whole);
    CLocArcs& arcs = page.Find();
    int complete = 0, incomplete = 0;
    for (const auto& t : arcs.Tuplets()) (t->IsComplete() ? complete : incomplete)++;
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(incomplete, c.incomplete);
    EXPECT_TRUE(arcs.Arcs().empty()) << Describe(arcs);
    for (const auto& t : arcs.Tuplets()) EXPECT_EQ(t->side, -1);
  }
}

TEST(Tuplets, AShortArcWithAThreeIsATupletNoSlur) {
  for (const bool option : {true, false}) {
    SCOPED_TRACE(option);
    TArcPage page;
    SetOption(page, opt::kRecogTriplets, option);
    DrawCurve(page.ink.get(), 420, 250, 580, 250, -24);
    DrawThree(page.ink.get(), 491, 236, 18, 26);
    CLocArcs& arcs = page.Find();
    EXPECT_EQ(arcs.Arcs().size(), option ? 0u : 1u) << Describe(arcs);
    ASSERT_EQ(arcs.Tuplets().size(), option ? 1u : 0u);
    if (option) EXPECT_TRUE(arcs.Tuplets()[0]->IsComplete());
  }
}

TEST(Tuplets, BeamsOverThreeStems) {
  struct Case {
    const char* name;
    int stems;
    bool triplets, implied, number;
    int count;
  };
  const Case cases[] = {
      {"three stems, implied", 3, true, true, false, 1},
      {"four stems, implied", 4, true, true, false, 0},
      {"three stems without a 3", 3, true, false, false, 0},
      {"three stems with a 3 under the beam", 3, true, false, true, 1},
      {"implied, the triplets option off", 3, false, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcPage page;
    SetOption(page, opt::kRecogTriplets, c.triplets);
    SetOption(page, opt::kRecogImpliedTriplets, c.implied);
    if (c.number) DrawThree(page.ink.get(), 461, 456, 18, 26);
    CLocArcs& arcs = page.Prepare();
    // A beam under the stems' lower ends, not drawn: the search reads only
    // its line and its stems.
    TLocBeamPiece line;
    line.present = 1;
    line.x0 = 400, line.y0 = 450, line.x1 = 540, line.y1 = 450;
    CLocMgrBeam& beams = page.engine->PageLocalizer().Beams();
    const int k = beams.NewBeam(line, 0, 0, 1);
    for (int stem = 1; stem < c.stems; ++stem) beams.Beam(k).AddStemRef(0, stem, 1);
    arcs.FindAll(page.table);
    ASSERT_EQ(static_cast<int>(arcs.Tuplets().size()), c.count);
    if (c.count) {
      EXPECT_TRUE(arcs.Tuplets()[0]->IsComplete());
      EXPECT_EQ(arcs.Tuplets()[0]->side, 1);
    }
  }
}

// The tuplets of the bar: how many, and how many chords the first covers.
std::pair<int, int> TupletsInBar(CPart& part) {
  int count = 0, covered = 0;
  for (const CLongChunkData* spanner :
       part.GetSystemManager()->GetSystem(0)->GetMeasure(0)->GetStaff()->GetSpanners())
    if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(spanner)) {
      if (count++ == 0) covered = static_cast<int>(tuplet->GetCovered().size());
    }
  return {count, covered};
}

TEST(Tuplets, OnlyCompleteTupletsAreExportedOverTheirChords) {
  struct Case {
    const char* name;
    bool option, rightHalf;
    int tuplets;
  };
  const Case cases[] = {
      {"a bracket in two halves around a 3", true, true, 1},
      {"a half without its partner", true, false, 0},
      {"the triplets option off", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArcExport e;
    SetOption(e.page, opt::kRecogTriplets, c.option);
    ASSERT_TRUE(e.f.builder->SeekStaffByIndex(0, 0));
    // A chord before the bracket, three under it, one after it.
    for (const int x : {250, 430, 480, 530, 700}) ASSERT_NE(e.Note(x, 341), nullptr);
    DrawBracket(e.page.ink.get(), 400, 560, 240, true, c.rightHalf);
    CLocArcs& arcs = e.page.Find();
    arcs.Export(*e.f.builder, 0);
    const auto [count, covered] = TupletsInBar(e.f.Part());
    EXPECT_EQ(count, c.tuplets);
    if (c.tuplets) EXPECT_EQ(covered, 3);
  }
}

// Inside a guitar chord frame, lines and curves are the frame's grid: no
// ending, no arc; an ending found before the frame was known is not
// written either.
TEST(VoltaEndings, NoneOnAGuitarFrame) {
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "on a frame" : "free");
    TArcPage page;
    SetOption(page, opt::kRecogEndings, true);
    DrawEnding(page.ink.get(), 300, 700, 240, 40, 40);
    DrawCurve(page.ink.get(), 800, 250, 960, 250, -20);
    CLocArcs& arcs = page.Prepare();
    if (frame) {
      page.engine->PageLocalizer().AddGuitarFrame(0, CRect(290, 230, 710, 285));
      page.engine->PageLocalizer().AddGuitarFrame(0, CRect(790, 220, 970, 260));
    }
    arcs.FindAll(page.table);
    EXPECT_EQ(arcs.Endings().size(), frame ? 0u : 1u);
    EXPECT_EQ(arcs.Arcs().size(), frame ? 0u : 1u) << Describe(arcs);
  }
  TArcExport e;
  SetOption(e.page, opt::kRecogEndings, true);
  ASSERT_TRUE(e.f.builder->SeekStaffByIndex(0, 0));
  ASSERT_NE(e.f.builder->InsertBarline(0, 400 - 100), nullptr);
  ASSERT_NE(e.f.builder->InsertBarline(0, 700 - 100), nullptr);
  DrawEnding(e.page.ink.get(), 405, 695, 240, 40, 40);
  CLocArcs& arcs = e.page.Find();
  ASSERT_EQ(arcs.Endings().size(), 1u);
  e.page.engine->PageLocalizer().AddGuitarFrame(0, CRect(395, 230, 705, 285));
  arcs.Export(*e.f.builder, 0);
  CSystemManager& bars = *e.f.Part().GetSystemManager();
  for (int bar = 0; bar < bars.GetSystemCount(); ++bar)
    for (const bool start : {true, false})
      if (const CBarlineChunk* barline = bars.GetSystem(bar)->GetBarline(start)) {
        EXPECT_EQ(barline->GetEndingMask(), 0) << bar;
        EXPECT_FALSE(barline->EndsEnding()) << bar;
      }
}

}  // namespace
}  // namespace nv
