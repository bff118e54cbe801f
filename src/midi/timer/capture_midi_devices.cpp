/*
 * Plays the part of MIDI devices in memory. Bytes sent to an output are kept per port with the
 * clock's time, and Inject acts as an input device by calling the callback registered for it.
 * Ports hold a reference to the devices object, so that object must outlive the ports it opened.
 * One mutex guards the messages, the levels and the open inputs.
 */
#include "midi/timer/capture_midi_devices.h"

#include "midi/timer/timer_clock.h"

class CCaptureMidiDevices::COutput : public IMidiOutputPort {
 public:
  COutput(CCaptureMidiDevices& owner, int port) : m_owner(owner), m_port(port) {}
  void Send(const uint8_t* bytes, size_t size) override {
    // Read before the lock is taken, so that waiting for the lock is not counted in the time.
    const int64_t now = m_owner.m_clock.NowUs();
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.m_captured[m_port].push_back({now, std::vector<uint8_t>(bytes, bytes + size)});
  }
  void SetLevel(int leftPercent, int rightPercent) override {
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.m_levels[m_port] = {leftPercent, rightPercent};
  }

 private:
  CCaptureMidiDevices& m_owner;
  const int m_port;
};

class CCaptureMidiDevices::CInput : public IMidiInputPort {
 public:
  CInput(CCaptureMidiDevices& owner, int device) : m_owner(owner), m_device(device) {}
  // Closing the port takes its callback away, so Inject then answers false for the device.
  ~CInput() override {
    std::lock_guard lock(m_owner.m_mutex);
    m_owner.m_openInputs.erase(m_device);
  }

 private:
  CCaptureMidiDevices& m_owner;
  const int m_device;
};

CCaptureMidiDevices::CCaptureMidiDevices(const ITimerClock& clock,
                                         std::vector<std::string> outputNames,
                                         std::vector<std::string> inputNames)
    : m_clock(clock), m_outputNames(std::move(outputNames)), m_inputNames(std::move(inputNames)) {}

std::vector<std::string> CCaptureMidiDevices::OutputDeviceNames() {
  return m_outputNames;
}

std::vector<std::string> CCaptureMidiDevices::InputDeviceNames() {
  return m_inputNames;
}

std::unique_ptr<IMidiOutputPort> CCaptureMidiDevices::OpenOutput(int portIndex) {
  // The upper limit is included: with two names, ports 0, 1 and 2 open, while OpenInput takes 0
  // and 1.
  if (portIndex < 0 || portIndex > static_cast<int>(m_outputNames.size())) return nullptr;
  return std::make_unique<COutput>(*this, portIndex);
}

std::unique_ptr<IMidiInputPort> CCaptureMidiDevices::OpenInput(int device,
                                                               MidiInputCallback callback) {
  if (device < 0 || device >= static_cast<int>(m_inputNames.size())) return nullptr;
  std::lock_guard lock(m_mutex);
  m_openInputs[device] = std::move(callback);
  return std::make_unique<CInput>(*this, device);
}

std::vector<TCapturedMessage> CCaptureMidiDevices::Captured(int portIndex) const {
  std::lock_guard lock(m_mutex);
  auto it = m_captured.find(portIndex);
  return it == m_captured.end() ? std::vector<TCapturedMessage>{} : it->second;
}

void CCaptureMidiDevices::ClearCaptured() {
  std::lock_guard lock(m_mutex);
  m_captured.clear();
}

// A port whose level was never set gives -1, -1. ClearCaptured leaves the levels alone.
std::pair<int, int> CCaptureMidiDevices::Level(int portIndex) const {
  std::lock_guard lock(m_mutex);
  auto it = m_levels.find(portIndex);
  return it == m_levels.end() ? std::pair{-1, -1} : it->second;
}

bool CCaptureMidiDevices::Inject(int device, std::vector<uint8_t> bytes) {
  MidiInputCallback callback;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_openInputs.find(device);
    if (it == m_openInputs.end()) return false;
    // Copied so that the call below runs without the lock: a callback that sends to one of these
    // outputs needs the same lock.
    callback = it->second;
  }
  callback(device, bytes.data(), bytes.size());
  return true;
}

bool CCaptureMidiDevices::IsInputOpen(int device) const {
  std::lock_guard lock(m_mutex);
  return m_openInputs.count(device) != 0;
}
