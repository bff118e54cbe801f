#pragma once
// The fixture scores of the MusicXML export tests, built through the
// model's own calls, and the test base that builds, exports and checks them.
// Header-only.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "history/long_chunk_operations.h"
#include "interchange/musicxml/musicxml_check.h"
#include "interchange/musicxml/musicxml_writer.h"
#include "notation/all8_chunk_data.h"
#include "notation/arpeggio_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/gliss_chunk_data.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/hairpin_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "options/option_ids.h"
#include "support/note_builder.h"
#include "support/score_skeleton.h"
#include "support/test_chunks.h"
#include "support/test_document.h"

namespace nv::test {

class MusicXmlFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kUnderTheStaff = 0x87ffa00;
  static constexpr uint32_t kOverTheStaff = 0x8801200;
  using A = TStemArticulations;

  MusicXmlFixture() {
    doc.SetScore(std::make_unique<CScore>());
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::path(::testing::TempDir()) /
             (std::string(test->test_suite_name()) + "_" + test->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }

  CScore& score() { return *doc.GetScore(); }
  CMeasure& M(int bar, int staff = 0) {
    return *score().GetParts().front()->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  CStaff& S(int staff = 0) {
    return *score().GetParts().front()->GetSystemManager()->GetStaff(staff);
  }
  ObjectId NewId() { return doc.GetIdCounter().NewId(); }
  template <typename T>
  T* Place(int bar, T* chunk, MeasurePos position, uint32_t word) {
    chunk->SetPositionWord(word);
    return PlaceChunk(M(bar), chunk, position);
  }
  // A spanner joining two note heads, made as the editor makes it.
  template <typename T>
  T* Span(ChunkTag tag, CNoteChunk* first, CNoteChunk* second) {
    CStaff* staff = first->GetStem()->GetMeasure()->GetStaff();
    const ObjectId id = direct.NewObjectId();
    direct.Apply(new COpLongChunkCreate(staff, tag, id, 0));
    auto* span = static_cast<T*>(staff->FindLongChunkData(id));
    direct.Apply(new COpLongChunkAssociate(span, first));
    direct.Apply(new COpLongChunkAssociate(span, second));
    return span;
  }
  static CGuitarChunkData Chord(uint8_t root, const char* quality, const char* extension,
                                uint8_t bass) {
    CGuitarChunkData chord;
    chord.root = root;
    chord.bass = bass;
    std::strncpy(chord.quality, quality, sizeof chord.quality);
    std::strncpy(chord.suffix1, extension, sizeof chord.suffix1);
    return chord;
  }

  // Writes part `index` of the score (as "name", numbered when the score
  // has several parts), checks it against the DTD and answers the file.
  std::filesystem::path Export(int index = 0, const TMusicXmlOptions& options = {},
                               const std::string& name = "score.xml") {
    CMusicXmlWriter writer(score(), (folder / name).string());
    writer.SetOptions(options);
    writer.SetEncodingDate("2026-01-02");
    std::string error;
    EXPECT_TRUE(writer.Write(nullptr, index, &error)) << error;
    const std::filesystem::path path =
        score().GetPartCount() > 1 ? std::filesystem::path(CMusicXmlWriter::MakePartFileName(
                                         (folder / name).string(), index))
                                   : folder / name;
    EXPECT_EQ(MusicXmlValidationErrors(path), "") << path;
    return path;
  }
  void Check(const std::filesystem::path& file,
             std::initializer_list<std::pair<std::string, std::string>> checks) {
    for (const auto& [query, expected] : checks) EXPECT_EQ(XPath(file, query), expected) << query;
  }

  // Clefs 1 to 10, key changes with cancels, common, cut and 6/8 time, a
  // rest standing for four bars numbered 9 to 12, barline kinds 1 to 8,
  // endings "1, 3" and jumps.
  void BuildMeasures() {
    doc.SetPrefInt(opt::kFirstMeasureNumber, 9);
    CPart* part = AddPart(score(), 1, 10);
    CSystemManager& m = *part->GetSystemManager();
    auto measure = [&](int bar) { return m.GetSystem(bar)->GetMeasure(0); };
    AddClef(*measure(0), 0, 1);
    for (int kind = 2; kind <= 10; ++kind) AddClef(*measure(kind - 1), 0x4000, kind);
    measure(0)->ChangeKeySignature(direct, 3, CKeySignatureChunk::kSharps, false);
    measure(1)->ChangeKeySignature(direct, 1, CKeySignatureChunk::kFlats, false);
    measure(2)->ChangeKeySignature(direct, 3, CKeySignatureChunk::kFlats, false);
    measure(3)->ChangeKeySignature(direct, 1, CKeySignatureChunk::kFlats, false);
    m.GetSystem(0)->ChangeTimeSignature(direct, 4, 0);
    m.GetSystem(1)->ChangeTimeSignature(direct, 2, 0);
    m.GetSystem(2)->ChangeTimeSignature(direct, 6, 8);
    AddRest(direct, *measure(2), 0x4000, 0, 2);  // a whole rest alone writes no note
    m.GetSystem(0)->SetMeasureCount(4);
    for (int kind = 1; kind <= 8; ++kind)
      m.GetSystem(kind)->GetBarline(true)->SetParam(CBarlineChunk::kParamKind, kind);
    m.GetSystem(4)->GetBarline(true)->SetEndingMask(0x5);
    m.GetSystem(5)->GetBarline(true)->SetEndsEnding(true);
    (new CJumpChunk(doc.GetIdCounter().NewId(), CJumpChunk::kSegno))
        ->AttachToBarline(m.GetSystem(6)->GetBarline(true));
    (new CJumpChunk(doc.GetIdCounter().NewId(), CJumpChunk::kFine))
        ->AttachToBarline(m.GetSystem(6)->GetBarline(true));
    (new CJumpChunk(doc.GetIdCounter().NewId(), CJumpChunk::kDalSegnoAlCoda))
        ->AttachToBarline(m.GetSystem(6)->GetBarline(true));
  }

  // Chords, accidentals, beams with hooks, tuplets, ties across the bar
  // line, slurs, two voices, grace chords, trills, glissandi, arpeggios,
  // articulations, ornaments and lyrics in one part of one staff.
  void BuildNotes() {
    AddPart(score(), 1, 4);
    AddClef(M(0), 0, CClefChunk::kTreble);
    M(0).GetBar()->ChangeTimeSignature(direct, 4, 4);

    // Bar 1: a chord under an arpeggio, a bracketed sharp with articulations
    // and a turn, a dotted eighth and a sixteenth under one beam, a quarter
    // with a fermata; four syllables.
    CStemChunk* chord = AddChord(direct, M(0), 0, 0, 4, {{0}, {2}, {4}});
    InsertArpeggioWithUndo(direct, chord->GetVe(), 1);
    CStemChunk* sharp = AddChord(direct, M(0), 0x2000, 0, 4, {{1, 0x84}});
    A marks = sharp->GetArticulations();
    marks[A::kAccent] = -1;
    marks[A::kStaccato] = 1;
    marks[A::kSoftAccent] = 1;
    marks[A::kTurn] = -1;
    marks[A::kOrnamentAbove] = 1;
    marks[A::kOrnamentBelow] = 2;
    marks[A::kBowing] = -2;
    sharp->SetArticulations(marks);
    CStemChunk* dotted = AddChord(direct, M(0), 0x4000, 0, 5, {{3}});
    dotted->SetDots(1);
    CStemChunk* sixteenth = AddChord(direct, M(0), 0x5800, 0, 6, {{4}});
    sixteenth->SetProperty(CStemChunk::kPropHalfBeam, 0);
    CBeamChunkData* beam = CreateBeamWithUndo(direct, &S());
    beam->AddStem(dotted);
    beam->AddStem(sixteenth);
    CStemChunk* last = AddChord(direct, M(0), 0x6000, 0, 4, {{5}});
    last->SetFermata(CDurationChunk::kFermataAbove);
    chord->GetVe()->SetLyric(TLyric("Hal", '-', 0), 0);
    sharp->GetVe()->SetLyric(TLyric("le", '-', 0), 0);
    dotted->GetVe()->SetLyric(TLyric("lu<", ' ', 0), 0);
    last->GetVe()->SetLyric(TLyric("jah", ' ', 0), 0);
    // Verse 2 holds extender lines: after a hyphenated syllable, alone under
    // a melisma note, and after a one-syllable word.
    chord->GetVe()->SetLyric(TLyric("lan", '-', 0), 1);
    sharp->GetVe()->SetLyric(TLyric("terns", '_', 0), 1);
    dotted->GetVe()->SetLyric(TLyric("_", ' ', 0), 1);
    last->GetVe()->SetLyric(TLyric("we", '_', 0), 1);

    // Spanners begin just before their first event, as the editor places them.
    // Bar 2: an eighth triplet under a slur, a quarter, a half tied into bar 3.
    AddChord(direct, M(1), 0x0200, 0, 5, {{0}});
    AddChord(direct, M(1), 0x0aaa, 0, 5, {{1}});
    AddChord(direct, M(1), 0x1555, 0, 5, {{2}});
    CTupletChunkData* tuplet = CreateTupletWithUndo(direct, &M(1), 0x0100, &M(1), 0x1555);
    ASSERT_NE(tuplet, nullptr);
    CSlurChunkData* slur = CreateSlurWithUndo(direct, &M(1), 0x0100, &M(1), 0x1555);
    ASSERT_NE(slur, nullptr);
    AddChord(direct, M(1), 0x2000, 0, 4, {{3}});
    CStemChunk* tiedFrom = AddChord(direct, M(1), 0x4000, 0, 3, {{4}});

    // Bar 3: two voices: a whole note (the tie's end) over two halves.
    CStemChunk* tiedTo = AddChord(direct, M(2), 0, 0, 2, {{4}});
    AddChord(direct, M(2), 0, 1, 3, {{-2}});
    AddChord(direct, M(2), 0x4000, 1, 3, {{-3}});
    Span<CTieChunkData>(MakeTag("tie-"), tiedFrom->GetNotes().front(), tiedTo->GetNotes().front());

    // Bar 4: a grace chord, a trill over one note, a glissando to the next,
    // which starts a trill over three notes.
    CStemChunk* grace = AddChord(direct, M(3), 0x0400, 0, 5, {{0}, {2}});
    grace->GetVe()->SetGrace(true);
    CStemChunk* q1 = AddChord(direct, M(3), 0x1000, 0, 4, {{0}});
    CStemChunk* q2 = AddChord(direct, M(3), 0x3000, 0, 4, {{1}});
    AddChord(direct, M(3), 0x5000, 0, 4, {{2}});
    AddChord(direct, M(3), 0x7000, 0, 4, {{3}});
    CTrillChunkData* one = CreateTrillWithUndo(direct, &M(3), 0x0f00, &M(3), 0x1000);
    ASSERT_NE(one, nullptr);
    one->SetAccidental(CTrillChunkData::kSharp);
    ASSERT_NE(CreateTrillWithUndo(direct, &M(3), 0x2f00, &M(3), 0x7000), nullptr);
    Span<CGlissChunkData>(MakeTag("gli-"), q1->GetNotes().front(), q2->GetNotes().front());
  }

  // Every kind of direction, hairpins and ottavas with their numbers, and
  // chord symbols, some of which the DTD would refuse as they stand.
  void BuildDirections() {
    AddPart(score(), 1, 8);
    AddClef(M(0), 0, CClefChunk::kTreble);
    tagETextStyle lyric;
    lyric.SetName("Lyric");
    lyric.font.lfHeight = -13;
    lyric.font.SetFaceName("Arial");
    lyric.color = 0xFF0000;
    const int lyricStyle = score().GetTextStyles().Add(lyric);

    // Bar 1.
    Place(0, new CDynaSymbolChunk(NewId(), 7), 0x1000, kUnderTheStaff);
    Place(0, new CPedalChunk(NewId(), CPedalChunk::kDown), 0x1100, kUnderTheStaff);
    Place(0, new CPedalChunk(NewId(), CPedalChunk::kUp), 0x1200, kUnderTheStaff);
    Place(0, new CRehearsalChunk(NewId(), 2), 0x1300, kOverTheStaff);
    Place(0, new CTempoSymbolChunk(NewId(), 5), 0x1400, kOverTheStaff);
    auto* ownWord = Place(0, new CTempoSymbolChunk(NewId(), 5), 0x1500, kOverTheStaff);
    ownWord->SetUncommonName("Vivace & forte");
    auto* metronome = Place(0, new CTempoMarkChunk(NewId()), 0x1600, kOverTheStaff);
    metronome->SetTempo({4, 1, 60}, true);
    auto* noUnit = Place(0, new CTempoMarkChunk(NewId()), 0x1700, kOverTheStaff);
    noUnit->SetTempo({0, 0, 90}, true);
    auto* expression = Place(0, new CExpressionChunk(NewId()), 0x1800, kOverTheStaff);
    expression->SetUncommonName("dolce");
    auto* text = Place(0, new CTextChunk(NewId()), 0x1900, kOverTheStaff);
    TTextBlock block;
    block.lines = {"first", "second"};
    block.style = lyricStyle;
    text->SetTextBlock(block);
    auto* stray = Place(0, new CTextChunk(NewId()), 0x1a00, kOverTheStaff);
    block.style = score().GetTextStyles().GetSize();
    stray->SetTextBlock(block);
    CGuitarChunkData fSharp = Chord(0x44, "m", "7", 3);
    fSharp.stringsAndFrets = 0x65;
    fSharp.baseFret = 5;
    fSharp.strings[0] = 2;
    Place(0, new CGuitarChordChunk(NewId()), 0x1b00, kOverTheStaff)->SetChord(fSharp);
    Place(0, new CGuitarChordChunk(NewId()), 0x1c00, kOverTheStaff)->SetChord(Chord(0, "", "", 0));
    Place(0, new CGuitarChordChunk(NewId()), 0x1d00, kOverTheStaff)
        ->SetChord(Chord(0x82, "dim", "9", 0));

    // Hairpins: bar 3 to 5 and bar 4 to 6 (numbers 1 and 2), then seven open
    // at once in bar 7 (the seventh writes nothing); an ottava over bar 2.
    ASSERT_NE(CreateHairpinWithUndo(direct, &M(2), 0x1000, &M(4), 0x1000, 1), nullptr);
    ASSERT_NE(CreateHairpinWithUndo(direct, &M(3), 0x1000, &M(5), 0x1000, 2), nullptr);
    for (int i = 0; i < 7; ++i)
      ASSERT_NE(
          CreateHairpinWithUndo(direct, &M(6), 0x1000 + i * 0x100, &M(7), 0x2000 + i * 0x100, 1),
          nullptr);
    ASSERT_NE(CreateOttavaWithUndo(direct, &M(1), 0x1000, &M(1), 0x6000, CAll8ChunkData::kOctaveUp),
              nullptr);
  }

  CTestDocument doc;
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  std::filesystem::path folder;
};

}  // namespace nv::test
