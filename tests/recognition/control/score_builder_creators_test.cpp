// The score builder's creators on a page of one stave (top line at y 300,
// 40 pixels high, x 200 to 2300) split into two bars at page x 1250.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/measure.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "model/text_style_mgr.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "recognition/control/score_builder_test_support.h"
#include "recognition/control/user_chord_library.h"

namespace nv {
namespace {

class ScoreBuilderCreators : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Build({test::Stave(300, 10, false)});
    ASSERT_TRUE(b().SeekStaffByIndex(0, 0));
    ASSERT_NE(b().InsertBarline(0, 1050), nullptr);
  }
  CScoreBuilder& b() { return *f.builder; }
  CSystem& Bar(int i) { return *f.Part().GetSystemManager()->GetSystem(i); }
  CMeasure& Measure(int i) { return *Bar(i).GetMeasure(0); }

  test::BuilderFixture f;
};

TEST_F(ScoreBuilderCreators, ChordsAndNotes) {
  CStemChunk* stem = b().AddChord(0, 725, 4, 1, false, nullptr);  // the middle of the first bar
  ASSERT_NE(stem, nullptr);
  EXPECT_NEAR(stem->GetVe()->GetPosition(), 0x4000, 2);
  EXPECT_EQ(stem->GetDots(), 1);
  struct Case {
    int32_t code, accidental, side;
    uint32_t pitch;
    uint8_t stored;
  } cases[] = {
      {128, 8, 0, 0x88000, 8},     {130, 32, 0, 0x88002, 32},   {126, 48, -1, 0x207FFE, 48},
      {128, 128, 1, 0x18000, 128}, {129, 192, 0, 0x88001, 192}, {131, 16, 0, 0x88003, 0},
      {127, 7, 0, 0x87FFF, 0},
  };
  for (const Case& c : cases) {
    CNoteChunk* note = b().AddNote(c.code, c.accidental, c.side, {700, 320, 720, 330});
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetPitch(), c.pitch) << c.code;
    EXPECT_EQ(note->GetAccidental(), c.stored) << c.accidental;
    EXPECT_EQ(note->GetRecogRect(), (CRecogRect{700, 320, 720, 330, 0}));
  }
  // Left of the content a position is the measure's start.
  CStemChunk* early = b().AddChord(0, 150, 4, 0, true, nullptr);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->GetVe()->GetPosition(), 0);
  // Beyond the system there is no measure.
  b().ResetStaffCursor(0);
  EXPECT_EQ(b().AddChord(0, 725, 4, 0, false, nullptr), nullptr);
}

TEST_F(ScoreBuilderCreators, ArpeggiosOverTheirSegments) {
  CVerticalEventChunk* upper = b().AddChord(0, 512, 4, 0, false, nullptr)->GetVe();
  CArpeggioChunk* first = b().AddArpeggio(0, upper, {480, 300, 490, 340}, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(upper->GetArpeggio(), first);
  EXPECT_EQ(first->GetHighest(), 0x88007);  // the top line, 2040 / 256 steps up
  EXPECT_EQ(first->GetLowest(), 0x88000);
  CVerticalEventChunk* next = b().AddChord(0, 812, 4, 0, false, nullptr)->GetVe();
  CArpeggioChunk* continued = b().AddArpeggio(0, next, {780, 320, 790, 340}, first);
  ASSERT_NE(continued, nullptr);
  EXPECT_EQ(continued->GetAbove(), first);
  EXPECT_EQ(first->GetBelow(), continued);
  EXPECT_EQ(b().AddArpeggio(0, nullptr, {780, 320, 790, 340}, nullptr), nullptr);
}

// A library that remembers roots.
class RootLibrary : public IChordLibrary {
 public:
  explicit RootLibrary(std::vector<uint8_t>* roots) : roots_(roots) {}
  bool Contains(const CGuitarChunkData& chord) const override {
    return std::find(roots_->begin(), roots_->end(), chord.root) != roots_->end();
  }
  void Add(const CGuitarChunkData& chord) override { roots_->push_back(chord.root); }

 private:
  std::vector<uint8_t>* roots_;
};

TEST_F(ScoreBuilderCreators, GuitarChordsAndTheirLibrary) {
  std::vector<uint8_t> roots;
  b().SetChordLibrary(std::make_unique<RootLibrary>(&roots));
  CGuitarChunkData chord;
  chord.root = 5;  // G
  struct Case {
    bool addToLibrary;
    size_t entries;
  } cases[] = {{false, 0}, {true, 1}, {true, 1}};
  for (const Case& c : cases) {
    CGuitarChordChunk* chunk =
        b().AddGuitarChord(0, {600, 230, 660, 290}, chord, c.addToLibrary, {});
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetChord().root, 5);
    EXPECT_EQ(chunk->GetMeasure(), &Measure(0));
    EXPECT_EQ(roots.size(), c.entries);
  }
}

// Letters 1..7 are C..B; 0x40 sharp, 0x80 flat.
TEST(ScoreBuilderChordNames, SpeltForTheKeyInEffect) {
  constexpr uint8_t kSharp = CGuitarChunkData::kSharp, kFlat = CGuitarChunkData::kFlat;
  enum Key { kNone, kSharps, kFlats };
  struct Case {
    const char* name;
    Key key;
    uint8_t root, bass, spelledRoot, spelledBass;
  } cases[] = {
      {"no key: as read", kNone, 1 | kSharp, 3 | kFlat, 1 | kSharp, 3 | kFlat},
      {"flat key: C#/F# as Db/Gb", kFlats, 1 | kSharp, 4 | kSharp, 2 | kFlat, 5 | kFlat},
      {"flat key: E# has no black key", kFlats, 3 | kSharp, 0, 3 | kSharp, 0},
      {"sharp key: Eb/Bb as D#/A#", kSharps, 3 | kFlat, 7 | kFlat, 2 | kSharp, 6 | kSharp},
      {"sharp key: Cb and naturals stay", kSharps, 1 | kFlat, 5, 1 | kFlat, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::BuilderFixture f;
    f.Build({test::Stave(300, 10, false)});
    ASSERT_TRUE(f.builder->SeekStaffByIndex(0, 0));
    if (c.key != kNone)
      ASSERT_NE(f.builder->AddKeySignature(0, {310, 290, 360, 350}, c.key == kFlats, 2), nullptr);
    CGuitarChunkData chord;
    chord.root = c.root;
    chord.bass = c.bass;
    CGuitarChordChunk* chunk = f.builder->AddGuitarChord(0, {600, 230, 660, 290}, chord, false, {});
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetChord().root, c.spelledRoot);
    EXPECT_EQ(chunk->GetChord().bass, c.spelledBass);
  }
}

