/*
 * Computes how far notes move and how each moved note is written, with the accidentals that
 * already hold in the measure taken into account. Begin sets up the two contexts, and
 * ComputeInterval derives diatonic steps and semitones from the keys, the clefs or the half steps.
 * BeginMeasure then has to run before a measure's notes are mapped, since it brings in the
 * measure's clef and reloads the key's alterations. MapNote reads the old pitch from one context,
 * looks for a spelling in the other and records the accidentals in both, so notes must be passed
 * in the order they are written.
 */
#include "dialogs/transpose_context.h"

#include <algorithm>
#include <cstdlib>

#include "notation/ve_base_chunk.h"

namespace {

// Step byte 128 is the bottom staff line; under a clef of offset 0 (treble)
// it is E4, diatonic index 37.
constexpr int32_t kStepByteOfIndexZero = 91;

// Clef kinds 1..10: treble, bass, C clef on the second, third and fourth
// line, treble and bass with their octave signs, percussion.
constexpr std::array<int32_t, 11> kClefOffsets = {0, 0, 12, 4, 6, 8, -7, 7, 5, 19, 0};

// Semitones of the degrees C D E F G A B.
constexpr std::array<int32_t, 7> kDegreeSemitones = {0, 2, 4, 5, 7, 9, 11};

// The tonic of a key of n signs: semitone and letter (C = 0 .. B = 6).
constexpr std::array<int32_t, 8> kTonicSemitones = {0, 7, 2, 9, 4, 11, 6, 1};
constexpr std::array<int32_t, 8> kTonicLetters = {0, 4, 1, 5, 2, 6, 3, 0};

// Degrees that key signatures alter, in order.
constexpr std::array<int32_t, 7> kSharpOrder = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B
constexpr std::array<int32_t, 7> kFlatOrder = {6, 2, 5, 1, 4, 0, 3};   // B E A D G C F

// Diatonic steps of a change by 0..12 half steps.
constexpr std::array<int32_t, 13> kStepsOfHalfSteps = {0, 0, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7};

constexpr int32_t kDegreeC = 0, kDegreeE = 2, kDegreeF = 3, kDegreeB = 6;

int32_t Sign(int32_t v) {
  return (v > 0) - (v < 0);
}

// Flat keys mirror the sharp ones with a negative sign, which callers fold with a modulo. One flat
// gives -7 semitones and letter -4, and these are 5 and 3, an F, modulo 12 and 7. Counts beyond
// seven signs give 0.
int32_t KeyTableEntry(const std::array<int32_t, 8>& table, int32_t key) {
  const int32_t magnitude = std::abs(key);
  if (magnitude > 7) return 0;
  return Sign(key) * table[static_cast<size_t>(magnitude)];
}

int32_t Word(int32_t stepByte, uint8_t accidental) {
  return (stepByte & 0xff) | (static_cast<int32_t>(accidental) << 8);
}

}  // namespace

// Eight sharps give 15 % 12 - 7 = -4, four flats; twelve give 0.
int32_t NormalizeKey(int32_t key) {
  if (key + 7 > 14) return (key + 7) % 12 - 7;
  return key;
}

// The modulo keeps larger counts in range too: 9 becomes 1 - 4 = -3, and -10 becomes 4 - 2 = 2.
int32_t WrapTransposedKey(int32_t key) {
  if (key < -7) return 4 - ((-key - 8) % 12);
  if (key > 7) return ((key - 8) % 12) - 4;
  return key;
}

void TTransposeContext::Reset() {
  *this = TTransposeContext();
}

void TTransposeContext::LoadKey(int32_t key) {
  std::array<int8_t, 7> degrees = {};
  const int32_t count = std::min(std::abs(key), 7);
  for (int32_t i = 0; i < count; ++i) {
    if (key > 0)
      degrees[static_cast<size_t>(kSharpOrder[static_cast<size_t>(i)])] = 1;
    else
      degrees[static_cast<size_t>(kFlatOrder[static_cast<size_t>(i)])] = -1;
  }
  // The signature holds in every octave, so the seven degrees repeat over the whole state. With
  // two sharps, each F and C entry is 1 and the rest are 0. This also wipes the accidentals of the
  // measure before.
  for (int32_t index = 0; index < kIndexCount; ++index)
    state[static_cast<size_t>(index)] = degrees[static_cast<size_t>(index % 7)];
}

// Kinds outside the table count as offset 0, like treble. Under the bass clef the bottom line is
// index 128 - 91 - 12 = 25, the G of pitch 43.
int32_t TTransposeContext::ClefOffset(int32_t clefKind) {
  if (clefKind < 1 || clefKind >= static_cast<int32_t>(kClefOffsets.size())) return 0;
  return kClefOffsets[static_cast<size_t>(clefKind)];
}

int32_t TTransposeContext::AccidentalToAlter(uint8_t code) {
  int32_t alteration = 0;
  if (!accidentals::AlterationOfCode(code, alteration)) return 0;
  return alteration;
}

