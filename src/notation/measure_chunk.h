#pragma once
// Chunks that live in one measure at a horizontal measure position (0 is the
// start of the bar's content, 0x8000 its end), keeping their MIDI partner
// event in the measure's MIDI twin; and those that also have a free
// vertical position word.
#include <cstdint>
#include <string>
#include <vector>

#include "notation/chunk.h"

class CMeasure;
class CPasteAssociationsMap;
class IPropertiesOwner;
struct TPasteFilter;

class CMeasureChunk : public CChunk {
 public:
  // Reference group 0 holds the owner measure's id read from the body.
  static constexpr size_t kMeasureGroup = 0;

  CMeasureChunk(ChunkTag tag, ObjectId id) : CChunk(tag, id) {}
  // A chunk deleted while still listed leaves its measure's list.
  ~CMeasureChunk() override;

  CMeasureChunk* AsMeasureChunk() override { return this; }
  CMeasure* GetMeasure() const { return m_pMeasure; }
  MeasurePos GetPosition() const { return m_position; }

  virtual bool IsLongChunk() const { return false; }
  // Whether the measure writes the chunk with its own record (a spanner's
  // segments never are).
  virtual bool IsStored() const { return true; }
  // A spanner's on-screen segment ("slu~", ...): range deletes skip these.
  virtual bool IsSpanSegment() const;
  // Clears the second display flag.
  virtual void UnmarkAll() { Unmark(); }
  // The custom text shown instead of the standard symbol or word.
  virtual void SetUncommonName(const std::string& text) { (void)text; }
  virtual std::string GetUncommonName() const { return {}; }

  // Makes the measure the owner and lets it list the chunk (either entry
  // point does the whole work once), then moves or creates the MIDI
  // partner. False when the measure is the owner already.
  virtual bool AttachToMeasure(CMeasure* measure);
  // Removes the MIDI partner, clears the owner and lets the measure unlist
  // the chunk, append it to the collector and delete it when asked. False
  // when the measure is not the owner. The chunk may be gone afterwards.
  virtual bool DetachFromMeasure(CMeasure* measure, bool deleteIt, ScoreObjectList* collector);
  // The chunk's rectangles for a laid-out line: taken from the pool,
  // appended to the list; x offset and unit width come from the line.
  virtual void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t unit,
                                  std::vector<int32_t>& list, uint32_t layoutFlags) = 0;
  // A change of measure (when it differs) and of position, as edits.
  virtual void MoveToWithUndo(COperationManager& manager, CMeasure* measure, MeasurePos position);
  virtual void SetPositionWithUndo(COperationManager& manager, MeasurePos position);
  // Whether the position is allowed, else an alternative; always allowed here.
  virtual bool ValidatePosition(MeasurePos position, MeasurePos& alternative) const;
  virtual void SetMeasureWithUndo(COperationManager& manager, CMeasure* measure);
  // Brings this chunk and the other to one position; false when no position
  // suits both.
  virtual bool AlignPositionWithUndo(COperationManager& manager, CMeasureChunk& other);
  // No undo.
  virtual void SetPosition(MeasurePos position) { m_position = position; }
  virtual void RefreshParts() {}
  virtual bool IsPartSelected(ChunkTag tag) const;
  // The options of the document whose score holds the measure; null when
  // there is none.
  IPropertiesOwner* GetDocumentOptions() const;
  // Inserts a copy into another measure; nothing here.
  virtual void PasteInto(CMeasure& measure, COperationManager& manager,
                         CPasteAssociationsMap* associations, const TPasteFilter* filter,
                         MeasurePos offset) const;
  // The time in score units of the chunk in its bar, interpolated between
  // the vertical events around it.
  virtual ScoreTime GetTimeInBar() const;

  // x of the position: content offset + content width x position / 0x8000,
  // and for an event the room of a clef change at the same position.
  int32_t GetX() const;
  // The bar's index in its part above the position: orders chunks across bars.
  int64_t GetOrderKey() const;
  // The measure id read from the body, before the link pass.
  ObjectId GetOwnerMeasureId() const;
  // Step "Change chunk visibility".
  void HideWithUndo(COperationManager& manager, bool hidden);
  void SetUncommonNameWithUndo(COperationManager& manager, const std::string& text);

  // The horizontal move (kind 1) and the spacing handle of vertical events
  // (kind 8, a position word for the first measure of the line).
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  // Without an undo history the chunk goes at once; with one its hidden flag
  // is recorded (re-created chunks are shown) before the deletion.
  bool DeleteWithUndo(COperationManager& manager) override;
  bool IsMeasureChunk() const override { return true; }
  void InitReferenceIds() override;
  // Owner measure id, position.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // The measure named by the body becomes the owner; the measure lists the
  // chunk in its own link.
  void Link(CScoreObject* target) override;
  void ForgetLinks() override { m_pMeasure = nullptr; }

  // Handle kinds handed back to ApplyHandleDrag.
  static constexpr int32_t kHorizontalHandle = 1;
  static constexpr int32_t kPositionWordHandle = 7;
  static constexpr int32_t kSpacingHandle = 8;

 protected:
  // The owner as the measure's repair after a load sets it.
  friend class CMeasure;
  void SetOwner(CMeasure* measure) { m_pMeasure = measure; }
  // The measure position of x in the owner's content area, truncated
  // toward zero, not clamped (0 without a content width).
  MeasurePos PositionOfX(int32_t x) const;

 private:
  // The width of a shown clef change at an event's position, else 0.
  int32_t ClefRoomBefore() const;
  CMeasure* m_pMeasure = nullptr;
  MeasurePos m_position = 0;
};

// A measure chunk with a free vertical position word; a word read without
// placement bits is placed on the own staff.
class CMeasureSimplePosChunk : public CMeasureChunk {
 public:
  CMeasureSimplePosChunk(ChunkTag tag, ObjectId id, uint32_t positionWord)
      : CMeasureChunk(tag, id), m_positionWord(positionWord) {}

  uint32_t GetPositionWord() const { return m_positionWord; }
  // No undo.
  void SetPositionWord(uint32_t word) { m_positionWord = word; }
  void SetPitchWithUndo(COperationManager& manager, uint32_t positionWord);

  // Kind 7: the new position word, then the x, which may carry the chunk
  // into the previous or next measure of the line.
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  // One handle at the item's x with the position word (kind 7).
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  // Records the position word too before the deletion.
  bool DeleteWithUndo(COperationManager& manager) override;
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;

 private:
  uint32_t m_positionWord;
};

// A position word without placement bits read from a file is placed on the
// own staff.
uint32_t RepairPositionWord(uint32_t word);

// Where a drag of a simple-position chunk to a position outside its measure
// lands in the previous (position < 0) or next (position > 0x8000) measure.
MeasurePos WrapIntoPreviousMeasure(MeasurePos position);
MeasurePos WrapIntoNextMeasure(MeasurePos position);
