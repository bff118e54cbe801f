#pragma once
// The undoable changes of the MIDI containers and of the events they hold:
// division, bars, tracks, measures, time signatures, event insertion,
// deletion, moves, note durations, notes, instruments and key signatures.
// Each atom records what its inverse needs; objects it creates come back
// under the ids of its first run.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/midi_atom_operation.h"
#include "midi/model/midi_id_replay.h"

class CMidiEvent;
class CMidiInstrument;
class CMidiMetaKeySignature;
class CMidiNote;
class CMidiTimeSignature;

class COpMidiDivisionChg : public CMidiAtomOperation {
 public:
  COpMidiDivisionChg(CMidi* midi, int32_t division);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpMidiDivisionChg(CMidi* midi, int32_t oldDivision, int32_t newDivision, TMidiIdReplays replays);
  int32_t m_old;
  int32_t m_new;
  TMidiIdReplays m_replays;
};

class COpMidiSystemIns : public CMidiAtomOperation {
 public:
  COpMidiSystemIns(CMidiPart* part, int32_t id, int32_t index);
  COpMidiSystemIns(CMidi* midi, const IdPath& ids, int32_t index);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_index;
};

class COpMidiSystemDel : public CMidiAtomOperation {
 public:
  COpMidiSystemDel(CMidi* midi, const IdPath& ids, int32_t index);
  // Refuses a bar that still holds measures (they go first, through their
  // own atoms).
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_index;
};

class COpMidiTrackIns : public CMidiAtomOperation {
 public:
  COpMidiTrackIns(CMidiPart* part, int32_t id, int32_t index, std::string name);
  COpMidiTrackIns(CMidi* midi, const IdPath& ids, int32_t index, std::string name, bool master);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_index;
  std::string m_name;
  bool m_master = false;
};

// The track's own name (the name of a track without staff).
class COpMidiTrackNameChg : public CMidiAtomOperation {
 public:
  COpMidiTrackNameChg(CMidiTrack* track, std::string name);
  COpMidiTrackNameChg(CMidi* midi, const IdPath& ids, std::string oldName, std::string newName);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  std::string m_old;
  std::string m_new;
};

class COpMidiTrackDel : public CMidiAtomOperation {
 public:
  explicit COpMidiTrackDel(CMidiTrack* track);
  COpMidiTrackDel(CMidi* midi, const IdPath& ids, int32_t index, std::string name, bool master);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_index;
  std::string m_name;
  bool m_master;
};

class COpMidiMeasureIns : public CMidiAtomOperation {
 public:
  COpMidiMeasureIns(CMidiTrack* track, CMidiSystem* bar, int32_t id);
  COpMidiMeasureIns(CMidi* midi, const IdPath& ids);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
};

class COpMidiMeasureDel : public CMidiAtomOperation {
 public:
  explicit COpMidiMeasureDel(CMidiMeasure* measure);
  COpMidiMeasureDel(CMidi* midi, const IdPath& ids);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
};

// The time signature of a bar and of the following bars up to the next one
// with a time-signature event of its own. Its inverse puts back the values
// every bar had and removes the event the change added.
class COpMidiTimeSignatureChg : public CMidiAtomOperation {
 public:
  struct Values {
    int32_t numerator, denominator, clocks, thirtySeconds;
  };
  COpMidiTimeSignatureChg(CMidiSystem* bar, int32_t numerator, int32_t denominator, int32_t clocks,
                          int32_t thirtySeconds);
  // The bar of a time-signature event, addressed by the event's path.
  COpMidiTimeSignatureChg(CMidiTimeSignature* event, int32_t numerator, int32_t denominator,
                          int32_t clocks, int32_t thirtySeconds);
  // Fails for a time signature no bar can hold.
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  struct BarValues {
    ObjectId bar;
    Values values;
  };
  // What the last change did, shared with its inverse.
  struct State {
    std::vector<BarValues> before;
    ObjectId addedEvent = 0;
    std::shared_ptr<CMidiIdReplay> eventIds = std::make_shared<CMidiIdReplay>();
  };
  COpMidiTimeSignatureChg(CMidi* midi, const IdPath& ids, Values values,
                          std::shared_ptr<State> state, bool restore);
  bool Change();
  bool Restore();

  Values m_new;
  std::shared_ptr<State> m_state;
  bool m_restore = false;
};

// A deleted event as it was, so that undoing the deletion brings back all
// its values (not only its kind and time); shared by a deletion and its
// inverse.
struct TMidiEventCopy {
  std::unique_ptr<CMidiTrackEvent> event;
  // The event that followed it at the same time (0 for none): events
  // written at one time keep their order, so the event comes back before it.
  int32_t followerId = 0;
};