uint8_t TTransposeContext::AlterToAccidental(int32_t alter) {
  switch (alter) {
    case -2: return accidentals::kDoubleFlat;
    case -1: return accidentals::kFlat;
    case 1: return accidentals::kSharp;
    case 2: return accidentals::kDoubleSharp;
    default: return accidentals::kNatural;
  }
}

int32_t TTransposeContext::TonicSemitone(int32_t key) {
  return KeyTableEntry(kTonicSemitones, key);
}
int32_t TTransposeContext::TonicLetter(int32_t key) {
  return KeyTableEntry(kTonicLetters, key);
}

int32_t TTransposeContext::IndexOfStep(int32_t stepByte) const {
  return stepByte - kStepByteOfIndexZero - ClefOffset(clef);
}

// The index must not be negative, or the remainder would read before the table; callers check
// InState first. Index 37 gives 12 * 5 + 4 = 64.
int32_t TTransposeContext::NaturalPitch(int32_t index) {
  return 12 * (index / 7) + kDegreeSemitones[static_cast<size_t>(index % 7)];
}

std::optional<int32_t> TTransposeContext::PitchOfStep(int32_t stepByte) const {
  const int32_t index = IndexOfStep(stepByte);
  if (!InState(index)) return std::nullopt;
  return NaturalPitch(index) + state[static_cast<size_t>(index)];
}

// Folds the target key into -7..7 first, as the tonic tables end there, and shifts the spelling
// key and the other context's target by the same twelve. Calling it again does not shift them
// twice, because the target is then already in range.
void TTransposeContext::ComputeInterval(TTransposeContext& from, int32_t move, int32_t value) {
  while (targetKey > 7) {
    targetKey -= 12;
    spellingKey -= 12;
    from.targetKey -= 12;
  }
  while (targetKey < -7) {
    targetKey += 12;
    spellingKey += 12;
    from.targetKey += 12;
  }
  // With a direction and two different keys the interval runs from tonic to tonic, and the change
  // type is not consulted. The added multiples of 7 and 12 keep the remainders positive. From no
  // signs to one sharp gives 4 steps and 7 semitones: up keeps them, while down and closest turn
  // them into -3 and -5.
  if (move != kMoveNone && targetKey != initialKey) {
    steps = (TonicLetter(targetKey) - TonicLetter(initialKey) + 56) % 7;
    semitones = (TonicSemitone(targetKey) - TonicSemitone(initialKey) + 96) % 12;
    // Steps and semitones wrap separately and can end an octave apart. From C to C flat the
    // semitones come out as 11 with 0 steps and become -1; from C flat to B they come out as 0
    // with 6 steps and become 12.
    if (steps == 0 && semitones > 9) semitones -= 12;
    if (steps > 5 && semitones <= 2) semitones += 12;
    if (move == kMoveDown) {
      semitones -= 12;
      steps -= 7;
    } else if (move == kMoveClosest) {
      if (steps < 4) {
        if (semitones > 6) semitones -= 12;
      } else {
        semitones -= 12;
        steps -= 7;
      }
    }
    // Tonics on the same letter give no steps, so moving up needs a whole octave more: C to C
    // sharp becomes 7 steps and 13 semitones.
    if (steps == 0 && move == kMoveUp) {
      semitones += 12;
      steps = 7;
    }
    return;
  }
  switch (type) {
    case kTransposeChangePitch: {
      semitones = value;
      spellingKey = value;
      // The step table ends at an octave. A change of 14 half steps starts 7 steps away, and
      // MapNote's search covers the rest.
      const int32_t halfSteps = std::min(std::abs(value), 12);
      steps = Sign(value) * kStepsOfHalfSteps[static_cast<size_t>(halfSteps)];
      break;
    }
    case kTransposeClef:
      semitones = 12 * value;
      // The value is in octaves here. From treble to bass at 0 octaves the step byte grows by 12,
      // which keeps the sounding pitch.
      steps = ClefOffset(clef) - ClefOffset(from.clef) + 7 * value;
      break;
    default:
      if (move == kMoveDown) {
        semitones = -12;
        steps = -7;
      } else if (move == kMoveUp) {
        semitones = 12;
        steps = 7;
      } else {
        semitones = 0;
        steps = 0;
      }
      break;
  }
}

