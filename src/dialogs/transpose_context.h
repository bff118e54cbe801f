#pragma once
// The pitch arithmetic of transposition: one context holds a clef, an
// interval, the keys before and after and the running accidental state of a
// measure, and spells a moved note from scratch in that state.
#include <array>
#include <cstdint>
#include <optional>

// What a transposition changes.
enum TTransposeType : int32_t { kTransposeClef = 0, kTransposeKey = 1, kTransposeChangePitch = 2 };
// How a moved note is spelled.
enum TTransposeStrategy : int32_t { kKeepLineSpace = 0, kLinkAccidentalsToKey = 1 };
// Which way the notes move for a key change.
enum TTransposeMove : int32_t {
  kMoveNone = 0,
  kMoveUp = 1,
  kMoveDown = -1,
  kMoveClosest = 2,
};

// A key count above 7 sharps folded back into the range of keys; anything
// else unchanged.
int32_t NormalizeKey(int32_t key);
// A key count after a key change, folded into -7..7 by enharmonic spelling
// (eight sharps become four flats, eight flats four sharps).
int32_t WrapTransposedKey(int32_t key);

class TTransposeContext {
 public:
  // Ten octaves of seven degrees; middle C is index 35.
  static constexpr int32_t kIndexCount = 70;

  int32_t clef = 1;
  int32_t spellingKey = 0;
  int32_t semitones = 0;
  int32_t steps = 0;
  int32_t initialKey = 0;
  int32_t targetKey = 0;
  int32_t type = kTransposeClef;
  std::array<int8_t, kIndexCount> state = {};

  // Treble clef, everything else 0.
  void Reset();
  // Every state entry to the alteration the key signature gives its degree.
  void LoadKey(int32_t key);
  // The interval of the change, on the context of the result, from the
  // context of the score before it.
  void ComputeInterval(TTransposeContext& from, int32_t move, int32_t value);
  // The step byte and accidental code for the note (step byte, accidental
  // code) of the from context, as a word: low byte the step byte, second
  // byte the accidental code (0 none). Both contexts' states follow the
  // measure as it is written. Nothing when the note, or the place it would
  // move to, lies outside the ten octaves of the state.
  std::optional<uint16_t> MapNote(uint8_t stepByte, uint8_t accidental, TTransposeContext& from,
                                  int32_t strategy);
  // The sounding pitch (C4 = 60) of the step byte under the clef and the
  // state; nothing outside the ten octaves.
  std::optional<int32_t> PitchOfStep(int32_t stepByte) const;
  // The diatonic index of the step byte under the clef (may be outside
  // 0..69).
  int32_t IndexOfStep(int32_t stepByte) const;

  static int32_t ClefOffset(int32_t clefKind);
  // Natural 0, flat -1, double flat -2, sharp 1, double sharp 2; other codes 0.
  static int32_t AccidentalToAlter(uint8_t code);
  // The code that writes the alteration: 0 gives the natural sign.
  static uint8_t AlterToAccidental(int32_t alter);
  // Signed tonic semitone and tonic letter of a key count (-7..7).
  static int32_t TonicSemitone(int32_t key);
  static int32_t TonicLetter(int32_t key);

 private:
  static bool InState(int32_t index) { return index >= 0 && index < kIndexCount; }
  static int32_t NaturalPitch(int32_t index);
};

// What a run of the engine is asked: the change type, the keys before and
// after (signed counts), the clef in force at the start, the value (new clef
// kind, key difference or half steps) and the move (octaves for a clef
// change, else the direction).
struct TTransposeRequest {
  int32_t type = kTransposeChangePitch;
  int32_t initialKey = 0;
  int32_t newKey = 0;
  int32_t initialClef = 1;
  int32_t value = 0;
  int32_t move = kMoveNone;
};

// The pair of contexts of a run: before the change and after it.
struct TTransposeContexts {
  TTransposeContext from;
  TTransposeContext to;
  // The value and move as the measures use them: for a clef change the
  // octaves and no move.
  int32_t value = 0;
  int32_t move = kMoveNone;

  // Both contexts set up for the request.
  void Begin(const TTransposeRequest& request);
  // At the start of a measure whose start clef is the kind: states reloaded
  // with the keys, clefs and interval renewed.
  void BeginMeasure(int32_t clefKind);
  // A clef of the kind inside a measure: the accidentals written so far
  // still hold.
  void FollowClef(int32_t clefKind);
};
