#pragma once
// The event bases of the MIDI model. Every entry of a measure's event list
// is a CMidiTrackEvent: a status, a sounding and a notated time relative to
// the start of its bar, and the measure that holds it. CMidiEvent adds the
// instrument (channel and port) of a channel-voice event, CMidiDataEvent its
// first data value; CMidiDurationEvent a sounding and a notated length, the
// velocities of its start and end, and a note-off
// partner (CMidiDurationEndEvent) that stands in the same measure at the
// event's end, so that the time-sorted list holds every note-on and note-off
// at its place.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "midi/model/midi_event_links.h"
#include "midi/model/midi_instrument.h"
#include "midi/model/midi_instrument_handle.h"
#include "midi/model/midi_object.h"
#include "platform/object_pool.h"

class CMidi;
class CMidiByteReader;
class CMidiByteWriter;
class CMidiDurationEndEvent;
class CChunk;
class CMidiEvent;
class CMidiInstrument;
class CMidiMeasure;
class CMidiNoteGroup;
class CMidiParam;
class CMidiTrack;
class COperationManager;

class CMidiTrackEvent : public CMidiObject {
 public:
  CMidiTrackEvent(int32_t id, uint32_t status) : CMidiObject(id) {
    m_status = static_cast<uint8_t>(status);
  }
  // A generated event tells its group that it goes.
  ~CMidiTrackEvent() override;

  // A file read makes millions of events: they come from the object pool.
  static void* operator new(size_t size) { return nv::PoolAllocate(size); }
  static void operator delete(void* event, size_t size) noexcept { nv::PoolFree(event, size); }

  uint32_t GetStatus() const { return m_status; }
  int32_t GetTime() const { return m_time; }
  int32_t GetNotatedTime() const { return m_notatedTime; }
  CMidiMeasure* GetMeasure() const { return m_pMeasure; }
  // The note group that generated the event; null for an event of its own.
  CMidiNoteGroup* GetGeneratingGroup() const;
  bool IsGenerated() const { return (m_links & nv::midi_links::kGeneratingGroup) != 0; }
  void SetGeneratingGroup(CMidiNoteGroup* group);

  // An unattached copy with the same id, times and values; null for a class
  // that cannot be copied.
  virtual CMidiTrackEvent* Clone() const { return nullptr; }
  // Controller number of a control change, meta type of a meta event, else 0.
  virtual int32_t GetSubType() const { return 0; }
  virtual bool HasDuration() const { return false; }
  // Checked down-casts for the paths every event of a file passes (a
  // dynamic_cast there cost a third of a read): null for other classes.
  virtual CMidiEvent* AsChannelEvent() { return nullptr; }
  virtual const CMidiDurationEndEvent* AsDurationEnd() const { return nullptr; }
  // The event a generated one stands for; the event itself otherwise.
  virtual CMidiTrackEvent* GetOriginalEvent() { return this; }

  // --- Playback: short-message words (bits 0-7 status and channel, 8-15
  // data 1, 16-23 data 2, 24-31 output port). Selectors 1..count give the
  // messages at the event's time, -1..-count those that end a duration
  // event.
  virtual int32_t GetMessageCount() const { return 1; }
  // The status field (selector ignored).
  virtual uint32_t GetStatusWord(int32_t selector) const;
  // 0 for a kind that sends nothing.
  virtual uint32_t GetMessage(int32_t selector) const;
  // What the views show as the event's text; empty for most kinds.
  virtual std::string GetText() const { return {}; }

  // --- Standard MIDI files: the event's bytes without delta time; for
  // notation the notated values are written. Whether the event goes into
  // a file at all: for notation not when a note group generated it.
  virtual void Write(CMidiByteWriter& out, bool forNotation) const;
  virtual bool ShouldWrite(bool forNotation) const;

  // --- Event-list columns (0 status, 1 channel, 2 time, 3 duration,
  // 4 pitch, 5.. the values of the kind)
  virtual int GetColumnCount() const { return 6; }
  virtual std::string GetColumnTitle(int column) const;
  // `notated` shows notated times, durations and velocities.
  virtual std::string GetColumnText(int column, bool notated) const;

