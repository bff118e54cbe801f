#include "midi/timer/fluid_synth_output.h"

#include <fluidsynth.h>

#include <filesystem>
#include <mutex>

#include "midi/timer/alsa_messages.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

// FluidSynth reports problems on the error stream; the library says what the
// user needs to know once, in its own words.
void QuietFluidLog(int, const char*, void*) {}

void SilenceFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, QuietFluidLog, nullptr);
  });
}

// The output level of 100 percent. FluidSynth's own default (0.2) leaves a
// loud note near -23 dBFS; at this gain a single note at velocity 127 peaks
// near -12 dBFS and a ten-note fortissimo piano chord stays just below full
// scale (the output is 16-bit, so anything above would clip).
constexpr float kFullGain = 0.65f;

}  // namespace

std::string FindGeneralMidiSoundFont() {
  static const char* const kPlaces[] = {
      "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
      "/usr/share/soundfonts/default.sf2",    "/usr/share/soundfonts/FluidR3_GM.sf2",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
  };
  std::error_code error;
  for (const char* place : kPlaces)
    if (std::filesystem::is_regular_file(place, error)) return place;
  return {};
}

struct CFluidSynthOutput::TFluid {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_audio_driver_t* driver = nullptr;
  fluid_file_renderer_t* renderer = nullptr;
  std::mutex mutex;  // messages and rendering may come from different threads

  ~TFluid() {
    if (driver) delete_fluid_audio_driver(driver);
    if (renderer) delete_fluid_file_renderer(renderer);
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

std::unique_ptr<CFluidSynthOutput> CFluidSynthOutput::Create(const TOptions& options) {
  SilenceFluidLog();
  std::unique_ptr<CFluidSynthOutput> output(new CFluidSynthOutput);
  output->m_fluid = std::make_unique<TFluid>();
  TFluid& fluid = *output->m_fluid;
  fluid.settings = new_fluid_settings();
  if (!fluid.settings) return nullptr;
  output->m_sampleRate = options.sampleRate;
  fluid_settings_setnum(fluid.settings, "synth.sample-rate", options.sampleRate);
  fluid_settings_setnum(fluid.settings, "synth.gain", kFullGain);
  // Samples are read when a program first needs them: opening a large sound
  // font stays quick.
  fluid_settings_setint(fluid.settings, "synth.dynamic-sample-loading", 1);
  if (!options.wavFile.empty()) {
    fluid_settings_setstr(fluid.settings, "audio.file.name", options.wavFile.c_str());
    fluid_settings_setstr(fluid.settings, "audio.file.type", "wav");
    fluid_settings_setint(fluid.settings, "audio.period-size", output->m_blockFrames);
    fluid_settings_setstr(fluid.settings, "player.timing-source", "sample");
    fluid_settings_setint(fluid.settings, "synth.lock-memory", 0);
  }
  fluid.synth = new_fluid_synth(fluid.settings);
  if (!fluid.synth) return nullptr;

  const std::string soundFont =
      options.soundFont.empty() ? FindGeneralMidiSoundFont() : options.soundFont;
  output->m_hasSoundFont =
      !soundFont.empty() && fluid_synth_sfload(fluid.synth, soundFont.c_str(), 1) != FLUID_FAILED;
  if (!output->m_hasSoundFont) AddMidiDeviceNotice(nv::LoadResString(IDS_NO_SOUND_FONT));

  if (!options.wavFile.empty()) {
    fluid.renderer = new_fluid_file_renderer(fluid.synth);
    if (!fluid.renderer) return nullptr;
    return output;
  }
  // The desktop's sound server first, then the sound card itself.
  SilenceAlsaMessages();
  for (const char* driver : {"pulseaudio", "pipewire", "alsa"}) {
    fluid_settings_setstr(fluid.settings, "audio.driver", driver);
    fluid.driver = new_fluid_audio_driver(fluid.settings, fluid.synth);
    if (fluid.driver) break;
  }
  output->m_audible = fluid.driver != nullptr;
  if (!output->m_audible) AddMidiDeviceNotice(nv::LoadResString(IDS_NO_AUDIO_OUTPUT));
  return output;
}

CFluidSynthOutput::~CFluidSynthOutput() = default;

void CFluidSynthOutput::Send(const uint8_t* bytes, size_t size) {
  if (size == 0) return;
  std::lock_guard lock(m_fluid->mutex);
  fluid_synth_t* synth = m_fluid->synth;
  const int channel = bytes[0] & 0x0F;
  const int data1 = size > 1 ? bytes[1] : 0;
  const int data2 = size > 2 ? bytes[2] : 0;
  switch (bytes[0] & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth, channel, data1); break;
    case 0x90:
      if (data2 == 0)
        fluid_synth_noteoff(synth, channel, data1);
      else
        fluid_synth_noteon(synth, channel, data1, data2);
      break;
    case 0xA0: fluid_synth_key_pressure(synth, channel, data1, data2); break;
    case 0xB0: fluid_synth_cc(synth, channel, data1, data2); break;
    case 0xC0: fluid_synth_program_change(synth, channel, data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, data1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel, data1 | data2 << 7); break;
    default:
      if (bytes[0] == 0xFF) fluid_synth_system_reset(synth);
      break;
  }
}

void CFluidSynthOutput::SetLevel(int leftPercent, int rightPercent) {
  std::lock_guard lock(m_fluid->mutex);
  const int percent = std::max(leftPercent, rightPercent);
  fluid_synth_set_gain(m_fluid->synth, kFullGain * static_cast<float>(percent) / 100.0f);
}

bool CFluidSynthOutput::RenderBlock() {
  std::lock_guard lock(m_fluid->mutex);
  return m_fluid->renderer && fluid_file_renderer_process_block(m_fluid->renderer) == FLUID_OK;
}

namespace {
class CSharedSynthPort : public IMidiOutputPort {
 public:
  explicit CSharedSynthPort(std::shared_ptr<CFluidSynthOutput> synth) : m_synth(std::move(synth)) {}
  void Send(const uint8_t* bytes, size_t size) override { m_synth->Send(bytes, size); }
  void SetLevel(int left, int right) override { m_synth->SetLevel(left, right); }

 private:
  std::shared_ptr<CFluidSynthOutput> m_synth;
};
}  // namespace

std::unique_ptr<IMidiOutputPort> MakeSharedSynthPort(std::shared_ptr<CFluidSynthOutput> synth) {
  return synth ? std::make_unique<CSharedSynthPort>(std::move(synth)) : nullptr;
}
