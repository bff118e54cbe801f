#pragma once
// The barline between two bars of a part. Neighbouring bars share it: it is
// the end barline of the bar before it and the start barline of the bar
// after it. It carries the barline kind, the repeat and alternative-ending
// marks, the layout break mark, the number of the bar that begins at it and
// the jump symbols attached to it.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "notation/chunk.h"

class CJumpChunk;
class COperationManager;
class CPart;
class CSystem;

class CBarlineChunk : public CChunk {
 public:
  // Kinds.
  static constexpr int32_t kSingle = 1;
  static constexpr int32_t kDouble = 2;
  static constexpr int32_t kFinal = 3;
  static constexpr int32_t kLeftRepeat = 4;
  static constexpr int32_t kRightRepeat = 5;
  static constexpr int32_t kDoubleRepeat = 6;
  // A left repeat shown at the end of a line as a double or a final barline.
  static constexpr int32_t kLeftRepeatDoubleAtEnd = 7;
  static constexpr int32_t kLeftRepeatFinalAtEnd = 8;
  // Parameters of GetParam / SetParam.
  enum Param { kParamKind = 0, kParamHidden = 1, kParamBreak = 2, kParamRepeatCount = 3 };
  static constexpr uint8_t kDefaultRepeatCount = 2;

  // A barline read from a file: kind 1 and no part until its body is read.
  explicit CBarlineChunk(ObjectId id) : CBarlineChunk(id, nullptr, kSingle) {}
  CBarlineChunk(ObjectId id, CPart* part, int32_t kind);
  // Its jumps are detached and deleted.
  ~CBarlineChunk() override;

  CSystem* GetBarBefore() const { return m_pBarBefore; }
  CSystem* GetBarAfter() const { return m_pBarAfter; }
  CPart* GetPart() const { return m_pPart; }
  void SetPart(CPart* part) { m_pPart = part; }

  // Makes the bar the one after the barline (after set) or before it, and
  // the barline that bar's start or end barline.
  void AttachSystem(CSystem* bar, bool after);
  // Clears the link to the bar on whichever side it stands and lets the bar
  // forget the barline. A barline left with neither bar is appended to the
  // collector (when given), its jumps with it, and deletes itself; answers
  // whether it did.
  bool DetachSystem(CSystem* bar, ScoreObjectList* collector);

  // Number of the bar that begins at the barline; recomputed by the bar
  // numbering, never stored.
  int32_t GetNumber() const { return m_number; }
  void SetNumber(int32_t number) { m_number = number; }

  int32_t GetKind() const { return m_kind; }
  int32_t GetParam(int param) const;
  void SetParam(int param, int32_t value);
  // Adds the change to the open edit; the old value is kept for undo.
  void SetParamWithUndo(COperationManager& manager, int param, int32_t value);
  // The ending marks as edits; the kind follows (NormalizeKindWithUndo).
  void SetEndingMaskWithUndo(COperationManager& manager, int32_t mask);
  void SetEndingEndWithUndo(COperationManager& manager, bool value);
  // After a change of the ending marks: an ending that ends here makes a
  // right repeat when another starts here too; one that only starts makes a
  // plain barline; one that only ends turns a plain or double barline into
  // a final one. As edits.
  void NormalizeKindWithUndo(COperationManager& manager);
  // Sets every stored value to itself as an edit, so that undoing the
  // deletion of the barline's bar gives a re-created barline these values.
  void RecordForUndo(COperationManager& manager);
  int32_t GetEndingMask() const { return m_endingMask; }
  void SetEndingMask(int32_t mask) { m_endingMask = mask; }
  bool EndsEnding() const { return m_endingEnd != 0; }
  void SetEndsEnding(bool value) { m_endingEnd = value ? 1 : 0; }

