#pragma once
// The dynamics classifier of the inter-staff pass: fits a box to its ink,
// measures its six moment invariants, asks every dynamic and pedal mark for
// a distance and gives the box to the nearest. Boxes already examined are
// remembered per stave so that the merge pass does not measure them again.
#include <array>
#include <cstdint>
#include <functional>

#include "recognition/freesymbols/symbol_prototypes.h"

class CLocPageLocalizer;
class CRunImage;
struct TStaveTable;

class CDynamicsRegionClassifier {
 public:
  // `pedals`: whether the pedal marks are offered too.
  CDynamicsRegionClassifier(const CRunImage& image, const TStaveTable& table,
                            CLocPageLocalizer& localizer, bool pedals);
  ~CDynamicsRegionClassifier() { Clear(); }
  CDynamicsRegionClassifier(const CDynamicsRegionClassifier&) = delete;
  CDynamicsRegionClassifier& operator=(const CDynamicsRegionClassifier&) = delete;

  // Points every mark at the stave table.
  void SetStaveTable(const TStaveTable& table);
  // True when the box was given to a mark; the box becomes the mark's box.
  bool Classify(CRect& box, int stave);
  // The box fitted to the ink around it; false when it is no candidate
  // for a mark (too large, across the stave's bottom line, far from the
  // staves, or lower than a line gap).
  bool FitToInk(CRect& box, int stave) const;
  // Invariants and black count of the box.
  nv::recognition::TSymbolMeasure MeasureMoments(const CRect& box) const;
  // Replaces the moment measurement (an empty function restores it).
  using TMeasure = std::function<nv::recognition::TSymbolMeasure(const CRect&)>;
  void SetMeasure(TMeasure measure) { m_measure = std::move(measure); }
  // Whether the box meets an item of any mark (the rectangle is kept).
  bool MeetsFoundMark(const CRect& box) const;
  void Clear();

  int Tried() const { return m_tried; }
  int Repeated() const { return m_repeated; }

 private:
  // The mark nearest to the measure among `marks`, starting from `best`;
  // null when none is below it.
  CSymbol* Nearest(std::initializer_list<nv::recognition::ESymbolMark> marks, const CRect& box,
                   int stave, const nv::recognition::TSymbolMeasure& measure, int& best,
                   CSymbol* winner) const;
  // Asks `marks` about the box doubled to the left and fitted to its ink;
  // the nearest below the acceptance limit receives it, and `box` becomes
  // it. False when none is near enough.
  bool GiveDoubled(std::initializer_list<nv::recognition::ESymbolMark> marks, CRect& box,
                   int stave);
  int GapOf(int stave) const;

  const CRunImage& m_image;
  const TStaveTable* m_table = nullptr;
  CSymbol m_seen;
  int m_tried = 0;
  int m_repeated = 0;
  std::array<CSymbol*, nv::recognition::kSymbolMarks> m_candidates{};
  int m_acceptanceLimit = 80;
  CLocPageLocalizer& m_localizer;
  bool m_pedals = false;
  TMeasure m_measure;
};