namespace chord_names {

constexpr uint8_t kSharp = CGuitarChunkData::kSharp, kFlat = CGuitarChunkData::kFlat;
enum Key { kNone, kSharps, kFlats };

// A chord of six strings with a dot in each fret given (0: none); `marks`
// are the string-value bits above the fret a library entry may carry.
CGuitarChunkData ChordOf(uint8_t root, std::vector<uint16_t> frets, const char* quality = "",
                         uint16_t marks = 0) {
  CGuitarChunkData chord;
  chord.root = root;
  CGuitarChordChunk::SetText(chord.quality, quality, sizeof chord.quality);
  if (!frets.empty()) {
    chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
    chord.baseFret = 1;
    for (size_t i = 0; i < frets.size(); ++i)
      chord.strings[i] = static_cast<uint16_t>(frets[i] | (frets[i] ? marks : 0));
  }
  return chord;
}

// Builds one staff, its key when asked, and the chord as the recognisers
// hand it over: a chord read from its text joins the library, a frame not.
CGuitarChordChunk* AddRead(test::BuilderFixture& f, Key key, const CGuitarChunkData& read) {
  f.Build({test::Stave(300, 10, false)});
  if (!f.builder->SeekStaffByIndex(0, 0)) return nullptr;
  if (key != kNone && !f.builder->AddKeySignature(0, {310, 290, 360, 350}, key == kFlats, 2))
    return nullptr;
  return f.builder->AddGuitarChord(0, {600, 230, 660, 290}, read, read.GetStringCount() == 0, {});
}

}  // namespace chord_names

// A frame's printed name is spelt after the library entries that show its
// diagram under the same chord, with the key's accidentals preferred and
// the printed one without a key. A name the library holds the diagram
// under other chords only, and a frame printed without a name, stay as
// the page shows them; the diagram is never the library's.
TEST(ScoreBuilderChordNames, APrintedFrameNameIsSpeltOnlyByEntriesOfTheSameChord) {
  using namespace chord_names;
  const std::vector<uint16_t> barre = {2, 4, 4, 3, 2, 2}, open = {0, 2, 2, 1, 0, 0},
                              elsewhere = {3, 2, 0, 0, 0, 3};
  struct Case {
    const char* name;
    Key key;
    CGuitarChunkData read;
    const char* label;
  } cases[] = {
      {"printed F#, no key: as printed", kNone, ChordOf(4 | kSharp, barre), "F#"},
      {"printed Gb, no key: as printed", kNone, ChordOf(5 | kFlat, barre), "Gb"},
      {"printed F#, flat key: the library's Gb", kFlats, ChordOf(4 | kSharp, barre), "Gb"},
      {"printed Gb, sharp key: the library's F#", kSharps, ChordOf(5 | kFlat, barre), "F#"},
      {"printed quality in its short form: the library's", kNone, ChordOf(3, open, "min"), "Em"},
      {"printed Fbm, the library spells it Em only: as printed", kNone,
       ChordOf(4 | kFlat, open, "m"), "Fbm"},
      {"printed C over a diagram held as F# and A: stays C", kNone, ChordOf(1, barre), "C"},
      {"printed F#m, only F# major has the diagram: spelt for the key", kFlats,
       ChordOf(4 | kSharp, barre, "m"), "Gbm"},
      {"printed C# over a diagram the library lacks: spelt for the key", kFlats,
       ChordOf(1 | kSharp, elsewhere), "Db"},
      {"a frame printed without a name stays unnamed", kSharps, ChordOf(0, open), ""},
      {"a text chord matches no diagram", kFlats, ChordOf(1 | kSharp, {}), "Db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr uint16_t kDotMark = 0x10;
    CGuchLibrary library;
    // Entries carry their dots' marks; a diagram-less entry must not name
    // every text chord.
    library.SetRecords({ChordOf(4 | kSharp, barre, "", kDotMark),
                        ChordOf(5 | kFlat, barre, "", kDotMark), ChordOf(6, barre, "", kDotMark),
                        ChordOf(3, open, "m", kDotMark), ChordOf(6, {})});
    auto user = std::make_unique<CUserChordLibrary>(std::move(library));
    const CUserChordLibrary* kept = user.get();
    test::BuilderFixture f;
    f.builder->SetChordLibrary(std::move(user));
    CGuitarChordChunk* chunk = AddRead(f, c.key, c.read);
    ASSERT_NE(chunk, nullptr);
    const CGuitarChunkData& named = chunk->GetChord();
    EXPECT_EQ(named.root == 0 ? "" : FormatChordLabel(named, false), c.label);
    EXPECT_EQ(named.baseFret, c.read.baseFret);
    EXPECT_TRUE(
        std::equal(std::begin(named.strings), std::end(named.strings), std::begin(c.read.strings)));
    const bool fromText = c.read.GetStringCount() == 0;
    EXPECT_EQ(kept->Contains(c.read), fromText);
  }
}

// Without a library given the builder takes the user's, here the shipped
// one. It holds a diagram read without its position under many chords (a
// barre shape at every fret, C# and Db alike), and the song page's frames
// stand without names: none may be named or redrawn from it.
TEST(ScoreBuilderChordNames, TheShippedLibraryKeepsThePagesNamesAndDiagrams) {
  using namespace chord_names;
  CGuchLibrary shipped;
  ASSERT_GT(shipped.LoadFallback(), 0);
  // The A shape of the major chords from the first fret: x 1/barre 3 3 3 1.
  CGuitarChunkData aShape = ChordOf(0, {0, 1, 3, 3, 3, 1});
  aShape.strings[1] |= 0x80 | 5 << 12;
  const CGuitarChunkData openE = ChordOf(0, {0x10, 0x12, 0x12, 0x11, 0x10, 0x10});
  CGuitarChunkData barredE = ChordOf(0, {0x80 | 5 << 12, 0x13, 0x13, 0x12, 0, 0});
  const auto named = [](CGuitarChunkData chord, uint8_t root) {
    chord.root = root;
    return chord;
  };
  struct Case {
    const char* name;
    Key key;
    CGuitarChunkData read;
    const char* label;
  } cases[] = {
      {"the open E frame", kNone, openE, ""},
      {"a barred shape one fret up", kNone, barredE, ""},
      {"the A shape unnamed", kSharps, aShape, ""},
      {"the A shape printed Db", kNone, named(aShape, 2 | kFlat), "Db"},
      {"the A shape printed Db in a sharp key", kSharps, named(aShape, 2 | kFlat), "C#"},
      {"the A shape printed D", kFlats, named(aShape, 2), "D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::BuilderFixture f;
    f.builder->SetChordLibrary(std::make_unique<CUserChordLibrary>(CGuchLibrary(shipped)));
    CGuitarChordChunk* chunk = AddRead(f, c.key, c.read);
    ASSERT_NE(chunk, nullptr);
    const CGuitarChunkData& result = chunk->GetChord();
    EXPECT_EQ(result.root == 0 ? "" : FormatChordLabel(result, false), c.label);
    EXPECT_TRUE(std::equal(std::begin(result.strings), std::end(result.strings),
                           std::begin(c.read.strings)));
  }
}

// Added chords take their place in the library's order; a chord is the
// library's when its label and its diagram are.
TEST(UserChordLibrary, AddKeepsTheOrderAndContainsComparesLabelAndDiagram) {
  auto chordOf = [](uint8_t root, uint16_t firstFret) {
    CGuitarChunkData chord;
    chord.root = root;
    chord.stringsAndFrets = CGuitarChunkData::kDefaultStringsAndFrets;
    chord.strings[0] = firstFret;
    return chord;
  };
  CUserChordLibrary library{CGuchLibrary()};
  for (const CGuitarChunkData& chord : {chordOf(5, 3), chordOf(1, 1), chordOf(3, 2), chordOf(1, 2)})
    library.Add(chord);
  const auto& records = library.GetLibrary().GetRecords();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return CompareChordsForSort(a, b) < 0;
  }));
  EXPECT_TRUE(library.Contains(chordOf(1, 2)));
  EXPECT_FALSE(library.Contains(chordOf(1, 3))) << "same label, another diagram";
  EXPECT_FALSE(library.Contains(chordOf(6, 3))) << "same diagram, another label";
}

