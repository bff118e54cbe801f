#pragma once
// The deterministic device set: every output port records what it is sent,
// with the clock's time, and input devices play what a test injects. With a
// virtual clock every timing rule of the library can be checked without a
// sound device.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "midi/timer/midi_device_system.h"

class ITimerClock;

struct TCapturedMessage {
  int64_t us;
  std::vector<uint8_t> bytes;
  bool operator==(const TCapturedMessage&) const = default;
};

class CCaptureMidiDevices : public IMidiDeviceSystem {
 public:
  // The clock gives the time of each captured message; output port 0 (the
  // synthesizer) always exists besides the named devices.
  CCaptureMidiDevices(const ITimerClock& clock, std::vector<std::string> outputNames = {},
                      std::vector<std::string> inputNames = {});

  std::vector<std::string> OutputDeviceNames() override;
  std::vector<std::string> InputDeviceNames() override;
  std::unique_ptr<IMidiOutputPort> OpenOutput(int portIndex) override;
  std::unique_ptr<IMidiInputPort> OpenInput(int device, MidiInputCallback callback) override;

  // What port `portIndex` was sent, in order.
  std::vector<TCapturedMessage> Captured(int portIndex) const;
  void ClearCaptured();
  // The last level a port was given (left, right percent); {-1, -1} before any.
  std::pair<int, int> Level(int portIndex) const;
  // Plays a message on an open input device; false when it is not open.
  bool Inject(int device, std::vector<uint8_t> bytes);
  bool IsInputOpen(int device) const;

 private:
  class COutput;
  class CInput;
  friend class COutput;
  friend class CInput;

  const ITimerClock& m_clock;
  const std::vector<std::string> m_outputNames;
  const std::vector<std::string> m_inputNames;
  mutable std::mutex m_mutex;
  std::map<int, std::vector<TCapturedMessage>> m_captured;
  std::map<int, std::pair<int, int>> m_levels;
  std::map<int, MidiInputCallback> m_openInputs;
};
