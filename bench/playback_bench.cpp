// Playback of a large score: 2,000 bars of two staves (quarter chords over
// eighths) made into the MIDI model, played by the player through the timer
// library on the virtual clock into capturing ports. Prints the time of a
// seek to bar 1,900 while playing (stop, reset, restart and the first fill;
// target 20 ms) and the time of feeding and playing the whole score on the
// virtual clock (target 1 s). Run it on one core, e.g. taskset -c 0.
//   playback_bench [bars]
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "history/operation_manager.h"
#include "midi/conversion/score_to_midi.h"
#include "midi/model/midi.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_player.h"
#include "midi/model/midi_system.h"
#include "midi/playback/midi_playback.h"
#include "midi/playback/midi_score_player.h"
#include "midi/playback/timer_binding.h"
#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/timer_clock.h"
#include "model/score.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/test_document.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void FillBar(COperationManager& manager, CSystem& bar, int index) {
  const int32_t step = index % 7;
  for (int beat = 0; beat < 4; ++beat)
    nv::test::AddChord(manager, *bar.GetMeasure(0), 0x1000 + beat * 0x1c00, 0, 4,
                       {{step}, {step + 2}, {step + 4}});
  for (int eighth = 0; eighth < 8; ++eighth)
    nv::test::AddChord(manager, *bar.GetMeasure(1), 0x1000 + eighth * 0xe00, 0, 5,
                       {{step - 7 + eighth % 3}});
}

}  // namespace

int main(int argc, char** argv) {
  const int bars = argc > 1 ? std::max(2000, std::atoi(argv[1])) : 2000;
  QCoreApplication app(argc, argv);
  nv::test::CTestDocument document;
  document.SetScore(std::make_unique<CScore>());
  CScore& score = *document.GetScore();
  CPart* part = nv::test::AddPart(score, 2, bars);
  COperationManager manager(&document, nullptr, &document.GetIdCounter());
  for (int i = 0; i < bars; ++i) {
    CSystem& bar = *part->GetSystemManager()->GetSystem(i);
    FillBar(manager, bar, i);
    bar.RecomputeTiming();
  }
  CMidi midi;
  midi.AttachDocument(&document);
  midi.EnableMidiGeneration();
  if (!BuildMidiFromScore(score, midi)) {
    std::fprintf(stderr, "playback_bench: the MIDI model was not built\n");
    return 1;
  }

  auto clock = std::make_shared<CVirtualClock>();
  auto devices = std::make_shared<CCaptureMidiDevices>(*clock);
  SetTimerBackendFactory([&] { return TTimerBackend{clock, devices}; });
  {
    CMidiPlayback playback;
    if (!LoadTimerLibrary(playback.GetMessageSink())) return 1;
    CMidiPlayer::InstallFactory();
    auto& player = *static_cast<CMidiPlayer*>(midi.GetPlayer(false));
    midi.Play();
    clock->AdvanceBy(100'000);
    QCoreApplication::processEvents();
    const int32_t target = midi.GetPart(0)->GetSystem(1900)->GetStart();
    const auto seekStart = Clock::now();
    player.SetPosition(target);
    const double seekMs = Ms(Clock::now() - seekStart);
    std::printf("seek to bar 1900 while playing: %.2f ms (target 20 ms)%s\n", seekMs,
                playback.IsPlaying() ? "" : " - not playing after it");
    midi.Stop();

    devices->ClearCaptured();
    const auto feedStart = Clock::now();
    midi.Play();
    while (playback.IsPlaying()) {
      clock->AdvanceBy(20'000);
      QCoreApplication::processEvents();
    }
    const double feedMs = Ms(Clock::now() - feedStart);
    std::printf(
        "whole score fed and played on the virtual clock: %.0f ms (target 1000 ms), "
        "%zu words\n",
        feedMs, devices->Captured(0).size());
    midi.ReleasePlayer();
  }
  FreeTimerLibrary();
  SetTimerBackendFactory({});
  SetMidiPlayerFactory({});
  midi.RemoveAllParts();
  return 0;
}
