#pragma once
// The computer keyboard as a drum kit: a map from key codes (virtual key in
// bits 0-13, Shift 0x4000, Ctrl 0x8000) to MIDI notes, kept in settings
// 1301-1428 (setting 1301 + n holds the key of note n). While a drum-kit
// take runs, keys become input of the recorder; otherwise (the drum kit
// dialog's preview) they sound on a drum channel.
#include <cstdint>
#include <map>

class IPropertiesOwner;

// The key code of a note in the standard kit; 0 for a note without a key.
int DefaultDrumKey(int note);

class CMidiKeyboardMap {
 public:
  static constexpr int kVelocity = 85;

  CMidiKeyboardMap() = default;
  ~CMidiKeyboardMap() { Deactivate(); }

  void Load(const IPropertiesOwner& settings);
  void Save(IPropertiesOwner& settings) const;
  void LoadDefaults();
  // The note of a key code; -1 when the key plays none.
  int NoteOf(int keyCode) const;
  void Assign(int keyCode, int note);
  void Clear() { m_map.clear(); }
  const std::map<int, int>& GetMap() const { return m_map; }

  void Activate(bool recording);
  void Deactivate() { m_active = false; }
  bool IsActive() const { return m_active; }
  bool IsRecording() const { return m_recording; }

  // A key pressed or released (key code with the Shift and Ctrl bits);
  // answers whether the map consumed it: every key but Space while active
  // and recording. A held key's repeats sound nothing.
  bool OnKey(int keyCode, bool down, bool autoRepeat);
  // The word sent for a key, 0 for none (also when inactive).
  uint32_t KeyDown(int keyCode, bool autoRepeat);
  uint32_t KeyUp(int keyCode);

 private:
  uint32_t Send(int keyCode, bool on);

  std::map<int, int> m_map;  // key code -> note
  bool m_active = false;
  bool m_recording = false;
  int m_port = -1;  // port index of the first selected output port; -1 none
};

// The program's map, made on first use (null after ShutDownKeyboardMap).
CMidiKeyboardMap& GetMidiKeyboardMap();
void ShutDownKeyboardMap();
