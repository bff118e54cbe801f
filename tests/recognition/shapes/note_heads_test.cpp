// Noteheads beside drawn stems: their staff positions from the staff and
// ledger lines, filled or hollow, seconds on both sides of the stem, the
// stem's direction, dots, and heads at the wrong end of a stem.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "recognition/freesymbols/note_test_page.h"

namespace nv {
namespace {

using Page = test::TNoteTestPage;

struct THead {
  int code;
  bool left;  // left of the stem
  bool hollow;
};

struct TChordCase {
  const char* what;
  std::vector<THead> heads;
  bool up;
  std::vector<int> ledgerCodes;  // ledger lines drawn
  int dots;
  // Expected: codes top down (empty: no chord), filled flags, direction.
  std::vector<int> codes;
  int direction;
  int ledgers;
  // The ledger lines' rows, and the hollow heads' half height and their
  // holes' half width.
  int ledgerWeight = 3;
  int headHalfHeight = 9;
  double holeHalfWidth = 4.5;
};

// Draws the chord with its stem at x (heads 22 pixels wide beside it) and
// returns the stem's rectangle.
CRect DrawChord(Page& page, const TChordCase& c, int x) {
  int top = 10000, bottom = 0;
  for (const THead& head : c.heads) {
    const int cy = Page::PositionY(head.code);
    const int cx = head.left ? x - 10 : x + 13;
    if (head.hollow)
      test::FillHollowHead(page.ink.get(), cx, cy, c.headHalfHeight, c.holeHalfWidth);
    else
      page.FilledHead(cx, cy);
    top = std::min(top, cy);
    bottom = std::max(bottom, cy);
    for (int d = 0; d < c.dots; ++d)
      test::FillEllipse(page.ink.get(), x + 13 + 14 * d, cy - (head.code % 2 == 0 ? 10 : 0), 5, 5);
  }
  for (int code : c.ledgerCodes) {
    const int top = Page::PositionY(code) - (c.ledgerWeight - 1) / 2;
    page.Box(x - 26, top, x + 29, top + c.ledgerWeight);
  }
  const CRect stem =
      c.up ? CRect(x, top - 70, x + 3, bottom + 2) : CRect(x, top - 2, x + 3, bottom + 70);
  page.Stem(stem.left, stem.top, stem.bottom);
  return stem;
}

TEST(NoteHeads, ChordsBesideDrawnStems) {
  const TChordCase cases[] = {
      {"quarter in a space, stem up", {{131, true, false}}, true, {}, 0, {131}, 0, 0},
      {"half on a line, stem down", {{132, false, true}}, false, {}, 0, {132}, 1, 0},
      {"quarter on the top line", {{136, false, false}}, false, {}, 0, {136}, 1, 0},
      {"a second, stem up",
       {{129, true, false}, {130, false, false}},
       true,
       {},
       0,
       {130, 129},
       0,
       0},
      {"a third and a second, stem down",
       {{133, false, false}, {134, true, false}, {131, false, false}},
       false,
       {},
       0,
       {134, 133, 131},
       1,
       0},
      {"two ledger lines below", {{124, true, false}}, true, {126, 124}, 0, {124}, 0, 2},
      {"in the space under the first ledger line",
       {{125, true, false}},
       true,
       {126},
       0,
       {125},
       0,
       1},
      {"three ledger lines above", {{142, false, false}}, false, {138, 140, 142}, 0, {142}, 1, 3},
      {"a hollow head above the stave", {{139, false, true}}, false, {}, 0, {139}, 1, 0},
      {"a hollow head on a ledger line", {{138, false, true}}, false, {138}, 0, {138}, 1, 1},
      // On a coarse scan the ledger line is thick beside the head's hole
      // and leaves little of the hole below it.
      {"a flat hollow head on a thick ledger line",
       {{138, false, true}},
       false,
       {138},
       0,
       {138},
       1,
       1,
       4,
       8,
       3.0},
      // The thick ledger line between two hollow heads has hole over it
      // and under it, each of another head: no head stands on it.
      {"hollow heads over and under a thick ledger line",
       {{121, true, true}, {124, true, true}},
       true,
       {126, 124, 122},
       0,
       {124, 121},
       0,
       3,
       4,
       9,
       4.5},
      {"a hollow head in the stave", {{129, true, true}}, true, {}, 0, {129}, 0, 0},
      // A note high over the stave with no ledger line under it is the note
      // of a metronome mark, or of text, not of the music.
      {"five ledger positions over the stave, no line drawn",
       {{146, true, false}},
       true,
       {},
       0,
       {},
       0,
       0},
      {"three ledger positions under the stave, no line drawn",
       {{122, false, false}},
       false,
       {},
       0,
       {},
       0,
       0},
      {"three ledger lines above, the middle one lost",
       {{142, false, false}},
       false,
       {138, 142},
       0,
       {142},
       1,
       2},
  };
  for (const TChordCase& c : cases) {
    Page page;
    const CRect stemRect = DrawChord(page, c, 500);
    CLocStemStore& store = page.Encode();
    CLocStem& stem = store.AddNew();
    stem.stemRect = stem.chordRect = stemRect;
    const int found = stem.FindNoteheads(store.Params());
    std::vector<int> codes;
    for (int i = 0; i < stem.noteCount; ++i) codes.push_back(stem.Ordered(i).position);
    EXPECT_EQ(codes, c.codes) << c.what;
    EXPECT_EQ(found, c.codes.empty() ? 0 : 1) << c.what;
    if (c.codes.empty()) continue;
    EXPECT_EQ(stem.direction, c.direction) << c.what;
    EXPECT_EQ(stem.ledgerCount, c.ledgers) << c.what;
    for (int i = 0; i < stem.noteCount; ++i)
      for (const THead& head : c.heads)
        if (head.code == stem.Ordered(i).position) {
          EXPECT_EQ(stem.Ordered(i).filled, head.hollow ? 0 : 1) << c.what << " " << head.code;
          EXPECT_EQ(stem.Ordered(i).leftOfStem, head.left ? 1 : 0) << c.what << " " << head.code;
        }
    EXPECT_EQ(stem.blackHeads, c.heads.front().hollow ? 0 : 1) << c.what;
  }
}

TEST(NoteHeads, DotsAreCountedUpToThree) {
  for (int dots = 0; dots <= 3; ++dots) {
    for (const int code : {131, 132}) {
      Page page;
      const TChordCase c{"", {{code, true, false}}, true, {}, dots, {code}, 0, 0};
      const CRect stemRect = DrawChord(page, c, 500);
      CLocStemStore& store = page.Encode();
      CLocStem& stem = store.AddNew();
      stem.stemRect = stem.chordRect = stemRect;
      ASSERT_EQ(stem.FindNoteheads(store.Params()), 1) << dots;
      EXPECT_EQ(stem.dots, dots) << "dots " << dots << " at " << code;
      if (dots > 0) EXPECT_GE(stem.chordRect.right, 500 + 13 + 14 * (dots - 1) + 5);
    }
  }
}

// A small dot (a page scanned at a low resolution, a small staff) is a
// few pixels across, and its rounded caps are a single pair of pixels:
// they are part of its height, else it is too flat to be a dot. In a
// space and in the space above a line, as the head's dot is drawn.
TEST(NoteHeads, ASmallDotKeepsItsNarrowCaps) {
  static const char* const kSmallDot[] = {
      "  ##  ",  //
      " #### ",  //
      "######",  //
      "######",  //
      " #### ",  //
      "  ##  ",  //
  };
  for (const int code : {131, 132}) {
    Page page;
    const CRect stemRect = DrawChord(page, {"", {{code, true, false}}, true, {}, 0, {}, 0, 0}, 500);
    const int dotY = Page::PositionY(code) - (code % 2 == 0 ? Page::kGap / 2 : 0);
    page.DrawArt(kSmallDot, std::size(kSmallDot), 510, dotY - 3);
    CLocStemStore& store = page.Encode();
    CLocStem& stem = store.AddNew();
    stem.stemRect = stem.chordRect = stemRect;
    ASSERT_EQ(stem.FindNoteheads(store.Params()), 1) << code;
    EXPECT_EQ(stem.dots, 1) << "small dot at " << code;
  }
}

// The next note's flat stands close behind a dot, its stroke as wide as
// the least dot and as tall as the whole search area: every row of the area
// has ink enough for a dot, and the middle row of a head on a line is that
// line. The dot is found all the same; beside a head in a space it always
// was.
TEST(NoteHeads, ADotIsFoundBesideTheNextNotesFlat) {
  struct Case {
    const char* what;
    int code;
    int strokeX;  // the flat's stroke, 4 pixels wide
  };
  const Case cases[] = {
      {"on the top line", 136, 530},
      {"on the middle line", 132, 530},
      {"on the top line, the flat nearer", 136, 526},
      {"in a space", 131, 530},
  };
  for (const Case& c : cases) {
    Page page;
    const CRect stemRect =
        DrawChord(page, {c.what, {{c.code, true, false}}, true, {}, 1, {}, 0, 0}, 500);
    // The flat of the note a step lower: its bowl in that note's place, its
    // stroke rising two and a half gaps over it.
    const int bowlY = Page::PositionY(c.code - 1);
    page.Box(c.strokeX, bowlY - 5 * Page::kGap / 2, c.strokeX + 4, bowlY + Page::kGap / 2);
    test::FillHollowHead(page.ink.get(), c.strokeX + 9, bowlY, 7, 2.5);
    CLocStemStore& store = page.Encode();
    CLocStem& stem = store.AddNew();
    stem.stemRect = stem.chordRect = stemRect;
    ASSERT_EQ(stem.FindNoteheads(store.Params()), 1) << c.what;
    EXPECT_EQ(stem.dots, 1) << c.what;
  }
}

// A second whose lower head stands on a line and its upper head in the
// space above has one dot for both: the lower head's own dot would stand in
// that same space. The chord is dotted. A third dotted only at its upper
// head is not: its heads disagree, and the fewer dots win.
TEST(NoteHeads, ASecondSharesTheDotInTheSpaceAboveItsLine) {
  struct Case {
    const char* what;
    std::vector<THead> heads;
    bool up;
    std::vector<int> dotCodes;  // one dot column drawn at each
    int count;                  // dots in each column
    int dots;
  };
  const Case cases[] = {
      {"a second, stem up", {{130, true, false}, {131, false, false}}, true, {131}, 1, 1},
      {"a second, stem down", {{130, true, false}, {131, false, false}}, false, {131}, 2, 2},
      {"a line above a space", {{129, true, false}, {130, false, false}}, true, {129, 131}, 1, 1},
      {"a third dotted at the top", {{130, true, false}, {132, true, false}}, true, {133}, 1, 0},
  };
  for (const Case& c : cases) {
    Page page;
    const CRect stemRect = DrawChord(page, {c.what, c.heads, c.up, {}, 0, {}, 0, 0}, 500);
    bool right = false;
    for (const THead& head : c.heads) right |= !head.left;
    for (const int code : c.dotCodes)
      for (int d = 0; d < c.count; ++d)
        test::FillEllipse(page.ink.get(), (right ? 536 : 513) + 14 * d, Page::PositionY(code), 5,
                          5);
    CLocStemStore& store = page.Encode();
    CLocStem& stem = store.AddNew();
    stem.stemRect = stem.chordRect = stemRect;
    ASSERT_EQ(stem.FindNoteheads(store.Params()), 1) << c.what;
    ASSERT_EQ(stem.noteCount, 2) << c.what;
    EXPECT_EQ(stem.dots, c.dots) << c.what;
  }
}

// The dots are looked for before the flags: a flag's tail ending beside the
// head, cut into a blob by the dot band, is no dot, also a little below the
// flags the counter traced; a dot standing free under the flags, or a
// stroke beside them, stays.
TEST(NoteHeads, AFlagsTailBesideTheHeadIsNoDot) {
  const TChordCase c{"", {{131, true, false}}, true, {}, 1, {131}, 0, 0};
  CRect dot;
  {
    Page page;
    const CRect stemRect = DrawChord(page, c, 500);
    CLocStemStore& store = page.Encode();
    CLocStem& stem = store.AddNew();
    stem.stemRect = stem.chordRect = stemRect;
    ASSERT_EQ(stem.FindNoteheads(store.Params()), 1);
    ASSERT_EQ(stem.dots, 1);
    dot = stem.notes[0].dotRect;
  }
  struct Case {
    const char* what;
    bool tail;        // a thin stroke coming down into the dot
    int flagsRight;   // from the dot's right edge
    int flagsBottom;  // from the dot's top
    int dots;
  };
  const Case cases[] = {
      {"a flag's tail in the flags", true, 2, 2, 0},
      {"a flag's tail just below the flags", true, 2, -2, 0},
      {"a dot standing free under the flags", false, 2, -10, 1},
      {"a stroke beside the flags", true, -dot.Width(), 2, 1},
  };
  for (const Case& k : cases) {
    Page page;
    const CRect stemRect = DrawChord(page, c, 500);
    if (k.tail) page.Box(dot.left + 2, dot.top - 20, dot.left + 4, dot.top + 1);
    CLocStemStore& store = page.Encode();
    CLocStem& stem = store.AddNew();
    stem.stemRect = stem.chordRect = stemRect;
    ASSERT_EQ(stem.FindNoteheads(store.Params()), 1) << k.what;
    stem.notes[0].dotCount = 1;
    stem.notes[0].dotRect = dot;
    stem.ComputeDots();
    stem.flagCount = 1;
    stem.flagsRect =
        CRect(stemRect.right, stemRect.top, dot.right + k.flagsRight, dot.top + k.flagsBottom);
    EXPECT_EQ(stem.DropDotsOnFlagTail(), k.dots == 0) << k.what;
    EXPECT_EQ(stem.dots, k.dots) << k.what;
  }
}

// Heads at the end the stem's direction puts the free end at: a stem whose
// heads lie left of it (so up) but which goes on below them is no chord.
TEST(NoteHeads, HeadsAtTheWrongEndAreNoChord) {
  Page page;
  const int cy = Page::PositionY(133);
  page.FilledHead(490, cy);
  page.Stem(500, cy - 2, cy + 70);
  CLocStemStore& store = page.Encode();
  CLocStem& stem = store.AddNew();
  stem.stemRect = stem.chordRect = CRect(500, cy - 2, 503, cy + 70);
  EXPECT_EQ(stem.FindNoteheads(store.Params()), 0);
  EXPECT_EQ(stem.noteCount, 0);
}

TEST(NoteHeads, AnEmptyStemRectangleIsRefusedWithItsCoordinates) {
  Page page;
  CLocStemStore& store = page.Encode();
  CLocStem& stem = store.AddNew();
  stem.stemRect = CRect(500, 400, 500, 300);
  try {
    stem.FindNoteheads(store.Params());
    FAIL();
  } catch (const CLocExc_BadRect& e) {
    EXPECT_EQ(e.GetText(), "CLocExc_BadRect(500,400,500,300)");
  }
}

TEST(NoteHeads, FilledTestShortCutsSolidBoxesAndRefusesThinOnes) {
  Page page;
  CLocStemStore& store = page.Encode();
  struct Case {
    int width, height, blackPerColumn;
    bool accepted;
    double score;
  };
  // A solid column of 18 in a box 18 tall; 17 of 18 is 94 %, measured by
  // the feature table instead.
  const Case cases[] = {{22, 18, 18, true, 1.0}, {1, 18, 18, false, 0}, {22, 1, 1, false, 0}};
  for (const Case& c : cases) {
    CLocNote note;
    note.headRect = CRect(480, 400, 480 + c.width, 400 + c.height);
    std::vector<int16_t> values(static_cast<size_t>(c.width),
                                static_cast<int16_t>(c.blackPerColumn));
    EXPECT_EQ(note.FilledHeadTest(page.engine->RunImage(), values.data(), store.Params()),
              c.accepted)
        << c.width;
    EXPECT_DOUBLE_EQ(note.score, c.score);
    EXPECT_EQ(note.filled, c.accepted ? 1 : 0);
    EXPECT_FALSE(note.HollowHeadTest(page.engine->RunImage(), values.data(), store.Params()) &&
                 c.width == 1);
  }
  CLocNote note;
  CRect thin(480, 400, 481, 418);
  EXPECT_EQ(note.MeasureHead(page.engine->RunImage(), 1, 131, thin, store.Params()), 0)
      << "width 1 never";
}

TEST(NoteHeads, LedgerLinesAndStaffLinesOfAColumn) {
  Page page;
  page.Box(480, Page::PositionY(138) - 1, 530, Page::PositionY(138) + 2);
  page.Box(480, Page::PositionY(140) - 1, 530, Page::PositionY(140) + 2);
  CLocStemStore& store = page.Encode();
  CLocStem& stem = store.AddNew();
  int32_t staffLines[6] = {505};
  TStaveTableRef::GetStaffLinesAt(staffLines, page.stave);
  const CRect none(0, 1, 0, 0);  // inverted: nothing excluded
  struct Case {
    const char* what;
    CRect column;
    int seen;
    std::vector<int> lines;
    int topCode;
  };
  const int y = Page::LineY(0);
  const Case cases[] = {
      {"no ledger lines", CRect(600, 290, 630, 395), 0, {y, y + 20, y + 40, y + 60, y + 80}, 136},
      {"two above",
       CRect(490, 245, 520, 395),
       2,
       {Page::PositionY(140), Page::PositionY(138), y, y + 20, y + 40, y + 60, y + 80},
       140},
  };
  for (const Case& c : cases) {
    int32_t lines[32];
    int count = 0, topCode = 0;
    CRect rect;
    const int seen = stem.FindLedgerLines(c.column, staffLines, lines, &count, &topCode, &rect, 32,
                                          none, store.Params());
    EXPECT_EQ(seen, c.seen) << c.what;
    std::vector<int> got(lines, lines + count);
    ASSERT_EQ(got.size(), c.lines.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.lines[i], 1) << c.what << " line " << i;
    EXPECT_EQ(topCode, c.topCode) << c.what;
  }
  // Beam lines are not ledger lines.
  int32_t lines[32];
  int count = 0, topCode = 0;
  CRect rect;
  const CRect beamRows(490, Page::PositionY(140) - 3, 520, Page::PositionY(138) + 3);
  EXPECT_EQ(stem.FindLedgerLines(CRect(490, 240, 520, 400), staffLines, lines, &count, &topCode,
                                 &rect, 32, beamRows, store.Params()),
            0);
}

}  // namespace
}  // namespace nv
