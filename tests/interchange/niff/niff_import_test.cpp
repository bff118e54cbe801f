// Hand-made NIFF files through the import: the structure it builds, the
// symbols it converts and the spanners it completes, and the files it
// refuses. The files are written with the export's own chunk classes.
#include "interchange/niff/niff_import.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "history/operation_manager.h"
#include "interchange/niff/niff_chord_text.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "model/text_style_mgr.h"
#include "niff_fixture.h"
#include "notation/barline_chunk.h"
#include "notation/clef_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/simple_measure_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "platform/file_io.h"
#include "support/test_document.h"

namespace {

using niff_fixture::Bytes;
using niff_fixture::TNiffFile;
using niff_fixture::TStaffPlan;

// A file of one page whose systems each hold the given staves; `fill` adds
// the chunks of every staff (system s, staff k).
struct TPlan {
  // A default plan gives one system with one staff that has no ID tag and no lines tag, so
  // MakeFile({}, fill) is the shortest way to a valid single-staff file.
  int systems = 1;
  std::vector<TStaffPlan> staves{TStaffPlan{}};
  int standardUnits = 1, absoluteUnits = 300;
};

// Builds the file from the top down, in call order. The fill function gets no staff list, only the
// file and two indexes, so it runs straight after its staff is created and adds its chunks before
// the next staff or system starts. The writer is fixed to the long chunk variant and version "6b";
// only the units come from the plan.
Bytes MakeFile(const TPlan& plan, const std::function<void(TNiffFile&, int, int)>& fill) {
  TNiffFile file(true, "6b", plan.standardUnits, plan.absoluteUnits);
  file.Page();
  for (int s = 0; s < plan.systems; ++s) {
    file.System();
    for (size_t k = 0; k < plan.staves.size(); ++k) {
      TStaffPlan staff = plan.staves[k];
      // The shift is made on the copy, so the plan stays the same for each system. With the
      // default staff at y 100, system 0 stands at 100 and system 1 at 300.
      staff.y += 200 * s;
      file.Staff(staff);
      fill(file, s, int(k));
    }
  }
  return file.Write();
}

// A stem (up, of the voice) with a head of the shape on the staff step,
// after a time slice at x of the measure.
void Chord(TNiffFile& f, int x, int shape, std::initializer_list<int> steps, int voice = 0) {
  // Kind 1 starts a measure and kind 2 marks a position within it. The x restarts at each measure
  // start, so after a second measure start at 1000 the tests still write its chord at 100.
  f.Slice(2, x);
  auto* stem = f.root.NewChunk<chk_Stem>();
  // The middle number is the vertical side: 1 puts the stem up here, while the accent in
  // NotesRestsAndMarks uses 2 to stand below.
  f.root.NewTag<tag_LogPlace>(stem)->SetPlace(0, 1, 0);
  f.root.NewTag<tag_VoiceID>(stem)->SetValue(voice);
  // The heads follow their stem in the file and so form one chord: {0, 4} gives one stem with two
  // notes. Step 0 is the bottom line and step 4 the middle line.
  for (int step : steps) {
    auto* note = f.root.NewChunk<chk_Notehead>();
    note->SetShape(shape);
    note->SetStaffStep(step);
  }
}

// Runs a whole import in its constructor and keeps the outcome, so that a test only has to look.
// The document owns the score and lives as long as this object, which keeps the pointers handed
// out by the helpers usable after the operation manager and the importer are gone.
struct TImported {
  nv::test::CTestDocument doc;
  bool added = false;
  bool stoppedEarly = false;
  TNiffReadResult result;

