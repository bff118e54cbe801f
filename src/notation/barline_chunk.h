#pragma once
// The barline between two bars of a part. Neighbouring bars share it: it is
// the end barline of the bar before it and the start barline of the bar
// after it. It carries the barline kind, the repeat and alternative-ending
// marks, the layout break mark and the number of the bar that begins at it.
// Jump symbols and drawing join it with the notation objects.
#include <cstdint>

#include "model/score_object.h"

class COperationManager;
class CPart;
class CSystem;

class CBarlineChunk : public CScoreObject {
 public:
  // Kinds.
  static constexpr int32_t kSingle = 1;
  static constexpr int32_t kDouble = 2;
  static constexpr int32_t kFinal = 3;
  static constexpr int32_t kLeftRepeat = 4;
  static constexpr int32_t kRightRepeat = 5;
  static constexpr int32_t kDoubleRepeat = 6;
  // Parameters of GetParam / SetParam.
  enum Param { kParamKind = 0, kParamHidden = 1, kParamBreak = 2, kParamRepeatCount = 3 };
  static constexpr uint8_t kDefaultRepeatCount = 2;

  // A barline read from a file: kind 1 and no part until its body is read.
  explicit CBarlineChunk(ObjectId id) : CBarlineChunk(id, nullptr, kSingle) {}
  CBarlineChunk(ObjectId id, CPart* part, int32_t kind);

  CSystem* GetBarBefore() const { return m_pBarBefore; }
  CSystem* GetBarAfter() const { return m_pBarAfter; }
  CPart* GetPart() const { return m_pPart; }
  void SetPart(CPart* part) { m_pPart = part; }

  // Makes the bar the one after the barline (after set) or before it, and
  // the barline that bar's start or end barline.
  void AttachSystem(CSystem* bar, bool after);
  // Clears the link to the bar on whichever side it stands and lets the bar
  // forget the barline. A barline left with neither bar is appended to the
  // collector (when given) and deletes itself; answers whether it did.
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
  void SetEndingMaskWithUndo(COperationManager& manager, int32_t mask);
  void SetEndingEndWithUndo(COperationManager& manager, bool value);
  // Sets every stored value to itself as an edit, so that undoing the
  // deletion of the barline's bar gives a re-created barline these values.
  void RecordForUndo(COperationManager& manager);
  bool IsHidden() const { return m_hidden != 0; }
  void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }
  int32_t GetEndingMask() const { return m_endingMask; }
  void SetEndingMask(int32_t mask) { m_endingMask = mask; }
  bool EndsEnding() const { return m_endingEnd != 0; }
  void SetEndsEnding(bool value) { m_endingEnd = value ? 1 : 0; }

  // When two barlines become one: ending marks and repeat counts combined.
  void MergeFrom(const CBarlineChunk& other);
  // Pasting bars: the target takes, as edits, this barline's kind and
  // ending marks (and, once barlines hold them, copies of its jumps).
  void CopyPropertiesTo(CBarlineChunk& target, COperationManager& manager) const;

  void WriteBody(CVazWriter& writer) const override;
  void ReadBody(CVazReader& reader) override;
  void Link(CScoreObject* target) override;
  void ForgetLinks() override;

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
  uint8_t m_hidden = 0;
};
