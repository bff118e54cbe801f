/*
 * Gives abstract notation classes the smallest concrete forms they need, so that the behaviour of
 * the bases can be run without real notation signs. A test sets the public fields that some
 * overrides hand back, places a chunk with PlaceChunk and then drives the base class. Drawing ends
 * in CRecordingPainter, which renders nothing and appends text to `calls` in call order;
 * CTestStaffLine likewise keeps the indices it is told to remove. Pointers held in the fields are
 * not owned here, so the test keeps their targets alive while they are in use. A comparison with
 * recorded lines relies on their exact wording, spacing and number base.
 */
#pragma once
// Concrete chunks of each base class for the tests of the bases (measure
// chunks with and without a position word, duration chunks, a tuplet), a
// laid-out staff line and a painter that records what it is asked to draw.
#include <cstdio>
#include <string>
#include <vector>

#include "notation/duration_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/item_pools.h"
#include "notation/lyric.h"
#include "notation/measure_chunk.h"
#include "notation/symbol_painter_interface.h"
#include "notation/text_chunk.h"
#include "notation/tuplet_chunk_data.h"

namespace nv::test {

// Attaches a new chunk at the position of the measure, directly (no undo).
template <typename T>
T* PlaceChunk(CMeasure& measure, T* chunk, MeasurePos position) {
  // The position goes in before the attachment, so the chunk already carries it when the measure
  // receives it; AddClef in score_skeleton.h keeps the same order.
  chunk->SetPosition(position);
  chunk->AttachToMeasure(&measure);
  // The pointer comes back with its concrete type, so a test can go on to set fields such as
  // refuseBelow or grace.
  return chunk;
}

// Draws itself as a note of its tag and the flags it was given.
class CTestMeasureChunk : public CMeasureChunk {
 public:
  // A test that needs two kinds of chunk in one measure passes a tag of its own for the second.
  // The base takes the tag before the id, the reverse of the order here.
  explicit CTestMeasureChunk(ObjectId id, ChunkTag tag = MakeTag("tst1"))
      : CMeasureChunk(tag, id) {}
  void Draw(ISymbolPainter& painter, const TDisplayListItem& item, uint32_t flags,
            const CRect*) const override {
    // Flags, voice and item value pass through unchanged, so a recording painter shows what Draw
    // was given: flags 2, voice 0 and value 150 leave "push 2 0 150", then "pop 1". The pop takes
    // back exactly the one state pushed.
    painter.PushDrawState(flags, GetVoice(), item.value);
    painter.PopDrawState(1);
  }
  // The three chunk classes here answer 1, 2 and 3, so a tool id tells which of them gave it.
  int32_t GetToolId() const override { return 1; }
  void CreateDisplayItems(TDisplayItemPool& pool, int32_t xOffset, int32_t,
                          std::vector<int32_t>& list, uint32_t) override {
    // The item lives in the pool and the caller gets its index. The index is appended, so entries
    // already in the list stay, and a second call adds a second item for the same chunk.
    const int32_t index = pool.Acquire();
    // With GetX() at 40 and an offset of 200 the item starts at 240 and, being 100 wide, ends at
    // 340.
    const int32_t x = GetX() + xOffset;
    pool.Get(index)->Set(this, x, 0x8800000, x + 100, 0x8800800, x);
    list.push_back(index);
  }
  bool ValidatePosition(MeasurePos position, MeasurePos& alternative) const override {
    // The alternative is written on success too, where it equals the position asked for. With
    // refuseBelow at 0x1000, position 0x800 returns false with 0x1000 as the alternative, while
    // 0x1000 itself is accepted. At the default of 0 no position from 0 up is refused.
    alternative = position < refuseBelow ? refuseBelow : position;
    return position >= refuseBelow;
  }
  // Positions below this one are refused with it as the alternative.
  MeasurePos refuseBelow = 0;
};

// Hands its word to the base and adds no drawing and no display items, so whatever a test sees of
// the position comes from the base class. A test can pass another starting word to the
// constructor.
class CTestSimplePosChunk : public CMeasureSimplePosChunk {
 public:
  explicit CTestSimplePosChunk(ObjectId id, uint32_t word = 0x8801000)
      : CMeasureSimplePosChunk(MakeTag("tst2"), id, word) {}
  void Draw(ISymbolPainter&, const TDisplayListItem&, uint32_t, const CRect*) const override {}
  int32_t GetToolId() const override { return 2; }
  void CreateDisplayItems(TDisplayItemPool&, int32_t, int32_t, std::vector<int32_t>&,
                          uint32_t) override {}
};

// A duration chunk as a stem or rest would be, with the answers the base
// asks of them settable.
class CTestDurationChunk : public CDurationChunk {
 public:
  // The tag is fixed to "stem", so code that goes by the tag takes this chunk for a stem. Code and
  // dots go to the base as given, which leaves the duration to the base's own reckoning.
  CTestDurationChunk(ObjectId id, int32_t code, int32_t dots = 0)
      : CDurationChunk(MakeTag("stem"), id, code, dots) {}
  void Draw(ISymbolPainter&, const TDisplayListItem&, uint32_t, const CRect*) const override {}
  int32_t GetToolId() const override { return 3; }
  // Neither accidentals nor extras ask for room, so a width that draws on these two answers gets
  // nothing from them.
  int32_t GetAccidentalWidth() const override { return 0; }
  int32_t GetExtraWidth() const override { return 0; }
  void CreateDisplayItems(TDisplayItemPool&, int32_t, int32_t, std::vector<int32_t>&,
                          uint32_t) override {}
  bool IsBeamed() const override { return false; }
  // Drops the beam it is given: GetBeam still returns null afterwards and IsBeamed stays false, so
  // the beam answers agree with each other but cannot stand for a beamed chunk.
  void SetBeam(CBeamChunkData*) override {}
  CBeamChunkData* GetBeam() const override { return nullptr; }
  bool IsFirstInBeam() const override { return false; }
  // Stays null even when tremoloPartner is set. The partner shows only through HasLongTremolo and
  // GetLongTremoloPartner, so a test that needs the tremolo's own data needs another class.
  CLongTremoloChunkData* GetLongTremolo() const override { return nullptr; }
  bool IsLongTremoloStart() const override { return false; }
  CDurationChunk* GetTiedStem(int32_t direction) const override {
    // Direction 0 asks for the chunk this one is tied from; any other value gives the one it is
    // tied to. The two fields are not linked across chunks: for a tie from a to b a test sets both
    // a.tiedTo and b.tiedFrom.
    return direction == 0 ? tiedFrom : tiedTo;
  }
  int32_t GetTopPosition() const override { return 0; }
  int32_t GetBottomPosition() const override { return 0; }
  uint32_t GetTopPitch() const override { return 0; }
  uint32_t GetBottomPitch() const override { return 0; }
  // Does nothing and records nothing with the manager; the pitches above stay 0 whatever the
  // shift.
  void ShiftPitchWithUndo(COperationManager&, int32_t) override {}
  bool IsInStaffAbove() const override { return false; }
  bool IsInStaffBelow() const override { return false; }
  // Has to stay the opposite of the two answers before it: a chunk in neither neighbouring staff
  // lies within its own.
  bool IsWithinOwnStaff() const override { return true; }
  bool IsGrace() const override { return grace; }
  // Derived from the partner pointer, so the yes-or-no answer and the partner cannot contradict
  // each other.
  bool HasLongTremolo() const override { return tremoloPartner != nullptr; }
  CDurationChunk* GetLongTremoloPartner() const override { return tremoloPartner; }