  explicit TImported(const Bytes& bytes) {
    doc.SetScore(std::make_unique<CScore>());
    COperationManager manager(&doc, nullptr, &doc.GetIdCounter());
    manager.SetScoreOverride(doc.GetScore());
    CNiffImport import(*doc.GetScore());
    added = import.ImportBuffer(manager, bytes, "test.nif");
    // The result is copied into the member because the importer is a local that ends with the
    // constructor.
    result = import.GetResult();
    stoppedEarly = import.StoppedEarly();
  }
  // The import adds its part at the end, so the last one is taken. It is null when nothing was
  // imported, and Bars, M, Events, Stem and Spanners all go through it unchecked: call them only
  // once a part is known to exist.
  CPart* Part() const {
    return doc.GetScore()->GetParts().empty() ? nullptr : doc.GetScore()->GetParts().back();
  }
  CSystemManager& Bars() const { return *Part()->GetSystemManager(); }
  CMeasure* M(int bar, int staff = 0) const { return Bars().GetSystem(bar)->GetMeasure(staff); }
  std::vector<CVerticalEventChunk*> Events(int bar, int staff = 0) const {
    std::vector<CVerticalEventChunk*> events;
    M(bar, staff)->CollectVerticalEvents(events);
    return events;
  }
  // Looks at voice 0 only. An index past the last event throws from at(), and an event whose voice
  // 0 holds no stem gives null, so a rest or a note of another voice has to be fetched through
  // Events, as NotesRestsAndMarks does for its rest in voice 1.
  CStemChunk* Stem(int bar, int index, int staff = 0) const {
    return dynamic_cast<CStemChunk*>(Events(bar, staff).at(size_t(index))->GetVoiceChunk(0));
  }
  std::vector<CLongChunkData*> Spanners(ChunkTag tag, int staff = 0) const {
    std::vector<CLongChunkData*> found;
    for (CLongChunkData* spanner : Bars().GetStaff(staff)->GetSpanners())
      if (spanner->GetTag() == tag) found.push_back(spanner);
    return found;
  }
};

// Each case writes two measures with a group of strokes and dots on the time slice between them.
// The import has to read the group as one barline, whatever number of chunks it is made of, and
// must not open an extra bar for it.
TEST(NiffImport, BarlineGroupsGiveTheirKinds) {
  // Strokes 1 thin, 2 thick; dots: repeat dots before (-1) or after (+1) the
  // strokes.
  struct Case {
    std::vector<int> strokes;
    // 0 means no dots and 2 means dots on both sides.
    int dots;
    int kind;
  };
  // The same strokes can give different kinds: {1, 2} alone is a final barline, but with dots in
  // front it is a right repeat. The last row, four thick strokes, matches none of the other groups
  // and is expected to come back as a single barline.
  const Case cases[] = {
      {{1}, 0, CBarlineChunk::kSingle},          {{1, 1}, 0, CBarlineChunk::kDouble},
      {{1, 2}, 0, CBarlineChunk::kFinal},        {{2, 1}, +1, CBarlineChunk::kLeftRepeat},
      {{1, 2}, -1, CBarlineChunk::kRightRepeat}, {{2}, 2, CBarlineChunk::kDoubleRepeat},
      {{2, 2, 2, 2}, 0, CBarlineChunk::kSingle},
  };
  for (const Case& c : cases) {
    const Bytes bytes = MakeFile({}, [&](TNiffFile& f, int, int) {
      f.Slice(1, 0);
      Chord(f, 100, 4, {4});
      f.Slice(2, 1000);
      auto dots = [&] { f.root.NewChunk<chk_RepeatSign>()->SetGraphical(10); };
      // Dots and strokes share one time slice without placements of their own, so the order in
      // which the chunks are written is what tells dots before the strokes from dots after them.
      if (c.dots == -1 || c.dots == 2) dots();
      for (int stroke : c.strokes) f.root.NewChunk<chk_Barline>()->SetKind(stroke);
      if (c.dots == 1 || c.dots == 2) dots();
      f.Slice(1, 1000);
      Chord(f, 100, 4, {4});
    });
    TImported imported(bytes);
    ASSERT_TRUE(imported.added);
    ASSERT_EQ(imported.Bars().GetSystemCount(), 2) << c.kind;
    EXPECT_EQ(imported.Bars().GetSystem(0)->GetBarline(false)->GetKind(), c.kind) << c.kind;
    // The file has 300 units to the inch, and 9144 / 300 is 30 in whole numbers, so the 1000 units
    // up to the barline become 30000.
    EXPECT_EQ(imported.Bars().GetSystem(0)->GetStoredWidth(), 1000 * 30) << "split at the barline";
  }
}

// The factor from file units to score units is a whole number, and the cases cover inches (1),
// centimetres (2) and points (3). In the last case 9144 / 20000 would be 0; the expected 40 / 4
// shows that the factor is then 1, so the staff does not collapse.
TEST(NiffImport, UnitsScaleTheStaves) {
  struct Case {
    int standard, absolute;
    int32_t lineSpacing;  // a staff 40 units high
  };
  // 9144 / 300 = 30 per unit; points with 1 unit: 9144 / 72 = 127; 118
  // units per centimetre: 9144 / 299 = 30.
  const Case cases[] = {{1, 300, 300}, {3, 1, 1270}, {2, 0, 300}, {1, 20000, 40 / 4}};
  for (const Case& c : cases) {
    TPlan plan;
    plan.staves = {TStaffPlan{100, 100, 2000, 41}};  // lines 40 units apart
    plan.standardUnits = c.standard;
    plan.absoluteUnits = c.absolute;
    TImported imported(MakeFile(plan, [](TNiffFile& f, int, int) { f.Slice(1, 0); }));
    ASSERT_TRUE(imported.added) << c.standard << "/" << c.absolute;
    // Five lines have four gaps, so 40 units between the outer lines are 10 units a gap: 10 * 30 =
    // 300 for the first case and 10 * 127 = 1270 for points.
    EXPECT_EQ(imported.M(0)->GetParam(CMeasure::kParamLineDistance), c.lineSpacing)
        << c.standard << "/" << c.absolute;
  }
}

TEST(NiffImport, StaffIdsNameTheStavesOfThePart) {
  TPlan plan;
  // The fifth value is the staff ID. Using 0 and 2 leaves out 1, so the part must get three
  // staves, highest ID plus one, with the unnamed one in the middle present but not shown.
  plan.staves = {TStaffPlan{100, 100, 2000, 40, 0}, TStaffPlan{100, 300, 2000, 40, 2}};
  TImported imported(MakeFile(plan, [](TNiffFile& f, int, int k) {
    f.Slice(1, 0);
    // Different steps, 2 and 6, make the two staves tell apart: had they been swapped or merged,
    // the pitches checked below would not match.
    Chord(f, 100, 4, {k == 0 ? 2 : 6});
  }));
  ASSERT_TRUE(imported.added);
  ASSERT_EQ(imported.Bars().GetStaffCount(), 3);
  EXPECT_TRUE(imported.M(0, 0)->IsShown());
  EXPECT_FALSE(imported.M(0, 1)->IsShown());
  EXPECT_TRUE(imported.M(0, 2)->IsShown());
  // Each NIFF staff went to its own staff.
  EXPECT_EQ(imported.Stem(0, 0, 0)->GetNoteAt(0)->GetPitch(), kOwnStaff | (kBottomLineStep + 2));
  EXPECT_EQ(imported.Stem(0, 0, 2)->GetNoteAt(0)->GetPitch(), kOwnStaff | (kBottomLineStep + 6));
}

// Plans beyond what the import takes must be refused as a whole: nothing added, a message that
// names the file, and no half-built part left in the score.
TEST(NiffImport, LimitsAreRefused) {
  struct Case {
    const char* name;
    TPlan plan;
  };
  TPlan many;
  many.systems = 101;
  TPlan overflowing;  // counted in 8 bits, 257 systems would pass as 1
  overflowing.systems = 257;
  TPlan wide;
  wide.staves.assign(101, TStaffPlan{});
  TPlan fourLines;
  // The last two values are the ID, where -2 leaves the tag out, and the number of staff lines,
  // here 4.
  fourLines.staves = {TStaffPlan{100, 100, 2000, 40, -2, 4}};
  TPlan farId;
  // The staff count follows from the highest ID, as StaffIdsNameTheStavesOfThePart shows, so this
  // single staff would ask for 30001 staves.
  farId.staves = {TStaffPlan{100, 100, 2000, 40, 30000}};
  for (const Case& c :
       {Case{"101 systems", many}, Case{"257 systems", overflowing}, Case{"101 staves", wide},
        Case{"4 lines", fourLines}, Case{"staff ID 30000", farId}}) {
    TImported imported(MakeFile(c.plan, [](TNiffFile& f, int, int) { f.Slice(1, 0); }));
    EXPECT_FALSE(imported.added) << c.name;
    EXPECT_EQ(imported.result.messageId, 57368u) << c.name;
    // The name is the one TImported passes to ImportBuffer, not a path on disk.
    EXPECT_NE(imported.result.Message().find("The file is \"test.nif\"."), std::string::npos)
        << c.name;
    EXPECT_EQ(imported.doc.GetScore()->GetPartCount(), 0) << c.name;
  }
}

// One staff with five events in its first bar, each getting its duration in a different way, then
// a bar that holds only a multi-measure rest. The stems written directly here have no voice tag
// and are still found in voice 0.
TEST(NiffImport, NotesRestsAndMarks) {
  const Bytes bytes = MakeFile({}, [](TNiffFile& f, int, int) {
    f.Slice(1, 0);
    // An eighth from one flag, dotted, with a sharp in parentheses.
    f.Slice(2, 100);
    auto* stem = f.root.NewChunk<chk_Stem>();
    // A filled head without flags is a quarter, code 4, and each flag adds one: 1 flag gives 5, an
    // eighth, and the 5 flags further down give 9.
    f.root.NewTag<tag_NumFlags>(stem)->SetValue(1);
    f.root.NewChunk<chk_Notehead>()->SetShape(4);
    f.root.NewChunk<chk_Accidental>()->SetShape(4);
    // The parenthesis follows the accidental and belongs to it. The sharp alone is 0x80, as the
    // trill in PendingSpanners shows, and the parenthesis adds 0x04, which makes the 0x84 expected
    // on the note.
    f.root.NewChunk<chk_Parenthesis>()->SetShape(7);
    f.root.NewChunk<chk_AugmnDot>();
    // A chord of a half and an accent below, a sixteenth from a beam.
    Chord(f, 300, 3, {0, 4});
    auto* accent = f.root.NewChunk<chk_Articln>();
    accent->SetShape(2);
    f.root.NewTag<tag_LogPlace>(accent)->SetPlace(0, 2, 0);
    f.Slice(2, 500);
    f.root.NewChunk<chk_Stem>();
    auto* beam = f.root.NewChunk<chk_Beam>();
    beam->SetPartsLeft(0);
    // Two beam parts count like two flags, so this head reads as 4 + 2 = 6, a sixteenth. The beam
    // starts here, with no parts on its left, and the larger side gives the value.
    beam->SetPartsRight(2);
    f.root.NewChunk<chk_Notehead>()->SetShape(4);
    // A quarter rest in voice 1, then a whole-bar rest of 4 bars.
    f.Slice(2, 700);
    auto* rest = f.root.NewChunk<chk_Rest>();
    rest->SetShape(4);
    f.root.NewTag<tag_VoiceID>(rest)->SetValue(1);
    // Flags beyond the longest code stop at 9.
    f.Slice(2, 800);
    auto* many = f.root.NewChunk<chk_Stem>();
    f.root.NewTag<tag_NumFlags>(many)->SetValue(5);
    f.root.NewChunk<chk_Notehead>()->SetShape(4);
    f.Slice(2, 1200);
    f.root.NewChunk<chk_Barline>()->SetKind(1);
    f.Slice(1, 1200);
    f.Slice(2, 100);
    auto* bars = f.root.NewChunk<chk_Rest>();
    bars->SetShape(12);
    // The count of 4 goes to the bar itself, and the rest leaves no event behind, so the bar has a
    // measure count of 4 and an empty event list.
    f.root.NewTag<tag_MultiMeasure>(bars)->SetValue(4);
    f.Slice(2, 700);
    f.root.NewChunk<chk_Barline>()->SetKind(1);
  });
  TImported imported(bytes);
  ASSERT_TRUE(imported.added);
  const auto events = imported.Events(0);
  // The slices at 100, 300, 500, 700 and 800 make one event each. The barline's slice at 1200
  // makes none.
  ASSERT_EQ(events.size(), 5u);
  const CStemChunk* eighth = imported.Stem(0, 0);
  EXPECT_EQ(eighth->GetDurationCode(), 5);
  EXPECT_EQ(eighth->GetDots(), 1);
  EXPECT_EQ(eighth->GetNoteAt(0)->GetAccidental(), 0x84);
  const CStemChunk* half = imported.Stem(0, 1);
  EXPECT_EQ(half->GetDurationCode(), 3);
  EXPECT_EQ(half->GetNoteCount(), 2);
  EXPECT_EQ(half->GetArticulations()[TStemArticulations::kAccent], 1) << "below";
  EXPECT_EQ(imported.Stem(0, 2)->GetDurationCode(), 6);
  const CDurationChunk* rest = events[3]->GetVoiceChunk(1);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->GetTag(), tags::kRest);
  EXPECT_EQ(rest->GetDurationCode(), 4);
  EXPECT_EQ(imported.Stem(0, 4)->GetDurationCode(), 9);
  // The multi-measure rest: a count on its bar, no rest of code 0x84.
  EXPECT_EQ(imported.Bars().GetSystem(1)->GetMeasureCount(), 4);
  EXPECT_TRUE(imported.Events(1).empty());
}

