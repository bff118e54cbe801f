// Barlines of joined staves on drawn pages: the pieces that cross the gaps,
// their placement on every stave of the system, the tests of a stroke's
// ends, and the braces and brackets left of the staves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "recognition/control/recognition_test_support.h"

namespace nv::linked_staves_test {
namespace {

using namespace recognition;

constexpr int kGap = 20;
constexpr int kLeft = 200;
constexpr int kRight = 2200;

std::vector<int> Lefts(const TBarlineRow& row) {
  std::vector<int> lefts;
  for (int i = 1; i < row.Count(); ++i) lefts.push_back(row[i].left);
  return lefts;
}

class LinkedStavesTest : public ::testing::Test {
 protected:
  LinkedStavesTest() : page_(test::BlankPage()) {}
  void Staves(std::vector<int> tops) {
    tops_ = std::move(tops);
    for (int top : tops_) test::DrawStaff(page_.get(), kLeft, top, kRight, kGap);
  }
  int Bottom(int stave) const { return test::StaffBottom(tops_[static_cast<size_t>(stave)], kGap); }
  // A barline from the top of stave `from` to the bottom of stave `to`.
  void Bar(int x, int from, int to, int width = 3) {
    test::DrawBarline(page_.get(), x, tops_[static_cast<size_t>(from)], Bottom(to), width);
  }
  void Search(int dpi = 300) {
    ASSERT_TRUE(test::PreparePage(engine_, page_.get(), dpi));
    ASSERT_TRUE(engine_.GetBarlines());
  }
  const TBarlineRow& Row(int stave) const { return engine_.BarlineTable()->rows[stave]; }
  const TStaveRecord& Stave(int stave) const { return engine_.StaveTable()->records[stave]; }
  std::string Describe() const {
    std::string text = test::DescribeStaves(*engine_.StaveTable());
    for (int s = 0; s < engine_.StaveTable()->count; ++s) {
      const TBarlineRow& row = Row(s);
      const TBarlineRow& space = engine_.SpaceBarlineTable()->rows[s];
      text += "  row " + std::to_string(s) + " (barline flags " +
              std::to_string(Stave(s).barlineFlags) + ", brace " +
              std::to_string(Stave(s).braceFlags) + ", bracket " +
              std::to_string(Stave(s).bracketFlags) + "):";
      for (int i = 1; i < row.Count(); ++i)
        text += " [" + std::to_string(row[i].left) + "," + std::to_string(row[i].right) + ") f" +
                std::to_string(row[i].flags);
      text += "\n    space:";
      for (int i = 1; i < space.Count(); ++i)
        text += " [" + std::to_string(space[i].left) + "," + std::to_string(space[i].right) +
                ") f" + std::to_string(space[i].flags);
      text += "\n";
    }
    return text;
  }