  bool grace = false;
  CDurationChunk* tiedFrom = nullptr;
  CDurationChunk* tiedTo = nullptr;
  CDurationChunk* tremoloPartner = nullptr;
};

class CTestTuplet : public CTupletChunkData {
 public:
  CTestTuplet(ObjectId id, int32_t count, int32_t inTheTimeOf) : CTupletChunkData(id) {
    // The label is made from the same two numbers as the ratio, so the two match from construction
    // on; a triplet is count 3 in the time of 2.
    SetRatio(count, inTheTimeOf, FormatTupletLabel(count, inTheTimeOf));
  }
  // Reports false and leaves the manager alone, so a call neither removes the tuplet nor records
  // an operation.
  bool DeleteWithUndo(COperationManager&) override { return false; }
};

// A staff line of a laid-out line of music: its first and last measure, and
// the items and handles that leave it.
struct CTestStaffLine : IStaffLine {
  // Logs the index and releases nothing in a pool. Repeated indices are kept, so a double removal
  // shows as two entries. The second argument is dropped.
  void RemoveDisplayItem(int32_t index, uint8_t) override { removedItems.push_back(index); }
  // Kept apart from the display items, so the order between an item's removal and a handle's
  // cannot be read back.
  void RemoveHandle(int32_t index) override { removedHandles.push_back(index); }
  CMeasure* GetFirstMeasure() const override { return first; }
  CMeasure* GetLastMeasure() const override { return last; }

