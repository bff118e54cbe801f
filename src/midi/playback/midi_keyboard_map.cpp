/*
 * Keeps a map from computer keys to notes, stores it in the settings and turns key presses into
 * note-on and note-off words. Activate has to come first, since an inactive map sends nothing, and
 * it also picks the mode. When recording, a note is wrapped as keyboard input on the drum channel;
 * otherwise it goes to a drum channel that the port manager finds. One shared map serves the
 * callers of GetMidiKeyboardMap.
 */
#include "midi/playback/midi_keyboard_map.h"

#include <memory>

#include "midi/playback/midi_port_manager.h"
#include "midi/playback/timer_binding.h"
#include "midi/words/midi_channels.h"
#include "midi/words/timer_words.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/virtual_keys.h"

namespace {

constexpr int kNoteCount = 128;

struct TDrumKey {
  int note;
  int keyCode;
};
// The standard kit: letters by their own codes, the comma by its key.
constexpr TDrumKey kDefaultDrumKeys[] = {
    {35, 'Z'},  {36, 'X'}, {38, 'C'}, {40, 'V'}, {41, 'A'}, {42, 'N'}, {44, 'M'}, {45, 'S'},
    {46, 0xBC}, {48, 'D'}, {49, 'J'}, {51, 'H'}, {54, 'B'}, {63, 'G'}, {64, 'F'}, {81, 'K'},
};

std::unique_ptr<CMidiKeyboardMap>& Instance() {
  static std::unique_ptr<CMidiKeyboardMap> map;
  return map;
}

}  // namespace

int DefaultDrumKey(int note) {
  for (const TDrumKey& key : kDefaultDrumKeys)
    if (key.note == note) return key.keyCode;
  return 0;
}

void CMidiKeyboardMap::Load(const IPropertiesOwner& settings) {
  m_map.clear();
  // The settings go by note but the map by key, so if two notes name the same key, the higher
  // note, read later, wins. A code of 0 means the note has no key.
  for (int note = 0; note < kNoteCount; ++note)
    if (const int code = settings.GetSettingInt(nv::opt::kKeyboardMapFirst + note); code != 0)
      m_map[code & 0xFFFF] = note;
}

void CMidiKeyboardMap::Save(IPropertiesOwner& settings) const {
  // All notes are zeroed first; otherwise a note that lost its key would keep the old code in the
  // settings.
  for (int note = 0; note < kNoteCount; ++note)
    settings.SetSettingInt(nv::opt::kKeyboardMapFirst + note, 0);
  for (const auto& [code, note] : m_map)
    settings.SetSettingInt(nv::opt::kKeyboardMapFirst + note, code);
}

void CMidiKeyboardMap::LoadDefaults() {
  m_map.clear();
  for (const TDrumKey& key : kDefaultDrumKeys) m_map[key.keyCode] = key.note;
}

int CMidiKeyboardMap::NoteOf(int keyCode) const {
  const auto found = m_map.find(keyCode & 0xFFFF);
  // The answer for an unmapped key is -1 because 0 is a valid note.
  return found != m_map.end() ? found->second : -1;
}

void CMidiKeyboardMap::Assign(int keyCode, int note) {
  // Other keys of the note are dropped first, so a note has one key at most. With key code 0 this
  // is all that happens, which unassigns the note. A key that played another note is taken over
  // from it.
  for (auto it = m_map.begin(); it != m_map.end();)
    it = it->second == note ? m_map.erase(it) : std::next(it);
  if (keyCode != 0 && note >= 0 && note < kNoteCount) m_map[keyCode & 0xFFFF] = note;
}

void CMidiKeyboardMap::Activate(bool recording) {
  m_active = true;
  m_recording = recording;
  m_port = -1;
  // Without a port manager or a valid first output, m_port stays -1 and Send passes an empty mask.
  if (const CMidiPortManager* ports = CMidiPortManager::GetInstance()) {
    const int index = ports->GetFirstOutputIndex();
    if (index >= 0 && index < static_cast<int>(ports->GetOutPorts().size()))
      m_port = ports->GetOutPorts()[static_cast<size_t>(index)].GetPortIndex();
  }
}

bool CMidiKeyboardMap::OnKey(int keyCode, bool down, bool autoRepeat) {
  if (!m_active || !m_recording || (keyCode & nv::kVirtualKeyMask) == nv::vk::kSpace) return false;
  if (down)
    KeyDown(keyCode, autoRepeat);
  else
    KeyUp(keyCode);
  // Unmapped keys and repeats are consumed too, although they send nothing.
  return true;
}

uint32_t CMidiKeyboardMap::KeyDown(int keyCode, bool autoRepeat) {
  if (!m_active || autoRepeat) return 0;
  return Send(keyCode, true);
}

uint32_t CMidiKeyboardMap::KeyUp(int keyCode) {
  if (!m_active) return 0;
  return Send(keyCode, false);
}

uint32_t CMidiKeyboardMap::Send(int keyCode, bool on) {
  const int note = NoteOf(keyCode);
  if (note < 0) return 0;
  const uint32_t status = on ? 0x90 : 0x80;
  // Note 38 pressed gives 0x552690: status 0x90, note 0x26, velocity 0x55. The channel and port
  // are filled in below.
  uint32_t word = status | static_cast<uint32_t>(note) << 8 | uint32_t{kVelocity} << 16;
  if (m_recording) {
    word = PackCode24(timer_code::kKeyboardInput, (word & ~0x0Fu) | kDrumChannel);
  } else {
    int port = 0;
    int channel = 0;
    const CMidiPortManager* ports = CMidiPortManager::GetInstance();
    if (!ports || !ports->FindDrumChannel(port, channel)) return 0;
    word = (word & 0x00FFFFF0u) | static_cast<uint32_t>(channel & 0x0F) |
           static_cast<uint32_t>(port & 0xFF) << 24;
  }
  TmrMidiMessage(word, static_cast<int32_t>(m_port >= 0 ? PortMaskBit(m_port - 1) : 0));
  return word;
}

CMidiKeyboardMap& GetMidiKeyboardMap() {
  // A call after ShutDownKeyboardMap makes a new map holding the standard kit, not the keys loaded
  // earlier.
  if (!Instance()) {
    Instance() = std::make_unique<CMidiKeyboardMap>();
    Instance()->LoadDefaults();
  }
  return *Instance();
}

void ShutDownKeyboardMap() {
  // References handed out earlier by GetMidiKeyboardMap are invalid from here on.
  Instance().reset();
}
