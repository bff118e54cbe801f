#pragma once
// The painter the notation objects draw through. The layout's symbol painter
// implements it: it knows the laid-out staves, turns position words into y
// coordinates and draws the music-font glyphs. Every chunk's Draw pushes a
// draw state made of its draw flags and voice first and pops it at the end.
#include <cstdint>

class IStaffLine;

class ISymbolPainter {
 public:
  // Draw flags given to the chunks' Draw.
  static constexpr uint32_t kSelected = 1;
  static constexpr uint32_t kMarked = 2;  // the second display flag
  static constexpr uint32_t kActiveStaffLine = 8;
  static constexpr uint32_t kHidden = 0x10;

  virtual ~ISymbolPainter() = default;

  // The staff line that following drawing calls refer to.
  virtual IStaffLine* GetCurrentStaff() const = 0;
  virtual void SetCurrentStaff(IStaffLine* staffLine) = 0;
  // Makes the current staff's row the drawing origin; false when no staff
  // line is current.
  virtual bool UseCurrentStaffRow() = 0;
  // Pushes a pen, a brush and a text colour of the colour the flags and the
  // voice (-1: none) give; PopDrawState(n) removes n such entries.
  virtual void PushDrawState(uint32_t flags, int32_t voice, int32_t extra) = 0;
  virtual void PopDrawState(int32_t count) = 0;

  // --- Glyphs of the signs that govern measures and bars
  // A clef glyph at x with its anchor on the staff step, full size or small.
  virtual void DrawClef(int32_t glyph, int32_t x, uint32_t anchorStep, bool fullSize) = 0;
  // A key signature at x: the cancelling naturals at their staff steps, then
  // the accidentals (0x80 sharps, 0x20 flats) at theirs.
  virtual void DrawKeySignature(int32_t x, uint8_t accidentalKind, const uint32_t* cancelSteps,
                                int32_t cancelCount, const uint32_t* steps, int32_t count) = 0;
  // A time signature centred at x: two numbers, or for denominator 0 the cut
  // time symbol (numerator 2) or common time.
  virtual void DrawTimeSignature(int32_t centreX, int32_t numerator, int32_t denominator) = 0;

  // --- Barline attachments
  // The symbol of a jump kind (segno, coda, D.C. ...) at x and the position word.
  virtual void DrawJump(int32_t x, uint32_t positionWord, int32_t kind) = 0;
};
