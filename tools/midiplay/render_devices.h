#pragma once
// What both ways of playing share: the exit statuses, the ring-out after
// the last note, and the device set of rendering into a WAV file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/timer/fluid_synth_output.h"
#include "midi/timer/midi_device_system.h"

namespace midiplay {

// 0 done, 1 nothing played or written, 2 wrong arguments or a file that
// cannot be read.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnreadable = 2;
// After the last record, notes still ring out for this long.
inline constexpr int64_t kTailUs = 500'000;

// The synthesizer that renders into the file, as the only port.
class CRenderDevices : public IMidiDeviceSystem {
 public:
  explicit CRenderDevices(std::shared_ptr<CFluidSynthOutput> synth) : m_synth(std::move(synth)) {}
  std::vector<std::string> OutputDeviceNames() override { return {}; }
  std::vector<std::string> InputDeviceNames() override { return {}; }
  std::unique_ptr<IMidiOutputPort> OpenOutput(int portIndex) override {
    return portIndex == 0 ? MakeSharedSynthPort(m_synth) : nullptr;
  }
  std::unique_ptr<IMidiInputPort> OpenInput(int, MidiInputCallback) override { return nullptr; }

 private:
  std::shared_ptr<CFluidSynthOutput> m_synth;
};

}  // namespace midiplay
