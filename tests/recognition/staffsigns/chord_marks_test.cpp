// Staccato dots at a chord: the size window, the bands above and below,
// and the margin at the band's right edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "options/option_ids.h"
#include "recognition/control/recog_engine.h"
#include "recognition/freesymbols/note_test_page.h"
#include "recognition/freesymbols/page_localizer.h"
#include "recognition/shapes/bilevel_test_page.h"
#include "recognition/shapes/loc_stem.h"

namespace nv {
namespace {

struct TMarkPage : test::TEngineTestPage {
  static constexpr int kWidth = 200, kHeight = 200;
  std::vector<int16_t> profile = std::vector<int16_t>(kHeight + 16),
                       runs = std::vector<int16_t>(kHeight + 16);

  TMarkPage() : TEngineTestPage(kWidth, kHeight) {}
  int Marks(const TShortRect& chord, int u, TShortRect* above, TShortRect* below, int gap = 0) {
    EXPECT_TRUE(Encode());
    TChordMarkQuery q;
    q.chord = chord;
    q.u = u;
    q.gap = gap;
    q.profile = profile.data();
    q.runs = runs.data();
    return engine.FindChordMarksF(q, above, below);
  }
};

TEST(ChordMarks, StaccatoDotsWithinTheSizeWindowOfTheLineWeight) {
  struct Case {
    const char* what;
    int size;      // a square dot of this side
    int x, y;      // its top-left corner; the chord box is (60, 80, 120, 120)
    int expected;  // the mark bits
  };
  // u = 20: the band reaches 30 rows out; dots of 4 to 15 pixels, ending
  // more than 4 columns left of the band's right edge.
  const Case cases[] = {
      {"a dot above", 8, 80, 64, 0x400},    {"a dot below", 8, 80, 126, 0x800},
      {"the smallest", 4, 80, 70, 0x400},   {"the largest", 15, 80, 60, 0x400},
      {"too small", 3, 80, 70, 0},          {"too large", 16, 80, 60, 0},
      {"at the right edge", 8, 110, 64, 0}, {"beyond the band", 8, 80, 40, 0},
  };
  for (const Case& c : cases) {
    TMarkPage page;
    page.Fill(c.x, c.y, c.x + c.size, c.y + c.size);
    TShortRect chord, above, below;
    chord.Set(60, 80, 120, 120);
    EXPECT_EQ(page.Marks(chord, 20, &above, &below), c.expected) << c.what;
    if (c.expected == 0x400) EXPECT_EQ(above.right, c.x + c.size) << c.what;
  }
}

TEST(ChordMarks, AStaccatoIsFoundWhereItIsDrawn) {
  struct Case {
    const char* what;
    int width, height;
    int x, y;                       // the top-left corner; the chord box is (60, 80, 120, 120)
    int lineTop = 0, lineRows = 0;  // a staff line across the page
    int expected = 0;
  };
  // A 300 dpi page: 2-pixel lines (u = 10), a line gap of 19. The dot is
  // the augmentation dot's, 8 x 9, drawn 21 to 30 rows above a head or 8
  // to 17 rows below it; the line weight alone would take dots of at most
  // 7 pixels within 15 rows. Below the chord the band stays 15 rows. Below
  // a head on a line the dot is drawn over the next staff line; a thick
  // line covering most of it leaves no dot.
  const Case cases[] = {
      {"a drawn dot above", 8, 9, 80, 50, 0, 0, 0x400},
      {"a drawn dot below", 8, 9, 80, 128, 0, 0, 0x800},
      {"below, past the band", 8, 9, 80, 136, 0, 0, 0},
      {"as large as an augmentation dot", 13, 13, 80, 50, 0, 0, 0x400},
      {"larger", 14, 14, 80, 50, 0, 0, 0},
      {"a head", 24, 19, 80, 55, 0, 0, 0},
      {"more than two gaps out", 8, 9, 80, 32, 0, 0, 0},
      {"a line through its top", 8, 9, 80, 126, 127, 2, 0x800},
      {"a line through its bottom", 8, 9, 80, 126, 132, 2, 0x800},
      {"a thick line over most of it", 8, 9, 80, 126, 127, 5, 0},
  };
  for (const Case& c : cases) {
    TMarkPage page;
    page.Fill(c.x, c.y, c.x + c.width, c.y + c.height);
    if (c.lineRows > 0) page.Fill(0, c.lineTop, TMarkPage::kWidth, c.lineTop + c.lineRows);
    TShortRect chord, above, below;
    chord.Set(60, 80, 120, 120);
    EXPECT_EQ(page.Marks(chord, 10, &above, &below, 19), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace nv

// ------------------------------------------------ every mark at a chord

namespace nv {
namespace {

using NotePage = test::TNoteTestPage;

// Ink drawn pixel by pixel: strokes of a thickness, rings and discs.
struct TMarkInk {
  NotePage& page;
  void Dot(int x, int y, int t) { page.Box(x - t / 2, y - t / 2, x - t / 2 + t, y - t / 2 + t); }
  void Stroke(int x0, int y0, int x1, int y1, int t) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; ++i) Dot(x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n, t);
  }
  // Half a ring round (cx, cy): the upper half when `up`.
  void HalfRing(int cx, int cy, int inner, int outer, bool up) {
    for (int dy = -outer; dy <= outer; ++dy)
      for (int dx = -outer; dx <= outer; ++dx) {
        const int d2 = dx * dx + dy * dy;
        if (d2 <= outer * outer && d2 >= inner * inner && (up ? dy <= 0 : dy >= 0))
          page.Box(cx + dx, cy + dy, cx + dx + 1, cy + dy + 1);
      }
  }
  void Disc(int cx, int cy, int r) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (dx * dx + dy * dy <= r * r) page.Box(cx + dx, cy + dy, cx + dx + 1, cy + dy + 1);
  }
};

// A chord of one filled head: above the stave at x 400 (its box rows 231 to
// 250) or below it at x 700 (rows 431 to 450); every mark is drawn in the
// 24 columns 388..412 over the head.
enum class TMarkShape { kFermata, kAccent, kSoftAccent, kTenuto, kStaccato, kDownBow, kUpBow };

void DrawMark(TMarkInk& ink, TMarkShape shape, bool above) {
  // Rows measured from the head outward: y(d) is d rows away from it.
  const int edge = above ? 231 : 450, x = above ? 400 : 700, s = above ? -1 : 1;
  const auto y = [&](int d) { return edge + s * d; };
  const int l = x - 12, r = x + 12;
  switch (shape) {
    case TMarkShape::kFermata:
      ink.HalfRing(x, y(16), 14, 18, above);
      ink.Disc(x, y(19), 5);
      break;
    case TMarkShape::kAccent:
      ink.Stroke(l, y(26), r, y(18), 3);
      ink.Stroke(l, y(10), r, y(18), 3);
      break;
    case TMarkShape::kSoftAccent:  // its tip away from the head
      ink.Stroke(x, y(35), l, y(11), 3);
      ink.Stroke(x, y(35), r, y(11), 3);
      break;
    case TMarkShape::kTenuto:
      ink.page.Box(l + 1, std::min(y(9), y(13)), r + 1, std::max(y(9), y(13)));
      break;
    case TMarkShape::kStaccato:
      ink.page.Box(x - 3, std::min(y(4), y(10)), x + 3, std::max(y(4), y(10)));
      break;
    case TMarkShape::kDownBow:
      ink.page.Box(l, y(31), r + 1, y(25));
      ink.page.Box(l, y(25), l + 5, y(13));
      ink.page.Box(r - 4, y(25), r + 1, y(13));
      break;
    case TMarkShape::kUpBow:  // its tip toward the head
      ink.Stroke(l, y(35), x, y(11), 3);
      ink.Stroke(r, y(35), x, y(11), 3);
      break;
  }
}

struct TDrawnMark {
  TMarkShape shape;
  bool above;
};

// The marks found at the chord with the marks drawn (all above its head or
// all below it).
int MarksFound(const std::vector<TDrawnMark>& drawn, bool bowings) {
  NotePage page;
  TMarkInk ink{page};
  const bool above = drawn.front().above;
  const int cx = above ? 400 : 700, cy = above ? 240 : 440;
  page.FilledHead(cx, cy);
  for (const TDrawnMark& mark : drawn) DrawMark(ink, mark.shape, mark.above);
  CLocStemStore& store = page.Encode();
  TRecogOptions options;
  options.Set(opt::kRecogBowings, bowings ? 1 : 0);
  page.engine->SetRecognitionOptions(options);
  CLocStem stem;
  stem.SetLocalizer(&page.engine->PageLocalizer());
  stem.headsRect = CRect(cx - 11, cy - 9, cx + 12, cy + 10);
  stem.stemRect = CRect(cx + 9, cy - 2, cx + 12, cy + 2);
  stem.FindChordMarks(store.Params());
  return stem.marks;
}

TEST(ChordMarks, EachMarkIsFoundByItsOwnFinderAlone) {
  struct Case {
    const char* what;
    TMarkShape shape;
    bool above;
    int expected;
  };
  const Case cases[] = {
      {"fermata above", TMarkShape::kFermata, true, 0x4},
      {"fermata below", TMarkShape::kFermata, false, 0x8},
      {"accent above", TMarkShape::kAccent, true, 0x10},
      {"accent below", TMarkShape::kAccent, false, 0x20},
      {"soft accent above", TMarkShape::kSoftAccent, true, 0x40},
      {"soft accent below", TMarkShape::kSoftAccent, false, 0x80},
      {"tenuto above", TMarkShape::kTenuto, true, 0x100},
      {"tenuto below", TMarkShape::kTenuto, false, 0x200},
      {"staccato above", TMarkShape::kStaccato, true, 0x400},
      {"staccato below", TMarkShape::kStaccato, false, 0x800},
      {"down-bow", TMarkShape::kDownBow, true, 0x2},
      {"up-bow", TMarkShape::kUpBow, true, 0x1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MarksFound({{c.shape, c.above}}, true), c.expected) << c.what;
}

TEST(ChordMarks, MarksOverTheLeftHeadOfASecondAreFound) {
  // A stem-up second below the stave: the lower head left of the stem, the
  // upper one right of it, so that the chord box's middle column is the
  // stem. The mark is drawn centred over the left head.
  const auto found = [](TMarkShape shape, bool withSecond) {
    NotePage page;
    TMarkInk ink{page};
    const int cx = 700, cy = 440;
    page.FilledHead(cx, cy);
    if (withSecond) page.FilledHead(cx + 22, cy - 10);
    page.Box(cx + 9, cy - 60, cx + 12, cy);
    DrawMark(ink, shape, false);
    CLocStemStore& store = page.Encode();
    CLocStem stem;
    stem.SetLocalizer(&page.engine->PageLocalizer());
    stem.headsRect =
        CRect(cx - 11, withSecond ? cy - 19 : cy - 9, withSecond ? cx + 33 : cx + 12, cy + 10);
    stem.stemRect = CRect(cx + 9, cy - 60, cx + 12, cy);
    stem.FindChordMarks(store.Params());
    return stem.marks;
  };
  struct Case {
    const char* what;
    TMarkShape shape;
    int expected;
  };
  const Case cases[] = {
      {"fermata", TMarkShape::kFermata, 0x8},         {"accent", TMarkShape::kAccent, 0x20},
      {"soft accent", TMarkShape::kSoftAccent, 0x80}, {"tenuto", TMarkShape::kTenuto, 0x200},
      {"staccato", TMarkShape::kStaccato, 0x800},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found(c.shape, true), c.expected) << c.what << " at a second";
    EXPECT_EQ(found(c.shape, false), c.expected) << c.what << " at one head";
  }
}

TEST(ChordMarks, TheInkOfAHeadBelowItsBoxIsNoTenuto) {
  // A hollow head as drawn at 300 dpi whose box was measured two rows
  // short: the band below starts in its last rows, as wide as a short line.
  constexpr const char* kHead[] = {
      "..........################..", "........##################..",
      "......############....####..", ".....###########.......###..",
      "....###########........###..", "...##########..........###..",
      "..#########............###..", "..########............####..",
      ".#######............######..", ".######............######...",
      "######............#######...", "####............########....",
      "###............#########....", "###..........##########.....",
      "###.........##########......", "###.......###########.......",
      "####....############........", "##################..........",
      ".###############............", "...#########................",
  };
  NotePage page;
  page.stave.lineInk = 11;
  page.DrawArt(kHead, std::size(kHead), 480, 200);
  CLocStemStore& store = page.Encode();
  page.engine->SetRecognitionOptions(TRecogOptions{});
  CLocStem stem;
  stem.SetLocalizer(&page.engine->PageLocalizer());
  stem.headsRect = CRect(480, 200, 506, 217);
  stem.stemRect = CRect(505, 170, 506, 200);
  EXPECT_EQ(stem.FindChordMarks(store.Params()), 0);
}

TEST(ChordMarks, StaffLinesThroughTheBandsAreNoMarks) {
  // A head in each space and on each line: the staff lines cross the
  // bands' edges and run through them.
  for (int code = 129; code <= 135; ++code) {
    NotePage page;
    const int y = NotePage::PositionY(code);
    page.FilledHead(500, y);
    CLocStemStore& store = page.Encode();
    page.engine->SetRecognitionOptions(TRecogOptions{});
    CLocStem stem;
    stem.SetLocalizer(&page.engine->PageLocalizer());
    stem.headsRect = CRect(489, y - 9, 512, y + 10);
    stem.stemRect = CRect(509, y - 2, 512, y + 2);
    EXPECT_EQ(stem.FindChordMarks(store.Params()), 0) << code;
  }
}

// Wear breaks a staff line crossing the tenuto's band into pieces whose
// rows no longer run across the band: a piece over the chord is still the
// staff line, while a line in the space between two staff lines is a
// tenuto.
TEST(ChordMarks, APieceOfAWornStaffLineIsNoTenuto) {
  // A head in the space above the second line, stem down: the band above
  // it reaches over the three lines above.
  const int cx = 500, cy = NotePage::PositionY(131), line = NotePage::LineY(1);
  const struct {
    const char* what;
    bool tenuto;
    int expected;
  } cases[] = {
      {"the line broken on both sides of the chord", false, 0},
      {"with a tenuto in the space below it", true, 0x100},
  };
  for (const auto& c : cases) {
    NotePage page;
    page.FilledHead(cx, cy);
    FillImageRect(page.ink.get(), cx - 20, line - 2, 3, 5, 0);
    FillImageRect(page.ink.get(), cx + 16, line - 2, 3, 5, 0);
    if (c.tenuto) page.Box(cx - 12, line + 7, cx + 13, line + 11);
    CLocStemStore& store = page.Encode();
    page.engine->SetRecognitionOptions(TRecogOptions{});
    CLocStem stem;
    stem.SetLocalizer(&page.engine->PageLocalizer());
    stem.headsRect = CRect(cx - 11, cy - 9, cx + 12, cy + 10);
    stem.stemRect = CRect(cx - 11, cy, cx - 8, cy + 60);
    stem.FindChordMarks(store.Params());
    EXPECT_EQ(stem.marks, c.expected) << c.what;
  }
}

// A chord with a second has its accent over the heads left of the stem, so
// the band's middle column, the stem's, cuts the accent by its tip, where
// the two arms are one run. The chord box starts in the top staff line, so
// the band above reaches into the line's upper rows.
TEST(ChordMarks, AnAccentCutByItsTipOverAStaffLineIsFound) {
  const int c = 500, line = NotePage::LineY(0);
  NotePage page;
  TMarkInk ink{page};
  page.FilledHead(c - 12, NotePage::PositionY(135));
  page.FilledHead(c + 12, NotePage::PositionY(134));
  page.Stem(c - 1, line, line + 70);
  ink.Stroke(c - 25, line - 35, c + 3, line - 27, 3);
  ink.Stroke(c - 25, line - 19, c + 3, line - 27, 3);
  CLocStemStore& store = page.Encode();
  page.engine->SetRecognitionOptions(TRecogOptions{});
  for (const int top : {line - 1, line, line + 1}) {
    CLocStem stem;
    stem.SetLocalizer(&page.engine->PageLocalizer());
    stem.headsRect = CRect(c - 25, top, c + 26, NotePage::PositionY(134) + 10);
    stem.stemRect = CRect(c - 1, top, c + 2, line + 70);
    stem.FindChordMarks(store.Params());
    EXPECT_EQ(stem.marks, 0x10) << "chord box from row " << top;
  }
}

// An accent below a head, worn thin: each arm is a band of rows two rows
// thick, and each passes every test of a tenuto's line by itself. The
// other arm's band beside it is as wide, so neither is a tenuto.
TEST(ChordMarks, AnAccentsArmIsNoTenuto) {
  // The first and last column of each row, from the head outward.
  constexpr int kArms[][2] = {{0, 7},   {0, 10},  {2, 15}, {6, 19}, {11, 21}, {16, 23},
                              {16, 23}, {11, 21}, {6, 19}, {2, 15}, {0, 10},  {0, 7}};
  const int cx = 700, cy = 440;
  NotePage page;
  page.stave.lineInk = 10;
  page.FilledHead(cx, cy);
  for (int row = 0; row < 12; ++row)
    page.Box(cx - 12 + kArms[row][0], 458 + row, cx - 11 + kArms[row][1], 459 + row);
  CLocStemStore& store = page.Encode();
  page.engine->SetRecognitionOptions(TRecogOptions{});
  CLocStem stem;
  stem.SetLocalizer(&page.engine->PageLocalizer());
  stem.headsRect = CRect(cx - 11, cy - 9, cx + 12, cy + 10);
  stem.stemRect = CRect(cx + 9, cy - 70, cx + 12, cy + 2);
  stem.FindChordMarks(store.Params());
  EXPECT_EQ(stem.marks & 0x200, 0);
}

TEST(ChordMarks, BowingsOnlyWithTheirOptionAndNoStaccatoUnderAFermata) {
  EXPECT_EQ(MarksFound({{TMarkShape::kDownBow, true}}, false), 0);
  EXPECT_EQ(MarksFound({{TMarkShape::kUpBow, true}}, false), 0);
  // A fermata over the chord: the dot below it is never looked for.
  NotePage page;
  TMarkInk ink{page};
  page.FilledHead(400, 240);
  DrawMark(ink, TMarkShape::kFermata, true);
  page.Box(397, 254, 403, 260);
  CLocStemStore& store = page.Encode();
  page.engine->SetRecognitionOptions(TRecogOptions{});
  CLocStem stem;
  stem.SetLocalizer(&page.engine->PageLocalizer());
  stem.headsRect = CRect(389, 231, 412, 250);
  stem.stemRect = CRect(409, 238, 412, 242);
  EXPECT_EQ(stem.FindChordMarks(store.Params()), 1);
  EXPECT_EQ(stem.marks, 0x4);
  EXPECT_LT(stem.markRect[2].top, 231);
  // Without the fermata the same dot is a staccato below.
  EXPECT_EQ(MarksFound({{TMarkShape::kStaccato, false}}, false), 0x800);
}

}  // namespace
}  // namespace nv
