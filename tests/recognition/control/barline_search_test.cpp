// The barline search on drawn pages: which strokes become barlines of a
// stave, their width classes, repeat dots, and the bounds of the fixed work
// storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "recognition/control/recognition_test_support.h"

namespace nv {
namespace {

using namespace recognition;

constexpr int kGap = 20;
constexpr int kSmallGap = 10;

std::string DescribeRow(const TBarlineRow& row) {
  std::string text;
  for (int i = 1; i < row.Count(); ++i)
    text += "[" + std::to_string(row[i].left) + "," + std::to_string(row[i].right) + ") f" +
            std::to_string(row[i].flags) + " ";
  return text;
}

std::vector<int> Lefts(const TBarlineRow& row) {
  std::vector<int> lefts;
  for (int i = 1; i < row.Count(); ++i) lefts.push_back(row[i].left);
  return lefts;
}

// A stem with a notehead at its lower end on the left, as in a chord's
// lowest note.
void DrawStemWithHead(TImage* page, int x, int top, int bottom) {
  FillImageRect(page, x, top, 3, bottom - top, 1);
  test::FillEllipse(page, x - 10, bottom - 6, 12, 9);
}

// A half note's head as our pages draw it: a black ellipse a line gap tall
// with a narrow hole rising to the right.
void DrawHollowHead(TImage* page, int cx, int cy) {
  test::FillHollowHead(page, cx, cy, 10, 4.0);
}

void DrawRepeatDots(TImage* page, int x, int staffTop) {
  for (int space : {1, 2}) test::FillEllipse(page, x, staffTop + space * kGap + kGap / 2 + 1, 5, 5);
}

class BarlineSearchTest : public ::testing::Test {
 protected:
  BarlineSearchTest() : page_(test::BlankPage()) {}
  // Draws a staff from 200 to 2200 at `top` with its closing barline.
  void Staff(int top) {
    test::DrawStaff(page_.get(), 200, top, 2200, gap_, thickness_);
    test::DrawBarline(page_.get(), 2197, top, test::StaffBottom(top, gap_, thickness_));
  }
  void Bar(int x, int top, int width = 3) {
    test::DrawBarline(page_.get(), x, top, test::StaffBottom(top, gap_, thickness_), width);
  }
  // Staves of the smaller gap, for pages below the 192-dpi switch.
  void UseSmallStaves() {
    gap_ = kSmallGap;
    thickness_ = 2;
  }
  void Search(int dpi = 300) {
    ASSERT_TRUE(test::PreparePage(engine_, page_.get(), dpi));
    ASSERT_TRUE(engine_.GetBarlines());
  }
  const TBarlineRow& Row(int stave) const { return engine_.BarlineTable()->rows[stave]; }
  std::string Describe() const {
    std::string text = test::DescribeStaves(*engine_.StaveTable());
    for (int s = 0; s < engine_.StaveTable()->count; ++s)
      text += "  row " + std::to_string(s) + ": " + DescribeRow(Row(s)) + "\n";
    return text;
  }