  // The parameter of an event-list column; null when the column cannot be
  // edited for this event. Applying it is one undoable step; false when the
  // parameter does not fit the column.
  std::unique_ptr<CMidiParam> CreateParam(int column);
  bool ApplyParam(COperationManager& manager, CMidiParam& param);
  // Hook after an edit of an event that has no score twin.
  virtual void OnUnlinkedEdit(COperationManager& manager) { (void)manager; }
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
  // Undoable insertion of a copy at a tick of the measure; answers the new
  // event (null for a kind that is not copied this way).
  virtual CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                         int32_t tick) const;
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
  // Whether the measure holding the event is the twin of a score measure.
  bool IsInScoreLinkedMeasure() const;
  // The time column's text: the absolute time (notated tick with the flag)
  // as the model formats times; empty outside a model.
  std::string FormatTimeColumn(bool notated) const;

 protected:
  void SetStatus(uint32_t status) { m_status = static_cast<uint8_t>(status); }
  void StoreTime(int32_t time) { m_time = time; }
  void StoreNotatedTime(int32_t time) { m_notatedTime = time; }
  // The event's entry of rare links when it may have links of the kind (a
  // kind kept in the entry); else null.
  TMidiEventLinks* FindLinks(uint8_t kind) const {
    return (m_links & kind) != 0 ? nv::midi_links::Find(this) : nullptr;
  }
  // The entry, made when there is none; the event then may have the kind.
  TMidiEventLinks& ObtainLinks(uint8_t kind) {
    m_links |= kind;
    return nv::midi_links::Obtain(this);
  }
  // The link of a kind of one pointer (kSingleKinds); null when none.
  template <class T>
  T* GetSingleLink(uint8_t kind) const {
    if ((m_links & kind) == 0) return nullptr;
    return static_cast<T*>(nv::midi_links::FindSingle(this, kind));
  }
  // Whether the event has a link of a kind of one pointer: its bit alone
  // tells, once a read's batch of links is stored.
  bool HasSingleLink(uint8_t kind) const { return (m_links & kind) != 0; }
  // The link of a kind of one pointer, which the event no longer has.
  template <class T>
  T* TakeSingleLink(uint8_t kind) {
    if ((m_links & kind) == 0) return nullptr;
    m_links = static_cast<uint8_t>(m_links & ~kind);
    return static_cast<T*>(nv::midi_links::TakeSingle(this, kind));
  }
  // Sets it; null clears it and its bit.
  template <class T>
  void StoreSingleLink(uint8_t kind, T* value) {
    if (!value && (m_links & kind) == 0) return;
    nv::midi_links::StoreSingle(this, kind, value);
    m_links = value ? static_cast<uint8_t>(m_links | kind) : static_cast<uint8_t>(m_links & ~kind);
  }
  // The event will have a link of the kind, which a batch stores later (a
  // file being read).
  void MarkLinked(uint8_t kind) { m_links = static_cast<uint8_t>(m_links | kind); }
  // For a kind whose bit is all there is of it (kChainHead).
  void ForgetLinked(uint8_t kind) { m_links = static_cast<uint8_t>(m_links & ~kind); }
  // One link of an entry's kind; null when the event has none.
  template <class T>
  T* GetLink(uint8_t kind, T* TMidiEventLinks::*field) const {
    const TMidiEventLinks* links = FindLinks(kind);
    return links ? links->*field : nullptr;
  }
  // Sets one link of an entry's kind (null clears it, and the bit of a kind
  // of one link).
  template <class T>
  void StoreLink(uint8_t kind, T* TMidiEventLinks::*field, T* value) {
    if (value) {
      ObtainLinks(kind).*field = value;
      return;
    }
    TMidiEventLinks* links = FindLinks(kind);
    if (!links) return;
    links->*field = nullptr;
    if ((kind & nv::midi_links::kExactKinds) == 0) return;
    m_links &= static_cast<uint8_t>(~kind);
    // An entry with no link left goes at once rather than with the event.
    if ((m_links & nv::midi_links::kEntryKinds) == 0) nv::midi_links::Erase(this);
  }

 private:
  friend class CMidiMeasure;
  // A file read makes millions of events, so the members of this class and
  // of the ones below are ordered to leave no holes: the small fields (the
  // status, the link kinds, whether the event is listed in its measure)
  // live in the base, before the id, and the class ends on a full eight
  // bytes.
  int32_t m_time = 0;
  int32_t m_notatedTime = 0;
  CMidiMeasure* m_pMeasure = nullptr;
};

// A channel-voice event.
class CMidiEvent : public CMidiTrackEvent {
 public:
  CMidiEvent(int32_t id, uint32_t status) : CMidiTrackEvent(id, status) {}
  // Releases the instrument's use.
  ~CMidiEvent() override;

  CMidiInstrument* GetInstrument() const { return CMidiInstrumentHandle::Resolve(m_instrument); }
  CMidiEvent* AsChannelEvent() override { return this; }
  // The first data value the model dump shows.
  virtual int32_t GetData1() const = 0;