// A writer may store a whole hyphenated word on its first note and let the following notes refer
// to it. The import has to split the word at its "\-" marks and hand one syllable to each note.
TEST(NiffImport, LyricsJoinAndCountVersesFromOne) {
  const Bytes bytes = MakeFile({}, [](TNiffFile& f, int, int) {
    f.Slice(1, 0);
    const int64_t word = f.String("Hal\\-le\\-lu\\-jah");
    const int64_t single = f.String("Amen");
    for (int i = 0; i < 4; ++i) {
      f.Slice(2, 100 + 200 * i);
      auto* lyric = f.root.NewChunk<chk_lLyric>();
      lyric->SetText(i == 0 ? word : f.String(""));
      lyric->SetVerse(1);
      // The shared ID 5 links the four chunks. Only the first carries the word; the others mark
      // the notes that take its next syllables.
      f.root.NewTag<tag_ID>(lyric)->SetValue(5);
      f.root.NewChunk<chk_Stem>();
      f.root.NewChunk<chk_Notehead>()->SetShape(4);
    }
    f.Slice(2, 900);
    auto* verse2 = f.root.NewChunk<chk_lLyric>();
    verse2->SetText(single);
    // Verses are counted from 1 in the file and from 0 in the score, so verse 2 goes to index 1.
    // The event therefore has two lyric entries although only one was written for it.
    verse2->SetVerse(2);
    f.root.NewChunk<chk_Stem>();
    f.root.NewChunk<chk_Notehead>()->SetShape(4);
  });
  TImported imported(bytes);
  ASSERT_TRUE(imported.added);
  const auto events = imported.Events(0);
  ASSERT_EQ(events.size(), 5u);
  // The separator tells what follows the syllable: '-' while the word goes on, a blank after its
  // last syllable.
  const std::pair<const char*, char> expected[] = {
      {"Hal", '-'}, {"le", '-'}, {"lu", '-'}, {"jah", ' '}};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(events[i]->GetLyrics().size(), 1u) << i << ": the writer's verse 1 is the first";
    EXPECT_EQ(events[i]->GetLyrics()[0].text, expected[i].first);
    EXPECT_EQ(events[i]->GetLyrics()[0].separator, expected[i].second);
  }
  ASSERT_EQ(events[4]->GetLyrics().size(), 2u);
  EXPECT_EQ(events[4]->GetLyrics()[1].text, "Amen");
}

