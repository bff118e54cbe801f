#pragma once
// The rests of a page: the inter-staff pass adds each rest it recognises
// with its duration code; at the end of the page every rest is written
// into its staff with the augmentation dots found right of it.
#include "recognition/freesymbols/loc_managers.h"

class CLocPageLocalizer;

// value: the duration code (2 whole .. 7 thirty-second); the fermata
// rectangle stays empty until the rest is emitted with one.
struct TLocRestData : TLocMgrValue {
  CRect fermata;
};

class CLocMgrRest : public CLocMgr {
 public:
  explicit CLocMgrRest(CLocPageLocalizer* localizer) : m_localizer(localizer) {}

  // Refused (nonzero) when a rest of the same code meets the rectangle.
  int AddRest(int32_t stave, const CRect& rect, int32_t value);
  // Whether both corners of the rectangle lie in a rest's fermata grown by
  // half its size each way.
  bool ContainsRect(const CRect& rect) const;
  void EmitItem(int i, CScoreBuilder& builder, int slot) override;
  // A fermata above or below the rest: the fermata bits found, the item's
  // fermata rectangle set when only one side has one.
  int FindFermata(TLocRestData& item) const;
  // Augmentation dots right of a rest of the stave (at most three). A blob
  // on the next rest is that rest's ball, and ends the search.
  int CountDots(const CRect& rect, int stave) const;
  // Whether the blob meets a rest of the stave other than the one at `own`.
  bool MeetsOtherRest(const CRect& blob, int32_t stave, const CRect& own) const;
  // The duration code of a rest's value: its low four bits, read signed.
  static int DurationCode(int32_t value) { return ((value & 0xf) ^ 0x8) - 0x8; }

 private:
  CLocPageLocalizer* m_localizer;
};