  // Sets the instrument and keeps the track's use counts.
  virtual void SetInstrument(CMidiInstrument* instrument);
  // For an event just made, with no instrument and in no measure (a file
  // being read): the instrument, counted in it as SetInstrument counts it.
  // `note`: whether the event is a note, which the reader knows without
  // asking the event. Inline: a file read passes every channel event here.
  void SetNewInstrument(CMidiInstrument* instrument, bool note) {
    // Nothing to release, and no track to count in yet.
    if (!instrument) return;
    m_instrument = instrument->GetHandle();
    // Notes, the only events with a duration, count as note uses.
    m_countedAsNote = note;
    instrument->AddUse(note);
  }
  // The score voice (0 to 3) of a score twin that has one, else the
  // instrument's channel; -1 without either.
  virtual int32_t GetChannel() const;
  // The instrument's output port; -1 without instrument.
  int32_t GetPort() const;
  // Undoable instrument change: at once when the manager keeps no history.
  bool ChangeInstrument(COperationManager& manager, CMidiInstrument* instrument);
  // Undoable: the event plays on the instrument of that channel in the
  // model's list (created when none has it).
  bool ChangeChannel(COperationManager& manager, int32_t channel);
  // Undoable: the score twin goes to another voice (0 to 3); false, with
  // nothing changed, without a twin.
  virtual bool SetScoreChannel(COperationManager& manager, int32_t voice);
  // The twin of the event's measure recomputes its vertical events, with
  // undo; nothing without one.
  void InvalidateScoreMeasure(COperationManager& manager);
  // Releases the instrument first, so that the undo gives it back.
  bool Delete(COperationManager& manager) override;
  void DumpValues(std::ostream& out) const override;

  // Status with the instrument's channel, and its port in the top byte.
  uint32_t GetStatusWord(int32_t selector) const override;
  // One three-byte message per selector 1..count: status, data 1, data 2.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  std::string GetColumnText(int column, bool notated) const override;
  // Takes the instrument of the program change in effect at its time on the
  // same channel and port, when that is another one.
  void OnUnlinkedEdit(COperationManager& manager) override;
  // Reads the kind's data bytes that follow the status byte in a file;
  // false when they are not all there.
  virtual bool ReadData(CMidiByteReader& in);

 protected:
  // A duration chunk changes its permanent voice, any other chunk its voice.
  static bool SetChunkVoice(COperationManager& manager, CChunk* chunk, int32_t voice);
  // The instrument of this one event; notes count a note use as well.
  void SetOwnInstrument(CMidiInstrument* instrument, bool countAsNote);
  // Status word with the two data bytes, each masked to 7 bits.
  uint32_t PackMessage(int32_t selector, int32_t data1, int32_t data2) const;
  // The key an instrument's transposition gives, limited to 0..127.
  int32_t TransposedKey(int32_t key) const;

 private:
  static_assert(CMidiInstrumentHandle::kBits <= 24);
  // The instrument's handle (CMidiInstrumentHandle::kNone for none).
  uint32_t m_instrument : 24 = CMidiInstrumentHandle::kNone;

 protected:
  // The key of a note or of a key pressure (0..127). It shares the word of
  // the handle: a note then ends on a full eight bytes with room for its
  // velocities, where a byte of its own took eight more.
  uint32_t m_key : 8 = 0;
};

// A channel event that keeps its first data value (a controller, a program,
// a bend, a pressure). A note's would always be the status of its note-off,
// so notes keep none.
class CMidiDataEvent : public CMidiEvent {
 public:
  CMidiDataEvent(int32_t id, uint32_t status, int32_t data1 = 0)
      : CMidiEvent(id, status), m_data1(data1) {}

  int32_t GetData1() const final { return m_data1; }
  void SetData1(int32_t value) { m_data1 = value; }

 private:
  int32_t m_data1;
};

// A channel-voice event with a length and a note-off partner.
class CMidiDurationEvent : public CMidiEvent {
 public:
  using CMidiEvent::CMidiEvent;
  ~CMidiDurationEvent() override;

  // The status of the note-off.
  int32_t GetData1() const override;
  CMidiDurationEndEvent* GetEndEvent() const { return HoldsTieNext() ? nullptr : m_pEndEvent; }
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
  // The bytes of the note-off that ends the event in a file.
  virtual void WriteEnd(CMidiByteWriter& out, bool forNotation) const;