  TImagePtr page_;
  CRecogEngine engine_;
  int gap_ = kGap;
  int thickness_ = 3;
};

TEST_F(BarlineSearchTest, PageWithoutStavesGivesEmptyRows) {
  test::PreparePage(engine_, page_.get());  // refuses a page without staff lines
  ASSERT_NE(engine_.BarlineTable(), nullptr);
  EXPECT_TRUE(engine_.GetBarlines());
  for (int s = 0; s < kMaxStaves; ++s) EXPECT_EQ(Row(s).Count(), 1);
}

TEST_F(BarlineSearchTest, LoneStaveKeepsBarlinesAndDropsStems) {
  Staff(400);
  Bar(700, 400);
  Bar(1200, 400);
  DrawStemWithHead(page_.get(), 950, 400 + kGap, 400 + 4 * kGap + 20);  // head below the staff
  DrawStemWithHead(page_.get(), 1450, 400 - 30, 400 + 3 * kGap);        // stem runs on above
  Search();
  ASSERT_EQ(engine_.StaveTable()->count, 1) << Describe();
  EXPECT_EQ(Lefts(Row(0)), (std::vector<int>{700, 1200, 2197})) << Describe();
  for (int i = 1; i < Row(0).Count(); ++i) EXPECT_EQ(Row(0)[i].flags, kBarlineThin) << Describe();
}

// A deskewed scan moves a barline a column aside where its rows step; the
// column the two parts share holds the stroke through the step unless wear
// breaks it there, and then the runs of the outer columns only touch, or
// overlap by a row or two where the stroke is worn thicker. Wherever the
// step falls, the barline of a lone stave still spans the staff, and a stem
// whose notehead reaches beyond the staff stays short of it.
TEST_F(BarlineSearchTest, ABarlineSteppedAColumnAsideStaysABarline) {
  const struct {
    int step, overlap;  // rows from the top line to the step; rows both outer columns hold
  } cases[] = {{18, 0}, {38, 0}, {58, 0}, {75, 0}, {18, 2}, {58, 2}, {75, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << ", overlap " << c.overlap);
    page_ = test::BlankPage();
    Staff(400);
    const int bottom = test::StaffBottom(400, gap_, thickness_), step = 400 + c.step;
    FillImageRect(page_.get(), 700, 400, 2, c.step + c.overlap, 1);
    FillImageRect(page_.get(), 701, step, 2, bottom - step, 1);
    FillImageRect(page_.get(), 701, step - 12, 1, 12, 0);
    DrawStemWithHead(page_.get(), 1200, 400 + kGap, 400 + 4 * kGap + 20);
    Search();
    ASSERT_EQ(engine_.StaveTable()->count, 1) << Describe();
    const std::vector<int> lefts = Lefts(Row(0));
    const auto between = [&](int from, int to) {
      return std::count_if(lefts.begin(), lefts.end(), [&](int x) { return x >= from && x <= to; });
    };
    EXPECT_EQ(between(699, 702), 1) << Describe();
    EXPECT_EQ(between(1180, 1210), 0) << Describe();
  }
}

// Worn where it steps, the barline's two halves share no column, and near
// the middle of the staff neither half is as tall as a barline: its
// middling columns are measured by the stroke followed across the step,
// not taken for a blob. A stem whose head reaches beyond the staff still
// stays short of a barline.
TEST_F(BarlineSearchTest, ABarlineSteppingWhollyAsideHalfwayDownStaysABarline) {
  Staff(400);
  const int bottom = test::StaffBottom(400, gap_, thickness_), step = 448;
  // Two columns wide, each half worn at its outer ends.
  FillImageRect(page_.get(), 700, 400, 1, step - 400, 1);
  FillImageRect(page_.get(), 701, 408, 1, step - 408, 1);
  FillImageRect(page_.get(), 702, step, 1, bottom - 3 - step, 1);
  FillImageRect(page_.get(), 703, step + 4, 1, bottom - step - 4, 1);
  DrawStemWithHead(page_.get(), 1200, 400 + kGap, 400 + 4 * kGap + 20);
  Search();
  ASSERT_EQ(engine_.StaveTable()->count, 1) << Describe();
  EXPECT_EQ(Lefts(Row(0)), (std::vector<int>{700, 2197})) << Describe();
}

// Strokes that span the staff but are no barlines, at both sides of the
// 192-dpi switch: a stem whose head sits on the bottom line is told apart
// only by the side tests above it; a stroke that runs on 8 units above the
// staff is no barline at any resolution.
TEST_F(BarlineSearchTest, StemsAndRunningStrokes) {
  struct Case {
    const char* name;
    int dpi;
    bool head;
    int above;  // rows the stroke runs on above the top line
    bool kept;
  };
  const Case cases[] = {
      {"stem with head, 300 dpi", 300, true, 0, false},
      {"stem with head, 150 dpi", 150, true, 0, true},
      {"stroke running on, 300 dpi", 300, false, 40, false},
      {"stroke running on, 150 dpi", 150, false, 40, false},
      {"plain stroke, 150 dpi", 150, false, 0, true},
  };
  // Alone, and as the upper stave of a system joined at its start (the
  // stroke tests of staves with a neighbour differ).
  for (const bool system : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (system ? ", in a system" : ", alone"));
      page_ = test::BlankPage();
      gap_ = kGap;
      thickness_ = 3;
      if (c.dpi <= 192) UseSmallStaves();
      Staff(400);
      Bar(700, 400, 3);
      if (system) {
        Staff(800);
        Bar(700, 800, 3);
        test::DrawBarline(page_.get(), 200, 400, test::StaffBottom(800, gap_, thickness_));
      }
      const int x = 1200;
      for (const int top : system ? std::vector<int>{400, 800} : std::vector<int>{400}) {
        FillImageRect(page_.get(), x, top - c.above, 3,
                      test::StaffBottom(top, gap_, thickness_) - top + c.above, 1);
        if (c.head)
          test::FillEllipse(page_.get(), x - gap_ / 2, top + 4 * gap_ + 1, gap_ * 13 / 20,
                            gap_ / 2);
      }
      Search(c.dpi);
      ASSERT_EQ(engine_.StaveTable()->count, system ? 2 : 1) << Describe();
      EXPECT_EQ((engine_.StaveTable()->records[0].systemFlags & kJoinedToNext) != 0, system)
          << Describe();
      const std::vector<int> lefts = Lefts(Row(0));
      EXPECT_EQ(std::count(lefts.begin(), lefts.end(), x), c.kept ? 1 : 0) << Describe();
      EXPECT_EQ(std::count(lefts.begin(), lefts.end(), 700), 1) << Describe();
    }
}

// An ending's start hook stands on a barline, rising from two rows above
// the top line to its bracket: the barline stays one, alone or in a system.
// A stroke that runs on above the top line is still refused, also when a
// crack parts it from the line higher up than a hook's white.
TEST_F(BarlineSearchTest, ABarlineUnderAnEndingHookStaysABarline) {
  struct Case {
    const char* name;
    int white;  // rows of white over the top line, 0 for none
    int above;  // rows the stroke (or hook) reaches above the top line
    bool kept;
  };
  const Case cases[] = {
      {"hook over the barline", 2, 3 * kGap, true},
      {"stroke running on a gap above", 0, kGap + 4, false},
      {"stroke running on past a crack", 2, kGap + 4, false},
  };
  constexpr int kX = 1200;
  for (const bool system : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (system ? ", in a system" : ", alone"));
      page_ = test::BlankPage();
      Staff(400);
      Bar(700, 400);
      if (system) {
        Staff(800);
        Bar(700, 800);
        Bar(kX, 800);
        test::DrawBarline(page_.get(), 200, 400, test::StaffBottom(800, gap_, thickness_));
      }
      Bar(kX, 400);
      // The hook leaves its white right over the line; the crack lies 6 rows
      // up, beyond a unit (4 rows) from it.
      const bool hook = c.above > 2 * kGap;
      FillImageRect(page_.get(), kX, 400 - c.above, 3, c.above, 1);
      const int whiteBottom = hook ? 400 : 400 - 6;
      if (c.white > 0) FillImageRect(page_.get(), kX, whiteBottom - c.white, 3, c.white, 0);
      if (hook) FillImageRect(page_.get(), kX, 400 - c.above, 2 * kGap, 3, 1);
      Search();
      ASSERT_EQ(engine_.StaveTable()->count, system ? 2 : 1) << Describe();
      const std::vector<int> lefts = Lefts(Row(0));
      EXPECT_EQ(std::count(lefts.begin(), lefts.end(), kX), c.kept ? 1 : 0) << Describe();
      EXPECT_EQ(std::count(lefts.begin(), lefts.end(), 700), 1) << Describe();
    }
}

