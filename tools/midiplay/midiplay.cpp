// midiplay [FILE.vaz|FILE.mid] [--port N] [--wav OUT.wav [--limit SECONDS]]
// Plays a score or a standard MIDI file as the program does (opened as a
// document, played by its player through the timer library; without a
// file, a built-in sequence straight through the library) on output port N
// (0, the default, is the built-in synthesizer), or renders it through the
// built-in synthesizer into a WAV file, without an audio device, on the
// library's virtual clock, to the end of the piece or at most --limit
// seconds (said when it cuts). The WAV
// file is a new file or replaces a regular one; anything else (a pipe, a
// device) is refused before the synthesizer starts.
// Exit status: 0 done, 1 nothing played or written, 2 wrong arguments or a
// file that cannot be read (the reader's error on stderr).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "document_play.h"
#include "midi/playback/timer_binding.h"
#include "midi/timer/fluid_synth_output.h"
#include "midi/timer/midi_device_system.h"
#include "midi/timer/timer_clock.h"
#include "midi/words/timer_words.h"
#include "render_devices.h"
#include "sequence_source.h"

namespace {

using midiplay::CRenderDevices;
using midiplay::kExitFailure;
using midiplay::kExitUnreadable;
using midiplay::kExitUsage;
using midiplay::kTailUs;

int Usage(const char* reason = nullptr) {
  if (reason) std::fprintf(stderr, "midiplay: %s\n", reason);
  std::fprintf(
      stderr, "usage: midiplay [FILE.vaz|FILE.mid] [--port N] [--wav OUT.wav [--limit SECONDS]]\n");
  return kExitUsage;
}

int CannotWrite(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "midiplay: cannot write %s: %s\n", path.c_str(), reason.c_str());
  return kExitFailure;
}

// Why the WAV file cannot be written, empty when it can: it must be a
// regular file the user may write, or a new file in a folder they may write.
// Nothing is opened, so a pipe never blocks.
std::string WavTargetProblem(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    return ::access(path.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
  }
  if (errno != ENOENT) return std::strerror(errno);
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::string() : std::strerror(errno);
}

// Puts the sequence into a library buffer and starts the clock at 0.
bool Start(const TPlaySequence& sequence, int port) {
  const uint32_t mask = PortMaskBit(port - 1);
  const TTimerBuffer buffer = TmrAllocCircularBuffer(4096);
  if (!buffer) return false;
  TmrMidiMessage(PackDivision(static_cast<uint32_t>(sequence.division)),
                 static_cast<int32_t>(mask));
  TmrMidiMessage(PackCode24(timer_code::kTempo, static_cast<uint32_t>(sequence.tempo)), -1);
  for (const TPlayRecord& record : sequence.records) {
    TTimerEvent event;
    event.time = record.time;
    event.word = record.word >> 24 >= kFirstControlCode
                     ? record.word
                     : (record.word & 0xFFFFFF) | static_cast<uint32_t>(port) << 24;
    TmrPutEvent(buffer, event);
  }
  TmrEnableSound(mask);
  return TmrStartTimer(1, 2000, 500, -1, 0, nullptr, buffer, 0, mask) != 0;
}

int Play(const TPlaySequence& sequence, int port) {
  if (!LoadTimerLibrary(nullptr)) return kExitFailure;
  if (!Start(sequence, port)) {
    std::fprintf(stderr, "midiplay: the timer library did not start\n");
    return kExitFailure;
  }
  const int64_t lengthUs = SequenceLengthUs(sequence) + kTailUs;
  std::printf("Playing %zu records on port %d (%.1f s)\n", sequence.records.size(), port,
              static_cast<double>(lengthUs) / 1e6);
  std::this_thread::sleep_for(std::chrono::microseconds(lengthUs));
  TmrStopTimer();
  TmrDisableSound();
  FreeTimerLibrary();
  return 0;
}

