#pragma once
// Curves and lines of the spanners: slurs and ties (a thick Bezier stroke
// that tapers toward both ends), beams and tremolo beams, tuplet brackets,
// hairpins, glissandi, pedal brackets, cross-staff voice lines and dashed
// lines. Each entry takes layout x (relative to the current staff's origin)
// and position words of the current staff, converts them through the staff
// it is given, clips to the spanner's segment on this system line and draws
// with the pen and brush already selected (the chunk's draw state).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw/dc.h"

class CMusicFontPainter;

// What the curves ask of the current staff (the score renderer gives it).
class ICurveStaff {
 public:
  virtual ~ICurveStaff() = default;
  // A layout x relative to the staff's origin in device units.
  virtual int32_t ToDeviceX(int32_t x) const = 0;
  virtual int32_t PositionWordToY(uint32_t positionWord) const = 0;
  virtual int32_t PitchWordToY(uint32_t pitchWord) const = 0;
  // The distance between two staff lines, device units.
  virtual int32_t GetStaffSize() const = 0;
  // The view scale in percent.
  virtual double GetScale() const = 0;
  // The line unit in device units.
  virtual int32_t GetThickness() const = 0;
  // The colour of a voice (-1: none) under the draw flags.
  virtual COLORREF ComputeColor(int32_t voice, uint32_t drawFlags, COLORREF given) const = 0;
};

// The steps of a thick curve of the thickness: 20 per unit, at least 100.
int ThickBezierSteps(int thickness);

// Rounds to (int)value or (int)value + 1, the lower one only when strictly
// nearer to value + carry; the carry becomes the rounding error, so a run of
// values rounds without jitter. Without a carry it counts as 0.
int RoundWithCarry(double value, double* carry = nullptr);

// A cubic Bezier curve through the four points, drawn with lines only: with
// thickness above 1 as a stroke of that thickness tapering to about a third
// at both ends (filled, or only its two edges), else as a plain curve.
// Nothing when the ends coincide.
void DrawThickBezier(CDC* dc, const CPoint points[4], int thickness, bool filled);

// Dashes of main-axis length dash alternating with gaps of the same length,
// from the first point until the main coordinate passes the second.
void DrawDashedLine(CDC* dc, int x1, int y1, int x2, int y2, int dash);

class CCurvePainter {
 public:
  // Draws into the painter's context; tuplet numbers use its fonts.
  CCurvePainter(CMusicFontPainter& fonts, const ICurveStaff& staff);

  // Thickness and spacing of beams in position units (256 to a step).
  static constexpr int32_t kBeamThickness = 187;
  static constexpr int32_t kGraceBeamThickness = 93;
  static constexpr int32_t kBeamDistance = 375;
  static constexpr int32_t kGraceBeamDistance = 187;
  // Position words above this lie above the staff's middle.
  static constexpr uint32_t kMiddlePosition = 0x8800400;

  // Slurs and ties: four control points (x, position word).
  void DrawSlur(const int32_t x[4], const uint32_t positions[4], int32_t clipLeft,
                int32_t clipRight);
  // One beam of the length from x, its top edge at the position rising by
  // rise; secondary strokes are half as thick and half a spacing shorter at
  // both ends.
  void DrawBeam(int32_t length, int32_t rise, int32_t x, int32_t clipLeft, int32_t clipRight,
                uint32_t position, bool grace, bool secondary);
  void DrawBeams(int count, int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                 int32_t clipRight, uint32_t position, bool upward, bool grace);
  void DrawTremoloBeams(int count, int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                        int32_t clipRight, uint32_t position, bool upward);
  // Kinds 0 and 1 a slanted bracket with hooks toward the notes, 2 a round
  // bracket; every kind writes the number.
  void DrawTuplet(int32_t xStart, uint32_t positionStart, int32_t clipLeft, int32_t clipRight,
                  int32_t xEnd, uint32_t positionEnd, const std::string& number, int kind);
  // The wedge opens toward the end for a crescendo, toward the start
  // otherwise; position 1 gives one edge of the open end, the middle of
  // both positions the closed end.
  void DrawHairpin(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd,
                   bool crescendo, uint32_t position1, uint32_t position2);
  void DrawGlissando(int32_t x1, uint32_t position1, int32_t x2, uint32_t position2,
                     int32_t clipLeft, int32_t clipRight);
  // A plain pedal line: from position 2 down to position 1 at the start,
  // across to position 2 at the end, and down to position 1 there.
  void DrawPedalBracket(int32_t xStart, int32_t clipLeft, int32_t clipRight, int32_t xEnd,
                        uint32_t position1, uint32_t position2);
  // A bracket under the pedalled stretch, hooks at both ends from the line at
  // position 1 to position 2, with a notch at each pedal change (layout
  // offsets from clip left).
  void DrawPedalBracketWithChanges(int32_t xStart, int32_t clipLeft, int32_t clipRight,
                                   int32_t xEnd, uint32_t position1, uint32_t position2,
                                   const std::vector<int32_t>& changes);
  // The dashed extent of a word (ottava, crescendo, accelerando): from gap
  // device units after the word's x along position p to the end x, then a
  // hook to position q.
  void DrawOttavaLine(int32_t xWord, int32_t clipLeft, int32_t clipRight, int32_t endX, uint32_t p,
                      uint32_t q, int32_t gap);
  // "crescendo"/"decrescendo" where the segment starts on this line (x at
  // the clip's left), and with showExtent its dashed extent in the faint
  // hidden colour, ten spacings after the word.
  void DrawCrescendoWord(int32_t x, uint32_t position, bool crescendo, uint32_t drawFlags,
                         bool showExtent, int32_t xWord, int32_t clipLeft, int32_t clipRight,
                         int32_t extentEnd);
  // The same for a tempo-change word of the kind, five spacings after it.
  void DrawAccelerandoWord(int32_t x, uint32_t position, int kind, uint32_t drawFlags,
                           bool showExtent, int32_t xWord, int32_t clipLeft, int32_t clipRight,
                           int32_t extentEnd);
  // The line joining a note to its voice's neighbour on another staff, in
  // the colour given, one line unit wide.
  void DrawVoiceLine(int32_t x1, uint32_t position1, int32_t x2, uint32_t position2, bool dashed,
                     COLORREF colour);

 private:
  // Saves the context and clips to the device x range and the y range.
  void Clip(int32_t left, int32_t right, int32_t top, int32_t bottom);
  void Unclip();
  // Fonts for a word at the staff's size.
  void PrepareWord();
  void DrawWordExtent(uint32_t position, uint32_t drawFlags, int32_t xWord, int32_t clipLeft,
                      int32_t clipRight, int32_t extentEnd, int gapSpacings);

  CMusicFontPainter& m_fonts;
  const ICurveStaff& m_staff;
  CDC* m_dc;
  int m_saved = 0;
};
