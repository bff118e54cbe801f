#pragma once
// The painter the notation objects draw through. The layout's symbol painter
// implements it: it knows the laid-out staves, turns position words into y
// coordinates and draws the music-font glyphs. Every chunk's Draw pushes a
// draw state made of its draw flags and voice first and pops it at the end.
#include <cstdint>
#include <string>

class IStaffLine;
class CGuitarChordChunkDrawer;
struct TTextBlock;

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

  // --- Free symbols
  // A measure symbol of the tag and kind at x on the position word: breath,
  // pedal and rehearsal marks as glyphs of their kind, tempo words,
  // dynamics and expressions as the text given.
  virtual void DrawMeasureSymbol(uint32_t tag, int32_t kind, int32_t x, uint32_t positionWord,
                                 const std::string& text) = 0;
  // A metronome mark: the beat unit (duration code and dots) = beats.
  virtual void DrawMetronomeMark(int32_t x, uint32_t positionWord, int32_t noteValue,
                                 int32_t dots, int32_t beatsPerMinute) = 0;
  // The lines of a text block in the font of its style, the first line's
  // top at the position word.
  virtual void DrawTextBlock(int32_t x, uint32_t positionWord, const TTextBlock& block) = 0;
  // A chord name and/or diagram at x on the position word, scaled in
  // percent; the mode says which (0 both, 1 diagram, 2 name).
  virtual void DrawChordSymbol(int32_t x, uint32_t positionWord, int32_t scalePercent,
                               const CGuitarChordChunkDrawer& drawer, uint32_t flags,
                               int32_t mode) = 0;
};
