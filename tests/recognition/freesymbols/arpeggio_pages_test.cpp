// Arpeggio lines drawn from a laid-out score at 300 dpi before chords of
// three heads, found again on the erased page and attached to the chord
// right of them. The floor is what the recognition reached when it was set.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdio>
#include <vector>

#include "notation/arpeggio_chunk.h"
#include "recognition/freesymbols/note_pages.h"
#include "render/layout_fixture.h"
#include "support/qt_app.h"

namespace nv {
namespace {

// Chords of three heads, every other one with an arpeggio.
const std::vector<std::vector<test::TPatternNote>>& ChordBars() {
  using test::kQuarter;
  using test::kQuarterCode;
  static const std::vector<std::vector<test::TPatternNote>> bars = {
      {{0, kQuarterCode, 0, {0, 2, 4}},
       {kQuarter, kQuarterCode, 0, {3, 5, 7}},
       {2 * kQuarter, kQuarterCode, 0, {1, 3, 5}},
       {3 * kQuarter, kQuarterCode, 0, {2, 4, 6}}},
      {{0, kQuarterCode, 0, {4, 6, 8}},
       {kQuarter, kQuarterCode, 0, {-1, 1, 3}},
       {2 * kQuarter, kQuarterCode, 0, {2, 5, 7}},
       {3 * kQuarter, kQuarterCode, 0, {0, 3, 5}}},
  };
  return bars;
}

// Arpeggios per staff of the bars [first, end).
std::vector<int> ArpeggiosOfBars(CPart& part, int first, int end) {
  CSystemManager& m = *part.GetSystemManager();
  std::vector<int> staves;
  for (int bar = first; bar < end; ++bar)
    for (int staff = 0; CMeasure* measure = m.GetSystem(bar)->GetMeasure(staff); ++staff) {
      if (staves.size() <= static_cast<size_t>(staff))
        staves.resize(static_cast<size_t>(staff) + 1);
      for (CMeasureChunk* chunk : measure->GetChunks())
        if (chunk->GetTag() == tags::kVerticalEvent &&
            static_cast<CVerticalEventChunk*>(chunk)->GetArpeggio())
          ++staves[static_cast<size_t>(staff)];
    }
  return staves;
}

class ArpeggioPagesTest : public test::LayoutTest {
 public:
  ArpeggioPagesTest() { test::QtApp<QGuiApplication>(); }
};

TEST_F(ArpeggioPagesTest, LinesBeforeChordsComeBackAsArpeggios) {
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  test::BuildNotesScore(score(), direct, 2, 12, 0, &ChordBars());
  CPart& part = *score().GetParts().front();
  // An arpeggio before the first and third chord of every bar, reaching a
  // step past the chord's outer heads.
  CSystemManager& m = *part.GetSystemManager();
  for (int bar = 0; bar < m.GetSystemCount(); ++bar)
    for (int staff = 0; CMeasure* measure = m.GetSystem(bar)->GetMeasure(staff); ++staff) {
      int chord = 0;
      for (CMeasureChunk* chunk : measure->GetChunks()) {
        if (chunk->GetTag() != tags::kVerticalEvent) continue;
        auto* ve = static_cast<CVerticalEventChunk*>(chunk);
        auto* stem = dynamic_cast<CStemChunk*>(ve->GetVoiceChunk(0));
        if (!stem || stem->GetNotes().empty() || chord++ % 2 != 0) continue;
        uint32_t lowest = 0xffffffff, highest = 0;
        for (CNoteChunk* note : stem->GetNotes()) {
          lowest = std::min(lowest, note->GetPitch() & 0xffff);
          highest = std::max(highest, note->GetPitch() & 0xffff);
        }
        auto* arpeggio =
            new CArpeggioChunk(direct.NewObjectId(), 0, CArpeggioChunk::kDefaultPlayStyle);
        arpeggio->AttachToVe(ve);
        arpeggio->SetPitchRange(static_cast<int32_t>(highest + 1),
                                static_cast<int32_t>(lowest - 1));
      }
    }
  test::SpaceBarsAsLaidOut(part, direct);
  TImagePtr drawn = test::DrawScorePage(score(), 0, 0);
  ASSERT_NE(drawn, nullptr);
  test::BuilderFixture fixture;
  CRecogEngine engine;
  ASSERT_TRUE(test::RecognisePage(drawn.get(), fixture, engine));
  const auto& lines = GetPartPages(part)->GetPages().front()->GetLines();
  const std::vector<CSystem*>& firsts = fixture.builder->GetLineFirstBars();
  int truth = 0, right = 0, found = 0;
  for (size_t line = 0; line < lines.size(); ++line) {
    const std::vector<int> drawnCounts = ArpeggiosOfBars(
        part, lines[line]->GetFirstBar()->GetIndex(), lines[line]->GetLastBar()->GetIndex() + 1);
    std::vector<int> foundCounts;
    if (line < firsts.size()) {
      const int end = line + 1 < firsts.size()
                          ? firsts[line + 1]->GetIndex()
                          : fixture.builder->GetPart()->GetSystemManager()->GetSystemCount();
      foundCounts = ArpeggiosOfBars(*fixture.builder->GetPart(), firsts[line]->GetIndex(), end);
    }
    for (size_t staff = 0; staff < drawnCounts.size(); ++staff) {
      truth += drawnCounts[staff];
      if (staff >= foundCounts.size()) continue;
      found += foundCounts[staff];
      right += std::min(foundCounts[staff], drawnCounts[staff]);
    }
  }
  std::printf("arpeggios: drawn %d found %d right %d\n", truth, found, right);
  EXPECT_EQ(truth, 48);
  // The floor is what the recognition reached when it was set: the
  // accidental search reads a wave just left of a chord's heads as their
  // natural, and the wave goes with the sign it erases.
  EXPECT_GE(right, 0.5 * truth);
  EXPECT_EQ(found, right) << "an arpeggio found where none was drawn";
}

}  // namespace
}  // namespace nv
