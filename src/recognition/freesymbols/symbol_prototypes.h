#pragma once
// Symbol prototypes: result managers that can also judge a candidate box
// between the staves. Each knows the six moment invariants of one printed
// mark (in thousandths), answers Match with the distance of a box's
// invariants from them (or -1 when the box is not this mark), and keeps
// the boxes given to it as its items. The page localiser holds the
// thirteen dynamic marks and the two piano-pedal marks.
#include <array>
#include <cstdint>

#include "recognition/freesymbols/loc_managers.h"

class CDynamicsRegionClassifier;
class CLocPageLocalizer;
class CRunImage;
struct TStaveRecord;
struct TStaveTable;

namespace nv::recognition {

// The marks in the order the dynamics classifier asks them.
enum class ESymbolMark {
  kPPPP,
  kPPP,
  kPP,
  kP,
  kMP,
  kFP,
  kMF,
  kF,
  kFF,
  kFFF,
  kFFFF,
  kSF,
  kSFZ,
  kPed,
  kStar
};
inline constexpr int kSymbolMarks = 15;

// What the classifier measured of a box: invariants 1 to 6 (x 1000,
// truncated) and its black pixels.
struct TSymbolMeasure {
  std::array<int32_t, 6> invariants{};
  int32_t blackCount = 0;
};

}  // namespace nv::recognition

class CSymbol : public CLocMgr {
 public:
  using TPrototype = std::array<int32_t, 6>;
  CSymbol(CLocPageLocalizer* localizer, nv::recognition::ESymbolMark mark);

  // The distance (truncated) of the box's invariants from the mark's, or
  // -1 when the box is not this mark. The box is in page pixels, right and
  // bottom exclusive; `stave` is its global stave index.
  virtual int Match(const CRect& box, int stave,
                    const nv::recognition::TSymbolMeasure& measure) const;

  void SetStaveTable(const TStaveTable* table) { m_table = table; }
  // Appends the box as an item of the stave.
  void AddRect(int32_t stave, const CRect& rect) { AddRegion(stave, rect); }
  // Whether an item of the stave contains the rectangle, edges included.
  bool HasItemContaining(const CRect& rect, int32_t stave) const;
  nv::recognition::ESymbolMark Mark() const { return m_mark; }
  int32_t ToolId() const { return m_toolId; }
  int32_t Limit() const { return m_limit; }
  const TPrototype& Prototype() const { return m_prototype; }

 protected:
  // The Euclidean distance of the measure from the prototype.
  double Distance(const nv::recognition::TSymbolMeasure& measure,
                  const TPrototype& prototype) const;
  const TStaveRecord* Record(int stave) const;
  const CRunImage* Image() const;
  // The top line of the page's first stave and of `stave`, at x.
  int TopLineAt(int stave, int x) const;
  int BottomLineAt(int stave, int x) const;

  const TStaveTable* m_table = nullptr;
  nv::recognition::ESymbolMark m_mark;
  int32_t m_toolId = 0;
  TPrototype m_prototype{};
  TPrototype m_secondPrototype{};
  bool m_hasSecondPrototype = false;
  int32_t m_limit = 20;
  CLocPageLocalizer* m_localizer = nullptr;
};

// The two pedal marks emit their items as pedal chunks: down for the Ped
// sign, up for the star.
class CPedalSymbol : public CSymbol {
 public:
  using CSymbol::CSymbol;
  void EmitItem(int i, CScoreBuilder& builder, int slot) override;
};

class CPedalPed : public CPedalSymbol {
 public:
  explicit CPedalPed(CLocPageLocalizer* localizer);
  int Match(const CRect& box, int stave,
            const nv::recognition::TSymbolMeasure& measure) const override;
};

class CPedalStar : public CPedalSymbol {
 public:
  explicit CPedalStar(CLocPageLocalizer* localizer);
  int Match(const CRect& box, int stave,
            const nv::recognition::TSymbolMeasure& measure) const override;
};

// A dynamic mark; pppp, ppp, fff and ffff never match, sf and sfz are
// found (so that they are erased and block other readings) but not
// emitted.
class CDynamicSymbol : public CSymbol {
 public:
  CDynamicSymbol(CLocPageLocalizer* localizer, nv::recognition::ESymbolMark mark);
  int Match(const CRect& box, int stave,
            const nv::recognition::TSymbolMeasure& measure) const override;
  // The dynamic kind handed to the score builder; 0 for the marks that are
  // not emitted.
  int32_t DynamicKind() const;
  // Marks without a kind (sf, sfz and the never-matching ones) emit
  // nothing.
  void EmitItem(int i, CScoreBuilder& builder, int slot) override;

  // The letter tests on the page, in line gaps of the box's stave.
  bool HasThreeStems(const CRect& box, int g) const;
  bool HasFStroke(const CRect& box, int g) const;
  bool IsLetterP(const CRect& box, int g) const;

 private:
  bool FurtherTests(const CRect& box, int g, const nv::recognition::TSymbolMeasure& measure) const;
};