// Signs at the start of a bar, with valid and invalid time signatures. The last measure start
// holds only a time signature of 0/4 and no notes, and no third bar may come of it.
TEST(NiffImport, SignsAtMeasureStarts) {
  const Bytes bytes = MakeFile({}, [](TNiffFile& f, int, int) {
    f.Slice(1, 0);
    auto* clef = f.root.NewChunk<chk_Clef>();
    clef->SetShape(2);
    f.root.NewTag<tag_AbsPlace>(clef)->SetPoint(10, 0);
    f.root.NewChunk<chk_KeySgn>()->SetShape(10);  // three flats
    auto* time = f.root.NewChunk<chk_TimeSgn>();
    time->SetTop(3);
    time->SetBottom(4);
    Chord(f, 300, 4, {4});
    // A clef at a tenth of the bar stands at its start.
    f.Slice(2, 1000);
    f.root.NewChunk<chk_Barline>()->SetKind(1);
    f.Slice(1, 1000);
    auto* early = f.root.NewChunk<chk_Clef>();
    early->SetShape(3);
    // The clef's kind depends on shape and staff step together: shape 3 on the middle line, step
    // 4, becomes kind 4.
    early->SetStaffStep(4);
    f.root.NewTag<tag_AbsPlace>(early)->SetPoint(100, 0);
    // Time signatures the MIDI bars cannot hold are passed over.
    auto* odd = f.root.NewChunk<chk_TimeSgn>();
    odd->SetTop(3);
    odd->SetBottom(5);
    Chord(f, 500, 4, {4});
    f.Slice(2, 1000);
    f.root.NewChunk<chk_Barline>()->SetKind(1);
    f.Slice(1, 1000);
    auto* none = f.root.NewChunk<chk_TimeSgn>();
    none->SetTop(0);
    none->SetBottom(4);
  });
  TImported imported(bytes);
  ASSERT_TRUE(imported.added);
  ASSERT_EQ(imported.Bars().GetSystemCount(), 2);
  EXPECT_EQ(imported.M(0)->GetStartClef()->GetKind(), 2);
  EXPECT_EQ(imported.M(0)->GetKeySignature()->GetCount(), 3);
  EXPECT_EQ(imported.M(0)->GetKeySignature()->GetKind(), 0x20);
  EXPECT_EQ(imported.Bars().GetSystem(0)->GetTimeSignature()->GetNumerator(), 3);
  const CClefChunk* second = imported.M(1)->GetStartClef();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetKind(), 4);
  // Position 0 is the start of the bar, although the clef was drawn at 100 of 1000 units.
  // SmallClefEarlyInABarIsAChange writes a clef at the same x with the small-size tag and expects
  // the opposite.
  EXPECT_EQ(second->GetPosition(), 0);
  // The 3/5 of this bar was not taken: the denominator is still the 4 of the bar before.
  EXPECT_EQ(imported.Bars().GetSystem(1)->GetTimeSignature()->GetStoredDenominator(), 4);
}

