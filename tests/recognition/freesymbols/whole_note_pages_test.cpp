// Whole notes recognised on a page drawn from a laid-out score at 300 dpi:
// they have no stem, so only the second stage finds them, on the erased
// page; single heads, chords of thirds, heads on ledger lines, among half
// notes. No ledger line may come back as a mark of its chord. The floors
// are what the recognition reached when they were set.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "recognition/freesymbols/note_pages.h"
#include "render/layout_fixture.h"
#include "support/qt_app.h"

namespace nv {
namespace {

constexpr int32_t kWholeNoteCode = 2;

const std::vector<std::vector<test::TPatternNote>>& WholeNoteBars() {
  using test::kHalfCode;
  static const std::vector<std::vector<test::TPatternNote>> bars = {
      {{0, kWholeNoteCode, 0, {3}}},
      {{0, kHalfCode, 0, {2}}, {2 * test::kQuarter, kHalfCode, 0, {6}}},
      {{0, kWholeNoteCode, 0, {-2}}},
      {{0, kWholeNoteCode, 0, {1, 3}}},
      {{0, kWholeNoteCode, 0, {10}}},
      {{0, kWholeNoteCode, 0, {4}}},
      {{0, kWholeNoteCode, 0, {0, 2, 4}}},
      {{0, kWholeNoteCode, 0, {7}}},
      // Two ledger lines between the head and the stave.
      {{0, kWholeNoteCode, 0, {-5}}},
      {{0, kWholeNoteCode, 0, {13}}},
  };
  return bars;
}

// Chords of the part that carry an articulation.
int CountMarkedChords(CPart& part) {
  int marked = 0;
  CSystemManager& m = *part.GetSystemManager();
  for (int bar = 0; bar < m.GetSystemCount(); ++bar)
    for (int staff = 0; CMeasure* measure = m.GetSystem(bar)->GetMeasure(staff); ++staff)
      for (CMeasureChunk* chunk : measure->GetChunks()) {
        if (chunk->GetTag() != tags::kVerticalEvent) continue;
        auto* stem =
            dynamic_cast<CStemChunk*>(static_cast<CVerticalEventChunk*>(chunk)->GetVoiceChunk(0));
        if (!stem) continue;
        // The marks the recognition writes: staccato to tenuto, and bowings.
        const auto& bytes = stem->GetArticulations().bytes;
        if (std::any_of(bytes.begin(), bytes.begin() + TStemArticulations::kSforzato,
                        [](int8_t v) { return v != 0; }))
          ++marked;
      }
  return marked;
}

class WholeNotePagesTest : public test::LayoutTest {
 public:
  WholeNotePagesTest() { test::QtApp<QGuiApplication>(); }
};

TEST_F(WholeNotePagesTest, StemlessHeadsComeBackAsWholeNotes) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  test::BuildNotesScore(score(), direct, 2, 24, 0, &WholeNoteBars());
  CPart& part = *score().GetParts().front();
  TImagePtr drawn = test::DrawScorePage(score(), 0, 0);
  ASSERT_NE(drawn, nullptr);
  using Case = test::TScanCase;
  const Case cases[] = {
      {"clean", 0, 0, 0, 0.92},
      {"specks", 0.002, 0, 11, 0.92},
      {"turned", 0, 1, 0, 0.87},
  };
  for (const Case& c : cases) {
    TImagePtr page = test::ScannedCopy(drawn.get(), c.degrees, c.specks, c.seed);
    test::BuilderFixture fixture;
    CRecogEngine engine;
    ASSERT_TRUE(test::RecognisePage(page.get(), fixture, engine)) << c.what;
    const test::TRecall recall = test::CompareHeads(part, 0, *fixture.builder);
    std::printf("%s %.1f: truth %d found %d right %d (%d with duration and dots)\n", c.what,
                c.degrees, recall.truth, recall.found, recall.right, recall.rightValue);
    EXPECT_GE(recall.Recall(), c.recall) << c.what << " " << c.degrees;
    EXPECT_GE(recall.Precision(), 0.98) << c.what << " " << c.degrees;
    EXPECT_EQ(recall.rightValue, recall.right) << c.what << ": a head found is a whole note";
    EXPECT_EQ(CountMarkedChords(*fixture.builder->GetPart()), 0)
        << c.what << ": a ledger line read as a mark";
  }
}

}  // namespace
}  // namespace nv
