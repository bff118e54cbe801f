/*
 * Checks the pair of contexts that respells notes for a transposition, one for the old notation
 * and one for the new. Begin works out the interval from the request, BeginMeasure sets the clef
 * and forgets accidentals, and FollowClef changes the clef within a measure but keeps them.
 * MapNote then takes the notes in playing order and returns the new step and accidental, or
 * nothing when a note is out of range. It also notes the accidentals on both sides, so the result
 * for one note depends on those before it in the measure.
 */
#include "dialogs/transpose_context.h"

#include <gtest/gtest.h>

#include <random>

#include "notation/ve_base_chunk.h"

namespace {

// Step bytes of notes on the treble staff (bottom line E4 is 128).
constexpr uint8_t kC4 = 126, kE4 = 128, kF4 = 129, kG4 = 130, kC5 = 133;

// Begin comes before BeginMeasure, as the measure belongs to a request already set up. The pair
// returned is ready for the first note.
TTransposeContexts Started(TTransposeRequest request) {
  TTransposeContexts pair;
  pair.Begin(request);
  pair.BeginMeasure(request.initialClef);
  return pair;
}

TEST(TransposeContext, IntervalOfEachChange) {
  struct Case {
    const char* what;
    TTransposeRequest request;
    int32_t semitones, steps;
  };
  // A request lists type, old key, new key, old clef, amount and movement; for a clef change the
  // amount is the new clef and the last number counts octaves. Closest takes the smaller move:
  // from C to F that is 5 up rather than 7 down, from C to G 5 down rather than 7 up. Treble to
  // bass shifts the notes 12 steps at the same pitch, and an octave down leaves 12 - 7 = 5.
  const Case cases[] = {
      {"C to D major, up", {kTransposeKey, 0, 2, 1, 2, kMoveUp}, 2, 1},
      {"C to F major, closest", {kTransposeKey, 0, -1, 1, -1, kMoveClosest}, 5, 3},
      {"C to F major, down", {kTransposeKey, 0, -1, 1, -1, kMoveDown}, -7, -4},
      {"C to G major, closest goes down", {kTransposeKey, 0, 1, 1, 1, kMoveClosest}, -5, -3},
      {"C to D major, notes stay", {kTransposeKey, 0, 2, 1, 2, kMoveNone}, 0, 0},
      {"same key, up an octave", {kTransposeKey, 3, 3, 1, 0, kMoveUp}, 12, 7},
      {"same key, down an octave", {kTransposeKey, 3, 3, 1, 0, kMoveDown}, -12, -7},
      {"C to C flat major, up", {kTransposeKey, 0, -7, 1, -7, kMoveUp}, 11, 7},
      {"+6 half steps", {kTransposeChangePitch, 0, 0, 1, 6, kMoveNone}, 6, 3},
      {"-6 half steps", {kTransposeChangePitch, 0, 0, 1, -6, kMoveNone}, -6, -3},
      {"+1 half step", {kTransposeChangePitch, 0, 0, 1, 1, kMoveNone}, 1, 0},
      {"+12 half steps", {kTransposeChangePitch, 0, 0, 1, 12, kMoveNone}, 12, 7},
      {"treble to bass", {kTransposeClef, 0, 0, 1, 2, 0}, 0, 12},
      {"treble to bass, octave down", {kTransposeClef, 0, 0, 1, 2, -1}, -12, 5},
      {"bass to alto", {kTransposeClef, 0, 0, 2, 4, 0}, 0, -6},
  };
  for (const Case& c : cases) {
    const TTransposeContexts pair = Started(c.request);
    EXPECT_EQ(pair.to.semitones, c.semitones) << c.what;
    EXPECT_EQ(pair.to.steps, c.steps) << c.what;
  }
}

TEST(TransposeContext, MapsNotesToTheirNewSpelling) {
  struct Case {
    const char* what;
    TTransposeRequest request;
    int32_t strategy;
    uint8_t step, accidental;
    uint8_t newStep, newAccidental;
  };
  // The strategies part where a half step can be spelled two ways: E up one is E sharp if the note
  // keeps its line, but F if accidentals are linked to the key. An accidental of 0 means that none
  // is written because the key or the measure already gives the pitch.
  const Case cases[] = {
      {"E in C up to D major is F sharp from the key",
       {kTransposeKey, 0, 2, 1, 2, kMoveUp},
       kKeepLineSpace,
       kE4,
       0,
       kF4,
       0},
      {"C up a fourth to F",
       {kTransposeKey, 0, -1, 1, -1, kMoveClosest},
       kKeepLineSpace,
       kC4,
       0,
       kF4,
       0},
      {"B up a fourth to B flat's E",
       {kTransposeKey, 0, -1, 1, -1, kMoveClosest},
       kKeepLineSpace,
       kC5 - 1,
       0,
       kC5 + 2,
       0},
      {"C down a fifth to F",
       {kTransposeKey, 0, -1, 1, -1, kMoveDown},
       kKeepLineSpace,
       kC4,
       0,
       kC4 - 4,
       0},
      {"F stays and gets a natural in D major",
       {kTransposeKey, 0, 2, 1, 2, kMoveNone},
       kKeepLineSpace,
       kF4,
       0,
       kF4,
       accidentals::kNatural},
      {"C up 6 half steps is F sharp",
       {kTransposeChangePitch, 0, 0, 1, 6, kMoveNone},
       kKeepLineSpace,
       kC4,
       0,
       kF4,
       accidentals::kSharp},
      {"linked to a sharp-free key it stays F sharp",
       {kTransposeChangePitch, 0, 0, 1, 6, kMoveNone},
       kLinkAccidentalsToKey,
       kC4,
       0,
       kF4,
       accidentals::kSharp},
      {"linked to a flat key it is G flat",
       {kTransposeChangePitch, -1, -1, 1, 6, kMoveNone},
       kLinkAccidentalsToKey,
       kC4,
       0,
       kG4,
       accidentals::kFlat},
      {"E up a half step linked to the key is F",
       {kTransposeChangePitch, 0, 0, 1, 1, kMoveNone},
       kLinkAccidentalsToKey,
       kE4,
       0,
       kF4,
       0},
      {"E up a half step on its line is E sharp",
       {kTransposeChangePitch, 0, 0, 1, 1, kMoveNone},
       kKeepLineSpace,
       kE4,
       0,
       kE4,
       accidentals::kSharp},
      {"treble to bass keeps the pitch",
       {kTransposeClef, 0, 0, 1, 2, 0},
       kKeepLineSpace,
       kE4,
       0,
       kE4 + 12,
       0},
      {"and the accidental",
       {kTransposeClef, 0, 0, 1, 2, 0},
       kKeepLineSpace,
       kF4,
       accidentals::kSharp,
       kF4 + 12,
       accidentals::kSharp},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh pair, since an accidental from an earlier case would carry over into
    // the next.
    TTransposeContexts pair = Started(c.request);
    const auto word = pair.to.MapNote(c.step, c.accidental, pair.from, c.strategy);
    ASSERT_TRUE(word) << c.what;
    // The low byte of the word is the new step, the high byte the accidental.
    EXPECT_EQ(*word & 0xff, c.newStep) << c.what;
    EXPECT_EQ(*word >> 8, c.newAccidental) << c.what;
  }
}

TEST(TransposeContext, AccidentalsCarryThroughTheMeasure) {
  // C major up to D major: an F sharp written in the measure makes a later F
  // sound F sharp too, so both become G sharp; the second needs no sign.
  TTransposeContexts pair = Started({kTransposeKey, 0, 2, 1, 2, kMoveUp});
  EXPECT_EQ(pair.to.MapNote(kF4, accidentals::kSharp, pair.from, kKeepLineSpace),
            kG4 | accidentals::kSharp << 8);
  // The new side already holds G sharp from the first note, so the bare step is enough.
  EXPECT_EQ(pair.to.MapNote(kF4, 0, pair.from, kKeepLineSpace), kG4);
  // A clef inside the measure keeps them: the F under the bass clef is the
  // same F sharp and becomes the same G sharp, which needs no sign again.
  pair.FollowClef(2);
  EXPECT_EQ(pair.to.MapNote(kF4 + 12, 0, pair.from, kKeepLineSpace), kG4 + 12);
  // 68 is G sharp, so the new side kept its accidental across the clef change; without it the
  // answer would be 67, as after the next measure begins.
  EXPECT_EQ(*pair.to.PitchOfStep(kG4 + 12), 68);
  // A new measure forgets them.
  pair.BeginMeasure(1);
  EXPECT_EQ(pair.to.MapNote(kF4, 0, pair.from, kKeepLineSpace), kG4);
  EXPECT_EQ(*pair.to.PitchOfStep(kG4), 67);
}

TEST(TransposeContext, NotesOutsideTheTenOctavesAreLeftAlone) {
  struct Case {
    const char* what;
    TTransposeRequest request;
    int32_t step;
  };
  // Treble clef: step byte 91 is diatonic index 0, 160 index 69.
  const Case cases[] = {
      {"below the lowest index", {kTransposeChangePitch, 0, 0, 1, 2, kMoveNone}, 90},
      {"above the highest index", {kTransposeChangePitch, 0, 0, 1, -2, kMoveNone}, 161},
      {"moved above the highest index", {kTransposeChangePitch, 0, 0, 1, 2, kMoveNone}, 160},
      {"moved below the lowest index", {kTransposeChangePitch, 0, 0, 1, -2, kMoveNone}, 91},
      {"a clef moving it out", {kTransposeClef, 0, 0, 1, 9, 2}, 150},
  };
  for (const Case& c : cases) {
    TTransposeContexts pair = Started(c.request);
    // The notes carry a sharp, so a rejected note that still wrote its accidental into the new
    // measure would show up as a changed state.
    const auto stateBefore = pair.to.state;
    EXPECT_FALSE(pair.to.MapNote(static_cast<uint8_t>(c.step), accidentals::kSharp, pair.from,
                                 kLinkAccidentalsToKey))
        << c.what;
    EXPECT_EQ(pair.to.state, stateBefore) << c.what;
  }
  TTransposeContext context;
  EXPECT_FALSE(context.PitchOfStep(90));
  // The step is not cut to a byte first: 300 would wrap to 44 and hide a wrong argument.
  EXPECT_FALSE(context.PitchOfStep(300));
  context.clef = 99;  // an unknown clef kind reads as treble
  EXPECT_EQ(context.PitchOfStep(kE4), 64);
}

TEST(TransposeContext, KeySignaturesAndClefsGivePitches) {
  struct Case {
    int32_t key, clef, step, pitch;
  };
  // Pitches count half steps with E4 at 64. The key shifts a step by one: two sharps make F4 66
  // rather than 65, and three flats make E4 63.
  const Case cases[] = {
      {0, 1, kE4, 64}, {0, 2, 128, 43},  {0, 4, 128, 53},  {2, 1, kF4, 66},
      {2, 1, kC5, 73}, {2, 1, kG4, 67},  {-3, 1, kE4, 63}, {-3, 1, kC5 - 1, 70},
      {7, 1, kE4, 65}, {-7, 1, kF4, 64}, {0, 6, 128, 76},  {0, 9, 128, 31},
  };
  for (const Case& c : cases) {
    TTransposeContext context;
    context.clef = c.clef;
    context.LoadKey(c.key);
    EXPECT_EQ(context.PitchOfStep(c.step), c.pitch) << c.key << " " << c.clef << " " << c.step;
  }
}

TEST(TransposeContext, KeyCountsFoldIntoTheRange) {
  struct Case {
    int32_t key, normalized, wrapped;
  };
  // Both functions fold more than seven sharps by taking 12 off, so 8 becomes -4. Below seven
  // flats they differ: NormalizeKey leaves -8 as it is, while WrapTransposedKey adds 12 and gives
  // 4.
  const Case cases[] = {
      {0, 0, 0},   {7, 7, 7},  {-7, -7, -7}, {8, -4, -4},
      {9, -3, -3}, {14, 2, 2}, {-8, -8, 4},  {-9, -9, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeKey(c.key), c.normalized) << c.key;
    EXPECT_EQ(WrapTransposedKey(c.key), c.wrapped) << c.key;
  }
  EXPECT_EQ(WrapTransposedKey(6 + 2), -4);  // six sharps up by two: four flats
}

// For random measures in random keys: every mapped note, read in the new
// measure as written so far, sounds its old pitch plus the interval, and a
// key change without moving keeps every pitch.
TEST(TransposeContext, MappedNotesSoundTheirPitchPlusTheInterval) {
  // The seed is fixed and the numbers are cut down with %, so the trials are the same with any
  // standard library.
  std::mt19937 random(66);
  const uint8_t codes[] = {0, 0, 0, accidentals::kNatural, accidentals::kSharp, accidentals::kFlat};
  for (int trial = 0; trial < 400; ++trial) {
    TTransposeRequest request;
    const bool changePitch = trial % 2 == 0;
    // The cast to signed comes before the subtraction; on the unsigned random number, taking off 7
    // would wrap round for small remainders.
    request.initialKey = static_cast<int32_t>(random() % 15) - 7;
    request.initialClef = 1 + static_cast<int32_t>(random() % 9);
    if (changePitch) {
      request.type = kTransposeChangePitch;
      request.newKey = request.initialKey;
      request.value = static_cast<int32_t>(random() % 25) - 12;
    } else {
      request.type = kTransposeKey;
      request.newKey = static_cast<int32_t>(random() % 15) - 7;
      request.value = request.newKey - request.initialKey;
    }
    const int32_t strategy = static_cast<int32_t>(random() % 2);
    TTransposeContexts pair = Started(request);
    const int32_t interval = changePitch ? request.value : 0;
    // Eight notes share one measure and one pair, so accidentals from earlier notes bear on later
    // ones.
    for (int note = 0; note < 8; ++note) {
      // Steps 120 to 139 lie close round the staff, far enough from both limits that no clef or
      // interval drawn here pushes a note out.
      const int32_t step = 120 + static_cast<int32_t>(random() % 20);
      const uint8_t code = codes[random() % std::size(codes)];
      const auto word = pair.to.MapNote(static_cast<uint8_t>(step), code, pair.from, strategy);
      ASSERT_TRUE(word);
      // Both pitches are read after MapNote, when the two sides already hold this note's
      // accidental; read earlier, the old pitch would miss a sign written on the note itself.
      const auto oldPitch = pair.from.PitchOfStep(step);
      const auto newPitch = pair.to.PitchOfStep(*word & 0xff);
      ASSERT_TRUE(oldPitch && newPitch);
      EXPECT_EQ(*newPitch, *oldPitch + interval)
          << "trial " << trial << " key " << request.initialKey << "->" << request.newKey
          << " value " << request.value << " strategy " << strategy << " step " << step;
    }
  }
}

}  // namespace
