// Time signatures: the vote that settles a system's signature, the manager
// that keeps one item per system, and signatures read on pages drawn from
// laid-out scores at 300 dpi, at the stave starts and at barlines.
#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/image_ops.h"
#include "recognition/control/recognition_test_support.h"
#include "recognition/freesymbols/loc_managers.h"
#include "recognition/freesymbols/note_pages.h"
#include "recognition/shapes/bilevel_test_page.h"
#include "recognition/staffsigns/digit_classifier.h"
#include "recognition/staffsigns/drawn_digits.h"
#include "recognition/staffsigns/time_signature_search.h"
#include "render/layout_fixture.h"
#include "support/qt_app.h"

namespace nv {
namespace {

using recognition::TTimeVote;
using recognition::VoteTimeSignature;

// Packs a signature into one number: 3/4 gives 3 * 256 + 4 = 772 and 12/8 gives 3080. The
// denominator must stay below 256 to be recoverable. With a numerator of 1 or more the result is
// at least 256, so it can't be mistaken for the bare codes 2 and 4 that stand for the symbols.
constexpr int Digits(int numerator, int denominator) {
  return numerator * 256 + denominator;
}

// The vote works on the two parts of a signature as well as on whole codes. In the last case the
// numerators 3, 3, 2 give 3 and the denominators 8, 4, 4 give 4, so 3/4 wins although just one
// stave read exactly that.
TEST(TimeSignatureVote, SettlesTheSystemsSignature) {
  const struct {
    const char* what;
    // One code per stave from the top, with 0 for a stave on which nothing was read. The position
    // in the list matters, because `reference` is an index into it.
    std::vector<int> codes;
    // `reference` is the index of a stave that carries the settled reading, or -1 when nothing was
    // settled. For the codes 0, 4, 4, 0 it is 1, the first of the two staves with the symbol.
    int code, reference;
    bool symbol;
  } cases[] = {
      {"two of three agree on the numerator",
       {Digits(3, 4), Digits(3, 4), Digits(8, 4)},
       Digits(3, 4),
       0,
       false},
      {"an 8 tied with a 3 is the 3", {Digits(8, 4), Digits(3, 4)}, Digits(3, 4), 1, false},
      {"a 9 tied with a 3 is the 3", {Digits(9, 8), Digits(3, 8)}, Digits(3, 8), 1, false},
      {"ties go to the larger value", {Digits(2, 4), Digits(4, 4)}, Digits(4, 4), 1, false},
      {"a lone stave is enough", {0, Digits(6, 8), 0}, Digits(6, 8), 1, false},
      {"an 8 alone on one stave needs both parts", {Digits(8, 8)}, Digits(8, 8), 0, false},
      {"one C of four staves is too few", {4, 0, 0, 0}, 0, -1, false},
      {"two C of four staves", {0, 4, 4, 0}, 4, 1, true},
      {"alla breve outvotes a stray digit pair", {2, 2, Digits(2, 4)}, 2, 0, true},
      {"nothing read", {0, 0}, 0, -1, false},
      {"a mixed pair prefers the stave that matches both parts",
       {Digits(3, 8), Digits(3, 4), Digits(2, 4)},
       Digits(3, 4),
       1,
       false},
  };
  for (const auto& c : cases) {
    const TTimeVote vote = VoteTimeSignature(c.codes);
    EXPECT_EQ(vote.code, c.code) << c.what;
    EXPECT_EQ(vote.reference, c.reference) << c.what;
    // With code 0 there is no signature that could be a symbol or digits, so the flag is left
    // unchecked for the two cases that settle nothing.
    if (c.code != 0) EXPECT_EQ(vote.symbol, c.symbol) << c.what;
  }
}

// The bound is inclusive: 2 of 8 staves is exactly a quarter and passes, 1 of 5 is a fifth and
// fails. A single stave carries its system alone, but 0 of 1 does not.
TEST(TimeSignatureVote, AQuarterOfTheStavesCarriesTheSystem) {
  EXPECT_TRUE(recognition::EnoughStavesKeepTime(2, 8));
  EXPECT_FALSE(recognition::EnoughStavesKeepTime(1, 5));
  EXPECT_TRUE(recognition::EnoughStavesKeepTime(1, 1));
  EXPECT_FALSE(recognition::EnoughStavesKeepTime(0, 1));
}

// Numerators run from 1 to 9 without a gap, and then 12 is the one larger value tested as allowed.
// Denominators are the powers of two from 2 to 16, so 1 is refused although it is a power of two.
TEST(TimeSignatureValues, OnlyTheValuesOfRealSignaturesAreAllowed) {
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12})
    EXPECT_TRUE(recognition::IsAllowedNumerator(n)) << n;
  for (int n : {0, 10, 11, 13, 16}) EXPECT_FALSE(recognition::IsAllowedNumerator(n)) << n;
  for (int d : {2, 4, 8, 16}) EXPECT_TRUE(recognition::IsAllowedDenominator(d)) << d;
  for (int d : {0, 1, 3, 6, 12}) EXPECT_FALSE(recognition::IsAllowedDenominator(d)) << d;
}

// Settling can repair a denominator. A 3 or a 6 read there becomes an 8, so 3/3 turns into 3/8,
// 6/6 into 6/8 and 9/3 into 9/8. A 5 or a 7 has no such replacement and is set to 0, and the pair
// is refused.
TEST(TimeSignatureValues, DigitsReadBecomeASignatureOnlyWithBothPartsAllowed) {
  const struct {
    int numerator, denominator;
    bool kept;
    // What the two values must hold after the call, also when the pair is refused. In the refused
    // case 0/4 the good denominator survives, and in 4/5 the numerator does, so a caller can still
    // see which part was read.
    int settledNumerator, settledDenominator;
  } cases[] = {
      {3, 4, true, 3, 4},  {12, 8, true, 12, 8}, {3, 16, true, 3, 16}, {3, 3, true, 3, 8},
      {6, 6, true, 6, 8},  {9, 3, true, 9, 8},   {7, 8, true, 7, 8},   {0, 4, false, 0, 4},
      {4, 5, false, 4, 0}, {4, 0, false, 4, 0},  {7, 7, false, 7, 0},
  };
  for (const auto& c : cases) {
    // `SettleTimeDigits` rewrites its arguments through the pointers, so it gets copies and the
    // case table keeps the values as read.
    int numerator = c.numerator, denominator = c.denominator;
    SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
    EXPECT_EQ(recognition::SettleTimeDigits(&numerator, &denominator), c.kept);
    EXPECT_EQ(numerator, c.settledNumerator);
    EXPECT_EQ(denominator, c.settledDenominator);
  }
}

