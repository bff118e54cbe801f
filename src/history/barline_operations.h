#pragma once
// Undoable changes of barlines and their jump symbols. A barline belongs to
// the two bars it separates, so its atoms address it by its part and its own
// id (and a jump by its id one level below) and find it again among the
// part's barlines at every run.
#include <utility>

#include "history/value_atom.h"

class CBarlineChunk;
class CJumpChunk;

// Parameter 0 kind, 1 hidden, 2 break, 3 repeat count.
class COpBarlineParam : public TValueAtom<COpBarlineParam, int32_t> {
 public:
  COpBarlineParam(CBarlineChunk* barline, int param, int32_t value);
  COpBarlineParam(const COpBarlineParam& other, TSwapValues swap)
      : TValueAtom(other, swap), m_param(other.m_param) {}
  bool Set(int32_t value);
  int GetParam() const { return m_param; }

 private:
  int m_param;
};

// The endings that start at the barline (bit i: ending i + 1); the part's
// bars are numbered again.
class COpBarlineAltRepeatNum : public TValueAtom<COpBarlineAltRepeatNum, int32_t> {
 public:
  COpBarlineAltRepeatNum(CBarlineChunk* barline, int32_t mask);
  COpBarlineAltRepeatNum(const COpBarlineAltRepeatNum& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(int32_t mask);
};

// Whether an ending ends at the barline; the part's bars are numbered again.
class COpBarlineAltRepeatEnd : public TValueAtom<COpBarlineAltRepeatEnd, bool> {
 public:
  COpBarlineAltRepeatEnd(CBarlineChunk* barline, bool value);
  COpBarlineAltRepeatEnd(const COpBarlineAltRepeatEnd& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(bool value);
};

// A new jump of the kind under the id at level 5, attached to the barline;
// its inverse is COpJumpSymbolDel.
class COpJumpSymbolIns : public CScoreAtomOperation {
 public:
  COpJumpSymbolIns(CBarlineChunk* barline, ObjectId id, int32_t kind);
  COpJumpSymbolIns(CScore* score, const IdPath& ids, int32_t kind);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_kind;
};

// Detaches and deletes the jump; keeps its kind for the inverse (placement
// and visibility come back through the atoms recorded before it).
class COpJumpSymbolDel : public CScoreAtomOperation {
 public:
  explicit COpJumpSymbolDel(CJumpChunk* jump);
  COpJumpSymbolDel(CScore* score, const IdPath& ids, int32_t kind);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;

 private:
  int32_t m_kind;
};

// The jump's position word and x offset; consecutive drags fold into one.
class COpJumpSymbolPos : public TValueAtom<COpJumpSymbolPos, std::pair<uint32_t, int32_t>> {
 public:
  COpJumpSymbolPos(CJumpChunk* jump, uint32_t positionWord, int32_t xOffset);
  COpJumpSymbolPos(const COpJumpSymbolPos& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(const std::pair<uint32_t, int32_t>& placement);
};

class COpHideJumpSymbol : public TValueAtom<COpHideJumpSymbol, bool> {
 public:
  COpHideJumpSymbol(CJumpChunk* jump, bool hidden);
  COpHideJumpSymbol(const COpHideJumpSymbol& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(bool hidden);
};