TEST_F(ScoreBuilderCreators, StemsGraceNotesAndBeams) {
  CStemChunk* stem = b().AddChord(0, 512, 5, 0, false, nullptr);
  ASSERT_NE(stem, nullptr);
  struct Case {
    bool up;
    int32_t height;
  } cases[] = {{true, 51 * 60}, {false, -51 * 60}};
  for (const Case& c : cases) {
    ASSERT_TRUE(b().SetStemPosition(0, stem, c.up, {520, 280, 523, 340}));
    EXPECT_EQ(stem->GetStoredHeight(), c.height);
  }
  CVerticalEventChunk* grace = b().AddGraceNotes(0, {470, 310, 485, 322}, 133);
  ASSERT_NE(grace, nullptr);
  EXPECT_TRUE(grace->IsGrace());
  auto* graceStem = static_cast<CStemChunk*>(grace->GetVoiceChunk(0));
  ASSERT_NE(graceStem, nullptr);
  EXPECT_EQ(graceStem->GetDurationCode(), 5);
  EXPECT_EQ(graceStem->GetStoredHeight(), CStemChunk::kDefaultHeight / 2);
  ASSERT_EQ(graceStem->GetNoteCount(), 1);
  EXPECT_EQ(graceStem->GetNotes()[0]->GetPitch(), 0x88005u);
  CBeamChunkData* beam = b().AddBeam(0, 300, 340);
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->GetStartPitch(), 0x8000000u | (0x800000 + 2040));
  EXPECT_EQ(beam->GetEndPitch(), 0x8800000u);
  CStemChunk* beamed = b().AddChord(0, 612, 5, 0, false, beam);
  ASSERT_NE(beamed, nullptr);
  EXPECT_EQ(beamed->GetBeam(), beam);
}

TEST_F(ScoreBuilderCreators, RestSteps) {
  struct Case {
    int32_t kind;
    TPixelBox box;  // the bottom for kinds below 4, else the centre counts
    uint32_t step;
  } cases[] = {
      {4, {500, 315, 520, 335}, 32772},  // centre on step 32771
      {4, {500, 330, 520, 340}, 32768},  // 32769
      {4, {500, 300, 520, 310}, 32776},  // 32775
      {5, {500, 300, 520, 360}, 32770},  // 32770 stays
      {2, {500, 300, 520, 325}, 32772},  // bottom on 32771
      {2, {500, 300, 520, 335}, 32769}, {2, {500, 290, 520, 305}, 32775},
  };
  for (const Case& c : cases) {
    CRestChunk* rest = b().AddRest(0, c.box.left, c.kind, 0, c.box);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetBasePitch(), c.step | kOwnStaff) << c.kind << " " << c.box.top;
  }
}

TEST_F(ScoreBuilderCreators, ClefAtBarStartPushesTheContent) {
  CClefChunk* clef = b().AddClef(0, {205, 280, 305, 360}, 2);
  ASSERT_NE(clef, nullptr);
  EXPECT_EQ(clef->GetPosition(), 0);
  EXPECT_EQ(clef->GetKind(), 2);
  EXPECT_EQ(Bar(0).GetContentOffset(), b().ToUnits(305) - b().ToUnits(200));
  // Half way between the clef's right edge and the bar's end is the middle.
  CStemChunk* stem = b().AddChord(0, 777, 4, 0, false, nullptr);
  ASSERT_NE(stem, nullptr);
  EXPECT_NEAR(stem->GetVe()->GetPosition(), 0x4000, 40);  // a pixel is about 34
  // A clef change stays where it is and moves nothing.
  CClefChunk* change = b().AddClef(0, {1000, 280, 1030, 360}, 0x80 | 1);
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->GetKind(), 1);
  EXPECT_GT(change->GetPosition(), 0x4000);
  EXPECT_EQ(Bar(0).GetContentOffset(), b().ToUnits(305) - b().ToUnits(200));

  CKeySignatureChunk* key = b().AddKeySignature(0, {310, 290, 360, 350}, true, 3);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetKind(), 0x20);
  EXPECT_EQ(key->GetCount(), 3);
  EXPECT_EQ(Bar(0).GetContentOffset(), b().ToUnits(360) - b().ToUnits(200));
  // A second key read inside the same measure (its barline was missed)
  // leaves the first as it is.
  EXPECT_EQ(b().AddKeySignature(0, {700, 290, 740, 350}, false, 5), nullptr);
  EXPECT_EQ(key->GetKind(), 0x20);
  EXPECT_EQ(key->GetCount(), 3);
}

