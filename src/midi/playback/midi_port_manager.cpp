/*
 * Holds the MIDI ports with their sixteen channel slots, selects the ones in use by stored device
 * names, and shares their channels among instruments. Registering an instrument copies its
 * program, volume, pan and transposition into a slot, sends its setup and counts its users; later
 * changes go into the slot first and are then read back by each instrument on that channel. A slot
 * is free again when its last user unregisters. AllocateChannels is a separate step that plans
 * places for a whole document, one channel per instrument while they suffice and shared ones
 * otherwise.
 */
#include "midi/playback/midi_port_manager.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "midi/model/midi_hints.h"
#include "midi/model/midi_instrument.h"
#include "midi/playback/midi_instrument_words.h"
#include "midi/playback/timer_binding.h"
#include "midi/words/midi_channels.h"
#include "midi/words/timer_words.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"

namespace {

constexpr int kChannels = 16;
constexpr const char* kDeviceSection = "Midi Devs";
constexpr const char* kInputNamesEntry = "InpDevNames";
constexpr const char* kOutputNamesEntry = "OutDevNames";

// Update codes the console hears.
constexpr int kCodeChannelVolume = nv::midi_update::kChannelVolume;
constexpr int kCodeChannelPan = nv::midi_update::kChannelPan;
// Transposition changes are reported under the code called kChannelFlag, program changes below
// under kInstrumentSettings.
constexpr int kCodeChannelTransposition = nv::midi_update::kChannelFlag;
constexpr int kCodeChannelProgram = nv::midi_update::kInstrumentSettings;

// Splits at line feeds and drops empty pieces: "A", an empty line and "B" give two names. A
// missing final line feed is fine, because the search result is capped at the text's length.
std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Bits of the devices whose names are stored (the first device of a name
// only); the first device when no name matches; 0 without devices.
template <typename Port>
uint32_t MaskOfStoredNames(const std::vector<Port>& ports, const std::string& stored) {
  uint32_t mask = 0;
  for (const std::string& name : SplitNames(stored)) {
    for (const Port& port : ports) {
      if (port.caps.name == name) {
        mask |= PortMaskBit(port.number);
        break;
      }
    }
  }
  // For outputs the first entry is the mapper, so unknown names select it; for inputs it is the
  // first real device.
  if (mask == 0 && !ports.empty()) mask = PortMaskBit(ports.front().number);
  return mask;
}

}  // namespace

// ------------------------------------------------------------ ports

void SendPortVolume(const TMidiOutPort& port) {
  const int index = port.GetPortIndex();
  TmrMidiMessage(
      PackEventWord(timer_code::kPortVolumeLeft, index, static_cast<uint32_t>(port.volumeLeft)), 0);
  TmrMidiMessage(
      PackEventWord(timer_code::kPortVolumeRight, index, static_cast<uint32_t>(port.volumeRight)),
      0);
  // The louder side gives the level in percent: 32768 left and 16384 right yield 32768 * 100 /
  // 65535 = 50. The 64-bit type keeps the product from overflowing.
  const int64_t loudest = std::max(port.volumeLeft, port.volumeRight);
  TmrMidiMessage(
      PackEventWord(timer_code::kPortLevel, index, static_cast<uint32_t>(loudest * 100 / 65535)),
      0);
}

TMidiOutCaps MakeMidiMapperCaps() {
  TMidiOutCaps caps;
  caps.name = "MIDI Mapper";
  caps.wTechnology = kMidiTechnologyMapper;
  caps.wVoices = 16;
  caps.wNotes = 1;
  // One bit per channel, all sixteen set.
  caps.wChannelMask = 0xFFFF;
  caps.dwSupport = 2;
  return caps;
}

std::vector<TMidiOutPort> EnumerateMidiOutPorts() {
  // The mapper takes position 0 with number -1, so device n stands at position n + 1. Other code
  // here indexes the list by position, not by device number.
  std::vector<TMidiOutPort> ports(1);
  ports[0].number = -1;
  ports[0].caps = MakeMidiMapperCaps();
  const uint32_t count = MidiOutGetNumDevs();
  for (uint32_t device = 0; device < count; ++device) {
    TMidiOutPort port;
    port.number = static_cast<int32_t>(device);
    // A device that does not answer keeps its place with blank capabilities; skipping it would
    // shift the position of every later port.
    if (!MidiOutGetDevCaps(device, port.caps)) port.caps = TMidiOutCaps{};
    ports.push_back(std::move(port));
  }
  return ports;
}

// Inputs have no mapper entry, so here position and device number agree.
std::vector<TMidiInPort> EnumerateMidiInPorts() {
  std::vector<TMidiInPort> ports;
  const uint32_t count = MidiInGetNumDevs();
  for (uint32_t device = 0; device < count; ++device) {
    TMidiInPort port;
    port.number = static_cast<int32_t>(device);
    if (!MidiInGetDevCaps(device, port.caps)) port.caps = TMidiInCaps{};
    ports.push_back(std::move(port));
  }
  return ports;
}

uint32_t LoadMidiInputDeviceSelection(nv::CProfileStore& store) {
  return MaskOfStoredNames(EnumerateMidiInPorts(),
                           store.GetProfileString(kDeviceSection, kInputNamesEntry, ""));
}

uint32_t LoadMidiOutputDeviceSelection(nv::CProfileStore& store) {
  return MaskOfStoredNames(EnumerateMidiOutPorts(),
                           store.GetProfileString(kDeviceSection, kOutputNamesEntry, ""));
}

// ------------------------------------------------------------ manager

CMidiPortManager::CMidiPortManager(nv::CProfileStore* store, const IPropertiesOwner* appOptions)
    : m_outPorts(EnumerateMidiOutPorts()),
      m_inPorts(EnumerateMidiInPorts()),
      m_pAppOptions(appOptions) {
  // A null store means the application's own profile.
  nv::CProfileStore& profile = store ? *store : nv::CProfileStore::Application();
  m_outputMask = LoadMidiOutputDeviceSelection(profile);
  m_inputMask = LoadMidiInputDeviceSelection(profile);
  // The output mask is kept non-zero here and in SetDeviceMasks; 1 selects the port at position 0,
  // the mapper.
  if (m_outputMask == 0) m_outputMask = 1;
  IMidiPortServices::Set(this);
}

CMidiPortManager::~CMidiPortManager() {
  // Another service may have taken over since; it is left in place.
  if (IMidiPortServices::Get() == this) IMidiPortServices::Set(nullptr);
}

CMidiPortManager* CMidiPortManager::GetInstance() {
  // Null both when no service is set and when the current one is of another class.
  return dynamic_cast<CMidiPortManager*>(IMidiPortServices::Get());
}

void CMidiPortManager::SetDeviceMasks(uint32_t outputMask, uint32_t inputMask) {
  m_outputMask = outputMask ? outputMask : 1;
  // Unlike the output mask this may be 0, which means no input at all.
  m_inputMask = inputMask;
}

// Bit positions in the mask equal positions in the output list: mask 6 (bits 1 and 2) answers 1.
int CMidiPortManager::GetFirstOutputIndex() const {
  for (int bit = 0; bit < 32; ++bit)
    if (m_outputMask & (uint32_t{1} << bit)) return bit;
  return -1;
}

bool CMidiPortManager::IsDrumChannelOfPort(int portIndex, int channel) const {
  // For a port outside the list the standard drum channel decides.
  if (portIndex < 0 || portIndex >= static_cast<int>(m_outPorts.size()))
    return channel == kDrumChannel;
  return m_outPorts[portIndex].IsDrumChannel(channel);
}

uint32_t CMidiPortManager::GetMidiChannelColor(int channel) const {
  if (!m_pAppOptions) return 0;
  // The double remainder maps any channel, negative ones included, into 0 to 15: -1 gives 15 and
  // 17 gives 1.
  return m_pAppOptions->GetPrefDword(nv::opt::kChannelColourFirst + ((channel % 16) + 16) % 16);
}

void CMidiPortManager::SendPortVolumes() const {
  for (const TMidiOutPort& port : m_outPorts)
    if (port.IsInMask(m_outputMask)) SendPortVolume(port);
}

// The port is a position in m_outPorts; it must exist and be selected by the output mask.
bool CMidiPortManager::IsUsable(int port) const {
  return port >= 0 && port < static_cast<int>(m_outPorts.size()) &&
         m_outPorts[port].IsInMask(m_outputMask);
}

// Null for any place outside the list or the sixteen channels, which callers must check.
TMidiChannelSlot* CMidiPortManager::Slot(int port, int channel) {
  if (port < 0 || port >= static_cast<int>(m_outPorts.size()) || channel < 0 ||
      channel >= kChannels)
    return nullptr;
  return &m_outPorts[port].channels[channel];
}

// ------------------------------------------------------------ queries

bool CMidiPortManager::FindFirstChannel(bool drum, bool freeOnly, int& port, int& channel) const {
  // Both outputs are zeroed first, so a failed search leaves port 0, channel 0; RegisterInstrument
  // uses that as its fallback.
  port = channel = 0;
  for (int p = 0; p < static_cast<int>(m_outPorts.size()); ++p) {
    if (!IsUsable(p)) continue;
    for (int c = 0; c < kChannels; ++c) {
      if (m_outPorts[p].IsDrumChannel(c) != drum) continue;
      // Program 255 marks a slot nobody uses.
      if (freeOnly && m_outPorts[p].channels[c].program != 255) continue;
      port = p;
      channel = c;
      return true;
    }
  }
  return false;
}

bool CMidiPortManager::FindFreeChannel(bool drum, int& port, int& channel) const {
  return FindFirstChannel(drum, true, port, channel);
}

bool CMidiPortManager::FindChannel(bool drum, int& port, int& channel) const {
  return FindFirstChannel(drum, false, port, channel);
}

bool CMidiPortManager::FindNextChannel(int port, int channel, bool drum, int& nextPort,
                                       int& nextChannel) const {
  nextPort = nextChannel = 0;
  // Continues right after the given place and begins at channel 0 on later ports: after channel 15
  // of port 1 the search goes on at port 2. The start is passed by value, so callers may use the
  // same variables for start and result.
  for (int p = std::max(port, 0); p < static_cast<int>(m_outPorts.size()); ++p) {
    if (!IsUsable(p)) continue;
    for (int c = p == port ? channel + 1 : 0; c < kChannels; ++c) {
      if (m_outPorts[p].IsDrumChannel(c) == drum) {
        nextPort = p;
        nextChannel = c;
        return true;
      }
    }
  }
  return false;
}

void CMidiPortManager::CountChannels(int& melodic, int& drum) const {
  melodic = drum = 0;
  for (int p = 0; p < static_cast<int>(m_outPorts.size()); ++p) {
    if (!IsUsable(p)) continue;
    for (int c = 0; c < kChannels; ++c) (m_outPorts[p].IsDrumChannel(c) ? drum : melodic)++;
  }
}

// ------------------------------------------------------------ registration

void CMidiPortManager::AssignSlot(int port, int channel, CMidiInstrument* instrument) {
  // Ties an instrument to a place: the instrument learns its port and channel, the slot takes over
  // its state, and the setup is sent. A null instrument only frees the slot; a place out of range
  // changes nothing and leaves the instrument unregistered.
  TMidiChannelSlot* slot = Slot(port, channel);
  if (!slot) return;
  if (!instrument) {
    slot->program = 255;
    return;
  }
  instrument->SetPort(port);
  instrument->SetChannel(static_cast<uint8_t>(channel));
  slot->program = instrument->GetCurrentProgram();
  // The slot holds a signed byte, so 200 is stored as 127 instead of wrapping round.
  slot->transposition = static_cast<int8_t>(std::clamp(instrument->GetTransposition(), -128, 127));
  slot->volume = instrument->GetVolume();
  slot->pan = instrument->GetPan();
  SendInstrumentSetup(*instrument, m_outputMask);
  // Sets the count rather than raising it, so callers come here only with instruments that are not
  // registered yet. The user map allows several instruments on one place.
  m_useCounts[instrument] = 1;
  m_channelUsers.insert({{port, channel}, instrument});
}

bool CMidiPortManager::RegisterMidi(IMidiPortDocument& midi) {
  // The list is brought up to date before it is read; the answer tells whether that changed it,
  // not whether anything was registered.
  const bool updated = midi.UpdateInstrumentList();
  if (CMidiInstrumentList* list = midi.GetPortInstrumentList()) {
    for (const auto& instrument : list->GetInstruments())
      if (instrument->GetUseCount() != 0 && !IsRegistered(*instrument))
        AssignSlot(instrument->GetPort(), instrument->GetChannel(), instrument.get());
  }
  return updated;
}

// Counted: a repeated call only raises the count and leaves the channel alone. A locked instrument
// keeps its own place; others get the first free channel of their kind.
void CMidiPortManager::RegisterInstrument(CMidiInstrument& instrument) {
  auto it = m_useCounts.find(&instrument);
  if (it != m_useCounts.end()) {
    ++it->second;
    return;
  }
  if (instrument.IsLocked()) {
    AssignSlot(instrument.GetPort(), instrument.GetChannel(), &instrument);
    return;
  }
  int port = 0;
  int channel = 0;
  // The result is not checked: with no free channel left, port and channel are 0 and the
  // instrument shares that place.
  FindFreeChannel(instrument.IsDrum(), port, channel);
  AssignSlot(port, channel, &instrument);
}

void CMidiPortManager::UnregisterInstrument(CMidiInstrument& instrument) {
  auto it = m_useCounts.find(&instrument);
  // Each call takes back one registration: a count of 2 drops to 1 and the instrument stays. The
  // count is lowered only if the entry exists, since the first test ends the condition.
  if (it == m_useCounts.end() || --it->second > 0) return;
  m_useCounts.erase(it);
  bool othersLeft = false;
  std::pair<int, int> place{-1, -1};
  // The instrument's place is taken from the user map, not from its own port and channel, and
  // remembered for the slot check below.
  for (auto user = m_channelUsers.begin(); user != m_channelUsers.end();) {
    if (user->second == &instrument) {
      place = user->first;
      user = m_channelUsers.erase(user);
    } else {
      ++user;
    }
  }
  if (place.first < 0) return;
  othersLeft = m_channelUsers.count(place) != 0;
  // The slot is freed only when no other instrument still plays through the same place.
  if (!othersLeft)
    if (TMidiChannelSlot* slot = Slot(place.first, place.second)) slot->program = 255;
}

void CMidiPortManager::UnregisterMidi(IMidiPortDocument& midi) {
  // Lowers each instrument by one count, so one that a sounding preview also holds stays
  // registered.
  if (CMidiInstrumentList* list = midi.GetPortInstrumentList())
    for (const auto& instrument : list->GetInstruments()) UnregisterInstrument(*instrument);
}

bool CMidiPortManager::IsRegistered(const CMidiInstrument& instrument) const {
  // The map's keys are non-const pointers; the cast serves the lookup and nothing is modified.
  return m_useCounts.count(const_cast<CMidiInstrument*>(&instrument)) != 0;
}

bool CMidiPortManager::HoldsAnyOf(const CMidiInstrumentList& list) const {
  for (const auto& instrument : list.GetInstruments())
    if (IsRegistered(*instrument)) return true;
  return false;
}

// ------------------------------------------------------------ channel state

void CMidiPortManager::ChannelChanged(CMidiInstrument& instrument, int code) {
  // Callers write the new value into the slot before coming here. Every instrument registered on
  // that place then reads the whole slot, so those sharing a channel stay in step, and the console
  // is told once.
  const TMidiChannelSlot* slot = Slot(instrument.GetPort(), instrument.GetChannel());
  if (slot) {
    const auto range = m_channelUsers.equal_range({instrument.GetPort(), instrument.GetChannel()});
    for (auto it = range.first; it != range.second; ++it)
      it->second->ReadFromChannelSlot(slot->program, slot->pan, slot->volume, slot->transposition);
  }
  if (m_notifyConsole) m_notifyConsole(code, &instrument);
}

void CMidiPortManager::SetChannelVolume(int value, CMidiInstrument& instrument) {
  // An unregistered instrument is ignored: the slot at its port and channel may belong to another
  // one.
  if (!IsRegistered(instrument)) return;
  if (TMidiChannelSlot* slot = Slot(instrument.GetPort(), instrument.GetChannel())) {
    slot->volume = value;
    ChannelChanged(instrument, kCodeChannelVolume);
  }
}

void CMidiPortManager::SetChannelPan(int value, CMidiInstrument& instrument) {
  if (!IsRegistered(instrument)) return;
  if (TMidiChannelSlot* slot = Slot(instrument.GetPort(), instrument.GetChannel())) {
    slot->pan = value;
    ChannelChanged(instrument, kCodeChannelPan);
  }
}

void CMidiPortManager::SetChannelTransposition(int value, CMidiInstrument& instrument) {
  if (!IsRegistered(instrument)) return;
  if (TMidiChannelSlot* slot = Slot(instrument.GetPort(), instrument.GetChannel())) {
    slot->transposition = static_cast<int8_t>(std::clamp(value, -128, 127));
    ChannelChanged(instrument, kCodeChannelTransposition);
  }
}

// For a registered instrument the slot takes the program and ChannelChanged spreads it. For an
// unregistered one the document's channels are planned again, as its needs may have changed, and
// the console is told directly.
void CMidiPortManager::ApplyProgramChange(int program, CMidiInstrument& instrument,
                                          IMidiPortDocument* midi) {
  if (IsRegistered(instrument)) {
    if (TMidiChannelSlot* slot = Slot(instrument.GetPort(), instrument.GetChannel())) {
      // Only the low byte is kept, so 300 would be stored as 44.
      slot->program = static_cast<uint8_t>(program & 0xFF);
      ChannelChanged(instrument, kCodeChannelProgram);
      return;
    }
  } else if (midi) {
    AllocateChannels(*midi);
  }
  if (m_notifyConsole) m_notifyConsole(kCodeChannelProgram, &instrument);
}

bool CMidiPortManager::MoveInstrument(CMidiInstrument* instrument, int port, int channel) {
  if (!instrument || port < 0 || port >= static_cast<int>(m_outPorts.size()) || channel < 0 ||
      channel >= kChannels)
    return false;
  const int oldPort = instrument->GetPort();
  const int oldChannel = instrument->GetChannel();
  const bool registered = IsRegistered(*instrument);
  // An instrument that is unregistered or already there skips the hand-over and only has its
  // fields set.
  if (registered && (oldPort != port || oldChannel != channel)) {
    // The library learns the old and the new place, and the notes are silenced while the
    // instrument still carries its old port and channel. After the fields change below, the
    // notes-off would go to the new channel.
    TmrMidiMessage(PackCode12x2(timer_code::kMoveInstrument, PackPortChannel(oldPort, oldChannel),
                                PackPortChannel(port, channel)),
                   0);
    SendInstrumentAllNotesOff(*instrument, m_outputMask);
    for (auto it = m_channelUsers.begin(); it != m_channelUsers.end(); ++it) {
      if (it->second == instrument) {
        m_channelUsers.erase(it);
        break;
      }
    }
    m_channelUsers.insert({{port, channel}, instrument});
  }
  // The drum flag follows the target channel, so moving onto a drum channel turns the instrument
  // into a drum one.
  instrument->SetDrum(m_outPorts[port].IsDrumChannel(channel));
  instrument->SetPort(port);
  instrument->SetChannel(static_cast<uint8_t>(channel));
  // Sent after the new place is set, so the setup reaches the new channel.
  if (registered) SendInstrumentSetup(*instrument, m_outputMask);
  return true;
}

void CMidiPortManager::ApplyChannelSettings(const std::vector<TMidiOutPort>& ports) {
  // Ports are matched by position; entries beyond the shorter list are left alone. Only the
  // channel slots are taken over.
  const size_t count = std::min(ports.size(), m_outPorts.size());
  for (size_t i = 0; i < count; ++i)
    std::copy(std::begin(ports[i].channels), std::end(ports[i].channels),
              std::begin(m_outPorts[i].channels));
}

namespace {

// A static inside a function is created at first use, which avoids depending on the start-up order
// of other globals. All managers share it.
CMidiPortManager::SettingsDialog& InstrumentSettingsDialog() {
  static CMidiPortManager::SettingsDialog dialog;
  return dialog;
}

}  // namespace

CMidiPortManager::SettingsDialog CMidiPortManager::SetSettingsDialog(SettingsDialog dialog) {
  // The previous dialog is handed back, so a caller can put it back later.
  return std::exchange(InstrumentSettingsDialog(), std::move(dialog));
}

bool CMidiPortManager::EditInstrumentSettings() {
  const SettingsDialog& dialog = InstrumentSettingsDialog();
  if (!dialog) return false;
  // The dialog works on a copy, so cancelling leaves the manager unchanged. It also receives the
  // positions of the selected ports, the ones it should offer.
  std::vector<TMidiOutPort> ports = m_outPorts;
  std::vector<int32_t> listed;
  for (int port = 0; port < static_cast<int>(ports.size()); ++port)
    if (IsUsable(port)) listed.push_back(port);
  if (!dialog(ports, listed)) return false;
  // Only the configurations are copied back; other changes the dialog made to its copy are
  // dropped. The smaller size guards against a list it lengthened or shortened.
  const size_t count = std::min(ports.size(), m_outPorts.size());
  for (size_t i = 0; i < count; ++i) m_outPorts[i].configs = ports[i].configs;
  return true;
}

// ------------------------------------------------------------ allocation

namespace {

// One allocation run of one kind (melodic or drums) over the selected ports.
class CChannelAllocator {
 public:
  // The ports, the document and the instrument list are kept by reference and must outlive the
  // run. CollectFixed has to come first: First and Next skip the places it collects, and
  // AllocateGrouped subtracts its count.
  CChannelAllocator(const CMidiPortManager& ports, IMidiPortDocument& midi,
                    const std::vector<CMidiInstrument*>& instruments, bool drum)
      : m_ports(ports), m_midi(midi), m_instruments(instruments), m_drum(drum) {}