// The upper 4 of a 4/4 on a page turned by half a degree, as the pair's box
// holds it between the top and the middle staff line: the top line steps a
// row across the digit, so the row trim keeps it and its first row is black
// from the left edge while the second is black all through.
constexpr const char* kTurnedFour[] = {
    "######################.......", "#############################",
    "..........###################", "..........#############......",
    "..........#############......", "..........###########........",
    "..........##########.........", "..........#########..........",
    "..........########...........", ".........########....##......",
    ".........########....###.....", ".........#######....####.....",
    ".........######....#####.....", "........######....######.....",
    "........#####....#######.....", ".......#####....########.....",
    ".......####....#########.....", "......#####....#########.....",
    "......#####....#########.....", "########################.....",
    "#############################", "...####........##############",
    "...###.........#########.....", "...##..........#########.....",
    "..###..........#########.....", ".###...........#########.....",
    ".###...........#########.....", "########################.....",
    "#############################", "..###########################",
    "...............##############", "...............#########.....",
    "..............##########.....", "..............##########.....",
    ".............###########.....", ".............############....",
    "............#############....", "........##################...",
    "#############################", "#############################",
};

// The same digit is read twice, with and without the two rows of the top line inside the box,
// since the row trim may leave either. Both boxes must give 4.
TEST(DigitClassifier, AFourIsReadUnderTheStepOfATurnedStaffLine) {
  // The picture has 40 rows, so the page rows run from 10 to 49 and the last one, also a full row,
  // is the bottom line.
  constexpr int kLeft = 10, kTop = 10, kRows = static_cast<int>(std::size(kTurnedFour));
  const struct {
    const char* what;
    int firstRow;  // of the picture, where the box starts
  } cases[] = {
      {"the line's two rows in the box", 0},
      {"the box below the line", 2},
  };
  for (const auto& c : cases) {
    test::TBilevelTestPage page(60, 70);
    // Skipping rows of the picture moves the drawing down by the same number, so the remaining
    // rows keep their place on the page. With `firstRow` 2 the first drawn row is picture row 2 at
    // page row 12, and the middle line stays at page row 29 in both cases.
    page.DrawArt(kTurnedFour + c.firstRow, static_cast<size_t>(kRows - c.firstRow), kLeft,
                 kTop + c.firstRow);
    ASSERT_TRUE(page.Encode());
    TShortRect box;
    const int width = static_cast<int>(std::strlen(kTurnedFour[0]));
    // Right and bottom are exclusive: 29 columns from 10 end at 39, and the rows end at 50. The
    // top moves with `firstRow`, from 10 to 12.
    box.Set(kLeft, kTop + c.firstRow, kLeft + width, kTop + kRows);
    // The lines: the top one, the middle one at row 19, the bottom one.
    const CDigitClassifier digits(page.image, 4);
    // The line rows are page coordinates and don't depend on the box. In the second case the top
    // line is passed as row 10 although the box starts at 12, below it.
    EXPECT_EQ(digits.ReadDigit(box, kTop, kTop + 19, kTop + kRows - 1), 4) << c.what;
  }
}

// The upper 7 of a 7/8, bold and worn, on a page turned half a degree, with
// ten columns either side of the pair's box (columns 10 to 40): the staff
// line under the digit steps across two rows that the row trim left in the
// box, one running on to the left and one to the right. The 7 was read as
// a 2.
// clang-format off
constexpr const char* kSevenOverASteppedLine[] = {
    "#############################......................",
    "###################################################",
    "..........#########################################",
    "..........####################........###..........",
    "..........####################........###..........",
    "..........#####################......####..........",
    "..........##############################...........",
    "..........##############################...........",
    "..........####....######################...........",
    "..........###......#####################...........",
    "..........###.......###################............",
    "..........###..........##########.#####............",
    "..........##.................#....#####............",
    "..........##.....................#####.............",
    "................................######.............",
    "................................#####..............",
    "...............................######..............",
    "..............................#######..............",
    "............................########...............",
    "...........................#########...............",
    "..........................#########................",
    "..#################################................",
    "..############################################.###.",
    "......................########################.###.",
    "......................###########..................",
    ".....................###########...................",
    ".....................###########...................",
    "....................############...................",
    "....................###########....................",
    "...................############....................",
    "..................#############....................",
    "..................############.....................",
    "..................############.....................",
    ".................#############.....................",
    ".................#############.....................",
    "................#############......................",
    "................#############......................",
    "................#############......................",
    "................#############......................",
    "................#############......................",
    "................#############......................",
    "................#############......................",
    "...............##############......................",
    "#############################......................",
    "..................#################################",
};
// clang-format on

TEST(DigitClassifier, ASevenIsReadOverTheStepOfATurnedStaffLine) {
  // `kBoxLeft` and `kBoxWidth` select picture columns 10 to 40 out of 51. `kMiddleRow` is 22
  // because the line's ink is spread over rows 21 to 23: row 21 reaches out to the left, row 23 to
  // the right and row 22 to both sides.
  constexpr int kLeft = 10, kTop = 10, kBoxLeft = 10, kBoxWidth = 31, kMiddleRow = 22;
  constexpr int kRows = static_cast<int>(std::size(kSevenOverASteppedLine));
  test::TBilevelTestPage page(80, 70);
  // The whole picture goes onto the page, ten columns to the left and right of the box included.
  // The long runs of the stepped line can be followed past the box there, which they couldn't if
  // just the box's columns were drawn.
  page.DrawArt(kSevenOverASteppedLine, std::size(kSevenOverASteppedLine), kLeft, kTop);
  ASSERT_TRUE(page.Encode());
  TShortRect box;
  // In page coordinates the box covers columns 20 to 50, while the ink runs from column 10 to 60.
  box.Set(kLeft + kBoxLeft, kTop, kLeft + kBoxLeft + kBoxWidth, kTop + kRows);
  const CDigitClassifier digits(page.image, 4);
  EXPECT_EQ(digits.ReadDigit(box, kTop, kTop + kMiddleRow, kTop + kRows - 1), 7);
}

// The upper 5 of a 5/4 on a page turned by a degree, as the pair's box
// holds it, the middle staff line across row 17: the bowl opens to the left
// in the four rows under the line, at the top of the box's lower half, five
// to eight rows above that half's middle row.
constexpr const char* kTurnedFive[] = {
    "...######################..", "...####################....", "....###################....",
    "....#################......", "...##############..........", "...###########.............",
    "...###.....................", "..####.....................", "...##......................",
    "...##......................", "...##......................", "...##......................",
    "...##....##########........", "...##..##############......", "...##.###......########....",
    "...####.........########...", "...#####################...", "###########################",
    "######...........##########", ".................#########.", "..................########.",
    "..................########.", "..................########.", "......##..........#########",
    "..#######.........#########", ".#########........#########", ".#########........########.",
    "##########.....#..########.", "##########.......#########.", "#########........#########.",
    ".#######.........########..", ".######..........#######...", "..#####.........#######....",
    "..#######......######......", "....###############........", ".....###################...",
};

