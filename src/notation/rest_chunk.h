#pragma once
// A rest in one voice slot of a vertical event: a duration chunk with a
// vertical position (a pitch word, the middle line of its own staff by
// default); its glyph follows from the duration code.
#include <cstdint>

#include "notation/duration_chunk.h"

class CRestChunk : public CDurationChunk {
 public:
  static constexpr uint32_t kDefaultBasePitch = 0x88004;

  CRestChunk(ObjectId id, int32_t code, int32_t dots = 0);

  uint32_t GetBasePitch() const { return m_basePitch; }
  void SetBasePitch(uint32_t pitch);
  void SetBasePitchWithUndo(COperationManager& manager, uint32_t pitch);
  // Width in quarter note-head widths by duration code.
  static int32_t GetRestWidth(int32_t code);

  int32_t GetAccidentalWidth() const override { return 0; }
  int32_t GetExtraWidth() const override {
    return GetRestWidth(GetDurationCode()) + GetHorizontalOffset();
  }
  bool IsBeamed() const override { return false; }
  void SetBeam(CBeamChunkData* beam) override { (void)beam; }
  CBeamChunkData* GetBeam() const override { return nullptr; }
  bool IsFirstInBeam() const override { return false; }
  CLongTremoloChunkData* GetLongTremolo() const override { return nullptr; }
  bool IsLongTremoloStart() const override { return false; }
  CDurationChunk* GetTiedStem(int32_t direction) const override {
    (void)direction;
    return nullptr;
  }
  int32_t GetTopPosition() const override;
  int32_t GetBottomPosition() const override;
  uint32_t GetTopPitch() const override { return m_basePitch; }
  uint32_t GetBottomPitch() const override { return m_basePitch; }
  // The placement stays; the staff offset of a move is not applied.
  void ShiftPitchWithUndo(COperationManager& manager, int32_t steps) override;
  bool IsInStaffAbove() const override { return (m_basePitch & kStaffAbove) != 0; }
  bool IsInStaffBelow() const override { return (m_basePitch & kStaffBelow) != 0; }
  bool IsWithinOwnStaff() const override { return (m_basePitch & kOwnStaff) != 0; }
  // Step "Delete rest": the values a re-created rest lacks first.
  bool DeleteWithUndo(COperationManager& manager) override;

  void CreateDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                          std::vector<int32_t>& list, uint32_t layoutFlags) override;
  // One vertical handle at the middle of the rest and its pitch; dragged, it
  // sets the base pitch.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  static constexpr int32_t kPitchHandle = 6;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;
  int32_t GetToolId() const override;
  // The dots tool.
  int32_t GetExtraToolId1(uint32_t filter) const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;

  // The duration chunk's body, then the base pitch word.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 private:
  uint32_t m_basePitch = kDefaultBasePitch;
};

// Adds the insertion of a rest of the code into the event's free slot;
// answers it (null when none was made).
CRestChunk* InsertRestWithUndo(COperationManager& manager, CVerticalEventChunk* ve, int slot,
                               int32_t code);
