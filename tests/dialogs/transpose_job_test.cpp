// Transposing measures of a score: the notes, key signatures and clefs the
// run leaves, one undoable step, and notes the engine cannot move.
#include "dialogs/transpose_job.h"

#include <gtest/gtest.h>

#include "history/symbol_operations.h"
#include "notation/clef_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/guitar_chord_library.h"
#include "notation/key_signature_chunk.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tie_chunk_data.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

using nv::test::AddChord;
using nv::test::Own;

// One staff of three bars in treble clef and C major; bar 0 holds E4 and
// F4 (tied into bar 1), bar 1 a C5, bar 2 a D4.
class TransposeJob : public nv::test::ScoreTest {
 public:
  // Notes are given as steps above the bottom line of the staff, so in treble clef 0 is E4, 1 is
  // F4, 5 is C5 and -1 is the D4 below the staff. The two F4 chords must both exist before the tie
  // can join them.
  TransposeJob() {
    CPart* part = nv::test::AddPart(score(), 1, 3);
    manager = part->GetSystemManager();
    nv::test::AddClef(M(0), 0, CClefChunk::kTreble);
    manager->GetStaff(0)->RelinkClefs();
    e = AddChord(direct, M(0), 0, 0, 4, {{0}})->GetNotes()[0];
    f = AddChord(direct, M(0), 0x2000, 0, 4, {{1}})->GetNotes()[0];
    tied = AddChord(direct, M(1), 0, 0, 4, {{1}})->GetNotes()[0];
    nv::test::AddTie(direct, f, tied);
    c = AddChord(direct, M(1), 0x2000, 0, 4, {{5}})->GetNotes()[0];
    d = AddChord(direct, M(2), 0, 0, 4, {{-1}})->GetNotes()[0];
  }
  // Each bar sits in a system of its own, so the bar number picks the system and measure 0 is the
  // part's single staff.
  CMeasure& M(int bar) { return *manager->GetSystem(bar)->GetMeasure(0); }
  // Wraps one job in Begin and End on the document's own manager, so a single Undo takes the whole
  // run back. The result is the number of notes the job could not move. What value and move mean
  // depends on the change type: half steps for a pitch change, the new clef's kind and an octave
  // shift for a clef change, and for a key change the distance from initialKey to newKey with a
  // direction.
  int32_t Run(std::vector<CMeasure*> range, TTransposeJobOptions options, int32_t value,
              int32_t move) {
    COperationManager& ops = *doc.GetOperationManager();
    ops.Begin(1);
    const int32_t left =
        CTransposeJob(std::move(range), options).TransposeScore(ops, value, move, false);
    ops.End();
    return left;
  }
  // The low 16 bits of the pitch word hold the staff position, counted here from the bottom line.
  // It is a place on the staff and not a sound: the same E4 reads 0 in treble clef and 12 in bass
  // clef.
  static int32_t Steps(const CNoteChunk* note) {
    return static_cast<int32_t>(note->GetPitch() & 0xffff) - static_cast<int32_t>(kBottomLineStep);
  }
  // A measure without a start clef counts as treble.
  static int32_t ClefKind(const CMeasure& measure) {
    const CClefChunk* clef = measure.GetStartClef();
    return clef ? clef->GetKind() : CClefChunk::kTreble;
  }
  // Folds kind and count into one signed number: sharps are positive, flats negative, and a
  // measure without a signature reads as 0, the same as C major.
  static int32_t Key(const CMeasure& measure) {
    const CKeySignatureChunk* key = measure.GetKeySignature();
    if (!key) return 0;
    return key->GetKind() == CKeySignatureChunk::kFlats ? -key->GetCount() : key->GetCount();
  }

  // Setup edits go through this second manager, so the Undo calls on the document's history take
  // back the run under test and leave the fixture's notes in place. It shares the document's id
  // counter, which keeps new ids from clashing.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CSystemManager* manager = nullptr;
  // The tests read these pointers after runs and undos alike, so a job has to change the notes in
  // place; replacing them would leave the pointers dangling.
  CNoteChunk *e = nullptr, *f = nullptr, *tied = nullptr, *c = nullptr, *d = nullptr;
};

