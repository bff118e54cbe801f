#pragma once
// The data base of gradual dynamics spans (crescendo and diminuendo words,
// hairpins): kind, begin and end velocity, voice and the height of the mark.
// In playback the notes it covers run from the begin to the end velocity.
#include <cstdint>

#include "notation/covered_stems.h"
#include "notation/long_chunk_data.h"

class CVerticalEventChunk;

class CDynamicsChunkData : public CLongChunkData {
 public:
  static constexpr int32_t kCrescendo = 1;
  static constexpr int32_t kDiminuendo = 2;
  // Own staff, 16 steps above the bottom line.
  static constexpr uint32_t kDefaultBasePosition = 0x8801000;

  int32_t GetBeginVelocity() const { return m_beginVelocity; }
  int32_t GetEndVelocity() const { return m_endVelocity; }
  // The stems between the markers in the span's voice; a span without its
  // end covers nothing.
  const std::vector<CStemChunk*>& GetCoveredStems() const { return m_covered.Get(); }
  bool IsFirstCoveredEvent(const CVerticalEventChunk* event) const {
    return event && m_covered.GetFirstEvent() == event;
  }
  bool IsLastCoveredEvent(const CVerticalEventChunk* event) const {
    return event && m_covered.GetLastEvent() == event;
  }
  void CollectCovered() override;
  const CCoveredStems* GetCoveredStemSet() const override { return &m_covered; }
  void SyncMidiGroup() override { SyncMidiGroupWith(m_covered.GetNotes()); }
  void MarkCovered(bool mark) override { m_covered.Mark(mark); }
  void RemoveCoveredStem(CStemChunk* stem) override { m_covered.Remove(stem); }
  // Each setter lets playback follow at once.
  void SetBeginVelocity(int32_t velocity);
  void SetEndVelocity(int32_t velocity);
  // One step "Dynamics properties".
  void SetVelocitiesWithUndo(COperationManager& manager, int32_t begin, int32_t end);

  int32_t GetKind() const override { return m_kind; }
  bool HasBasePitch() const override { return true; }
  uint32_t GetBasePitch() const override { return m_basePosition; }
  void SetBasePitch(uint32_t word) override { m_basePosition = word; }
  int32_t GetVoice() const override { return m_voice; }
  void SetVoice(int32_t voice) override { m_voice = voice; }
  // Nine eighths of the size unit past the end marker.
  int32_t GetEndHandleOffset(int32_t unit) const override { return (9 * unit) / 8; }

  // Base body, voice (from version 524), kind, base position, velocities.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 protected:
  // Velocities of the kind from the program's options; a kind other than
  // crescendo or diminuendo becomes a crescendo from 50 to 105.
  CDynamicsChunkData(ChunkTag tag, ObjectId id, int32_t kind);
  // Releases the covered stems.
  ~CDynamicsChunkData() override;

  int32_t m_kind;
  int32_t m_beginVelocity = 50;
  int32_t m_endVelocity = 105;
  int32_t m_voice = -1;
  uint32_t m_basePosition = kDefaultBasePosition;
  CCoveredStems m_covered;
};