class COpMidiEventIns : public CMidiAtomOperation {
 public:
  COpMidiEventIns(CMidiMeasure* measure, int32_t id, int32_t time, uint32_t status,
                  int32_t subType);
  COpMidiEventIns(CMidi* midi, const IdPath& ids, int32_t time, uint32_t status, int32_t subType,
                  std::shared_ptr<TMidiEventCopy> copy = nullptr);
  // A copy of the deleted event when there is one, else a new event of the
  // class with its default values; fails for a status without event class.
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_time;
  uint32_t m_status;
  int32_t m_subType;
  std::shared_ptr<TMidiEventCopy> m_copy;
};

class COpMidiEventDel : public CMidiAtomOperation {
 public:
  explicit COpMidiEventDel(CMidiTrackEvent* event);
  COpMidiEventDel(CMidi* midi, const IdPath& ids, int32_t time, uint32_t status, int32_t subType,
                  std::shared_ptr<TMidiEventCopy> copy);
  // Keeps a copy of the event (without its instrument, which comes back
  // through its own atom) before it goes.
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_time;
  uint32_t m_status;
  int32_t m_subType;
  std::shared_ptr<TMidiEventCopy> m_copy;
};

// An atom that may move an event into another measure. After each run it
// records the ids of the measure and the bar that hold the event, so that
// its inverse addresses the event there (and the inverse's own "after" ids
// are where the event was before); tied pieces the move creates come back
// under the ids of the first run.
class CMidiEventMoveAtom : public CMidiAtomOperation {
 protected:
  explicit CMidiEventMoveAtom(const CMidiTrackEvent* event);
  CMidiEventMoveAtom(CMidi* midi, const IdPath& ids, ObjectId measureAfter, ObjectId barAfter,
                     TMidiIdReplays replays);

  // Notes where the event stands after a run.
  void RecordLocation(const CMidiTrackEvent* event);
  // The path to the event where the last run left it.
  IdPath GetPathAfter() const;
  ObjectId GetMeasureAfter() const { return m_measureAfter; }
  TMidiIdReplays& GetReplays() { return m_replays; }

 private:
  ObjectId m_measureAfter = 0;
  ObjectId m_barAfter = 0;
  TMidiIdReplays m_replays;
};

// Moves an event (both times) to an absolute tick in its track, changing
// measure when needed.
class COpMidiEventTimeChg : public CMidiEventMoveAtom {
 public:
  COpMidiEventTimeChg(CMidiTrackEvent* event, int32_t tick, bool atBarEnd);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpMidiEventTimeChg(CMidi* midi, const IdPath& ids, int32_t oldTick, int32_t newTick,
                      bool atBarEnd, ObjectId measureAfter, ObjectId barAfter,
                      TMidiIdReplays replays);
  int32_t m_old;
  int32_t m_new;
  bool m_atBarEnd;
};

// The total duration of a note's tie chain, split at bar lines.
class COpMidiEventDurationChg : public CMidiAtomOperation {
 public:
  COpMidiEventDurationChg(CMidiNote* note, int32_t duration);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpMidiEventDurationChg(CMidi* midi, const IdPath& ids, int32_t oldDuration, int32_t newDuration,
                          TMidiIdReplays replays);
  int32_t m_old;
  int32_t m_new;
  TMidiIdReplays m_replays;
};

// Key and velocity of a note: the velocity for the whole tie chain, the key
// too for a chain without score twin.
class COpMidiNoteChg : public CMidiAtomOperation {
 public:
  COpMidiNoteChg(CMidiNote* note, int32_t key, int32_t velocity);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpMidiNoteChg(CMidi* midi, const IdPath& ids, int32_t oldKey, int32_t newKey,
                 int32_t oldVelocity, int32_t newVelocity);
  int32_t m_oldKey;
  int32_t m_newKey;
  int32_t m_oldVelocity;
  int32_t m_newVelocity;
};

// The instrument of a channel event, found again by its id (0 = none).
class COpMidiEventInstrChg : public CMidiAtomOperation {
 public:
  COpMidiEventInstrChg(CMidiEvent* event, CMidiInstrument* instrument);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpMidiEventInstrChg(CMidi* midi, const IdPath& ids, ObjectId oldId, ObjectId newId);
  ObjectId m_oldId;
  ObjectId m_newId;
};

class COpMidiKeySignatureChg : public CMidiAtomOperation {
 public:
  COpMidiKeySignatureChg(CMidiMetaKeySignature* event, int32_t key, int32_t tonality);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpMidiKeySignatureChg(CMidi* midi, const IdPath& ids, int32_t oldKey, int32_t newKey,
                         int32_t oldTonality, int32_t newTonality);
  int32_t m_oldKey;
  int32_t m_newKey;
  int32_t m_oldTonality;
  int32_t m_newTonality;
};