TEST_F(ScoreBuilderCreators, TimeSignaturesNearTheSystemEnd) {
  struct Case {
    int32_t right;  // the box's right edge
    int bar;        // -1: refused
  } cases[] = {
      {2295, -1},  // its quarter staff height reaches beyond the system
      {2000, -1},  // right half of the last bar and of the system
      {1400, 1},   // left half of the last bar
      {900, 0},    // right half of the first bar, left half of the system
  };
  for (const Case& c : cases) {
    CTimeSignatureChunk* signature =
        b().AddTimeSignature(0, {c.right - 40, 300, c.right, 340}, 0, 2);
    if (c.bar < 0) {
      EXPECT_EQ(signature, nullptr) << c.right;
      continue;
    }
    ASSERT_NE(signature, nullptr) << c.right;
    EXPECT_TRUE(Bar(c.bar).OwnsTimeSignature());
    EXPECT_EQ(signature->GetNumerator(), 2);  // alla breve: the symbol's kind, no denominator
    EXPECT_EQ(signature->GetStoredDenominator(), 0);
  }
}

TEST_F(ScoreBuilderCreators, JumpsOfKindsEightAndNine) {
  const TPixelBox nearEnd{1220, 250, 1240, 290};
  CJumpChunk* coda = b().AddJump(0, nearEnd, 8);
  ASSERT_NE(coda, nullptr);
  EXPECT_EQ(coda->GetBarline(), Bar(0).GetBarline(false));
  EXPECT_EQ(b().AddJump(0, nearEnd, 8), nullptr);
  EXPECT_EQ(b().AddJump(0, nearEnd, 9), coda);
  EXPECT_EQ(coda->GetKind(), 9);
  EXPECT_EQ(b().AddJump(0, nearEnd, 8), nullptr);
  EXPECT_EQ(b().AddJump(0, nearEnd, 9), nullptr);
  CJumpChunk* segno = b().AddJump(0, nearEnd, 6);
  ASSERT_NE(segno, nullptr);
  EXPECT_EQ(Bar(0).GetBarline(false)->GetJumps().size(), 2u);
  EXPECT_EQ(b().AddJump(0, {210, 250, 230, 290}, 6)->GetBarline(), Bar(0).GetBarline(true));
}

TEST_F(ScoreBuilderCreators, TiesAndSlursThroughAddArc) {
  for (int32_t x : {500, 700}) {
    ASSERT_NE(b().AddChord(0, x + 12, 4, 0, false, nullptr), nullptr);
    ASSERT_NE(b().AddNote(131, 0, 0, {x - 10, 325, x + 10, 335}), nullptr);
  }
  std::vector<CVerticalEventChunk*> events;
  Measure(0).CollectVerticalEvents(events);
  ASSERT_EQ(events.size(), 2u);
  CNoteChunk* first = static_cast<CStemChunk*>(events[0]->GetVoiceChunk(0))->GetNotes()[0];
  int32_t made = 0;
  // Ends more than three line gaps apart in height: no tie, but a slur.
  EXPECT_FALSE(
      b().AddTie(0, {515, 322}, {685, 356}, false, {515, 300, 685, 356}, {515, 300, 685, 356}));
  EXPECT_TRUE(b().AddArc(0, {515, 322}, {685, 356}, false, {515, 300, 685, 356},
                         {515, 300, 685, 356}, true, &made));
  EXPECT_EQ(made, CScoreBuilder::kMadeSlur);
  EXPECT_EQ(first->GetTieOut(), nullptr);
  made = 0;
  EXPECT_FALSE(b().AddArc(0, {515, 322}, {685, 356}, false, {515, 300, 685, 356},
                          {515, 300, 685, 356}, false, &made));
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(b().AddArc(0, {515, 322}, {685, 322}, false, {515, 312, 685, 322},
                         {515, 312, 685, 322}, true, &made));
  EXPECT_EQ(made, CScoreBuilder::kMadeTie);
  ASSERT_NE(first->GetTieOut(), nullptr);
  EXPECT_NE(first->GetTieOut()->GetSecondNote(), nullptr);
  // The head is tied already: a second tie from it is refused.
  EXPECT_FALSE(
      b().AddTie(0, {515, 322}, {685, 322}, false, {515, 312, 685, 322}, {515, 312, 685, 322}));
}

// Level ends over heads of one pitch with another chord between them: a
// slur over three chords, no tie.
TEST_F(ScoreBuilderCreators, ATieJoinsTheHeadsOfNeighbouringChordsOnly) {
  for (const auto& [x, code] : {std::pair{500, 131}, std::pair{600, 129}, std::pair{700, 131}}) {
    ASSERT_NE(b().AddChord(0, x + 12, 4, 0, false, nullptr), nullptr);
    ASSERT_NE(b().AddNote(code, 0, 0, {x - 10, 325, x + 10, 335}), nullptr);
  }
  std::vector<CVerticalEventChunk*> events;
  Measure(0).CollectVerticalEvents(events);
  ASSERT_EQ(events.size(), 3u);
  CNoteChunk* first = static_cast<CStemChunk*>(events[0]->GetVoiceChunk(0))->GetNotes()[0];
  const TPixelBox box{515, 312, 685, 322};
  int32_t made = 0;
  EXPECT_FALSE(b().AddTie(0, {515, 322}, {685, 322}, false, box, box));
  EXPECT_TRUE(b().AddArc(0, {515, 322}, {685, 322}, false, box, box, true, &made));
  EXPECT_EQ(made, CScoreBuilder::kMadeSlur);
  EXPECT_EQ(first->GetTieOut(), nullptr);
}

// A tie into a chord with a second: the head beside the stem, on the tie's
// side, is not the one of the tied pitch; the other head of the chord is.
// With no head of that pitch in the chord, nothing is tied.
TEST(ScoreBuilderTies, ATieFindsTheHeadOfItsPitchInAChordWithASecond) {
  for (const bool samePitch : {true, false}) {
    SCOPED_TRACE(samePitch);
    test::BuilderFixture g;
    g.Build({test::Stave(300, 10, false)});
    CScoreBuilder& builder = *g.builder;
    ASSERT_TRUE(builder.SeekStaffByIndex(0, 0));
    ASSERT_NE(builder.AddChord(0, 512, 4, 0, false, nullptr), nullptr);
    CNoteChunk* first = builder.AddNote(132, 0, 0, {490, 320, 510, 330});
    ASSERT_NE(builder.AddChord(0, 700, 4, 0, false, nullptr), nullptr);
    ASSERT_NE(builder.AddNote(131, 0, 0, {680, 325, 700, 335}), nullptr);
    CNoteChunk* beside =
        builder.AddNote(samePitch ? 132 : 130, 0, 0, {700, samePitch ? 320 : 330, 720, 340});
    ASSERT_TRUE(first && beside);
    EXPECT_EQ(builder.AddTie(0, {515, 318}, {685, 318}, false, {515, 310, 685, 318},
                             {515, 310, 685, 318}),
              samePitch);
    EXPECT_EQ(first->GetTieOut() && first->GetTieOut()->GetSecondNote() == beside, samePitch);
  }
}

