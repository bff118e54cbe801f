#pragma once
// The stave-zone scan: in each band of a measure zone (above, on and below
// the stave) the column ranges whose ink stands out from the staff lines
// and the background are found, merged across the bands and cut into
// vertical black pieces (column range, length, vertical centre), for the
// searches of clef changes and of the naturals that cancel a key.
#include <cstdint>
#include <vector>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

struct TStaveZone;

namespace nv::recognition {

// One entry of a column list: x, width, a third value (the run's highest
// count, later a weight or a length) and y.
struct TColumnEntry {
  int16_t x = 0;
  int16_t width = 0;
  int16_t value = 0;
  int16_t y = 0;
};

// A view of a column list in a work buffer of 16-bit values: value 0 is the
// index after the last entry, value 1 the index of the first entry; entries
// of four values from index 4, at most 1000 values in all.
class CColumnList {
 public:
  static constexpr int kMostValues = 1000;
  static constexpr int kFirstEntry = 4;

  explicit CColumnList(int16_t* values) : m_values(values) {}
  void Clear();
  int Count() const;
  TColumnEntry Get(int i) const;
  void Set(int i, const TColumnEntry& entry);
  // False when the list is full.
  bool Append(const TColumnEntry& entry);
  bool Insert(int at, const TColumnEntry& entry);
  void Remove(int at);

 private:
  int16_t* m_values;
};

// The rectangle of a vertical piece: its columns, and its length centred on
// its y.
TShortRect PieceRect(const TColumnEntry& piece);

}  // namespace nv::recognition

class CStaveZoneScan {
 public:
  // `width` and `height` are the page's; `unit` the page unit.
  CStaveZoneScan(const CRunImage& image, const TStaveRecord& stave, int unit);

  // The pieces of one zone into `result`, the three band lists being work
  // lists; the upper exclusion boxes count for the bands above and on the
  // stave, the lower ones for the band below. 0 when the band above is
  // empty.
  int ScanStaveZone(const TStaveZone& zone, const std::vector<TShortRect>& upper,
                    const std::vector<TShortRect>& lower, nv::recognition::CColumnList& result,
                    nv::recognition::CColumnList bands[3]) const;
  // Appends (x, width, highest count) for every run of columns reaching the
  // threshold; the number of entries.
  static int FindColumnRuns(int threshold, const TShortRect& rect, const int16_t* profile,
                            nv::recognition::CColumnList& list);
  // A's profile less B's over the columns they share.
  static int SubtractProfile(const TShortRect& a, int16_t* profileA, const TShortRect& b,
                             const int16_t* profileB);
  int MergeColumnRuns(nv::recognition::CColumnList& result,
                      const nv::recognition::CColumnList bands[3]) const;
  int RefineColumnRuns(const TStaveZone& zone, const std::vector<TShortRect>& upper,
                       const std::vector<TShortRect>& lower,
                       nv::recognition::CColumnList& result) const;

 private:
  // The column profile of a band less the black of the exclusion boxes
  // meeting it, each grown by a line gap sideways.
  TRunProfile ProfileWithout(const TShortRect& band, const std::vector<TShortRect>& boxes) const;

  const CRunImage& m_image;
  const TStaveRecord& m_stave;
  int m_unit;
};
