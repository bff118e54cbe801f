#pragma once
// A jump or navigation symbol (segno, coda, D.C., D.S., Fine, To Coda,
// repeat-last-measure) attached to a barline, drawn at an offset from the
// barline's x and at its own vertical position. The play order reads the
// kinds of the barlines' jumps.
#include <cstdint>
#include <vector>

#include "notation/chunk.h"

class CBarlineChunk;

class CJumpChunk : public CChunk {
 public:
  enum Kind : int32_t {
    kDaCapoAlCoda = 1,
    kDalSegnoAlCoda = 2,
    kDaCapoAlFine = 3,
    kDaCapoAlSegno = 4,
    kFine = 5,
    kSegno = 6,
    kDalSegnoAlFine = 7,
    kCoda = 8,
    kToCoda = 9,
    kRepeatLastMeasure = 10,
    kDaCapo = 11,
    kDalSegno = 12,
  };
  static constexpr uint32_t kDefaultPositionWord = 0x8800e00;
  // The drawn rectangle reaches four steps above the position word and one
  // below (256 to a step).
  static constexpr int32_t kStepsAbove = 4 * 256;
  static constexpr int32_t kStepsBelow = 256;
  // Room for the flags of MarkJumpKinds: every kind a byte stores.
  static constexpr size_t kKindFlagCount = 256;

  CJumpChunk(ObjectId id, int32_t kind) : CChunk(tags::kJump, id), m_kind(kind) {}
  // A file record: the kind comes with the body.
  explicit CJumpChunk(ObjectId id) : CJumpChunk(id, kSegno) {}
  // Leaves the barline's list.
  ~CJumpChunk() override;

  int32_t GetKind() const { return m_kind; }
  // No undo (a recognised jump becoming another).
  void SetKind(int32_t kind) { m_kind = kind; }
  CBarlineChunk* GetBarline() const { return m_pBarline; }
  // Sets the barline and joins its list (leaving another barline first).
  void AttachToBarline(CBarlineChunk* barline);
  // Leaves the barline's list and forgets it; deleted when asked.
  void DetachFromBarline(bool deleteIt);
  // The barline id before the link pass (the legacy converter).
  void SetBarlineId(ObjectId id);

  uint32_t GetPositionWord() const { return m_positionWord; }
  int32_t GetXOffset() const { return m_xOffset; }
  // No undo.
  void SetPlacement(uint32_t positionWord, int32_t xOffset) {
    m_positionWord = positionWord;
    m_xOffset = xOffset;
  }
  void SetPositionWithUndo(COperationManager& manager, uint32_t positionWord, int32_t xOffset);
  // Its own step "Change chunk visibility".
  void HideWithUndo(COperationManager& manager, bool hidden);
  // Step "Insert jump symbol": a copy of this jump (kind and visibility) on
  // the barline; answers it.
  CJumpChunk* CopyToWithUndo(CBarlineChunk& barline, COperationManager& manager) const;
  // Step "Delete jump symbol": the placement and visibility a re-created
  // jump lacks are recorded first.
  bool DeleteWithUndo(COperationManager& manager) override;

  // The rectangle for the barline's item at x on a line. A barline that
  // ends one line and starts the next shows the texts (D.C., Fine, To Coda
  // ...) only with its line-end item, the segno and coda signs only with
  // its line-start item.
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t barlineX, int32_t unit,
                          std::vector<int32_t>& list, bool atLineStart, bool atLineEnd);
  // One handle at the item's x with the position word, dragged freely.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  // The new position word; the offset follows the horizontal distance.
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;

  int32_t GetToolId() const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;

  // Kind u8, barline id u32, x offset i32, position word u32, hidden u8.
  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // The barline named by the body; the barline's own link lists the jump.
  void Link(CScoreObject* target) override;
  void ForgetLinks() override { m_pBarline = nullptr; }

 private:
  CBarlineChunk* m_pBarline = nullptr;
  int32_t m_kind;
  uint32_t m_positionWord = kDefaultPositionWord;
  int32_t m_xOffset = 0;
};