  // Locked instruments keep their channel: a port that is negative or not
  // selected becomes the first selected one, a channel above 15 the first
  // of the right kind on that port (9 for drums, 0 otherwise when none).
  void CollectFixed() {
    const int firstPort = std::max(m_ports.GetFirstOutputIndex(), 0);
    // Locked instruments of both kinds are placed and reserved, but only those of this run's kind
    // are counted.
    for (CMidiInstrument* instrument : m_instruments) {
      if (!instrument->IsLocked()) continue;
      int port = instrument->GetPort();
      if (port < 0 || port >= static_cast<int>(m_ports.GetOutPorts().size()) ||
          !m_ports.GetOutPorts()[port].IsInMask(m_ports.GetOutputMask()))
        port = firstPort;
      int channel = instrument->GetChannel();
      if (channel > 15) {
        const bool drum = instrument->IsDrum();
        // Example: a locked drum instrument on channel 200 gets channel 9, unless the port's first
        // drum channel is another one.
        channel = drum ? 9 : 0;
        const TMidiOutPort& out = m_ports.GetOutPorts()[port];
        for (int c = 0; c < 16; ++c)
          if (out.IsDrumChannel(c) == drum) {
            channel = c;
            break;
          }
      }
      instrument->SetPort(port);
      instrument->SetChannel(static_cast<uint8_t>(channel));
      m_fixed.insert({port, channel});
      if (instrument->IsDrum() == m_drum) ++m_fixedOfKind;
    }
  }

