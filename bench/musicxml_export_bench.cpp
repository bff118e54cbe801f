// Times the MusicXML export of a long score: the layout benchmark's 600 bars
// of a grand staff (chords of quarters over eighths), laid out once as the
// export command does it, then written as one MusicXML file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "interchange/musicxml/musicxml_export.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"

namespace {

constexpr int kBars = 600;
constexpr int32_t kQuarter = 4;
constexpr int32_t kEighth = 5;
constexpr MeasurePos kBarLength = 0x8000;

template <typename F>
double Milliseconds(F run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1]
               : (std::filesystem::temp_directory_path() / "musicxml_export_bench.xml").string();
  nv::test::CTestDocument document;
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

  const double layout = Milliseconds([&] { PrepareMusicXmlExport(score); });
  std::string error;
  bool written = false;
  const double exported =
      Milliseconds([&] { written = ExportMusicXmlPart(score, 0, path, &error); });
  if (!written) {
    std::fprintf(stderr, "musicxml_export_bench: %s\n", error.c_str());
    return 1;
  }
  std::printf("musicxml_export_bench: %d bars, %ju bytes written to %s\n", kBars,
              static_cast<uintmax_t>(std::filesystem::file_size(path)), path.c_str());
  std::printf("layout before the export: %.2f ms\n", layout);
  std::printf("export: %.2f ms\n", exported);
  return 0;
}
