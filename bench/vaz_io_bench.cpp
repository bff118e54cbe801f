// Saving and loading a large score: bars of 4 staves filled with chords,
// single notes with accidentals and rests, built through the model's own
// insertion calls, written to a VAZ image and read back. Prints the speed
// of each in MB/s (best of several runs) and the peak resident memory; run
// it on one core, e.g. taskset -c 0, for figures that compare.
//   vaz_io_bench [bars] [runs]
// Without arguments it measures 500, 2,000 and 8,000 bars, each in a
// process of its own so that each has its own peak memory.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_measures.h"
#include "history/operation_manager.h"
#include "model/score.h"
#include "platform/progress.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

using nv::bench::PeakResidentMegabytes;
using nv::bench::Seconds;
using nv::test::AddChord;
using nv::test::AddRest;
using Clock = nv::bench::TCpuClock;

// Four quarters a bar: a staff of chords, one of melody with accidentals,
// one of rests and notes in two voices, one of bass notes.
void FillBar(COperationManager& manager, CSystem& bar, int index) {
  const int32_t shift = index % 5;
  CMeasure& chords = *bar.GetMeasure(0);
  CMeasure& melody = *bar.GetMeasure(1);
  CMeasure& voices = *bar.GetMeasure(2);
  CMeasure& bass = *bar.GetMeasure(3);
  for (int beat = 0; beat < 4; ++beat) {
    const MeasurePos at = 0x1000 + beat * 0x1c00;
    AddChord(manager, chords, at, 0, 4, {{shift}, {shift + 2, accidentals::kSharp}, {shift + 4}});
    AddChord(manager, melody, at, 0, 5,
             {{shift + beat, beat == 1 ? accidentals::kFlat : accidentals::kNone}});
    if (beat % 2 == 0) {
      AddRest(manager, voices, at, 1, 4);
    } else {
      AddChord(manager, voices, at, 0, 4, {{beat}});
      AddChord(manager, voices, at, 1, 4, {{beat - 4}})->SetStemHeight(-1792);
    }
    AddChord(manager, bass, at, 0, 4,
             {{-beat, beat == 3 ? accidentals::kNatural : accidentals::kNone}});
  }
}

int Measure(int bars, int runs);

bool LoadAndSave(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& saved) {
  nv::test::CTestDocument target;
  CScore loaded;
  CVazReader reader(bytes, &target);
  CNullProgress progress;
  if (!loaded.OpenFromBuffer(&target, reader, progress).Loaded()) return false;
  CVazWriter writer;
  loaded.Write(writer);
  saved = writer.Bytes();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const int bars = std::max(1, std::atoi(argv[1]));
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    return Measure(bars, runs);
  }
  for (int bars : {500, 2000, 8000}) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return Measure(bars, 5);
    if (child == 0) {
      const int result = Measure(bars, 5);
      std::fflush(stdout);
      _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}

namespace {

int Measure(int bars, int runs) {
  nv::test::CTestDocument document;
  document.SetScore(std::make_unique<CScore>());
  CScore& score = *document.GetScore();
  const auto buildStart = Clock::now();
  CPart* part = nv::test::AddPart(score, 4, bars);
  COperationManager manager(&document, nullptr, &document.GetIdCounter());
  for (int i = 0; i < bars; ++i) FillBar(manager, *part->GetSystemManager()->GetSystem(i), i);
  const double buildSeconds = Seconds(Clock::now() - buildStart);

  std::vector<uint8_t> bytes;
  double bestSave = 1e30;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    CVazWriter writer;
    score.Write(writer);
    bestSave = std::min(bestSave, Seconds(Clock::now() - start));
    bytes = writer.Bytes();
  }

  double bestLoad = 1e30;
  size_t objects = 0;
  for (int run = 0; run < runs; ++run) {
    nv::test::CTestDocument target;
    auto loaded = std::make_unique<CScore>();
    const auto start = Clock::now();
    CVazReader reader(bytes, &target);
    CNullProgress progress;
    if (!loaded->OpenFromBuffer(&target, reader, progress).Loaded()) {
      std::fprintf(stderr, "the saved score did not load\n");
      return 1;
    }
    bestLoad = std::min(bestLoad, Seconds(Clock::now() - start));
    objects = target.GetIdCounter().Last();
  }

  const double megabytes = static_cast<double>(bytes.size()) / 1e6;
  std::printf("score: %d bars x 4 staves, %zu objects, built in %.3f s\n", bars, objects,
              buildSeconds);
  std::printf("file: %.2f MB\n", megabytes);
  std::printf("save: %.1f MB/s (%.4f s)\n", megabytes / bestSave, bestSave);
  std::printf("load: %.1f MB/s (%.4f s)\n", megabytes / bestLoad, bestLoad);
  std::printf("peak resident memory: %.1f MB\n", PeakResidentMegabytes());

  // A load that is fast but loses anything does not count: once its ids
  // are those a load gives, a loaded score saves to the bytes it came from.
  // Checked after the figures, which it would change.
  std::vector<uint8_t> renumbered;
  std::vector<uint8_t> again;
  if (!LoadAndSave(bytes, renumbered) || !LoadAndSave(renumbered, again) || again != renumbered) {
    std::fprintf(stderr, "a loaded score does not save to the bytes it came from\n");
    return 1;
  }
  return 0;
}

}  // namespace
