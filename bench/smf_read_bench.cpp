// smf_read_bench FILE... [RUNS]: reads a standard MIDI file into the full
// model (parts, bars, tracks, instruments, events) from its path, as opening
// a file in the program does: the file's bytes are loaded (from the page
// cache, a few milliseconds for 10 MB, which the time includes) and freed
// once the tracks are read. The first read of the process is the cold one,
// which touches fresh memory; it is printed on its own, then the best of
// the other runs (RUNS in all, 1 by default). Freeing the model is timed
// apart. The peak resident memory of the process closes the line. With
// several files each is read by a process of its own, so that each first
// read is a cold one and each peak its file's.
// smf_read_bench --dense-bar EVENTS: reads files of one bar holding EVENTS
// and twice EVENTS note-ons and note-offs (chords of up to 128 keys on all
// channels), and prints both times and their ratio: about 2 when a bar's
// cost grows linearly with its events.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench_measures.h"
#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/model/standalone_midi_document.h"

namespace {

using nv::bench::PeakResidentMegabytes;
using nv::bench::Seconds;
using Clock = nv::bench::TCpuClock;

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

struct TRun {
  double readSeconds = 0;
  double freeSeconds = 0;
  int64_t events = 0;
};

// Reads the bytes, or the file at the path without them.
bool ReadOnce(const char* path, const std::vector<uint8_t>* bytes, TRun& run) {
  auto document = std::make_unique<CStandaloneMidiDocument>();
  CMidiFileReader reader(path);
  const auto start = Clock::now();
  const bool read =
      bytes ? reader.ReadBytes(document->Midi(), *bytes) : reader.Read(document->Midi());
  run.readSeconds = Seconds(Clock::now() - start);
  if (!read) {
    std::fprintf(stderr, "smf_read_bench: %s\n", reader.DescribeError().c_str());
    return false;
  }
  run.events = CountEvents(document->Midi());
  const auto freeStart = Clock::now();
  document.reset();
  run.freeSeconds = Seconds(Clock::now() - freeStart);
  return true;
}

// A format-0 file of one 4/4 bar at 480 a quarter: `notes` notes spread
// over the bar's ticks, each a tick long, on all 16 channels and 128 keys.
std::vector<uint8_t> DenseBarFile(int notes) {
  constexpr int kBarTicks = 4 * 480;
  struct TEvent {
    int64_t tick;
    int order;  // note-offs of a tick before its note-ons
    uint8_t status, key, velocity;
  };
  std::vector<TEvent> events;
  for (int i = 0; i < notes; ++i) {
    const int64_t on = int64_t{i} * (kBarTicks - 2) / notes;
    const auto channel = static_cast<uint8_t>(i % 16);
    const auto key = static_cast<uint8_t>((i / 16) % 128);
    events.push_back({on, 1, static_cast<uint8_t>(0x90 | channel), key, 90});
    events.push_back({on + 1, 0, static_cast<uint8_t>(0x80 | channel), key, 64});
  }
  std::stable_sort(events.begin(), events.end(), [](const TEvent& a, const TEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  CMidiByteWriter track;
  int64_t last = 0;
  for (const TEvent& e : events) {
    track.WriteVarLen(static_cast<uint32_t>(e.tick - last));
    last = e.tick;
    track.WriteByte(e.status);
    track.WriteByte(e.key);
    track.WriteByte(e.velocity);
  }
  for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) track.WriteByte(b);
  CMidiByteWriter file;
  file.WriteString("MThd");
  file.WriteBE32(6);
  file.WriteBE16(0);
  file.WriteBE16(1);
  file.WriteBE16(480);
  file.WriteString("MTrk");
  file.WriteBE32(static_cast<uint32_t>(track.GetSize()));
  file.WriteBytes(track.GetBytes());
  return file.GetBytes();
}

int DenseBar(int events) {
  double seconds[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const int count = events << i;
    const std::vector<uint8_t> bytes = DenseBarFile(count / 2);
    // The best of three: a single bar is too short for one run to tell.
    for (int run = 0; run < 3; ++run) {
      TRun result;
      if (!ReadOnce("dense.mid", &bytes, result)) return 2;
      if (run == 0 || result.readSeconds < seconds[i]) seconds[i] = result.readSeconds;
    }
    std::printf("one bar of %d events: %.4f s, %.1f ns/event\n", count, seconds[i],
                seconds[i] * 1e9 / count);
  }
  std::printf("twice the events: %.2f times the time\n", seconds[1] / seconds[0]);
  return 0;
}

bool IsCount(const char* text) {
  return *text != 0 && std::strspn(text, "0123456789") == std::strlen(text);
}

// Runs this program on each file in turn; the first failure's status.
int ReadEachApart(const std::vector<const char*>& files, const char* runs) {
  for (const char* file : files) {
    std::fflush(stdout);
    const char* self = "/proc/self/exe";
    std::vector<char*> args{const_cast<char*>("smf_read_bench"), const_cast<char*>(file),
                            const_cast<char*>(runs), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, args.data(), environ) != 0) {
      std::fprintf(stderr, "smf_read_bench: cannot start a reader for %s\n", file);
      return 1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
    if (WEXITSTATUS(status) != 0) return WEXITSTATUS(status);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--dense-bar") == 0)
    return DenseBar(std::max(2, std::atoi(argv[2])));
  std::vector<const char*> files(argv + 1, argv + argc);
  const char* runArg = "1";
  if (files.size() > 1 && IsCount(files.back())) {
    runArg = files.back();
    files.pop_back();
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: smf_read_bench FILE... [RUNS] | --dense-bar EVENTS\n");
    return 1;
  }
  if (files.size() > 1) return ReadEachApart(files, runArg);
  const int runs = std::max(1, std::atoi(runArg));
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(files[0], error);
  if (error) {
    std::fprintf(stderr, "smf_read_bench: %s: %s\n", files[0], error.message().c_str());
    return 1;
  }
  const double megabytes = static_cast<double>(size) / (1024.0 * 1024.0);
  TRun cold;
  if (!ReadOnce(files[0], nullptr, cold)) return 2;
  std::printf("%s: %.1f MB, %lld events\n", files[0], megabytes,
              static_cast<long long>(cold.events));
  // The peak so far is the cold read's: the warm runs keep freed blocks of
  // the first model for the next and may go beyond it.
  std::printf("cold read: %.3f s, %.1f MB/s, %.1f ns/event (freed in %.3f s), peak %.1f MB\n",
              cold.readSeconds, megabytes / cold.readSeconds,
              cold.readSeconds * 1e9 / static_cast<double>(std::max<int64_t>(cold.events, 1)),
              cold.freeSeconds, PeakResidentMegabytes());
  if (runs > 1) {
    double best = 0;
    for (int run = 1; run < runs; ++run) {
      TRun warm;
      if (!ReadOnce(files[0], nullptr, warm)) return 2;
      if (run == 1 || warm.readSeconds < best) best = warm.readSeconds;
    }
    std::printf("warm read, best of %d: %.3f s, %.1f MB/s\n", runs - 1, best, megabytes / best);
  }
  std::printf("peak resident memory: %.1f MB\n", PeakResidentMegabytes());
  return 0;
}
