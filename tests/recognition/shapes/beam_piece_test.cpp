// The beam line records: joining pieces, their line counts against the cut
// size, the line probe's refusals, a stem's end records and where its beam
// ends it, and the duration a stem takes from its beam lines.
#include <gtest/gtest.h>

#include "recognition/freesymbols/note_test_page.h"
#include "recognition/shapes/loc_stem.h"

namespace nv {
namespace {

using Page = test::TNoteTestPage;

TLocBeamPiece Piece(int x0, int y0, int x1, int y1, int thickness, double slope = 0) {
  TLocBeamPiece p;
  p.present = 1;
  p.x0 = x0, p.y0 = y0, p.x1 = x1, p.y1 = y1;
  p.thickness = thickness;
  p.lineCount = 1;
  p.slope = slope;
  return p;
}

TEST(BeamPiece, TryMergeJoinsOnlyPiecesThatContinueTheLine) {
  // A beam 10 thick along y = 200 from x 400 to 602, and again from 620 on
  // after a white gap; pieces beside it are tried with a reach of 13.
  Page page;
  page.Box(400, 200, 603, 210);
  page.Box(620, 200, 700, 210);
  page.Encode();
  CLocStemStore& store = page.engine->PageLocalizer().GetStave(0);
  const CRunImage& image = page.engine->RunImage();
  struct Case {
    const char* what;
    TLocBeamPiece piece;
    bool joins;
    int x0, x1;
  };
  const Case cases[] = {
      {"overlapping, same line", Piece(550, 200, 650, 200, 10), true, 400, 650},
      {"a short gap, mostly black", Piece(604, 200, 680, 200, 9), true, 400, 680},
      {"a white gap within reach", Piece(612, 200, 700, 200, 10), false, 400, 600},
      {"beyond the reach", Piece(614, 200, 700, 200, 10), false, 400, 600},
      {"less than half as thick", Piece(500, 200, 650, 200, 4), false, 400, 600},
      {"slopes 0.9 apart", Piece(500, 200, 520, 218, 10, 0.9), false, 400, 600},
      {"slopes 0.85 apart, far off the line", Piece(500, 200, 520, 217, 10, 0.85), false, 400, 600},
      {"parallel, one line below", Piece(500, 215, 650, 215, 10), false, 400, 600},
  };
  for (const Case& c : cases) {
    TLocBeamPiece beam = Piece(400, 200, 600, 200, 10);
    EXPECT_EQ(beam.TryMerge(c.piece, 13, store.Params(), image), c.joins) << c.what;
    EXPECT_EQ(beam.x0, c.x0) << c.what;
    EXPECT_EQ(beam.x1, c.x1) << c.what;
  }
}

TEST(BeamPiece, MergeOfTheTwoSidesOfAStem) {
  TLocBeamPiece left = Piece(300, 100, 250, 105, 8, -0.1);
  TLocBeamPiece right = Piece(303, 100, 380, 92, 6, -0.1);
  TLocBeamPiece merged;
  merged.Merge(left, right);
  EXPECT_EQ(merged.present, 1);
  EXPECT_EQ(merged.x0, 250);
  EXPECT_EQ(merged.y0, 105);
  EXPECT_EQ(merged.x1, 380);
  EXPECT_EQ(merged.thickness, 7);

  TLocBeamPiece steep = right;
  steep.slope = 0.8;  // 0.9 apart
  merged.Merge(left, steep);
  EXPECT_EQ(merged.present, 0);
  TLocBeamPiece alone;
  alone.Merge(left, TLocBeamPiece{});
  EXPECT_EQ(alone.x1, 250);
  EXPECT_EQ(alone.present, 1);
}

TEST(BeamPiece, RecountLinesAgainstTheCutSize) {
  Page page;
  CLocStemStore& store = page.Encode();
  const int cut = store.Params().GetCut();
  store.Params().SetCutSize(8);
  struct Case {
    int count, thickness;
    int expectedCount, expectedThickness;
  };
  const Case cases[] = {{2, 12, 3, 8}, {2, 8, 2, 8}, {3, 4, 2, 6}, {1, 20, 1, 20}};
  for (const Case& c : cases) {
    TLocBeamPiece piece = Piece(0, 0, 10, 0, c.thickness);
    piece.lineCount = c.count;
    piece.RecountLines(store.Params());
    EXPECT_EQ(piece.lineCount, c.expectedCount) << c.count << " x " << c.thickness;
    EXPECT_EQ(piece.thickness, c.expectedThickness) << c.count << " x " << c.thickness;
  }
  store.Params().SetCutSize(cut);
}

// A beam line must be at least 2/5 of a line gap thick, or 2/3 of the
// stave's cut size when that is less: beams drawn a little thinner than the
// cut size that thicker beams (or beams lying on a staff line) gave the
// stave still count.
TEST(BeamPiece, ALineCountsWhenThickEnoughForTheGapOrTheCutSize) {
  struct Case {
    const char* what;
    int rows, cut;
    bool found;
  };
  // A line gap of 20: 2/5 of it is 8.
  const Case cases[] = {
      {"7 rows, cut size 10", 7, 10, true},  {"7 rows, cut size 8", 7, 8, true},
      {"6 rows, cut size 10", 6, 10, false}, {"9 rows, cut size 14", 9, 14, true},
      {"7 rows, cut size 14", 7, 14, false},
  };
  for (const Case& c : cases) {
    Page page;
    page.Box(400, 200, 520, 200 + c.rows);
    CLocStemStore& store = page.Encode();
    store.Params().SetCutSize(c.cut);
    TLocBeamPiece piece;
    const bool found =
        piece.MeasureBeamPiece(400, 200, 500, 260, store.Params(), page.engine->RunImage());
    EXPECT_EQ(found, c.found) << c.what;
    if (found) {
      EXPECT_EQ(piece.thickness, c.rows) << c.what;
      EXPECT_EQ(piece.lineCount, 1) << c.what;
    }
  }
}

TEST(BeamPiece, FindBeamLineRefusesBandsTooSmall) {
  Page page;
  page.Box(400, 200, 500, 210);
  CLocStemStore& store = page.Encode();
  const CRunImage& image = page.engine->RunImage();
  struct Case {
    int y1, y2, x1, x2;
  };
  const Case cases[] = {
      {200, 203, 400, 450}, {203, 200, 400, 450}, {200, 220, 400, 403}, {200, 220, 450, 447}};
  for (const Case& c : cases) {
    int y1 = c.y1, y2 = c.y2, edge = -1;
    EXPECT_FALSE(FindBeamLine(y1, y2, edge, c.x1, c.x2, 0, store.Params(), image))
        << c.y1 << " " << c.x1;
    EXPECT_EQ(y1, c.y1);
    EXPECT_EQ(edge, -1);
  }
  // A line a band below the start is found with its near and far edges.
  int y1 = 190, y2 = 200, edge = 0;
  EXPECT_TRUE(FindBeamLine(y1, y2, edge, 420, 440, 0, store.Params(), image));
  EXPECT_NEAR(y1, 200, 3);
  EXPECT_NEAR(edge, 210, 3);
}

TEST(StemEnds, AttachBeamCountsTheSidesItReaches) {
  // Stem 3 wide at x 500; a beam line 9 thick (reach (3 x 9 + 1) / 2 = 14).
  struct Case {
    const char* what;
    int x0, x1, end;
    bool attached;
    int left, right;
  };
  const Case cases[] = {
      {"both sides", 400, 600, 0, true, 1, 1},
      {"ending at the stem's left edge", 486, 500, 0, true, 1, 0},
      {"starting at the right edge plus the reach", 503, 600, 1, true, 0, 1},
      {"short of the reach on both sides", 490, 510, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    CLocStem stem;
    stem.stemRect = CRect(500, 200, 503, 300);
    EXPECT_EQ(stem.AttachBeam(150, c.x0, c.x1, 9, 0, c.end), c.attached) << c.what;
    const TLocStemEnd& e = stem.end[static_cast<size_t>(c.end)];
    EXPECT_EQ(e.leftCount, c.left) << c.what;
    EXPECT_EQ(e.rightCount, c.right) << c.what;
    if (!c.attached) continue;
    // The stem reaches the beam: its top to the line, its bottom to the
    // line's far edge.
    if (c.end == 0)
      EXPECT_EQ(stem.stemRect.top, 150) << c.what;
    else
      EXPECT_EQ(stem.stemRect.bottom, 159) << c.what;
    EXPECT_EQ(e.step, c.end == 0 ? 9 : -9) << c.what;
  }
}

// A stem may be followed across the few white rows below its beam on to a
// staff line there. Its beam piece still starts on the beam's edge, and
// the stem ends at the beam, as one that ends there.
TEST(StemEnds, AStemBridgedOnToAStaffLineEndsAtItsBeam) {
  // A beam line 8 rows thick two rows above the staff line at rows 360-362.
  for (const int stemBottom : {358, 363}) {
    Page page;
    page.Box(400, 350, 600, 358);
    page.Stem(500, 250, stemBottom);
    CLocStemStore& store = page.Encode();
    CLocStem& stem = store.AddNew();
    stem.stemRect = stem.chordRect = CRect(500, 250, 503, stemBottom);
    ASSERT_TRUE(stem.MeasureStem(store.Params())) << stemBottom;
    const TLocBeamPiece& piece = stem.beamPiece[1];
    ASSERT_TRUE(piece.present) << stemBottom;
    EXPECT_EQ(piece.y1, piece.y0) << stemBottom;
    EXPECT_EQ(piece.y0 + piece.thickness, 358) << stemBottom;
    EXPECT_EQ(stem.stemRect.bottom, 358) << stemBottom;
  }
}

// On a turned page a thin stem may step a column aside beside its
// rectangle where it meets its beam: the white between the two lines
// beside the stroke is no end of the stroke, and the second line is
// counted on both sides.
TEST(StemEnds, TheSecondLineIsCountedBesideAStemSteppingAside) {
  Page page;
  page.Box(400, 420, 600, 428);
  page.Box(400, 433, 600, 441);
  page.Box(500, 250, 502, 400);
  page.Box(502, 400, 504, 441);
  CLocStemStore& store = page.Encode();
  CLocStem& stem = store.AddNew();
  stem.stemRect = stem.chordRect = CRect(500, 250, 502, 441);
  ASSERT_TRUE(stem.AttachBeam(433, 400, 600, 8, 0, 1));
  stem.MeasureEndBeams(1, store.Params());
  EXPECT_EQ(stem.end[1].leftCount, 2);
  EXPECT_EQ(stem.end[1].rightCount, 2);
  stem.blackHeads = 1;
  EXPECT_EQ(stem.DurationCode(1), 6);
}

// Below two beam lines at a stem's top, a third line is counted; a head
// of the chord standing beside the stem at the same place is not.
TEST(StemEnds, AHeadBesideTheStemIsNoFurtherLine) {
  for (const bool head : {false, true}) {
    Page page;
    page.Box(400, 420, 600, 428);
    page.Box(400, 433, 600, 441);
    if (head)
      page.FilledHead(490, 452);
    else
      page.Box(400, 446, 600, 454);
    page.Stem(500, 420, 560);
    CLocStemStore& store = page.Encode();
    CLocStem& stem = store.AddNew();
    stem.stemRect = stem.chordRect = CRect(500, 420, 503, 560);
    ASSERT_TRUE(stem.AttachBeam(420, 400, 600, 8, 0, 0));
    stem.MeasureEndBeams(0, store.Params());
    EXPECT_EQ(stem.end[0].leftCount, head ? 2 : 3) << head;
    EXPECT_EQ(stem.end[0].rightCount, head ? 2 : 3) << head;
  }
}

TEST(BeamPiece, NormalisedToTheTopEdgeLeftToRight) {
  struct Case {
    const char* what;
    TLocBeamPiece piece;
    int x0, y0, x1, y1, thickness;
  };
  const Case cases[] = {
      {"traced upward near the page top", Piece(10, 2, 40, 6, -4), 10, 0, 40, 2, 4},
      {"traced to the left", Piece(40, 20, 10, 26, 5), 10, 26, 40, 20, 5},
      {"traced up and to the left", Piece(40, 20, 10, 26, -6), 10, 20, 40, 14, 6},
  };
  for (const Case& c : cases) {
    TLocBeamPiece p = c.piece;
    p.Normalise();
    EXPECT_EQ(p.x0, c.x0) << c.what;
    EXPECT_EQ(p.y0, c.y0) << c.what;
    EXPECT_EQ(p.x1, c.x1) << c.what;
    EXPECT_EQ(p.y1, c.y1) << c.what;
    EXPECT_EQ(p.thickness, c.thickness) << c.what;
  }
}

TEST(StemEnds, DurationsFromBeamLinesOrFlagsStopAtTheShortest) {
  struct Case {
    int left, right, flags, code;
  };
  const Case cases[] = {{1, 0, 0, 5}, {2, 1, 0, 6}, {0, 3, 0, 7},
                        {0, 0, 2, 6}, {0, 0, 6, 9}, {4, 4, 0, 8}};
  for (const Case& c : cases) {
    CLocStem stem;
    stem.end[0].leftCount = c.left;
    stem.end[0].rightCount = c.right;
    stem.flagCount = c.flags;
    EXPECT_EQ(stem.DurationCode(0), c.code) << c.left << "/" << c.right << "/" << c.flags;
  }
}

}  // namespace
}  // namespace nv
