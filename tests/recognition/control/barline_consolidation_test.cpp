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
    if (b + 1 < manager.GetSystemCount() &&
        manager.GetSystem(b + 1)->GetBarline(true)->GetKind() != CBarlineChunk::kSingle)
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
    test::DrawBarline(page_.get(), kStaffStart, tops.front(),
                      test::StaffBottom(tops.back(), kStaffGap));
  }
  void Bar(int x, int width = 3, bool dots = false) {
    for (int top : tops_) {
      test::DrawBarline(page_.get(), x, top, test::StaffBottom(top, kStaffGap), width);
      if (dots)
        for (int space : {1, 2})
          test::FillEllipse(page_.get(), x + width + 14,
                            top + space * kStaffGap + kStaffGap / 2 + 1, 5, 5);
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
        text += " [" + std::to_string(row[i].left) + "," + std::to_string(row[i].right) + ") f" +
                std::to_string(row[i].flags);
      text += "\n";
    }
    return text;
  }

  TImagePtr page_;
  std::vector<int> tops_;
  CRecogEngine engine_;
  std::unique_ptr<test::BuilderFixture> fixture_ = std::make_unique<test::BuilderFixture>();
};

// Level and clean, with 0.2 % specks, and turned slightly.
TEST_F(BarlineConsolidationTest, BarsAndKindsOfOneAndOfThreeStaves) {
  struct Case {
    std::vector<int> tops;
    double specks;
    double degrees;
  };
  const Case cases[] = {{{400}, 0, 0},
                        {{300, 500, 700}, 0, 0},
                        {{400}, 0.002, 0},
                        {{300, 500, 700}, 0.002, 0},
                        {{300, 500, 700}, 0, 0.3}};
  for (const Case& c : cases) {
    const std::vector<int>& tops = c.tops;
    SCOPED_TRACE(testing::Message()
                 << tops.size() << " staves, specks " << c.specks << ", turned " << c.degrees);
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
    if (c.specks > 0) test::AddSpecks(page_.get(), c.specks, 7);
    if (c.degrees != 0) {
      page_ = test::TurnPage(page_.get(), c.degrees);
      ASSERT_NE(page_, nullptr);
    }
    Recognise();
    EXPECT_EQ(EndKinds(Bars()),
              (std::vector<int>{CBarlineChunk::kSingle, CBarlineChunk::kLeftRepeat,
                                CBarlineChunk::kDouble, CBarlineChunk::kFinal}))
        << Describe();
  }
}

// Rows written straight into the engine's tables, for the alignment and
// the finishing rules.
class BarlineRowsTest : public ::testing::Test {
 protected:
  BarlineRowsTest() {
    TImagePtr blank = test::BlankPage();
    test::PreparePage(engine_, blank.get());  // geometry and empty tables
  }
  // n staves of one system, 200 rows apart.
  void System(int n) {
    TStaveTable& table = *engine_.StaveTable();
    table = TStaveTable{};
    table.count = n;
    for (int s = 0; s < n; ++s) table.records[s] = test::Stave(300 + 200 * s, 20, s + 1 < n);
  }
  void SetRow(int stave, const std::vector<std::pair<int, int>>& bands,
              uint16_t flags = kBarlineThin) {
    TBarlineRow& row = engine_.BarlineTable()->rows[stave];
    row = TBarlineRow{};
    const int top = engine_.StaveTable()->records[stave].samples[0].y[0];
    for (const auto& [left, right] : bands) {
      const int i = row.Count() == 0 ? 1 : row.Count();
      row[i] = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                static_cast<int16_t>(top + 80), flags};
      row.SetCount(i + 1);
    }
    if (bands.empty()) row.SetCount(1);
  }
  std::vector<std::pair<int, int>> Bands(int stave) const {
    const TBarlineRow& row = engine_.BarlineTable()->rows[stave];
    std::vector<std::pair<int, int>> bands;
    for (int i = 1; i < row.Count(); ++i) bands.emplace_back(row[i].left, row[i].right);
    return bands;
  }

  CRecogEngine engine_;
};

TEST_F(BarlineRowsTest, AlignmentDropsStrayStrokesAndFillsMissingBarlines) {
  System(4);
  const std::vector<std::pair<int, int>> bars = {{700, 703}, {1200, 703 + 500}, {2297, 2300}};
  for (int s = 0; s < 4; ++s) SetRow(s, bars);
  SetRow(2, {{700, 703}, {950, 953}, {1200, 1203}, {2297, 2300}});  // a stroke on one stave only
  SetRow(3, {{700, 703}, {1200, 1203}});                            // the last barline missed
  engine_.AlignSystemBarlines();
  EXPECT_EQ(Bands(2), (std::vector<std::pair<int, int>>{{700, 703}, {1200, 1203}, {2297, 2300}}));
  // The missing one is put at the others' left edge, one unit wide.
  EXPECT_EQ(Bands(3), (std::vector<std::pair<int, int>>{
                          {700, 703}, {1200, 1203}, {2297, 2297 + engine_.Unit()}}));
}

TEST_F(BarlineRowsTest, ConsolidationWidensCentresAndOpens) {
  const int unit = 4;  // at 300 dpi
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> row;
    std::vector<std::pair<int, int>> expected;
  };
  const Case cases[] = {
      // Two thirds of the widening go to the left.
      {"a 1-pixel barline",
       {{1000, 1001}, {2297, 2300}},
       {{200, 200 + unit}, {1000 - 2 * unit, 1001 + unit}, {2299, 2302}}},
      // The staff is 80 pixels high: the closing barline 3 pixels short of
      // the end is centred on it.
      {"a closing barline short of the end",
       {{1000, 1003}, {2294, 2297}},
       {{200, 200 + unit}, {1000 - unit - 3, 1003 + 3}, {2299, 2302}}},
      // The first barline 2 inches in: an opening barline goes before it.
      {"no opening barline",
       {{800, 803}, {2297, 2300}},
       {{200, 200 + unit}, {800 - unit - 3, 803 + 3}, {2299, 2302}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::BuilderFixture f;
    f.Build({test::Stave(300, 20, false)});
    *engine_.StaveTable() = *f.table;
    SetRow(0, c.row);
    ASSERT_TRUE(engine_.ConsolidateBarlines(*f.builder));
    EXPECT_EQ(Bands(0), c.expected);
  }
}

}  // namespace
}  // namespace nv
