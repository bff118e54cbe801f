// Barlines of drawn pages going into the page score through the builder:
// one barline per bar end whatever the number of staves, with the kinds of
// double, final and repeat barlines; and the alignment of rows across a
// system.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/system.h"
#include "model/system_manager.h"
#include "notation/barline_chunk.h"
#include "recognition/control/recognition_test_support.h"
#include "recognition/control/score_builder_test_support.h"

namespace nv {
namespace {

using namespace recognition;

constexpr int kStaffGap = 20;
constexpr int kStaffStart = 200, kStaffEnd = 2300;

// The kind of the barline after each bar: the bar's end barline, or the
// next bar's start barline where that one carries a kind.
std::vector<int> EndKinds(CSystemManager& manager) {
  std::vector<int> kinds;
  for (int b = 0; b < manager.GetSystemCount(); ++b) {
    int kind = manager.GetSystem(b)->GetBarline(false)->GetKind();
    if (b + 1 < manager.GetSystemCount() && manager.GetSystem(b + 1)->GetBarline(true)->GetKind() != CBarlineChunk::kSingle)
      kind = manager.GetSystem(b + 1)->GetBarline(true)->GetKind();
    kinds.push_back(kind);
  }
  return kinds;
}

class BarlineConsolidationTest : public ::testing::Test {
 protected:
  BarlineConsolidationTest() : page_(test::BlankPage(2480, 1400)) {}

  // Staves at these tops, joined into one system by the opening barline
  // when there are several, each with its closing barline.
  void Staves(const std::vector<int>& tops) {
    tops_ = tops;
    for (int top : tops) test::DrawStaff(page_.get(), kStaffStart, top, kStaffEnd, kStaffGap);
    test::DrawBarline(page_.get(), kStaffStart, tops.front(), test::StaffBottom(tops.back(), kStaffGap));
  }
  void Bar(int x, int width = 3, bool dots = false) {
    for (int top : tops_) {
      test::DrawBarline(page_.get(), x, top, test::StaffBottom(top, kStaffGap), width);
      if (dots)
        for (int space : {1, 2}) test::FillEllipse(page_.get(), x + width + 14, top + space * kStaffGap + kStaffGap / 2 + 1, 5, 5);
    }
  }
  void Recognise() {
    ASSERT_TRUE(test::PreparePage(engine_, page_.get()));
    ASSERT_TRUE(engine_.GetBarlines());
    fixture_->builder->BeginPage("page.tif", 1, TPageFormat{}, 300);
    fixture_->builder->BuildSystems(*engine_.StaveTable());
    ASSERT_TRUE(engine_.ConsolidateBarlines(*fixture_->builder));
  }
  CSystemManager& Bars() { return *fixture_->Part().GetSystemManager(); }
  std::string Describe() const {
    std::string text = test::DescribeStaves(*engine_.StaveTable());
    for (int s = 0; s < engine_.StaveTable()->count; ++s) {
      const TBarlineRow& row = engine_.BarlineTable()->rows[s];
      text += "  row " + std::to_string(s) + ":";
      for (int i = 1; i < row.Count(); ++i)
        text += " [" + std::to_string(row[i].left) + "," + std::to_string(row[i].right) + ") f" + std::to_string(row[i].flags);
      text += "\n";
    }
    return text;
  }

  TImagePtr page_;
  std::vector<int> tops_;
  CRecogEngine engine_;
  std::unique_ptr<test::BuilderFixture> fixture_ = std::make_unique<test::BuilderFixture>();
};

TEST_F(BarlineConsolidationTest, BarsAndKindsOfOneAndOfThreeStaves) {
  for (const std::vector<int>& tops : {std::vector<int>{400}, std::vector<int>{300, 500, 700}}) {
    SCOPED_TRACE(tops.size());
    page_ = test::BlankPage(2480, 1400);
    fixture_ = std::make_unique<test::BuilderFixture>();
    Staves(tops);
    Bar(700);
    Bar(1100, 12);  // thick, thin, dots: a left repeat
    Bar(1120, 3, true);
    Bar(1500);
    Bar(1520);  // a double barline
    Bar(2270);  // thin then thick: the final barline
    Bar(2288, 12);
    Recognise();
    EXPECT_EQ(EndKinds(Bars()), (std::vector<int>{CBarlineChunk::kSingle, CBarlineChunk::kLeftRepeat,
                                                  CBarlineChunk::kDouble, CBarlineChunk::kFinal}))
        << Describe();
  }
}

}  // namespace
}  // namespace nv