  // Both ends are null until a test sets them, and the getters pass that null on.
  CMeasure* first = nullptr;
  CMeasure* last = nullptr;
  std::vector<int32_t> removedItems;
  std::vector<int32_t> removedHandles;
};

// Records every call as one line of text.
struct CRecordingPainter : ISymbolPainter {
  IStaffLine* GetCurrentStaff() const override { return current; }
  // Leaves no line in `calls`, unlike the drawing calls; a test that cares about the staff reads
  // `current`.
  void SetCurrentStaff(IStaffLine* staffLine) override { current = staffLine; }
  // True once a staff line other than null has been set, and false again after null is set.
  bool UseCurrentStaffRow() override { return current != nullptr; }
  void PushDrawState(uint32_t flags, int32_t voice, int32_t extra) override {
    calls.push_back("push " + std::to_string(flags) + " " + std::to_string(voice) + " " +
                    std::to_string(extra));
  }
  void PopDrawState(int32_t count) override { calls.push_back("pop " + std::to_string(count)); }
  void DrawClef(int32_t glyph, int32_t x, uint32_t anchorStep, bool fullSize) override {
    calls.push_back("clef " + std::to_string(glyph) + " " + std::to_string(x) + " " +
                    std::to_string(anchorStep) + (fullSize ? " full" : " small"));
  }
  void DrawKeySignature(int32_t x, uint8_t kind, const uint32_t* cancels, int32_t cancelCount,
                        const uint32_t* steps, int32_t count) override {
    // The words "cancels" and "steps" are written even for empty lists, which keeps the two apart:
    // kind 2 at x 0 with no cancels and steps 5 and 8 gives "key 0 2 cancels steps 5 8". A list
    // with count 0 is not read, so its pointer may be null.
    std::string line = "key " + std::to_string(x) + " " + std::to_string(kind) + " cancels";
    for (int32_t i = 0; i < cancelCount; ++i) line += " " + std::to_string(cancels[i]);
    line += " steps";
    for (int32_t i = 0; i < count; ++i) line += " " + std::to_string(steps[i]);
    calls.push_back(line);
  }
  void DrawTimeSignature(int32_t centreX, int32_t numerator, int32_t denominator) override {
    calls.push_back("time " + std::to_string(centreX) + " " + std::to_string(numerator) + "/" +
                    std::to_string(denominator));
  }
  void DrawHairpin(const THairpinShape& shape) override {
    // The full extent and the shown part are written separately, so a hairpin cut at a line's edge
    // can be told from a short one: "hairpin 100..900 shown 100..500 opens at end 3..7".
    calls.push_back("hairpin " + std::to_string(shape.fullLeft) + ".." +
                    std::to_string(shape.fullRight) + " shown " +
                    std::to_string(shape.visibleLeft) + ".." + std::to_string(shape.visibleRight) +
                    (shape.opensAtEnd ? " opens at end " : " opens at start ") +
                    std::to_string(shape.low) + ".." + std::to_string(shape.high));
  }
  void DrawGlissando(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left,
                     int32_t right) override {
    // The limits after "in" are recorded as passed. Nothing is clipped to them, so end points
    // outside them stay visible in the text.
    calls.push_back("gliss (" + std::to_string(x1) + "," + std::to_string(y1) + ")-(" +
                    std::to_string(x2) + "," + std::to_string(y2) + ") in " + std::to_string(left) +
                    ".." + std::to_string(right));
  }
  void DrawTrill(bool first, int32_t x0, int32_t left, int32_t right, int32_t x1, uint32_t height,
                 uint8_t accidental) override {
    // The mark's own ends are paired first and its limits follow, so the text departs from the
    // argument order x0, left, right, x1. The ottava and pedal lines pair their numbers the same
    // way.
    calls.push_back(std::string(first ? "trill sign " : "trill ") + std::to_string(x0) + ".." +
                    std::to_string(x1) + " in " + std::to_string(left) + ".." +
                    std::to_string(right) + " at " + std::to_string(height) + " accidental " +
                    std::to_string(accidental));
  }
  void DrawOttava(bool drawWord, int32_t x, int32_t left, int32_t right, int32_t lineEnd,
                  bool above, uint32_t word) override {
    calls.push_back(std::string(drawWord ? "ottava word " : "ottava ") + std::to_string(x) + ".." +
                    std::to_string(lineEnd) + " in " + std::to_string(left) + ".." +
                    std::to_string(right) + (above ? " above " : " below ") + std::to_string(word));
  }
  void DrawCrescendoWord(int32_t x, uint32_t word, bool crescendo, uint32_t flags, bool showExtent,
                         int32_t wordX, int32_t left, int32_t right, int32_t extentEnd) override {
    // The range from wordX to extentEnd is written whether or not the extent is shown; only the
    // word "extent" tells the two cases apart.
    calls.push_back(std::string(crescendo ? "cresc " : "decresc ") + std::to_string(x) + " at " +
                    std::to_string(word) + " flags " + std::to_string(flags) +
                    (showExtent ? " extent " : " ") + std::to_string(wordX) + ".." +
                    std::to_string(extentEnd) + " in " + std::to_string(left) + ".." +
                    std::to_string(right));
  }
  void DrawAccelerandoWord(int32_t x, uint32_t word, int32_t kind, uint32_t flags, bool showExtent,
                           int32_t wordX, int32_t left, int32_t right, int32_t extentEnd) override {
    calls.push_back("tempo change " + std::to_string(kind) + " " + std::to_string(x) + " at " +
                    std::to_string(word) + " flags " + std::to_string(flags) +
                    (showExtent ? " extent " : " ") + std::to_string(wordX) + ".." +
                    std::to_string(extentEnd) + " in " + std::to_string(left) + ".." +
                    std::to_string(right));
  }
  void DrawTremoloBeams(int32_t count, int32_t length, int32_t rise, int32_t x, int32_t left,
                        int32_t right, uint32_t word, bool upward) override {
    calls.push_back("tremolo " + std::to_string(count) + " length " + std::to_string(length) +
                    " rise " + std::to_string(rise) + " from " + std::to_string(x) + " in " +
                    std::to_string(left) + ".." + std::to_string(right) + " at " +
                    std::to_string(word) + (upward ? " upward" : " downward"));
  }
  void DrawVoiceLine(int32_t x1, uint32_t position1, int32_t x2, uint32_t position2, bool dashed,
                     int32_t voice, uint32_t flags) override {
    // Columns are decimal and position words hexadecimal, so an expected text has to use the
    // matching base for each.
    calls.push_back(std::string(dashed ? "voice line dashed (" : "voice line (") +
                    std::to_string(x1) + "," + Hex(position1) + ")-(" + std::to_string(x2) + "," +
                    Hex(position2) + ") voice " + std::to_string(voice) + " flags " +
                    std::to_string(flags));
  }
  void DrawPedalLine(int32_t start, int32_t left, int32_t right, int32_t end, uint32_t base,
                     uint32_t top) override {
    calls.push_back("pedal " + std::to_string(start) + ".." + std::to_string(end) + " in " +
                    std::to_string(left) + ".." + std::to_string(right) + " " +
                    std::to_string(base) + ".." + std::to_string(top));
  }
  void DrawPedalBracket(int32_t start, int32_t left, int32_t right, int32_t end, uint32_t base,
                        uint32_t top, const int32_t* changes, int32_t changeCount) override {
    // Starts like the text of DrawPedalLine. The closing "changes" is written even when
    // changeCount is 0, so a bracket without changes still differs from a plain pedal line.
    std::string line = "pedal " + std::to_string(start) + ".." + std::to_string(end) + " in " +
                       std::to_string(left) + ".." + std::to_string(right) + " " +
                       std::to_string(base) + ".." + std::to_string(top) + " changes";
    for (int32_t i = 0; i < changeCount; ++i) line += " " + std::to_string(changes[i]);
    calls.push_back(line);
  }
  void DrawBeamBars(int32_t count, int32_t totalWidth, int32_t rise, int32_t originX, int32_t x1,
                    int32_t x2, int32_t startHeight, bool below, bool grace) override {
    // The slope is written as rise over totalWidth, unreduced: -4 over 300 gives "rise -4/300".
    // The start height passes through Hex as unsigned, so a height of -1 reads 0xffffffff.
    calls.push_back("beam x" + std::to_string(count) + " " + std::to_string(x1) + ".." +
                    std::to_string(x2) + " line " + std::to_string(originX) + "," +
                    Hex(startHeight) + " rise " + std::to_string(rise) + "/" +
                    std::to_string(totalWidth) + (below ? " below" : " above") +
                    (grace ? " grace" : ""));
  }
  void DrawTupletMark(int32_t x0, int32_t startHeight, int32_t left, int32_t right, int32_t x1,
                      int32_t endHeight, const std::string& label, int32_t style) override {
    calls.push_back("tuplet (" + std::to_string(x0) + "," + Hex(startHeight) + ")-(" +
                    std::to_string(x1) + "," + Hex(endHeight) + ") in " + std::to_string(left) +
                    ".." + std::to_string(right) + " '" + label + "' style " +
                    std::to_string(style));
  }
  void DrawCurve(const TCurveShape& shape) override {
    std::string line = "curve";
    // A curve is four points, written in index order as (x,y) pairs.
    for (int i = 0; i < 4; ++i)
      line += " (" + std::to_string(shape.x[i]) + "," + std::to_string(shape.y[i]) + ")";
    calls.push_back(line + " in " + std::to_string(shape.left) + ".." +
                    std::to_string(shape.right));
  }

