// smf_read_bench FILE [RUNS]: reads a standard MIDI file into the full model
// (parts, bars, tracks, instruments, events) several times and prints the
// best run's speed in MB/s and ns per event. The file is loaded once before;
// only the read is timed, not the loading nor the freeing of the model.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/model/standalone_midi_document.h"
#include "platform/file_io.h"

namespace {

// Every event the model holds, note-offs included.
int64_t CountEvents(const CMidi& midi) {
  int64_t events = 0;
  for (int32_t p = 0; p < midi.GetPartCount(); ++p) {
    const CMidiPart* part = midi.GetPart(p);
    for (int32_t t = 0; t < part->GetTrackCount(); ++t)
      for (const CMidiMeasure* m = part->GetTrack(t)->GetFirstMeasure(); m; m = m->GetNextMeasure())
        events += static_cast<int64_t>(m->GetEvents().size());
  }
  return events;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: smf_read_bench FILE [RUNS]\n");
    return 1;
  }
  const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!nv::ReadWholeFile(argv[1], bytes, CMidiFileReader::kMaxFileBytes, &error)) {
    std::fprintf(stderr, "smf_read_bench: %s\n", error.c_str());
    return 1;
  }
  double best = 0;
  int64_t events = 0;
  for (int run = 0; run < runs; ++run) {
    auto document = std::make_unique<CStandaloneMidiDocument>();
    CMidiFileReader reader(argv[1]);
    const auto start = std::chrono::steady_clock::now();
    const bool read = reader.ReadBytes(document->Midi(), bytes);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!read) {
      std::fprintf(stderr, "smf_read_bench: %s\n", reader.DescribeError().c_str());
      return 2;
    }
    events = CountEvents(document->Midi());
    if (run == 0 || seconds < best) best = seconds;
  }
  const double megabytes = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  std::printf("%s: %.1f MB, %lld events, best of %d: %.3f s, %.1f MB/s, %.1f ns/event\n", argv[1],
              megabytes, static_cast<long long>(events), runs, best, megabytes / best,
              best * 1e9 / static_cast<double>(std::max<int64_t>(events, 1)));
  return 0;
}
