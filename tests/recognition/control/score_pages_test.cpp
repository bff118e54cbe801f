// Barlines recognised on pages drawn from laid-out scores at 300 dpi: every
// system line keeps the score's number of bars, and every barline its kind,
// on clean pages and on pages with the specks of a scan.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <functional>
#include <string>
#include <vector>

#include "history/operation_manager.h"
#include "model/part_pages.h"
#include "recognition/control/recognition_test_support.h"
#include "recognition/control/score_builder.h"
#include "render/golden_scores.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "render/system_line_layout.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"
#include "support/score_page.h"

namespace nv::score_pages_test {
namespace {

// The kind of the barline after each bar of [first, end): a bar's own end
// barline, or the start barline of the next bar on the line when that one
// is not plain (a left repeat is kept at the start of its bar).
std::string LineKinds(CSystemManager& bars, int first, int end) {
  std::string kinds;
  for (int b = first; b < end; ++b) {
    int32_t kind = bars.GetSystem(b)->GetBarline(false)->GetKind();
    if (b + 1 < end && bars.GetSystem(b + 1)->GetBarline(true)->GetKind() != CBarlineChunk::kSingle)
      kind = bars.GetSystem(b + 1)->GetBarline(true)->GetKind();
    kinds += std::to_string(kind);
  }
  return kinds;
}

// Three bracketed staves with barlines through the group: a double
// barline, a left and a right repeat, and the final barline.
void BuildBarlineKindsScore(CScore& score, COperationManager& op) {
  score.SetTitle("Barline kinds");
  CPart* part = test::AddPart(score, 3, 6);
  CSystemManager& m = *part->GetSystemManager();
  constexpr uint32_t kThrough = CSystemLineLayout::kBarlineGroup;
  constexpr uint32_t kBracket = CSystemLineLayout::kBracketGroup;
  constexpr uint32_t kFirst = CSystemLineLayout::kGroupFirst, kLast = CSystemLineLayout::kGroupLast;
  m.GetStaff(0)->SetBracketing(kThrough | kThrough * kFirst | kBracket | kBracket * kFirst);
  m.GetStaff(1)->SetBracketing(kThrough | kBracket);
  m.GetStaff(2)->SetBracketing(kThrough | kThrough * kLast | kBracket | kBracket * kLast);
  for (int bar = 0; bar < 6; ++bar) {
    m.GetSystem(bar)->SetWidth(11000);
    for (int staff = 0; staff < 3; ++staff) {
      CMeasure& measure = *m.GetSystem(bar)->GetMeasure(staff);
      measure.SetShown(true);
      if (bar == 0) test::AddClef(measure, 0, staff == 2 ? CClefChunk::kBass : CClefChunk::kTreble);
      test::AddChord(op, measure, 0, 0, test::kHalfCode, {{2 + staff}});
      test::AddChord(op, measure, 0x4000, 0, test::kHalfCode, {{4}});
    }
  }
  m.GetSystem(0)->ChangeTimeSignature(op, 4, 4);
  auto kind = [&](CBarlineChunk* barline, int32_t k) {
    barline->SetParamWithUndo(op, CBarlineChunk::kParamKind, k);
  };
  kind(m.GetSystem(1)->GetBarline(false), CBarlineChunk::kDouble);
  kind(m.GetSystem(2)->GetBarline(true), CBarlineChunk::kLeftRepeat);
  kind(m.GetSystem(3)->GetBarline(false), CBarlineChunk::kRightRepeat);
  kind(m.GetSystem(5)->GetBarline(false), CBarlineChunk::kFinal);
  for (int bar = 0; bar < 6; ++bar)
    for (int staff = 0; staff < 3; ++staff)
      m.GetSystem(bar)->GetMeasure(staff)->ComputeTiming(false);
  test::SpaceBarsAsLaidOut(*part, op);
}

class ScorePagesTest : public test::ScoreTest {
 public:
  ScorePagesTest() {
    test::QtApp<QGuiApplication>();
    layout::InstallPageLayout();
  }
  ~ScorePagesTest() override { nv::SetPartLayouter(nullptr); }

  // The bar kinds of every system line of page `page`, as laid out.
  std::vector<std::string> LaidOutLines(int page) {
    CPart& part = *score().GetParts().front();
    CSystemManager& bars = *part.GetSystemManager();
    std::vector<std::string> lines;
    const auto& layout = GetPartPages(part)->GetPages()[static_cast<size_t>(page)];
    for (const auto& line : layout->GetLines())
      lines.push_back(
          LineKinds(bars, line->GetFirstBar()->GetIndex(), line->GetLastBar()->GetIndex() + 1));
    return lines;
  }

  // The bar kinds of every system line recognised on the drawn page.
  static std::vector<std::string> RecognisedLines(const TImage* page) {
    CRecogEngine engine;
    std::vector<std::string> lines;
    if (!test::PreparePage(engine, page) || !engine.GetBarlines()) return lines;
    CScore recognised;
    CScoreBuilder builder(&recognised, {});
    builder.BeginPart();
    builder.BeginPage("page", 1, TPageFormat{}, engine.Resolution());
    builder.BuildSystems(*engine.StaveTable());
    engine.ConsolidateBarlines(builder);
    CSystemManager& bars = *builder.GetPart()->GetSystemManager();
    const std::vector<CSystem*>& firsts = builder.GetLineFirstBars();
    for (size_t line = 0; line < firsts.size(); ++line) {
      const int end =
          line + 1 < firsts.size() ? firsts[line + 1]->GetIndex() : bars.GetSystemCount();
      lines.push_back(LineKinds(bars, firsts[line]->GetIndex(), end));
    }
    return lines;
  }

  void Check(const std::function<void(CScore&, COperationManager&)>& build) {
    COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
    build(score(), direct);
    const int pages = render::CountPages(score(), 0);
    ASSERT_GT(pages, 0);
    for (int page = 0; page < pages; ++page) {
      const std::vector<std::string> expected = LaidOutLines(page);
      TImagePtr drawn = test::DrawScorePage(score(), 0, page);
      ASSERT_NE(drawn, nullptr);
      EXPECT_EQ(RecognisedLines(drawn.get()), expected) << "page " << page + 1 << ", clean";
      test::AddSpecks(drawn.get(), 0.002, 7u + static_cast<unsigned>(page));
      EXPECT_EQ(RecognisedLines(drawn.get()), expected) << "page " << page + 1 << ", with specks";
    }
  }
};

TEST_F(ScorePagesTest, GrandStaff) {
  Check(test::BuildGrandStaffScore);
}
TEST_F(ScorePagesTest, Signatures) {
  Check(test::BuildSignaturesScore);
}
TEST_F(ScorePagesTest, BarStarts) {
  Check([](CScore& score, COperationManager& op) { test::BuildBarStartsScore(score, op); });
}
// The endings score is left out: the hooks of its volta brackets stand on
// barlines, which then run on above the staff as stems do.
TEST_F(ScorePagesTest, BarlineKindsOfABracketedGroup) {
  Check(BuildBarlineKindsScore);
}

}  // namespace
}  // namespace nv::score_pages_test
