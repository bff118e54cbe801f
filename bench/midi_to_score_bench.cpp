// midi_to_score_bench FILE: reads a standard MIDI file (make_smf_bench_file
// writes a large one), quantises it as the conversion's defaults do (1/16,
// NoteOn / NoteOff, Justify, four voices) and writes it into a new score;
// prints the quantise and the convert times and the size of the result.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_measures.h"
#include "midi/conversion/midi_conversion_choice.h"
#include "midi/conversion/midi_to_score.h"
#include "midi/model/midi_file_reader.h"
#include "midi/model/standalone_midi_document.h"
#include "model/part.h"
#include "model/score.h"
#include "model/system_manager.h"
#include "platform/file_io.h"
#include "platform/progress.h"

using Clock = nv::bench::TCpuClock;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: midi_to_score_bench FILE\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!nv::ReadWholeFile(argv[1], bytes, CMidiFileReader::kMaxFileBytes)) {
    std::fprintf(stderr, "midi_to_score_bench: cannot read %s\n", argv[1]);
    return 2;
  }
  auto document = std::make_unique<CStandaloneMidiDocument>();
  CMidiFileReader reader(argv[1]);
  if (!reader.ReadBytes(document->Midi(), bytes)) {
    std::fprintf(stderr, "midi_to_score_bench: %s\n", reader.DescribeError().c_str());
    return 2;
  }
  TMidiConversionChoice choice;
  choice.maxVoicesIndex = 3;
  const auto quantiseStart = Clock::now();
  PrepareMidiForConversion(document->Midi(), choice);
  const double quantise = nv::bench::Seconds(Clock::now() - quantiseStart);

  CScore score;
  score.SetDocument(document.get());
  CMidiToScoreConverter converter(document->Midi(), ConversionSettingsFor(choice));
  CNullProgress progress;
  const auto convertStart = Clock::now();
  const bool converted = converter.Run(score, progress);
  const double convert = nv::bench::Seconds(Clock::now() - convertStart);
  int bars = 0, staves = 0;
  for (CPart* part : score.GetParts()) {
    bars += part->GetSystemManager()->GetSystemCount();
    staves += part->GetSystemManager()->GetStaffCount();
  }
  std::printf("quantise %.3f s, convert %.3f s, total %.3f s: %d bars, %d staves%s\n", quantise,
              convert, quantise + convert, bars, staves, converted ? "" : " (failed)");
  return converted ? 0 : 1;
}
