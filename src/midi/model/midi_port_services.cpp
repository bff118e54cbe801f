/*
 * Keeps the installed services pointer, which the channel colour lookup reads afresh on each call.
 */
#include "midi/model/midi_port_services.h"

namespace {
IMidiPortServices* g_services = nullptr;
}  // namespace

IMidiPortServices* IMidiPortServices::Get() {
  return g_services;
}

void IMidiPortServices::Set(IMidiPortServices* services) {
  // Nothing is deleted here, so unset an object before destroying it.
  g_services = services;
}

uint32_t GetMidiChannelColor(int channel) {
  const IMidiPortServices* services = IMidiPortServices::Get();
  return services ? services->GetMidiChannelColor(channel) : 0;
}