TEST_F(ScoreBuilderCreators, TupletsStayInOneMeasure) {
  struct Case {
    TPixelBox box;
    int startBar, endBar;
    MeasurePos start, end;
  } cases[] = {
      {{1150, 280, 1300, 290}, 0, 0, -1, 0x7fff},  // the larger part is in the first bar
      {{1230, 280, 1500, 290}, 1, 1, 1, -1},       // ... in the second
  };
  for (const Case& c : cases) {
    CTupletChunkData* tuplet = b().AddTuplet(0, c.box);
    ASSERT_NE(tuplet, nullptr);
    EXPECT_EQ(tuplet->GetStartMarker()->GetMeasure(), &Measure(c.startBar));
    EXPECT_EQ(tuplet->GetEndMarker()->GetMeasure(), &Measure(c.endBar));
    if (c.start >= 0) EXPECT_EQ(tuplet->GetStartMarker()->GetPosition(), c.start);
    if (c.end >= 0) EXPECT_EQ(tuplet->GetEndMarker()->GetPosition(), c.end);
    EXPECT_EQ(tuplet->GetLabel(), "3");
    EXPECT_NE(tuplet->GetBracketPitch(0), 0x87FFA00u);
  }
  CTupletChunkData* inverted = b().AddTuplet(0, {400, 350, 600, 340});
  ASSERT_NE(inverted, nullptr);
  EXPECT_EQ(inverted->GetBracketPitch(0), 0x87FFA00u);
  EXPECT_EQ(inverted->GetBracketPitch(1), 0x87FFA00u);
}

TEST_F(ScoreBuilderCreators, TextsAndTheirStyle) {
  CETextStyleMgr& styles = f.score->GetTextStyles();
  const int before = styles.GetSize();
  CTextChunk* text = b().AddText(0, {400, 250, 600, 280}, "Allegro $", 30, true);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetTextBlock().lines, std::vector<std::string>{"Allegro b"});
  ASSERT_EQ(styles.GetSize(), before + 1);
  const int size = b().ToUnits(30) / 127;
  EXPECT_EQ(styles[before].Name(), "Recognition " + std::to_string(size));
  EXPECT_EQ(text->GetTextBlock().style, before);
  ASSERT_NE(b().AddText(0, {700, 250, 800, 280}, "dolce", 30, true), nullptr);
  EXPECT_EQ(styles.GetSize(), before + 1);
  ASSERT_NE(b().AddText(0, {700, 250, 800, 280}, "dolce", 30, false), nullptr);
  EXPECT_EQ(styles.GetSize(), before + 2);
}

TEST_F(ScoreBuilderCreators, SymbolsAndSpanners) {
  EXPECT_NE(b().AddDynamic(0, {400, 350, 420, 360}, 3), nullptr);
  EXPECT_NE(b().AddPedal(0, {400, 350, 420, 360}, 1), nullptr);
  EXPECT_NE(b().AddTempoSymbol(0, {400, 250, 420, 260}, 1), nullptr);
  CLongChunkData* hairpin = b().AddHairpin(0, {400, 350, 1400, 360}, true);
  ASSERT_NE(hairpin, nullptr);
  EXPECT_EQ(hairpin->GetStartMarker()->GetMeasure(), &Measure(0));
  EXPECT_EQ(hairpin->GetEndMarker()->GetMeasure(), &Measure(1));
  EXPECT_NE(b().AddTrill(0, {400, 280, 600, 290}), nullptr);
  EXPECT_NE(b().AddCrescendo(0, {400, 350, 600, 360}, 1), nullptr);
  EXPECT_NE(b().AddAccelerando(0, {400, 280, 600, 290}, 1), nullptr);
  EXPECT_NE(b().AddBeam(0, 300, 310), nullptr);
  EXPECT_EQ(Measure(0).GetStaff()->GetSpanners().size(), 5u);
}

TEST_F(ScoreBuilderCreators, BarsAndBarlinesOfTheLine) {
  // An ending from the first bar's end to the second bar's end.
  EXPECT_TRUE(b().SetBarlineFlagsAt(0, {1200, 250, 2250, 280}, true, true));
  EXPECT_EQ(Bar(0).GetBarline(false)->GetEndingMask(), 1);
  EXPECT_FALSE(Bar(0).GetBarline(false)->EndsEnding());
  EXPECT_TRUE(Bar(1).GetBarline(false)->EndsEnding());
  EXPECT_TRUE(b().SetMultiMeasureRest(0, {1500, 300, 1700, 340}, 4));
  EXPECT_EQ(Bar(1).GetMeasureCount(), 4);
  EXPECT_EQ(Bar(0).GetMeasureCount(), 0);
  EXPECT_TRUE(b().ContainsBar(&Measure(0)));
  EXPECT_FALSE(b().ContainsBar(&Measure(1)));
  b().AddChord(0, 500, 4, 0, false, nullptr);
  b().AddChord(0, 1500, 4, 0, false, nullptr);
  std::vector<CVerticalEventChunk*> events;
  b().GetStaffVerticalEvents(events, 0);
  EXPECT_EQ(events.size(), 2u);
}