  // The first selected channel of this kind; when a locked instrument holds it, the search moves
  // on to the next one.
  bool First(int& port, int& channel) const {
    if (!m_ports.FindChannel(m_drum, port, channel)) return false;
    return !m_fixed.count({port, channel}) || Next(port, channel);
  }
  bool Next(int& port, int& channel) const {
    // Works on copies because FindNextChannel zeroes its results on failure. The caller's place
    // thus survives, which lets Each and RestShared go on sharing the last one.
    int p = port, c = channel;
    while (m_ports.FindNextChannel(p, c, m_drum, p, c)) {
      if (!m_fixed.count({p, c})) {
        port = p;
        channel = c;
        return true;
      }
    }
    return false;
  }

  bool Takes(const CMidiInstrument* instrument) const {
    return !instrument->IsLocked() && instrument->IsDrum() == m_drum;
  }
  static bool Used(const CMidiInstrument* instrument) { return instrument->GetUseCount() != 0; }
  // An instrument with notes comes before one that is merely used when channels are scarce.
  static bool Priority(const CMidiInstrument* instrument) {
    return instrument->GetNoteCount() != 0;
  }

  static void Give(CMidiInstrument* instrument, int port, int channel) {
    instrument->SetPort(port);
    instrument->SetChannel(static_cast<uint8_t>(channel));
  }