// Stems that cross the whole staff like a barline: a beamed note below the
// staff (its stem runs on to the beam above and carries its head below), and
// a chord with a second at its lower end (a head on each side, so both sides
// look alike), black heads or the hollow heads of half notes. None is a
// barline, alone or in a system; a barline that runs on from stave to stave
// through the system still is, and so is one a tie crosses.
TEST_F(BarlineSearchTest, StemsCrossingTheStaffAreNoBarlines) {
  enum class Shape { kBeamedBelow, kSecondBelow, kHollowSecondBelow, kSystemBarline, kTiedOver };
  struct Case {
    const char* name;
    Shape shape;
    bool kept;
  };
  const Case cases[] = {
      {"beamed stem of a note below the staff", Shape::kBeamedBelow, false},
      {"stem of a second at the bottom line", Shape::kSecondBelow, false},
      {"stem of a second of half notes at the bottom line", Shape::kHollowSecondBelow, false},
      {"barline through the system", Shape::kSystemBarline, true},
      {"barline a tie crosses", Shape::kTiedOver, true},
  };
  constexpr int kX = 1200;
  for (const bool system : {false, true})
    for (const Case& c : cases) {
      if (system ? c.shape == Shape::kTiedOver : c.shape == Shape::kSystemBarline) continue;
      SCOPED_TRACE(testing::Message() << c.name << (system ? ", in a system" : ", alone"));
      page_ = test::BlankPage();
      const std::vector<int> tops = system ? std::vector<int>{400, 800} : std::vector<int>{400};
      for (const int top : tops) {
        Staff(top);
        Bar(700, top);
      }
      if (system)
        test::DrawBarline(page_.get(), 200, 400, test::StaffBottom(800, gap_, thickness_));
      for (const int top : tops) {
        const int bottom = test::StaffBottom(top, gap_, thickness_);
        switch (c.shape) {
          case Shape::kBeamedBelow:
            FillImageRect(page_.get(), kX, top - 2 * kGap, 3, bottom - top + 4 * kGap, 1);
            FillImageRect(page_.get(), kX, top - 2 * kGap, 120, kGap / 2, 1);  // the beam
            test::FillEllipse(page_.get(), kX - 10, bottom + 2 * kGap - 6, 12, 9);
            break;
          case Shape::kSecondBelow:
          case Shape::kHollowSecondBelow: {
            // The half notes' stem ends in the top line.
            const int stemTop = c.shape == Shape::kHollowSecondBelow ? top + 2 : top + 5;
            FillImageRect(page_.get(), kX, stemTop, 2, bottom - stemTop + 5, 1);
            for (const auto& [cx, cy] :
                 {std::pair{kX - 10, bottom + kGap / 2 + 1}, std::pair{kX + 12, bottom + 1}}) {
              if (c.shape == Shape::kHollowSecondBelow)
                DrawHollowHead(page_.get(), cx, cy);
              else
                test::FillEllipse(page_.get(), cx, cy, 11, 8);
            }
            break;
          }
          case Shape::kSystemBarline: break;
          case Shape::kTiedOver:
            Bar(kX, top);
            FillImageRect(page_.get(), kX - 60, top + 3 * kGap / 2, 120, 5, 1);
            break;
        }
      }
      // A system whose barlines join its staves keeps only barlines that join
      // them: the one at 700 joins them too in that case.
      if (c.shape == Shape::kSystemBarline)
        for (const int x : {700, kX})
          test::DrawBarline(page_.get(), x, 400, test::StaffBottom(800, gap_, thickness_));
      Search();
      ASSERT_EQ(engine_.StaveTable()->count, system ? 2 : 1) << Describe();
      for (int s = 0; s < engine_.StaveTable()->count; ++s) {
        const std::vector<int> lefts = Lefts(Row(s));
        EXPECT_EQ(std::count(lefts.begin(), lefts.end(), kX), c.kept ? 1 : 0) << Describe();
        EXPECT_EQ(std::count(lefts.begin(), lefts.end(), 700), 1) << Describe();
      }
    }
}