  void DrawMeasureSymbol(uint32_t tag, int32_t kind, int32_t x, uint32_t word,
                         const std::string& text) override {
    // Takes the tag apart from its highest byte down, so 0x74737431 reads "tst1". The casts to
    // char keep the low eight bits of each shift and are needed inside the braces, where a
    // narrowing conversion would not compile.
    const std::string name{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
    calls.push_back("symbol " + name + " " + std::to_string(kind) + " " + std::to_string(x) + " " +
                    std::to_string(word) + " '" + text + "'");
  }
  void DrawMetronomeMark(int32_t x, uint32_t word, int32_t noteValue, int32_t dots,
                         int32_t bpm) override {
    // The point separates note value from dots and is no decimal point: value 4 with one dot at 96
    // ends in "4.1=96", without a dot in "4.0=96".
    calls.push_back("metronome " + std::to_string(x) + " " + std::to_string(word) + " " +
                    std::to_string(noteValue) + "." + std::to_string(dots) + "=" +
                    std::to_string(bpm));
  }
  void DrawTextBlock(int32_t x, uint32_t word, const TTextBlock& block) override;
  void DrawLyric(int32_t x, int32_t verse, const TLyric& lyric) override {
    // Of the lyric only the text is recorded, so a difference in anything else it holds does not
    // show. The quotes make an empty text visible as ''.
    calls.push_back("lyric " + std::to_string(x) + " v" + std::to_string(verse) + " '" +
                    lyric.text + "'");
  }
  void DrawLyricLine(int32_t x1, int32_t x2, int32_t verse, const std::string& text,
                     bool centred) override {
    calls.push_back("line " + std::to_string(x1) + " " + std::to_string(x2) + " v" +
                    std::to_string(verse) + " '" + text + "'" + (centred ? " centred" : ""));
  }
  void DrawChordSymbol(int32_t x, uint32_t word, int32_t scale,
                       const CGuitarChordChunkDrawer& drawer, uint32_t flags,
                       int32_t mode) override;
  void DrawStem(int32_t x, int32_t flagCode, uint32_t bottomPitch, uint32_t topPitch,
                int32_t height, bool grace, int32_t tremoloStrokes) override {
    // "grace" appears only when set, while the tremolo count is always written, so a plain stem
    // ends in "tremolo 0".
    calls.push_back("stem " + std::to_string(x) + " flag " + std::to_string(flagCode) + " " +
                    Hex(bottomPitch) + ".." + Hex(topPitch) + " height " + std::to_string(height) +
                    (grace ? " grace" : "") + " tremolo " + std::to_string(tremoloStrokes));
  }
  void DrawHead(int32_t x, int32_t code, uint32_t pitch, bool leftOfStem, int32_t style) override {
    calls.push_back("head " + std::to_string(x) + " code " + std::to_string(code) + " " +
                    Hex(pitch) + (leftOfStem ? " left" : " right") + " style " +
                    std::to_string(style));
  }
  void DrawGraceHead(int32_t x, uint32_t pitch, bool leftOfStem) override {
    calls.push_back("grace-head " + std::to_string(x) + " " + Hex(pitch) +
                    (leftOfStem ? " left" : " right"));
  }
  void DrawAccidental(int32_t x, uint32_t pitch, uint8_t code) override {
    // The code is widened to 32 bits on its way into Hex and so prints as a number, 5 as 0x5, not
    // as a character.
    calls.push_back("accidental " + std::to_string(x) + " " + Hex(pitch) + " " + Hex(code));
  }
  void DrawGraceAccidental(int32_t x, uint32_t pitch, uint8_t code) override {
    calls.push_back("grace-accidental " + std::to_string(x) + " " + Hex(pitch) + " " + Hex(code));
  }
  void DrawLedgerLines(int32_t x, int32_t width, int32_t staffPart, uint32_t lowest,
                       uint32_t highest, int32_t kind) override {
    calls.push_back("ledger " + std::to_string(x) + " " + std::to_string(width) + " part " +
                    std::to_string(staffPart) + " " + Hex(lowest) + ".." + Hex(highest) + " kind " +
                    std::to_string(kind));
  }
  void DrawDots(int32_t x, int32_t count, const uint32_t* steps, int32_t stepCount) override {
    // `count` is written after the x and is independent of the number of steps: two dots at steps
    // 0x10 and 0x14 from column 120 give "dots 120 x2 at 0x10 0x14".
    std::string line = "dots " + std::to_string(x) + " x" + std::to_string(count) + " at";
    for (int32_t i = 0; i < stepCount; ++i) line += " " + Hex(steps[i]);
    calls.push_back(line);
  }
  void DrawArticulations(int32_t x, int32_t upperAnchor, int32_t lowerAnchor,
                         const TStemArticulations* articulations, int8_t fermata) override {
    // Only the presence of an articulation record is written, not its contents, and the pointer is
    // never followed, so null is fine. The fermata prints as a signed number, -1 as "-1".
    calls.push_back("articulations " + std::to_string(x) + " " + Hex(upperAnchor) + " " +
                    Hex(lowerAnchor) + (articulations ? " record" : " none") + " fermata " +
                    std::to_string(fermata));
  }
  void DrawRest(int32_t x, int32_t code, uint32_t basePitch) override {
    calls.push_back("rest " + std::to_string(x) + " code " + std::to_string(code) + " " +
                    Hex(basePitch));
  }
  void DrawJump(int32_t x, uint32_t positionWord, int32_t kind) override {
    calls.push_back("jump " + std::to_string(x) + " " + std::to_string(positionWord) + " " +
                    std::to_string(kind));
  }
  void DrawArpeggio(int32_t x, IStaffLine*, int32_t top, IStaffLine*, int32_t bottom,
                    bool arrow) override {
    // Both staff lines are dropped: an arpeggio across two staves reads the same as one within a
    // single staff when x, top, bottom and arrow agree.
    calls.push_back("arpeggio " + std::to_string(x) + " " + std::to_string(top) + " " +
                    std::to_string(bottom) + (arrow ? " arrow" : ""));
  }
  static std::string Hex(uint32_t value) {
    // The longest result, "0x" with eight digits and the closing zero, takes 11 bytes, so 16 are
    // enough. Digits are lower case and unpadded, and 0 gives "0x0".
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
  }

  IStaffLine* current = nullptr;
  // Grows until the test clears it; one list for all kinds of call keeps the order between, say, a
  // stem and its heads.
  std::vector<std::string> calls;
};

// A member defined outside its class in a header needs `inline`, or two source files including it
// would clash at link time.
inline void CRecordingPainter::DrawTextBlock(int32_t x, uint32_t word, const TTextBlock& block) {
  std::string line = "text " + std::to_string(x) + " " + std::to_string(word) + " style " +
                     std::to_string(block.style);
  // Quotes around each text line keep their borders visible: "a" and "b" give 'a' 'b', while one
  // line "a b" gives 'a b'. A block without lines ends after its style.
  for (const std::string& text : block.lines) line += " '" + text + "'";
  calls.push_back(line);
}

inline void CRecordingPainter::DrawChordSymbol(int32_t x, uint32_t word, int32_t scale,
                                               const CGuitarChordChunkDrawer& drawer,
                                               uint32_t flags, int32_t mode) {
  // The drawer is asked for its name and nothing else, so chord symbols that differ in other ways
  // but share a name record alike.
  calls.push_back("chord " + std::to_string(x) + " " + std::to_string(word) + " " +
                  std::to_string(scale) + "% " + drawer.GetName() + " flags " +
                  std::to_string(flags) + " mode " + std::to_string(mode));
}

}  // namespace nv::test
