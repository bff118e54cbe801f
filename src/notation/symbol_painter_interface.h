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
struct TLyric;
struct TStemArticulations;

// A hairpin wedge: the whole wedge runs from fullLeft to fullRight, of
// which visibleLeft..visibleRight is drawn; the open end reaches from the
// low to the high position word.
struct THairpinShape {
  int32_t fullLeft = 0;
  int32_t fullRight = 0;
  int32_t visibleLeft = 0;
  int32_t visibleRight = 0;
  bool opensAtEnd = true;
  int32_t low = 0;
  int32_t high = 0;
};

// A cubic curve through four points (x in layout units of the staff line,
// y position words), drawn between the item's left and right x.
struct TCurveShape {
  int32_t x[4] = {};
  int32_t y[4] = {};
  int32_t left = 0;
  int32_t right = 0;
};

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
  virtual void DrawMetronomeMark(int32_t x, uint32_t positionWord, int32_t noteValue, int32_t dots,
                                 int32_t beatsPerMinute) = 0;
  // The lines of a text block in the font of its style, the first line's
  // top at the position word.
  virtual void DrawTextBlock(int32_t x, uint32_t positionWord, const TTextBlock& block) = 0;
  // A chord name and/or diagram at x on the position word, scaled in
  // percent; the mode says which (0 both, 1 diagram, 2 name).
  virtual void DrawChordSymbol(int32_t x, uint32_t positionWord, int32_t scalePercent,
                               const CGuitarChordChunkDrawer& drawer, uint32_t flags,
                               int32_t mode) = 0;
  // --- Spanners
  virtual void DrawHairpin(const THairpinShape& shape) = 0;
  virtual void DrawCurve(const TCurveShape& shape) = 0;
  // A tie is drawn as any curve; a painter that tells ties from slurs
  // (the recognition truth) takes this call.
  virtual void DrawTie(const TCurveShape& shape) { DrawCurve(shape); }
  // A straight line from (x1, y1) to (x2, y2) in the text colour, clipped
  // to left..right.
  virtual void DrawGlissando(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left,
                             int32_t right) = 0;
  // A trill line: on the first segment the "tr" sign with the accidental
  // (note accidental code, 0 none) at x0, then the wavy line to x1 at the
  // height, clipped to left..right.
  virtual void DrawTrill(bool first, int32_t x0, int32_t left, int32_t right, int32_t x1,
                         uint32_t height, uint8_t accidental) = 0;
  // An ottava: with drawWord the "8va" (above) or "8vb" word at x, then the
  // dashed line from after the word to lineEnd with a hook one step toward
  // the staff, clipped to left..right.
  virtual void DrawOttava(bool drawWord, int32_t x, int32_t left, int32_t right, int32_t lineEnd,
                          bool above, uint32_t positionWord) = 0;
  // A "cresc."/"decresc." word at wordX (written only where its segment
  // starts on this line) and, with showExtent, its dashed extent to
  // extentEnd; x is the segment's left, drawn within left..right.
  virtual void DrawCrescendoWord(int32_t x, uint32_t positionWord, bool crescendo,
                                 uint32_t drawFlags, bool showExtent, int32_t wordX, int32_t left,
                                 int32_t right, int32_t extentEnd) = 0;
  // The same for a gradual tempo change of the kind (3 accelerando,
  // 4 deceleration, 9 ritenuto).
  virtual void DrawAccelerandoWord(int32_t x, uint32_t positionWord, int32_t kind,
                                   uint32_t drawFlags, bool showExtent, int32_t wordX, int32_t left,
                                   int32_t right, int32_t extentEnd) = 0;
  // Two-note tremolo strokes: count strokes along the line of the length
  // and rise (position units) from x at the position word, stroke i at
  // position + i * 375 + 187 when upward, else position - i * 375;
  // clipped to left..right.
  virtual void DrawTremoloBeams(int32_t count, int32_t length, int32_t rise, int32_t x,
                                int32_t left, int32_t right, uint32_t positionWord,
                                bool upward) = 0;
  // A plain pedal line from start to end between the base and top position
  // words: down the press stroke at start, across to the top at end and down
  // the release stroke there; clipped to left..right.
  virtual void DrawPedalLine(int32_t start, int32_t left, int32_t right, int32_t end, uint32_t base,
                             uint32_t top) = 0;
  // A pedal bracket: down at start, along the base with a release-and-press
  // notch at each change offset (layout units from left), up at end.
  virtual void DrawPedalBracket(int32_t start, int32_t left, int32_t right, int32_t end,
                                uint32_t base, uint32_t top, const int32_t* changeOffsets,
                                int32_t changeCount) = 0;
  // Beam bars: count parallel bars from x1 to x2 on the line through
  // (originX, startHeight) that rises by rise over totalWidth, each a
  // filled parallelogram (187 position units thick, 93 for grace beams),
  // 375 apart (187 for grace), stacked towards the note heads: upward from
  // half a spacing inside the line when the beam lies below its notes,
  // downward from the line otherwise; clipped to x1..x2.
  virtual void DrawBeamBars(int32_t count, int32_t totalWidth, int32_t rise, int32_t originX,
                            int32_t x1, int32_t x2, int32_t startHeight, bool below,
                            bool grace) = 0;
  // A tuplet mark along the line from (x0, startHeight) to (x1, endHeight),
  // clipped to left..right: style 0 and 1 a bracket with end hooks towards
  // the notes, 2 a curve, 3 no line; the label centred on the middle of the
  // whole line, below it when the start height is below the middle staff
  // line, else above.
  virtual void DrawTupletMark(int32_t x0, int32_t startHeight, int32_t left, int32_t right,
                              int32_t x1, int32_t endHeight, const std::string& label,
                              int32_t style) = 0;

  // --- Notes and rests. Pitches are pitch words (staff step and placement);
  // anchors and heights are positions (a step is 256).
  // The stem line at x from the chord's bottom to its top pitch, extended by
  // the signed height (up when positive), with the flag of the duration code
  // (4: none) and the tremolo strokes through it.
  virtual void DrawStem(int32_t x, int32_t flagCode, uint32_t bottomPitch, uint32_t topPitch,
                        int32_t height, bool grace, int32_t tremoloStrokes) = 0;
  // A note head of the duration code and head style, left or right of the
  // stem line at x; grace heads are small.
  virtual void DrawHead(int32_t x, int32_t code, uint32_t pitch, bool leftOfStem,
                        int32_t style) = 0;
  virtual void DrawGraceHead(int32_t x, uint32_t pitch, bool leftOfStem) = 0;
  // An accidental (code as the note head keeps it) ending at x.
  virtual void DrawAccidental(int32_t x, uint32_t pitch, uint8_t code) = 0;
  virtual void DrawGraceAccidental(int32_t x, uint32_t pitch, uint8_t code) = 0;
  // Ledger lines from x over the width for the heads from the lowest to the
  // highest step of one staff part (kind 0 normal, 1 grace, 2 whole notes).
  virtual void DrawLedgerLines(int32_t x, int32_t width, int32_t staffPart, uint32_t lowest,
                               uint32_t highest, int32_t kind) = 0;
  // Dots at x, one column at each of the staff steps given.
  virtual void DrawDots(int32_t x, int32_t count, const uint32_t* steps, int32_t stepCount) = 0;
  // Articulations (none without a record) and the fermata byte of a chord
  // or rest at x, above the upper and below the lower anchor (staff steps).
  virtual void DrawArticulations(int32_t x, int32_t upperAnchor, int32_t lowerAnchor,
                                 const TStemArticulations* articulations, int8_t fermata) = 0;
  // A rest glyph of the duration code with its left edge at x.
  virtual void DrawRest(int32_t x, int32_t code, uint32_t basePitch) = 0;
  // The line that joins a chord written on another staff to its voice's
  // neighbour on its own staff: from half a staff space right of x1 at
  // position 1 to half a space left of x2 at position 2, dashed or solid, in
  // the colour of the voice and the draw flags.
  virtual void DrawVoiceLine(int32_t x1, uint32_t position1, int32_t x2, uint32_t position2,
                             bool dashed, int32_t voice, uint32_t flags) = 0;

  // --- Lyrics, on the line of the verse under the current staff line
  // A syllable centred at x.
  virtual void DrawLyric(int32_t x, int32_t verse, const TLyric& lyric) = 0;
  // "_" as a line from x1 to x2, or " - " centred between them.
  virtual void DrawLyricLine(int32_t x1, int32_t x2, int32_t verse, const std::string& text,
                             bool centred) = 0;

  // --- Barline attachments
  // The symbol of a jump kind (segno, coda, D.C. ...) at x and the position word.
  virtual void DrawJump(int32_t x, uint32_t positionWord, int32_t kind) = 0;
  // An arpeggio's wavy line at x from the top position word on one staff
  // line down to the bottom one on another, with an arrowhead at its end.
  virtual void DrawArpeggio(int32_t x, IStaffLine* topLine, int32_t top, IStaffLine* bottomLine,
                            int32_t bottom, bool arrow) = 0;
};
