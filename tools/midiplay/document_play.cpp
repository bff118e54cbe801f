/*
 * Plays a document to a MIDI output port in real time, or renders it into a WAV file on a virtual
 * clock that the render loop advances itself. Both paths open the document, prepare the timer
 * library and ports, start the player, then pump Qt events until playback reports its end. Open
 * and Prepare must both succeed before Start, which uses their objects unchecked. The render also
 * installs a global device system and timer backend before Prepare and removes them before
 * returning.
 */
#include "document_play.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/notevander4_doc.h"
#include "app/program_document_formats.h"
#include "midi/model/midi.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/playback/midi_score_player.h"
#include "midi/playback/timer_binding.h"
#include "midi/timer/fluid_synth_output.h"
#include "midi/timer/midi_device_system.h"
#include "midi/timer/timer_clock.h"
#include "midi/words/timer_words.h"
#include "platform/message_box.h"
#include "render_devices.h"

namespace {

using midiplay::CRenderDevices;
using midiplay::kExitFailure;
using midiplay::kExitUnreadable;
using midiplay::kTailUs;

// Made on the first call and never deleted. QCoreApplication keeps referring to argc and argv, so
// they are static too.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "midiplay";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// The document with its playback around it, torn down in order.
class CDocumentPlay {
 public:
  CDocumentPlay() {
    App();
    RegisterProgramDocumentFormats();
    // The document's messages (why a file does not open) go to stderr.
    SetMessageBoxHandler([](const std::string& text, unsigned type) {
      std::fprintf(stderr, "midiplay: %s\n", text.c_str());
      // The low four bits hold the button set, so icon flags above them do not disturb the test. A
      // yes/no question is answered No, as nobody is there to click.
      return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
    });
    CMidiPlayer::InstallFactory();
  }
  // The resets fix the order: left to member destruction, the ports would go before the playback,
  // and both after the timer library. The document goes last, once this body has run.
  ~CDocumentPlay() {
    if (m_pDocument && m_pDocument->GetMidi()) m_pDocument->GetMidi()->ReleasePlayer();
    m_pPlayback.reset();
    m_pPorts.reset();
    FreeTimerLibrary();
    SetMidiPlayerFactory({});
  }

  bool Open(const std::string& path) {
    m_pDocument = std::make_unique<CNotevander4Doc>();
    return m_pDocument->OnOpenDocument(path);
  }
  // The timer library and the ports: the output port alone.
  bool Prepare(int port) {
    m_pPlayback = std::make_unique<CMidiPlayback>();
    if (!LoadTimerLibrary(m_pPlayback->GetMessageSink())) return false;
    m_pPorts = std::make_unique<CMidiPortManager>();
    // Callers count ports from 1, the mask from 0: port 1 selects index 0. The render passes 0,
    // hence index -1.
    m_pPorts->SetDeviceMasks(PortMaskBit(port - 1), 0);
    return true;
  }
  // A looping range is played once: a render would never end.
  bool Start(bool once = false) {
    CMidi* midi = m_pDocument->GetMidi();
    if (!midi) return false;
    if (once && midi->IsLooping())
      midi->SetPlayRange(midi->GetPlayRangeFirstBar(), midi->GetPlayRangeLastBar(),
                         midi->IsWholePiece(), false);
    midi->Play();
    return m_pPlayback->IsPlaying();
  }
  bool IsPlaying() const { return m_pPlayback->IsPlaying(); }

 private:
  std::unique_ptr<CNotevander4Doc> m_pDocument;
  std::unique_ptr<CMidiPlayback> m_pPlayback;
  std::unique_ptr<CMidiPortManager> m_pPorts;
};

}  // namespace

int PlayDocumentFile(const std::string& path, int port) {
  CDocumentPlay play;
  if (!play.Open(path)) return kExitUnreadable;
  if (!play.Prepare(port) || !play.Start()) {
    std::fprintf(stderr, "midiplay: nothing was played\n");
    return kExitFailure;
  }
  std::printf("Playing %s on port %d\n", path.c_str(), port);
  std::fflush(stdout);
  while (play.IsPlaying()) {
    // Handles pending events for at most 20 ms; the short sleep keeps an idle loop from spinning.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  QThread::usleep(static_cast<unsigned long>(kTailUs));
  return 0;
}

int RenderDocumentFile(const std::string& path, const std::string& wavFile, int64_t limitUs) {
  CDocumentPlay play;
  if (!play.Open(path)) return kExitUnreadable;
  CFluidSynthOutput::TOptions options;
  options.wavFile = wavFile;
  // Cleared so that a stale error is not reported: if it is still 0 after a failure, the general
  // text is printed.
  errno = 0;
  std::shared_ptr<CFluidSynthOutput> synth = CFluidSynthOutput::Create(options);
  if (!synth) {
    std::fprintf(stderr, "midiplay: cannot write %s: %s\n", wavFile.c_str(),
                 errno != 0 ? std::strerror(errno) : "the synthesizer could not be made");
    return kExitFailure;
  }
  auto clock = std::make_shared<CVirtualClock>();
  auto devices = std::make_shared<CRenderDevices>(synth);
  SetMidiDeviceSystem(devices);
  // The lambda holds references to locals, so the factory must be cleared before this function
  // returns.
  SetTimerBackendFactory([&] { return TTimerBackend{clock, devices}; });
  const bool started = play.Prepare(0) && play.Start(true);
  if (!started) std::fprintf(stderr, "midiplay: nothing was played\n");
  // The clock moves one block of samples at a time; the playback window
  // hears the library after each block, then the block is rendered. The
  // end is the piece's, and the ring-out after it, unless a limit comes
  // first.
  const int64_t rate = synth->SampleRate();
  int64_t frames = 0;
  bool ended = false;
  // After a failed start the end is 0: the loop is skipped but the cleanup below still runs.
  int64_t endUs = started ? INT64_MAX : 0;
  if (limitUs > 0) endUs = std::min(endUs, limitUs);
  int result = started ? 0 : kExitFailure;
  while (frames * 1'000'000 / rate < endUs) {
    frames += synth->BlockFrames();
    // Computed from the total, so rounding does not add up: at 44100 Hz, 100 blocks of 64 frames
    // give 145124 us, where adding 1451 a block would give 145100.
    const int64_t nowUs = frames * 1'000'000 / rate;
    clock->AdvanceTo(nowUs);
    QCoreApplication::processEvents();
    if (!ended && !play.IsPlaying()) {
      ended = true;
      // An earlier limit still wins: with a limit of 10 s, a tail reaching to 11 s is cut at 10 s.
      endUs = std::min(endUs, nowUs + kTailUs);
    }
    errno = 0;
    if (!synth->RenderBlock()) {
      std::fprintf(stderr, "midiplay: cannot write %s: %s\n", wavFile.c_str(),
                   errno != 0 ? std::strerror(errno) : "the write failed");
      result = kExitFailure;
      break;
    }
  }
  if (result == 0) {
    std::printf("Rendered %s into %s (%.2f s)\n", path.c_str(), wavFile.c_str(),
                static_cast<double>(frames) / static_cast<double>(rate));
    // Only a limit can end the loop in success with the piece unfinished; one that merely cuts the
    // ring-out is not reported.
    if (!ended)
      std::printf("midiplay: stopped at the limit of %.2f s before the end of the piece\n",
                  static_cast<double>(limitUs) / 1e6);
  }
  TmrStopTimer();
  synth.reset();
  SetTimerBackendFactory({});
  SetMidiDeviceSystem(nullptr);
  return result;
}
