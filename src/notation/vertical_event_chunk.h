#pragma once
// A vertical event: one time position inside one measure of one staff,
// holding the notes and rests of up to four voices that start there (one
// duration chunk per voice slot; the slot number is the voice), its time in
// the bar and the grace-note flag. Lyrics, the arpeggio, visiting events in
// neighbouring staves, the accidental state, layout and drawing come with
// the rest of the vertical-event family; so does reading its record.
#include <array>
#include <cstdint>

#include "notation/measure_chunk.h"

class CClefChunk;
class CDurationChunk;

class CVerticalEventChunk : public CMeasureChunk {
 public:
  static constexpr int kVoiceCount = 4;
  // Time of an event before the timing pass has reached it.
  static constexpr ScoreTime kNoTime = -1;

  explicit CVerticalEventChunk(ObjectId id);
  // Deletes its voices.
  ~CVerticalEventChunk() override;

  // --- Voices
  CDurationChunk* GetVoiceChunk(int slot) const;
  // The first empty slot; -1 when all four are taken.
  int GetFreeSlot() const;
  bool HasVoices() const { return CountVoices() > 0; }
  int CountVoices() const;
  // Takes the chunk into the slot (-1: the first free one, written back into
  // the chunk's voice); false when the slot is taken or out of range. A
  // chunk not yet owned by this event attaches itself first.
  bool AcceptDurationChunk(CDurationChunk* chunk, int slot);
  // Empties the slot that holds the chunk.
  void RemoveDurationChunk(CDurationChunk* chunk);
  // Moves the chunk to the slot; a chunk already there goes to the slot the
  // moved one left. Each moved chunk takes its new slot as its voice.
  bool MoveToVoiceSlot(CDurationChunk* chunk, int slot);
  // The chunk in the slot of the new voice gets that permanent voice, every
  // other voice with a permanent voice that differs from its slot none; as
  // edits.
  void FixPermanentVoices(COperationManager& manager, int voice);

  // Lays the event out again after a change of its voices (the measure
  // spacing pass, once measures are laid out).
  void Relayout() {}

  // --- Time
  ScoreTime GetTime() const { return m_time; }
  void SetTime(ScoreTime time) { m_time = time; }
  // What grace events in front of the event took from it.
  ScoreTime GetGraceTime() const { return m_graceTime; }
  void SetGraceTime(ScoreTime time) { m_graceTime = time; }
  bool IsGrace() const { return m_grace; }
  void SetGrace(bool grace) { m_grace = grace; }

  // The clef that governs the event when one inside the measure precedes it
  // (null: the measure's start clef).
  CClefChunk* GetClefLink() const { return m_pClef; }
  void SetClef(CClefChunk* clef);
  // A clef being destroyed.
  void ForgetClef(const CClefChunk* clef) {
    if (m_pClef == clef) m_pClef = nullptr;
  }

  // The voices, then the event.
  void CollectObjects(ScoreObjectList& list) override;
  CChunk* FindChildById(ObjectId id) const override;
  // Grace flag, the four voice ids (0 for an empty slot, and with a
  // selection for a voice that is not copy-marked), arpeggio id (none yet)
  // and the lyric records (none yet).
  void WriteBody(CVazWriter& writer) const override;
  // The voices' records.
  void WriteDependants(CVazWriter& writer) const override;

  // The event's own rectangle, its drawing and its tools come with its
  // layout; the voices draw themselves.
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  int32_t GetToolId() const override { return 0; }
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;

 private:
  std::array<CDurationChunk*, kVoiceCount> m_voices{};
  ScoreTime m_time = kNoTime;
  ScoreTime m_graceTime = 0;
  bool m_grace = false;
  CClefChunk* m_pClef = nullptr;
};
