#pragma once
// A straight stretch of beam line, as measured beside a stem end or grown by
// joining the stretches of several stems into one beam. The measurements
// read the page only through the run-length image and keep their per-column
// values in a stave work buffer, so nothing is allocated per call.
//
// Coordinates are page pixels, y downwards. While a piece is measured its
// thickness is negative when the traced edge was the bottom edge; the stem
// normalises it afterwards so y0 and y1 are the top edge.
#include <cstdint>

#include "platform/geometry.h"

class CLocStaveParams;
class CRunImage;

// round((x - px) x slope) + py, rounding by adding 0.5 and truncating.
int YOnLine(int x, int px, int py, double slope);
int RoundToPixel(double value);

struct TLocBeamPiece {
  int32_t present = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t thickness = 0;
  int32_t lineCount = 0;
  double slope = 0;
  double coefficient = 0;
  void* beamData = nullptr;  // the score's beam, set at emission

  void Reset() { *this = TLocBeamPiece{}; }
  int YAt(int x) const { return YOnLine(x, x0, y0, slope); }
  static bool SlopesClose(double a, double b);
  // Vertical distance of (qx, qy) from the line through (ox, oy).
  static int LineDistance(int qx, int qy, int ox, int oy, double slope);
  // Slope and coefficient weighted by the two pieces' lengths.
  void BlendSlope(const TLocBeamPiece& other);
  // Joins the pieces measured left and right of one stem; present only
  // when a join was possible.
  void Merge(const TLocBeamPiece& left, const TLocBeamPiece& right);
  // Absorbs `piece` when it continues this line within `tolerance`
  // columns; a gap between them must be mostly black.
  bool TryMerge(const TLocBeamPiece& piece, int tolerance, const CLocStaveParams& params,
                const CRunImage& image);
  // New end points on the old line.
  void SetExtent(int newX0, int newX1);
  void UpdateSlope();
  // Left to right, y0 and y1 on the top edge (never above the page), the
  // thickness positive.
  void Normalise();
  // Adjusts the line count and the thickness of a piece of two lines or
  // more to the stave's cut size.
  void RecountLines(const CLocStaveParams& params);

  // Measures the piece starting at (x, y) at the stem end, heading towards
  // (targetX, targetY); false when there is none.
  bool MeasureBeamPiece(int x, int y, int targetX, int targetY, const CLocStaveParams& params,
                        const CRunImage& image);
  void TraceBeamEdge(int x, int y, int dx, bool down, int& count, int16_t* values,
                     const CLocStaveParams& params, const CRunImage& image) const;
  bool CountBeamLines(int x, int dx, int& count, const int16_t* values, bool down,
                      const CLocStaveParams& params, const CRunImage& image);
  bool FitBeamLine(int x, int dx, int& count, const int16_t* values, const CLocStaveParams& params);
  // Least-squares line through (x0 + i dx, values[i]).
  static void FitEdgeLine(int firstX, int dx, int count, const int16_t* values, double out[2]);
};

// At least 5/8 of the rectangle black (one lower or narrower than 3 pixels
// counts as black).
bool IsRectMostlyBlack(const CRect& rect, int16_t* values, const CRunImage& image);

// Black pixels of each column of a band `height` tall whose top follows the
// slope from (x, top), over `columns` columns.
void MeasureSlantedBand(int x, int top, int columns, int height, double slope, int16_t* values,
                        int* min, int* max, int* mean, const CRunImage& image);

// Looks for a beam line as tall as the band y1..y2 next to a stem, between
// x1 and x2; on success y1 is its near edge, y2 keeps its distance and
// yEdge is the far edge.
bool FindBeamLine(int& y1, int& y2, int& yEdge, int x1, int x2, double slope,
                  const CLocStaveParams& params, const CRunImage& image);
