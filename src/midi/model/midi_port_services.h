#pragma once
// What the MIDI model asks of the program's output ports: the channels its
// instruments take, the channel state while they play, and the port settings
// a new instrument starts with. The port manager of the playback side
// answers while it lives. Without one (a tool that reads, converts or writes
// files) the model takes its defaults; such a program then links nothing of
// the playback side, the timer library or the sound libraries under it.
#include <cstdint>

class CMidiInstrument;
class CMidiInstrumentList;

// What the port manager needs of a MIDI document.
class IMidiPortDocument {
 public:
  virtual ~IMidiPortDocument() = default;
  virtual CMidiInstrumentList* GetPortInstrumentList() = 0;
  // Brings the list's use counters up to date; its answer is passed on.
  virtual bool UpdateInstrumentList() = 0;
  virtual bool HasScore() const = 0;
  // The normal-staff index of the staff the instrument plays, -1 for none.
  virtual int GetNormalStaffIndex(const CMidiInstrument& instrument) const = 0;
};

class IMidiPortServices {
 public:
  virtual ~IMidiPortServices() = default;
  // The services in effect: null while no port manager lives.
  static IMidiPortServices* Get();
  static void Set(IMidiPortServices* services);

  // The table index of the first output port in use, -1 for none.
  virtual int GetFirstOutputIndex() const = 0;
  // The input devices in use, one bit per device; 0 when nothing can be
  // recorded from.
  virtual uint32_t GetInputMask() const = 0;
  // Whether that port of the table plays drums on the channel; a port
  // outside the table plays them on channel index 9 only.
  virtual bool IsDrumChannelOfPort(int portIndex, int channel) const = 0;
  // The colour the preferences give the channel; 0 without them.
  virtual uint32_t GetMidiChannelColor(int channel) const = 0;
  // Whether any instrument of the list is registered (playback holds it).
  virtual bool HoldsAnyOf(const CMidiInstrumentList& list) const = 0;
  virtual bool AllocateChannels(IMidiPortDocument& midi) = 0;
  // Channel state of registered instruments.
  virtual void SetChannelVolume(int value, CMidiInstrument& instrument) = 0;
  virtual void SetChannelPan(int value, CMidiInstrument& instrument) = 0;
  virtual void SetChannelTransposition(int value, CMidiInstrument& instrument) = 0;
  virtual void ApplyProgramChange(int program, CMidiInstrument& instrument,
                                  IMidiPortDocument* midi = nullptr) = 0;
};

// The colour the preferences give the channel, from the services in effect;
// 0 while no port manager lives.
uint32_t GetMidiChannelColor(int channel);