// What parts this 5 from a 6 is the white on its left under the middle line, in picture rows 19 to
// 22. From row 23 on the ball at the foot fills the left side again, so a test that looked just at
// the middle of the lower half would find ink there, as in a 6.
TEST(DigitClassifier, AFiveWhoseBowlOpensAtTheTopOfTheLowerHalfIsNoSix) {
  constexpr int kLeft = 10, kTop = 10, kRows = static_cast<int>(std::size(kTurnedFive));
  test::TBilevelTestPage page(60, 70);
  page.DrawArt(kTurnedFive, std::size(kTurnedFive), kLeft, kTop);
  ASSERT_TRUE(page.Encode());
  TShortRect box;
  box.Set(kLeft, kTop, kLeft + static_cast<int>(std::strlen(kTurnedFive[0])), kTop + kRows);
  const CDigitClassifier digits(page.image, 4);
  // Row 17 is the first full row of the picture and stands for the middle line; the last picture
  // row is passed as the bottom line.
  EXPECT_EQ(digits.ReadDigit(box, kTop, kTop + 17, kTop + kRows - 1), 5);
}

// Upper digits of other engravers' time signatures as the pair's box holds
// them, the middle staff line across them: a 7 whose stroke falls
// straight from its bar, one whose stroke is a diagonal, and a 2 and a 3
// of the first font.
// clang-format off
constexpr const char* kSevenUpright[] = {
      "####....############..........####",
      "####...##############.........####",
      "######################........####",
      "#######################......#####",
      "#########################...######",
      "#################################.",
      "#################################.",
      "#################################.",
      "######......#####################.",
      "#####........###################..",
      "#####.........##################..",
      "####...........###########..###...",
      "###.............#########..####...",
      ".................######....###....",
      "..........................####....",
      ".........................####.....",
      "........................#####.....",
      ".......................#####......",
      "......................######......",
      ".....................######.......",
      "##################################",
      "##################################",
      ".................#########........",
      "................#########.........",
      "...............##########.........",
      "..............##########..........",
      ".............###########..........",
      "............###########...........",
      "............###########...........",
      "...........############...........",
      "..........#############...........",
      ".........#############............",
      ".........#############............",
      "........##############............",
      "........##############............",
      ".......###############............",
      ".......###############............",
      ".......###############............",
      ".......###############............",
      ".......###############............",
      "......################............",
};
// The middle line takes rows 19 and 20. Above it the stroke has already begun to lean to the left,
// and below it goes on from column 20 to column 9, widening from 9 to 16 pixels as it falls.
constexpr const char* kSevenDiagonal[] = {
      ".........###########...........####",
      ".##....###############.........####",
      "###...#################.......#####",
      "########################......#####",
      "#########################.....#####",
      "##########################...######",
      "###################################",
      "##################################.",
      "##################################.",
      "#######....#######################.",
      "#####.......#####################..",
      "#####.........###################..",
      "####...........##################..",
      "####............#########.######...",
      "####..............######..######...",
      "###.......................#####....",
      ".##......................######....",
      ".#......................######.....",
      ".......................#######.....",
      "###################################",
      "###################################",
      "....................#########......",
      "...................#########.......",
      "..................##########.......",
      ".................###########.......",
      "................###########........",
      "...............############........",
      "..............#############........",
      "..............############.........",
      ".............#############.........",
      "............##############.........",
      "............##############.........",
      "...........##############..........",
      "...........##############..........",
      "..........###############..........",
      "..........###############..........",
      ".........################..........",
      ".........################..........",
      ".........################..........",
      ".........################..........",
      ".........################..........",
};
// The middle line covers rows 19 and 20. Under it the stroke runs down to the left and meets a
// foot that spreads over the full width near the bottom, with a tip rising at the right edge. A 7
// has a similar slant there but no such foot.
constexpr const char* kTwoOfTheUprightFont[] = {
      ".........#################........",
      ".......#####################......",
      "......#######################.....",
      "....#######........###########....",
      "...######...........###########...",
      "...######............###########..",
      "..#######.............##########..",
      ".##########...........###########.",
      ".###########..........###########.",
      ".############..........##########.",
      ".#############.........##########.",
      ".#############.........##########.",
      ".#############........###########.",
      ".#############........###########.",
      "..############........###########.",
      "..###########........############.",
      "...#########.........###########..",
      "....#######.........###########...",
      "......##............###########...",
      "##################################",
      "##################################",
      "................###########.......",
      "...............##########.........",
      "..............#########...........",
      ".............########.............",
      "...........########...............",
      "..........######..................",
      "........######.................###",
      ".......######..................###",
      ".....###############..........####",
      "....###################.......####",
      "...######################....#####",
      "..################################",
      ".#################################",
      ".################################.",
      "#################################.",
      "########..#######################.",
      "######......####################..",
      "#####.........##################..",
      "####...........################...",
      "####.............#############....",
};
// The picture is 32 columns by 40 rows. Its left side holds ink in two separate balls, one in each
// half, and the middle line in rows 19 and 20 runs between them, which is what makes the left side
// look like one tall stroke.
constexpr const char* kThreeOfTheUprightFont[] = {
      ".......##################.......",
      ".....######################.....",
      "....#######.....############....",
      "...#######........###########...",
      "..########.........###########..",
      "..#########.........###########.",
      ".###########........###########.",
      ".############........##########.",
      ".############........##########.",
      ".############........##########.",
      ".############........##########.",
      ".############........##########.",
      "..##########........###########.",
      "...########.........##########..",
      "....######.........###########..",
      "...................##########...",
      ".................###########....",
      ".............##############.....",
      "..........###############.......",
      "################################",
      "################################",
      "..............##############....",
      ".................############...",
      "..................############..",
      "...................############.",
      "....#####...........###########.",
      "..#########..........###########",
      ".###########.........###########",
      ".###########.........###########",
      "#############........###########",
      "#############........###########",
      "#############........###########",
      "############.........##########.",
      "############.........##########.",
      ".##########..........#########..",
      ".##########.........##########..",
      "..#########.......###########...",
      "...#########....############....",
      "....######################......",
      "......##################........",
};
// Two 9s whose bowl closes onto the stem just under the middle line: the
// stem's inner edge makes a hump there like a 3's middle point.
constexpr const char* kNineOfTheThinLinedFont[] = {
      "....#######..#####......",
      "...######......#####....",
      "..#######......#####....",
      ".#######........#####...",
      ".#######........######..",
      "########........######..",
      "########........#######.",
      "########........#######.",
      "########........#######.",
      "########........########",
      "########........########",
      "########........########",
      ".#######........########",
      ".#######........########",
      "..#######......#########",
      "########################",
      "########################",
      "########################",
      ".........#####..########",
      "................########",
      "................########",
      "................########",
      "...#####........########",
      "..#######.......#######.",
      ".#########......#######.",
      ".#########......#######.",
      ".#########......######..",
      ".#########.....#######..",
      ".########......######...",
      "..######.......#####....",
      "..######......#####.....",
      "...######....#####......",
      ".....############.......",
};
// The line covers rows 19 and 20, and the bowl closes just under it in rows 21 and 22. Rows 23 to
// 25 are white on the left before the ball at the foot begins in row 26, so the lower half alone
// looks much like that of a 3; the closed left side of the upper half is what tells them apart.
constexpr const char* kNineOfTheBoldFont[] = {
      "........################.........",
      ".......###################.......",
      ".....##########..##########......",
      "....##########.....#########.....",
      "...##########.......#########....",
      "...#########........##########...",
      "..##########.........#########...",
      ".##########..........##########..",
      ".##########..........##########..",
      ".##########...........##########.",
      ".##########...........##########.",
      "###########...........##########.",
      "###########..........############",
      ".##########..........############",
      ".##########..........############",
      ".###########.........############",
      ".###########........#############",
      "..###########.......#############",
      "...##########......##############",
      "#################################",
      "#################################",
      "......##############..###########",
      "........##########....###########",
      "......................###########",
      "......................###########",
      "......................###########",
      ".......###............##########.",
      ".....#######..........##########.",
      "....##########........##########.",
      "...###########........#########..",
      "...############.......#########..",
      "...############......##########..",
      "..#############......#########...",
      "..#############......########....",
      "...###########......#########....",
      "...###########......########.....",
      "....#########......########......",
      ".....########.....########.......",
      "......###################........",
      ".......################..........",
      "........##############...........",
};
// The upper 5 of a five-four, lightly worn and turned half a degree, as
// the page's levelling leaves it: the ball at the foot of the bowl has
// grown into the middle line, which closes the bowl on the left.
constexpr const char* kFiveOfAWornBravuraPage[] = {
      "...##########################...",
      "...#########################....",
      "...#########################....",
      "...#########################....",
      "..##########################....",
      "..#########################.....",
      "..########################......",
      "..#######################.......",
      "..######################........",
      "..####...############...........",
      "..####..........................",
      "..####..........................",
      "..####..........................",
      "..####..........................",
      "..####....############..........",
      "..######################........",
      "..########################......",
      "..#######....##############.....",
      "..#####.........############....",
      "#######.........#############...",
      "################################",
      "################################",
      "......##...........############.",
      ".....####..........############.",
      "...########........############.",
      "..##########.......############.",
      ".############.......############",
      ".#############......############",
      ".#############......############",
      "##############......############",
      "##############.....############.",
      "##############.....############.",
      "##############.....############.",
      "#############......############.",
      ".############.....############..",
      ".###########......############..",
      ".#########.......############...",
      "...########......############...",
      "....########################....",
      ".....######################.....",
      ".....#####################......",
};
// The line covers rows 20 and 21, and ink follows at the left directly from row 22 on. The opening
// under the line that marks `kTurnedFive` as a 5 is therefore absent, and the reading has to rest
// on the upper half, where the right side is white in rows 10 to 12.
constexpr const char* kFiveOfAWornLelandPage[] = {
      ".###########################..",
      ".###########################..",
      ".##########################...",
      "..#########################...",
      "..########################....",
      "..#######################.....",
      "..#######################.....",
      "..#####################.......",
      "..###################.........",
      "..#####......####.............",
      "..####........................",
      "..####........................",
      "..####........................",
      "..####.....########...........",
      "..####..##############........",
      "..######################......",
      "..########################....",
      "..#########################...",
      ".##########....#############..",
      "###########.....############..",
      "##############################",
      "##############################",
      ".######............###########",
      "..#####.............##########",
      "...####.............##########",
      "...#######..........##########",
      "..#########.........##########",
      ".###########........##########",
      ".###########........##########",
      "############........##########",
      "############........##########",
      "############.......###########",
      "############.......##########.",
      ".###########.......##########.",
      ".##########.......##########..",
      ".#########.......###########..",
      "..########......###########...",
      "....#########..############...",
      ".....####################.....",
      "......##################......",
      ".......################.......",
};
// clang-format on

