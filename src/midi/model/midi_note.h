#pragma once
// The note event of the MIDI model: a key, sounding and notated velocities
// and release velocities, sounding and notated durations, and its note-off
// partner. A note that crosses a bar line is a chain of tied pieces, one per
// measure; only the last piece of a chain carries the note-off. A note that
// a note group generated keeps a link to the note it came from.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_track_event.h"

class CNoteChunk;

class CMidiNote : public CMidiDurationEvent {
 public:
  // Inline: a file read makes a note per note-on.
  explicit CMidiNote(int32_t id, uint32_t status = nv::midi_status::kNoteOn)
      : CMidiDurationEvent(id, status) {}
  CMidiNote(int32_t id, int32_t key, int32_t velocity, int32_t time, int32_t duration);
  // A piece like `other`: status, key, velocities, times, sounding duration
  // and voice; no links; the notated duration stays 0.
  CMidiNote(int32_t id, const CMidiNote& other);
  // Leaves its tie chain and its source link, so that no neighbour keeps a
  // link to it.
  ~CMidiNote() override;

  int32_t GetKey() const { return m_key; }
  int32_t GetVelocity() const { return m_velocity; }
  int32_t GetNotatedVelocity() const { return m_notatedVelocity; }
  int32_t GetReleaseVelocity() const { return m_releaseVelocity; }
  int32_t GetNotatedReleaseVelocity() const { return m_notatedReleaseVelocity; }
  // The notated velocity in value mode 1, else the sounding one.
  int32_t GetVelocityInMode(int32_t mode) const {
    return mode == 1 ? m_notatedVelocity : m_velocity;
  }
  // The score voice (0 to 3, up to 6 kept), -1 for none.
  int32_t GetVoice() const { return int32_t{m_noteVoice} - 1; }
  // The score note head this note plays; null when none.
  CNoteChunk* GetNoteChunk() const;
  // Links the note head (null: unlinks) and takes the head's voice.
  void SetScoreTwin(CNoteChunk* head);

  // --- The note groups that act on the note, in joining order. Joining
  // and leaving keep the group's member list in step.
  const std::vector<CMidiNoteGroup*>& GetGroups() const;
  bool HasGroups() const { return !GetGroups().empty(); }
  bool HasGroup(const CMidiNoteGroup* group) const;
  void JoinGroup(CMidiNoteGroup* group);
  void LeaveGroup(CMidiNoteGroup* group);
  // A note that joins another measure has its groups register with it.
  bool AttachToMeasure(CMidiMeasure* measure) override;
  void SetVoice(int32_t voice) {
    m_noteVoice = static_cast<uint8_t>(std::clamp(voice, -1, kMaxVoice) + 1);
  }
  static constexpr int32_t kMaxVoice = 6;

  // Values are limited to 0..127; with `wholeChain` every tied piece takes
  // them too.
  void SetPitch(int32_t key);
  void SetVelocity(int32_t velocity, bool wholeChain);
  void SetNotatedVelocity(int32_t velocity, bool wholeChain);
  void SetVelocities(int32_t velocity, int32_t notatedVelocity, bool wholeChain);
  // Inline for one note: a file read sets it for every note it closes.
  void SetReleaseVelocity(int32_t velocity, bool wholeChain) {
    if (wholeChain)
      SetChainReleaseVelocity(velocity);
    else
      m_releaseVelocity = static_cast<uint8_t>(ClampTo7Bit(velocity));
  }
  void SetNotatedReleaseVelocity(int32_t velocity, bool wholeChain);
  void SetReleaseVelocities(int32_t velocity, int32_t notatedVelocity, bool wholeChain);
  // Key, the four velocities, both times, the sounding duration, voice and
  // instrument of the other note; the own source and generated links go.
  void CopyFrom(const CMidiNote& other);

  // A piece counts as selected or marked when any note of its family is.
  bool IsSelected() const override;
  bool IsMarked() const override;
  CMidiTrackEvent* Clone() const override;
  // A generated note stands for the note it was generated from.
  CMidiTrackEvent* GetOriginalEvent() override;
  // Every note of the family plays on the instrument.
  void SetInstrument(CMidiInstrument* instrument) override;
  // The partner of a chain belongs to its last piece.
  void UpdateEndEvent() override;
  // Releases key, velocity and duration first, so that the undo gives them
  // back.
  bool Delete(COperationManager& manager) override;
  // The head moves to the stem of the voice at its place (made when there
  // is none); a stem that carries only this head changes voice itself.
  bool SetScoreChannel(COperationManager& manager, int32_t voice) override;
  CMidiTrackEvent* CopyToMeasure(COperationManager& manager, CMidiMeasure* measure,
                                 int32_t tick) const override;
  void DumpValues(std::ostream& out) const override;

