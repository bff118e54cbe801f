#include "midi/model/midi_port_services.h"

namespace {
IMidiPortServices* g_services = nullptr;
}  // namespace

IMidiPortServices* IMidiPortServices::Get() {
  return g_services;
}

void IMidiPortServices::Set(IMidiPortServices* services) {
  g_services = services;
}