  // Gives each chosen instrument a channel of its own, in list order; when
  // channels run out the rest share the last one given.
  bool Each(bool (*chosen)(const CMidiInstrument*)) {
    // Three chosen instruments with only channels 0 and 1 free get 0, 1 and 1, and the answer is
    // false. If there is no channel at all, none is given.
    bool ok = true;
    for (CMidiInstrument* instrument : m_instruments) {
      if (!Takes(instrument) || !chosen(instrument)) continue;
      if (!m_given) {
        if (!First(m_port, m_channel)) return false;
      } else if (!Next(m_port, m_channel)) {
        ok = false;
      }
      Give(instrument, m_port, m_channel);
      m_given = true;
    }
    return ok;
  }

  // The instruments with only the first counter set all take the next
  // channel after the last one given.
  bool RestShared() {
    // Covers instruments that are used but have no notes. One step to a new channel serves them
    // all; if none is left they join the last one given and the answer is false.
    bool ok = true;
    bool placed = false;
    for (CMidiInstrument* instrument : m_instruments) {
      if (!Takes(instrument) || !Used(instrument) || Priority(instrument)) continue;
      if (!placed) {
        placed = true;
        if (!m_given) {
          if (!First(m_port, m_channel)) return false;
        } else if (!Next(m_port, m_channel)) {
          ok = false;
        }
        m_given = true;
      }
      Give(instrument, m_port, m_channel);
    }
    return ok;
  }