// A clef drawn small is a change inside the bar: however early it stands,
// the bar keeps the clef it starts with (or none), and only the notes after
// the change read under it.
TEST(NiffImport, SmallClefEarlyInABarIsAChange) {
  const Bytes bytes = MakeFile({}, [](TNiffFile& f, int, int) {
    f.Slice(1, 0);
    auto* treble = f.root.NewChunk<chk_Clef>();
    treble->SetShape(1);
    treble->SetStaffStep(2);
    f.root.NewTag<tag_AbsPlace>(treble)->SetPoint(10, 0);
    auto* bass = f.root.NewChunk<chk_Clef>();
    bass->SetShape(2);
    bass->SetStaffStep(6);
    f.root.NewTag<tag_AbsPlace>(bass)->SetPoint(100, 0);
    // The tag has no value; that it is there is what marks the clef as small.
    f.root.NewTag<tag_SmallSize>(bass);
    Chord(f, 300, 4, {4});
    f.Slice(2, 1000);
    f.root.NewChunk<chk_Barline>()->SetKind(1);
    // A bar without a clef of its own whose first sign is a small clef.
    f.Slice(1, 1000);
    auto* alto = f.root.NewChunk<chk_Clef>();
    alto->SetShape(3);
    alto->SetStaffStep(4);
    f.root.NewTag<tag_AbsPlace>(alto)->SetPoint(100, 0);
    f.root.NewTag<tag_SmallSize>(alto);
    Chord(f, 300, 4, {4});
  });
  TImported imported(bytes);
  ASSERT_TRUE(imported.added);
  ASSERT_EQ(imported.Bars().GetSystemCount(), 2);
  for (int bar : {0, 1}) {
    // The change is looked up as the bar's end clef, which must differ from its start clef. Its
    // position has to lie after 0 and before the first note, or the note would be read under the
    // wrong clef.
    const CClefChunk* change = imported.M(bar)->GetEndClef();
    ASSERT_NE(change, nullptr) << bar;
    EXPECT_EQ(change->GetKind(), bar == 0 ? 2 : 4) << bar;
    EXPECT_GT(change->GetPosition(), 0) << bar;
    EXPECT_LT(change->GetPosition(), imported.Events(bar).at(0)->GetPosition()) << bar;
  }
  ASSERT_NE(imported.M(0)->GetStartClef(), nullptr);
  EXPECT_EQ(imported.M(0)->GetStartClef()->GetKind(), 1);
  // The second bar has no full-size clef, so it starts with the bass clef that the change in the
  // first bar left in force.
  EXPECT_EQ(imported.M(1)->GetStartClef()->GetKind(), 2);
  // The middle line: D3 under the bass clef, C4 under the alto clef.
  EXPECT_EQ(imported.Stem(0, 0)->GetNotes().at(0)->GetSoundingKey(), 50);
  EXPECT_EQ(imported.Stem(1, 0)->GetNotes().at(0)->GetSoundingKey(), 60);
}

// Symbols that belong to the measure and not to a note. Codes in the file and kinds in the score
// are numbered differently: dynamics 12, 13 and 3 become 11, 12 and 4, and hairpin shape 1 becomes
// kind 2.
TEST(NiffImport, MeasureSymbols) {
  const Bytes bytes = MakeFile({}, [](TNiffFile& f, int, int) {
    f.Slice(1, 0);
    Chord(f, 100, 4, {4});
    for (int code : {12, 13, 3}) f.root.NewChunk<chk_Dynamic>()->SetShape(code);
    auto* tempo = f.root.NewChunk<chk_lTempo>();
    // The blanks around the word must not keep it from being recognised as tempo word 5.
    tempo->SetText(f.String("  allegro "));
    // Metronome marks: a dotted quarter at 60; a beat unit or a speed
    // beyond what a mark holds makes none.
    for (auto [numerator, denominator, perMinute] :
         {std::tuple{3, 8, 60}, {1, 16, 60}, {1, 4, 250}}) {
      auto* mark = f.root.NewChunk<chk_lTempo>();
      // A text of -1 means the chunk has no string, so only its numbers count and it becomes a
      // metronome mark, not a tempo word.
      mark->SetText(-1);
      mark->SetNumbers(numerator, denominator, perMinute);
    }
    auto* hairpin = f.root.NewChunk<chk_Hairpin>();
    hairpin->SetShape(1);
    f.root.NewTag<tag_AbsPlace>(hairpin)->SetPoint(0, 0);
    // The hairpin is one chunk with no ID and no second node, so its end comes from its start and
    // this width.
    f.root.NewTag<tag_Width>(hairpin)->SetValue(400);
    f.root.NewTag<tag_Height>(hairpin)->SetValue(10);
    Chord(f, 600, 4, {4});
  });
  TImported imported(bytes);
  ASSERT_TRUE(imported.added);
  std::vector<int> dynamics;
  int tempoWord = 0;
  for (const CMeasureChunk* chunk : imported.M(0)->GetChunks()) {
    if (chunk->GetTag() == tags::kDynamic)
      dynamics.push_back(static_cast<const CSimpleMeasureChunk*>(chunk)->GetKind());
    if (chunk->GetTag() == tags::kTempoWord)
      tempoWord = static_cast<const CSimpleMeasureChunk*>(chunk)->GetKind();
  }
  EXPECT_EQ(dynamics, (std::vector<int>{11, 12, 4})) << "sf and sfz are made";
  EXPECT_EQ(tempoWord, 5);
  std::vector<CTempoMarkChunk::TTempo> marks;
  for (const CMeasureChunk* chunk : imported.M(0)->GetChunks())
    if (chunk->GetTag() == tags::kTempoMark)
      marks.push_back(static_cast<const CTempoMarkChunk*>(chunk)->GetTempo());
  ASSERT_EQ(marks.size(), 1u);
  // The beat unit 3/8 is a dotted quarter, held as duration code 4 with 1 dot, followed by the
  // speed of 60. The marks for 1/16 and for 250 a minute are the two that are missing from the
  // list.
  EXPECT_EQ(marks[0], (CTempoMarkChunk::TTempo{4, 1, 60}));
  const auto hairpins = imported.Spanners(MakeTag("dyn-"));
  ASSERT_EQ(hairpins.size(), 1u);
  EXPECT_EQ(hairpins[0]->GetKind(), 2);
}

