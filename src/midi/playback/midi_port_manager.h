#pragma once
// The application-wide table of MIDI output ports and input devices, the
// selection of those in use, the state of each port's 16 channels, and the
// allocation of channels to the instruments of a MIDI document.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "midi/model/midi_out_port.h"
#include "midi/model/midi_port_services.h"
#include "midi/timer/midi_device_system.h"

class CMidiInstrument;
class CMidiInstrumentList;
class IPropertiesOwner;
namespace nv {
class CProfileStore;
}

// Words 131 and 132 (left and right volume), then 133 with the louder side
// in percent, each at once with mask 0.
void SendPortVolume(const TMidiOutPort& port);

struct TMidiInPort {
  int32_t number = 0;
  TMidiInCaps caps;
};

// The record of the mapper, which has no capabilities of its own.
TMidiOutCaps MakeMidiMapperCaps();
// Output ports: the mapper, then every output device; input devices.
std::vector<TMidiOutPort> EnumerateMidiOutPorts();
std::vector<TMidiInPort> EnumerateMidiInPorts();

class CMidiPortManager : public IMidiPortServices {
 public:
  // The device selection is read from the store (the program's own when
  // null); channel colours come from the application's preferences (0
  // without). Becomes the global instance, and the model's port services,
  // while it lives.
  explicit CMidiPortManager(nv::CProfileStore* store = nullptr,
                            const IPropertiesOwner* appOptions = nullptr);
  ~CMidiPortManager();
  CMidiPortManager(const CMidiPortManager&) = delete;
  CMidiPortManager& operator=(const CMidiPortManager&) = delete;
  static CMidiPortManager* GetInstance();

  const std::vector<TMidiOutPort>& GetOutPorts() const { return m_outPorts; }
  // The table's port of that port index (0 the mapper); null when none.
  TMidiOutPort* FindOutPort(int portIndex);
  const std::vector<TMidiInPort>& GetInPorts() const { return m_inPorts; }
  uint32_t GetOutputMask() const { return m_outputMask; }
  uint32_t GetInputMask() const override { return m_inputMask; }
  // The masks chosen in the device dialog (an empty output mask means the mapper).
  void SetDeviceMasks(uint32_t outputMask, uint32_t inputMask);
  int GetFirstOutputIndex() const override;
  bool IsDrumChannelOfPort(int portIndex, int channel) const override;
  uint32_t GetMidiChannelColor(int channel) const override;

  void SendPortVolumes() const;

  // Channel queries over the selected ports in table order; (port index,
  // channel). False with both outputs 0 when nothing is found.
  bool FindFreeChannel(bool drum, int& port, int& channel) const;
  bool FindChannel(bool drum, int& port, int& channel) const;
  bool FindDrumChannel(int& port, int& channel) const { return FindChannel(true, port, channel); }
  bool FindNextChannel(int port, int channel, bool drum, int& nextPort, int& nextChannel) const;
  void CountChannels(int& melodic, int& drum) const;

  // Registration around playback and previews.
  void AssignSlot(int port, int channel, CMidiInstrument* instrument);
  bool RegisterMidi(IMidiPortDocument& midi);
  void RegisterInstrument(CMidiInstrument& instrument);
  void UnregisterInstrument(CMidiInstrument& instrument);
  void UnregisterMidi(IMidiPortDocument& midi);
  bool IsRegistered(const CMidiInstrument& instrument) const;
  // Whether any instrument of the list is registered (playback holds it).
  bool HoldsAnyOf(const CMidiInstrumentList& list) const override;

  // Channel state of registered instruments; the console hears codes 15 to 18.
  void SetChannelVolume(int value, CMidiInstrument& instrument) override;
  void SetChannelPan(int value, CMidiInstrument& instrument) override;
  void SetChannelTransposition(int value, CMidiInstrument& instrument) override;
  void ApplyProgramChange(int program, CMidiInstrument& instrument,
                          IMidiPortDocument* midi = nullptr) override;
  bool MoveInstrument(CMidiInstrument* instrument, int port, int channel);

  bool AllocateChannels(IMidiPortDocument& midi) override;

  // The instrument settings dialog works on a copy of the ports; on OK the
  // channel slots of every port come back.
  void ApplyChannelSettings(const std::vector<TMidiOutPort>& ports);

  // Runs the instrument settings dialog on a copy of the ports, listing the
  // ports in use (indexes in the table); true on OK.
  using SettingsDialog =
      std::function<bool(std::vector<TMidiOutPort>& ports, const std::vector<int32_t>& listed)>;
  // The user interface installs the dialog; answers the one before.
  static SettingsDialog SetSettingsDialog(SettingsDialog dialog);
  // The dialog on every port, all banks; after OK every port takes the bank
  // list of its copy (only the naming changes: channels assigned meanwhile
  // stay). False when cancelled or without a dialog.
  bool EditInstrumentSettings();

  // Where the console is told of channel changes (code, instrument).
  void SetConsoleNotifier(std::function<void(int code, CMidiInstrument*)> notifier) {
    m_notifyConsole = std::move(notifier);
  }

 private:
  TMidiChannelSlot* Slot(int port, int channel);
  bool FindFirstChannel(bool drum, bool freeOnly, int& port, int& channel) const;
  bool IsUsable(int port) const;
  void ChannelChanged(CMidiInstrument& instrument, int code);

  std::vector<TMidiOutPort> m_outPorts;
  uint32_t m_outputMask = 1;
  std::vector<TMidiInPort> m_inPorts;
  uint32_t m_inputMask = 0;
  std::map<CMidiInstrument*, int> m_useCounts;
  std::multimap<std::pair<int, int>, CMidiInstrument*> m_channelUsers;
  const IPropertiesOwner* m_pAppOptions;
  std::function<void(int, CMidiInstrument*)> m_notifyConsole;
};

// The stored device choice ("Midi Devs", "InpDevNames" / "OutDevNames"): the
// mask of the devices whose names are stored; when none matches, the first
// device (outputs: the mapper), or 0 without devices.
uint32_t LoadMidiInputDeviceSelection(nv::CProfileStore& store);
uint32_t LoadMidiOutputDeviceSelection(nv::CProfileStore& store);