  // Note-on for selectors above 0; note-off on the same channel and port
  // with the release velocity for the others.
  uint32_t GetStatusWord(int32_t selector) const override;
  uint32_t GetMessage(int32_t selector) const override;
  std::string GetText() const override;
  // Status, the key the instrument's transposition gives (live messages
  // carry the stored key), the velocity (notated for notation).
  void Write(CMidiByteWriter& out, bool forNotation) const override;
  void WriteEnd(CMidiByteWriter& out, bool forNotation) const override;
  // A piece that lasts nothing at the very end of its bar is not written.
  bool ShouldWrite(bool forNotation) const override;
  // Key and velocity; a velocity of 0 makes the event a note-off with
  // velocities 64. Inline: a file read makes a note per note-on.
  bool ReadData(CMidiByteReader& in) override {
    TKeyVelocity read;
    if (!ReadKeyVelocity(in, read)) return false;
    TakeKeyVelocity(read);
    return true;
  }
  // The two data bytes of a note-on or note-off as ReadData takes them (a
  // file's note-offs are read without a note of their own); false, nothing
  // set, when they are not both there.
  struct TKeyVelocity {
    uint8_t key = 0;
    uint8_t velocity = 0;
    // A velocity of 0: the note-on ends a note.
    bool endsNote = false;
  };
  // Inline: every note-on and note-off of a file passes here.
  static bool ReadKeyVelocity(CMidiByteReader& in, TKeyVelocity& out) {
    uint8_t key = 0;
    uint8_t velocity = 0;
    in.ReadPair(key, velocity);
    if (in.Failed()) return false;
    out = KeyVelocityOf(key, velocity);
    return true;
  }
  // The same for the two bytes as they stand in the file.
  static TKeyVelocity KeyVelocityOf(uint8_t key, uint8_t velocity) {
    TKeyVelocity out;
    out.key = static_cast<uint8_t>(ClampTo7Bit(key));
    out.endsNote = velocity == 0;
    out.velocity = static_cast<uint8_t>(out.endsNote ? kNoteOffVelocity : ClampTo7Bit(velocity));
    return out;
  }
  // Key and velocity as ReadData takes them, for a reader that read them
  // itself.
  void TakeKeyVelocity(const TKeyVelocity& read) {
    m_key = read.key;
    m_velocity = m_notatedVelocity = read.velocity;
    if (read.endsNote) SetStatus(nv::midi_status::kNoteOff);
  }
  // A note-on read with velocity 0 is a note-off with this velocity.
  static constexpr int32_t kNoteOffVelocity = 64;
  std::string GetColumnText(int column, bool notated) const override;

  // --- Tie chain and generated notes
  // Inline: asked of every note a file read closes and a listing prints,
  // nearly all without ties, which one test of a bit tells.
  CMidiNote* GetTiePrev() const { return GetSingleLink<CMidiNote>(nv::midi_links::kTiePrev); }
  CMidiNote* GetTieNext() const {
    // A read's pieces hold the next one themselves (HoldTieNext).
    if (CMidiDurationEvent* held = GetHeldTieNext()) return static_cast<CMidiNote*>(held);
    return GetSingleLink<CMidiNote>(nv::midi_links::kTieNext);
  }
  // Whether the note is a later piece of a chain, without a lookup of the
  // piece before (a listing passes over every such piece).
  bool HasTiePrev() const { return HasSingleLink(nv::midi_links::kTiePrev); }
  // Set one tie link keeping both sides reciprocal.
  void SetTieNext(CMidiNote* note);
  // For a reader that splits a note it has just closed at bar lines: the
  // note, which has no next piece and no note-off, lasts `duration` (to its
  // bar line) and `next`, a piece just made and in no chain, follows it.
  // No note-off is made or moved; the links are stored with the batch.
  void TieReadPiece(CMidiNote* next, int32_t duration, nv::midi_links::CTieChainBatch& batch) {
    StoreDurations(duration, duration);
    MarkLinked(nv::midi_links::kTieNext);
    next->MarkLinked(nv::midi_links::kTiePrev);
    batch.Tie(this, next);
  }
  void SetTiePrev(CMidiNote* note);
  CMidiNote* GetSourceNote() const;
  CMidiNote* GetGeneratedNote() const;
  // The source / generated pair, kept reciprocal the same way.
  void SetSourceNote(CMidiNote* note);
  void SetGeneratedNote(CMidiNote* note);
  CMidiNote* GetTieHead();
  CMidiNote* GetTieTail();
  CMidiDurationEndEvent* GetChainEndEvent() { return GetTieTail()->GetEndEvent(); }
  // Sum of the durations of all pieces from the head (notated ones for 1).
  int32_t GetTotalDuration(bool notated = false) const;
  // Whether this piece owns the chain's note-off and whether the chain needs
  // one at all.
  void GetWriteFlags(bool& ownsEnd, bool& needsEnd) const;

