#pragma once
// What a score chunk that produces MIDI controller events (dynamics give the
// volume, pedals controller 64, controller chunks their own) offers the MIDI
// model: each keeps the list of its control events, which point back to it
// with the index of the event they are.
#include <cstdint>
#include <vector>

#include "model/score_types.h"
#include "model/sync_objects.h"

class CMidiSystem;
class COperationManager;
class IControlChange;

// The side of a MIDI control event that its source chunk sees: the chunk
// clears the link when it goes, so that no event points at a dead chunk. It
// is the MIDI object itself, through the two calls every MIDI sync object
// has for it (SetControlChangeSource, RefreshFromSource).
using IControlChangeEvent = CMidiSyncObject;

class CControlEventList;

class IControlChange {
 public:
  virtual ~IControlChange() = default;

  // The control events the chunk made, in the order they were added; null
  // for a source that keeps none.
  virtual const CControlEventList* GetControlEventList() const { return nullptr; }

  // How many controller events the chunk produces, and each one's voice
  // (0 to 3), controller number and value.
  virtual int32_t GetEventCount() const = 0;
  virtual int32_t GetEventVoice(int32_t index) const = 0;
  virtual int32_t GetController(int32_t index) const = 0;
  virtual int32_t GetValue(int32_t index) const = 0;
  // Takes an edited MIDI value back, with undo.
  virtual void SetValueWithUndo(COperationManager& manager, int32_t index, int32_t value) = 0;
  // The score time of event n in its bar.
  virtual ScoreTime GetTime(int32_t index) const = 0;
  // Moves the chunk to the score twin of the MIDI bar and to the score time
  // of an edited event, with undo.
  virtual void ApplyMidiTime(COperationManager& manager, CMidiSystem* bar, int32_t index,
                             int64_t scoreTime) = 0;
  // Remembers the event once and links it back
  // (CMidiControlEvent::SetControlChangeSource).
  virtual void AddMidiEvent(IControlChangeEvent* event, int32_t index) = 0;
  // Forgets the event and clears its link (no source, index -1).
  virtual void RemoveMidiEvent(IControlChangeEvent* event) = 0;
};

// The control events a chunk produced, in the order they were added. The
// chunk that owns the list calls DetachAll from its destructor, while it is
// still whole, so that the events' call back finds a living source.
class CControlEventList {
 public:
  size_t size() const { return m_events.size(); }
  IControlChangeEvent* Get(size_t n) const { return n < m_events.size() ? m_events[n] : nullptr; }
  // Appends the event unless listed and links it to the source with the index.
  void Add(IControlChange& source, IControlChangeEvent* event, int32_t index);
  // Unlists the event and clears its link.
  void Remove(IControlChangeEvent* event);
  // Every event takes its source's value again.
  void RefreshAll() const;
  // Every event loses its source; the list ends empty.
  void DetachAll();

 private:
  std::vector<IControlChangeEvent*> m_events;
};
