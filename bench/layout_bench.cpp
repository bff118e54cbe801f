// Times the page layout of a long score: 600 bars of a grand staff with
// chords of quarters in the upper staff and eighths in the lower one, built
// through the model's own insertion calls, laid out in full (lines, pages
// and every staff line's display list); then one note's duration changes
// and the score is laid out again.
#include <cstdio>
#include <memory>

#include "long_score.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "render/page_breaking.h"
#include "render/score_page_layout.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"

namespace {

constexpr int kBars = 600;
constexpr int32_t kQuarter = 4;
constexpr int32_t kEighth = 5;
constexpr MeasurePos kBarLength = 0x8000;

// Every part laid out and every line's display lists built, as the first
// drawing of the pages would.
void LayOutFully(CScore& score) {
  score.RelayoutParts(nullptr);
  for (const CPart* part : score.GetParts())
    for (const auto& page : GetPartPages(*part)->GetPages()) page->LayoutSystemLines();
}

using bench::Milliseconds;

}  // namespace

int main() {
  layout::InstallPageLayout();
  nv::test::CTestDocument document;
  document.SetScore(std::make_unique<CScore>());
  CScore& score = *document.GetScore();
  COperationManager direct(&document, nullptr, &document.GetIdCounter());

  CPart* part = nv::test::AddPart(score, 2, kBars);
  CSystemManager& bars = *part->GetSystemManager();
  nv::test::AddClef(*bars.GetSystem(0)->GetMeasure(0), 0, CClefChunk::kTreble);
  nv::test::AddClef(*bars.GetSystem(0)->GetMeasure(1), 0, CClefChunk::kBass);
  bars.GetSystem(0)->ChangeTimeSignature(direct, 4, 4);
  CStemChunk* edited = nullptr;
  for (int i = 0; i < kBars; ++i) {
    CMeasure& upper = *bars.GetSystem(i)->GetMeasure(0);
    CMeasure& lower = *bars.GetSystem(i)->GetMeasure(1);
    lower.SetShown(true);
    for (int beat = 0; beat < 4; ++beat) {
      CStemChunk* chord = nv::test::AddChord(direct, upper, beat * kBarLength / 4, 0, kQuarter,
                                             {{2 + beat}, {4 + beat}, {6 + beat, 0}});
      if (i == kBars / 2 && beat == 1) edited = chord;
    }
    for (int eighth = 0; eighth < 8; ++eighth)
      nv::test::AddChord(direct, lower, eighth * kBarLength / 8, 0, kEighth, {{eighth}});
  }
  if (!edited) {
    std::fprintf(stderr, "the score could not be built\n");
    return 1;
  }

  const double full = Milliseconds([&] { LayOutFully(score); });
  int pages = 0;
  int lines = 0;
  for (const auto& page : GetPartPages(*part)->GetPages()) {
    ++pages;
    lines += static_cast<int>(page->GetLines().size());
  }
  const double relayout = Milliseconds([&] {
    edited->SetDurationWithUndo(direct, kEighth);
    LayOutFully(score);
  });
  std::printf("layout_bench: %d bars on %d lines and %d pages\n", kBars, lines, pages);
  std::printf("full layout: %.2f ms\n", full);
  std::printf("relayout after one edit: %.2f ms\n", relayout);
  return 0;
}