int Render(const TPlaySequence& sequence, const std::string& wavFile, int64_t limitUs) {
  if (const std::string problem = WavTargetProblem(wavFile); !problem.empty())
    return CannotWrite(wavFile, problem);
  CFluidSynthOutput::TOptions options;
  options.wavFile = wavFile;
  errno = 0;
  std::shared_ptr<CFluidSynthOutput> synth = CFluidSynthOutput::Create(options);
  if (!synth) {
    // The file was found writable just before; what failed is most often
    // still the file (its folder changed), else the synthesizer itself.
    if (errno != 0) return CannotWrite(wavFile, std::strerror(errno));
    std::fprintf(stderr, "midiplay: the synthesizer could not be made\n");
    return kExitFailure;
  }
  auto clock = std::make_shared<CVirtualClock>();
  SetTimerBackendFactory([&] {
    return TTimerBackend{clock, std::make_shared<CRenderDevices>(synth)};
  });
  if (!LoadTimerLibrary(nullptr) || !Start(sequence, 0)) {
    std::fprintf(stderr, "midiplay: the timer library did not start\n");
    return kExitFailure;
  }
  // The clock moves one block of samples at a time, then the block is
  // rendered with what the library sent during it.
  const int64_t pieceUs = SequenceLengthUs(sequence) + kTailUs;
  const bool cut = limitUs > 0 && limitUs < pieceUs;
  const int64_t lengthUs = cut ? limitUs : pieceUs;
  const int64_t rate = synth->SampleRate();
  const int64_t totalFrames = lengthUs * rate / 1'000'000;
  int64_t frames = 0;
  while (frames < totalFrames) {
    frames += synth->BlockFrames();
    clock->AdvanceTo(frames * 1'000'000 / rate);
    errno = 0;
    if (!synth->RenderBlock())
      return CannotWrite(wavFile, errno != 0 ? std::strerror(errno) : "the write failed");
  }
  TmrStopTimer();
  FreeTimerLibrary();
  SetTimerBackendFactory({});
  std::printf("Rendered %zu records into %s (%.2f s)\n", sequence.records.size(), wavFile.c_str(),
              static_cast<double>(frames) / static_cast<double>(rate));
  if (cut)
    std::printf("midiplay: stopped at the limit of %.2f s before the end of the piece\n",
                static_cast<double>(limitUs) / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  std::string wavFile;
  int port = 0;
  int64_t limitUs = 0;  // none: to the end of the piece
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 0 || value > 31)
        return Usage("--port takes a port index from 0 to 31");
      port = static_cast<int>(value);
    } else if (arg == "--wav" && i + 1 < argc) {
      wavFile = argv[++i];
    } else if (arg == "--limit" && i + 1 < argc) {
      char* end = nullptr;
      const double seconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(seconds > 0) || seconds > 1e7)
        return Usage("--limit takes a number of seconds above 0");
      limitUs = static_cast<int64_t>(seconds * 1e6);
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
      file = arg;
    } else {
      return Usage();
    }
  }
  if (!wavFile.empty() && port != 0)
    return Usage("--wav renders through the built-in synthesizer (port 0)");
  if (limitUs > 0 && wavFile.empty()) return Usage("--limit bounds a rendering (--wav)");
  if (!file.empty()) {
    // A MIDI file that cannot be read is refused with the reader's own
    // words, naming the file once, before it is opened as a document.
    const bool score = std::filesystem::path(file).extension() == ".vaz";
    std::string problem;
    TPlaySequence checked;
    if (!score && !LoadPlaySequence(file, checked, &problem)) {
      std::fprintf(stderr, "midiplay: %s\n", problem.c_str());
      return kExitUnreadable;
    }
    if (!wavFile.empty()) {
      if (const std::string problem = WavTargetProblem(wavFile); !problem.empty())
        return CannotWrite(wavFile, problem);
      return RenderDocumentFile(file, wavFile, limitUs);
    }
    return PlayDocumentFile(file, port);
  }
  std::string message;
  TPlaySequence sequence;
  if (!LoadPlaySequence(file, sequence, &message)) {
    std::fprintf(stderr, "midiplay: %s\n", message.c_str());
    return kExitUnreadable;
  }
  if (!message.empty()) std::fprintf(stderr, "midiplay: %s\n", message.c_str());
  return wavFile.empty() ? Play(sequence, port) : Render(sequence, wavFile, limitUs);
}
