#pragma once
// The system's devices: the built-in synthesizer as port 0 and the ALSA
// sequencer's ports (through RtMidi) as output and input devices. Device
// names leave out the sequencer's client and port numbers, which change from
// one session to the next, so that a stored choice finds its device again.
#include <memory>
#include <string>

class IMidiDeviceSystem;

std::shared_ptr<IMidiDeviceSystem> CreateSystemMidiDevices();

// "Midi Through:Midi Through Port-0 14:0" -> "Midi Through:Midi Through Port-0".
std::string StableMidiPortName(const std::string& name);