  // When two barlines become one: ending marks and repeat counts combined,
  // and the other's jumps move here.
  void MergeFrom(CBarlineChunk& other);
  // Pasting bars: the target takes, as edits, this barline's kind, ending
  // marks and copies of its jumps.
  void CopyPropertiesTo(CBarlineChunk& target, COperationManager& manager) const;
  // Removes the barline between its two bars as an edit: its marks and
  // jumps go, the bar after is merged into the bar before (keepPositions:
  // the content keeps its measure positions), which takes both widths.
  // False without both bars.
  bool MergeBarsWithUndo(COperationManager& manager, bool keepPositions);
  // The ending that this barline ends starts at the barline answered (and
  // its mask); walking back stops with 0 at a barline that ends another.
  int32_t FindEndingStart(CBarlineChunk** start) const;
  // The barline where the ending starting here ends; null when another
  // ending starts first or none ends.
  CBarlineChunk* FindEndingEnd() const;

  // --- Jumps, in attach order
  const std::vector<CJumpChunk*>& GetJumps() const { return m_jumps; }
  CJumpChunk* FindJump(ObjectId id) const;
  CJumpChunk* GetJump(size_t index) const {
    return index < m_jumps.size() ? m_jumps[index] : nullptr;
  }
  bool HasJump(int32_t kind) const { return FindJumpOfKind(kind) != nullptr; }
  CJumpChunk* FindJumpOfKind(int32_t kind) const;
  // Sets the flag of every attached kind (kinds outside the array skipped).
  void MarkJumpKinds(uint8_t* flags, size_t count) const;
  // Called by the jump's attach and detach.
  void AddJump(CJumpChunk* jump);
  void ForgetJump(const CJumpChunk* jump);
  void DeleteJumpsWithUndo(COperationManager& manager);
  // Clears the second display flag here and on the jumps.
  void UnmarkWithJumps();
  // The jumps' rectangles for the barline's item at x.
  void CreateJumpDisplayItems(TDisplayItemPool& pool, int32_t x, int32_t unit,
                              std::vector<int32_t>& list, bool atLineStart, bool atLineEnd);

  // Reference ids filled directly by the legacy converter; a zero id leaves
  // its entry as it was.
  void SetReferenceIds(ObjectId barBefore, ObjectId barAfter, ObjectId part);
  void AddJumpId(ObjectId id);

  int32_t GetToolId() const override;
  bool AcceptsTool(uint32_t modeFlags, int32_t toolId, uint32_t extra) const override;
  // One width handle per barline and staff line, on its stroke: none at a
  // line's start nor on a second stroke; kind 2 at the line's end, else 4.
  void CreateHandles(THandlePool& pool, std::vector<int32_t>& list,
                     const TDisplayListItem& item) override;
  // Moves the barline to x (line units): the bar before grows by as much as
  // the bar after shrinks, each keeping a width of at least 1; at a line's
  // end only the bar before changes.
  void ApplyHandleDrag(const TDragHandle& handle, int32_t x, int32_t value,
                       COperationManager& manager) override;
  static constexpr int32_t kLineEndHandle = 2;
  static constexpr int32_t kBarlineHandle = 4;
  // The barline glyph belongs to the line layout, which knows where lines
  // start and end; the barline draws its jumps.
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect* clip) const override;

  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  // The jumps' records follow the barline's.
  void WriteDependants(CVazWriter& writer) const override;
  // The jumps, then the barline.
  void CollectObjects(ScoreObjectList& list) override;
  void Link(CScoreObject* target) override;
  void ForgetLinks() override;
  // After the link pass of a load: keeps the jumps that name this barline
  // and are not claimed elsewhere; the bars and the part are linked anew.
  void RepairAfterLink(CLoadClaims& claimed);

 private:
  CSystem* m_pBarBefore = nullptr;
  CSystem* m_pBarAfter = nullptr;
  CPart* m_pPart = nullptr;
  int32_t m_number = 0;
  int32_t m_kind;
  int32_t m_endingMask = 0;
  uint8_t m_repeatCount = kDefaultRepeatCount;
  uint8_t m_endingEnd = 0;
  uint8_t m_break = 0;
  std::vector<CJumpChunk*> m_jumps;
};