// An invisible symbol chunk gives a hidden object, whatever kind of object
// it becomes: a measure symbol, a spanner or a jump on a barline.
TEST(NiffImport, InvisibleMeasureSymbolsAreHidden) {
  struct TCase {
    const char* name;
    std::function<chunk*(TNiffFile&)> write;
    // A case sets either this lookup or the spanner one and leaves the other null; the test loop
    // branches on this one.
    std::function<const CChunk*(const TImported&)> made;
    std::function<const CLongChunkData*(const TImported&)> spanner;
  };
  auto firstOfTag = [](ChunkTag tag) {
    // The tag is captured by value because the returned function is called long after firstOfTag
    // has ended.
    return [tag](const TImported& imported) -> const CChunk* {
      for (const CMeasureChunk* chunk : imported.M(0)->GetChunks())
        if (chunk->GetTag() == tag) return chunk;
      return nullptr;
    };
  };
  const TCase cases[] = {
      {"dynamic",
       [](TNiffFile& f) -> chunk* {
         auto* made = f.root.NewChunk<chk_Dynamic>();
         made->SetShape(3);
         return made;
       },
       firstOfTag(tags::kDynamic), nullptr},
      {"pedal",
       [](TNiffFile& f) -> chunk* {
         auto* made = f.root.NewChunk<chk_PedalPiano>();
         made->SetShape(1);
         return made;
       },
       firstOfTag(tags::kPedal), nullptr},
      {"jump",
       [](TNiffFile& f) -> chunk* {
         auto* made = f.root.NewChunk<chk_RepeatSign>();
         // Graphical sign 1 becomes a jump of kind 6. The lookup tries both barlines of the bar,
         // so this case does not depend on the side the jump lands on.
         made->SetGraphical(1);
         return made;
       },
       [](const TImported& imported) -> const CChunk* {
         const CSystem* bar = imported.Bars().GetSystem(0);
         for (bool start : {true, false})
           if (const CBarlineChunk* barline = bar->GetBarline(start))
             if (const CChunk* jump = barline->FindJumpOfKind(6)) return jump;
         return nullptr;
       },
       nullptr},
      {"accelerando line",
       [](TNiffFile& f) -> chunk* {
         auto* made = f.root.NewChunk<chk_lTempo>();
         // This word becomes an "acc-" spanner and not a tempo word chunk, so the case checks the
         // hidden state on a spanner.
         made->SetText(f.String("Rit."));
         return made;
       },
       nullptr,
       [](const TImported& imported) -> const CLongChunkData* {
         const auto lines = imported.Spanners(MakeTag("acc-"));
         return lines.empty() ? nullptr : lines.front();
       }},
  };
  for (const TCase& c : cases) {
    // The visible run matters as much as the invisible one: it shows that the object is not hidden
    // in any case and that the tag makes the difference.
    for (bool invisible : {false, true}) {
      const Bytes bytes = MakeFile({}, [&](TNiffFile& f, int, int) {
        f.Slice(1, 0);
        Chord(f, 100, 4, {4});
        chunk* symbol = c.write(f);
        if (invisible) f.root.NewTag<tag_Invisible>(symbol);
        Chord(f, 600, 4, {4});
      });
      TImported imported(bytes);
      ASSERT_TRUE(imported.added) << c.name;
      bool hidden = false;
      if (c.made) {
        const CChunk* made = c.made(imported);
        ASSERT_NE(made, nullptr) << c.name;
        hidden = made->IsHidden();
      } else {
        const CLongChunkData* made = c.spanner(imported);
        ASSERT_NE(made, nullptr) << c.name;
        hidden = made->IsHidden();
      }
      EXPECT_EQ(hidden, invisible) << c.name;
    }
  }
}

// A jump sign belongs to the barline of its time slice: however far from
// it the sign is drawn, it lands on the barline it lands on unplaced.
TEST(NiffImport, AJumpStaysWithTheBarlineOfItsSlice) {
  // The bar and the side (start or end) of the barline that holds the jump.
  using TWhere = std::optional<std::pair<int, bool>>;
  // Imports one bar with a jump sign, placed at the offset or left unplaced, and reports the
  // barline that holds it. Empty means that the import failed or that no barline got the jump.
  const auto barlineOfJump = [](std::optional<int> offset) -> TWhere {
    const Bytes bytes = MakeFile({}, [&](TNiffFile& f, int, int) {
      f.Slice(1, 0);
      Chord(f, 100, 4, {4});
      auto* sign = f.root.NewChunk<chk_RepeatSign>();
      sign->SetGraphical(1);
      if (offset) f.root.NewTag<tag_AbsPlace>(sign)->SetPoint(*offset, -60);
      Chord(f, 600, 4, {4});
    });
    TImported imported(bytes);
    if (!imported.added) return std::nullopt;
    for (int bar = 0; bar < imported.Bars().GetSystemCount(); ++bar)
      for (bool start : {true, false})
        if (const CBarlineChunk* barline = imported.Bars().GetSystem(bar)->GetBarline(start))
          if (barline->FindJumpOfKind(6)) return std::pair{bar, start};
    return std::nullopt;
  };
  const TWhere unplaced = barlineOfJump(std::nullopt);
  // Without this check two empty results would compare equal below, and the test would pass with
  // no jump at all.
  ASSERT_TRUE(unplaced);
  // The offsets reach from left of the slice to 3000, which is more than the staff's whole width
  // of 2000.
  for (int offset : {-80, 0, 400, 3000}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(barlineOfJump(offset), unplaced);
  }
}

