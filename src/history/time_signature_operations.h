#pragma once
// Undoable changes of time signatures. A time signature belongs to bars, not
// to measures: its atoms address the first bar it governs and act on the
// signature in effect there.
#include "history/value_atom.h"

class CSystem;
class CTimeSignatureChunk;

// Numerator, stored denominator (0: the symbol form) and courtesy flag.
struct TTimeSignatureValues {
  int32_t numerator = 0;
  int32_t denominator = 0;
  bool courtesy = false;
  bool operator==(const TTimeSignatureValues&) const = default;
};

class COpTimeSignatureChg : public TValueAtom<COpTimeSignatureChg, TTimeSignatureValues> {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpTimeSignatureChg(CTimeSignatureChunk* signature, int32_t numerator, int32_t denominator,
                      bool courtesy);
  COpTimeSignatureChg(const COpTimeSignatureChg& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(const TTimeSignatureValues& values);
};

class COpHideTimeSignature : public TValueAtom<COpHideTimeSignature, bool> {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpHideTimeSignature(CTimeSignatureChunk* signature, bool hidden);
  COpHideTimeSignature(const COpHideTimeSignature& other, TSwapValues swap)
      : TValueAtom(other, swap) {}
  bool Set(bool hidden);
};

// A new signature under the recorded id at the bar: it governs the bar and
// every following bar that shared the bar's signature. Its inverse is
// COpTimeSignatureDel. Refused at a bar that owns its signature.
class COpTimeSignatureIns : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  COpTimeSignatureIns(CSystem* bar, ObjectId id);
  COpTimeSignatureIns(CScore* score, const IdPath& ids);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
};

// Deletes the signature in effect at the bar: the bars it governed fall
// back to the signature of the bar before its first bar. Keeps its id for
// the inverse COpTimeSignatureIns.
class COpTimeSignatureDel : public CScoreAtomOperation {
 public:
  bool ReachesPastItsBar() const override { return true; }
  explicit COpTimeSignatureDel(CTimeSignatureChunk* signature);
  COpTimeSignatureDel(CScore* score, const IdPath& ids);
  bool Execute() override;
  std::unique_ptr<COperation> Invert() override;
};
