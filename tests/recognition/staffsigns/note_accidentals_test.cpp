// The accidentals in front of noteheads: each sign of the music font drawn
// left of a head at a line gap of 20, double flats from two flats side by
// side, the sharp's least score, and the heads of a chord claiming one sign.
// A sharp's crossing bars pass the tests of the double sharp's X; its
// strokes running on above and below tell it apart.
#include "recognition/staffsigns/note_accidentals.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "notation/ve_base_chunk.h"
#include "platform/draw/dc.h"
#include "platform/draw/music_font.h"
#include "recognition/freesymbols/note_test_page.h"
#include "render/music_font_painter.h"
#include "support/qt_app.h"

namespace nv {
namespace {

using test::TNoteTestPage;

constexpr int kHeadX = 600;  // the heads' centre column
constexpr int kHeadLeft = kHeadX - 11;
constexpr int kStemX = 600;  // a chord's stem, 3 pixels wide
// The signs a touch larger than the stave, as engravings commonly set them:
// at exactly the line gap the natural comes out a column narrower than the
// narrowest sign the search takes at this stave height.
constexpr int kSignSize = 21;
constexpr int kSignGap = 5;  // between a sign's ink and the head
constexpr int kWaveSize = 25;

// The columns a sign's ink spans when written right-aligned at x.
struct TInkSpan {
  int left = 0, right = 0;  // [left, right)
};

// The page with its heads and the signs written in the music font.
struct TAccidentalPage {
  TNoteTestPage page;
  QImage signs{1200, 800, QImage::Format_RGB32};
  CDC dc{&signs};
  CMusicFontPainter font;

  TAccidentalPage() {
    signs.fill(Qt::white);
    font.PrepareDC(&dc, kSignSize);
  }

  // Where the ink of `code` lies when the sign is written right-aligned at
  // x (measured on a page of its own).
  static TInkSpan InkOf(int code, int x) {
    QImage scratch(1200, 800, QImage::Format_RGB32);
    scratch.fill(Qt::white);
    CDC scratchDc(&scratch);
    CMusicFontPainter painter;
    painter.PrepareDC(&scratchDc, kSignSize);
    painter.DrawAccidental(x, 400, code, true);
    TInkSpan span{scratch.width(), 0};
    for (int y = 0; y < scratch.height(); ++y)
      for (int col = 0; col < scratch.width(); ++col)
        if (qGray(scratch.pixel(col, y)) < 128)
          span.left = std::min(span.left, col), span.right = std::max(span.right, col + 1);
    return span;
  }

  // Writes `code` at staff position `position` with its ink ending `gap`
  // columns left of `inkRight`; the ink's columns.
  TInkSpan Sign(int code, int position, int inkRight) {
    const TInkSpan probe = InkOf(code, 600);
    const int x = inkRight + (600 - probe.right);
    font.DrawAccidental(x, TNoteTestPage::PositionY(position), code, true);
    return {probe.left - 600 + x, probe.right - 600 + x};
  }

  void Head(int position) { page.FilledHead(kHeadX, TNoteTestPage::PositionY(position)); }

  // An arpeggio's wavy line from position `from` down to `to`, its right
  // edge at x. It is drawn a size larger than the signs, so that it is as
  // wide as the narrowest sign the search takes at this stave height (at
  // 300 dpi the waves of a page are).
  void Wave(int from, int to, int x) {
    font.PrepareDC(&dc, kWaveSize);
    font.DrawArpeggioWave(x, TNoteTestPage::PositionY(from), TNoteTestPage::PositionY(to), false);
    font.PrepareDC(&dc, kSignSize);
  }

  // Copies the signs onto the page and encodes it.
  CLocStemStore& Encode() {
    for (int y = 0; y < signs.height(); ++y)
      for (int x = 0; x < signs.width(); ++x)
        if (qGray(signs.pixel(x, y)) < 128) page.Box(x, y, x + 1, y + 1);
    return page.Encode();
  }