TEST_F(BarlineSearchTest, FinalDoubleBarlineIsThickWhenClearlyWider) {
  struct Case {
    int thickWidth;
    uint16_t last;
  };
  for (const Case& c : {Case{12, kBarlineThick}, Case{5, kBarlineThin}}) {
    SCOPED_TRACE(c.thickWidth);
    page_ = test::BlankPage();
    test::DrawStaff(page_.get(), 200, 400, 2200, kGap);
    for (int x : {600, 1000, 1400, 1800, 2180}) Bar(x, 400);
    Bar(2200 - c.thickWidth, 400, c.thickWidth);
    Search();
    const TBarlineRow& row = Row(0);
    ASSERT_EQ(row.Count(), 7) << Describe();
    for (int i = 1; i < 6; ++i) EXPECT_EQ(row[i].flags, kBarlineThin) << Describe();
    EXPECT_EQ(row[6].flags, c.last) << Describe();
  }
}

TEST_F(BarlineSearchTest, RepeatDotsBesideAThickThinPair) {
  struct Case {
    const char* name;
    bool firstSpaceDot;
    bool dots;
  };
  for (const Case& c : {Case{"dots in the middle spaces", false, true},
                        Case{"a dot in the first space too", true, false}}) {
    SCOPED_TRACE(c.name);
    page_ = test::BlankPage();
    Staff(400);
    Bar(1000, 400, 12);
    Bar(1020, 400);
    DrawRepeatDots(page_.get(), 1040, 400);
    if (c.firstSpaceDot) test::FillEllipse(page_.get(), 1040, 400 + kGap / 2 + 1, 5, 5);
    Bar(1600, 400);
    Search();
    const TBarlineRow& row = Row(0);
    int thin = 0;
    for (int i = 1; i < row.Count(); ++i)
      if (row[i].left == 1020) thin = i;
    ASSERT_NE(thin, 0) << Describe();
    EXPECT_EQ((row[thin].flags & kBarlineRepeatDots) != 0, c.dots) << Describe();
    EXPECT_EQ(row[thin - 1].flags & ~kBarlineRepeatDots, kBarlineThick) << Describe();
  }
}