TEST(ScoreBuilderOssias, MarkedStaveBecomesAnOssiaOverTheStaffBelow) {
  test::BuilderFixture f;
  f.Build({test::Stave(600, 20, false), test::Stave(1200, 20, false)});
  // The ossia search found a short stave above the first one.
  TStaveRecord ossia = test::Stave(450, 12, false);
  ossia.ossia = 1;
  ossia.samples[0].x = 800;
  ossia.samples[1].x = 1100;
  ossia.samples[2].x = 1400;
  f.table->records[2] = ossia;
  f.table->count = 3;
  CScoreBuilder& b = *f.builder;
  b.AddOssias(*f.table);

  const CSystemManager& manager = *f.Part().GetSystemManager();
  ASSERT_EQ(manager.GetStaffCount(), 2);
  const CStaff& staff = *manager.GetStaff(0);
  EXPECT_EQ(staff.GetKind(), CStaff::kOssiaAbove);
  ASSERT_EQ(staff.GetSpanners().size(), 1u);
  EXPECT_EQ(staff.GetSpanners()[0]->GetTag(), MakeTag("oss-"));
  // Shown on its own line only, with its own line gap.
  const CMeasure& onLine = *staff.GetMeasure(0);
  EXPECT_TRUE(onLine.IsShown());
  EXPECT_EQ(onLine.GetParam(CMeasure::kParamLineDistance), b.ToUnits(48) / 4);
  EXPECT_FALSE(staff.GetMeasure(1)->IsShown());
  // The builder's first line has the ossia above its staff; its distances
  // are laid out again.
  ASSERT_EQ(b.GetTotalStaffCount(), 3);
  ASSERT_TRUE(b.SeekStaffByIndex(0, 0));
  EXPECT_TRUE(b.GetCursorStaff(0)->ossia);
  EXPECT_EQ(onLine.GetParam(CMeasure::kParamTopDistance), b.ToUnits(450));
  EXPECT_EQ(manager.GetStaff(1)->GetMeasure(0)->GetParam(CMeasure::kParamTopDistance),
            b.ToUnits(600 - 498) / 2);
  // Creators on the ordinary staff find it past the ossia.
  ASSERT_TRUE(b.SeekStaffByIndex(0, 1));
  CStemChunk* stem = b.AddChord(0, 700, 4, 0, false, nullptr);
  ASSERT_NE(stem, nullptr);
  EXPECT_EQ(stem->GetVe()->GetMeasure()->GetStaff(), manager.GetStaff(1));
}

// An ossia's own barlines may stand a few pixels either side of those of
// the staff below (a turned or worn page): an end just past a barline closes
// the bar before it, a start just before one opens the bar after; an end
// well inside a bar keeps it.
TEST(ScoreBuilderOssias, EndsJustPastABarlineStayInTheOssiasOwnBars) {
  const struct {
    int16_t left, right;
    int firstBar, lastBar;
  } cases[] = {{1000, 1606, 1, 1}, {994, 1598, 1, 1}, {1000, 1700, 1, 2}, {940, 1600, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    SCOPED_TRACE(c.right);
    test::BuilderFixture f;
    f.Build({test::Stave(600, 20, false)});
    CScoreBuilder& b = *f.builder;
    ASSERT_TRUE(b.SeekStaffByIndex(0, 0));
    // Barlines at x 1000 and 1600, counted from the line's left end.
    ASSERT_NE(b.InsertBarline(0, 800), nullptr);
    ASSERT_NE(b.InsertBarline(0, 1400), nullptr);
    TStaveRecord ossia = test::Stave(450, 12, false);
    ossia.ossia = 1;
    ossia.samples[0].x = c.left;
    ossia.samples[1].x = static_cast<int16_t>((c.left + c.right) / 2);
    ossia.samples[2].x = c.right;
    f.table->records[1] = ossia;
    f.table->count = 2;
    b.AddOssias(*f.table);

    const CStaff& staff = *f.Part().GetSystemManager()->GetStaff(0);
    ASSERT_EQ(staff.GetSpanners().size(), 1u);
    const CLongChunkData& span = *staff.GetSpanners()[0];
    EXPECT_EQ(span.GetStartMarker()->GetMeasure()->GetBar()->GetIndex(), c.firstBar);
    EXPECT_EQ(span.GetEndMarker()->GetMeasure()->GetBar()->GetIndex(), c.lastBar);
  }
}

// The ossia search inserts its record before the stave it stands over and
// moves the later records on by one; the staves built before it follow, so
// that each staff is read through its own record again.
TEST(ScoreBuilderOssias, StavesAfterAnInsertedOssiaTakeTheirNewIndices) {
  test::BuilderFixture f;
  f.Build(
      {test::Stave(600, 20, false), test::Stave(1200, 20, false), test::Stave(1800, 20, false)});
  TStaveRecord ossia = test::Stave(1080, 12, false);
  ossia.ossia = 1;
  ossia.samples[0].x = 800;
  ossia.samples[1].x = 1100;
  TStaveTable& table = *f.table;
  std::copy_backward(table.records + 1, table.records + 3, table.records + 4);
  table.records[1] = ossia;
  table.count = 4;
  CScoreBuilder& b = *f.builder;
  b.AddOssias(table);

  ASSERT_EQ(b.GetTotalStaffCount(), 4);
  std::vector<int> indices;
  std::vector<int32_t> tops;
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(b.SeekStaffByIndex(0, k));
    indices.push_back(b.GetCursorStaveIndex(0));
    tops.push_back(b.GetCursorStaff(0)->rect.top);
  }
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3}));
  // Each staff's index names the record it was built from.
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(tops[static_cast<size_t>(k)], table.records[k].First().y[0]) << k;
}

// The stems the newest spanner covers when it is a slur; none when it is not.
std::optional<size_t> StemsUnderLastSlur(const std::vector<CLongChunkData*>& spanners) {
  auto* slur = spanners.empty() ? nullptr : dynamic_cast<CSlurChunkData*>(spanners.back());
  if (!slur) return std::nullopt;
  slur->CollectCovered();
  return slur->GetCoveredStems().size();
}

// A slur drawn short of its last chord still ends at that chord when its
// end lies within three head widths of it; further off, the end's x decides.
TEST_F(ScoreBuilderCreators, ASlurEndsAtTheChordItsEndStandsOver) {
  for (int32_t x : {500, 700, 900}) {
    ASSERT_NE(b().AddChord(0, x + 12, 4, 0, false, nullptr), nullptr);
    ASSERT_NE(b().AddNote(131, 0, 0, {x - 10, 325, x + 10, 335}), nullptr);
  }
  struct {
    int32_t endX;
    size_t chords;
  } cases[] = {{905, 3}, {870, 3}, {835, 3}, {800, 2}, {720, 2}, {690, 2}};
  // An arc that ends by its own first chord covers only what its end's x
  // gives (no chord here), never that chord.
  ASSERT_TRUE(
      b().AddSlur(0, {495, 315}, {505, 315}, false, {495, 290, 505, 315}, {495, 290, 505, 315}));
  const std::vector<CLongChunkData*>& spanners = Measure(0).GetStaff()->GetSpanners();
  EXPECT_EQ(StemsUnderLastSlur(spanners), 0u);
  // Ends enclosing one chord slur nothing: no slur is made.
  const size_t made = spanners.size();
  EXPECT_FALSE(
      b().AddSlur(0, {495, 315}, {560, 315}, false, {495, 290, 560, 315}, {495, 290, 560, 315}));
  EXPECT_EQ(spanners.size(), made);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endX);
    const size_t before = spanners.size();
    ASSERT_TRUE(b().AddSlur(0, {495, 315}, {c.endX, 315}, false, {495, 290, c.endX, 315},
                            {495, 290, c.endX, 315}));
    ASSERT_EQ(spanners.size(), before + 1);
    EXPECT_EQ(StemsUnderLastSlur(spanners), c.chords);
  }
}

