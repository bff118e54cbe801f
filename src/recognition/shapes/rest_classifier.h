#pragma once
// Tells whether a box of the inter-staff pass is a rest, and of which
// duration: whole and half rests as solid blocks hanging from or sitting
// on a staff line, quarter and flag rests by fuzzy scores of their shape
// features against fixed windows.
#include <cstdint>

#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

namespace nv::recognition {

inline constexpr int kRestWholeCode = 2;
inline constexpr int kRestHalfCode = 3;
inline constexpr int kRestQuarterCode = 4;
inline constexpr int kRestEighthCode = 5;
inline constexpr int kRestSixteenthCode = 6;
inline constexpr int kRestThirtySecondCode = 7;

}  // namespace nv::recognition

class CRestClassifier {
 public:
  CRestClassifier(const CRunImage& image, const TStaveTable& table)
      : m_image(image), m_table(table) {}

  // True when the box is a rest of stave `stave`: the box becomes the
  // rest's rectangle and `code` its duration code.
  bool Classify(TShortRect& box, int stave, int& code);
  // False for a stave outside the table.
  bool LoadStave(const TShortRect& box, int stave);
  // A block under the second line (whole) or on the middle line (half),
  // or hanging from or sitting on a ledger line; sets the flags.
  bool IsWholeOrHalfRest(TShortRect& box);
  bool IsQuarterRest(TShortRect& box);
  // Flag rests with `heads` balls: 1 eighth, 2 sixteenth, 3 thirty-second.
  bool IsFlagRest(TShortRect& box, int heads);
  bool HasRoughProfile(const TShortRect& box) const;
  // The stem of a flag rest traced up from its lowest rows: its length
  // and width in line gaps; false when none is found.
  bool MeasureStem(const TShortRect& box, double& length, double& width, TShortRect& stem) const;

  bool WholeFlag() const { return m_whole; }
  bool HalfFlag() const { return m_half; }

 private:
  struct TLines {
    int32_t y[6] = {};
  };
  TLines LinesAt(int x) const;
  bool NearLine(int y, const TLines& lines, double reach) const;
  int RowInk(int y, int left, int right) const;
  int ColumnInk(int x, int top, int bottom) const;
  // The black run of row y holding x, [left, right); false on white.
  bool BlackRunAt(int x, int y, int& left, int& right) const;
  bool FitRows(TShortRect& box, int left, int right) const;
  void ExtendInBands(TShortRect& box) const;
  void TrimSides(TShortRect& box) const;
  double OpenColumns(const TShortRect& box) const;
  double OpenRows(const TShortRect& box) const;
  double Aspect(const TShortRect& box) const;
  // A row black over more than 0.85 of the box width: a staff or ledger line.
  bool IsLineRow(const TShortRect& box, int y) const;
  // The balls of a flag rest from the top down; false for one not found.
  bool MeasureHead(const TShortRect& box, int from, int depth, TShortRect& head) const;
  double ZigZag(const TShortRect& box) const;
  double QuarterScore(const TShortRect& box) const;

  const CRunImage& m_image;
  const TStaveTable& m_table;
  TStaveRecord m_stave;
  int m_height = 0, m_width = 0;
  int m_share = 0;
  int m_limit = 0;
  double m_gap = 1;
  bool m_whole = false, m_half = false;
  // Whether a ball is measured without the staff lines crossing it.
  bool m_ballsApartFromLines = false;
};
