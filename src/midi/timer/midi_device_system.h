#pragma once
// The MIDI devices the timer library plays on and listens to. Output port
// index 0 is the built-in synthesizer (shown as the MIDI mapper), index n+1
// is output device n; input devices count from 0. The system set (FluidSynth
// and the ALSA sequencer) and the capture set of the tests both implement
// this, and one of them is current for the whole program.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/words/midi_device_caps.h"

class IMidiOutputPort {
 public:
  virtual ~IMidiOutputPort() = default;
  // One complete MIDI message (status byte first).
  virtual void Send(const uint8_t* bytes, size_t size) = 0;
  // Output level in percent per side (100 = as the music asks).
  virtual void SetLevel(int leftPercent, int rightPercent) = 0;
};

class IMidiInputPort {
 public:
  virtual ~IMidiInputPort() = default;  // closes the device
};

// Called with each complete message of an input device, on whatever thread
// the device delivers on.
using MidiInputCallback = std::function<void(int device, const uint8_t* bytes, size_t size)>;

class IMidiDeviceSystem {
 public:
  virtual ~IMidiDeviceSystem() = default;
  // Names of the output and input devices (the synthesizer not included);
  // they stay the same across runs as long as the device does.
  virtual std::vector<std::string> OutputDeviceNames() = 0;
  virtual std::vector<std::string> InputDeviceNames() = 0;
  // Null when the port or device cannot be opened.
  virtual std::unique_ptr<IMidiOutputPort> OpenOutput(int portIndex) = 0;
  virtual std::unique_ptr<IMidiInputPort> OpenInput(int device, MidiInputCallback callback) = 0;
};

// The current device set: the system's unless one was set. Thread-safe.
std::shared_ptr<IMidiDeviceSystem> GetMidiDeviceSystem();
// Makes a set current (null = back to the system's, made again on next use).
void SetMidiDeviceSystem(std::shared_ptr<IMidiDeviceSystem> devices);

// What the user should know about sound (no audio output, no sequencer, no
// sound font): each notice is written to the error stream once when it first
// happens, and kept here until taken, so that the program can show it.
void AddMidiDeviceNotice(const std::string& text);
std::vector<std::string> TakeMidiDeviceNotices();

// Device enumeration in the shape the program's port tables expect.
uint32_t MidiOutGetNumDevs();
// False (caps untouched) for a device id out of range. The synthesizer has no
// entry here: it is the mapper, whose record the program makes itself.
bool MidiOutGetDevCaps(uint32_t device, TMidiOutCaps& caps);
uint32_t MidiInGetNumDevs();
bool MidiInGetDevCaps(uint32_t device, TMidiInCaps& caps);
