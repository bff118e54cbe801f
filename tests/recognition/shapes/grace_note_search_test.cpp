// Grace notes left of a chord: the area test that narrows the area to a
// short stroke with its head, the staff position of the head, and the
// classifier's answers.
#include "recognition/shapes/grace_note_search.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "recognition/control/stave_params.h"
#include "recognition/control/stave_table.h"
#include "recognition/shapes/bilevel_image.h"
#include "recognition/shapes/bilevel_test_page.h"
#include "recognition/shapes/loc_stem.h"

namespace nv {
namespace {

// One level stave, lines 2 rows thick (or as asked) and 20 apart from
// y = 100, hollow heads 20 wide; the chord stands at x = 200, a grace
// note's stroke 3 wide at x = 185 from `top` down to 150 with a head
// 14 x 12 at its foot.
struct TGracePage : test::TBilevelTestPage {
  static constexpr int kTop = 100, kGap = 20;
  TStaveTable table;
  CLocStaveParams params;

  explicit TGracePage(int lineRows = 2) : TBilevelTestPage(400, 300) {
    table.count = 1;
    table.records[0] = test::LevelStave(2, 10, 390, kTop, kGap, 5 * lineRows);
    DrawStave(table.records[0], lineRows);
    params.Init(&table.records[0], &info, 18, 20, false);
  }
  void DrawGrace(int top) {
    Fill(185, top, 188, 150);
    Fill(176, 146, 190, 158);
  }
  CLocStem Chord() const {
    CLocStem stem;
    stem.chordRect = CRect(200, 140, 226, 160);
    return stem;
  }
  // The search before the chord on the drawn page, every crop taken for a
  // grace note: 1 with its area and position when one was found.
  int FindAnyGrace(CRect& area, int& position) { return FindAnyGrace(Chord(), area, position); }
  int FindAnyGrace(const CLocStem& chord, CRect& area, int& position) {
    if (!Encode()) return -1;
    CGraceNoteSearch search(image, params, [](const CImage&, const CRect&) { return '1'; });
    return search.FindGraceNote(chord, area, position);
  }
};

TEST(GraceNoteSearch, TheAreaTestKeepsAShortStrokeWithItsHead) {
  struct Case {
    const char* what;
    int strokeTop;  // 0: nothing drawn
    bool accepted;
  };
  const Case cases[] = {
      {"a stroke two gaps long", 110, true},
      {"a stroke of a gap", 130, false},
      {"a stroke of 3.5 gaps", 80, false},
      {"nothing", 0, false},
  };
  for (const Case& c : cases) {
    TGracePage page;
    if (c.strokeTop) page.DrawGrace(c.strokeTop);
    CRect area;
    int position = 0;
    EXPECT_EQ(page.FindAnyGrace(area, position), c.accepted ? 1 : 0) << c.what;
    if (!c.accepted) continue;
    // The stroke's column, a head width wide, from the stroke's top to the
    // head's foot.
    EXPECT_EQ(area.left, 175);
    EXPECT_EQ(area.right, 195);
    EXPECT_EQ(area.top, c.strokeTop);
    EXPECT_GE(area.bottom, 156);
    EXPECT_EQ(position, 131);  // the space between the second and third lines from the bottom
  }
}

// The area's ink is weighed without the staff lines crossing it: a small
// grace note on thin lines holds less than a hollow head's square with
// them, and a lone stroke on heavy lines more.
TEST(GraceNoteSearch, TheAreaTestWeighsTheInkBesideTheStaffLines) {
  struct Case {
    const char* what;
    int lineRows;
    bool stroke, head;
    bool accepted;
  };
  const Case cases[] = {
      {"a small grace note on thin lines", 2, true, true, true},
      {"a small grace note on heavy lines", 4, true, true, true},
      {"a lone stroke on heavy lines", 4, true, false, false},
      {"heavy lines alone", 4, false, false, false},
  };
  for (const Case& c : cases) {
    TGracePage page(c.lineRows);
    // A stroke 2 wide and 38 long with a head 10 x 7 at its foot: about
    // 130 pixels of its own, above the 100 of a head half as wide as a
    // hollow one.
    if (c.stroke) page.Fill(186, 112, 188, 150);
    if (c.head) page.Fill(180, 146, 190, 153);
    CRect area;
    int position = 0;
    EXPECT_EQ(page.FindAnyGrace(area, position), c.accepted ? 1 : 0) << c.what;
  }
}

// On a turned page a thin stroke steps a column aside along its length;
// it is measured whole, up and down from the tallest column, as far as a
// turned stroke strays from it.
TEST(GraceNoteSearch, AStrokeSteppingAColumnAsideIsFollowedWhole) {
  struct Case {
    const char* what;
    int top, step, bottom;  // rows of the upper and lower pieces
    bool accepted;
  };
  const Case cases[] = {
      {"two gaps in two pieces", 110, 132, 150, true},
      {"3.5 gaps in two pieces", 80, 122, 150, false},
  };
  for (const Case& c : cases) {
    TGracePage page;
    page.Fill(188, c.top, 189, c.step);
    page.Fill(187, c.step, 188, c.bottom);
    page.Fill(176, 146, 188, 158);
    CRect area;
    int position = 0;
    EXPECT_EQ(page.FindAnyGrace(area, position), c.accepted ? 1 : 0) << c.what;
    if (c.accepted) EXPECT_EQ(area.top, c.top) << c.what;
  }
  // A wave swinging further aside than a turned stroke does (an eighth of
  // a gap) is followed no further: here up to row 110, not 90.
  TGracePage page;
  page.Fill(190, 90, 191, 110);
  page.Fill(189, 110, 190, 118);
  page.Fill(188, 118, 189, 126);
  page.Fill(187, 126, 188, 150);
  page.Fill(176, 146, 188, 158);
  CRect area;
  int position = 0;
  ASSERT_EQ(page.FindAnyGrace(area, position), 1);
  EXPECT_EQ(area.top, 110);
}

// A worn stroke is broken by white rows: the stem search bridges a gap of
// up to 0.3 line gaps (6 rows here) inside a stroke, and so does the area
// test, straight on or where a turned stroke steps aside; a wider gap
// splits it, and so does a gap with ink beside it, where a wave swings
// aside and back. The staff line 2 rows under the head is no part of the
// stroke and is not joined to it.
TEST(GraceNoteSearch, AStrokeWornThroughIsMeasuredAcrossTheGap) {
  struct Piece {
    int left, right, top, bottom;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;  // of the stroke, above the head
    bool accepted;
    int top;  // of the area when accepted
  };
  const Case cases[] = {
      {"two gaps, worn through for 3 rows",
       {{186, 188, 110, 127}, {186, 188, 130, 150}},
       true,
       110},
      {"a turned stroke stepping aside past 2 white rows",
       {{188, 189, 110, 127}, {187, 188, 129, 150}},
       true,
       110},
      {"two gaps, worn through for 8 rows", {{186, 188, 110, 123}, {186, 188, 131, 150}}, false, 0},
      {"a stem of 3.5 gaps worn through", {{186, 188, 80, 113}, {186, 188, 116, 150}}, false, 0},
      {"a wave swinging aside and back",
       {{186, 188, 110, 126}, {189, 191, 124, 133}, {186, 188, 131, 150}},
       false,
       0},
  };
  for (const Case& c : cases) {
    TGracePage page;
    for (const Piece& p : c.pieces) page.Fill(p.left, p.top, p.right, p.bottom);
    page.Fill(176, 146, 188, 158);
    CRect area;
    int position = 0;
    EXPECT_EQ(page.FindAnyGrace(area, position), c.accepted ? 1 : 0) << c.what;
    if (!c.accepted) continue;
    EXPECT_EQ(area.top, c.top) << c.what;
    EXPECT_LT(area.bottom, 160) << c.what;
    EXPECT_EQ(position, 131) << c.what;
  }
}

// The area's top rises up a stroke that crosses it, while the area is
// under 8 gaps tall, and the tallest column is then counted over the
// stroke's whole length: the stroke is followed up as in its measure, so
// a turned one crossing the top row diagonally rises too. The grace
// head's room above the chord and the stave (10 rows) does not count
// against the 8 gaps; an area 8 gaps tall without it does not rise, and
// the grace note's few rows inside it are too short a column.
TEST(GraceNoteSearch, TheAreaRisesUpAStrokeCrossingItsTop) {
  struct Case {
    const char* what;
    int chordBottom;
    std::vector<std::array<int, 4>> ink;  // left, top, right, bottom
    bool accepted;
  };
  const Case cases[] = {
      {"a turned stroke stepping aside on the top row",
       160,
       {{188, 62, 189, 90}, {187, 90, 188, 108}, {176, 104, 188, 116}},
       true},
      {"an area 7.75 gaps tall and the head's room",
       255,
       {{185, 60, 188, 100}, {176, 92, 190, 104}},
       true},
      {"an area 8.1 gaps tall", 262, {{185, 60, 188, 100}, {176, 92, 190, 104}}, false},
  };
  for (const Case& c : cases) {
    TGracePage page;
    for (const auto& [l, t, r, b] : c.ink) page.Fill(l, t, r, b);
    CLocStem chord;
    chord.chordRect = CRect(200, 140, 226, c.chordBottom);
    CRect area;
    int position = 0;
    EXPECT_EQ(page.FindAnyGrace(chord, area, position), c.accepted ? 1 : 0) << c.what;
    if (c.accepted) EXPECT_LE(area.top, 62) << c.what;
  }
}

// A grace note over its chord and over the stave: the area reaches a
// grace head (half a hollow head, 10 rows) above the chord's top and the
// top line, whichever is higher. A head a third over a chord on the top
// line reaches into it and is followed up its stroke; ink standing wholly
// higher than that stays outside.
TEST(GraceNoteSearch, AGraceHeadOverTheChordAndTheStaveIsInTheArea) {
  struct Case {
    const char* what;
    int headTop;
    bool accepted;
  };
  const Case cases[] = {
      {"a third over the chord", 74, true},
      {"a fourth over the chord", 62, false},
  };
  for (const Case& c : cases) {
    TGracePage page;
    // The chord's head on the top line (rows 90 to 110); the grace note's
    // stroke two gaps long up from its head.
    CLocStem chord;
    chord.chordRect = CRect(200, 90, 226, 140);
    page.Fill(185, c.headTop - 40, 188, c.headTop + 12);
    page.Fill(176, c.headTop, 190, c.headTop + 12);
    CRect area;
    int position = 0;
    EXPECT_EQ(page.FindAnyGrace(chord, area, position), c.accepted ? 1 : 0) << c.what;
    if (c.accepted) EXPECT_EQ(area.top, c.headTop - 40) << c.what;
  }
}

TEST(GraceNoteSearch, OnlyClassesOneAndTwoAreGraceNotes) {
  const std::pair<char, int> answers[] = {{'1', 1}, {'2', 1}, {'0', 0}, {' ', 0}};
  for (const auto& [givenAnswer, found] : answers) {
    const char answer = givenAnswer;
    TGracePage page;
    page.DrawGrace(110);
    ASSERT_TRUE(page.Encode());
    int crops = 0;
    CGraceNoteSearch search(page.image, page.params, [&](const CImage& crop, const CRect&) {
      ++crops;
      // The crop holds the stroke's ink, set bits black.
      EXPECT_EQ(crop.GetPixel(185 - 175, 120 - 110), 1);
      EXPECT_EQ(crop.GetPixel(0, 0), 0);
      return answer;
    });
    CRect area;
    int position = 0;
    EXPECT_EQ(search.FindGraceNote(page.Chord(), area, position), found) << "'" << answer << "'";
    EXPECT_EQ(crops, 1);
  }
}

TEST(GraceNoteSearch, PositionCodesAroundTheStave) {
  TGracePage page;
  ASSERT_TRUE(page.Encode());
  const CGraceNoteSearch search(page.image, page.params);
  // The centre row of a box 4 rows high at y.
  const std::pair<int, int> cases[] = {{80, 138},  {85, 137},  {90, 137},  {100, 136},
                                       {110, 135}, {140, 132}, {150, 131}, {180, 128},
                                       {190, 127}, {200, 126}, {220, 124}};
  for (auto [y, code] : cases)
    EXPECT_EQ(search.PositionCodeAt(CRect(100, y - 2, 110, y + 2)), code) << y;
}

}  // namespace
}  // namespace nv
