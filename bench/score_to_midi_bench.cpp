// Deriving the MIDI model from a large score: 2,000 bars of 4 staves of
// chords, eighths, two voices and a bass line (built through the model's own
// insertion calls). Prints the best time of a full generation, and the mean
// time of bringing the MIDI model up to date after one note edit, at the
// score's length and at a tenth of it (the update should not grow with the
// score). Run it on one core, e.g. taskset -c 0.
//   score_to_midi_bench [bars] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "four_staff_score.h"
#include "midi/conversion/score_midi_services.h"
#include "midi/conversion/score_to_midi.h"
#include "midi/model/midi.h"
#include "model/score.h"
#include "notation/note_chunk.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct TFigures {
  double build = 0;
  double update = 0;
};

TFigures Measure(int bars, int runs) {
  nv::test::CTestDocument document;
  CNoteChunk* middle = bench::BuildFourStaffScore(document, bars);
  CScore& score = *document.GetScore();

  TFigures figures;
  figures.build = 1e30;
  for (int run = 0; run < runs; ++run) {
    CMidi midi;
    midi.AttachDocument(&document);
    midi.EnableMidiGeneration();
    const auto start = Clock::now();
    BuildMidiFromScore(score, midi);
    figures.build = std::min(figures.build, Seconds(Clock::now() - start));
    midi.RemoveAllParts();
  }

  CMidi midi;
  midi.AttachDocument(&document);
  CScoreMidiServices services(&midi, nullptr);
  document.SetMidiServices(&services);
  midi.SetScore(&score);
  constexpr int kEdits = 200;
  const auto start = Clock::now();
  for (int edit = 0; edit < kEdits; ++edit) middle->SetVelocity(60 + edit % 40);
  figures.update = Seconds(Clock::now() - start) / kEdits;
  document.SetMidiServices(nullptr);
  midi.RemoveAllParts();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const int bars = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  for (int count : {bars, bars / 10}) {
    const TFigures figures = Measure(count, runs);
    std::printf("%d bars x 4 staves: full generation %.1f ms, one note edit %.3f ms\n", count,
                figures.build * 1e3, figures.update * 1e3);
  }
  return 0;
}