// Spanners are written as nodes spread over several stems. A chunk with a node count opens one,
// later chunks with the same ID continue it, and it becomes an object once its last node is found.
// The cases include spanners that can never be completed, which must vanish without harming the
// rest.
TEST(NiffImport, PendingSpanners) {
  TPlan plan;
  plan.systems = 2;
  const Bytes bytes = MakeFile(plan, [](TNiffFile& f, int s, int) {
    f.Slice(1, 0);
    if (s == 1) {
      // The end of a slur that began on the system before.
      Chord(f, 100, 4, {4});
      auto* end = f.root.NewChunk<chk_Slur>();
      // This node has no count, so it only continues ID 9, which was opened on the first system.
      // Since spanners do not cross systems here, it finds nothing to complete.
      f.root.NewTag<tag_ID>(end)->SetValue(9);
      return;
    }
    // A triplet: one start node of 3 and two continuations; a slur from
    // its first to its last stem; a tie (above) into the next stem.
    for (int i = 0; i < 3; ++i) {
      Chord(f, 100 + 100 * i, 5, {4});
      auto* tuplet = f.root.NewChunk<chk_Tuplet>();
      f.root.NewTag<tag_ID>(tuplet)->SetValue(7);
      if (i == 0) {
        f.root.NewTag<tag_NumNodes>(tuplet)->SetValue(3);
        // Three notes in the time of two, each ratio written as a number over 1. The label "3"
        // comes from the same numbers.
        f.root.NewTag<tag_TupletDes>(tuplet)->SetRatios(3, 1, 2, 1);
      }
      if (i != 1) {
        auto* slur = f.root.NewChunk<chk_Slur>();
        f.root.NewTag<tag_ID>(slur)->SetValue(8);
        if (i == 0) f.root.NewTag<tag_NumNodes>(slur)->SetValue(2);
      }
    }
    // Written after the loop, the tie belongs to the third stem. It has no ID and no closing
    // chunk: the next stem, at 500, has a note on the same step and takes its end.
    auto* tie = f.root.NewChunk<chk_Tie>();
    f.root.NewTag<tag_NumNodes>(tie)->SetValue(2);
    f.root.NewTag<tag_TieDir>(tie)->SetValue(1);
    Chord(f, 500, 4, {4});
    // A slur starting here ends on the next system: dropped.
    auto* across = f.root.NewChunk<chk_Slur>();
    f.root.NewTag<tag_ID>(across)->SetValue(9);
    f.root.NewTag<tag_NumNodes>(across)->SetValue(2);
    // A trill with a width on one stem; a tuplet of no notes.
    Chord(f, 700, 4, {4});
    auto* trill = f.root.NewChunk<chk_Ornament>();
    trill->SetShape(10);
    // Two nodes are announced but only one is written, so the end of the trill line has to come
    // from the width.
    f.root.NewTag<tag_NumNodes>(trill)->SetValue(2);
    f.root.NewTag<tag_Width>(trill)->SetValue(200);
    auto* sharp = f.root.NewChunk<chk_Accidental>();
    sharp->SetShape(4);
    // An accidental would normally go to the notehead before it. This tag names the ornament as
    // its owner, so the trill gets the sharp and the note must stay without one.
    f.root.NewTag<tag_AnchorOvr>(sharp)->SetValue(FourCC("ornm"));
    auto* empty = f.root.NewChunk<chk_Tuplet>();
    f.root.NewTag<tag_TupletDes>(empty)->SetRatios(0, 1, 2, 1);
  });
  TImported imported(bytes);
  ASSERT_TRUE(imported.added);
  const auto tuplets = imported.Spanners(MakeTag("tup-"));
  ASSERT_EQ(tuplets.size(), 1u);
  const auto* tuplet = static_cast<const CTupletChunkData*>(tuplets[0]);
  EXPECT_EQ(tuplet->GetLabel(), "3");
  EXPECT_EQ(tuplet->GetCount(), 3);
  EXPECT_EQ(tuplet->GetInTheTimeOf(), 2);
  EXPECT_EQ(tuplet->GetCovered().size(), 3u);
  EXPECT_EQ(imported.Spanners(MakeTag("slu-")).size(), 1u)
      << "the slur into the next system is dropped";
  const CTieChunkData* tie = imported.Stem(0, 2)->GetNoteAt(0)->GetTieOut();
  ASSERT_NE(tie, nullptr);
  EXPECT_FALSE(tie->IsBelow());
  EXPECT_EQ(tie->GetSecondNote(), imported.Stem(0, 3)->GetNoteAt(0));
  const auto trills = imported.Spanners(MakeTag("tri-"));
  ASSERT_EQ(trills.size(), 1u);
  EXPECT_LT(trills[0]->GetStartMarker()->GetPosition(), trills[0]->GetEndMarker()->GetPosition());
  EXPECT_EQ(static_cast<const CTrillChunkData*>(trills[0])->GetAccidental(), 0x80)
      << "the ornament's own accidental";
  EXPECT_EQ(imported.Stem(0, 4)->GetNoteAt(0)->GetAccidental(), 0) << "not the note's";
}

// Unlike the files in LimitsAreRefused, this one breaks off after usable music was read. The
// import then reports success together with a message and the early stop, and it keeps the first
// system.
TEST(NiffImport, TimeSliceWithoutPlacementStopsTheConversion) {
  TPlan plan;
  plan.systems = 2;
  const Bytes bytes = MakeFile(plan, [](TNiffFile& f, int s, int) {
    f.Slice(1, 0);
    Chord(f, 100, 4, {4});
    // Made directly and not with Slice, which would add the placement tag that has to be absent
    // here.
    if (s == 1) f.root.NewChunk<chk_TimeSlice>()->SetKind(2);
  });
  TImported imported(bytes);
  EXPECT_TRUE(imported.added) << "the part keeps what was built";
  EXPECT_TRUE(imported.stoppedEarly);
  EXPECT_EQ(imported.result.messageId, 57364u);
  EXPECT_NE(imported.result.Message().find("ends before system 2 of page 1"), std::string::npos)
      << imported.result.Message();
  EXPECT_EQ(imported.Events(0).size(), 1u);
}

// Cut and bit-flipped copies of the golden files are refused with their
// message or import; none crashes or reads outside the file.
TEST(NiffImport, DamagedCopiesAreRefusedOrImport) {
  for (const char* name : {"notes", "measures", "directions", "grand-staff", "signatures"}) {
    Bytes golden;
    ASSERT_TRUE(
        nv::ReadWholeFile(std::string(NV_TEST_DATA_DIR) + "/niff/" + name + ".nif", golden));
    // Spreads at most 40 positions over the file, and the + 1 keeps the step above 0. A file of
    // 4000 bytes gives a step of 101 and positions 0 to 3939. The first cut leaves an empty file.
    const size_t step = golden.size() / 40 + 1;
    for (size_t cut = 0; cut < golden.size(); cut += step) {
      TImported imported(Bytes(golden.begin(), golden.begin() + long(cut)));
      EXPECT_FALSE(imported.added) << name << " cut at " << cut;
      EXPECT_NE(imported.result.messageId, 0u) << name << " cut at " << cut;
    }
    for (size_t at = 0; at < golden.size(); at += step) {
      Bytes flipped = golden;
      flipped[at] ^= 0x40;
      TImported imported(flipped);
      // A flipped bit may hit a value that is harmless, so success is allowed here. A cut file, in
      // contrast, must always be refused.
      if (!imported.added) EXPECT_NE(imported.result.messageId, 0u) << name << " flipped at " << at;
    }
  }
}

}  // namespace

