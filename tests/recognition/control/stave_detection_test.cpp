// Stave detection on whole pages the tests draw: the staves found, their
// systems, spacing and ends, and the skew of the page.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "imaging/image_ops.h"
#include "platform/message_box.h"
#include "recognition/control/recog_controller.h"
#include "recognition/control/recognition_test_support.h"
#include "recognition/control/stave_trace.h"

namespace nv {
namespace {

using namespace recognition;

// What a test expects of one stave: its system (counted from 1), the top
// line's y at the left end, the line spacing and both ends.
struct TStave {
  int system, top, gap, left, right;
  bool operator==(const TStave&) const = default;
};

void PrintTo(const TStave& s, std::ostream* out) {
  *out << "{" << s.system << ", " << s.top << ", " << s.gap << ", " << s.left << ", " << s.right
       << "}";
}

std::vector<TStave> StavesOf(const TStaveTable& table) {
  std::vector<TStave> staves;
  int system = 0;
  for (int s = 0; s < table.count; ++s) {
    const TStaveRecord& r = table.records[s];
    if (!(r.systemFlags & kJoinedToPrevious)) ++system;
    staves.push_back({system, r.First().y[0], r.lineGap, r.left, r.right});
  }
  return staves;
}

// A grand staff (two staves of gap 20 joined by a barline and a brace) at
// each given top.
TImagePtr GrandStaffPage(const std::vector<int>& tops) {
  TImagePtr page = test::BlankPage();
  for (int top : tops) {
    const int bottom = test::StaffBottom(top + 200, 20);
    test::DrawStaff(page.get(), 200, top, 2300, 20);
    test::DrawStaff(page.get(), 200, top + 200, 2300, 20);
    test::DrawBarline(page.get(), 200, top, bottom);
    test::DrawBrace(page.get(), 190, top, bottom);
    test::DrawBarline(page.get(), 2297, top, bottom);
  }
  return page;
}

// Groups of three staves of gap 22 joined by a barline and a bracket.
TImagePtr BracketPage(const std::vector<int>& tops) {
  TImagePtr page = test::BlankPage();
  for (int top : tops) {
    const int bottom = test::StaffBottom(top + 500, 22);
    for (int k = 0; k < 3; ++k) test::DrawStaff(page.get(), 250, top + 250 * k, 2300, 22);
    test::DrawBarline(page.get(), 250, top, bottom);
    test::DrawBracket(page.get(), 240, top, bottom);
  }
  return page;
}

// Systems of staves with one gap and both ends, each system the tops of
// its staves.
std::vector<TStave> SystemsOf(const std::vector<std::vector<int>>& systems, int gap, int left,
                              int right) {
  std::vector<TStave> staves;
  for (size_t s = 0; s < systems.size(); ++s)
    for (int top : systems[s]) staves.push_back({static_cast<int>(s) + 1, top, gap, left, right});
  return staves;
}

// The music page of the imaging tests: twelve staves of gap 23 with a
// barline at each end, notes and text.
std::vector<TStave> MusicPageStaves() {
  std::vector<std::vector<int>> systems;
  for (int s = 0; s < 12; ++s) systems.push_back({293 + 253 * s});
  return SystemsOf(systems, 23, 153, 2325);
}

// A trace of five lines in slots 4 to 8, line k through the points at xs
// at row top + 20 k (+ k / 2 with `uneven`), its clusters at both ends.
TStaveTrace FiveLineTrace(const std::vector<int16_t>& xs, int top, bool uneven, int left,
                          int right) {
  TStaveTrace trace{};
  for (int k = 0; k < kStaffLines; ++k) {
    TTraceLine& line = trace.Line(4 + k);
    line.first = kMadeLineFirstPoint;
    line.end = static_cast<int16_t>(kMadeLineFirstPoint + xs.size());
    const auto y = static_cast<int16_t>(top + 20 * k + (uneven ? k / 2 : 0));
    for (size_t p = 0; p < xs.size(); ++p) line.points[kMadeLineFirstPoint + p] = {xs[p], y};
  }
  trace.header = {4,
                  9,
                  20,
                  0,
                  {static_cast<int16_t>(left), 5, 4, 0},
                  {},
                  {static_cast<int16_t>(right), 5, 4, 0},
                  {},
                  {}};
  return trace;
}

TEST(StaveDetection, StavesSystemsSpacingAndEndsOfDrawnPages) {
  struct Case {
    const char* what;
    std::function<TImagePtr()> draw;
    std::vector<TStave> staves;
  };
  // Without a stroke at its start a stave's left end is the white column
  // before its lines; with one, a unit left of the stroke's right edge.
  const Case cases[] = {
      {"single staves",
       [] {
         TImagePtr page = test::BlankPage();
         test::DrawStaff(page.get(), 150, 400, 2330, 20);
         test::DrawStaff(page.get(), 300, 900, 2000, 24);
         test::DrawStaff(page.get(), 150, 1500, 2330, 28);
         return page;
       },
       {{1, 401, 20, 149, 2330}, {2, 901, 24, 299, 2000}, {3, 1501, 28, 149, 2330}}},
      {"a page of music", [] { return test::DrawMusicPage(23); }, MusicPageStaves()},
      {"grand staves with braces",
       [] {
         return GrandStaffPage({300, 1000, 1700});
       },
       SystemsOf({{301, 501}, {1001, 1201}, {1701, 1901}}, 20, 198, 2300)},
      {"bracketed groups of three",
       [] {
         return BracketPage({300, 1500});
       },
       SystemsOf({{301, 551, 801}, {1501, 1751, 2001}}, 22, 248, 2300)},
      {"a thick black border",
       [] {
         TImagePtr page = test::DrawMusicPage(23);
         FillImageRect(page.get(), 0, 0, 2480, 40, 1);
         FillImageRect(page.get(), 0, 3468, 2480, 40, 1);
         FillImageRect(page.get(), 0, 0, 40, 3508, 1);
         FillImageRect(page.get(), 2440, 0, 40, 3508, 1);
         return page;
       },
       MusicPageStaves()},
  };
  for (const Case& c : cases) {
    TImagePtr page = c.draw();
    CRecogEngine engine;
    ASSERT_TRUE(test::PreparePage(engine, page.get())) << c.what;
    const TStaveTable& table = *engine.StaveTable();
    EXPECT_EQ(StavesOf(table), c.staves) << c.what << "\n" << test::DescribeStaves(table);
    EXPECT_EQ(table.skew, 0) << c.what;
    EXPECT_TRUE(engine.TakeMessages().empty()) << c.what;
  }
}

TEST(StaveDetection, GrandStavesAreConnectedInPairs) {
  TImagePtr page = GrandStaffPage({300, 1000});
  CRecogEngine engine;
  ASSERT_TRUE(test::PreparePage(engine, page.get()));
  const TStaveTable& table = *engine.StaveTable();
  ASSERT_EQ(table.count, 4);
  for (int s = 0; s < 4; ++s) {
    const TStaveRecord& r = table.records[s];
    EXPECT_EQ(r.systemFlags, kStrokeAtLeft | (s % 2 == 0 ? kJoinedToNext : kJoinedToPrevious)) << s;
    EXPECT_EQ(r.connectionFlags,
              kStrokeTested | (s % 2 == 0 ? kConnectedToNext : kConnectedToPrevious))
        << s;
  }
}

TEST(StaveDetection, ARotatedPageGivesItsSkew) {
  // Turned by one degree the staves drift by about 38 pixels over their
  // 2170: about 57 pixels along a stave per pixel of drift, negative when
  // they rise to the right.
  for (double angle : {-1.0, 1.0}) {
    TImagePtr level = test::DrawMusicPage(23);
    TImage turned;
    ASSERT_EQ(RotateAnyAngle(1, &turned, level.get(), angle), 0);
    CRecogEngine engine;
    ASSERT_TRUE(test::PreparePage(engine, &turned));
    FreeImageDib(&turned);
    const TStaveTable& table = *engine.StaveTable();
    EXPECT_EQ(table.count, 12) << angle << "\n" << test::DescribeStaves(table);
    const int sign = angle < 0 ? -1 : 1;
    EXPECT_GE(sign * table.skew, 52) << angle;
    EXPECT_LE(sign * table.skew, 64) << angle;
    for (const TStave& stave : StavesOf(table)) EXPECT_EQ(stave.gap, 23) << angle;
  }
}

TEST(StaveDetection, PagesTurnedUpToTwoDegreesGiveTheirSkewAndLevelStaves) {
  // Beyond about 1.7 degrees a line three pixels thick crosses each row in
  // pieces shorter than a third of an inch. Staves must still be found, with
  // about 1 / tan(angle) pixels along a stave per pixel of drift, and the
  // page turned level by that skew must give every stave.
  struct Case {
    const char* page;
    double angle;
    int staves, gap;
  };
  const Case cases[] = {
      {"known bars", 1.6, 3, 20},  {"known bars", 1.8, 3, 20},  {"known bars", 2.0, 3, 20},
      {"known bars", -1.8, 3, 20}, {"known bars", -2.0, 3, 20}, {"music", 2.0, 12, 23},
      {"music", -2.0, 12, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " at " << c.angle);
    const bool music = std::string(c.page) == "music";
    TImagePtr page = test::TurnPage(
        (music ? test::DrawMusicPage(23) : test::DrawKnownBarsPage()).get(), c.angle);
    ASSERT_NE(page, nullptr);
    CRecogEngine engine;
    ASSERT_TRUE(test::PreparePage(engine, page.get()));
    const TStaveTable& table = *engine.StaveTable();
    if (!music) EXPECT_EQ(table.count, c.staves) << test::DescribeStaves(table);
    ASSERT_GT(table.count, 0);
    const double along = 1 / std::tan(std::abs(c.angle) * M_PI / 180);
    EXPECT_NEAR((c.angle < 0 ? -1 : 1) * table.skew, along, 3);

    TImagePtr level = test::TurnPage(page.get(), LevellingAngle(table.skew));
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(test::PreparePage(engine, level.get()));
    EXPECT_EQ(engine.StaveTable()->count, c.staves) << test::DescribeStaves(*engine.StaveTable());
    EXPECT_EQ(engine.StaveTable()->skew, 0);
    for (const TStave& stave : StavesOf(*engine.StaveTable())) EXPECT_EQ(stave.gap, c.gap);
  }
}

TEST(StaveDetection, ThePageTurnIsMeasuredFromTheRowsAlone) {
  // About 1 / tan(angle) pixels along a line per pixel of drift, rounded to
  // a whole pixel; 0 for level pages and for pages whose black follows no
  // lines.
  const auto music = [] { return test::DrawMusicPage(23); };
  const auto worn = [] { return test::DrawWornThinStavesPage(); };
  const auto blank = [] { return test::BlankPage(); };
  const auto specks = [] {
    TImagePtr page = test::BlankPage();
    test::AddSpecks(page.get(), 0.002, 7);
    return page;
  };
  struct Case {
    const char* name;
    std::function<TImagePtr()> draw;
    double angle;
  };
  const Case cases[] = {
      {"music", music, 0},    {"music", music, 0.5}, {"music", music, -1},
      {"music", music, -3.5}, {"worn", worn, 0},     {"worn", worn, 2},
      {"worn", worn, -2},     {"specks", specks, 0}, {"blank", blank, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.angle);
    TImagePtr page = c.draw();
    if (c.angle != 0) page = test::TurnPage(page.get(), c.angle);
    ASSERT_NE(page, nullptr);
    CRecogEngine engine;
    test::PreparePage(engine, page.get());
    const int skew = engine.RunImage().ProjectedSkew();
    if (c.angle == 0) {
      EXPECT_EQ(skew, 0);
      continue;
    }
    ASSERT_NE(skew, 0);
    EXPECT_NEAR(skew, 1 / std::tan(c.angle * M_PI / 180), 1);
  }
}

TEST(StaveDetection, ThirtySevenStavesGiveThirtySixAndOneWarning) {
  TImagePtr page = test::BlankPage(2480, 4700);
  for (int s = 0; s < 37; ++s) test::DrawStaff(page.get(), 200, 100 + 120 * s, 2300, 16);
  CRecogEngine engine;
  ASSERT_TRUE(test::PreparePage(engine, page.get()));
  const TStaveTable& table = *engine.StaveTable();
  ASSERT_EQ(table.count, 36);
  EXPECT_EQ(table.records[35].First().y[0], 101 + 120 * 35);
  const TRecogMessages messages = engine.TakeMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "This version recognize up to 36 staves on page.");
  EXPECT_EQ(messages[0].captionId, 24597u);
  EXPECT_EQ(messages[0].type, static_cast<unsigned>(MB_ICONWARNING));
}

TEST(StaveDetection, ShortStavesAndBlackBlocksAreRefused) {
  // A stave shorter than an eighth of the page width.
  TImagePtr page = test::BlankPage();
  test::DrawStaff(page.get(), 1115, 400, 1365, 23);
  CRecogEngine engine;
  EXPECT_TRUE(test::PreparePage(engine, page.get()));
  EXPECT_EQ(engine.StaveTable()->count, 0);

  // Five traced lines inside a solid black rectangle make no stave; the
  // same lines drawn on white paper do.
  for (bool block : {true, false}) {
    TImagePtr drawn = test::BlankPage();
    if (block)
      FillImageRect(drawn.get(), 340, 1000, 1800, 100, 1);
    else
      test::DrawStaff(drawn.get(), 340, 1009, 2140, 20);
    CRecogEngine stores;
    test::PreparePage(stores, drawn.get());
    const TStaveTrace trace = FiveLineTrace({340, 900, 1500, 2140}, 1010, false, 340, 2140);
    TStaveTable table{};
    EXPECT_EQ(stores.StoreStave(table, trace), !block) << block;
  }
}

// A stave ending or starting inside the middle of the page is measured from
// where its lines are: one shorter than an eighth of the page (a one-bar
// ossia there) is refused, a longer one kept.
TEST(StaveDetection, AStaveEndingInTheMiddleOfThePageIsMeasuredToItsEnd) {
  struct Case {
    int left, right;
    bool kept;
  };
  for (const Case c : {Case{1000, 1245, false}, Case{1235, 1480, false}, Case{600, 1270, true}}) {
    SCOPED_TRACE(c.left);
    TImagePtr page = test::BlankPage();
    test::DrawStaff(page.get(), c.left, 400, c.right, 23);
    test::DrawStaff(page.get(), 200, 800, 2300, 23);
    CRecogEngine engine;
    test::PreparePage(engine, page.get());
    const TStaveTable& table = *engine.StaveTable();
    ASSERT_EQ(table.count, c.kept ? 2 : 1) << test::DescribeStaves(table);
    if (c.kept) EXPECT_NEAR(table.records[0].left, c.left, 2) << test::DescribeStaves(table);
  }
}

// A last system of a bar or two ends left of the page's middle, where the
// long runs are first looked for: it is found below the full-width staves,
// alone or as a system of two.
TEST(StaveDetection, AShortLastSystemLeftOfTheMiddleIsFound) {
  struct Case {
    const char* what;
    std::vector<int> shortTops;  // the short system's staves
  };
  for (const Case& c : {Case{"one stave", {1300}}, Case{"a grand staff", {1300, 1500}}}) {
    SCOPED_TRACE(c.what);
    TImagePtr page = GrandStaffPage({300, 800});
    for (int top : c.shortTops) test::DrawStaff(page.get(), 200, top, 900, 20);
    if (c.shortTops.size() > 1) {
      const int bottom = test::StaffBottom(c.shortTops.back(), 20);
      test::DrawBarline(page.get(), 200, c.shortTops.front(), bottom);
      test::DrawBrace(page.get(), 190, c.shortTops.front(), bottom);
    }
    CRecogEngine engine;
    ASSERT_TRUE(test::PreparePage(engine, page.get()));
    const std::vector<TStave> staves = StavesOf(*engine.StaveTable());
    ASSERT_EQ(staves.size(), 4 + c.shortTops.size()) << test::DescribeStaves(*engine.StaveTable());
    for (size_t k = 0; k < c.shortTops.size(); ++k) {
      const TStave& found = staves[4 + k];
      EXPECT_EQ(found.system, 3);
      EXPECT_EQ(found.top, c.shortTops[k] + 1);
      EXPECT_NEAR(found.left, 200, 3);
      EXPECT_NEAR(found.right, 900, 3);
    }
  }
}

TEST(StaveDetection, TracesWithShortPointListsGiveThreeSamples) {
  TImagePtr page = test::BlankPage();
  CRecogEngine engine;
  test::PreparePage(engine, page.get());
  // A single point a line: two words.
  const TStaveTrace trace = FiveLineTrace({100}, 400, true, 100, 2100);
  TStaveTable table{};
  ASSERT_TRUE(engine.StoreStave(table, trace));
  const TStaveRecord& stave = table.records[0];
  ASSERT_EQ(stave.sampleCount, 3);
  EXPECT_EQ(std::vector<int>({stave.samples[0].x, stave.samples[1].x, stave.samples[2].x}),
            (std::vector<int>{100, 1100, 2100}));
  EXPECT_EQ(stave.samples[1].y[4], 402 + 80);
  EXPECT_EQ(table.count, 1);
  EXPECT_EQ(table.current, 1);
}

}  // namespace
}  // namespace nv
