// track_count_bench [--write FOLDER] [CASE...]: MIDI files of many one-note
// tracks (1,000, 2,000 and 4,000) and of one long track (20,000, 40,000,
// 160,000 and 1,000,000 sixteenth notes), each read, quantised as the
// conversion's defaults do (1/16, NoteOn / NoteOff, Justify, four voices,
// four bars a line) and written into a new score that is laid out into
// pages as the program does: prints the read, quantise and convert times of
// each. The work should grow with the notes; a case twice as large should
// take about twice as long.
// Named cases (many_tracks_4000, long_track_160000, ...) run alone. With
// --write the files go to FOLDER instead (many_tracks_N.mid,
// long_track_N.mid), to time scoreconv or the program on them.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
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
#include "render/page_breaking.h"
#include "track_count_files.h"

using Clock = nv::bench::TCpuClock;

namespace {

struct TCase {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  for (int tracks : {1000, 2000, 4000})
    cases.push_back({"many_tracks_" + std::to_string(tracks), nv::bench::ManyTrackSmf(tracks)});
  for (int notes : {20000, 40000, 160000, 1000000})
    cases.push_back({"long_track_" + std::to_string(notes), nv::bench::LongTrackSmf(notes)});
  return cases;
}

bool Run(const TCase& c) {
  auto document = std::make_unique<CStandaloneMidiDocument>();
  CMidiFileReader reader(c.name + ".mid");
  const auto readStart = Clock::now();
  if (!reader.ReadBytes(document->Midi(), c.bytes)) {
    std::fprintf(stderr, "track_count_bench: %s: %s\n", c.name.c_str(),
                 reader.DescribeError().c_str());
    return false;
  }
  const double read = nv::bench::Seconds(Clock::now() - readStart);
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
  std::printf("%-20s read %7.3f s, quantise %7.3f s, convert %7.3f s: %d bars, %d staves%s\n",
              c.name.c_str(), read, quantise, convert, bars, staves, converted ? "" : " (failed)");
  std::fflush(stdout);
  return converted;
}

}  // namespace

int main(int argc, char** argv) {
  layout::InstallPageLayout();
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    for (const TCase& c : Cases()) {
      const std::string path = std::string(argv[2]) + "/" + c.name + ".mid";
      if (!nv::WriteFileAtomically(path, c.bytes.data(), c.bytes.size())) {
        std::fprintf(stderr, "track_count_bench: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    return 0;
  }
  bool ok = true;
  for (const TCase& c : Cases()) {
    bool named = argc == 1;
    for (int i = 1; i < argc; ++i) named = named || c.name == argv[i];
    if (named) ok = Run(c) && ok;
  }
  return ok ? 0 : 1;
}