TEST(DigitClassifier, DigitsOfOtherEngraversAreRead) {
  // The table keeps a pointer and a row count because the pictures differ in height and an array's
  // size is lost once it is passed as a pointer.
  const struct {
    const char* what;
    const char* const* art;
    size_t rows;
    // Counted from the top of the picture and not of the page. The line is two rows thick in these
    // pictures, so 19 means rows 19 and 20.
    int lineRow;  // the middle staff line's first row
    int digit;
  } cases[] = {
      {"upright 7, once read as a 2", kSevenUpright, std::size(kSevenUpright), 20, 7},
      {"diagonal 7, once unread", kSevenDiagonal, std::size(kSevenDiagonal), 19, 7},
      {"2 of the upright font", kTwoOfTheUprightFont, std::size(kTwoOfTheUprightFont), 19, 2},
      // As wide as four fifths of its height, it is tried as "1x" first;
      // its round left side, as tall as a 1 once the line counts, is none.
      {"3 of the upright font, once read as 14", kThreeOfTheUprightFont,
       std::size(kThreeOfTheUprightFont), 19, 3},
      {"9 over thin staff lines, once read as a 3", kNineOfTheThinLinedFont,
       std::size(kNineOfTheThinLinedFont), 15, 9},
      {"bold 9, once read as a 3", kNineOfTheBoldFont, std::size(kNineOfTheBoldFont), 19, 9},
      {"Bravura's worn 5, once read as a 6", kFiveOfAWornBravuraPage,
       std::size(kFiveOfAWornBravuraPage), 20, 5},
      {"Leland's worn 5, once read as a 6", kFiveOfAWornLelandPage,
       std::size(kFiveOfAWornLelandPage), 20, 5},
  };
  constexpr int kLeft = 10, kTop = 10;
  for (const auto& c : cases) {
    test::TBilevelTestPage page(60, 70);
    page.DrawArt(c.art, c.rows, kLeft, kTop);
    ASSERT_TRUE(page.Encode());
    TShortRect box;
    // The width is taken from the first row alone, so the rows of a picture must be equally long;
    // a longer row would put ink outside the box.
    box.Set(kLeft, kTop, kLeft + static_cast<int>(std::strlen(c.art[0])),
            kTop + static_cast<int>(c.rows));
    const CDigitClassifier digits(page.image, 4);
    // These pictures stop above the bottom staff line, so the row just below the last picture row
    // is passed for it. The tests of the turned 4, 7 and 5 pass the last picture row itself.
    EXPECT_EQ(digits.ReadDigit(box, kTop, kTop + c.lineRow, kTop + static_cast<int>(c.rows)),
              c.digit)
        << c.what;
  }
}

