#include "midi/timer/system_midi_devices.h"

#include <rtmidi/RtMidi.h>

#include <mutex>
#include <regex>

#include "midi/timer/alsa_messages.h"
#include "midi/timer/fluid_synth_output.h"
#include "midi/timer/midi_device_system.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace {

constexpr const char* kClientName = "Notevander";

template <typename Port>
std::vector<std::string> PortNames(Port& port) {
  std::vector<std::string> names;
  const unsigned count = port.getPortCount();
  for (unsigned i = 0; i < count; ++i) {
    std::string name = StableMidiPortName(port.getPortName(i));
    // Our own client's ports are not devices to play on or record from.
    if (name.rfind(kClientName, 0) == 0) continue;
    names.push_back(std::move(name));
  }
  return names;
}

// The index RtMidi uses now for the device of that name; -1 when gone.
template <typename Port>
int IndexOfName(Port& port, const std::string& name) {
  const unsigned count = port.getPortCount();
  for (unsigned i = 0; i < count; ++i)
    if (StableMidiPortName(port.getPortName(i)) == name) return static_cast<int>(i);
  return -1;
}

class CSequencerOutput : public IMidiOutputPort {
 public:
  explicit CSequencerOutput(std::unique_ptr<RtMidiOut> out) : m_out(std::move(out)) {}
  void Send(const uint8_t* bytes, size_t size) override {
    try {
      m_out->sendMessage(bytes, size);
    } catch (const RtMidiError&) {
      // A device that went away plays nothing more.
    }
  }
  void SetLevel(int leftPercent, int rightPercent) override {
    // Universal real-time master volume and balance.
    const int loudest = std::max(leftPercent, rightPercent);
    const int volume = std::clamp(loudest * 16383 / 100, 0, 16383);
    const int balance =
        loudest > 0 ? std::clamp(8192 + (rightPercent - leftPercent) * 8191 / loudest, 0, 16383)
                    : 8192;
    const uint8_t master[] = {0xF0,
                              0x7F,
                              0x7F,
                              0x04,
                              0x01,
                              static_cast<uint8_t>(volume & 0x7F),
                              static_cast<uint8_t>(volume >> 7),
                              0xF7};
    const uint8_t pan[] = {0xF0,
                           0x7F,
                           0x7F,
                           0x04,
                           0x02,
                           static_cast<uint8_t>(balance & 0x7F),
                           static_cast<uint8_t>(balance >> 7),
                           0xF7};
    Send(master, sizeof master);
    Send(pan, sizeof pan);
  }

 private:
  std::unique_ptr<RtMidiOut> m_out;
};

class CSequencerInput : public IMidiInputPort {
 public:
  CSequencerInput(std::unique_ptr<RtMidiIn> in, int device, MidiInputCallback callback)
      : m_in(std::move(in)), m_device(device), m_callback(std::move(callback)) {
    m_in->setCallback(&CSequencerInput::Deliver, this);
  }
  ~CSequencerInput() override {
    try {
      m_in->cancelCallback();
      m_in->closePort();
    } catch (const RtMidiError&) {
    }
  }

 private:
  static void Deliver(double, std::vector<unsigned char>* message, void* self) {
    auto* input = static_cast<CSequencerInput*>(self);
    if (message && !message->empty())
      input->m_callback(input->m_device, message->data(), message->size());
  }
  std::unique_ptr<RtMidiIn> m_in;
  const int m_device;
  MidiInputCallback m_callback;
};

class CSystemMidiDevices : public IMidiDeviceSystem {
 public:
  std::vector<std::string> OutputDeviceNames() override {
    std::lock_guard lock(m_mutex);
    if (!Sequencer()) return {};
    try {
      return PortNames(*m_outLister);
    } catch (const RtMidiError&) {
      return {};
    }
  }

  std::vector<std::string> InputDeviceNames() override {
    std::lock_guard lock(m_mutex);
    if (!Sequencer()) return {};
    try {
      return PortNames(*m_inLister);
    } catch (const RtMidiError&) {
      return {};
    }
  }

  std::unique_ptr<IMidiOutputPort> OpenOutput(int portIndex) override {
    std::lock_guard lock(m_mutex);
    if (portIndex == 0) {
      // Port 0 is one synthesizer shared by every opening of it.
      if (!m_synth) m_synth = CFluidSynthOutput::Create({});
      return MakeSharedSynthPort(m_synth);
    }
    if (portIndex < 0 || !Sequencer()) return nullptr;
    try {
      const auto names = PortNames(*m_outLister);
      if (portIndex - 1 >= static_cast<int>(names.size())) return nullptr;
      auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
      const int index = IndexOfName(*out, names[portIndex - 1]);
      if (index < 0) return nullptr;
      out->openPort(static_cast<unsigned>(index), std::string(kClientName) + " out");
      return std::make_unique<CSequencerOutput>(std::move(out));
    } catch (const RtMidiError&) {
      return nullptr;
    }
  }

  std::unique_ptr<IMidiInputPort> OpenInput(int device, MidiInputCallback callback) override {
    std::lock_guard lock(m_mutex);
    if (device < 0 || !Sequencer()) return nullptr;
    try {
      const auto names = PortNames(*m_inLister);
      if (device >= static_cast<int>(names.size())) return nullptr;
      auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
      const int index = IndexOfName(*in, names[device]);
      if (index < 0) return nullptr;
      // System exclusive and active sensing are of no use here; clock
      // messages are, for an external timer.
      in->ignoreTypes(true, false, true);
      in->openPort(static_cast<unsigned>(index), std::string(kClientName) + " in");
      return std::make_unique<CSequencerInput>(std::move(in), device, std::move(callback));
    } catch (const RtMidiError&) {
      return nullptr;
    }
  }

 private:
  // The sequencer clients that list the ports; false (said once) without
  // a sequencer.
  bool Sequencer() {
    if (m_outLister && m_inLister) return true;
    if (m_noSequencer) return false;
    SilenceAlsaMessages();
    try {
      m_outLister = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
      m_inLister = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
      return true;
    } catch (const RtMidiError&) {
      m_outLister.reset();
      m_inLister.reset();
      m_noSequencer = true;
      AddMidiDeviceNotice(nv::LoadResString(IDS_NO_MIDI_SEQUENCER));
      return false;
    }
  }

  std::mutex m_mutex;
  std::shared_ptr<CFluidSynthOutput> m_synth;
  std::unique_ptr<RtMidiOut> m_outLister;
  std::unique_ptr<RtMidiIn> m_inLister;
  bool m_noSequencer = false;
};

}  // namespace

std::string StableMidiPortName(const std::string& name) {
  static const std::regex kNumbers(R"(\s+\d+:\d+$)");
  return std::regex_replace(name, kNumbers, "");
}

std::shared_ptr<IMidiDeviceSystem> CreateSystemMidiDevices() {
  return std::make_shared<CSystemMidiDevices>();
}
