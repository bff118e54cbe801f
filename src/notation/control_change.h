#pragma once
// What a score chunk that produces MIDI controller events (dynamics give the
// volume, pedals controller 64, controller chunks their own) offers the MIDI
// model: each keeps the list of its control events, which point back to it
// with the index of the event they are.
#include <cstdint>

class CMidiControlEvent;
class CMidiSystem;
class COperationManager;

class IControlChange {
 public:
  virtual ~IControlChange() = default;

  // How many controller events the chunk produces, and each one's voice
  // (0 to 3), controller number and value.
  virtual int32_t GetEventCount() const = 0;
  virtual int32_t GetEventVoice(int32_t index) const = 0;
  virtual int32_t GetController(int32_t index) const = 0;
  virtual int32_t GetValue(int32_t index) const = 0;
  // Takes an edited MIDI value back, with undo.
  virtual void SetValueWithUndo(COperationManager& manager, int32_t index, int32_t value) = 0;
  // Moves the chunk to the score twin of the MIDI bar and to the score time
  // of an edited event, with undo.
  virtual void ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, int32_t index,
                             int64_t scoreTime) = 0;
  // Remembers the event once and links it back
  // (CMidiControlEvent::SetControlChangeSource).
  virtual void AddMidiEvent(CMidiControlEvent* event, int32_t index) = 0;
  // Forgets the event and clears its link (no source, index -1).
  virtual void RemoveMidiEvent(CMidiControlEvent* event) = 0;
};
