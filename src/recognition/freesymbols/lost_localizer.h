#pragma once
// The inter-staff pass: finds the black objects no stave-bound stage
// claimed by cutting the zones around and between the staves into small
// boxes with projection profiles, and offers each box to the classifiers
// in a fixed order (rest first). It lives for one run over a page.
#include <cstdint>
#include <vector>

#include "recognition/control/run_image.h"

class CDynamicsRegionClassifier;
class CFreeSymbolClassifier;
class CLocPageLocalizer;
class CLocStemGroups;
class CRestClassifier;
struct TStaveTable;

namespace nv::recognition {

// Which zones are searched and which classifiers see the boxes.
inline constexpr uint32_t kLostStaveZones = 0x1;
inline constexpr uint32_t kLostGapZones = 0x2;
inline constexpr uint32_t kLostRests = 0x4;
inline constexpr uint32_t kLostFreeSymbols = 0x8;
inline constexpr uint32_t kLostArpeggios = 0x10;
inline constexpr uint32_t kLostDynamics = 0x40;
inline constexpr uint32_t kLostMergePass = 0x4000;

}  // namespace nv::recognition

class CLocLostLocalizer {
 public:
  struct TBox {
    TShortRect rect;
    bool taken = false;
  };

  // `stemGroups` receives the stemless heads (none in the first run).
  CLocLostLocalizer(const CRunImage& image, const TStaveTable& table, CLocPageLocalizer& localizer,
                    CLocStemGroups* stemGroups = nullptr);

  void SetFlags(uint32_t flags) { m_flags = flags; }
  uint32_t Flags() const { return m_flags; }
  // Every zone cut into boxes, then the boxes classified.
  void Run();
  // The box list of one zone cut with width limit W.
  void CutZone(const TShortRect& zone, int widthLimit);
  // Adds the box, absorbing every stored box it touches.
  void MergeBox(TShortRect box);
  void ClassifyBoxes();
  const std::vector<TBox>& Boxes() const { return m_boxes; }

  // Whether a corner of either box lies in the other, edges included.
  static bool BoxesTouch(const TShortRect& a, const TShortRect& b);
  // Positive runs summed into their first, negative runs into their last
  // position.
  static void MergeDifferenceRuns(int16_t* d, int n);
  // A segment starts at the first position from `from` whose count exceeds
  // `level` and ends before the first later one below it; the end (n when
  // there is no start, and then `start` is n too).
  static int FindSegment(const int16_t* counts, int from, int n, int level, int& start);
  // The stave whose middle is nearest the box's centre.
  int NearestStave(const TShortRect& box) const;

 private:
  // Cuts the rect into its runs of rows that hold ink, each handed on as a
  // rect of the full width; `buffer` is this level's own profile, as the
  // next level profiles again while this one is still read.
  template <class Next>
  void CutRows(const TShortRect& rect, std::vector<int16_t>& buffer, Next next);
  void CutRowColumns(const TShortRect& rect);
  bool ClassifyBox(TShortRect& box);
  // Whether the box ends less than a staff space before the heads or
  // accidentals of a chord of the stave that it overlaps from above or
  // below: an arpeggio's wave stands there, a rest never does.
  bool StandsAgainstAChord(const TShortRect& box, int stave);
  // The wavy-stroke test on the box; the stroke found goes to the page's
  // arpeggio signs.
  bool ClassifyArpeggioWave(TShortRect& box, int stave);
  void MergeNeighbours(double meanGap);
  // The first free box just above the box, within half its width either
  // side and half its height above it; -1 when none.
  int FindBoxAbove(const TShortRect& box) const;
  int16_t* Profile(std::vector<int16_t>& buffer, int n);

  const CRunImage& m_image;
  const TStaveTable& m_table;
  CLocPageLocalizer& m_localizer;
  uint32_t m_flags = 0xffffffffu;
  std::vector<TBox> m_boxes;
  std::vector<int16_t> m_work, m_rowsA, m_columnsB, m_rowsC;
  CLocStemGroups* m_stemGroups = nullptr;
  CRestClassifier* m_rests = nullptr;
  CFreeSymbolClassifier* m_freeSymbols = nullptr;
  CDynamicsRegionClassifier* m_dynamics = nullptr;
  // The wavy-stroke test's two profiles of a box's rows.
  static constexpr int kLostStrokeBufferValues = 2048;
  std::vector<int16_t> m_strokeBuffer;
};