  TImagePtr page_;
  CRecogEngine engine_;
  std::vector<int> tops_;
};

TEST_F(LinkedStavesTest, PianoSystemBarlinesCrossTheGap) {
  Staves({400, 700});
  for (int x : {kLeft, 700, 1200, 1700, kRight - 3}) Bar(x, 0, 1);
  // Stems that leave the staves into the gap: down from a head in the
  // upper staff, up from a head in the lower one.
  for (int x : {950, 1450}) {
    FillImageRect(page_.get(), x, 400 + 2 * kGap, 3, 4 * kGap, 1);
    test::FillEllipse(page_.get(), x + 10, 400 + 2 * kGap, 12, 9);
    FillImageRect(page_.get(), x + 150, 700 - 2 * kGap, 3, 4 * kGap, 1);
    test::FillEllipse(page_.get(), x + 140, 700 + 2 * kGap, 12, 9);
  }
  Search();
  ASSERT_EQ(engine_.StaveTable()->count, 2) << Describe();
  for (int s : {0, 1}) {
    SCOPED_TRACE(s);
    EXPECT_NE(Stave(s).barlineFlags & 2, 0) << Describe();
    const std::vector<int> lefts = Lefts(Row(s));
    for (int x : {700, 1200, 1700})
      EXPECT_EQ(std::count(lefts.begin(), lefts.end(), x), 1) << Describe();
    EXPECT_EQ(lefts.size(), 5u) << Describe();
  }
}

// Staves joined by a bracket and the opening line only: their barlines are
// found stave by stave.
TEST_F(LinkedStavesTest, BracketedStavesWithoutCrossingBarlines) {
  Staves({400, 700});
  Bar(kLeft, 0, 1);
  test::DrawBracket(page_.get(), kLeft - 10, 400, Bottom(1));
  for (int s : {0, 1})
    for (int x : {700, 1200, kRight - 3}) Bar(x, s, s);
  Search();
  ASSERT_EQ(engine_.StaveTable()->count, 2) << Describe();
  // The bracket's bar and the opening line alone leave the gap unjoined.
  EXPECT_EQ(engine_.SpaceBarlineTable()->rows[1].Count(), 3) << Describe();
  for (int s : {0, 1}) {
    EXPECT_EQ(Stave(s).barlineFlags & (2 | 4 | 8), 0) << Describe();
    const std::vector<int> lefts = Lefts(Row(s));
    for (int x : {700, 1200})
      EXPECT_EQ(std::count(lefts.begin(), lefts.end(), x), 1) << s << "\n" << Describe();
  }
}

// The gap pieces are mapped onto the first stave by the offsets of the
// staves' ends, or by their drift when a stave ends 3 units apart from the
// one above it.
TEST_F(LinkedStavesTest, MergeModeFollowsTheStaveOffsets) {
  struct Case {
    int lowerRight;
    int mode;
  };
  for (const Case& c : {Case{kRight, kMergeByOffsets}, Case{kRight - 12, kMergeByDrift}}) {
    SCOPED_TRACE(c.lowerRight);
    page_ = test::BlankPage();
    tops_ = {400, 700};
    test::DrawStaff(page_.get(), kLeft, 400, kRight, kGap);
    test::DrawStaff(page_.get(), kLeft, 700, c.lowerRight, kGap);
    for (int x : {kLeft, 800, 1400}) Bar(x, 0, 1);
    Bar(kRight - 3, 0, 0);
    Bar(c.lowerRight - 3, 1, 1);
    Search();
    ASSERT_EQ(engine_.StaveTable()->count, 2) << Describe();
    EXPECT_EQ(Stave(0).mergeMode, c.mode) << Describe();
    for (int s : {0, 1}) {
      const std::vector<int> lefts = Lefts(Row(s));
      for (int x : {800, 1400})
        EXPECT_EQ(std::count(lefts.begin(), lefts.end(), x), 1) << s << "\n" << Describe();
    }
  }
}

// A piece found in one gap only of three joined staves is looked for on
// every stave of the system.
TEST_F(LinkedStavesTest, PieceOfOneGapIsPlacedOnEveryStave) {
  Staves({400, 700, 1000});
  for (int x : {kLeft, 700, 1700, kRight - 3}) Bar(x, 0, 2);
  Bar(1200, 0, 1);
  Bar(1200, 2, 2);
  Search();
  ASSERT_EQ(engine_.StaveTable()->count, 3) << Describe();
  for (int s : {0, 1, 2}) {
    SCOPED_TRACE(s);
    const std::vector<int> lefts = Lefts(Row(s));
    for (int x : {700, 1200, 1700})
      EXPECT_EQ(std::count(lefts.begin(), lefts.end(), x), 1) << Describe();
  }
}

// The positions of a barline on the staves must agree once their mean
// shift is taken out: a barline that moves right by half a gap on each of
// four staves lies 3/4 of a gap from the first stave's on the last, and is
// given up on all of them.
TEST_F(LinkedStavesTest, ShiftedBarlineIsGivenUp) {
  struct Case {
    int step;
    bool placed;
  };
  for (const Case& c : {Case{0, true}, Case{4, true}, Case{kGap / 2, false}}) {
    SCOPED_TRACE(c.step);
    page_ = test::BlankPage();
    Staves({400, 700, 1000, 1300});
    for (int x : {kLeft, 700, 1700, kRight - 3}) Bar(x, 0, 3);
    // Each stave's piece, and the pieces in the gaps at the first x.
    for (int s = 0; s < 4; ++s) {
      Bar(1200 + s * c.step, s, s);
      if (s > 0) test::DrawBarline(page_.get(), 1200, Bottom(s - 1), tops_[static_cast<size_t>(s)]);
    }
    Search();
    ASSERT_EQ(engine_.StaveTable()->count, 4) << Describe();
    for (int s = 0; s < 4; ++s) {
      const std::vector<int> lefts = Lefts(Row(s));
      EXPECT_EQ(std::count(lefts.begin(), lefts.end(), 1200 + s * c.step), c.placed ? 1 : 0)
          << s << "\n"
          << Describe();
      EXPECT_EQ(std::count(lefts.begin(), lefts.end(), 1700), 1) << s << "\n" << Describe();
    }
  }
}

TEST_F(LinkedStavesTest, BracesAndBrackets) {
  struct Case {
    const char* name;
    int staves;
    bool brace;
    bool bracket;
    std::vector<int> braceFlags;
    std::vector<int> bracketFlags;
  };
  const Case cases[] = {
      {"grand staff with a brace", 2, true, false, {4, 8}, {0, 0}},
      {"three bracketed staves", 3, false, true, {0, 0, 0}, {4, 12, 8}},
      {"opening line alone", 3, false, false, {0, 0, 0}, {0, 0, 0}},
      {"single stave", 1, false, false, {0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = test::BlankPage();
    std::vector<int> tops;
    for (int s = 0; s < c.staves; ++s) tops.push_back(400 + 300 * s);
    Staves(tops);
    const int last = c.staves - 1;
    for (int x : {kLeft, 1000, kRight - 3}) Bar(x, 0, last);
    if (c.brace) test::DrawBrace(page_.get(), kLeft - 8, tops_[0], Bottom(last));
    if (c.bracket) test::DrawBracket(page_.get(), kLeft - 10, tops_[0], Bottom(last));
    Search();
    ASSERT_EQ(engine_.StaveTable()->count, c.staves) << Describe();
    for (int s = 0; s < c.staves; ++s) {
      EXPECT_EQ(Stave(s).braceFlags, c.braceFlags[static_cast<size_t>(s)]) << s << "\n"
                                                                           << Describe();
      EXPECT_EQ(Stave(s).bracketFlags, c.bracketFlags[static_cast<size_t>(s)]) << s << "\n"
                                                                               << Describe();
    }
  }
}

// A stroke that runs on beyond the staff is a stem, not a barline: no
// white row within 8 units of either end.
TEST_F(LinkedStavesTest, IsolatedStrokeMustStopAtTheStaff) {
  struct Case {
    const char* name;
    int above;
    int below;
    bool stem;
  };
  const Case cases[] = {
      {"stops at the staff", 0, 0, false},
      {"runs on 8 units past the record above", 9 * 4 + 1, 0, true},
      {"runs on 8 units past the record below", 0, 9 * 4 + 1, true},
      {"stops 7 units past the record", 8 * 4 - 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = test::BlankPage();
    Staves({400});
    Bar(kLeft, 0, 0);
    Bar(kRight - 3, 0, 0);
    FillImageRect(page_.get(), 1200, 400 - c.above, 3, Bottom(0) - 400 + c.above + c.below, 1);
    Search();
    ASSERT_EQ(engine_.Unit(), 4);
    int32_t lines[6] = {1200};
    TStaveTableRef::GetStaffLinesAt(lines, Stave(0));
    TShortRect box;
    box.Set(1200, lines[1] - engine_.Unit(), 1203, lines[5] + engine_.Unit());
    const int result = engine_.TestIsolatedStroke(0, box);
    if (c.stem)
      EXPECT_EQ(result, -1) << Describe();
    else
      EXPECT_NE(result, -1) << Describe();
  }
}

// The connection test of a stroke crossing the gap of a grand staff: a
// barline has the same ink on both sides; a stroke with a mass beside one
// side of its upper half (side minima half a gap apart) is no connection,
// except at the stave's end, where a closing barline is taken without
// looking at its sides.
TEST_F(LinkedStavesTest, ConnectingStrokeSidesAndTheStaveEnd) {
  struct Case {
    const char* name;
    int fromRight;  // the stroke's left edge before the stave's right end; 0: at x 1200
    bool mass;      // 11 rows of ink left of the stroke's upper half
    int result;
  };
  const Case cases[] = {
      {"a barline", 0, false, 1},
      {"a stroke with a mass beside it", 0, true, 0},
      {"a closing barline with a mass beside it", 6, true, 1},
  };
  Staves({400, 700});
  Search();
  ASSERT_EQ(engine_.StaveTable()->count, 2) << Describe();
  const int unit = engine_.Unit(), right = Stave(1).right;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = test::BlankPage();
    Staves({400, 700});
    const int x = c.fromRight == 0 ? 1200 : right - c.fromRight;
    const int top = Bottom(0) + unit, bottom = 700 - unit;
    FillImageRect(page_.get(), x, top, 3, bottom - top, 1);
    if (c.mass) FillImageRect(page_.get(), x - 5 * unit, top + 30, 5 * unit, 11, 1);
    Search();
    TShortRect box;
    box.Set(x - kGap / 2, top, x + 3 + kGap / 2, bottom);
    EXPECT_EQ(engine_.TestConnectingStroke(Stave(1), box, kGap), c.result) << Describe();
  }
}

// A wavy line in the gap of a grand staff (an arpeggio) is no barline
// piece, though its ink crosses the gap as a barline's does.
TEST_F(LinkedStavesTest, AnArpeggioInTheGapIsNoBarline) {
  Staves({400, 700});
  for (int x : {kLeft, 700, 1700, kRight - 3}) Bar(x, 0, 1);
  for (int y = Bottom(0) - 10; y < 710; ++y) {
    const int swing = static_cast<int>(std::lround(4 * std::sin(y * 2 * M_PI / 24)));
    FillImageRect(page_.get(), 1200 + swing, y, 9, 1, 1);
  }
  Search();
  ASSERT_EQ(engine_.StaveTable()->count, 2) << Describe();
  for (int s : {0, 1}) {
    SCOPED_TRACE(s);
    for (int left : Lefts(engine_.SpaceBarlineTable()->rows[s]))
      EXPECT_GT(std::abs(left - 1200), kGap) << Describe();
    for (int left : Lefts(Row(s))) EXPECT_GT(std::abs(left - 1200), kGap) << Describe();
  }
}

}  // namespace
}  // namespace nv::linked_staves_test