namespace {

TEST(NiffChordText, NamesTakenApart) {
  struct Case {
    const char* text;
    // The low digits count the letters from C as 1, so G is 5 and B is 7. 0x40 is added for a
    // sharp and 0x80 for a flat: F# is 0x44 and Eb is 0x83. In the text both "b" and "@" stand for
    // a flat, and 0 means no note.
    uint8_t root, bass;
    const char *quality, *extension, *rest;
  };
  const Case cases[] = {
      {"Cm7/G", 1, 5, "m", "7", ""},
      {"F#maj7", 0x44, 0, "maj", "7", ""},
      {" B@dim9 ", 0x87, 0, "dim", "9", ""},
      {"Dsus4", 2, 0, "", "sus", "4"},
      {"Ami7b5/Eb", 6, 0x83, "mi", "7", "b5"},
      {"N.C.", 0, 0, "", "", "N.C."},
      {"", 0, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    // Text that does not begin with a note name, such as "N.C.", is kept whole in the rest, so
    // nothing the writer put there is lost.
    const TNiffChordText chord = TNiffChordText::Parse(c.text);
    EXPECT_EQ(chord.root, c.root) << c.text;
    EXPECT_EQ(chord.bass, c.bass) << c.text;
    EXPECT_EQ(chord.quality, c.quality) << c.text;
    EXPECT_EQ(chord.extension, c.extension) << c.text;
    EXPECT_EQ(chord.rest, c.rest) << c.text;
  }
}

TEST(NiffImport, GuitarGridsAndChordSymbols) {
  const Bytes bytes = MakeFile({}, [](TNiffFile& f, int, int) {
    f.Slice(1, 0);
    Chord(f, 100, 4, {4});
    auto* grid = f.root.NewChunk<chk_lGuitarGrid>();
    grid->SetFrets(5);
    grid->SetStrings(6);
    // One character for each of the six strings, as in the array checked below: a fret n becomes
    // 16 + n, so 3 gives 19, an open string gives 0, and "x" gives 16 | 72.
    grid->SetText(f.String("x32010"));
    auto* name = f.root.NewChunk<chk_lChordSymbol>();
    name->SetText(f.String("C"));
    // Anchored to the grid, the name "C" goes into the grid's own chord as root 1. The other name
    // is anchored to the time slice and becomes a chord by itself, so three chunks give two
    // chords.
    f.root.NewTag<tag_AnchorOvr>(name)->SetValue(FourCC("gtgr"));
    Chord(f, 500, 4, {4});
    auto* alone = f.root.NewChunk<chk_lChordSymbol>();
    alone->SetText(f.String("Cm7/G"));
    f.root.NewTag<tag_AnchorOvr>(alone)->SetValue(FourCC("tmsl"));
  });
  TImported imported(bytes);
  ASSERT_TRUE(imported.added);
  std::vector<const CGuitarChordChunk*> chords;
  for (const CMeasureChunk* chunk : imported.M(0)->GetChunks())
    if (chunk->GetTag() == tags::kGuitarChord)
      chords.push_back(static_cast<const CGuitarChordChunk*>(chunk));
  ASSERT_EQ(chords.size(), 2u);
  const CGuitarChunkData& grid = chords[0]->GetChord();
  EXPECT_EQ(grid.GetStringCount(), 6);
  EXPECT_EQ(grid.GetFretCount(), 5);
  const uint16_t strings[] = {16 | 72, 19, 18, 0, 17, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(grid.strings[i], strings[i]) << i;
  EXPECT_EQ(grid.root, 1);
  EXPECT_EQ(chords[1]->GetChord().root, 1);
  EXPECT_EQ(chords[1]->GetChord().bass, 5);
  EXPECT_EQ(std::string(chords[1]->GetChord().suffix1), "7");
}

}  // namespace

namespace {

// The file is built by hand because the font list is added ahead of the page, and MakeFile creates
// its page before it calls fill.
TEST(NiffImport, FontsBecomeTextStylesOnce) {
  TNiffFile file;
  finlist* fonts = file.root.NewFontsList();
  // Fonts have no ID of their own: the texts below refer to them by their place in this list, 0
  // for the first.
  auto font = [&](const char* face, int size, int style) {
    auto* made = file.root.NewChunk<chk_lFontDescr>(fonts);
    made->SetName(file.String(face));
    // Sizes are in twentieths of a point: 320 is 16 points, height -16, and 240 is 12 points,
    // height -12.
    made->SetFontSize(size);
    made->SetStyle(style);
  };
  font("Times New Roman", 320, 0);  // the default style: -16, not bold
  font("Arial", 240, 3);            // bold italic: a new style
  file.Page();
  file.System();
  file.Staff();
  file.Slice(1, 0);
  Chord(file, 100, 4, {4});
  for (int id : {0, 1, 7}) {
    auto* text = file.root.NewChunk<chk_lText>();
    text->SetText(file.String("text " + std::to_string(id)));
    file.root.NewTag<tag_FontID>(text)->SetValue(id);
  }
  TImported imported(file.Write());
  ASSERT_TRUE(imported.added);
  const CETextStyleMgr& styles = imported.doc.GetScore()->GetTextStyles();
  // A new style is appended, so the Arial one has the last index.
  const int added = styles.GetSize() - 1;
  EXPECT_EQ(styles[added].font.lfHeight, -12);
  EXPECT_EQ(styles[added].font.lfWeight, 700);
  EXPECT_EQ(std::string(styles[added].font.lfFaceName), "Arial");
  std::vector<int> used;
  for (const CMeasureChunk* chunk : imported.M(0)->GetChunks())
    if (chunk->GetTag() == tags::kText)
      used.push_back(static_cast<const CTextChunk*>(chunk)->GetTextBlock().style);
  EXPECT_EQ(used, (std::vector<int>{0, added, 0})) << "an unknown font gives style 0";
  // An untouched score shows how many styles exist from the start, so the check holds when that
  // number changes.
  CScore fresh;
  EXPECT_EQ(styles.GetSize(), fresh.GetTextStyles().GetSize() + 1)
      << "the matching font adds no style";
}

}  // namespace
