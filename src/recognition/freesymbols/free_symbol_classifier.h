#pragma once
// Finds hollow noteheads no stem carries (whole notes, and heads whose stem
// was lost) in a box of the inter-staff pass on the erased page: the box is
// cut into slices about one head high, each slice is fitted to its ink and
// judged by its proportions, its hole, its moment invariants, its staff
// position and its ledger lines. Up to ten heads of a box are kept, with
// their staff position codes, until the next box.
#include <array>
#include <cstdint>

#include "platform/geometry.h"
#include "recognition/control/run_image.h"
#include "recognition/control/stave_table.h"

class CLocPageLocalizer;
class CLocStaveParams;

namespace nv::recognition {

inline constexpr int kFreeHeadLimit = 10;

}  // namespace nv::recognition

class CFreeSymbolClassifier {
 public:
  CFreeSymbolClassifier(const CRunImage& image, const TStaveTable& table,
                        CLocPageLocalizer& localizer)
      : m_image(image), m_table(table), m_localizer(localizer) {}

  // True when at least one head was found in the box; the heads stay here
  // until the next call.
  bool Classify(const TShortRect& box, int stave, const CLocStaveParams& params);
  int GetCount() const { return m_count; }
  const CRect& GetHead(int i) const { return m_heads[static_cast<size_t>(i)]; }
  int GetPosition(int i) const { return m_positions[static_cast<size_t>(i)]; }

  // The stave a box is judged against; false for one outside the table.
  bool LoadStave(int stave);
  // One candidate head: fitted to its ink and judged; stored while fewer
  // than ten are (and accepted without storing after that).
  bool CheckSlice(CRect slice);
  // The staff position code of a head whose middle row is y at column x.
  int StaffPositionCode(int x, int y, bool onLine) const;
  // The ledger lines between the head and the stave, found as the stem
  // search finds them.
  int CountLedgerLines(const CRect& head, int code, int expected) const;

 private:
  // CheckSlice leaving the slice fitted to the head.
  bool CheckFittedSlice(CRect& slice);
  void ProbeNeighbours(const CRect& head);
  bool FitHead(CRect& r) const;
  void TrimRows(CRect& r) const;
  void TrimColumns(CRect& r) const;
  void FitVertically(CRect& r) const;
  bool ClassifyHead(const CRect& r);
  bool FindLineThroughHead(const CRect& r);
  // Row y is a line's across the head: black from edge to edge but for
  // gaps no wider than the line is thick, which wear breaks into it.
  bool LineRowAcross(const CRect& r, int y) const;
  bool MeasureHead(const CRect& r);
  // The hole of the rows [top, bottom): its widest white row through the
  // middle column, its mean row width, its tallest white column and how
  // irregular its upper outline is. False when the head is open or thin.
  bool MeasureHole(const CRect& head, int top, int bottom, int& width, double& meanWidth,
                   int& height, double& irregularity) const;
  int CountCrossings(const CRect& r) const;
  bool CheckLedgerLines(const CRect& r, int code) const;

  bool Black(int x, int y) const;
  // The length of the black or white run of column x holding row y.
  int ColumnRunAt(int x, int y) const;
  // The black (white) run of row y holding x, [left, right).
  bool RowRunAt(int x, int y, int& left, int& right) const;

  const CRunImage& m_image;
  const TStaveTable& m_table;
  CLocPageLocalizer& m_localizer;
  const CLocStaveParams* m_params = nullptr;
  TStaveRecord m_stave;
  double m_gap = 1;
  // The columns a slice under test may hold (a neighbour's keeps off the
  // head it was probed from).
  int32_t m_allowedLeft = INT32_MIN, m_allowedRight = INT32_MAX;
  // The slice under test.
  bool m_onLine = false;
  int m_lineRow = 0;
  int m_holeWidth = -1, m_holeHeight = -1;
  double m_meanHoleRowWidth = 0;
  double m_irregularity = 0;
  // Running means over the heads accepted in this run of the pass.
  int m_accepted = 0;
  double m_meanHeadHeight = 0, m_meanHeadWidth = 0;
  std::array<CRect, nv::recognition::kFreeHeadLimit> m_heads{};
  std::array<int32_t, nv::recognition::kFreeHeadLimit> m_positions{};
  int m_count = 0;
};