// Digits of two faces that no prototype was drawn from (a roman face and a
// geometric one), as drawn at the staff space of a 300-dpi page, with the
// outer staff lines above and below, the middle one across, and three
// columns either side of the digit: two 9s whose bowls the procedure does
// not take for a 9's. The procedure read neither.
// clang-format off
constexpr const char* kNineOfARomanFace[] = {
    "################################",
    "################################",
    "........################........",
    ".......#######....#######.......",
    "......######.......#######......",
    ".....######.........#######.....",
    ".....######.........#######.....",
    "....#######..........#######....",
    "....######...........#######....",
    "...#######...........#######....",
    "...#######...........########...",
    "...#######...........########...",
    "...#######...........########...",
    "...#######...........########...",
    "...#######...........########...",
    "...########..........########...",
    "...########..........########...",
    "...#########........#########...",
    "....#########.......#########...",
    "################################",
    "################################",
    ".....###############.########...",
    "......#############..#######....",
    ".......##########....#######....",
    ".........#######.....#######....",
    "....................#######.....",
    "....................#######.....",
    "....................#######.....",
    "....................######......",
    "...................#######......",
    "...................######.......",
    "..................######........",
    ".................#######........",
    ".................######.........",
    "................######..........",
    "..............#######...........",
    "............#######.............",
    "......############..............",
    "################################",
    "################################",
};
// The bowl is closed and the tail runs down to the left as one straight slant, from column 16 to
// column 9, without a hook or ball at its foot. The lower left is thus white near the bottom,
// where the 9s drawn further up have ink.
constexpr const char* kNineOfAGeometricFace[] = {
    "#################################",
    "#################################",
    "........#################........",
    ".......###################.......",
    "......#####################......",
    ".....#######################.....",
    ".....#######################.....",
    "....#########.......#########....",
    "....########.........########....",
    "....#######...........########...",
    "...########...........########...",
    "...#######.............#######...",
    "...#######.............#######...",
    "...#######.............#######...",
    "...#######.............#######...",
    "...#######.............#######...",
    "...########...........########...",
    "...########...........########...",
    "....########.........########....",
    "#################################",
    "#################################",
    ".....#######################.....",
    "......######################.....",
    "......#####################......",
    ".......###################.......",
    ".........#################.......",
    "............#############........",
    "................########.........",
    "...............#########.........",
    "...............########..........",
    "..............########...........",
    ".............#########...........",
    ".............########............",
    "............########.............",
    "...........#########.............",
    "...........########..............",
    "..........########...............",
    ".........#########...............",
    "#################################",
    "#################################",
};
// clang-format on

TEST(DigitClassifier, DigitsOfFacesItWasNotMadeForAreRead) {
  // `kGap` is the distance between the tops of neighbouring lines and `kLine` their thickness. Two
  // gaps and one line make 2 * 19 + 2 = 40 rows, which is the height a picture in this test must
  // have, as `DrawArt` is given that number and not the array's size.
  constexpr int kLeft = 10, kTop = 10, kMargin = 3, kGap = 19, kLine = 2;
  const struct {
    const char* what;
    const char* const* art;
    int digit;
  } cases[] = {
      {"9 of a roman face", kNineOfARomanFace, 9},
      {"9 of a geometric face", kNineOfAGeometricFace, 9},
  };
  for (const auto& c : cases) {
    const int width = static_cast<int>(std::strlen(c.art[0]));
    // The page is made to fit: a picture of 32 columns and 40 rows gets a page of 52 by 60, with
    // ten white pixels on each side.
    test::TBilevelTestPage page(width + 2 * kLeft, 2 * kGap + kLine + 2 * kTop);
    page.DrawArt(c.art, 2 * kGap + kLine, kLeft, kTop);
    ASSERT_TRUE(page.Encode());
    // The box the pair's trim gives: the digit's columns, from under the
    // top line to the bottom line.
    TShortRect box;
    // For the 32 columns of the roman 9 this gives columns 13 to 38 and rows 12 to 47, so the box
    // holds 36 of the picture's 40 rows. The outer lines lie outside it, while the middle line
    // still crosses the digit inside.
    box.Set(kLeft + kMargin, kTop + kLine, kLeft + width - kMargin, kTop + 2 * kGap);
    const CDigitClassifier digits(page.image, 4);
    // The outer lines are named by their first rows, 10 and 48. The top one is therefore above the
    // box, and the bottom one equals the box's exclusive end.
    EXPECT_EQ(digits.ReadDigit(box, kTop, kTop + kGap, kTop + 2 * kGap), c.digit) << c.what;
  }
}

// The digits of installed faces drawn as a time signature draws them: the
// glyph scaled to span two staff spaces over three staff lines, at the
// staff space of the engraved pages at 300 dpi and of the same pages
// scanned at 200 dpi. Text faces set in bold; music faces by their
// time-signature digits. A face that is not installed is passed over.
struct TDigitFace {
  // The name must match the font database exactly, since the test looks it up in the list of
  // installed families.
  const char* family;
  bool bold;
  // Text faces have their digits at the ordinary code point of '0'. The music faces that follow
  // the SMuFL standard keep time signature digits in a block of their own that starts at U+E080,
  // so a plain '0' would not select those glyphs.
  char16_t zero;       // the code point of the face's digit 0
  // The leading and trailing spaces belong to the format. The test looks for the text with a space
  // on both sides, so a list without them would miss its first or last entry. An empty string
  // excludes no text.
  const char* unread;  // the texts not read yet, each between spaces
};

// A serif face's 1 stands on a foot, and a wide round 6 or 8 passes for
// a "1x"; those are not read yet.
constexpr TDigitFace kDigitFaces[] = {
    {"DejaVu Sans", true, u'0', " 1 6 12 "},   {"DejaVu Serif", true, u'0', " 1 6 8 12 "},
    {"Liberation Sans", true, u'0', " 1 12 "}, {"Liberation Serif", true, u'0', " 1 6 12 16 "},
    {"Bravura", false, u'\uE080', ""},         {"Leipzig", false, u'\uE080', ""},
    {"Leland", false, u'\uE080', ""},          {"Gootville", false, u'\uE080', ""},
    {"Emmentaler-20", false, u'0', ""},
};