  // A new unattached partner with the model's next id at the event's end.
  CMidiDurationEndEvent* CreateEndEvent();
  // Takes the partner (null clears the link) and places it after the event.
  void LinkEndEvent(CMidiDurationEndEvent* end);
  // Detaches the partner with deletion.
  void RemoveEndEvent();
  bool SetDurations(int32_t sounding, int32_t notated);
  // Both sounding values at once, then the partner follows.
  bool SetTimeAndDuration(int32_t time, int32_t duration);
  // Forgets the partner without touching it (the caller takes it over).
  void ForgetEndEvent() {
    if (!HoldsTieNext()) m_pEndEvent = nullptr;
  }
  // For a reader that learns the end only later, once the event stands in
  // its measure without a partner (CMidiMeasure::AddReadEvent): both
  // durations, and the partner with the id, placed once where LinkEndEvent
  // would put it. Nothing for an event that has a partner or no measure.
  void PlaceEndEvent(int32_t endId, int32_t duration);
  // A piece of a tie chain without a note-off keeps the piece after it
  // where the note-off goes (a read's batch of ties puts it there,
  // nv::midi_links::CTieChainBatch): a played song's read ties hundreds of
  // thousands of notes, and each such link took a slot of the index beside
  // the events. A note-off given to the event moves the link there. False,
  // holding nothing, for an event with a note-off.
  bool HoldTieNext(CMidiDurationEvent* next) {
    if (GetEndEvent() || HoldsTieNext()) return false;
    m_pHeldTie = next;
    MarkLinked(nv::midi_links::kHeldTie);
    return true;
  }
  CMidiDurationEvent* GetHeldTieNext() const { return HoldsTieNext() ? m_pHeldTie : nullptr; }
  // The piece held, which the event holds no longer; null for none.
  CMidiDurationEvent* ReleaseTieNext() {
    if (!HoldsTieNext()) return nullptr;
    CMidiDurationEvent* next = m_pHeldTie;
    m_pEndEvent = nullptr;
    m_links = static_cast<uint8_t>(m_links & ~nv::midi_links::kHeldTie);
    return next;
  }

 protected:
  void StoreDurations(int32_t sounding, int32_t notated) {
    m_duration = sounding;
    m_notatedDuration = notated;
  }
  // The partner at the event's sounding end, placed after the event.
  void MoveEndEvent();

 private:
  int32_t m_duration = 0;
  int32_t m_notatedDuration = 0;

 protected:
  // A note's velocities (7-bit values), kept here to fill the four bytes
  // before the pointer below: declared in the note they would come after it
  // and add eight bytes to every note.
  uint8_t m_velocity = 0;
  uint8_t m_notatedVelocity = 0;
  uint8_t m_releaseVelocity = 0;
  uint8_t m_notatedReleaseVelocity = 0;

 private:
  friend class CMidiDurationEndEvent;
  bool HoldsTieNext() const { return (m_links & nv::midi_links::kHeldTie) != 0; }
  // The note-off; a held tie moves beside the events first. Inline: a file
  // read gives every note its note-off here, mostly with no tie held.
  void SetEndPointer(CMidiDurationEndEvent* end) {
    if (HoldsTieNext()) return SetEndPointerHoldingTie(end);
    m_pEndEvent = end;
  }
  void SetEndPointerHoldingTie(CMidiDurationEndEvent* end);
  // A held piece takes the note-off's place (HoldTieNext).
  union {
    CMidiDurationEndEvent* m_pEndEvent = nullptr;
    CMidiDurationEvent* m_pHeldTie;
  };
};

class CMidiNote;

// The note-off partner of a duration event.
class CMidiDurationEndEvent : public CMidiTrackEvent {
 public:
  CMidiDurationEndEvent(int32_t id, CMidiDurationEvent* owner, uint32_t status)
      : CMidiTrackEvent(id, status), m_pOwner(owner) {}
  ~CMidiDurationEndEvent() override;

  CMidiDurationEvent* GetOwner() const { return m_pOwner; }
  const CMidiDurationEndEvent* AsDurationEnd() const override { return this; }
  void SetOwner(CMidiDurationEvent* owner) { m_pOwner = owner; }
  // The first note of a tie chain whose note-off moved to a later piece;
  // null when it did not move or the owner is the chain's only piece. The
  // head is found through the owner's ties, not kept: a played song's read
  // splits hundreds of thousands of notes, and a link each took a slot of
  // the index. The owner of a moved note-off is a note.
  CMidiNote* GetChainHead() const;
  // Whether GetChainHead finds one, without walking the chain.
  bool EndsMovedChain() const;
  // Whether the note-off moved from the chain's head to its last piece (the
  // owner), which then writes the head's note-off when it is not written
  // itself.
  void SetMovedFromHead(bool moved) {
    if (moved)
      MarkLinked(nv::midi_links::kChainHead);
    else
      ForgetLinked(nv::midi_links::kChainHead);
  }
  // For a reader that tied the owner's chain itself (CMidiNote::
  // TieReadPiece).
  void EndReadChain() { SetMovedFromHead(true); }
  void DumpValues(std::ostream& out) const override;

  // Sending the partner sends its owner's note-off: the owner's messages
  // under the negated selector.
  int32_t GetMessageCount() const override;
  uint32_t GetStatusWord(int32_t selector) const override;
  uint32_t GetMessage(int32_t selector) const override;
  // The owner's (or a moved chain's head's) note-off bytes.
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  bool ShouldWrite(bool forNotation) const override;

 private:
  CMidiDurationEvent* m_pOwner;
};