// The note pass places a chord at its heads' left edge. A slur starting over
// the heads (as one above a stem-up chord's stem does) begins at that chord,
// though the line gap before its start does not reach back to that edge; one
// starting beyond the heads begins after the chord.
TEST_F(ScoreBuilderCreators, ASlurStartingOverAChordsHeadsBeginsAtThatChord) {
  for (int32_t x : {500, 700, 900}) {
    ASSERT_NE(b().AddChord(0, x - 10, 4, 0, false, nullptr), nullptr);
    ASSERT_NE(b().AddNote(131, 0, 0, {x - 10, 325, x + 10, 335}), nullptr);
  }
  struct {
    int32_t startX;
    size_t chords;
  } cases[] = {{492, 3}, {508, 3}, {518, 2}};
  const std::vector<CLongChunkData*>& spanners = Measure(0).GetStaff()->GetSpanners();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startX);
    const size_t before = spanners.size();
    ASSERT_TRUE(b().AddSlur(0, {c.startX, 315}, {905, 315}, false, {c.startX, 290, 905, 315},
                            {c.startX, 290, 905, 315}));
    ASSERT_EQ(spanners.size(), before + 1);
    EXPECT_EQ(StemsUnderLastSlur(spanners), c.chords);
  }
}

// Two lines of one staff, the first ending with the head `*last` and the
// second starting with `*next` of the same pitch.
void BuildHeadsAcrossTheBreak(test::BuilderFixture& f, CNoteChunk** last, CNoteChunk** next) {
  f.Build({test::Stave(300, 10, false), test::Stave(600, 10, false)});
  CScoreBuilder& b = *f.builder;
  ASSERT_TRUE(b.SeekStaffByIndex(0, 0));
  ASSERT_NE(b.AddChord(0, 2212, 4, 0, false, nullptr), nullptr);
  *last = b.AddNote(131, 0, 0, {2190, 325, 2210, 335});
  ASSERT_TRUE(b.SeekStaffByIndex(0, 1));
  ASSERT_NE(b.AddChord(0, 312, 4, 0, false, nullptr), nullptr);
  *next = b.AddNote(131, 0, 0, {290, 625, 310, 635});
  ASSERT_TRUE(*last && *next);
}

// A tie across a line break is found as two halves, in either order: the
// second half completes the first into one tie between the two heads.
TEST(ScoreBuilderTiesAcrossLines, TheTwoHalvesBecomeOneTie) {
  for (bool goingOnFirst : {true, false}) {
    SCOPED_TRACE(goingOnFirst);
    test::BuilderFixture f;
    CNoteChunk *last = nullptr, *next = nullptr;
    ASSERT_NO_FATAL_FAILURE(BuildHeadsAcrossTheBreak(f, &last, &next));
    CScoreBuilder& b = *f.builder;
    const auto goOn = [&] {
      ASSERT_TRUE(b.SeekStaffByIndex(0, 0));
      EXPECT_TRUE(b.AddTie(0, {2215, 322}, {2295, 322}, false, {2245, 316, 2265, 322},
                           {2215, 316, 2295, 322}));
    };
    const auto comeIn = [&] {
      ASSERT_TRUE(b.SeekStaffByIndex(0, 1));
      EXPECT_TRUE(
          b.AddTie(0, {205, 622}, {285, 622}, false, {205, 616, 285, 622}, {205, 616, 285, 622}));
    };
    if (goingOnFirst)
      goOn(), comeIn();
    else
      comeIn(), goOn();
    ASSERT_NE(last->GetTieOut(), nullptr);
    EXPECT_EQ(last->GetTieOut(), next->GetTieIn());
    EXPECT_EQ(last->GetTieOut()->GetSecondNote(), next);
    const std::vector<CLongChunkData*>& spanners =
        f.Part().GetSystemManager()->GetStaff(0)->GetSpanners();
    EXPECT_EQ(
        std::count_if(spanners.begin(), spanners.end(),
                      [](CLongChunkData* s) { return dynamic_cast<CTieChunkData*>(s) != nullptr; }),
        1);
  }
}

// What leaves the line from its last chord, towards a next line whose first
// chord holds the same pitch: a tie's piece comes back down to its note's
// height at the line's end, an arm beyond its middle; the first half of a
// slur is cut where it runs flat, its middle reaching the cut, rising or
// level. Only the piece is tied; the halves become slurs reaching on to the
// next line's first chord.
TEST(ScoreBuilderTiesAcrossLines, AHalfRunningOutAtItsMiddleIsNoTie) {
  struct Case {
    const char* name;
    int32_t endY, middleRight;
    int32_t made;
  };
  const Case cases[] = {
      {"tie coming back down", 322, 2265, CScoreBuilder::kMadeTie},
      {"slur rising to the cut", 312, 2296, CScoreBuilder::kMadeSlur},
      {"slur running flat to the cut", 320, 2296, CScoreBuilder::kMadeSlur},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::BuilderFixture f;
    CNoteChunk *last = nullptr, *next = nullptr;
    ASSERT_NO_FATAL_FAILURE(BuildHeadsAcrossTheBreak(f, &last, &next));
    CScoreBuilder& b = *f.builder;
    ASSERT_TRUE(b.SeekStaffByIndex(0, 0));
    const TPixelBox middle{c.middleRight - 20, 310, c.middleRight, 322};
    int32_t made = 0;
    ASSERT_TRUE(b.AddArc(0, {2215, 322}, {2295, c.endY}, false, middle, {2215, 310, 2295, 322},
                         true, &made));
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(last->GetTieOut() != nullptr, c.made == CScoreBuilder::kMadeTie);
    if (c.made != CScoreBuilder::kMadeSlur) continue;
    const std::vector<CLongChunkData*>& spanners =
        f.Part().GetSystemManager()->GetStaff(0)->GetSpanners();
    EXPECT_EQ(StemsUnderLastSlur(spanners), 2u);
  }
}