// Each installed face is drawn at two sizes with eleven texts, and the classifier must return the
// number drawn. A text listed as unread for its face is left out at both sizes.
TEST(DigitClassifier, DigitsOfInstalledFacesAreRead) {
  // Qt needs an application object before fonts can be used, and the engraver fonts must be added
  // before the families are listed below; otherwise those faces could be passed over as not
  // installed.
  test::QtApp<QGuiApplication>();
  test::AddEngraverDigitFonts();
  // `gap` is the distance between line tops, `line` the thickness and `unit` the value given to
  // the classifier. The second set is the first scaled from 300 to 200 dpi: 19 * 200 / 300 is
  // about 12.7, taken as 13.
  const struct { int gap, line, unit; } kScales[] = {{19, 2, 4}, {13, 1, 3}};
  const char* const kTexts[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "12", "16"};
  constexpr int kTop = 20, kLeft = 20;
  int faces = 0;
  for (const TDigitFace& face : kDigitFaces) {
    // Availability depends on the machine, so a missing face is no failure. `faces` counts those
    // present, which the end of the test needs.
    if (!QFontDatabase::families().contains(QString::fromLatin1(face.family))) continue;
    ++faces;
    for (const auto& scale : kScales)
      for (const char* text : kTexts) {
        // The spaces keep a short text from matching inside a longer one. With " 12 " in the list,
        // a search for "1" would hit, but " 1 " does not, so a face that can't read "12" is still
        // tested with "1".
        if (std::strstr(face.unread, (" " + std::string(text) + " ").c_str()) != nullptr) continue;
        const QImage ink = test::DrawnDigitInk(face.family, face.bold, face.zero, text);
        // A null image means the glyphs could not be drawn. Stopping here also keeps the division
        // by `ink.height()` below from being reached without a picture.
        ASSERT_FALSE(ink.isNull()) << face.family << " " << text;
        // The digit spans from the first row of the top line to the last row of the bottom one: 2
        // * 19 + 2 = 40 rows, or 2 * 13 + 1 = 27. The width keeps the glyph's proportions, and
        // adding half the divisor rounds to nearest: ink of 30 by 50 scaled to 40 rows is (1200 +
        // 25) / 50 = 24 wide.
        const int height = 2 * scale.gap + scale.line,
                  width = (ink.width() * height + ink.height() / 2) / ink.height();
        // The aspect ratio can be ignored because `width` already holds it; this way the image has
        // exactly the computed size, which the pixel loops rely on. Smooth scaling leaves grey
        // edges, which are cut to black and white further down.
        const QImage scaled =
            ink.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        test::TBilevelTestPage page(width + 2 * kLeft, height + 2 * kTop);
        // Three staff lines across the whole page, the digit's first and last rows lying on the
        // outer two. For the larger scale they start at rows 20, 39 and 58.
        for (int line = 0; line < 3; ++line)
          page.Fill(0, kTop + line * scale.gap, width + 2 * kLeft,
                    kTop + line * scale.gap + scale.line);
        // Pixels darker than mid grey become ink. White pixels are not written, so the staff lines
        // drawn before stay visible inside and around the digit, as on a printed page.
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            if (qGray(scaled.pixel(x, y)) < 128)
              page.Fill(kLeft + x, kTop + y, kLeft + x + 1, kTop + y + 1);
        ASSERT_TRUE(page.Encode());
        // The row trim leaves the outer lines out of the box.
        TShortRect box;
        // At the larger scale the rows run from 22 to 57, which leaves out the two rows of each
        // outer line. The digit's own ink in those rows is cut off with them.
        box.Set(kLeft, kTop + scale.line, kLeft + width, kTop + 2 * scale.gap);
        const CDigitClassifier digits(page.image, scale.unit);
        // The expected value is the whole number, so a two-digit text such as "12" must come back
        // from a single call as 12 and not as its first digit.
        EXPECT_EQ(digits.ReadDigit(box, kTop, kTop + scale.gap, kTop + 2 * scale.gap),
                  std::atoi(text))
            << face.family << " " << text << " at staff space " << scale.gap;
      }
  }
  // Without this the test would pass on a machine without the fonts, having compared nothing; now
  // it is reported as skipped.
  if (faces == 0) GTEST_SKIP() << "none of the faces is installed";
}

// The lower 4 of a worn 4/4 on a turned page, from its third staff line
// down to its fifth, the box's columns and three more on each side: wear
// broke the cross bar beside the diagonal's foot.
constexpr int kWornFourLeft = 511, kWornFourTop = 378;
// The picture is 34 columns by 40 rows. Rows 0, 19 and 38 lie on page rows 378, 397 and 416, the
// third, fourth and fifth staff line. The break shows from row 26 on, where white columns part the
// bar's left piece from the stem, and in rows 27 and 28 the bar is whole again to the right of
// another gap.
constexpr const char* kWornFour[] = {
    "##################################", "#####......#######################",
    "............#############.........", "............#############.........",
    "............############..........", "............###########...........",
    "............##########............", "............#########.............",
    "...........#########....#.........", "...........#########...###........",
    "...........########....###........", "...........#######....####........",
    "..........#######....#####........", "..........######....######........",
    ".........#####.....#######........", "........######....########........",
    "........#####....#########........", "........#####....#########........",
    ".....##########..##########.......", "##################################",
    "#########......###################", ".....###........##########........",
    ".....##..........#########........", "....##..........##########........",
    "...##...........#########.........", "...###...........#########........",
    "..#####...#####..#########........", "..#####...#####################...",
    "..#####...######################..", "....##.........################...",
    "................###########.......", ".................#########........",
    "................##########........", "................##########........",
    "...............############.......", "..............#############.......",
    "...........##################.....", "......##########################..",
    "##################################", "######.........###################",
};

// The drawn page (ink 1) given to the engine as a scan of 300 dpi.
bool LoadInkAt300Dpi(CRecogEngine& engine, const TImage& ink) {
  // `Invert` works in place and `ink` is const, so the conversion is done on a copy and the
  // caller's page keeps its ink as 1.
  TImagePtr encoded(AllocImage());
  CopyImage(encoded.get(), &ink);
  Invert(encoded.get());
  // The header is copied by value, so setting the resolution changes what the engine is told and
  // not the header inside the image. Without a vertical counterpart being set here, the vertical
  // resolution stays as the image had it.
  BITMAPINFOHEADER header = *GetImageHeader(encoded.get());
  header.biXPelsPerMeter = test::PelsPerMetreFor(300);
  // The page's size and resolution are handed over before the runs are encoded, so the engine has
  // the geometry when it takes in the bits. Keep this order.
  engine.SetPageGeometry(header);
  // The result tells whether encoding succeeded, and both callers check it before they search the
  // page.
  return engine.RunImage().EncodeRuns(engine.PageBitmap(), GetImageBits(encoded.get()));
}

// The column trim stops at the diagonal beside the break and cuts the
// digit's foot off; the half is read again as it was split.
TEST(TimeSignatureDigits, ADigitTheColumnTrimCutsIsReadAsSplit) {
  TImagePtr ink = test::BlankPage(800, 600);
  // First rows of the five lines, 19 apart. The picture must agree with them: its top, 378, is the
  // third line, and 38 rows further down lies the fifth at 416.
  const int lines[5] = {340, 359, 378, 397, 416};
  for (int line : lines) FillImageRect(ink.get(), 400, line, 300, 2, 1);
  const int rows = static_cast<int>(std::size(kWornFour));
  // The lines drawn just before cross this area, so it is cleared first. The picture brings its
  // own stretch of the lines, with the breaks and steps of the worn page; without the clearing,
  // full lines would show through its white pixels.
  FillImageRect(ink.get(), kWornFourLeft, kWornFourTop, 34, rows, 0);
  for (int r = 0; r < rows; ++r)
    for (int x = 0; kWornFour[r][x] != 0; ++x)
      if (kWornFour[r][x] == '#')
        FillImageRect(ink.get(), kWornFourLeft + x, kWornFourTop + r, 1, 1, 1);
  CRecogEngine engine;
  ASSERT_TRUE(LoadInkAt300Dpi(engine, *ink));
  // The stave record has to describe the lines drawn above: columns 400 to 700, first line at row
  // 340, spacing 19.
  const TStaveRecord stave = test::LevelStave(2, 400, 700, lines[0], 19, 0);
  TShortRect box;
  // Columns 514 to 541 are picture columns 3 to 30, so three columns on each side stay outside the
  // box. Its rows run from the first line to just above the fifth and thus take in both halves of
  // a signature, although a digit is drawn in the lower one alone.
  box.Set(514, 340, 542, 416);
  // Neither start value is a possible result of the checks below, so an output that was left
  // unwritten would show up as a failure.
  int numerator = -1, denominator = -1;
  CTimeSignatureSearch(engine, stave).ReadTimeSignatureDigits(box, &numerator, &denominator);
  EXPECT_EQ(numerator, 0) << "the upper half is empty";
  // The box cuts off nothing of the digit by itself; the break in the bar is what misleads the
  // column trim. The 4 is found because the half is tried once more with the columns it had before
  // trimming.
  EXPECT_EQ(denominator, 4);
}

