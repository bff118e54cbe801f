#include "midi/timer/midi_device_system.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "midi/timer/system_midi_devices.h"

namespace {

std::mutex g_devicesMutex;
std::shared_ptr<IMidiDeviceSystem> g_devices;

std::mutex g_noticeMutex;
std::set<std::string> g_noticesSeen;
std::vector<std::string> g_noticesWaiting;

}  // namespace

std::shared_ptr<IMidiDeviceSystem> GetMidiDeviceSystem() {
  std::lock_guard lock(g_devicesMutex);
  if (!g_devices) g_devices = CreateSystemMidiDevices();
  return g_devices;
}

void SetMidiDeviceSystem(std::shared_ptr<IMidiDeviceSystem> devices) {
  std::lock_guard lock(g_devicesMutex);
  g_devices = std::move(devices);
}

void AddMidiDeviceNotice(const std::string& text) {
  std::lock_guard lock(g_noticeMutex);
  if (!g_noticesSeen.insert(text).second) return;
  std::fprintf(stderr, "%s\n", text.c_str());
  g_noticesWaiting.push_back(text);
}

std::vector<std::string> TakeMidiDeviceNotices() {
  std::lock_guard lock(g_noticeMutex);
  return std::exchange(g_noticesWaiting, {});
}

uint32_t MidiOutGetNumDevs() {
  return static_cast<uint32_t>(GetMidiDeviceSystem()->OutputDeviceNames().size());
}

bool MidiOutGetDevCaps(uint32_t device, TMidiOutCaps& caps) {
  const auto names = GetMidiDeviceSystem()->OutputDeviceNames();
  if (device >= names.size()) return false;
  caps = TMidiOutCaps{};
  caps.name = names[device];
  caps.wTechnology = kMidiTechnologyPort;
  caps.wChannelMask = 0xFFFF;
  return true;
}

uint32_t MidiInGetNumDevs() {
  return static_cast<uint32_t>(GetMidiDeviceSystem()->InputDeviceNames().size());
}

bool MidiInGetDevCaps(uint32_t device, TMidiInCaps& caps) {
  const auto names = GetMidiDeviceSystem()->InputDeviceNames();
  if (device >= names.size()) return false;
  caps = TMidiInCaps{};
  caps.name = names[device];
  return true;
}
