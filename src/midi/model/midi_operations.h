#pragma once
// The undoable changes of the MIDI containers and of the events they hold:
// division, bars, tracks, measures, time signatures, event insertion,
// deletion, moves, note durations, notes, instruments and key signatures.
// Each atom records what its inverse needs; objects it creates come back
// under the ids of its first run.
#include <cstdint>
#include <memory>
#include <string>

#include "midi/model/midi_atom_operation.h"

class CMidiEvent;
class CMidiIdReplay;
class CMidiInstrument;
class CMidiMetaKeySignature;
class CMidiNote;

// The ids of the objects a change creates, one record for each direction:
// the inverse of an atom shares them with the directions swapped.
struct TMidiIdReplays {
  std::shared_ptr<CMidiIdReplay> forward;
  std::shared_ptr<CMidiIdReplay> backward;
  static TMidiIdReplays Make();
  TMidiIdReplays Swapped() const { return {backward, forward}; }
};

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

class COpMidiTimeSignatureChg : public CMidiAtomOperation {
 public:
  struct Values {
    int32_t numerator, denominator, clocks, thirtySeconds;
  };
  COpMidiTimeSignatureChg(CMidiSystem* bar, int32_t numerator, int32_t denominator, int32_t clocks,
                          int32_t thirtySeconds);
  COpMidiTimeSignatureChg(CMidi* midi, const IdPath& ids, Values before, Values after);
  // Fails for a time signature no bar can hold.
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  Values m_old;
  Values m_new;
};

class COpMidiEventIns : public CMidiAtomOperation {
 public:
  COpMidiEventIns(CMidiMeasure* measure, int32_t id, int32_t time, uint32_t status,
                  int32_t subType);
  COpMidiEventIns(CMidi* midi, const IdPath& ids, int32_t time, uint32_t status, int32_t subType);
  // Fails for a status without event class.
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_time;
  uint32_t m_status;
  int32_t m_subType;
};

class COpMidiEventDel : public CMidiAtomOperation {
 public:
  explicit COpMidiEventDel(CMidiTrackEvent* event);
  COpMidiEventDel(CMidi* midi, const IdPath& ids, int32_t time, uint32_t status, int32_t subType);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_time;
  uint32_t m_status;
  int32_t m_subType;
};

// Moves an event (both times) to an absolute tick in its track, changing
// measure when needed; afterwards it records where the event is, so that
// its inverse finds it there.
class COpMidiEventTimeChg : public CMidiAtomOperation {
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
  ObjectId m_measureAfter = 0;
  ObjectId m_barAfter = 0;
  TMidiIdReplays m_replays;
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