  bool AllocateEach() {
    return Each([](const CMidiInstrument* i) { return CChannelAllocator::Used(i); });
  }

  bool AllocatePriorityFirst() {
    const bool each = Each([](const CMidiInstrument* i) { return CChannelAllocator::Priority(i); });
    // RestShared stands first so that it runs even if the first pass ran short of channels.
    return RestShared() && each;
  }

  // Puts all unlocked, used drum instruments on one channel: that of the first locked drum
  // instrument if there is one, otherwise the first drum channel found.
  bool AllocateShared() {
    int port = 0, channel = 0;
    bool found = false;
    for (CMidiInstrument* instrument : m_instruments) {
      if (instrument->IsLocked() && instrument->IsDrum()) {
        port = instrument->GetPort();
        channel = instrument->GetChannel();
        found = true;
        break;
      }
    }
    if (!found && !m_ports.FindDrumChannel(port, channel)) return false;
    for (CMidiInstrument* instrument : m_instruments)
      if (Takes(instrument) && Used(instrument)) Give(instrument, port, channel);
    return true;
  }

  // For more instruments than channels: those with equal keys share one channel, and the keys get
  // coarser until their number fits what the locked instruments leave over.
  bool AllocateGrouped(int channels) {
    using TKey = std::tuple<int, int, int>;
    const int available = channels - m_fixedOfKind;
    std::vector<CMidiInstrument*> members;
    for (CMidiInstrument* instrument : m_instruments)
      if (Takes(instrument) && Priority(instrument)) members.push_back(instrument);
    const auto staffOrProgram = [&](const CMidiInstrument* instrument) {
      const int staff = m_midi.GetNormalStaffIndex(*instrument);
      // Without a normal staff the negated program stands in, so program 40 gives -40 and such
      // instruments group by their sound.
      return staff >= 0 ? staff : -static_cast<int>(instrument->GetProgram());
    };
    // Ways of grouping, finest first.
    std::vector<std::function<TKey(const CMidiInstrument*)>> keyings;
    // Staff-based keys make sense only with a score; without one the grouping starts at program
    // and transposition.
    if (m_midi.HasScore()) {
      keyings.push_back([&](const CMidiInstrument* i) {
        return TKey{staffOrProgram(i), i->GetProgram(), 0};
      });
      keyings.push_back([&](const CMidiInstrument* i) { return TKey{staffOrProgram(i), 0, 0}; });
    }
    keyings.push_back([](const CMidiInstrument* i) {
      return TKey{i->GetProgram(), i->GetTransposition(), 0};
    });
    keyings.push_back([](const CMidiInstrument* i) { return TKey{i->GetProgram(), 0, 0}; });
    bool ok = true;
    size_t chosen = 0;
    // Example with 15 channels available: 18 different pairs of staff and program are too many,
    // but 14 different staves fit, so the second way is chosen.
    for (;; ++chosen) {
      std::set<TKey> keys;
      for (const CMidiInstrument* member : members) keys.insert(keyings[chosen](member));
      if (static_cast<int>(keys.size()) <= available) break;
      if (chosen + 1 == keyings.size()) {
        ok = false;  // still too many: the assignment goes on regardless
        break;
      }
    }
    std::map<TKey, std::pair<int, int>> channelOfKey;
    int port = 0, channel = 0;
    bool any = false;
    for (CMidiInstrument* member : members) {
      const TKey key = keyings[chosen](member);
      auto it = channelOfKey.find(key);
      // The first instrument of a group fetches a new channel; the others find it in the map.
      if (it == channelOfKey.end()) {
        const bool found = any ? Next(port, channel) : First(port, channel);
        if (!found) return false;
        any = true;
        it = channelOfKey.insert({key, {port, channel}}).first;
      }
      Give(member, it->second.first, it->second.second);
    }
    // Hands the last place to RestShared, which then steps to a channel after the groups.
    // Otherwise it would begin again at the first one and mix with a group.
    m_given = any;
    m_port = port;
    m_channel = channel;
    return RestShared() && ok;
  }

