// The clef decision between the three shapes, the C clef's kind from its
// place, the percussion bars, the segment finder and the found-sign list,
// on values and on small drawn staves (line gap 20, top line at row 300).
#include "recognition/staffsigns/clef_search.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <vector>

#include "recognition/control/symbol_pass.h"
#include "recognition/freesymbols/loc_managers.h"
#include "recognition/freesymbols/note_test_page.h"
#include "recognition/shapes/bilevel_test_page.h"

namespace nv {
namespace {

using namespace nv::recognition;
using Page = test::TNoteTestPage;

TEST(ClefSearch, TheDecisionWeighsEachShapeAgainstItsLevel) {
  struct Case {
    double treble, bass, c;
    // `cKind` is handed in ready-made and may come back only when the C shape wins, as in the
    // tenor row (0.75 against 0.7 and 0.6) and the mezzo-soprano row. The other rows with a C kind
    // set check that it does not leak into the result. A `kind` of 0 means no clef, which differs
    // from `kAskPercussion`.
    int cKind, kind;
  };
  const Case cases[] = {
      // Every shape at or below its level: the percussion bars are asked.
      {0.64, 0.66, 0.55, kClefAlto, kAskPercussion},
      {-1, -1, -1, 0, kAskPercussion},
      {0.641, 0.5, 0.5, kClefAlto, kClefTreble},
      // Ties go to the treble clef, then to the bass clef.
      {0.8, 0.8, 0.8, kClefAlto, kClefTreble},
      {0.5, 0.8, 0.8, kClefTenor, kClefBass},
      {0.7, 0.8, 0.5, kClefAlto, kClefBass},
      {0.7, 0.6, 0.75, kClefTenor, kClefTenor},
      {0.6, 0.6, 0.56, kClefMezzoSoprano, kClefMezzoSoprano},
      // A treble above its level that loses to a bass below its own: no
      // clef and no percussion test.
      {0.65, 0.655, 0.5, kClefAlto, 0},
  };
  // The three scores are printed on failure because the rows carry no name.
  for (const Case& c : cases)
    EXPECT_EQ(DecideClef(c.treble, c.bass, c.c, c.cKind), c.kind)
        << c.treble << " " << c.bass << " " << c.c;
}

// The kind depends on the difference between the two spaces, not on their sizes. The limit of 20
// is a quarter of the stave height 80. More space below means the body sits high, which gives the
// tenor clef; more space above gives the mezzo-soprano clef.
TEST(ClefSearch, ACClefsKindFollowsTheSpaceAboveAndBelowItsBody) {
  // Stave height 80: spaces that differ by less than 20 give the alto clef.
  struct Case {
    // The rows probe the limit from both sides: 10 and 29 differ by 19 and stay alto in either
    // order, while 0 and 20 differ by exactly 20 and already change the kind. With 5 and 40 the
    // difference is 35, so a space above that is not zero does not prevent the tenor clef.
    int above, below, kind;
  } cases[] = {
      {0, 0, kClefAlto},          {10, 29, kClefAlto}, {0, 20, kClefTenor},
      {20, 0, kClefMezzoSoprano}, {29, 10, kClefAlto}, {5, 40, kClefTenor},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CClefKind(c.above, c.below, 80), c.kind) << c.above << " " << c.below;
}

// The finder starts from a given column, widens the segment to both sides and returns the
// profile's value at the peak, or -1 when the starting column is not strong. Start, end and peak
// are column indices, and the end is inclusive.
TEST(ClefSearch, SegmentsGrowOverWeakColumnsAndEndAtAGap) {
  // Threshold 12: above it counts strong, down to 10 weak.
  const std::vector<int16_t> p = {0, 13, 20, 11, 11, 15, 11, 11, 11, 11, 0, 14};
  // `start` is both input and output: it names the column to begin from and comes back as the
  // segment's first column. `end` and `peak` are only results here.
  int start = 2, end = 0, peak = 0;
  // The return value 20 is the height at column 2, the highest of the segment, and not its width
  // or sum.
  EXPECT_EQ(FindProfileSegment(p.data(), static_cast<int>(p.size()), 12, &start, &end, &peak), 20);
  // The segment also grows to the left: column 1 holds 13, which is strong, and column 0 holds 0,
  // which ends it.
  EXPECT_EQ(start, 1);
  // To the right, the weak columns 3 and 4 are bridged because column 5 holds 15. After it the
  // weak columns 6, 7 and 8 are still taken, but column 9 is not, although it also holds 11: a
  // weak tail is cut even before the profile drops to 0.
  EXPECT_EQ(end, 8);
  EXPECT_EQ(peak, 2);
  // The first call moved `start` to 1, so it has to be set again before each further call.
  start = 3;
  // Column 3 holds 11, which is only weak. The answer is -1 even though strong columns follow at 5
  // and 11, so a caller that wants the next segment must step forward itself.
  EXPECT_EQ(FindProfileSegment(p.data(), static_cast<int>(p.size()), 12, &start, &end, &peak), -1);
  start = 11;
  // Column 11 is the last of the profile. Growth has to stop at the given size, since there is no
  // closing zero after it.
  EXPECT_EQ(FindProfileSegment(p.data(), static_cast<int>(p.size()), 12, &start, &end, &peak), 14);
  // A segment of one column has its end equal to its start.
  EXPECT_EQ(end, 11);
}

// The list is a flat array of 16-bit values. Value 0 holds the used length including the four
// header values, value 1 the place of the rectangle inserted last, and the rectangles follow from
// value 4 on, four values each.
TEST(ClefSearch, TheFoundSignListKeepsOrderAndRefusesAtItsOwnCapacity) {
  // A slot of 16 values: the header and three rectangles.
  std::array<int16_t, 16> list{};
  // A length of 4 means the header alone, so this is the empty list. It must be set before the
  // first insertion, because a zeroed array would claim to be shorter than its own header.
  list[0] = 4;
  const auto rect = [](int left, int top) {
    TShortRect r;
    r.Set(left, top, left + 5, top + 5);
    return r;
  };
  EXPECT_EQ(InsertRectSorted(rect(50, 10), list.data(), 16), 1);
  // A smaller left edge sorts first, so this rectangle takes values 4 to 7 and moves the earlier
  // one up to 8.
  EXPECT_EQ(InsertRectSorted(rect(20, 10), list.data(), 16), 1);
  EXPECT_EQ(list[1], 4);
  // The left edge equals that of the first rectangle, so the top decides: 2 comes before 10.
  EXPECT_EQ(InsertRectSorted(rect(50, 2), list.data(), 16), 1);
  // The new rectangle lands between the other two, at value 8, and the one with top 10 moves on to
  // value 12.
  EXPECT_EQ(list[1], 8);
  // Three rectangles fill the slot exactly: 4 + 3 * 4 = 16.
  EXPECT_EQ(list[0], 16);
  // The expected order is by left edge first and by top edge among equal left edges, whatever the
  // order of insertion.
  const int order[][2] = {{20, 10}, {50, 2}, {50, 10}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[4 + 4 * i], order[i][0]);
    EXPECT_EQ(list[5 + 4 * i], order[i][1]);
  }
  // Full: nothing is written past the slot.
  EXPECT_EQ(InsertRectSorted(rect(1, 1), list.data(), 16), 0);
  EXPECT_EQ(list[0], 16);
  // The refused rectangle would have sorted to the front. Finding 20 still here shows that the
  // entries were not shifted before the capacity was checked.
  EXPECT_EQ(list[4], 20);
}

// The sink holds back one candidate at a time. An overlapping offer with an equal or higher score
// takes its place, a lower one is dropped, and one that stands apart becomes an item of its own.
// An accepted item goes both to the clef manager and to the found-sign list.
TEST(ClefSearch, ChangeCandidatesThatOverlapGiveOneItem) {
  // Boxes of a stave whose lines run from row 300 to 380: A and B overlap,
  // C stands apart.
  const auto box = [](int left, int right) {
    // Only the columns differ between boxes; all share rows 290 to 390, so whether two of them
    // overlap depends on left and right alone.
    TShortRect r;
    r.Set(left, 290, right, 390);
    return r;
  };
  // `a` and `b` share columns 120 to 140, while `c` begins 140 columns right of the end of `b`.
  const TShortRect a = box(100, 140), b = box(120, 160), c = box(300, 340);
  struct Offer {
    double score;
    TShortRect rect;
    int kind;
  };
  // The left edge tells which box survived: 100 is `a`, 120 is `b` and 300 is `c`. The value is
  // the clef kind with bit 0x80 set, so a treble clef gives 0x81 and a tenor clef 0x85.
  struct Item {
    int left, value;
  };
  // In the row "overlapping, then one apart", 0.9 at `a` gives way to 0.92 at `b`; then `c` with
  // 0.88 overlaps neither and is kept beside it, although its score is lower. Scores are compared
  // only between overlapping candidates.
  const struct {
    const char* what;
    std::vector<Offer> offers;
    std::vector<Item> items;
  } cases[] = {
      {"the better of two overlapping",
       {{0.9, a, kClefTreble}, {0.95, b, kClefBass}},
       {{120, 0x82}}},
      {"a lower one leaves the pending one",
       {{0.95, a, kClefTreble}, {0.9, b, kClefBass}},
       {{100, 0x81}}},
      {"an equal one replaces it", {{0.9, a, kClefTreble}, {0.9, b, kClefAlto}}, {{120, 0x84}}},
      {"two apart give two",
       {{0.9, a, kClefTreble}, {0.9, c, kClefBass}},
       {{100, 0x81}, {300, 0x82}}},
      {"overlapping, then one apart",
       {{0.9, a, kClefBass}, {0.92, b, kClefBass}, {0.88, c, kClefTenor}},
       {{120, 0x82}, {300, 0x85}}},
      {"0.86 is not above the level", {{kChangeAccept, a, kClefTreble}}, {}},
      {"one below the level does not replace",
       {{0.9, a, kClefTreble}, {0.8, b, kClefBass}},
       {{100, 0x81}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The manager and the list are new for each row, so no item carries over. The sink keeps plain
    // pointers to both, which is why they are declared before it and live as long as it does.
    CLocMgrClef clefs;
    std::array<int16_t, 16> found{};
    found[0] = 4;
    TClefCandidateSink sink;
    sink.mode = 0;
    sink.stave = 3;
    sink.clefs = &clefs;
    sink.foundSigns = found.data();
    // The capacity counts 16-bit values, not rectangles: 16 leaves room for three.
    sink.capacity = static_cast<int>(found.size());
    for (const Offer& offer : c.offers) sink.Offer(offer.score, offer.rect, offer.kind);
    // The last candidate is still pending when the offers end, so without this call the final item
    // of a row would be lost.
    sink.Flush();
    // This stops the test on a wrong count, because the loop below would otherwise ask for items
    // that do not exist.
    ASSERT_EQ(clefs.GetCount(), static_cast<int>(c.items.size()));
    // The list grows by four values per item: two items give 4 + 8 = 12, and a row without items
    // leaves the header's 4.
    EXPECT_EQ(found[0], 4 + 4 * static_cast<int>(c.items.size()));
    for (size_t i = 0; i < c.items.size(); ++i) {
      const auto& item = *static_cast<const TLocMgrValue*>(clefs.GetItem(static_cast<int>(i)));
      EXPECT_EQ(item.stave, 3);
      EXPECT_EQ(item.rect.left, c.items[i].left);
      EXPECT_EQ(item.value, c.items[i].value);
      // The same index fits both containers because the rows give their items from left to right,
      // which is also the order of the sorted list.
      EXPECT_EQ(found[4 + 4 * i], c.items[i].left);
    }
  }
}

// Two bars of the percussion clef, 4 pixels wide, `gap` apart: the right
// one from the second line to just short of the fourth (the stave's lines
// are 3 pixels thick from rows 300, 320, ... 380), the left one over
// [top, bottom).
constexpr int kBarWidth = 4;
// `gap` is the white space between the bars, not the distance between their left edges: with `x`
// 120 and `gap` 8 the bars cover columns 120 to 123 and 132 to 135.
void Bars(Page& page, int x, int gap, int top, int bottom) {
  page.Box(x, top, x + kBarWidth, bottom);
  page.Box(x + kBarWidth + gap, 321, x + 2 * kBarWidth + gap, 359);
}

// The rows vary the white space between the bars (8 is accepted, 4 and 22 are refused), the rows
// of the left bar, and the stave's left end.
TEST(ClefSearch, PercussionBarsGiveTheirClefAtTheStaveStart) {
  struct Case {
    const char* what;
    int x, gap, top, bottom;
    int kind;
    // Rows that leave this out get the page's usual left end. Only the last row sets it: 115 falls
    // between its bars, which start at columns 105 and 117.
    int staveLeft = Page::kLeft;
  } cases[] = {
      {"two bars half a line gap apart", 120, 8, 321, 359, kClefPercussion},
      // The left bar stops short of the fourth line: the right one alone
      // passes the run test.
      {"a pair of which one bar is short", 120, 8, 312, 349, kClefPercussion},
      {"two bars too close", 120, 4, 321, 359, 0},
      {"two bars a line gap apart", 120, 22, 321, 359, 0},
      // The stave's left end was found right of where its lines begin, in
      // the clef: the clef is reported from the stave's left end on.
      {"bars left of the stave's left end", 105, 8, 321, 359, kClefPercussion, 115},
  };
  for (const auto& c : cases) {
    Page page;
    // This changes only the stave record passed to the search; the bars are still drawn at the
    // row's own `x`.
    page.stave.left = c.staveLeft;
    Bars(page, c.x, c.gap, c.top, c.bottom);
    // Encoding comes after the drawing, so that the bars are part of what the engine reads.
    page.Encode();
    TSignRecord record{};
    TShortRect box;
    EXPECT_EQ(page.engine->RecognizeClef(record, &box, page.stave, 0), c.kind) << c.what;
    // This is checked for the refused rows as well, since the left edge is limited to the stave's
    // start whether or not a clef is found.
    EXPECT_GE(box.left, c.staveLeft) << c.what;
    if (c.kind == kClefPercussion) {
      // The top is 321 even where the left bar begins at row 312, so the box follows the right bar
      // there.
      EXPECT_EQ(box.top, 321) << c.what;
      EXPECT_EQ(box.bottom, 361) << c.what;
      // The box ends at the left edge of the right bar, not behind it: 120 + 4 + 8 = 132, while
      // the bar's ink runs on to column 135.
      EXPECT_EQ(box.right, c.x + kBarWidth + c.gap) << c.what;
    }
  }
}

// With nothing drawn at the stave's start, neither the three shapes nor the percussion bars may
// give a clef.
TEST(ClefSearch, AnEmptyStaveStartHasNoClef) {
  Page page;
  page.Encode();
  TSignRecord record{};
  TShortRect box;
  box.Set(0, 0, 0, 0);
  EXPECT_EQ(page.engine->RecognizeClef(record, &box, page.stave, 0), 0);
  // Only the left edge is raised to the stave's start.
  EXPECT_EQ(box.left, Page::kLeft);
  // The right edge keeps the 0 set above and so lies left of the raised left edge. After a result
  // of 0 the box does not describe a sign, and callers must go by the return value.
  EXPECT_EQ(box.right, 0);
}

// The alto clef of another engraver as its page shows it, from column 200
// and row 198, staff lines from column 211: two heavy bars, then arcs so
// light that in the band between the outer spaces they stay under the
// segment threshold; the candidate of the bars alone is no C clef.
constexpr int kLightArcsLeft = 200, kLightArcsTop = 198;
// These are page rows: the first staff line is row 8 of the drawing, and 198 + 8 = 206. The gaps
// are 21, 22, 21 and 21 rows, so the lines are not quite evenly spaced.
constexpr int kLightArcsLines[5] = {206, 227, 249, 270, 291};
// clang-format off
constexpr const char* kLightArcsAlto[] = {
    "...................................................................................................................##",
    "...................................................................................................................##",
    "...................................................................................................................##",
    "...................................................................................................................##",
    "...................................................................................................................##",
    "...................................................................................................................##",
    "...................................................................................................................##",
    "...................................................................................................................##",
    "...........#############################################################################################################",
    "...........#############################################################################################################",
    ".....................###########....####........#################..................................................##",
    ".....................###########....####......#####################................................................##",
    ".....................###########....####......######..##############...............................................##",
    ".....................###########....####.....#####.......############..............................................##",
    ".....................###########....####....#####.........############.............................................##",
    ".....................###########....####....#####..........############............................................##",
    ".....................###########....####....####............###########............................................##",
    ".....................###########....####....####..##........############...........................................##",
    ".....................###########....####....##########.......###########...........................................##",
    ".....................###########....####....###########......############..........................................##",
    ".....................###########....####....###########......############..........................................#####",
    ".....................###########....####....###########......############..........................................#####",
    ".....................###########....####.....##########......############.....................##...................####",
    ".....................###########....####......#########.......###########.....................##...................###",
    ".....................###########....####.......#######.......############.....................##...................##",
    ".....................###########....####.....................############.....................##...................##",
    ".....................###########....####.....................############.....................##...................##",
    ".....................###########....####.....................############.....................##...................##",
    ".....................###########....####.....................############.....................##...................##",
    "...........#############################################################################################################",
    "...........#############################################################################################################",
    ".....................###########....####....................#############.....................##...................##",
    ".....................###########....####....................############......................##...................##",
    ".....................###########....####.......#...........#############......................##...................##",
    ".....................###########....####.......#...........############.......................##...................##",
    ".....................###########....####.......##.........############........................##...................##",
    ".....................###########....####.......###......##############........................##...................##",
    ".....................###########....####......#######################.........................##...................##",
    ".....................###########....####......######################..........................##...................##..#",
    ".....................###########....####......####################............................##...................#####",
    ".....................###########....####......###################.............................##...................#####",
    ".....................###########....####.....#################................................##...................#####",
    ".....................###########....####.....#############....................................##...................####",
    ".....................###########....####....########..........................................##...................###",
    ".....................###########....####....#######...........................................##...................##",
    ".....................###########....####...#######............................................##",
    ".....................###########....####.########.............................................##",
    ".....................###########....############..............................................##",
    ".....................###########....###########...............................................##",
    ".....................###########....##########................................................##",
    ".....................###########....#########.................................................##......####",
    "...........#############################################################################################################",
    "...........#############################################################################################################",
    ".....................###########....##########................................................#######.########",
    ".....................###########....###########...............................................####......#######",
    ".....................###########....############..............................................##........#######",
    ".....................###########....####.########.............................................##.........######",
    ".....................###########....####..########............................................##........#######",
    ".....................###########....####...########...........................................##........#######",
    ".....................###########....####....########..........................................##........#######",
    ".....................###########....####.....##########.......................................##........######",
    ".....................###########....####.....#################................................##........######",
    ".....................###########....####......##################..............................##.......######",
    ".....................###########....####......####################............................##.......#####",
    ".....................###########....####......#####################...........................##......######",
    ".....................###########....####......#######################.........................##.....######",
    ".....................###########....####.......####....##############.........................##.....#####",
    ".....................###########....####.......##........#############........................##....#####",
    ".....................###########....####.......#..........#############.......................##...#####",
    ".....................###########....####.......#...........#############......................##..#####",
    ".....................###########....####....................############......................##.#####",
    ".....................###########....####....................############......................#######",
    "...........#############################################################################################################",
    "...........#############################################################################################################",
    ".....................###########....####.....................############.....................###",
    ".....................###########....####.....................############.....................##",
    ".....................###########....####.....................############.....................#",
    ".....................###########....####.....................############",
    ".....................###########....####.......######........############",
    ".....................###########....####......########........###########",
    ".....................###########....####.....##########......############",
    ".....................###########....####.....##########......############",
    ".....................###########....####....###########......############",
    ".....................###########....####....###########......###########",
    ".....................###########....####....##########.......###########",
    ".....................###########....####....####.####........###########",
    ".....................###########....####....####............###########",
    ".....................###########....####....####...........############",
    ".....................###########....####....#####..........###########",
    ".....................###########....####.....#####.......#############",
    ".....................###########....####.....######....##############",
    ".....................###########....####......#####################",
    ".....................###########....####.......###################",
    "...........#############################################################################################################",
    "...........#############################################################################################################",
    "",
    "",
    "",
    "",
    "",
};
// clang-format on

TEST(ClefSearch, ACClefWhoseArcsAreLighterThanItsBarsIsRead) {
  Page page;
  page.DrawArt(kLightArcsAlto, std::size(kLightArcsAlto), kLightArcsLeft, kLightArcsTop);
  page.Encode();
  // The stave as the page's stave search measured it: its left end inside
  // the clef's bars.
  TStaveRecord stave = test::LevelStave(2, 242, 1000, kLightArcsLines[0], 21, 8);
  // An even step of 21 from row 206 would put the last three lines at 248, 269 and 290, one row
  // above the drawn ones. Each sample is therefore set to the drawn rows, so that the spaces above
  // and below the clef's body are measured from the real lines.
  for (int k = 0; k < stave.sampleCount; ++k)
    for (int line = 0; line < kStaffLines; ++line) stave.samples[k].y[line] = kLightArcsLines[line];
  TSignRecord record{};
  TShortRect box;
  // The local `stave` is passed here and not `page.stave`, which describes the page's own stave
  // with its top line at row 300.
  EXPECT_EQ(page.engine->RecognizeClef(record, &box, stave, 0), kClefAlto);
  // The clef's arcs reach to about column 272 and the next sign's upright stands near column 294,
  // so a right edge of up to 280 leaves that sign out of the box.
  EXPECT_LE(box.right, 280) << "the clef ends before the key";
}

}  // namespace
}  // namespace nv
