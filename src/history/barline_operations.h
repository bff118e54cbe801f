#pragma once
// Undoable changes of barlines. A barline belongs to the two bars it
// separates, so its atoms address it by its part and its own id and find it
// again among the part's barlines at every run.
#include "history/value_atom.h"

class CBarlineChunk;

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
