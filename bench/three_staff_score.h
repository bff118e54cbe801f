#pragma once
// The long score of the editor benchmarks: 3,000 bars of three staves (a
// melody in eighths, chords of three quarters, a bass in halves) in 4/4,
// built through the model's insertion calls and written as a VAZ file, as
// the program saves one. Header-only.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "platform/file_io.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"
#include "vazfile/vaz_writer.h"

namespace bench {

constexpr int kScoreBars = 3000;

inline std::vector<uint8_t> BuildThreeStaffScoreBytes() {
  constexpr int32_t kHalf = 3;
  constexpr int32_t kQuarter = 4;
  constexpr int32_t kEighth = 5;
  constexpr MeasurePos kBarLength = 0x8000;
  nv::test::CTestDocument document;
  document.SetScore(std::make_unique<CScore>());
  CScore& score = *document.GetScore();
  COperationManager direct(&document, nullptr, &document.GetIdCounter());
  CPart* part = nv::test::AddPart(score, 3, kScoreBars);
  CSystemManager& bars = *part->GetSystemManager();
  nv::test::AddClef(*bars.GetSystem(0)->GetMeasure(0), 0, CClefChunk::kTreble);
  nv::test::AddClef(*bars.GetSystem(0)->GetMeasure(1), 0, CClefChunk::kTreble);
  nv::test::AddClef(*bars.GetSystem(0)->GetMeasure(2), 0, CClefChunk::kBass);
  bars.GetSystem(0)->ChangeTimeSignature(direct, 4, 4);
  for (int i = 0; i < kScoreBars; ++i) {
    CSystem& bar = *bars.GetSystem(i);
    for (int s = 0; s < 3; ++s) bar.GetMeasure(s)->SetShown(true);
    for (int eighth = 0; eighth < 8; ++eighth)
      nv::test::AddChord(direct, *bar.GetMeasure(0), eighth * kBarLength / 8, 0, kEighth,
                         {{(i + eighth) % 9}});
    for (int beat = 0; beat < 4; ++beat)
      nv::test::AddChord(direct, *bar.GetMeasure(1), beat * kBarLength / 4, 0, kQuarter,
                         {{beat}, {2 + beat}, {4 + beat}});
    for (int half = 0; half < 2; ++half)
      nv::test::AddChord(direct, *bar.GetMeasure(2), half * kBarLength / 2, 0, kHalf,
                         {{(i + half * 3) % 7}});
  }
  CVazWriter writer;
  score.Write(writer);
  return writer.Bytes();
}

// The score written to the temporary folder under the name; false when it
// could not be written.
inline bool WriteThreeStaffScore(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = BuildThreeStaffScoreBytes();
  return nv::WriteFileAtomically(path, bytes.data(), bytes.size());
}

template <typename F>
double Milliseconds(F run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace bench
