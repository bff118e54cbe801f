#pragma once
// The note event of the MIDI model: a key, sounding and notated velocities
// and durations, and its note-off partner. A note that crosses a bar line is
// a chain of tied pieces, one per measure; only the last piece of a chain
// carries the note-off.
#include <cstdint>

#include "midi/model/midi_track_event.h"

class CMidiNote : public CMidiDurationEvent {
 public:
  explicit CMidiNote(int32_t id);
  CMidiNote(int32_t id, int32_t key, int32_t velocity, int32_t time, int32_t duration);
  // A piece like `other`: status, key, velocities, times, sounding duration
  // and voice; no links; the notated duration stays 0.
  CMidiNote(int32_t id, const CMidiNote& other);
  // Leaves its tie chain, so that no neighbour keeps a link to it.
  ~CMidiNote() override;

  int32_t GetKey() const { return m_key; }
  int32_t GetVelocity() const { return m_velocity; }
  int32_t GetNotatedVelocity() const { return m_notatedVelocity; }
  int32_t GetReleaseVelocity() const { return m_releaseVelocity; }
  int32_t GetNotatedReleaseVelocity() const { return m_notatedReleaseVelocity; }
  int32_t GetVoice() const { return m_voice; }
  void SetVoice(int32_t voice) { m_voice = voice; }

  // Values are limited to 0..127; with `wholeChain` every tied piece takes
  // the velocities too.
  void SetPitch(int32_t key);
  void SetVelocities(int32_t velocity, int32_t notatedVelocity, bool wholeChain);

  // A piece counts as selected or marked when any piece of its chain is.
  bool IsSelected() const override;
  bool IsMarked() const override;
  CMidiTrackEvent* Clone() const override;
  // Every piece of the chain plays on the instrument.
  void SetInstrument(CMidiInstrument* instrument) override;
  // The partner of a chain belongs to its last piece.
  void UpdateEndEvent() override;
  // Releases key, velocity and duration first, so that the undo gives them
  // back.
  bool Delete(COperationManager& manager) override;
  void DumpValues(std::ostream& out) const override;

  CMidiNote* GetTiePrev() const { return m_pTiePrev; }
  CMidiNote* GetTieNext() const { return m_pTieNext; }
  // Set one tie link keeping both sides reciprocal.
  void SetTieNext(CMidiNote* note);
  void SetTiePrev(CMidiNote* note);
  CMidiNote* GetTieHead();
  CMidiNote* GetTieTail();
  CMidiDurationEndEvent* GetChainEndEvent() { return GetTieTail()->GetEndEvent(); }
  // Sum of the durations of all pieces from the head (notated ones for 1).
  int32_t GetTotalDuration(bool notated = false) const;
  // Whether this piece owns the chain's note-off and whether the chain needs
  // one at all.
  void GetWriteFlags(bool& ownsEnd, bool& needsEnd) const;

  // Undoable changes through the track. The key goes to every piece of a
  // chain without score twin, the velocity always to the whole chain.
  bool ChangeNote(COperationManager& manager, int32_t key, int32_t velocity);
  bool ChangePitch(COperationManager& manager, int32_t key) {
    return ChangeNote(manager, key, m_velocity);
  }
  bool ChangeVelocity(COperationManager& manager, int32_t velocity) {
    return ChangeNote(manager, m_key, velocity);
  }
  // The chain's total duration; bars are added undoably when it reaches
  // past the last one.
  bool ChangeDuration(COperationManager& manager, int32_t duration);

 private:
  void SetOneInstrument(CMidiInstrument* instrument) { SetOwnInstrument(instrument, true); }

  int32_t m_key = 0;
  int32_t m_velocity = 0;
  int32_t m_notatedVelocity = 0;
  int32_t m_releaseVelocity = 0;
  int32_t m_notatedReleaseVelocity = 0;
  CMidiNote* m_pTiePrev = nullptr;
  CMidiNote* m_pTieNext = nullptr;
  int32_t m_voice = -1;
};

// The value limited to a data byte, 0..127.
inline int32_t ClampTo7Bit(int32_t value) {
  return value < 0 ? 0 : (value > 127 ? 127 : value);
}