  // --- Undoable changes
  // The key goes to every piece of a chain without score twin, the velocity
  // always to the whole chain. A note with a score twin changes through the
  // score (the head's sounding pitch, the velocity of its tie chain), which
  // makes the note and its chain again: the caller reads nothing of it after.
  // A manager without history changes the MIDI note alone: its edits are
  // written back into the score when they end.
  bool ChangeNote(COperationManager& manager, int32_t key, int32_t velocity);
  // The same change in the MIDI model alone, score twin or not: for edits
  // that the score takes up later (a drag's edits, written back at its end).
  bool ChangeNoteInMidi(COperationManager& manager, int32_t key, int32_t velocity);
  bool ChangePitch(COperationManager& manager, int32_t key) {
    return ChangeNote(manager, key, m_velocity);
  }
  bool ChangeVelocity(COperationManager& manager, int32_t velocity) {
    return ChangeNote(manager, m_key, velocity);
  }
  // The chain's total duration; bars are added undoably when it reaches
  // past the last one.
  bool ChangeDuration(COperationManager& manager, int32_t duration);
  // Moves the note to an absolute tick and gives its chain the duration.
  bool ChangeTimeAndDuration(COperationManager& manager, int32_t tick, int32_t duration);
  // A new note like this one (instrument, key, velocity, voice) at a tick
  // of the measure.
  CMidiNote* InsertLike(COperationManager& manager, CMidiMeasure* measure, int32_t tick,
                        int32_t duration) const;

 private:
  void SetOneInstrument(CMidiInstrument* instrument) { SetOwnInstrument(instrument, true); }
  // One step through the family: the previous tied note, else the source;
  // the next tied note, else the generated one.
  CMidiNote* FamilyBefore() const {
    CMidiNote* prev = GetTiePrev();
    return prev ? prev : GetSourceNote();
  }
  CMidiNote* FamilyAfter() const {
    CMidiNote* next = GetTieNext();
    return next ? next : GetGeneratedNote();
  }
  // One side of a tie, without the other's.
  void StoreTiePrev(CMidiNote* note);
  void StoreTieNext(CMidiNote* note);
  // The next piece, which the note no longer has.
  CMidiNote* TakeTieNext();
  // One side of the source / generated pair, without the other's.
  void StoreSource(CMidiNote* note);
  void StoreGenerated(CMidiNote* note);
  // Applies `set` to this piece and, with `wholeChain`, to every tied one.
  template <class Set>
  void ForChain(bool wholeChain, Set set);
  void SetChainReleaseVelocity(int32_t velocity);

  // Half a file's events are notes, so a note keeps no field of its own:
  // the key lives beside the instrument's handle, the velocities before the
  // note-off's pointer, the voice in the flag bits. The tie links, the
  // source and generated notes and the groups are rare links
  // (nv::midi_links): most notes of a file read have none of them.
};

// Undoable "Insert midi event": a note of the instrument with the duration,
// key and velocity at a tick of the measure; null when none could be made.
CMidiNote* InsertMidiNote(COperationManager& manager, CMidiMeasure* measure,
                          CMidiInstrument* instrument, int32_t tick, int32_t duration, int32_t key,
                          int32_t velocity);
