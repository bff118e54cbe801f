#pragma once
// Key and time signatures after a barline: cancelling naturals, a new key
// and what the change means against the key in effect.
#include <functional>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

class CRecogEngine;

namespace nv::recognition {

// The key code a barline's signs give against the key in effect `p`: `k` the
// key read there (0 none), `g` the accidentals its naturals cancel (0 none).
// A key of p's type with fewer signs needs naturals right after it:
// `naturalsAfter` counts them. The result is k, -g for naturals alone, or 0
// when the signs do not change the key.
int AcceptKeyChange(int k, int g, int p, const std::function<int()>& naturalsAfter);

}  // namespace nv::recognition

class CSignChangeSearch {
 public:
  CSignChangeSearch(const CRecogEngine& engine, const TStaveRecord& stave)
      : m_engine(engine), m_stave(stave) {}

  // Naturals right of `*entry`'s right edge cancelling the key in effect
  // (`key`, a key code) under the clef: the number of accidentals cancelled,
  // the naturals' box in `*entry`; 0 and `*entry` collapsed to its middle
  // when there are none.
  int FindCancellingNaturals(int clef, int key, TShortRect* entry) const;

 private:
  // A natural at staff position `code` starting right of `from`, less than
  // `reach` beyond it: true with its box.
  bool FindNatural(int code, int from, int reach, TShortRect* box) const;

  const CRecogEngine& m_engine;
  const TStaveRecord& m_stave;
};
