/*
 * Builds a fixed two-staff score inside a caller's test document and times a callable, so that
 * benchmarks can share the same input and the same clock. The score is handed to the document and
 * only a reference comes back, so the document must outlive its use. Building is separate from
 * timing: a caller builds first and then passes just the work to be measured.
 */
#pragma once
// The long score the export benchmarks write: the layout benchmark's 600
// bars of a grand staff (chords of quarters over eighths). Header-only.
#include <chrono>
#include <memory>

#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"

namespace bench {

constexpr int kBars = 600;

// Fills the document's new score.
inline CScore& BuildLongScore(nv::test::CTestDocument& document) {
  constexpr int32_t kQuarter = 4;
  constexpr int32_t kEighth = 5;
  // A bar spans 32768 position units, which divides evenly: quarters fall 8192 apart and eighths
  // 4096 apart, with the last quarter at 24576.
  constexpr MeasurePos kBarLength = 0x8000;
  document.SetScore(std::make_unique<CScore>());
  CScore& score = *document.GetScore();
  COperationManager direct(&document, nullptr, &document.GetIdCounter());

  CPart* part = nv::test::AddPart(score, 2, kBars);
  CSystemManager& bars = *part->GetSystemManager();
  part->GetSystemManager()->GetStaff(0)->SetBracketing(0x300);
  part->GetSystemManager()->GetStaff(1)->SetBracketing(0x100);
  nv::test::AddClef(*bars.GetSystem(0)->GetMeasure(0), 0, CClefChunk::kTreble);
  nv::test::AddClef(*bars.GetSystem(0)->GetMeasure(1), 0, CClefChunk::kBass);
  bars.GetSystem(0)->ChangeTimeSignature(direct, 4, 4);
  // The notes depend only on the beat, so the bars get identical music and the score is the same
  // on each run.
  for (int i = 0; i < kBars; ++i) {
    CMeasure& upper = *bars.GetSystem(i)->GetMeasure(0);
    CMeasure& lower = *bars.GetSystem(i)->GetMeasure(1);
    lower.SetShown(true);
    for (int beat = 0; beat < 4; ++beat)
      nv::test::AddChord(direct, upper, beat * kBarLength / 4, 0, kQuarter,
                         {{2 + beat}, {4 + beat}, {6 + beat, 0}});
    for (int eighth = 0; eighth < 8; ++eighth)
      nv::test::AddChord(direct, lower, eighth * kBarLength / 8, 0, kEighth, {{eighth}});
  }

  return score;
}

// Runs the callable exactly once, with no warm-up or averaging. Results have to leave it through
// captured references, since its return value is dropped.
template <typename F>
double Milliseconds(F run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace bench
