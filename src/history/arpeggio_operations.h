#pragma once
// Undoable changes of arpeggios. An arpeggio hangs in its vertical event:
// the path runs to the event (levels 0 to 4) with the arpeggio at level 5.
#include <utility>

#include "history/value_atom.h"

class CArpeggioChunk;
class CVerticalEventChunk;

// A new arpeggio under the id at level 5 at the event; its inverse is
// COpArpeggioDel.
class COpArpeggioIns : public CScoreAtomOperation {
 public:
  COpArpeggioIns(CVerticalEventChunk* ve, ObjectId id, int32_t arrow);
  COpArpeggioIns(CScore* score, const IdPath& ids, int32_t arrow);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_arrow;
};

// Detaches and deletes the arpeggio; keeps the arrow it was made with.
class COpArpeggioDel : public CScoreAtomOperation {
 public:
  explicit COpArpeggioDel(CArpeggioChunk* arpeggio);
  COpArpeggioDel(CScore* score, const IdPath& ids, int32_t arrow);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_arrow;
};

// The highest and lowest pitch covered.
class COpArpeggioChangePitches
    : public TValueAtom<COpArpeggioChangePitches, std::pair<int32_t, int32_t>> {
 public:
  COpArpeggioChangePitches(CArpeggioChunk* arpeggio, int32_t highest, int32_t lowest);
  COpArpeggioChangePitches(const COpArpeggioChangePitches& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(const std::pair<int32_t, int32_t>& range);
};

// The play style, passed along the chain.
class COpArpeggioProperty : public TValueAtom<COpArpeggioProperty, uint8_t> {
 public:
  COpArpeggioProperty(CArpeggioChunk* arpeggio, uint8_t style);
  COpArpeggioProperty(const COpArpeggioProperty& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(uint8_t style);
};

// Connects the upper arpeggio with the lower one (of the same bar), or
// disconnects them; the inverse does the opposite.
class COpArpeggioConnect : public CScoreAtomOperation {
 public:
  // The second object may stand in another bar.
  bool ReachesPastItsBar() const override {
    return CScoreAtomOperation::ReachesPastItsBar() || m_lowerIds[1] != m_targetIds[1];
  }
  COpArpeggioConnect(CArpeggioChunk* upper, CArpeggioChunk* lower, bool connect);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  COpArpeggioConnect(const COpArpeggioConnect& other, bool connect);

  IdPath m_lowerIds{};
  TargetPath m_lower{};
  bool m_connect;
};
