// Rests of every length drawn from a laid-out score at 300 dpi and found
// again on the erased page: a bar holds rests of one length, so an eighth
// read as a sixteenth (or the other way round) shows in its row. Quarter
// and flag rests cross two or three staff lines, which their features must
// see past; sixteenths stand so close that the next one's ball lies where
// a dot would.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdio>
#include <map>
#include <vector>

#include "notation/rest_chunk.h"
#include "recognition/freesymbols/note_pages.h"
#include "render/layout_fixture.h"
#include "support/qt_app.h"

namespace nv {
namespace {

constexpr int32_t kWholeRestCode = 2, kEighthRestCode = 5, kSixteenthRestCode = 6;

// The bars' rests in turn, (code, dots) each, filling 4/4: a bar holds
// one length, and a dotted rest is followed by the rest that ends its beat.
struct TRest {
  int32_t code, dots;
};
const std::vector<std::vector<TRest>>& RestBars() {
  static const std::vector<std::vector<TRest>> bars = {
      {{kWholeRestCode, 0}},
      {{test::kHalfCode, 0}, {test::kHalfCode, 0}},
      {{test::kQuarterCode, 0},
       {test::kQuarterCode, 0},
       {test::kQuarterCode, 0},
       {test::kQuarterCode, 0}},
      std::vector<TRest>(8, TRest{kEighthRestCode, 0}),
      std::vector<TRest>(16, TRest{kSixteenthRestCode, 0}),
      {{test::kQuarterCode, 1},
       {kEighthRestCode, 0},
       {test::kQuarterCode, 0},
       {test::kQuarterCode, 1},
       {kEighthRestCode, 0}},
      {{kEighthRestCode, 1},
       {kSixteenthRestCode, 0},
       {kEighthRestCode, 1},
       {kSixteenthRestCode, 0},
       {kEighthRestCode, 1},
       {kSixteenthRestCode, 0},
       {kEighthRestCode, 1},
       {kSixteenthRestCode, 0}},
  };
  return bars;
}

// A rest's length in bar positions (a whole bar of 4/4 is 0x8000).
MeasurePos RestLength(const TRest& rest) {
  const MeasurePos plain = 0x8000 >> (rest.code - kWholeRestCode);
  return rest.dots ? plain + plain / 2 : plain;
}

void BuildRestScore(CScore& score, COperationManager& op, int staves, int bars) {
  score.SetTitle("Rests");
  CPart* part = test::AddPart(score, staves, bars);
  CSystemManager& m = *part->GetSystemManager();
  for (int bar = 0; bar < bars; ++bar) {
    for (int staff = 0; staff < staves; ++staff) {
      CMeasure& measure = *m.GetSystem(bar)->GetMeasure(staff);
      measure.SetShown(true);
      if (bar == 0)
        test::AddClef(measure, 0, staff % 2 == 0 ? CClefChunk::kTreble : CClefChunk::kBass);
      MeasurePos at = 0;
      for (const TRest& r : RestBars()[static_cast<size_t>(bar) % RestBars().size()]) {
        CRestChunk* rest = test::AddRest(op, measure, at, 0, r.code);
        if (rest && r.dots) rest->SetDots(r.dots);
        at += RestLength(r);
      }
    }
  }
  m.GetSystem(0)->ChangeTimeSignature(op, 4, 4);
  for (int bar = 0; bar < bars; ++bar)
    for (int staff = 0; staff < staves; ++staff)
      m.GetSystem(bar)->GetMeasure(staff)->ComputeTiming(false);
  test::SpaceBarsAsLaidOut(*part, op);
}

// Rests of the bars [first, end) of each staff, keyed code x 10 + dots.
using TRestCounts = std::map<int32_t, int>;
std::vector<TRestCounts> RestsOfBars(CPart& part, int first, int end) {
  const std::vector<std::vector<CDurationChunk*>> voices = test::VoicesOfBars(part, first, end);
  std::vector<TRestCounts> staves(voices.size());
  for (size_t staff = 0; staff < voices.size(); ++staff)
    for (CDurationChunk* voice : voices[staff])
      if (voice->GetTag() == tags::kRest)
        ++staves[staff][voice->GetDurationCode() * 10 + voice->GetDots()];
  return staves;
}

// Per key (code x 10 + dots): rests drawn, and rests found with that key on
// the same staff of the same system line.
struct TRestTally {
  std::map<int32_t, int> truth, right;
  int found = 0;
};

TRestTally CompareRests(CPart& truthPart, CScoreBuilder& builder) {
  TRestTally tally;
  const auto& lines = GetPartPages(truthPart)->GetPages().front()->GetLines();
  const std::vector<CSystem*>& firsts = builder.GetLineFirstBars();
  CSystemManager& recognisedBars = *builder.GetPart()->GetSystemManager();
  for (size_t line = 0; line < lines.size(); ++line) {
    const std::vector<TRestCounts> truth =
        RestsOfBars(truthPart, lines[line]->GetFirstBar()->GetIndex(),
                    lines[line]->GetLastBar()->GetIndex() + 1);
    std::vector<TRestCounts> found;
    if (line < firsts.size()) {
      const int end =
          line + 1 < firsts.size() ? firsts[line + 1]->GetIndex() : recognisedBars.GetSystemCount();
      found = RestsOfBars(*builder.GetPart(), firsts[line]->GetIndex(), end);
    }
    for (size_t staff = 0; staff < truth.size(); ++staff) {
      for (const auto& [key, count] : truth[staff]) tally.truth[key] += count;
      if (staff >= found.size()) continue;
      for (const auto& [key, count] : found[staff]) {
        tally.found += count;
        const auto it = truth[staff].find(key);
        if (it != truth[staff].end()) tally.right[key] += std::min(count, it->second);
      }
    }
  }
  return tally;
}

class RestPagesTest : public test::LayoutTest {
 public:
  RestPagesTest() { test::QtApp<QGuiApplication>(); }
};

TEST_F(RestPagesTest, EveryLengthComesBackAsItself) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  BuildRestScore(score(), direct, 2, 14);
  CPart& part = *score().GetParts().front();
  TImagePtr drawn = test::DrawScorePage(score(), 0, 0);
  ASSERT_NE(drawn, nullptr);
  using Case = test::TScanCase;
  const Case cases[] = {
      {"clean", 0, 0, 0, 1.0},
      {"specks", 0.002, 0, 5, 0.9},
      {"turned", 0, 1, 0, 0.85},
  };
  // Rests by key (code x 10 + dots) and the share of each that must come
  // back with that key.
  struct Kind {
    const char* what;
    int32_t key;
  };
  const Kind kinds[] = {
      {"whole", kWholeRestCode * 10},         {"half", test::kHalfCode * 10},
      {"quarter", test::kQuarterCode * 10},   {"dotted quarter", test::kQuarterCode * 10 + 1},
      {"eighth", kEighthRestCode * 10},       {"dotted eighth", kEighthRestCode * 10 + 1},
      {"sixteenth", kSixteenthRestCode * 10},
  };
  for (const Case& c : cases) {
    TImagePtr page = test::ScannedCopy(drawn.get(), c.degrees, c.specks, c.seed);
    test::BuilderFixture fixture;
    CRecogEngine engine;
    ASSERT_TRUE(test::RecognisePage(page.get(), fixture, engine)) << c.what;
    TRestTally tally = CompareRests(part, *fixture.builder);
    int truth = 0, right = 0;
    for (const Kind& kind : kinds) {
      const int drawnCount = tally.truth[kind.key], rightCount = tally.right[kind.key];
      std::printf("%s %s: drawn %d right %d\n", c.what, kind.what, drawnCount, rightCount);
      EXPECT_GT(drawnCount, 0) << kind.what;
      EXPECT_GE(rightCount, c.recall * drawnCount) << c.what << " " << kind.what;
      truth += drawnCount;
      right += rightCount;
    }
    EXPECT_GE(right, 0.98 * tally.found) << c.what << ": rests found that were not drawn";
    EXPECT_GT(truth, 0);
  }
}

}  // namespace
}  // namespace nv