  // Draws the heads (position, left of the stem) beside a stem at kStemX,
  // finds the chord and gives each head's accidental by position.
  std::map<int, int> Chord(const std::vector<std::pair<int, bool>>& heads, bool up) {
    int top = 10000, bottom = 0;
    for (const auto& [position, left] : heads) {
      const int y = TNoteTestPage::PositionY(position);
      page.FilledHead(left ? kStemX - 10 : kStemX + 13, y);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    const CRect stemRect = up ? CRect(kStemX, top - 70, kStemX + 3, bottom + 2)
                              : CRect(kStemX, top - 2, kStemX + 3, bottom + 70);
    page.Stem(stemRect.left, stemRect.top, stemRect.bottom);
    CLocStemStore& store = Encode();
    CLocStem& stem = store.AddNew();
    stem.stemRect = stem.chordRect = stemRect;
    std::map<int, int> codes;
    if (stem.FindNoteheads(store.Params()) != 1) return codes;
    for (int i = 0; i < stem.noteCount; ++i)
      codes[stem.Ordered(i).position] = stem.Ordered(i).accidental;
    return codes;
  }

  // Copies the signs onto the page, encodes it and asks for the chord's
  // accidentals; the heads' codes (0 none) and rectangles.
  std::vector<int> Find(const std::vector<int>& positions,
                        std::vector<TShortRect>* rects = nullptr) {
    Encode();
    std::vector<TShortRect> boxes(positions.size());
    std::vector<int> codes(positions);
    for (size_t k = 0; k < positions.size(); ++k) {
      const int y = TNoteTestPage::PositionY(positions[k]);
      boxes[k].Set(kHeadLeft, y - 9, kHeadX + 12, y + 10);
    }
    page.engine->FindNoteAccidentals(boxes.data(), codes.data(), static_cast<int>(codes.size()),
                                     page.stave);
    if (rects) *rects = boxes;
    return codes;
  }
};

class NoteAccidentals : public ::testing::Test {
 protected:
  void SetUp() override {
    test::QtApp<QGuiApplication>();
    ASSERT_TRUE(IsMusicFontPresent()) << MusicFontError();
  }
};

TEST_F(NoteAccidentals, EachSignLeftOfASingleHead) {
  struct Case {
    const char* what;
    int sign, position, expected;
  } cases[] = {
      {"a sharp on the middle line", accidentals::kSharp, 132, accidentals::kSharp},
      {"a sharp in a space", accidentals::kSharp, 133, accidentals::kSharp},
      {"a sharp below the stave", accidentals::kSharp, 127, accidentals::kSharp},
      {"a natural", accidentals::kNatural, 131, accidentals::kNatural},
      {"a natural on a line", accidentals::kNatural, 130, accidentals::kNatural},
      {"a flat", accidentals::kFlat, 132, accidentals::kFlat},
      {"a flat below the stave", accidentals::kFlat, 126, accidentals::kFlat},
      {"a double sharp", accidentals::kDoubleSharp, 133, accidentals::kDoubleSharp},
      {"a double flat on a line", accidentals::kDoubleFlat, 132, accidentals::kDoubleFlat},
      {"a double flat in a space", accidentals::kDoubleFlat, 131, accidentals::kDoubleFlat},
      {"nothing", 0, 132, 0},
  };
  for (const Case& c : cases) {
    TAccidentalPage page;
    page.Head(c.position);
    TInkSpan ink{};
    if (c.sign) ink = page.Sign(c.sign, c.position, kHeadLeft - kSignGap);
    std::vector<TShortRect> rects;
    EXPECT_EQ(page.Find({c.position}, &rects)[0], c.expected) << c.what;
    if (c.expected) {
      // The sign's rectangle lies over its ink, left of the head.
      EXPECT_LE(rects[0].right, kHeadLeft) << c.what;
      EXPECT_LT(rects[0].left, ink.right) << c.what;
      EXPECT_GT(rects[0].right, ink.left) << c.what;
    }
  }
}

// An arpeggio's wave just left of a chord crosses the head's row in short
// pieces only: it has no stroke of a sharp or natural, whether it runs
// along a line or a space, and stays on the page for the arpeggio search.
TEST_F(NoteAccidentals, AWavyLineBeforeAHeadIsNoAccidental) {
  for (const int position : {126, 129, 130, 131, 132, 135}) {
    TAccidentalPage page;
    page.Head(position);
    page.Wave(position + 6, position - 6, kHeadLeft - 12);
    EXPECT_EQ(page.Find({position})[0], 0) << "a wave before position " << position;
  }
}

TEST_F(NoteAccidentals, TwoFlatsSideBySideMakeADoubleFlat) {
  struct Case {
    const char* what;
    int gap;  // between the two flats' ink
    int expected;
    bool reachesSecond;  // the rectangle spans the second flat
  } cases[] = {
      {"touching", 0, accidentals::kDoubleFlat, true},
      {"a column apart", 1, accidentals::kDoubleFlat, true},
      {"a flat's width apart", 12, accidentals::kFlat, false},
  };
  for (const Case& c : cases) {
    TAccidentalPage page;
    page.Head(132);
    const TInkSpan first = page.Sign(accidentals::kFlat, 132, kHeadLeft - kSignGap);
    const TInkSpan second = page.Sign(accidentals::kFlat, 132, first.left - c.gap);
    std::vector<TShortRect> rects;
    EXPECT_EQ(page.Find({132}, &rects)[0], c.expected) << c.what;
    EXPECT_EQ(rects[0].left <= second.right - 2, c.reachesSecond) << c.what;
    EXPECT_GT(rects[0].right, first.right - 4) << c.what;
  }
}

// A chord's signs stacked in one column: the natural's right stroke ends a
// staff line above the flat's bowl, right over its closing side. Only the
// runs through the head's row are the flat's strokes: that stroke, the line
// and the bowl's side are no second stem.
TEST_F(NoteAccidentals, ASignAboveAFlatGivesItNoSecondStem) {
  constexpr int kFlat = accidentals::kFlat, kDoubleFlat = accidentals::kDoubleFlat;
  constexpr int kNatural = accidentals::kNatural;
  struct Case {
    const char* what;
    int lowSign;                                 // at the lowest head
    std::vector<std::pair<int, int>> leftSigns;  // position, code: the column left of it
    std::vector<int> expected;                   // by head, the highest first
  } cases[] = {
      {"a flat", kFlat, {}, {kNatural, 0, kFlat}},
      {"a double flat", kDoubleFlat, {}, {kNatural, 0, kDoubleFlat}},
      {"a double flat, another left of it",
       kDoubleFlat,
       {{131, kDoubleFlat}},
       {kNatural, kDoubleFlat, kDoubleFlat}},
  };
  for (const Case& c : cases) {
    TAccidentalPage page;
    for (const int position : {128, 131, 134}) page.Head(position);
    const TInkSpan natural = page.Sign(kNatural, 134, kHeadLeft - kSignGap);
    const TInkSpan low = page.Sign(c.lowSign, 128, kHeadLeft - kSignGap);
    for (const auto& [position, code] : c.leftSigns)
      page.Sign(code, position, std::min(natural.left, low.left) - 3);
    EXPECT_EQ(page.Find({134, 131, 128}), c.expected) << c.what;
  }
}

TEST_F(NoteAccidentals, HeadsOfAChordClaimingOneSign) {
  // A third apart: the sharp of the upper head reaches the lower head too.
  {
    TAccidentalPage page;
    page.Head(130);
    page.Head(132);
    page.Sign(accidentals::kSharp, 132, kHeadLeft - kSignGap);
    const std::vector<int> codes = page.Find({132, 130});
    EXPECT_EQ(codes[0] + codes[1], accidentals::kSharp) << "one sign serves one head";
    EXPECT_EQ(codes[0], accidentals::kSharp) << "the head the sign stands at keeps it";
  }
  // With the lower head's sign in the column further left, each gets its
  // own.
  {
    TAccidentalPage page;
    page.Head(130);
    page.Head(132);
    const TInkSpan upper = page.Sign(accidentals::kSharp, 132, kHeadLeft - kSignGap);
    const TInkSpan lower = page.Sign(accidentals::kFlat, 130, upper.left - 3);
    std::vector<TShortRect> rects;
    const std::vector<int> codes = page.Find({132, 130}, &rects);
    EXPECT_EQ(codes[0], accidentals::kSharp);
    EXPECT_EQ(codes[1], accidentals::kFlat);
    EXPECT_LT(rects[1].left, lower.right);
    EXPECT_LE(rects[1].right, upper.left + 2);
  }
}

// Heads a second apart, one sign at either height: each window sees the
// whole sign, graded alike, and it goes to the head its strokes are
// centred on.
TEST_F(NoteAccidentals, ASecondsSignGoesToTheHeadItIsCentredOn) {
  for (const int low : {125, 129, 130})
    for (const int sign : {accidentals::kNatural, accidentals::kSharp})
      for (const int at : {low, low + 1}) {
        TAccidentalPage page;
        page.Head(low);
        page.Head(low + 1);
        page.Sign(sign, at, kHeadLeft - kSignGap);
        const std::vector<int> codes = page.Find({low + 1, low});
        const std::string what =
            std::to_string(sign) + " at " + std::to_string(at) + " of " + std::to_string(low);
        EXPECT_EQ(codes[0], at == low + 1 ? sign : 0) << what;
        EXPECT_EQ(codes[1], at == low ? sign : 0) << what;
      }
}

// A chord with a second has heads on both sides of its stem; the signs of
// the heads right of it stand left of the heads left of it that are within
// a third, and only there. Each head gets its own sign.
TEST_F(NoteAccidentals, SignsOfAChordWithASecondStandLeftOfItsHeads) {
  constexpr int kNone = recognition::kNoAccidental;
  struct TSign {
    int code, position;
    int column;  // 0 just left of the chord's heads, 1 the column further left
  };
  struct Case {
    const char* what;
    std::vector<std::pair<int, bool>> heads;  // position, left of the stem
    bool up;
    std::vector<TSign> signs;
    std::map<int, int> expected;
  };
  constexpr int kFlat = accidentals::kFlat, kNatural = accidentals::kNatural;
  constexpr int kSharp = accidentals::kSharp, kDoubleSharp = accidentals::kDoubleSharp;
  const Case cases[] = {
      {"a flat at the right head",
       {{130, true}, {131, false}},
       true,
       {{kFlat, 131, 0}},
       {{130, kNone}, {131, kFlat}}},
      {"a natural at the right head",
       {{130, true}, {131, false}},
       true,
       {{kNatural, 131, 0}},
       {{130, kNone}, {131, kNatural}}},
      {"a sharp at the left head",
       {{130, true}, {131, false}},
       false,
       {{kSharp, 130, 0}},
       {{130, kSharp}, {131, kNone}}},
      {"a double sharp, a sharp in the column left of it",
       {{130, true}, {131, false}},
       true,
       {{kDoubleSharp, 131, 0}, {kSharp, 130, 1}},
       {{130, kSharp}, {131, kDoubleSharp}}},
  };
  for (const Case& c : cases) {
    TAccidentalPage page;
    // The left heads' left edge, and the first column's left edge.
    const int headsLeft = kStemX - 10 - 11;
    int columnLeft = headsLeft;
    for (const TSign& sign : c.signs)
      if (sign.column == 0)
        columnLeft =
            std::min(columnLeft, page.Sign(sign.code, sign.position, headsLeft - kSignGap).left);
    for (const TSign& sign : c.signs)
      if (sign.column == 1) page.Sign(sign.code, sign.position, columnLeft - 3);
    EXPECT_EQ(page.Chord(c.heads, c.up), c.expected) << c.what;
  }
  // A head right of the stem with the head left of it a sixth away: its
  // sign stands right beside the stem, over it.
  TAccidentalPage page;
  page.Sign(accidentals::kFlat, 131, kStemX - kSignGap);
  const std::map<int, int> expected{{126, kNone}, {127, kNone}, {131, accidentals::kFlat}};
  EXPECT_EQ(page.Chord({{126, true}, {127, false}, {131, false}}, false), expected);
}

// The wavy line of an arpeggio a few columns left of its chord: the joined
// runs of its bends stand at both edges of a sign's window like a
// natural's strokes. It is no sign, and a sign between it and the heads
// is still read.
TEST_F(NoteAccidentals, AnArpeggioBesideAChordIsNoSign) {
  struct Case {
    const char* what;
    std::vector<int> heads;
    int sign;  // at the first head, between the wave and the heads
    std::vector<int> expected;
  } cases[] = {
      {"a triad on the lines", {132, 130, 128}, 0, {0, 0, 0}},
      {"a triad in the spaces", {133, 131, 129}, 0, {0, 0, 0}},
      {"a triad below the stave", {131, 129, 127}, 0, {0, 0, 0}},
      {"a third", {131, 129}, 0, {0, 0}},
      {"a triad with a natural",
       {132, 130, 128},
       accidentals::kNatural,
       {accidentals::kNatural, 0, 0}},
  };
  for (const Case& c : cases) {
    TAccidentalPage page;
    for (const int position : c.heads) page.Head(position);
    int waveRight = kHeadLeft - 9;
    if (c.sign) waveRight = page.Sign(c.sign, c.heads.front(), kHeadLeft - kSignGap).left - 6;
    page.Wave(c.heads.front() + 2, c.heads.back() - 2, waveRight);
    EXPECT_EQ(page.Find(c.heads), c.expected) << c.what;
  }
}

TEST(AccidentalGrades, ASharpNeedsItsLeastScore) {
  struct Case {
    int sharp, natural, code, score;
  } cases[] = {
      {149, 0, 0, 0},
      {150, 0, accidentals::kSharp, 150},
      {149, 120, accidentals::kNatural, 120},
      {300, 200, accidentals::kSharp, 300},
      {200, 300, accidentals::kNatural, 300},
      {180, 180, accidentals::kSharp, 180},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const recognition::TAccidentalGrade grade =
        recognition::GradeSharpOrNatural(c.sharp, c.natural);
    EXPECT_EQ(grade.code, c.code) << c.sharp << " " << c.natural;
    EXPECT_EQ(grade.score, c.score) << c.sharp << " " << c.natural;
  }
}

}  // namespace
}  // namespace nv