// A C across the middle line, two staff spaces tall, open to the right,
// and a cut stroke through it `stroke` rows long (none when 0).
bool AllaBreveIsVerified(int stroke) {
  // Builds the page, draws the symbol and returns the answer of `VerifyAllaBreve`, so that the
  // cases of the test differ in the length of the stroke alone.
  TImagePtr ink = test::BlankPage(800, 600);
  const int lines[5] = {340, 360, 380, 400, 420};
  for (int line : lines) FillImageRect(ink.get(), 400, line, 300, 2, 1);
  // The centre lies on the first row of the middle line. The C then covers rows 359 to 401, about
  // from the second line at 360 to the fourth at 400.
  const int cx = 500, cy = 380;
  // The outline is an ellipse, drawn row by row: half as tall as 21 rows (21 * 21 = 441) and 14
  // columns to either side. At `dy` 0 `outer` is 14, and at 21 it is 0, which leaves a single
  // pixel at the tip.
  for (int dy = -21; dy <= 21; ++dy) {
    const int outer = static_cast<int>(14 * std::sqrt(1.0 - dy * dy / 441.0));
    // The white inside is a smaller ellipse, 13 rows up and down. Beyond that the row is solid
    // ink, which makes the thick top and bottom of the C. It also keeps the root below from
    // getting a negative argument, since `dy * dy` is at most 169 there.
    if (std::abs(dy) > 13) {
      FillImageRect(ink.get(), cx - outer, cy + dy, 2 * outer + 1, 1, 1);
      continue;
    }
    const int inner = static_cast<int>(8 * std::sqrt(1.0 - dy * dy / 169.0));
    // The left side of the C, from the outer ellipse to two columns inside the inner one. In the
    // middle row `outer` is 14 and `inner` 8, so 8 columns from 486 to 493 are filled.
    FillImageRect(ink.get(), cx - outer, cy + dy, outer - inner + 2, 1, 1);
    // The right arms are drawn just for rows 9 to 13 away from the centre, so the C stays open
    // over the 17 rows between. At `dy` 10, `outer` is 12 and `inner` 5, which fills columns 507
    // to 513.
    if (std::abs(dy) > 8) FillImageRect(ink.get(), cx + 2 + inner, cy + dy, outer - inner, 1, 1);
  }
  // The stroke is 3 columns wide, next to the centre, and is centred on the middle line. A length
  // of 64 covers rows 348 to 411. A length of 50 covers 355 to 404, so it passes the C by 4 rows
  // above and 3 below.
  if (stroke > 0) FillImageRect(ink.get(), cx + 1, cy - stroke / 2, 3, stroke, 1);
  CRecogEngine engine;
  // An `ASSERT_TRUE` can't be used here, as it returns without a value and this function returns a
  // bool.
  EXPECT_TRUE(LoadInkAt300Dpi(engine, *ink));
  const TStaveRecord stave = test::LevelStave(2, 400, 700, lines[0], 20, 0);
  TShortRect box;
  // The box reaches 8 rows beyond the outer lines, from 332 to 427, so even the longer stroke of
  // 64 rows lies inside it with white above and below.
  box.Set(cx - 24, lines[0] - 8, cx + 24, lines[4] + 8);
  return CTimeSignatureSearch(engine, stave).VerifyAllaBreve(box, lines);
}