std::optional<uint16_t> TTransposeContext::MapNote(uint8_t stepByte, uint8_t accidental,
                                                   TTransposeContext& from, int32_t strategy) {
  const int32_t fromIndex = from.IndexOfStep(stepByte);
  if (!InState(fromIndex)) return std::nullopt;
  // A written accidental holds for later notes at the same index, so it goes into the state before
  // the pitch is read. Other octaves of that degree keep their own entries.
  if (accidental != 0)
    from.state[static_cast<size_t>(fromIndex)] = static_cast<int8_t>(AccidentalToAlter(accidental));
  const int32_t target = *from.PitchOfStep(stepByte) + semitones;

  // Starts at the place the interval suggests and walks one step at a time towards the target
  // pitch. A place whose running state already sounds right needs no accidental; otherwise the
  // first place within a double accidental is taken. From C to D major, E4 has target 66 and lands
  // on F, which the key already raises, so the code is 0.
  int32_t candidate = stepByte + steps;
  int32_t difference = 0;
  bool found = false;
  for (int32_t attempt = 0; attempt < 12; ++attempt) {
    const int32_t index = IndexOfStep(candidate);
    if (!InState(index)) return std::nullopt;
    const int32_t natural = NaturalPitch(index);
    if (target == natural + state[static_cast<size_t>(index)])
      return static_cast<uint16_t>(Word(candidate, 0));
    difference = target - natural;
    if (difference >= -2 && difference <= 2) {
      found = true;
      break;
    }
    if (attempt < 11) candidate += difference > 2 ? 1 : -1;
  }
  const int32_t index = IndexOfStep(candidate);
  if (!found) {
    const uint8_t code = AlterToAccidental(state[static_cast<size_t>(index)]);
    state[static_cast<size_t>(index)] = static_cast<int8_t>(difference);
    return static_cast<uint16_t>(Word(candidate, code));
  }

  // Prefers the neighbouring place when it suits the target key better. In C major, E4 raised by a
  // half step would be E sharp, but the neighbour F already sounds 65 and is written plain. In a
  // flat key, C raised by one becomes D flat.
  if (strategy == kLinkAccidentalsToKey && difference != 0) {
    const int32_t degree = index % 7;
    const bool edgeAbove = degree == kDegreeE || degree == kDegreeB;
    const bool edgeBelow = degree == kDegreeC || degree == kDegreeF;
    int32_t neighbour = candidate;
    if (difference == 2)
      neighbour = candidate + 1;
    else if (difference == -2)
      neighbour = candidate - 1;
    else if (difference == 1 && !(targetKey >= 0 && !edgeAbove))
      neighbour = candidate + 1;
    else if (difference == -1 && !(targetKey <= 0 && !edgeBelow))
      neighbour = candidate - 1;
    const int32_t neighbourIndex = IndexOfStep(neighbour);
    if (neighbour != candidate && InState(neighbourIndex)) {
      const int32_t natural = NaturalPitch(neighbourIndex);
      if (target == natural + state[static_cast<size_t>(neighbourIndex)])
        return static_cast<uint16_t>(Word(neighbour, 0));
      const int32_t d = target - natural;
      const bool fitsKey = d == 0 || (d == 1 && targetKey >= 0) || (d == -1 && targetKey <= 0);
      const bool leavesEdge = (difference == -1 && edgeBelow) || (difference == 1 && edgeAbove);
      if (fitsKey || leavesEdge) {
        state[static_cast<size_t>(neighbourIndex)] = static_cast<int8_t>(d);
        return static_cast<uint16_t>(Word(neighbour, AlterToAccidental(d)));
      }
    }
  }
  // The state remembers the new alteration, so a repeat of the note in this measure needs no sign.
  // A difference of 0 gets here only when the state alters the place, which is why it is written
  // as a natural.
  state[static_cast<size_t>(index)] = static_cast<int8_t>(difference);
  return static_cast<uint16_t>(Word(candidate, AlterToAccidental(difference)));
}

void TTransposeContexts::Begin(const TTransposeRequest& request) {
  from.Reset();
  to.Reset();
  value = request.value;
  move = request.move;
  // A clef change arrives with the clef kind as value and the octaves as move. They are sorted out
  // here, and the move is cleared so that ComputeInterval takes its clef branch.
  if (request.type == kTransposeClef) {
    to.clef = request.value;
    value = request.move;
    move = kMoveNone;
  }
  to.spellingKey = NormalizeKey(value);
  for (TTransposeContext* context : {&from, &to}) {
    context->initialKey = request.initialKey;
    context->targetKey = request.newKey;
    context->type = request.type;
  }
  from.clef = request.initialClef;
  // Needs the keys, the types and both clefs set above. The states are loaded after it because it
  // may fold the target key, for instance from 9 to -3.
  to.ComputeInterval(from, move, value);
  from.LoadKey(from.initialKey);
  to.LoadKey(to.targetKey);
}

void TTransposeContexts::BeginMeasure(int32_t clefKind) {
  from.LoadKey(from.initialKey);
  to.LoadKey(to.targetKey);
  FollowClef(clefKind);
}

void TTransposeContexts::FollowClef(int32_t clefKind) {
  from.clef = clefKind;
  // ComputeInterval may alter the spelling key, so that is set again afterwards. Except in a clef
  // change, both contexts read and write under the same clef; in a clef change the result keeps
  // the requested one.
  to.ComputeInterval(from, move, value);
  if (to.type != kTransposeClef) to.clef = clefKind;
  from.spellingKey = 0;
  to.spellingKey = NormalizeKey(value);
}
