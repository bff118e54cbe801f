// The clef scorers on clefs drawn over a stave (line gap 20, top line at
// row 300): a shape of the clef scores above the caller's threshold, other
// shapes score low or are rejected outright.
#include "recognition/staffsigns/clef_scorer.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "recognition/freesymbols/note_test_page.h"

namespace nv {
namespace {

using Page = test::TNoteTestPage;

// The page threshold of a C clef at the stave start.
constexpr double kCClefAccept = 0.55;

// Ink where `inside` holds, over the rectangle.
void Paint(Page& page, int left, int top, int right, int bottom,
           const std::function<bool(int, int)>& inside) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (inside(x, y)) page.Box(x, y, x + 1, y + 1);
}

// The right half of an elliptic ring centred at (cx, cy).
void HalfRing(Page& page, int cx, int cy, int rx, int ry, int thickness) {
  auto within = [](double dx, double dy, double a, double b) {
    return dx * dx / (a * a) + dy * dy / (b * b) <= 1;
  };
  Paint(page, cx, cy - ry, cx + rx + 1, cy + ry + 1, [&](int x, int y) {
    return within(x - cx, y - cy, rx, ry) &&
           !within(x - cx, y - cy, rx - thickness, ry - thickness);
  });
}

// A C clef in the box (500, 300) - (544, 383): thick and thin bar from just
// above the stave to just below it, two arcs meeting at the middle line.
void DrawCClef(Page& page) {
  page.Box(500, 298, 510, 387);
  page.Box(513, 298, 516, 387);
  HalfRing(page, 518, 320, 24, 21, 6);
  HalfRing(page, 518, 363, 24, 21, 6);
  page.Box(516, 336, 524, 347);
}

TShortRect Candidate(int left, int right) {
  TShortRect box;
  box.Set(left, Page::kTop, right, Page::kTop + 83);
  return box;
}

TEST(ClefScorer, CClefAgainstOtherShapes) {
  struct Case {
    const char* what;
    std::function<void(Page&)> draw;
    int left, right;
    double least, most;
  };
  const Case cases[] = {
      {"a C clef", DrawCClef, 500, 544, kCClefAccept, 1},
      {"its bars without the arcs",
       [](Page& p) {
         p.Box(500, 298, 510, 387);
         p.Box(513, 298, 516, 387);
       },
       500, 544, 0, kCClefAccept - 0.05},
      {"the bare stave", [](Page&) {}, 500, 544, 0, 0},
      {"a full-height bar", [](Page& p) { p.Box(500, 298, 510, 387); }, 500, 520, 0, 0},
      {"a filled block", [](Page& p) { p.Box(500, 298, 544, 387); }, 500, 544, 0,
       kCClefAccept - 0.1},
      {"a filled head", [](Page& p) { p.FilledHead(522, 341); }, 500, 544, 0, 0},
  };
  for (const Case& c : cases) {
    Page page;
    c.draw(page);
    page.Encode();
    CClefScorer scorer(page.engine->RunImage());
    TShortRect box = Candidate(c.left, c.right);
    const double score = scorer.ScoreCClef(&box);
    EXPECT_GE(score, c.least) << c.what;
    EXPECT_LE(score, c.most) << c.what;
  }
}

TEST(ClefScorer, CClefBoxTakesTheMeasuredBody) {
  Page page;
  DrawCClef(page);
  page.Encode();
  TShortRect box = Candidate(500, 544);
  ASSERT_GT(CClefScorer(page.engine->RunImage()).ScoreCClef(&box), 0);
  EXPECT_EQ(box.top, 298);
  EXPECT_EQ(box.bottom, 387);
  EXPECT_EQ(box.left, 500);
  EXPECT_EQ(box.right, 544);
}

// Boxes reaching off the page (the stave's extension included) are measured
// on the page only.
TEST(ClefScorer, CandidatesAtThePageEdgesScoreZero) {
  Page page;
  page.Box(1170, 298, 1200, 387);
  page.Encode();
  const CClefScorer scorer(page.engine->RunImage());
  const std::array<std::array<int, 4>, 4> boxes = {{
      {1170, 300, 1230, 383},  // past the right edge
      {0, 0, 44, 83},          // its extension above the page cut off
      {500, 760, 544, 843},    // past the bottom
      {-20, 300, 24, 383},     // left of the page
  }};
  for (const auto& b : boxes) {
    TShortRect box;
    box.Set(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(scorer.ScoreCClef(&box), 0) << b[0] << "," << b[1];
  }
}

TEST(ClefScorer, StaffSpacesInBox) {
  // A stave falling 20 rows over 1000 columns: the lines are read at both
  // ends of the box and averaged.
  TStaveRecord stave;
  stave.sampleCount = 2;
  stave.left = 100;
  stave.right = 1100;
  stave.samples[0].x = 100;
  stave.samples[1].x = 1100;
  for (int line = 0; line < 5; ++line) {
    stave.samples[0].y[line] = 300 + 20 * line;
    stave.samples[1].y[line] = 320 + 20 * line;
  }
  struct Case {
    const char* what;
    int left, top, right, bottom, unit;
    int spaces[4][2];
  };
  const Case cases[] = {
      {"level box over the stave", 600, 290, 601, 400, 4, {{24, 36}, {44, 56}, {64, 76}, {84, 96}}},
      {"a box 100 columns wide", 550, 290, 651, 400, 4, {{24, 36}, {44, 56}, {64, 76}, {84, 96}}},
      {"clipped by a short box", 600, 330, 601, 370, 2, {{0, -2}, {2, 18}, {22, 38}, {42, 39}}},
  };
  for (const Case& c : cases) {
    TShortRect box;
    box.Set(c.left, c.top, c.right, c.bottom);
    int spaces[4][2];
    CClefScorer::GetStaffSpacesInBox(stave, c.unit, box, spaces);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(spaces[i][0], c.spaces[i][0]) << c.what << " space " << i;
      EXPECT_EQ(spaces[i][1], c.spaces[i][1]) << c.what << " space " << i;
    }
  }
}

}  // namespace
}  // namespace nv