// Four runs over bars 0 and 1, with bar 2 as the control: its D4 must stay put, and its key and
// clef must read as before even when the bars ahead of it change.
TEST_F(TransposeJob, ChangesNotesKeysAndClefsOfTheRangeOnly) {
  struct Case {
    const char* what;
    TTransposeJobOptions options;
    int32_t value, move;
    // steps and accidental of E, F, C; the keys and start clefs of the bars
    int32_t eSteps;
    uint8_t eAccidental;
    int32_t fSteps;
    uint8_t fAccidental;
    int32_t cSteps;
    std::array<int32_t, 3> keys, clefs;
  };
  // A plain 0 in the table means that no accidental is drawn, which is not the same as kNatural.
  const auto kSharp = accidentals::kSharp, kNatural = accidentals::kNatural;
  // Two half steps take E4 to F sharp, step 1 with a sharp. In the move to D major the same F
  // sharp needs no accidental, as the new signature supplies it. When the notes stay, F4 would
  // turn into F sharp under that signature, so it gains a natural. Going to bass clef keeps the
  // sound and shifts the places by 12 steps: 0 becomes 12, 1 becomes 13 and 5 becomes 17.
  const Case cases[] = {
      {"two half steps up",
       {.changeType = kTransposeChangePitch},
       2,
       kMoveNone,
       1,
       kSharp,
       2,
       0,
       6,
       {0, 0, 0},
       {1, 1, 1}},
      {"C to D major, notes up",
       {.initialKey = 0, .newKey = 2, .changeType = kTransposeKey},
       2,
       kMoveUp,
       1,
       0,
       2,
       0,
       6,
       {2, 2, 0},
       {1, 1, 1}},
      {"C to D major, notes stay",
       {.initialKey = 0, .newKey = 2, .changeType = kTransposeKey},
       2,
       kMoveNone,
       0,
       0,
       1,
       kNatural,
       5,
       {2, 2, 0},
       {1, 1, 1}},
      {"treble to bass",
       {.changeType = kTransposeClef},
       CClefChunk::kBass,
       0,
       12,
       0,
       13,
       0,
       17,
       {0, 0, 0},
       {2, 2, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Run({&M(0), &M(1)}, k.options, k.value, k.move);
    EXPECT_EQ(Steps(e), k.eSteps);
    EXPECT_EQ(e->GetAccidental(), k.eAccidental);
    EXPECT_EQ(Steps(f), k.fSteps);
    EXPECT_EQ(f->GetAccidental(), k.fAccidental);
    EXPECT_EQ(Steps(tied), k.fSteps) << "a tied note follows its tie";
    // The side depends on where the note ends up: 1 up to the middle line, which is step 4, and 0
    // above it. F4 at step 2 gives 1, while the same note at step 13 in bass clef gives 0.
    EXPECT_EQ(f->GetTieOut()->GetParam(1), k.fSteps <= 4 ? 1 : 0) << "the tie's side";
    EXPECT_EQ(Steps(c), k.cSteps);
    EXPECT_EQ(Steps(d), -1) << "outside the range";
    for (int bar = 0; bar < 3; ++bar) {
      EXPECT_EQ(Key(M(bar)), k.keys[bar]) << "bar " << bar;
      EXPECT_EQ(ClefKind(M(bar)), k.clefs[bar]) << "bar " << bar;
    }
    // The cases share one score, so each run is undone before the next starts from C major and
    // treble clef.
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
}

TEST_F(TransposeJob, KeysWrapAndEachRunIsOneUndoableStep) {
  // The signature set in bar 0 carries on through bar 2, which is why the check on bar 2 below
  // expects 6.
  M(0).ChangeKeySignature(direct, 6, CKeySignatureChunk::kSharps, false);
  CheckUndoRedo("six sharps up two", [&] {
    // Eight sharps do not fit a signature, so the key wraps by 12: 8 - 12 = -4, four flats. Bar 2
    // lies outside the range and has to keep its six sharps.
    CTransposeJob({&M(0), &M(1)}, {.initialKey = 6, .newKey = 8, .changeType = kTransposeKey})
        .TransposeScore(*doc.GetOperationManager(), 2, kMoveUp, false);
    EXPECT_EQ(Key(M(0)), -4);
    EXPECT_EQ(Key(M(1)), -4);
    EXPECT_EQ(Key(M(2)), 6);
  });
  // CheckUndoRedo leaves the score as it found it, so this run can again name six sharps as its
  // initial key.
  CheckUndoRedo("half steps down", [&] {
    CTransposeJob({&M(0), &M(1), &M(2)}, {.initialKey = 6, .newKey = 6})
        .TransposeScore(*doc.GetOperationManager(), -5, kMoveNone, false);
  });
  // For a clef change the third argument is the clef kind and the fourth counts octaves, here one
  // up.
  CheckUndoRedo("alto clef an octave up", [&] {
    CTransposeJob({&M(1)}, {.initialKey = 6, .newKey = 6, .changeType = kTransposeClef})
        .TransposeScore(*doc.GetOperationManager(), CClefChunk::kAlto, 1, false);
  });
}

// One note far below the staff and one far above it cannot be moved. The run must skip both,
// report 2, and still move the rest.
TEST_F(TransposeJob, NotesOutsideTheEngineAreLeftAndCounted) {
  CNoteChunk* low =
      AddChord(direct, M(0), 0x3000, 0, 4, {{-40, accidentals::kSharp}})->GetNotes()[0];
  CNoteChunk* high = AddChord(direct, M(1), 0x3000, 0, 4, {{31}})->GetNotes()[0];
  const uint32_t lowPitch = low->GetPitch(), highPitch = high->GetPitch();
  // Default options change the pitch by half steps. Three of them take E4 to G4, step 2, and C5 up
  // to the E line, step 7.
  EXPECT_EQ(Run({&M(0), &M(1)}, {}, 3, kMoveNone), 2);
  EXPECT_EQ(low->GetPitch(), lowPitch);
  // The sharp must survive as well: a skipped note keeps its accidental along with its pitch.
  EXPECT_EQ(low->GetAccidental(), accidentals::kSharp);
  EXPECT_EQ(high->GetPitch(), highPitch);
  EXPECT_EQ(Steps(e), 2) << "the others still move";
  EXPECT_EQ(Steps(c), 7);
}

TEST_F(TransposeJob, RestsMoveOnlyWhenAsked) {
  CRestChunk* rest = nv::test::AddRest(direct, M(1), 0x3000, 0, 4);
  // The rest starts on the middle line, step 4. Five half steps are a fourth, or three staff
  // steps, so it lands on step 7 when rests are included.
  rest->SetBasePitch(Own(4));
  for (const bool moveRests : {false, true}) {
    Run({&M(1)}, {.moveRests = moveRests}, 5, kMoveNone);
    EXPECT_EQ(rest->GetBasePitch(), Own(moveRests ? 7 : 4)) << moveRests;
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    EXPECT_EQ(rest->GetBasePitch(), Own(4));
  }
}

// Root and bass must move together, each with a spelling that suits the change. In these values 1
// is C and 7 is B, with a flat or sharp bit added.
TEST_F(TransposeJob, ChordSymbolsFollowTheNotesWhenAsked) {
  const ObjectId id = direct.NewObjectId();
  // Inserted through the setup manager, so undoing a case does not remove the symbol and the
  // pointer found by id stays good for the whole loop.
  direct.Apply(new COpGuitarChordChunkIns(&M(0), id, 0x1000));
  auto* chord = static_cast<CGuitarChordChunk*>(M(0).FindChunkById(id));
  ASSERT_TRUE(chord);
  CGuitarChunkData data;
  data.root = 7 | CGuitarChunkData::kFlat;  // B flat
  data.bass = 3 | CGuitarChunkData::kFlat;  // over E flat
  chord->SetChord(data);
  constexpr uint8_t kFlat = CGuitarChunkData::kFlat, kSharp = CGuitarChunkData::kSharp;
  struct Case {
    const char* what;
    bool symbols;
    int32_t changeType, newKey, value, move;
    uint8_t root, bass;
  };
  // From B flat over E flat, C to D major gives C over F, values 1 and 4. C to B major downwards
  // is a half step down and gives A over D, 6 and 2. Half steps have no key to spell by: three up
  // give C sharp over F sharp, two down give A flat over D flat.
  const Case cases[] = {
      {"C to D major, up", true, kTransposeKey, 2, 2, kMoveUp, 1, 4},
      {"C to B major, down", true, kTransposeKey, 5, 5, kMoveDown, 6, 2},
      {"not asked", false, kTransposeKey, 2, 2, kMoveUp, 7 | kFlat, 3 | kFlat},
      {"three half steps up, spelt with sharps", true, kTransposeChangePitch, 0, 3, kMoveNone,
       1 | kSharp, 4 | kSharp},
      {"two half steps down, spelt with flats", true, kTransposeChangePitch, 0, -2, kMoveNone,
       6 | kFlat, 2 | kFlat},
      {"half steps, not asked", false, kTransposeChangePitch, 0, 3, kMoveNone, 7 | kFlat,
       3 | kFlat},
      {"a clef change keeps the sound", true, kTransposeClef, 0, CClefChunk::kBass, 0, 7 | kFlat,
       3 | kFlat},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CheckUndoRedo("chord", [&] {
      CTransposeJob({&M(0)}, {.initialKey = 0,
                              .newKey = k.newKey,
                              .transposeSymbols = k.symbols,
                              .changeType = k.changeType})
          .TransposeScore(*doc.GetOperationManager(), k.value, k.move, false);
      EXPECT_EQ(chord->GetChord().root, k.root);
      EXPECT_EQ(chord->GetChord().bass, k.bass);
    });
  }
}

// A moved symbol needs a new fingering, taken from the library's chords with the new root. B flat
// going up a whole step becomes C, for which the library holds two diagrams.
TEST_F(TransposeJob, MovedChordSymbolsTakeTheLibrarysDiagramAskingWhenTold) {
  const ObjectId id = direct.NewObjectId();
  direct.Apply(new COpGuitarChordChunkIns(&M(0), id, 0x1000));
  auto* chord = static_cast<CGuitarChordChunk*>(M(0).FindChunkById(id));
  ASSERT_TRUE(chord);
  CGuitarChunkData bFlat;
  bFlat.root = 7 | CGuitarChunkData::kFlat;
  bFlat.stringsAndFrets = 0x65;
  bFlat.baseFret = 1;
  bFlat.strings[0] = 0x11;
  chord->SetChord(bFlat);
  // Two C chords in the library; the first is the label's choice.
  CGuitarChunkData cOpen = bFlat, cHigh = bFlat;
  cOpen.root = cHigh.root = 1;
  cOpen.strings[1] = 0x12;
  cHigh.strings[2] = 0x14;
  cHigh.baseFret = 3;
  CGuchLibrary library;
  library.SetRecords({cOpen, cHigh});
  struct Case {
    bool ask, ok;
    // Refers to cOpen or cHigh above, which outlive the table.
    const CGuitarChunkData& expected;
    int asked;
  };
  // Without asking, the first match is used. When asked, OK takes the dialog's choice, and Cancel
  // falls back to the first match while the symbol still moves.
  const Case cases[] = {{false, false, cOpen, 0}, {true, true, cHigh, 1}, {true, false, cOpen, 1}};
  for (const Case& k : cases) {
    int asked = 0;
    // Stands in for the dialog: it counts the call, picks the second chord and loads it into the
    // preview. The handler captures locals of this loop, so the previous one is put back before
    // they go out of scope.
    const auto previous = CGuitarChordChunk::SetLibraryDialog(
        [&](CGuitarChordChunk& preview, CGuchLibrary& shown, int32_t& index) {
          ++asked;
          index = 1;
          shown.GetChord(index, preview);
          return k.ok;
        });
    CheckUndoRedo("library", [&] {
      CTransposeJob job({&M(0)},
                        {.newKey = 2, .transposeSymbols = true, .changeType = kTransposeKey});
      // The job keeps working from this library during the run, so it is set before
      // TransposeScore.
      job.SetChordLibrary(&library);
      job.TransposeScore(*doc.GetOperationManager(), 2, kMoveUp, k.ask);
      EXPECT_EQ(chord->GetChord(), k.expected) << k.ask << k.ok;
    });
    CGuitarChordChunk::SetLibraryDialog(previous);
    // Counted after CheckUndoRedo has finished, so undoing and redoing must not open the dialog a
    // second time.
    EXPECT_EQ(asked, k.asked);
    EXPECT_EQ(chord->GetChord(), bFlat);
  }
}

TEST_F(TransposeJob, StemsPointAwayFromTheirNotesInOneVoiceMeasuresWhenAsked) {
  // E4 and F4 start with their stems down (wrong for notes below the
  // middle line); the F's tied partner sits in bar 1 beside a C5.
  for (CNoteChunk* note : {e, f, tied, c}) note->GetStem()->SetStemHeight(-1792);
  struct Case {
    const char* what;
    bool adjust;
    int32_t voices;  // 2: a second voice joins bar 0
    int32_t halfSteps;
    // the sign of the heights of the E, F, tied F and C stems after the run
    std::array<int, 4> signs;
  };
  // A positive height is a stem pointing up. Eight half steps down bring C5 to E4, below the
  // middle line, so its stem turns as well. With a second voice in bar 0 only the stems of that
  // bar keep their side; the tied F in bar 1 still turns up.
  const Case cases[] = {
      {"not asked", false, 1, 2, {-1, -1, -1, -1}},
      {"low notes up, the high C stays down", true, 1, 0, {1, 1, 1, -1}},
      {"the C moved below the middle line points up", true, 1, -8, {1, 1, 1, 1}},
      {"two voices keep their sides", true, 2, 0, {-1, -1, 1, -1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // This chord is added outside the document's history and stays after the Undo below, so the
    // two-voice case has to come last.
    if (k.voices == 2) AddChord(direct, M(0), 0x1000, 1, 4, {{8}});
    COperationManager& ops = *doc.GetOperationManager();
    ops.Begin(1);
    CTransposeJob({&M(0), &M(1)}, {.adjustStems = k.adjust})
        .TransposeScore(ops, k.halfSteps, kMoveNone, false);
    ops.End();
    const CNoteChunk* notes[] = {e, f, tied, c};
    for (size_t i = 0; i < 4; ++i) {
      const int32_t height = notes[i]->GetStem()->GetStoredHeight();
      EXPECT_EQ(height > 0 ? 1 : -1, k.signs[i]) << "note " << i;
    }
    ASSERT_TRUE(doc.GetUndoHistory().Undo());
    for (const CNoteChunk* note : notes) EXPECT_EQ(note->GetStem()->GetStoredHeight(), -1792);
  }
}

TEST_F(TransposeJob, SlurEndsAndChordSymbolsMoveWithTheNotes) {
  // A slur from bar 0 to bar 1 drawn a step above the top line at both
  // ends, and a chord symbol in bar 0 three steps above it.
  auto* slur = static_cast<CSlurChunkData*>(
      CreateSpannerWithUndo(direct, MakeTag("slu-"), 0, &M(0), 0x1000, &M(1), 0x1000));
  ASSERT_TRUE(slur);
  // A height word holds the staff step above its low byte. The low bytes 0x40 and 0x20 used here
  // are offsets that the run must carry over unchanged.
  slur->SetPoint(0, 0, static_cast<int32_t>(Own(9) << 8 | 0x40));
  slur->SetPoint(3, slur->GetTotalWidth(), static_cast<int32_t>(Own(9) << 8));
  const ObjectId id = direct.NewObjectId();
  direct.Apply(new COpGuitarChordChunkIns(&M(0), id, 0x1800));
  auto* chord = static_cast<CGuitarChordChunk*>(M(0).FindChunkById(id));
  ASSERT_TRUE(chord);
  chord->SetPositionWord(Own(11) << 8 | 0x20);
  struct Case {
    std::vector<CMeasure*> range;
    int32_t halfSteps;
    uint32_t start, end, chordWord;
  };
  // Five half steps are three staff steps, so 9 becomes 12 and 11 becomes 14. Twelve down are
  // seven steps, giving 2 and 4. With bar 1 alone in the range, the slur's end moves while its
  // start and the chord symbol, both in bar 0, stay.
  const Case cases[] = {
      {{&M(0), &M(1)}, 5, Own(12) << 8 | 0x40, Own(12) << 8, Own(14) << 8 | 0x20},
      {{&M(0), &M(1)}, -12, Own(2) << 8 | 0x40, Own(2) << 8, Own(4) << 8 | 0x20},
      {{&M(1)}, 5, Own(9) << 8 | 0x40, Own(12) << 8, Own(11) << 8 | 0x20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.halfSteps);
    CheckUndoRedo("slur and chord", [&] {
      CTransposeJob(k.range, {})
          .TransposeScore(*doc.GetOperationManager(), k.halfSteps, kMoveNone, false);
      EXPECT_EQ(static_cast<uint32_t>(slur->GetEndHeight(true)), k.start);
      EXPECT_EQ(static_cast<uint32_t>(slur->GetEndHeight(false)), k.end);
      EXPECT_EQ(chord->GetPositionWord(), k.chordWord);
    });
  }
}

}  // namespace
