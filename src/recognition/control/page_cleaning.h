#pragma once
// Cleaning a page before the passes read it, step by step, each step only
// where the page shows it is needed: the passes expect clean runs, and a
// page from a worn scan or a copier has specks of dust on the paper,
// pinholes in the ink, strokes broken by a pixel, or a band of solid dark.
// A clean page goes through untouched.
//
// Every measure is the page's own: a speck is smaller than the page's
// staff lines are thick, the commonest black run down the page.
#include <cstdint>
#include <vector>

#include "recognition/control/run_image.h"

namespace nv::recognition {

// The page one byte a pixel, 1 for ink, rows top first.
struct TInkPage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> ink;
  uint8_t& At(int32_t x, int32_t y) { return ink[static_cast<size_t>(y) * width + x]; }
  uint8_t At(int32_t x, int32_t y) const { return ink[static_cast<size_t>(y) * width + x]; }
  bool Ink(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height && At(x, y) != 0;
  }
};
TInkPage ReadInkPage(const TPageBitmapInfo& info, const uint8_t* bits);
void WriteInkPage(const TInkPage& page, const TPageBitmapInfo& info, uint8_t* bits);

// What the cleaning measures of a page, counts over the whole page.
struct TPageDirt {
  int32_t lineWeight = 0;   // the commonest black run down the page, at least 1
  int32_t specks = 0;       // ink pieces no wider and no taller than lineWeight
  int32_t pinholes = 0;     // paper pixels with ink on all four sides
  int32_t breaks = 0;       // paper pixels with ink above and below, two deep
  int32_t darkPatches = 0;  // patches mostly ink amid patches mostly ink
  int32_t dots = 0;         // dots (see JoinDottedStrokes) close under another dot
  int32_t dottedRows = 0;   // rows of dots (see JoinDottedRows)
  int32_t squareInches = 1;
  int32_t inkPixels = 0;  // the steps run where the dirt is much for the page or its ink
};
TPageDirt MeasureDirt(const TInkPage& page, int32_t dpi);
// The same counts from the page's run tables and its bits (for the few
// pixels between runs), without a copy of the page: a clean page costs
// little more than its runs.
TPageDirt MeasureDirt(const CRunImage& runs, const uint8_t* bits);

// The steps; each answers how many pixels or pieces it changed.
int32_t FillPinholes(TInkPage& page);
// A paper pixel between ink above and below (or left and right) becomes
// ink where the stroke goes on for two pixels on both sides: a stem or a
// beam broken by one pixel is whole again, a gap between two symbols (wider,
// or not across a stroke) stays.
int32_t JoinBreaks(TInkPage& page);
// A stroke a pixel wide that a blur has left as a column of dots (runs
// down no longer than maxDot with paper left and right) is drawn whole
// again: the paper between two pieces of ink of a column is filled where
// it is no longer than the paper between two staff lines (the commonest
// paper run down the page), one of the two is a dot, the pieces next to
// them hold another, and the dots lie close (2 x maxDot apart at most)
// or the gap is no longer than half that paper. A column through staff
// lines alone, or through a lone dot under one line and another over the
// next, stays as it was.
int32_t JoinDottedStrokes(TInkPage& page, int32_t maxDot);
// A line a pixel thin that wear has left as a row of dots, as the thinner
// staff lines of an engraving come out of a worn copy, is drawn whole
// again. Along a row, pieces of the line (dots with paper above and below,
// or stretches at least as long as the paper between staff lines with
// little ink beside them) and strokes no wider than half that paper
// crossing the row, following each other with gaps no longer than that
// paper over at least four staff spaces, six pieces at least and a piece
// or stroke for every length of that paper, have their gaps filled where
// paper is above and below. Letters (a serif's foot has its stroke above
// it), heads, a clef's strokes alone and the ragged edge of a thicker line
// have ink above or below their pieces and stay as they are.
int32_t JoinDottedRows(TInkPage& page, int32_t lineWeight);
int32_t RemoveSpecks(TInkPage& page, int32_t maxSide);
// Patches of solid dark among others like them are made paper: no symbol
// is read from a copier's dark band.
int32_t ClearDarkPatches(TInkPage& page, int32_t dpi);

// The steps the page needs, as bits.
enum : unsigned {
  kCleanPinholes = 1,
  kCleanBreaks = 2,
  kCleanSpecks = 4,
  kCleanDark = 8,
  kCleanDots = 16,
  kCleanDottedRows = 32
};
unsigned StepsNeeded(const TPageDirt& dirt);

// Measures the page and runs the steps it needs on its bits; answers the
// steps run (0 for a page left as it was).
unsigned CleanPage(const TPageBitmapInfo& info, uint8_t* bits, int32_t dpi);
// The same, measured from the runs encoded of `bits` (the page and
// resolution they were encoded for); once it answers other than 0 the runs
// no longer match the bits.
unsigned CleanPage(const CRunImage& runs, uint8_t* bits);

}  // namespace nv::recognition
