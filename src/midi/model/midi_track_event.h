#pragma once
// The event bases of the MIDI model. Every entry of a measure's event list
// is a CMidiTrackEvent: a status, a sounding and a notated time relative to
// the start of its bar, and the measure that holds it. CMidiEvent adds the
// instrument (channel and port) and the first data value of a channel-voice
// event; CMidiDurationEvent a sounding and a notated length and a note-off
// partner (CMidiDurationEndEvent) that stands in the same measure at the
// event's end, so that the time-sorted list holds every note-on and note-off
// at its place.
#include <cstdint>
#include <iosfwd>

#include "midi/model/midi_object.h"

class CMidi;
class CMidiDurationEndEvent;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNoteGroup;
class CMidiTrack;
class COperationManager;

class CMidiTrackEvent : public CMidiObject {
 public:
  CMidiTrackEvent(int32_t id, uint32_t status) : CMidiObject(id), m_status(status) {}
  ~CMidiTrackEvent() override = default;

  uint32_t GetStatus() const { return m_status; }
  int32_t GetTime() const { return m_time; }
  int32_t GetNotatedTime() const { return m_notatedTime; }
  CMidiMeasure* GetMeasure() const { return m_pMeasure; }
  // The note group that generated the event; null for an event of its own.
  CMidiNoteGroup* GetGeneratingGroup() const { return m_pGroup; }
  bool IsGenerated() const { return m_pGroup != nullptr; }

  // An unattached copy with the same id, times and values; null for a class
  // that cannot be copied.
  virtual CMidiTrackEvent* Clone() const { return nullptr; }
  // Controller number of a control change, meta type of a meta event, else 0.
  virtual int32_t GetSubType() const { return 0; }
  virtual bool HasDuration() const { return false; }
  virtual bool SetTime(int32_t time);
  virtual bool SetNotatedTime(int32_t time);
  // False when the event already is in that measure; else it joins the
  // measure's list.
  virtual bool AttachToMeasure(CMidiMeasure* measure);
  // False when the event is not in that measure; else it leaves the list and
  // is deleted when asked.
  virtual bool DetachFromMeasure(CMidiMeasure* measure, bool deleteIt);
  // Undoable move to an absolute tick of its part, and undoable delete; both
  // then let the track bring its end of track up to date.
  virtual bool ChangeTime(COperationManager& manager, int32_t tick);
  virtual bool Delete(COperationManager& manager);
  // The values of the class after the fields every event shares, for the
  // model dump.
  virtual void DumpValues(std::ostream& out) const;

  CMidiTrack* GetTrack() const;
  CMidi* GetMidi() const;
  // The bar's start plus the sounding time (the notated time for the tick);
  // 0 for the tick of an event in no measure.
  int32_t GetAbsoluteTime() const;
  int32_t GetAbsoluteTick() const;
  // The notated time for mode 1, else the sounding time.
  int32_t GetTimeInMode(int32_t mode) const { return mode == 1 ? m_notatedTime : m_time; }
  bool SetTimes(int32_t sounding, int32_t notated);

 protected:
  void SetStatus(uint32_t status) { m_status = status; }
  void StoreTime(int32_t time) { m_time = time; }
  void StoreNotatedTime(int32_t time) { m_notatedTime = time; }

 private:
  friend class CMidiMeasure;
  uint32_t m_status;
  int32_t m_time = 0;
  int32_t m_notatedTime = 0;
  CMidiNoteGroup* m_pGroup = nullptr;
  CMidiMeasure* m_pMeasure = nullptr;
};

// A channel-voice event.
class CMidiEvent : public CMidiTrackEvent {
 public:
  CMidiEvent(int32_t id, uint32_t status, int32_t data1 = 0)
      : CMidiTrackEvent(id, status), m_data1(data1) {}

  CMidiInstrument* GetInstrument() const { return m_pInstrument; }
  int32_t GetData1() const { return m_data1; }
  void SetData1(int32_t value) { m_data1 = value; }

  // Sets the instrument and keeps the track's use counts.
  virtual void SetInstrument(CMidiInstrument* instrument);
  // The instrument's channel; -1 without instrument.
  virtual int32_t GetChannel() const;
  // The instrument's output port; -1 without instrument.
  int32_t GetPort() const;
  // Undoable instrument change: at once when the manager keeps no history.
  bool ChangeInstrument(COperationManager& manager, CMidiInstrument* instrument);
  // Releases the instrument first, so that the undo gives it back.
  bool Delete(COperationManager& manager) override;
  void DumpValues(std::ostream& out) const override;

 protected:
  // The instrument of this one event; notes count a note use as well.
  void SetOwnInstrument(CMidiInstrument* instrument, bool countAsNote);

 private:
  CMidiInstrument* m_pInstrument = nullptr;
  int32_t m_data1;
};

// A channel-voice event with a length and a note-off partner.
class CMidiDurationEvent : public CMidiEvent {
 public:
  using CMidiEvent::CMidiEvent;
  ~CMidiDurationEvent() override;

  CMidiDurationEndEvent* GetEndEvent() const { return m_pEndEvent; }
  int32_t GetDuration() const { return m_duration; }
  int32_t GetNotatedDuration() const { return m_notatedDuration; }

  bool HasDuration() const override { return true; }
  // Each moves the partner with the event.
  bool SetTime(int32_t time) override;
  bool SetNotatedTime(int32_t time) override;
  bool AttachToMeasure(CMidiMeasure* measure) override;
  bool DetachFromMeasure(CMidiMeasure* measure, bool deleteIt) override;
  void DumpValues(std::ostream& out) const override;

  // Creates, keeps or removes the partner: it exists, in the event's own
  // measure, exactly while the event is in a measure with a duration of 0 or
  // more.
  virtual void UpdateEndEvent();
  virtual bool SetDuration(int32_t duration);
  virtual bool SetNotatedDuration(int32_t duration);

  // A new unattached partner with the model's next id at the event's end.
  CMidiDurationEndEvent* CreateEndEvent();
  // Takes the partner (null clears the link) and places it after the event.
  void LinkEndEvent(CMidiDurationEndEvent* end);
  // Detaches the partner with deletion.
  void RemoveEndEvent();
  bool SetDurations(int32_t sounding, int32_t notated);
  // Forgets the partner without touching it (the caller takes it over).
  void ForgetEndEvent() { m_pEndEvent = nullptr; }

 protected:
  void StoreDurations(int32_t sounding, int32_t notated) {
    m_duration = sounding;
    m_notatedDuration = notated;
  }
  // The partner at the event's sounding end, placed after the event.
  void MoveEndEvent();

 private:
  friend class CMidiDurationEndEvent;
  CMidiDurationEndEvent* m_pEndEvent = nullptr;
  int32_t m_duration = 0;
  int32_t m_notatedDuration = 0;
};

class CMidiNote;

// The note-off partner of a duration event.
class CMidiDurationEndEvent : public CMidiTrackEvent {
 public:
  CMidiDurationEndEvent(int32_t id, CMidiDurationEvent* owner, uint32_t status);
  ~CMidiDurationEndEvent() override;

  CMidiDurationEvent* GetOwner() const { return m_pOwner; }
  void SetOwner(CMidiDurationEvent* owner) { m_pOwner = owner; }
  // The first note of a tie chain whose note-off moved to a later piece.
  CMidiNote* GetChainHead() const { return m_pChainHead; }
  void SetChainHead(CMidiNote* head) { m_pChainHead = head; }
  void DumpValues(std::ostream& out) const override;

 private:
  CMidiDurationEvent* m_pOwner;
  CMidiNote* m_pChainHead = nullptr;
};