TEST_F(BarlineSearchTest, WideOpeningLineBecomesAOneUnitBand) {
  test::DrawStaff(page_.get(), 200, 400, 2200, kGap);
  Bar(200, 400, 10);  // wider than two units at 300 dpi
  Bar(1200, 400);
  Bar(2197, 400);
  Search();
  const TBarlineRow& row = Row(0);
  ASSERT_GE(row.Count(), 2) << Describe();
  const TStaveRecord& stave = engine_.StaveTable()->records[0];
  EXPECT_EQ(row[1].left, stave.left) << Describe();
  EXPECT_EQ(row[1].right, stave.left + engine_.Unit()) << Describe();
  EXPECT_EQ(row[1].flags, kBarlineThin) << Describe();
}

// The run list is fixed storage: runs past the 99th are not recorded.
TEST_F(BarlineSearchTest, ColumnRunsStopAtTheListSize) {
  std::vector<int16_t> profile(400, 0);
  for (int run = 0; run < 120; ++run) profile[static_cast<size_t>(3 * run)] = 50;
  TShortRect zone;
  zone.Set(10, 0, 410, 60);
  TColumnRunList list;
  EXPECT_EQ(engine_.FindColumnRuns(40, zone, profile.data(), list), 2 * kMaxColumnRuns);
  EXPECT_EQ(list.Start(kMaxColumnRuns - 1), 10 + 3 * (kMaxColumnRuns - 1));
  EXPECT_EQ(list.Width(0), 1);
}

}  // namespace
}  // namespace nv