 private:
  const CMidiPortManager& m_ports;
  IMidiPortDocument& m_midi;
  const std::vector<CMidiInstrument*>& m_instruments;
  const bool m_drum;
  // Places held by locked instruments, which First and Next do not give out.
  std::set<std::pair<int, int>> m_fixed;
  int m_fixedOfKind = 0;
  int m_port = 0;
  int m_channel = 0;
  bool m_given = false;  // a channel was given: m_port, m_channel is the last
};

}  // namespace

// Plans melodic and drum channels separately and writes the places into the instruments; slots and
// the user map are not touched here. False without an instrument list or when either kind ran
// short.
bool CMidiPortManager::AllocateChannels(IMidiPortDocument& midi) {
  CMidiInstrumentList* list = midi.GetPortInstrumentList();
  if (!list) return false;
  std::vector<CMidiInstrument*> instruments;
  for (const auto& instrument : list->GetInstruments()) instruments.push_back(instrument.get());

  int melodicChannels = 0;
  int drumChannels = 0;
  CountChannels(melodicChannels, drumChannels);
  // Used instruments and those with notes, counted for melodic and drum separately, locked ones
  // included.
  int mu = 0, mp = 0, du = 0, dp = 0;
  for (const CMidiInstrument* instrument : instruments) {
    const bool used = instrument->GetUseCount() != 0;
    const bool priority = instrument->GetNoteCount() != 0;
    (instrument->IsDrum() ? du : mu) += used;
    (instrument->IsDrum() ? dp : mp) += priority;
  }
  // Used instruments without notes need one shared channel between them: 20 used, 12 of them with
  // notes, need 13 channels.
  const int mpPlus = mp < mu ? mp + 1 : mp;
  const int dpPlus = dp < du ? dp + 1 : dp;

  CChannelAllocator melodic(*this, midi, instruments, false);
  melodic.CollectFixed();
  bool melodicOk;
  // With 15 melodic channels, 14 used instruments get one each. With 20 used and 12 holding notes,
  // 13 suffice, so those with notes go first and the rest share. With 18 holding notes, 19 would
  // be needed, so they are grouped.
  if (melodicChannels >= mu)
    melodicOk = melodic.AllocateEach();
  else if (melodicChannels < mpPlus)
    melodicOk = melodic.AllocateGrouped(melodicChannels);
  else
    melodicOk = melodic.AllocatePriorityFirst();

  // The second run collects the locked instruments again; the first one already moved them to
  // valid places, so they stay there. Short of channels, drums share a single one instead of being
  // grouped.
  CChannelAllocator drums(*this, midi, instruments, true);
  drums.CollectFixed();
  bool drumsOk;
  if (drumChannels >= du)
    drumsOk = drums.AllocateEach();
  else if (drumChannels < dpPlus)
    drumsOk = drums.AllocateShared();
  else
    drumsOk = drums.AllocatePriorityFirst();
  return melodicOk && drumsOk;
}

// Searches by the port's own index and returns a pointer into the manager's list, or null if no
// port has that index.
TMidiOutPort* CMidiPortManager::FindOutPort(int portIndex) {
  for (TMidiOutPort& port : m_outPorts)
    if (port.GetPortIndex() == portIndex) return &port;
  return nullptr;
}
