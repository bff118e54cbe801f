// The dynamic and pedal marks: their matchers on drawn shapes with chosen
// invariants, the dynamics classifier's choice among them, and the
// localiser's lookup of what they hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "model/part.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/measure_chunk.h"
#include "recognition/control/recog_engine.h"
#include "recognition/control/score_builder_test_support.h"
#include "recognition/control/stave_table.h"
#include "recognition/freesymbols/dynamics_classifier.h"
#include "recognition/freesymbols/localizer_test_page.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/freesymbols/symbol_prototypes.h"

namespace nv {
namespace {

using namespace recognition;
using M = ESymbolMark;

// A page with one level stave, lines 2 rows thick and 20 apart from y = 100
// (the bottom line at 180); marks are drawn below it.
struct TMarkPage : test::TLocalizerTestPage {
  // 800 by 500 has to hold what the tests lay out side by side. The worn flagged chord reaches
  // furthest right, to x = 779, and down to y = 369, so art added beyond those places needs a look
  // at this size first.
  TMarkPage() : TLocalizerTestPage(800, 500) {}
  // A letter p, 30 wide and `h` high: a stem 6 wide down the whole height,
  // a closed bowl over the upper part.
  void DrawP(int x, int top, int h) {
    // Multiplying before dividing keeps the bowl at 23/40 of the height in whole rows: 23 for a
    // letter 40 high, 34 for one 60 high (1380 / 40, rounded down). What is left, 17 or 26 rows,
    // is the stem's descender.
    const int bowl = h * 23 / 40;
    Fill(x, top, x + 6, top + h);
    Fill(x, top, x + 30, top + 5);
    Fill(x, top + bowl - 5, x + 30, top + bowl);
    // This side closes the bowl. For a letter 40 high it leaves a white counter 18 columns wide
    // and 13 rows high, between the stem at x + 6 and this stroke, above the bowl's lower edge.
    Fill(x + 24, top, x + 30, top + bowl);
  }
  // A letter m, 28 wide and `h` high: three stems 4 wide joined at the top.
  void DrawM(int x, int top, int h) {
    Fill(x, top, x + 28, top + 4);
    // Right and bottom edges given to Fill are exclusive, so stems at 0, 12 and 24 cover 4 columns
    // each, end at column 28 flush with the top bar, and leave two white gaps of 8 columns.
    for (int stem : {0, 12, 24}) Fill(x + stem, top, x + stem + 4, top + h);
  }
  // A Ped sign reduced to what its matcher reads: 60 x 40, a stem down the
  // left and a wide foot.
  void DrawPed(int x, int top) {
    // The stem spans all 40 rows and the foot the last 6, so the ink's bounding box is exactly the
    // 60 x 40 box the tests hand to the matcher.
    Fill(x, top, x + 6, top + 40);
    Fill(x, top + 34, x + 60, top + 40);
  }
};

// Builds the measure a matcher would be handed, without counting a pixel. Only the first invariant
// moves away from the prototype, so the distance the tests expect back from Match is simply the
// size of the shift: 45 gives 45, and -20 gives 20. The black count is independent of the image
// too and stays 0 unless a test sets it.
TSymbolMeasure MeasureOf(const CSymbol::TPrototype& p, int shift = 0, int black = 0) {
  TSymbolMeasure m;
  m.invariants = p;
  m.invariants[0] += shift;
  m.blackCount = black;
  return m;
}

// Each case changes one thing from an accepted shape, so a refusal points at one rule: the
// distance, the place on the stave, a full black row or too little ink. The boxes and measures are
// given by hand; the page supplies only the pixels and the stave the matcher looks at.
TEST(PedalMarks, MatchersTestSizePlaceAndProfile) {
  struct Case {
    const char* what;
    M mark;
    int top;       // where the shape is drawn (-1: nothing drawn)
    bool fullRow;  // a star with a row black across its box
    int shift;     // added to invariant 1
    int black;     // black count of the measure
    int expected;
  };
  // The expected value is the distance when the mark is accepted and -1 when it is refused. Ped is
  // accepted at 45 and refused at 46, which pins its limit, while the star is accepted at 35. At
  // top 40 the Ped ends at row 80, above the first stave line at 100. The star's 400 is the true
  // ink of its 20 x 20 block; 100 understates it on purpose.
  const Case cases[] = {
      {"Ped below the stave", M::kPed, 230, false, 0, 0, 0},
      {"Ped at the distance limit", M::kPed, 230, false, 45, 0, 45},
      {"Ped past the limit", M::kPed, 230, false, 46, 0, -1},
      {"Ped with its bottom above the top line", M::kPed, 40, false, 0, 0, -1},
      {"star below the stave", M::kStar, 230, false, 0, 400, 0},
      {"star with a full black row", M::kStar, 230, true, 0, 400, -1},
      {"star of too little ink", M::kStar, 230, false, 0, 100, -1},
      {"star at its limit", M::kStar, 230, false, 35, 400, 35},
  };
  for (const Case& c : cases) {
    // A fresh page for each case, because the shapes of different cases lie in the same place and
    // would otherwise add up.
    TMarkPage page;
    CRect box;
    if (c.mark == M::kPed) {
      page.DrawPed(300, c.top);
      box = CRect(300, c.top, 360, c.top + 40);
    } else {
      page.Fill(300, c.top, 320, c.top + 20);
      // One row from 299 to 321 fills the whole width of the star's box. The block alone covers
      // 300 to 320, so without this row no line of the box is black from edge to edge.
      if (c.fullRow) page.Fill(299, c.top + 5, 321, c.top + 6);
      // The box is one column wider than the block on each side. Without that margin the plain
      // square would itself have full black rows, and the accepted star cases would be refused for
      // the wrong reason.
      box = CRect(299, c.top, 321, c.top + 20);
    }
    // Encoding comes after the drawing, here and in the other tests that encode a page: the
    // matchers are to see the finished shapes, so a Fill must not be moved below this call.
    ASSERT_TRUE(page.Encode());
    const CSymbol& symbol = page.Localizer().Symbol(c.mark);
    EXPECT_EQ(symbol.Match(box, 0, MeasureOf(symbol.Prototype(), c.shift, c.black)), c.expected)
        << c.what;
  }
  // Outside the size window whatever the invariants.
  TMarkPage page;
  page.DrawPed(300, 230);
  ASSERT_TRUE(page.Encode());
  const CSymbol& ped = page.Localizer().Symbol(M::kPed);
  // The box is 50 wide where the accepted one was 60, and the measure equals the prototype. With a
  // distance of 0 the invariants can't be what refuses it, so -1 has to come from the width.
  EXPECT_EQ(ped.Match(CRect(300, 230, 350, 270), 0, MeasureOf(ped.Prototype())), -1);
}

// Three separate rules: the sfz limit counts the distance in both directions, four marks refuse a
// box that sfz accepts, and some marks that can be matched still have no kind to write into the
// score.
TEST(DynamicMarks, LimitsAndTheMarksThatNeverMatch) {
  TMarkPage page;
  // A block 3 gaps square, split down the middle: no row is one line
  // across it.
  page.Fill(300, 220, 329, 280);
  // The halves end at 329 and start at 331, so two white columns run down the whole block and
  // break every row. The outer box is still 60 by 60, three gaps of 20 each way.
  page.Fill(331, 220, 360, 280);
  ASSERT_TRUE(page.Encode());
  const CRect block(300, 220, 360, 280);
  const CSymbol& sfz = page.Localizer().Symbol(M::kSFZ);
  // Shifts of 20 and -20 both give 20, so the distance is an absolute difference, and 20 is still
  // inside the limit. The next value, 21, is already refused.
  EXPECT_EQ(sfz.Match(block, 0, MeasureOf(sfz.Prototype(), 20)), 20);
  EXPECT_EQ(sfz.Match(block, 0, MeasureOf(sfz.Prototype(), -20)), 20);
  EXPECT_EQ(sfz.Match(block, 0, MeasureOf(sfz.Prototype(), 21)), -1);
  EXPECT_EQ(sfz.Match(CRect(300, 220, 350, 280), 0, MeasureOf(sfz.Prototype())),
            -1);  // 2.5 gaps wide
  // These marks get the same block whose shape has just passed for sfz, with a default measure,
  // and must still answer -1.
  for (M mark : {M::kPPPP, M::kPPP, M::kFFF, M::kFFFF})
    EXPECT_EQ(page.Localizer().Symbol(mark).Match(block, 0, TSymbolMeasure{}), -1)
        << static_cast<int>(mark);
  // Only the marks the score knows are emitted.
  const std::pair<M, int32_t> kinds[] = {{M::kPP, 4},  {M::kP, 5},  {M::kMP, 6},  {M::kMF, 7},
                                         {M::kF, 8},   {M::kFF, 9}, {M::kFP, 15}, {M::kSF, 0},
                                         {M::kSFZ, 0}, {M::kPPP, 0}};
  // A kind of 0 means that the mark has no counterpart in the score; kSF, kSFZ and kPPP are such
  // marks. The other numbers are the chunk subtypes that the emission test further down reads
  // back, such as 4 for pp and 15 for fp. The cast is unchecked, so only dynamic marks may be put
  // in this list.
  for (auto [mark, kind] : kinds)
    EXPECT_EQ(static_cast<const CDynamicSymbol&>(page.Localizer().Symbol(mark)).DynamicKind(),
              kind);
}

// The letter test is called directly, without size limits or invariants in the way. The two
// refused shapes each lack one half of a p: the solid block has no open bowl, and the ring has no
// stem below its bowl.
TEST(DynamicMarks, TheLetterTestOfP) {
  TMarkPage page;
  page.DrawP(100, 220, 40);
  page.Fill(200, 220, 230, 260);  // a block
  // A ring without a stem.
  page.Fill(300, 220, 330, 225);
  // The ring has the same outline as the bowl of DrawP at height 40, rows 220 to 243. Its box
  // below still runs to 260 like that of the real p, so the only thing missing is the stem's last
  // 17 rows.
  page.Fill(300, 238, 330, 243);
  page.Fill(300, 220, 306, 243);
  page.Fill(324, 220, 330, 243);
  ASSERT_TRUE(page.Encode());
  // Symbol returns the common base type, and IsLetterP is called through the dynamic type, hence
  // the cast. It is unchecked and relies on kP being held as a CDynamicSymbol.
  const auto& p = static_cast<const CDynamicSymbol&>(page.Localizer().Symbol(M::kP));
  EXPECT_TRUE(p.IsLetterP(CRect(100, 220, 130, 260), TMarkPage::kGap));
  EXPECT_FALSE(p.IsLetterP(CRect(200, 220, 230, 260), TMarkPage::kGap));
  EXPECT_FALSE(p.IsLetterP(CRect(300, 220, 330, 260), TMarkPage::kGap));
}

// pp and mp as our drawing engraves them: the dynamics style's bold italic
// serif on a page of 300 dpi with a line gap of 19. The stems of the p's
// slant, and each foot serif reaches further left than the stem above it.
constexpr const char* kItalicPP[] = {
    ".....#######....#####.......#######...######...",
    ".....########.########......#######..########..",
    ".......################......######.##########.",
    ".......########..#######.....########..#######.",
    ".......#######....######.....#######....######.",
    "......#######.....######.....######......######",
    "......######......######.....######......######",
    "......######......######.....#####.......######",
    "......######......######....######.......######",
    "......######......######....######.......#####.",
    "......#####.......######....######.......#####.",
    ".....######.......######....######.......#####.",
    ".....######.......#####.....######......######.",
    ".....######.......#####.....#####.......#####..",
    ".....######......######....######.......#####..",
    ".....######......#####.....######......######..",
    ".....#####......#####......######......#####...",
    "....######......#####......######.....#####....",
    "....######.....#####.......######....#####.....",
    "....###############.......###############......",
    "....#############.........##############.......",
    "....#####.................######...............",
    "...######.................######...............",
    "...######.................######...............",
    "...######.................#####................",
    "...######................######................",
    "...######................######................",
    "...#####.................######................",
    "..#######................######................",
    "############...........###########.............",
    "###########............###########.............",
};
constexpr const char* kItalicMP[] = {
    "..######.....#####......######......#######....#####...",
    ".########..########....########.....########.########..",
    "...######.##########.##########.......################.",
    "...########...######.##..#######......########..#######",
    "...#######....########....######......#######....######",
    "...######.....#######.....######.....#######.....######",
    "..#######.....######......######.....######......######",
    "..######......######......#####......######......######",
    "..######......######.....######......######......######",
    "..######......#####......######......######......######",
    "..######.....######......######......#####.......######",
    "..#####......######......######.....######.......######",
    ".######......######......#####......######.......#####.",
    ".######......######.....######......######.......#####.",
    ".######......#####......######......######......######.",
    ".######.....######......######......######......#####..",
    ".######.....######......######......#####......#####...",
    "######......######......######.....######......#####...",
    "######......######......#####......######.....#####....",
    "######......######.....########....###############.....",
    "######......#####......#########...#############.......",
    "...................................#####...............",
    "..................................######...............",
    "..................................######...............",
    "..................................######...............",
    "..................................######...............",
    "..................................######...............",
    "..................................#####................",
    ".................................#######...............",
    "...............................############............",
    "...............................###########.............",
};

// mf as our drawing engraves it; its m and f stand two columns apart.
constexpr const char* kItalicMF[] = {
    "...............................................####..",
    "............................................#########",
    "...........................................#########.",
    "..........................................#####...##.",
    ".........................................######...##.",
    ".........................................#####.....#.",
    "........................................######.......",
    "........................................######.......",
    "........................................######.......",
    "........................................######.......",
    ".......................................######........",
    "..######.....#####......######........###########....",
    ".########..########....########.....##############...",
    "...######.##########.##########.....#############....",
    "...########...######.##..#######.......######........",
    "...#######....########....######.......#####.........",
    "...######.....#######.....######......######.........",
    "..#######.....######......######......######.........",
    "..######......######......#####.......######.........",
    "..######......######.....######.......######.........",
    "..######......#####......######.......######.........",
    "..######.....######......######......######..........",
    "..#####......######......######......######..........",
    ".######......######......#####.......######..........",
    ".######......######.....######.......######..........",
    ".######......#####......######.......######..........",
    ".######.....######......######.......######..........",
    ".######.....######......######......######...........",
    "######......######......######......######...........",
    "######......######......#####.......######...........",
    "######......######.....########.....######...........",
    "######......#####......#########....######...........",
    "....................................#####............",
    "...................................######............",
    "...................................######............",
    "...................................######............",
    "...................................######............",
    "...................................######............",
    "...................................#####.............",
    "..................................######.............",
    "..................................######.............",
    "..................................######.............",
};
// fp as our drawing engraves it: the f's crossbar reaches over the p, and
// the p's foot lies under the middle column.
// clang-format off
constexpr const char* kItalicFP[] = {
    ".............####...................",
    "..........#########.................",
    ".........#########..................",
    "........#####...##..................",
    ".......######...##..................",
    ".......#####.....#..................",
    "......######........................",
    "......######........................",
    "......######........................",
    "......######........................",
    ".....######.........................",
    "....###########..#######....#####...",
    "..##############.########.########..",
    "..#############....################.",
    ".....######........########..#######",
    ".....#####.........#######....######",
    "....######........#######.....######",
    "....######........######......######",
    "....######........######......######",
    "....######........######......######",
    "....######........######......######",
    "...######.........#####.......######",
    "...######........######.......######",
    "...######........######.......#####.",
    "...######........######.......#####.",
    "...######........######......######.",
    "...######........######......#####..",
    "..######.........#####......#####...",
    "..######........######......#####...",
    "..######........######.....#####....",
    "..######........###############.....",
    "..######........#############.......",
    "..#####.........#####...............",
    ".######........######...............",
    ".######........######...............",
    ".######........######...............",
    ".######........######...............",
    ".######........######...............",
    ".#####.........#####................",
    "######........#######...............",
    "######......############............",
    "######......###########.............",
};
// The same fp on a worn page turned 2 degrees: the f's foot ends a row
// below the p's.
constexpr const char* kTurnedFP[] = {
    ".............####...................",
    "..........#########.................",
    ".........##########.................",
    "........######.###..................",
    ".......######...##..................",
    ".......#####........................",
    "......######........................",
    "......######........................",
    "......######........................",
    "......######........................",
    "......######........................",
    ".....##########..######.............",
    "....############.#######....#####...",
    "..#############....###############..",
    "..##########.......################.",
    ".....#####.........########..#######",
    ".....#####........########....######",
    "....######........#######.....######",
    "....######........######......######",
    "....######........######......######",
    "....######........######......######",
    "....#####.........######......######",
    "...######........######.......######",
    "...######........######.......######",
    "...######........######.......#####.",
    "...######........######......######.",
    "...######........######......######.",
    "..######.........#####.......#####..",
    "..######........######......#####...",
    "..######........######......#####...",
    "..######........########...#####....",
    "..######........###############.....",
    "..######........#####..######.......",
    "..#####........######...............",
    ".######........######...............",
    "#######.......######................",
    "######........######................",
    "######........######................",
    "######.........######...............",
    ".#####........#######...............",
    "######......############............",
    "######......###########.............",
    "######..............................",
};
// clang-format on
// A chord of two heads on ledger lines from a worn page: one worn row
// breaks its stem, and the stem steps a column aside further down.
constexpr const char* kWornLedgerChord[] = {
    "################....#################.", "#####################################.",
    "................####.........###......", "..............................#.......",
    "..............................#.......", "..............................#.......",
    "..............................#.......", "..............................#.......",
    "..............................#.......", "..............................#.......",
    "..............................#.......", "....................########..#.......",
    "...............#...############.......", ".............##################.......",
    "...........############....####.......", "..........###########.......###.......",
    ".........###########........###.......", "........############........###.......",
    ".......###########..........###.......", "#################...#################.",
    "#####################################.", ".....#######....####...#########......",
    ".....######............########.......", ".....#####...........##########.......",
    "......###............#########........", "......###...........#########..#......",
    "......###..........#########...#......", "......###.........#########....#......",
    "......####....############.....#......", "......##################.......#......",
    ".......###############.........#......", ".........###########...........#......",
    "................##.............#......", "...............................#......",
    "...............................#......", "...............................#......",
    "...............................#......", "..............................##......",
    ".###############....##################", ".#####################################",
    "..............##################......", "..............##################......",
    "............############....####......", "...........###########.......###......",
    "..........###########........###......", ".........###########.........###......",
    "........###########..........###......", "........#########...........####......",
    ".......#######............######......", ".......######............######.......",
    "......######............#######.......", "......####............########........",
    "......###............#########........", "......###...........#########.........",
    "......###..........#########..........", "......###.........#########...........",
    "......####....############............", "......##################..............",
    ".......###############................", ".........###########..................",
    "................##....................",
};

// A steep beam of a worn page with the top of a stem under its lower end:
// as near an italic f by its moments as a real one, and passing every size
// and row test of the f.
constexpr const char* kWornSteepBeam[] = {
    "...............................................####",
    ".............................................######",
    "...........................................########",
    ".........................................##########",
    "........................................###########",
    ".......................................############",
    ".....................................##############",
    "...................................################",
    ".................................################..",
    "................................###############....",
    ".............................#################.....",
    "............................################.......",
    "..........................################.........",
    ".........................###############...........",
    ".....................##################............",
    "...................#################...............",
    ".................#################.................",
    "...............##################..................",
    "..............#################....................",
    ".............################......................",
    "............###############........................",
    "..........################.........................",
    "........################...........................",
    ".......##############..............................",
    ".....##############................................",
    "...##############..................................",
    "..#############....................................",
    "##############................................#....",
    "#############................................###...",
    "############................................#####..",
    "##########...................................###...",
    "#########.....................................#....",
    "#######............................................",
    "#####..............................................",
    "###................................................",
    "##.................................................",
    "#..................................................",
    "#..................................................",
    "#..................................................",
    "#..................................................",
    "#..................................................",
    "#..................................................",
    "#..................................................",
};

// A worn chord on three ledger lines with its stem and flag, as large as
// an sfz.
constexpr const char* kWornFlaggedChord[] = {
    "........................####...............................",
    "........................####...............................",
    "........................#####..............................",
    "........................#####..............................",
    "........................######.............................",
    "........................#######............................",
    "........................#######............................",
    "........................########...........................",
    "........................##########.........................",
    "######################.###########################.......##",
    "###########################################################",
    ".....................######..#######..............#######..",
    ".......................####...#####........................",
    "........................##.....#####.......................",
    "........................###....######......................",
    "........................###.....#####......................",
    "........................####.....#####.....................",
    "........................####.....#####.....................",
    "........................#####.....#####....................",
    "........................#####.....#####....................",
    "........................######....#####....................",
    ".......................#######.....####....................",
    ".......................#######.....####....................",
    ".......................########.....###....................",
    ".......................#########....###....................",
    ".......................##########...####...................",
    "........................#..#######...####..................",
    "........................#...#######.######.................",
    "######################.###..#######################.......#",
    "###########################################################",
    "......................######....########...........#######.",
    "........................##.......#######...................",
    "........................#........######....................",
    "........................#.........#####....................",
    "........................#..........####....................",
    "........................#..........####....................",
    "........................#...........####...................",
    "........................#...........####...................",
    "........................#............####..................",
    "........................#............####..................",
    "........................#............####..................",
    "........................#............####..................",
    "........................#.............####.................",
    ".........................#............####.................",
    ".........................#............####.................",
    ".........................#............####.................",
    ".........................#...........#####.................",
    "###########################.#######################.......#",
    "###########################################################",
    "........####################........####...........#######.",
    "........##################..........####...................",
    ".......##################...........####...................",
    ".....####################...........####...................",
    "....#####################..........####....................",
    "...######################..........####....................",
    "...######################.........####.....................",
    "..#######################.........####.....................",
    ".########################..........##......................",
    "#########################..................................",
    "########################...................................",
    "########################...................................",
    "########################...................................",
    "#######################....................................",
    "#####################......................................",
    ".###################.......................................",
    ".##################........................................",
    "..################.........................................",
    "...############............................................",
    ".....#######...............................................",
};

// Our pp, mp and mf and the worn chord, cut from our renders, where the
// tests below look for them.
void DrawItalicMarks(TMarkPage& page) {
  // Sizes are judged in line gaps, so art drawn for a gap of 19 would be judged too small against
  // 20. Only the table's record changes here; the rows already drawn on the page stay where they
  // are.
  page.table.records[0].lineGap = 19;  // as where the marks were drawn
  // The boxes in the tests are these origins plus the size of the art: pp is 47 columns by 31
  // rows, which gives 100 to 147 and 220 to 251. Moving a drawing means changing its boxes in both
  // tests that call this function.
  page.DrawArt(kItalicPP, std::size(kItalicPP), 100, 220);
  page.DrawArt(kItalicMP, std::size(kItalicMP), 300, 220);
  page.DrawArt(kItalicMF, std::size(kItalicMF), 500, 220);
  page.DrawArt(kWornLedgerChord, std::size(kWornLedgerChord), 650, 220);
}

// Our pp, mp, fp and the f of mf are read, and what the tests are there to
// refuse still is: a p cut from the m before it, one letter, a chord on
// ledger lines (as f, ff, fp or sfz), a steep beam.
TEST(DynamicMarks, ItalicMarksAreReadAlongTheirSlantAndChordsRefused) {
  // Every box is matched with the prototype's own invariants, so the distance is 0 throughout and
  // cannot decide a case. What is left to tell the marks from their look-alikes is the shape tests
  // on the drawn pixels, which is what this test is about.
  TMarkPage page;
  DrawItalicMarks(page);
  // The additions fill free places between the shared drawings: fp takes 400 to 436, between mp
  // ending at 355 and mf starting at 500. The other three start at row 300, below the marks of the
  // upper row, so that no box picks up ink from a neighbour.
  page.DrawArt(kItalicFP, std::size(kItalicFP), 400, 220);
  page.DrawArt(kWornSteepBeam, std::size(kWornSteepBeam), 200, 300);
  page.DrawArt(kTurnedFP, std::size(kTurnedFP), 400, 300);
  page.DrawArt(kWornFlaggedChord, std::size(kWornFlaggedChord), 720, 300);
  ASSERT_TRUE(page.Encode());
  struct Case {
    const char* what;
    // The mark whose matcher is asked, not what the box holds. In the refused cases the two
    // differ, as with the chord that is offered to f, ff and fp in turn.
    M mark;
    CRect box;
    bool found;
  };
  // Boxes that hold part of a mark are its origin plus columns of the art. The f of mf starts at
  // column 34, hence 534, and mp is cut at 55 / 2 = 27, hence 327. The letters of pp have no blank
  // column between them: column 23 holds both the first bowl's right edge and the second p's foot
  // serif, so the cut at 124 loses one column of that serif.
  const Case cases[] = {
      {"pp", M::kPP, CRect(100, 220, 147, 251), true},
      {"the second p of pp", M::kP, CRect(124, 220, 147, 251), true},
      {"mp", M::kMP, CRect(300, 220, 355, 251), true},
      // Cut at its middle column, mp leaves the m's last stem at the left
      // edge, and below the baseline only the p's stem far right of it.
      {"the right half of mp", M::kP, CRect(327, 220, 355, 251), false},
      {"the f of mf", M::kF, CRect(534, 220, 553, 262), true},
      {"the chord as f", M::kF, CRect(650, 220, 688, 281), false},
      {"the chord as ff", M::kFF, CRect(650, 220, 688, 281), false},
      {"fp", M::kFP, CRect(400, 220, 436, 262), true},
      {"fp turned, the f's foot below the p's", M::kFP, CRect(400, 300, 436, 343), true},
      {"the p of fp alone", M::kFP, CRect(416, 231, 436, 262), false},
      {"mf as fp", M::kFP, CRect(500, 220, 553, 262), false},
      {"the chord as fp", M::kFP, CRect(650, 220, 688, 281), false},
      {"a steep beam as f", M::kF, CRect(200, 300, 251, 343), false},
      {"a flagged chord on ledger lines as sfz", M::kSFZ, CRect(720, 300, 779, 369), false},
  };
  for (const Case& c : cases) {
    const CSymbol& mark = page.Localizer().Symbol(c.mark);
    const int black = (c.box.right - c.box.left) * (c.box.bottom - c.box.top) / 3;
    // Match answers with a distance or -1, and 0 is a hit, so the comparison must be >= 0.
    // Treating the result as a truth value would turn the best possible match into a miss and a
    // refusal into a hit.
    EXPECT_EQ(mark.Match(c.box, 0, MeasureOf(mark.Prototype(), 0, black)) >= 0, c.found) << c.what;
  }
  // Our fp lies 55 to 59 from its prototype.
  const CSymbol& fp = page.Localizer().Symbol(M::kFP);
  // The same box is asked twice and only the first invariant changes, so these two lines bracket
  // the limit of fp: 59 is still accepted and 61 is not. The black count is left at 0 here, so fp
  // has to be accepted without regard to ink.
  EXPECT_EQ(fp.Match(CRect(400, 220, 436, 262), 0, MeasureOf(fp.Prototype(), 59)), 59);
  EXPECT_EQ(fp.Match(CRect(400, 220, 436, 262), 0, MeasureOf(fp.Prototype(), 61)), -1);
}

// The f stroke of our mf leans its top two thirds of a gap right of its
// foot; measured along that slant it holds, and what the f test refuses
// still fails it: an m, a p (its descender leaves the quarter column),
// a note's head below its stem, a thin stroke, a chord on ledger lines.
TEST(DynamicMarks, AnItalicFIsMeasuredAlongItsSlantAndItsLookAlikesRefused) {
  // The stroke test is called by itself first, on boxes whose ink differs in one telling way from
  // an f, and then through the whole matcher of mf. The second part shows that the stroke test
  // really takes part in the decision.
  TMarkPage page;
  DrawItalicMarks(page);
  // Together the two pieces fill the box 20 to 44 by 220 to 280. The upper 42 rows are only the
  // thin stem at the right edge, and the wide part lies at the foot.
  page.Fill(20, 262, 44, 280);  // a head with its stem up on its right
  page.Fill(41, 220, 44, 262);
  for (int y = 0; y < 42; ++y) {  // a thin stroke as steep as the f
    // The stroke moves from x = 212 in the first row to 200 in the last, 12 columns or about two
    // thirds of a gap of 19. It is 3 wide, so its box ends at 215. With the lean the same as that
    // of the f, its thinness is what has to give it away.
    const int x = 200 + (41 - y) * 12 / 41;
    page.Fill(x, 220 + y, x + 3, 221 + y);
  }
  ASSERT_TRUE(page.Encode());
  const auto& mf = static_cast<const CDynamicSymbol&>(page.Localizer().Symbol(M::kMF));
  struct Case {
    const char* what;
    CRect box;
    bool stroke;
  };
  // The m and f boxes share the f's full 42 rows, although the m fills only rows 11 to 31 of them.
  // The m's box ends at 533 and the f's starts at 534, both inside or at the edge of the two blank
  // columns between the letters, so neither box contains ink of the other.
  const Case cases[] = {
      {"the f of mf", CRect(534, 220, 553, 262), true},
      {"the m of mf", CRect(500, 220, 533, 262), false},
      {"the first p of pp", CRect(100, 220, 124, 251), false},
      {"the p of mp", CRect(331, 220, 355, 251), false},
      {"a note with its stem up", CRect(20, 220, 44, 280), false},
      {"a thin slanted stroke", CRect(200, 220, 215, 262), false},
      {"a chord on ledger lines", CRect(650, 220, 688, 281), false},
  };
  for (const Case& c : cases) EXPECT_EQ(mf.HasFStroke(c.box, 19), c.stroke) << c.what;
  // One measure serves both boxes below. As it matches mf exactly, the mp box can only be refused
  // for its shape, not for its invariants.
  const TSymbolMeasure atMf = MeasureOf(mf.Prototype(), 0, 600);
  EXPECT_GE(mf.Match(CRect(500, 220, 553, 262), 0, atMf), 0);
  EXPECT_EQ(mf.Match(CRect(300, 220, 355, 251), 0, atMf), -1) << "mp";
}

// The classifier with the measure of every box given by `measure`.
struct TClassifierRun {
  // Declared before the classifier, so it is destroyed after it. The classifier is built from this
  // page's image, table and localizer, so this order of the two members should be kept.
  TMarkPage page;
  std::unique_ptr<CDynamicsRegionClassifier> classifier;
  // Draw first, then call this: it encodes the page as it stands and builds the classifier on the
  // result. It is a void method rather than a constructor because ASSERT_TRUE leaves the function
  // with a plain return. The measure given here replaces the counting of pixels, so a test chooses
  // what each box looks like by its invariants.
  void Make(bool pedals, CDynamicsRegionClassifier::TMeasure measure) {
    ASSERT_TRUE(page.Encode());
    classifier = std::make_unique<CDynamicsRegionClassifier>(page.image, page.table,
                                                             page.Localizer(), pedals);
    classifier->SetMeasure(std::move(measure));
  }
  // Classify reports only whether something was found. Which mark it was is read here, from the
  // rectangles recorded for that mark in the page's localizer.
  int Items(M mark) { return page.Localizer().Symbol(mark).GetCount(); }
};

// The page lives only for this call, and the prototype is returned by value, so the tests can copy
// it into their measure functions. No image is needed for it, which is why the page is not
// encoded.
CSymbol::TPrototype ProtoOf(M mark) {
  TMarkPage page;
  return page.Localizer().Symbol(mark).Prototype();
}

// Classify is always given the box of the right-hand p. If a letter stands to its left, the
// widened box is tried as well, and the double mark replaces the single one, both in the localizer
// and in the caller's box.
TEST(DynamicsClassifier, APReadIsTriedAgainWithItsLeftNeighbour) {
  enum class ELeft { kNothing, kP, kM };
  struct Case {
    const char* what;
    ELeft left;
    M doubledAs;  // the measure of a box wider than one letter
    M found;
  };
  const Case cases[] = {
      {"a p alone", ELeft::kNothing, M::kPP, M::kP},
      {"p after p", ELeft::kP, M::kPP, M::kPP},
      {"p after m", ELeft::kM, M::kMP, M::kMP},
  };
  const CSymbol::TPrototype p = ProtoOf(M::kP);
  for (const Case& c : cases) {
    const CSymbol::TPrototype wide = ProtoOf(c.doubledAs);
    TClassifierRun run;
    run.page.DrawP(334, 220, 40);
    if (c.left == ELeft::kP) run.page.DrawP(300, 220, 40);
    if (c.left == ELeft::kM) run.page.DrawM(300, 220, 24);
    // A single p is 30 wide, and with its neighbour the box runs from 300 to 364, 64 wide, so 40
    // separates the two tries. Both prototypes are captured by value. For the p alone the pp
    // measure is on offer as well, but there is no letter at its left to make use of it.
    run.Make(false, [p, wide](const CRect& box) {
      return MeasureOf(box.right - box.left > 40 ? wide : p);
    });
    CRect box(334, 220, 364, 260);
    EXPECT_TRUE(run.classifier->Classify(box, 0)) << c.what;
    // Checks all three marks, not only the expected one: when pp or mp is found, the single p that
    // led to it must not stay recorded beside it.
    for (M mark : {M::kP, M::kPP, M::kMP})
      EXPECT_EQ(run.Items(mark), mark == c.found ? 1 : 0) << c.what;
    // Classify changes the box it is given. After a successful widening it starts at the left
    // neighbour, 300, and otherwise it keeps the 334 it came with.
    EXPECT_EQ(box.left, c.left == ELeft::kNothing ? 334 : 300) << c.what;
  }
}

// The counterpart for f: both runs start from the same f box, and only the presence of an m at its
// left decides between f and mf. The art is needed here instead of plain blocks, because the f has
// to pass its stroke test.
TEST(DynamicsClassifier, AnFReadIsTriedAgainWithAnMBesideIt) {
  const CSymbol::TPrototype f = ProtoOf(M::kF), mf = ProtoOf(M::kMF);
  for (bool withM : {false, true}) {
    TClassifierRun run;
    run.page.table.records[0].lineGap = 19;
    run.page.DrawArt(kItalicMF, std::size(kItalicMF), 500, 220);
    // Columns 0 to 33 of the art hold the m.
    if (!withM) run.page.Fill(500, 220, 534, 220 + int(std::size(kItalicMF)), false);
    run.Make(false,
             [f, mf](const CRect& box) { return MeasureOf(box.right - box.left > 30 ? mf : f); });
    // Only the f, 19 columns wide, so the measure function answers with f. Joined with the m the
    // box is 53 wide, past the threshold of 30, and gets the measure of mf.
    CRect box(534, 220, 553, 262);
    EXPECT_TRUE(run.classifier->Classify(box, 0)) << withM;
    EXPECT_EQ(run.Items(M::kF), withM ? 0 : 1);
    EXPECT_EQ(run.Items(M::kMF), withM ? 1 : 0);
    EXPECT_EQ(box.left, withM ? 500 : 534);
  }
}

// Pins the rule for ties: a mark asked later replaces an earlier one only if it is strictly
// nearer. With "nearer or equal" the first case would go to sfz, so the order in which the marks
// are asked is part of the behaviour.
TEST(DynamicsClassifier, EqualDistancesKeepTheMarkAskedFirst) {
  struct Case {
    const char* what;
    CSymbol::TPrototype measure;
    M winner;
  };
  // pp is asked before sfz; both shapes' tests hold for two tall p's.
  const Case cases[] = {
      {"both at 7", {287, 160, 27, 9, 0, 1}, M::kPP},
      {"nearer sfz", {285, 158, 33, 11, 0, 2}, M::kSFZ},
  };
  for (const Case& c : cases) {
    TClassifierRun run;
    // Two letters 60 high at 300 and 334 make a box of 64 by 60, at least three gaps each way. It
    // has to be that large because sfz refuses a box 2.5 gaps wide, and then there would be no tie
    // to settle.
    run.page.DrawP(300, 200, 60);
    run.page.DrawP(334, 200, 60);
    // The measure ignores the box, so the result depends only on the numbers of the case.
    // Capturing c by reference is fine here because the array of cases outlives the run.
    run.Make(false, [&c](const CRect&) { return MeasureOf(c.measure); });
    CRect box(300, 200, 364, 260);
    EXPECT_TRUE(run.classifier->Classify(box, 0)) << c.what;
    EXPECT_EQ(run.Items(c.winner), 1) << c.what;
  }
}

// The measure is a perfect Ped for any box, so only the option and the place can refuse it. The
// first two cases differ in nothing but the option.
TEST(DynamicsClassifier, PedalsOnlyWithTheirOptionAndNeverAcrossTheStave) {
  const CSymbol::TPrototype ped = ProtoOf(M::kPed);
  struct Case {
    const char* what;
    int top;
    bool pedals;
    bool found;
  };
  // At top 160 the sign covers rows 160 to 200 and so crosses the bottom line at 180. At 230 it
  // lies clear below the stave.
  const Case cases[] = {
      {"below the stave", 230, true, true},
      {"option off", 230, false, false},
      {"across the bottom line", 160, true, false},
  };
  for (const Case& c : cases) {
    TClassifierRun run;
    run.page.DrawPed(300, c.top);
    run.Make(c.pedals, [ped](const CRect&) { return MeasureOf(ped); });
    CRect box(300, c.top, 360, c.top + 40);
    EXPECT_EQ(run.classifier->Classify(box, 0), c.found) << c.what;
    EXPECT_EQ(run.Items(M::kPed), c.found ? 1 : 0) << c.what;
  }
}

// Four calls to Classify share one counter, and the count at the end shows that only one of them
// got as far as measuring. Measuring is thus kept for boxes that pass the cheaper checks first,
// and the order of the calls matters because each one builds on what the earlier ones left behind.
TEST(DynamicsClassifier, SeenBoxesAndFoundMarksAreNotMeasuredAgain) {
  const CSymbol::TPrototype ped = ProtoOf(M::kPed);
  TClassifierRun run;
  run.page.DrawPed(300, 230);
  run.page.Fill(500, 230, 505, 232);  // a speck lower than a gap
  int measured = 0;
  // The counter is captured by reference, as the classifier keeps this function and the test reads
  // the total afterwards.
  run.Make(true, [ped, &measured](const CRect&) {
    ++measured;
    return MeasureOf(ped);
  });
  CRect speck(500, 230, 505, 232);
  EXPECT_FALSE(run.classifier->Classify(speck, 0));
  // One column smaller on each side than the box before it. It still counts as a repeat, so boxes
  // need not be identical to be recognised as already seen.
  speck = CRect(501, 230, 504, 232);
  EXPECT_FALSE(run.classifier->Classify(speck, 0));
  EXPECT_EQ(run.classifier->Repeated(), 1);
  CRect box(300, 230, 360, 270);
  EXPECT_TRUE(run.classifier->Classify(box, 0));
  // A larger box touching the found mark.
  CRect around(290, 220, 370, 280);
  // This box encloses the Ped that has just been recorded, with 10 columns or rows to spare on
  // each side. It is refused because of that mark, without a new measure.
  EXPECT_FALSE(run.classifier->Classify(around, 0));
  // The single measure belongs to the Ped. Neither speck was measured, since 2 rows are less than
  // a gap, nor was the box around the found mark, and one measure was enough for the whole
  // successful call.
  EXPECT_EQ(measured, 1);
}

// The loop runs over the numbers of the marks, so it covers a new mark as soon as kSymbolMarks
// counts it. This relies on the marks being numbered from 0 without gaps.
TEST(PageLocalizerLookups, HitsSymbolConsultsEveryMarkFpIncluded) {
  for (int k = 0; k < kSymbolMarks; ++k) {
    // A new page for each mark, so that the rectangle added below is the only one the lookup can
    // find. With a shared page an earlier mark would answer for one that is not consulted.
    TMarkPage page;
    CLocPageLocalizer& localizer = page.Localizer();
    localizer.Symbol(static_cast<M>(k)).AddRect(0, CRect(100, 100, 140, 130));
    // Shares only the corner point (140, 130) with the mark, and that already counts as a hit. The
    // lookup then overwrites the caller's rectangle with that of the mark it found, so a caller
    // that still needs its own box must keep a copy.
    CRect touching(140, 130, 150, 140);
    EXPECT_TRUE(localizer.HitsSymbol(touching)) << k;
    EXPECT_EQ(touching, CRect(100, 100, 140, 130)) << k;
    // One column and one row further on than the box above, which is enough for no hit.
    CRect apart(141, 131, 150, 140);
    EXPECT_FALSE(localizer.HitsSymbol(apart)) << k;
  }
}

// The marks are put straight into the localizer without any recognition, and the chunks written
// are read back from the score. Three things are checked: each mark reaches the staff of its
// stave, marks without a score kind are dropped, and so is a mark on a stave that has no staff.
TEST(PageLocalizerEmission, PedalAndDynamicMarksGoIntoTheirStaves) {
  test::BuilderFixture fixture;
  fixture.Build({test::Stave(300, 20, true), test::Stave(500, 20, false)});
  CRecogEngine engine;
  TStaveTable* table = fixture.table.get();
  // The reference object is given the address of this local pointer, so the pointer is declared
  // first and must stay in scope as long as the localizer is in use.
  TStaveTableRef staves(&table);
  CLocPageLocalizer localizer(engine.RunImage(), staves, engine);
  const auto add = [&](M mark, int stave, int left) {
    // The tops lie 100 below the 300 and 500 given for the two staves. Any index other than 0 gets
    // 600, including the 5 used below, so for that one only the index is out of place, not the
    // position.
    const int top = stave == 0 ? 400 : 600;
    localizer.Symbol(mark).AddRect(stave, CRect(left, top, left + 60, top + 40));
  };
  // The marks are added neither by stave nor from left to right, so the result does not lean on a
  // tidy input order.
  add(M::kPed, 1, 500);
  add(M::kPed, 0, 700);
  add(M::kPed, 1, 1500);
  add(M::kStar, 0, 1200);
  add(M::kPP, 1, 900);
  add(M::kFP, 0, 400);
  add(M::kSF, 0, 1800);  // found, but never written
  add(M::kSFZ, 1, 1800);
  add(M::kPed, 5, 300);  // a stave without a staff
  localizer.EmitAll(*fixture.builder, 0);
  // Per staff: the pedal kinds and the dynamic kinds written.
  std::array<std::vector<int>, 2> pedals, dynamics;
  CSystemManager& systems = *fixture.Part().GetSystemManager();
  for (int bar = 0; bar < systems.GetSystemCount(); ++bar)
    for (int staff = 0; staff < 2; ++staff)
      for (CMeasureChunk* chunk : systems.GetSystem(bar)->GetMeasure(staff)->GetChunks()) {
        // The tag tells pedal chunks from dynamics, and the subtype tells which mark it is. Other
        // chunks in the measures are passed over.
        if (chunk->GetTag() == MakeTag("pedl"))
          pedals[static_cast<size_t>(staff)].push_back(chunk->GetSubtype());
        if (chunk->GetTag() == MakeTag("dyns"))
          dynamics[static_cast<size_t>(staff)].push_back(chunk->GetSubtype());
      }
  // Only this staff has two different pedal kinds, so sorting makes the check independent of the
  // order in which they were written. The two on the other staff are equal and need no sorting.
  std::sort(pedals[0].begin(), pedals[0].end());
  EXPECT_EQ(pedals[0], (std::vector<int>{0, 1}));
  // Staff 1 was given two Peds and nothing else for the pedal, so 1 is the kind of Ped and the 0
  // on staff 0 is the star. Of the four Peds added, the one on stave 5 appears in neither list.
  EXPECT_EQ(pedals[1], (std::vector<int>{1, 1}));
  // Only fp is left on this staff and only pp on the other. The kSF and kSFZ marks were recorded
  // in the localizer like the rest, but their kind is 0, so nothing was written for them.
  EXPECT_EQ(dynamics[0], (std::vector<int>{15}));
  EXPECT_EQ(dynamics[1], (std::vector<int>{4}));
}

}  // namespace
}  // namespace nv