// Some fonts cut the C with a stroke reaching only a little beyond it;
// the C alone is no alla breve.
TEST(TimeSignatureSymbols, AnAllaBreveIsVerifiedByItsCutStroke) {
  struct Case {
    const char* what;
    int stroke;
    bool verified;
  };
  // The lengths are to be compared with the staff space of 20 and the C's own 43 rows: 64 is a
  // little over three spaces, and 50 goes just 7 rows past the C in total.
  const Case cases[] = {
      {"a stroke of three staff spaces", 64, true},
      {"a stroke a little longer than the C", 50, true},
      {"no stroke", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AllaBreveIsVerified(c.stroke), c.verified) << c.what;
}

// The first argument of `AddDigit` decides where a box goes: true opens a new item and false joins
// the latest one. The calls therefore have to come system by system, with the opening stave first.
TEST(TimeSignatureManager, KeepsOneItemPerSystemWithEveryStavesBox) {
  CLocMgrTimeSign manager;
  manager.AddDigit(true, 0, CRect(100, 10, 130, 60), 3, 4);
  // The same numbers as the open item, so the box is added to it and its rectangle grows. The
  // columns 102 to 128 lie within the first box, so just the bottom moves, from 60 to 160.
  manager.AddDigit(false, 1, CRect(102, 110, 128, 160), 3, 4);
  // Numbers that differ from the system's item are dropped.
  manager.AddDigit(false, 2, CRect(100, 210, 130, 260), 2, 4);
  // An item may be opened with a numerator of 0, a part that was not read; the checks below find
  // the 0 and the 4 stored as given.
  manager.AddDigit(true, 3, CRect(400, 310, 430, 360), 0, 4);
  ASSERT_EQ(manager.GetCount(), 2);
  const auto& first = *static_cast<const TLocTimeSignData*>(manager.GetItem(0));
  // Two boxes, not three: the third stave read 2/4 while the item holds 3/4. The rectangle on the
  // next line confirms it, as its bottom is 160 and not 260.
  EXPECT_EQ(first.count, 2);
  EXPECT_EQ(first.rect, CRect(100, 10, 130, 160));
  const auto& second = *static_cast<const TLocTimeSignData*>(manager.GetItem(1));
  EXPECT_EQ(second.numerator, 0);
  EXPECT_EQ(second.denominator, 4);
  // The boxes of a system beyond the item's capacity are ignored.
  for (int i = 0; i < 150; ++i) manager.AddDigit(false, 3, CRect(400, 300 + i, 430, 360 + i), 0, 4);
  EXPECT_EQ(static_cast<const TLocTimeSignData*>(manager.GetItem(1))->count,
            TLocTimeSignData::kMostDigits);
}

// Line, staff, bar within the line and the signature's code (numerator x
// 256 + denominator; 2 or 4 alone for the symbols).
using TTimeKey = std::tuple<int, int, int, int>;

// Counts the signatures of the bars from `first` up to but not including `end`, once for each
// stave. The same routine serves the drawn score and the recognised one, so both are keyed alike
// and can be compared directly.
void CollectTimes(CSystemManager& bars, int line, int first, int end, int staves,
                  std::map<TTimeKey, int>& times) {
  for (int bar = first; bar < end; ++bar) {
    CSystem* system = bars.GetSystem(bar);
    const CTimeSignatureChunk* time = system->GetTimeSignature();
    // Bars may share one signature object. Asking for its first holder counts it where it begins
    // and passes over the later bars under the same signature.
    if (!time || !time->IsFirstHolder(system)) continue;
    // A stored denominator of 0 marks a symbol, whose numerator is then the code itself: 4/0
    // becomes 4. The digits 2/2 become 514, so they stay distinct from the symbol with code 2.
    const int code = time->GetStoredDenominator() == 0
                         ? time->GetNumerator()
                         : Digits(time->GetNumerator(), time->GetStoredDenominator());
    // The bar is kept relative to its line, so one bar missed or added on an earlier line doesn't
    // shift the keys of the later ones. The signature belongs to the whole system, so with two
    // staves it adds two entries.
    for (int staff = 0; staff < staves; ++staff) ++times[{line, staff, bar - first, code}];
  }
}

class TimeSignaturePagesTest : public test::LayoutTest {
 public:
  // Runs after the constructor of `LayoutTest` and before the test body, so the application exists
  // when the score is drawn.
  TimeSignaturePagesTest() { test::QtApp<QGuiApplication>(); }
};

// A round trip: a score is built, given its signatures, laid out, drawn and recognised, and the
// signatures found are matched against those of the score by line, stave, bar and code.
TEST_F(TimeSignaturePagesTest, SignaturesAreReadAtTheStartAndAtBarlines) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  constexpr int kStaves = 2;
  test::BuildNotesScore(score(), direct, kStaves, 16);
  CPart& part = *score().GetParts().front();
  CSystemManager& bars = *part.GetSystemManager();
  // Digits of every kind the classifier reads, and both symbols; 0 as the
  // denominator asks for a symbol.
  const struct {
    int bar, numerator, denominator;
  } changes[] = {
      {0, 3, 4}, {2, 2, 4},  {3, 6, 8},   {5, 4, 0},  {6, 2, 0},  {8, 12, 8},
      {9, 9, 8}, {11, 5, 4}, {12, 3, 16}, {13, 7, 8}, {14, 2, 2},
  };
  // A change is made at its own bar, and bars without an entry keep what precedes them, so the
  // longer gaps in the list test that no signature is found where none is drawn.
  for (const auto& c : changes)
    bars.GetSystem(c.bar)->ChangeTimeSignature(direct, c.numerator, c.denominator);
  // Spacing follows the changes, since a signature takes up room in its bar, and it must be done
  // before the page is drawn.
  test::SpaceBarsAsLaidOut(part, direct);
  TImagePtr drawn = test::DrawScorePage(score(), 0, 0);
  ASSERT_NE(drawn, nullptr);
  // A "12" reaches past the 8 under it on both sides and is read over the
  // whole width of its ink; so does "16", whose 6 reaches past the 3 over
  // it beyond the white inside of its bowl. Missed today on the turned
  // page: the common time after a barline.
  const struct {
    // `recall` is the share of the true signatures that must be found, and `precision` the share
    // of those found that must be true. The clean page has to be perfect; the turned one may miss
    // or add a tenth.
    const char* what;
    double specks, degrees;
    unsigned seed;
    double recall, precision;
  } cases[] = {
      {"clean", 0, 0, 0, 1.0, 1.0},
      {"turned with specks", 0.002, -1, 13, 0.9, 0.9},
  };
  for (const auto& c : cases) {
    // The angle comes before the specks in this call, the other way round than in the table. The
    // same drawing serves both cases, and the fixed seed makes the specks the same in every run.
    TImagePtr page = test::ScannedCopy(drawn.get(), c.degrees, c.specks, c.seed);
    // A new fixture and engine for each case, so nothing recognised on the clean page can carry
    // over to the turned one.
    test::BuilderFixture fixture;
    CRecogEngine engine;
    ASSERT_TRUE(test::RecognisePage(page.get(), fixture, engine)) << c.what;
    std::map<TTimeKey, int> truth, found;
    // The truth is taken from the lines of the first page, as that is the page that was drawn.
    // Signatures on a later page would otherwise count as missed.
    const auto& lines = GetPartPages(part)->GetPages().front()->GetLines();
    for (size_t line = 0; line < lines.size(); ++line)
      CollectTimes(bars, static_cast<int>(line), lines[line]->GetFirstBar()->GetIndex(),
                   lines[line]->GetLastBar()->GetIndex() + 1, kStaves, truth);
    // The recognised score has no laid-out lines to ask. The builder's list of first bars stands
    // in for them, and a line's bars run from its entry to the next one.
    const std::vector<CSystem*>& firsts = fixture.builder->GetLineFirstBars();
    CSystemManager& recognised = *fixture.builder->GetPart()->GetSystemManager();
    for (size_t line = 0; line < firsts.size(); ++line) {
      // A line ends where the next begins; the last one ends with the last bar recognised. This
      // bound is exclusive already, unlike the last bar of a drawn line, to whose index 1 is added
      // above.
      const int end =
          line + 1 < firsts.size() ? firsts[line + 1]->GetIndex() : recognised.GetSystemCount();
      CollectTimes(recognised, static_cast<int>(line), firsts[line]->GetIndex(), end, kStaves,
                   found);
    }
    int truthCount = 0, foundCount = 0, right = 0;
    for (const auto& [key, count] : truth) truthCount += count;
    for (const auto& [key, count] : found) {
      foundCount += count;
      // A find counts as right when its line, stave, bar and code agree with the truth. Taking the
      // smaller count keeps a key found twice but true once from scoring twice. A signature put
      // one bar too far is thus neither right nor harmless: it lowers precision, and the true one
      // stays missed and lowers recall.
      if (const auto it = truth.find(key); it != truth.end()) right += std::min(count, it->second);
    }
    std::printf("%s: times truth %d found %d right %d\n", c.what, truthCount, foundCount, right);
    // The bounds are products rather than quotients, so a count of 0 needs no division. With 22
    // true signatures and a recall of 0.9 the limit is 19.8, so at least 20 must be right.
    EXPECT_GE(right, c.recall * truthCount) << c.what;
    // Finding nothing would meet this bound, 0 against 0; the recall check before it is the one
    // that rejects that case.
    EXPECT_GE(right, c.precision * foundCount) << c.what;
  }
}

}  // namespace
}  // namespace nv