// A slur across a line break is found as two halves: the half that starts
// the next line before its first chord continues the half that ends the
// line before past its last chord, and the two become one slur. Until then
// a first half run on to the line's end (x 2300) reaches the next line's
// first chord. A slur ending at the line's last chord is whole and is not
// continued.
TEST(ScoreBuilderSlursAcrossLines, TheHalfStartingALineContinuesTheOneEndingTheLineBefore) {
  struct Case {
    int32_t firstEnd;
    size_t coveredAlone;
    std::vector<size_t> coveredJoined;
  };
  const Case cases[] = {
      {2295, 3, {4}},     // to the line's end
      {2280, 2, {4}},     // past the last chord, short of the line's end
      {2205, 2, {2, 2}},  // at the last chord
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstEnd);
    test::BuilderFixture f;
    f.Build({test::Stave(300, 10, false), test::Stave(600, 10, false)});
    CScoreBuilder& b = *f.builder;
    ASSERT_TRUE(b.SeekStaffByIndex(0, 0));
    for (int32_t x : {1800, 2000, 2200}) {
      ASSERT_NE(b.AddChord(0, x + 12, 4, 0, false, nullptr), nullptr);
      ASSERT_NE(b.AddNote(131, 0, 0, {x - 10, 325, x + 10, 335}), nullptr);
    }
    ASSERT_TRUE(b.SeekStaffByIndex(0, 1));
    for (int32_t x : {300, 500, 700}) {
      ASSERT_NE(b.AddChord(0, x + 12, 4, 0, false, nullptr), nullptr);
      ASSERT_NE(b.AddNote(131, 0, 0, {x - 10, 625, x + 10, 635}), nullptr);
    }
    const auto covered = [&] {
      std::vector<size_t> slurs;
      for (CLongChunkData* spanner : f.Part().GetSystemManager()->GetStaff(0)->GetSpanners())
        if (auto* slur = dynamic_cast<CSlurChunkData*>(spanner)) {
          slur->CollectCovered();
          slurs.push_back(slur->GetCoveredStems().size());
        }
      return slurs;
    };
    ASSERT_TRUE(b.SeekStaffByIndex(0, 0));
    ASSERT_TRUE(b.AddSlur(0, {1995, 315}, {c.firstEnd, 312}, false, {1995, 300, c.firstEnd, 315},
                          {1995, 300, c.firstEnd, 315}));
    EXPECT_EQ(covered(), std::vector<size_t>{c.coveredAlone});
    ASSERT_TRUE(b.SeekStaffByIndex(0, 1));
    ASSERT_TRUE(
        b.AddSlur(0, {215, 612}, {505, 615}, false, {215, 600, 505, 615}, {215, 600, 505, 615}));
    EXPECT_EQ(covered(), c.coveredJoined);
  }
}

// A curve drawn from the line's very start (its lines begin at x 200, the
// line gap is 10) is the second half of a slur from the line before: it
// continues the first half when that was found, and alone it is no slur
// from the line's first chord, whose start was on the line before. A curve
// starting further in (a line gap or more) may begin at the first chord.
TEST(ScoreBuilderSlursAcrossLines, AHalfFromTheLinesStartAloneIsNoSlur) {
  struct Case {
    const char* name;
    int32_t start;
    bool firstHalf;
    std::vector<size_t> covered;
  };
  const Case cases[] = {
      {"at the line's start, alone", 203, false, {}},
      {"a line gap in, alone", 210, false, {}},
      {"further in, alone", 215, false, {2}},
      {"at the line's start, after the first half", 203, true, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::BuilderFixture f;
    f.Build({test::Stave(300, 10, false), test::Stave(600, 10, false)});
    CScoreBuilder& b = *f.builder;
    const auto heads = [&](int staff, int32_t y, std::initializer_list<int32_t> xs) {
      ASSERT_TRUE(b.SeekStaffByIndex(0, staff));
      for (int32_t x : xs) {
        ASSERT_NE(b.AddChord(0, x + 12, 4, 0, false, nullptr), nullptr);
        ASSERT_NE(b.AddNote(131, 0, 0, {x - 10, y, x + 10, y + 10}), nullptr);
      }
    };
    ASSERT_NO_FATAL_FAILURE(heads(0, 325, {1800, 2000, 2200}));
    ASSERT_NO_FATAL_FAILURE(heads(1, 625, {300, 500, 700}));
    if (c.firstHalf) {
      ASSERT_TRUE(b.SeekStaffByIndex(0, 0));
      const TPixelBox box{1995, 300, 2295, 315};
      ASSERT_TRUE(b.AddSlur(0, {1995, 315}, {2295, 312}, false, box, box));
    }
    ASSERT_TRUE(b.SeekStaffByIndex(0, 1));
    const TPixelBox box{c.start, 600, 505, 615};
    EXPECT_EQ(b.AddSlur(0, {c.start, 612}, {505, 615}, false, box, box), !c.covered.empty());
    std::vector<size_t> covered;
    for (CLongChunkData* spanner : f.Part().GetSystemManager()->GetStaff(0)->GetSpanners())
      if (auto* slur = dynamic_cast<CSlurChunkData*>(spanner)) {
        slur->CollectCovered();
        covered.push_back(slur->GetCoveredStems().size());
      }
    EXPECT_EQ(covered, c.covered);
  }
}

// A stave without height has no vertical scale: whatever needs a height is
// refused instead of dividing by zero.
TEST(ScoreBuilderFlatStaff, CreatorsRefuse) {
  test::BuilderFixture f;
  f.Build({test::Stave(300, 0, false)});
  CScoreBuilder& b = *f.builder;
  ASSERT_TRUE(b.SeekStaffByIndex(0, 0));
  EXPECT_EQ(b.AddRest(0, 500, 4, 0, {500, 300, 520, 310}), nullptr);
  EXPECT_EQ(b.AddText(0, {500, 300, 520, 310}, "p", 10, false), nullptr);
  EXPECT_EQ(b.AddDynamic(0, {500, 300, 520, 310}, 1), nullptr);
  EXPECT_EQ(b.AddBeam(0, 300, 310), nullptr);
  EXPECT_FALSE(
      b.AddSlur(0, {500, 300}, {600, 300}, false, {500, 290, 600, 300}, {500, 290, 600, 300}));
  EXPECT_FALSE(
      b.AddTie(0, {500, 300}, {600, 300}, false, {500, 290, 600, 300}, {500, 290, 600, 300}));
  EXPECT_NE(b.AddTimeSignature(0, {400, 300, 440, 300}, 4, 4), nullptr);  // needs no height
}

}  // namespace
}  // namespace nv
