#pragma once
// Undoable changes of key signatures. A key signature is addressed from the
// measure that writes it (levels 0 to 3) with its id at level 4 (the
// measure finds the signature in effect by its id).
#include "history/value_atom.h"

class CKeySignatureChunk;
class CMeasure;

// Count, accidental kind and courtesy flag.
struct TKeySignatureValues {
  int32_t count = 0;
  uint8_t kind = 0;
  bool courtesy = false;
  bool operator==(const TKeySignatureValues&) const = default;
};

class COpKeySignatureChg : public TValueAtom<COpKeySignatureChg, TKeySignatureValues> {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpKeySignatureChg(CKeySignatureChunk* signature, int32_t count, uint8_t kind, bool courtesy);
  COpKeySignatureChg(const COpKeySignatureChg& other, TSwapValues swap) : TValueAtom(other, swap) {}
  bool Set(const TKeySignatureValues& values);
};

class COpHideKeySignature : public TValueAtom<COpHideKeySignature, bool> {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpHideKeySignature(CKeySignatureChunk* signature, bool hidden);
  COpHideKeySignature(const COpHideKeySignature& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(bool hidden);
};

// A new signature (no accidentals) under the id at level 4, written by the
// measure: it governs the measure and every following measure that shared
// the measure's signature. Refused at a measure that writes its own. Its
// inverse is COpKeySignatureDel.
class COpKeySignatureIns : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpKeySignatureIns(CMeasure* measure, ObjectId id);
  COpKeySignatureIns(CScore* score, const IdPath& ids);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
};

// Deletes the signature: the measures it governed fall back to the
// signature in effect before its first measure.
class COpKeySignatureDel : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  explicit COpKeySignatureDel(CKeySignatureChunk* signature);
  COpKeySignatureDel(CScore* score, const IdPath& ids);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
};
