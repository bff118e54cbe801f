// Old VAZ files (versions below 512): the structure built from parts,
// pages, systems and staff blocks, the edge cases of the layout, damaged
// files, and the same content saved in the current format.
#include "vazfile/legacy_vaz_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/arpeggio_chunk.h"
#include "notation/barline_chunk.h"
#include "notation/beam_chunk_data.h"
#include "notation/clef_chunk.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/jump_chunk.h"
#include "notation/key_signature_chunk.h"
#include "notation/long_chunk_data.h"
#include "notation/long_chunk_end.h"
#include "notation/note_chunk.h"
#include "notation/pedal_chunk_data.h"
#include "notation/rest_chunk.h"
#include "notation/slur_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/text_chunk.h"
#include "notation/tie_chunk_data.h"
#include "notation/time_signature_chunk.h"
#include "notation/trill_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "platform/progress.h"
#include "support/legacy_vaz_builder.h"
#include "support/score_fixture.h"
#include "support/test_document.h"
#include "vazfile/vaz_reader.h"

namespace {

using nv::test::LegacyRecord;
using nv::test::TLegacyBlockPlan;
using nv::test::TLegacyPagePlan;
using nv::test::TLegacyPartPlan;
using nv::test::TLegacyRecordPlan;
using nv::test::TLegacyScorePlan;
using nv::test::TLegacySystemPlan;

TLegacyScorePlan SampleScore(uint16_t version) {
  return nv::test::LegacySampleScore(version);
}

// Pixels at 300 dpi in model units.
int32_t At300(int32_t pixels) {
  // The model has 9144 units to 300 pixels, 30.48 each. Multiplying before dividing keeps the
  // fraction until the end: 1000 pixels give 30480, and 90 give 2743 (2743.2 cut off). The
  // expected values below must round in the same place as the load does.
  return pixels * 9144 / 300;
}

// Members are destroyed in reverse order, so the score goes first and its document outlives it.
// Tests take pointers into the model and must keep this object as long as they use them.
struct Loaded {
  std::unique_ptr<nv::test::CTestDocument> document = std::make_unique<nv::test::CTestDocument>();
  std::unique_ptr<CScore> score = std::make_unique<CScore>();
  TVazLoadResult result;
};

std::unique_ptr<Loaded> Load(std::vector<uint8_t> bytes) {
  auto loaded = std::make_unique<Loaded>();
  CVazReader reader(std::move(bytes), loaded->document.get());
  CNullProgress progress;
  loaded->result = loaded->score->OpenFromBuffer(loaded->document.get(), reader, progress);
  return loaded;
}

CSystemManager& Manager(const CScore& score, int part) {
  return *score.GetParts()[static_cast<size_t>(part)]->GetSystemManager();
}

std::vector<CClefChunk*> ClefsOf(const CMeasure& measure) {
  std::vector<CClefChunk*> clefs;
  for (CMeasureChunk* chunk : measure.GetChunks())
    if (chunk->GetTag() == tags::kClef) clefs.push_back(static_cast<CClefChunk*>(chunk));
  return clefs;
}

// Runs up to 511, the last version below 512. The content is read differently on the two sides of
// steps such as 284 and 285, 290 and 291 or 297 and 298, so both neighbours are in the list.
constexpr uint16_t kVersions[] = {265, 266, 267, 272, 273, 274, 275, 276, 277, 278, 279,
                                  280, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291,
                                  292, 293, 294, 295, 296, 297, 298, 299, 300, 511};

TEST(LegacyVazReader, EveryVersionBuildsPartsStavesBarsAndSignatures) {
  for (uint16_t version : kVersions) {
    SCOPED_TRACE(version);
    auto loaded = Load(nv::test::WriteLegacyVaz(SampleScore(version)));
    ASSERT_TRUE(loaded->result.Loaded());
    const CScore& score = *loaded->score;
    EXPECT_EQ(score.GetTitle(), "Old title");
    EXPECT_EQ(score.GetComposer(), "Old composer");
    ASSERT_EQ(score.GetPartCount(), 2);
    EXPECT_EQ(score.GetParts()[0]->GetName(), "Piano");
    CSystemManager& piano = Manager(score, 0);
    ASSERT_EQ(piano.GetStaffCount(), 2);
    EXPECT_EQ(piano.GetStaff(0)->GetName(), "Upper");
    EXPECT_EQ(piano.GetStaff(0)->GetBracketing(), 3u);
    // Two pages of two systems of two bars.
    ASSERT_EQ(piano.GetSystemCount(), 8);
    // In the model a CSystem holds one bar, not a printed row: 2 pages * 2 systems * 2 bars = 8.
    // Each part has its own manager, and the second one counts the same.
    EXPECT_EQ(Manager(score, 1).GetSystemCount(), 8);
    EXPECT_EQ(score.GetParts()[0]->GetPageFormats().GetRecognizedPages().size(), 2u);
    const CSystem& first = *piano.GetSystem(0);
    ASSERT_NE(first.GetTimeSignature(), nullptr);
    EXPECT_EQ(first.GetTimeSignature()->GetNumerator(), 3);
    const CMeasure& measure = *first.GetMeasure(0);
    ASSERT_NE(measure.GetKeySignature(), nullptr);
    EXPECT_EQ(measure.GetKeySignature()->GetCount(), 2);
    EXPECT_EQ(measure.GetKeySignature()->GetKind(), 0x80);
    // The "barl" of code 131 and its ending (start 1, two endings).
    const CBarlineChunk* barline = first.GetBarline(false);
    ASSERT_NE(barline, nullptr);
    EXPECT_EQ(barline->GetKind(), 2);
    // One bit per ending: start 1 with two endings sets bits 0 and 1.
    EXPECT_EQ(barline->GetEndingMask(), 0b11);
    EXPECT_TRUE(barline->EndsEnding());
    EXPECT_TRUE(piano.GetSystem(1)->GetMeasure(0)->IsRepeatLast());
  }
}

// Loads the old file, then saves and loads until the bytes settle. The first save may number
// objects differently from the second, so these two are compared by size only; the second and
// third must agree byte for byte.
TEST(LegacyVazReader, SavedInTheCurrentFormatReadsBackTheSame) {
  for (uint16_t version : {266, 284, 297, 299}) {
    SCOPED_TRACE(version);
    auto loaded = Load(nv::test::WriteLegacyVaz(SampleScore(version)));
    ASSERT_TRUE(loaded->result.Loaded());
    // The first save numbers the objects in model order; from then on a
    // load and a save change nothing.
    const std::vector<uint8_t> first = nv::test::SaveBytes(*loaded->score);
    auto again = Load(first);
    ASSERT_TRUE(again->result.Loaded());
    const std::vector<uint8_t> second = nv::test::SaveBytes(*again->score);
    EXPECT_EQ(second.size(), first.size());
    auto third = Load(second);
    ASSERT_TRUE(third->result.Loaded());
    EXPECT_EQ(nv::test::FirstDifference(second, nv::test::SaveBytes(*third->score)), "");
  }
}

TEST(LegacyVazReader, TextStylesKeepTheFiveStandardOnes) {
  struct Case {
    uint16_t version;
    int stored;
    int size;
    std::vector<std::string> names;  // of styles 0, 1, 2 and, when present, 5
  };
  // The size is the style count after the load. Before 298 three styles are put in front of the
  // stored ones: 3 stored make 6 and Third lands at 5, while 1 stored makes 4 and is filled up to
  // 5. From 298 the stored ones keep their places, and 3 are filled up to 5. For 266 the six in
  // the plan leave only the five.
  const Case cases[] = {
      {297, 3, 6, {"Default", "Lyric", " Title", "Third"}},
      {297, 1, 5, {"Default", "Lyric", " Title"}},
      {298, 3, 5, {"First", "Second", "Third"}},
      {298, 6, 6, {"First", "Second", "Third", "Sixth"}},
      {266, 6, 5, {"Default", "Lyric", " Title"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " with " + std::to_string(c.stored));
    TLegacyScorePlan plan = SampleScore(c.version);
    plan.styles.resize(static_cast<size_t>(c.stored));
    for (auto& style : plan.styles) style.height = 20;
    auto loaded = Load(nv::test::WriteLegacyVaz(plan));
    ASSERT_TRUE(loaded->result.Loaded());
    const CETextStyleMgr& styles = loaded->score->GetTextStyles();
    ASSERT_EQ(styles.GetSize(), c.size);
    for (size_t i = 0; i < c.names.size(); ++i)
      EXPECT_EQ(styles[i < 3 ? static_cast<int>(i) : 5].Name(), c.names[i]);
    for (int i = 0; i < styles.GetSize(); ++i) {
      // The plan stores a positive 20. In a LOGFONT a negative height means the size of the
      // characters and a positive one the cell with its leading, so the load has to turn the sign
      // or leave 0. A width of 0 leaves the choice to the font.
      EXPECT_LE(styles[i].font.lfHeight, 0);
      EXPECT_EQ(styles[i].font.lfWidth, 0);
    }
  }
}

// One part of one staff whose single system holds the block.
TLegacyScorePlan OneBlockScore(uint16_t version, TLegacyBlockPlan block, int systems = 1) {
  // The second staff, Silent, gets no entry and no block, so it shows what the load does with a
  // staff missing from a system. With systems above 1 the same block is repeated down the page.
  TLegacyScorePlan score;
  score.version = version;
  TLegacyPartPlan part;
  part.staves = {{.name = "Staff"}, {.name = "Silent"}};
  TLegacyPagePlan page;
  for (int k = 0; k < systems; ++k) {
    TLegacySystemPlan system;
    // Entries and blocks go in step: the first entry tells which staff the first block belongs to.
    // A test that adds a staff to the system has to append to both.
    system.entries = {{0, 0, 120}};
    system.blocks = {block};
    page.systems.push_back(system);
  }
  part.pages = {page};
  score.parts = {part};
  return score;
}

// Each barl closes a bar, and send closes one more only if records came after the last barl. First
// case: the barl at 1000 gives a width of 30480, and the rest runs to 2000, which is send's 2100
// less sbeg's 100, again 30480. Second case: 21336 up to 700 and 24384 from there to 1500; the
// stretch up to send makes no bar.
TEST(LegacyVazReader, BarsComeFromTheFirstBlocksBarlines) {
  struct Case {
    const char* name;
    std::vector<TLegacyRecordPlan> records;
    std::vector<int32_t> widths;
  };
  const Case cases[] = {
      {"sbeg records barl records send",
       {LegacyRecord("sbeg", 100), LegacyRecord("clef", 110), LegacyRecord("barl", 1000),
        LegacyRecord("clef", 1100), LegacyRecord("send", 2100)},
       {At300(1000), At300(2000) - At300(1000)}},
      {"the send after a barl closes nothing",
       {LegacyRecord("sbeg", 100), LegacyRecord("clef", 110), LegacyRecord("barl", 700),
        LegacyRecord("clef", 800), LegacyRecord("barl", 1500), LegacyRecord("send", 2100)},
       {At300(700), At300(1500) - At300(700)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLegacyBlockPlan block;
    block.records = c.records;
    auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(299, block)));
    ASSERT_TRUE(loaded->result.Loaded());
    CSystemManager& manager = Manager(*loaded->score, 0);
    ASSERT_EQ(manager.GetSystemCount(), static_cast<int>(c.widths.size()));
    for (size_t i = 0; i < c.widths.size(); ++i)
      EXPECT_EQ(manager.GetSystem(static_cast<int>(i))->GetStoredWidth(), c.widths[i]);
  }
}

TEST(LegacyVazReader, LaterSystemsStartAtTheLastBarlineOfThePreviousOne) {
  TLegacyBlockPlan block;
  block.records = {LegacyRecord("sbeg", 100), LegacyRecord("clef", 110), LegacyRecord("barl", 1000),
                   LegacyRecord("clef", 1100), LegacyRecord("send", 2100)};
  auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(299, block, 2)));
  ASSERT_TRUE(loaded->result.Loaded());
  CSystemManager& manager = Manager(*loaded->score, 0);
  ASSERT_EQ(manager.GetSystemCount(), 4);
  // GetBarline(true) is the left barline, false the right. Pointers are compared: bars 1 and 2
  // meet at the system break and share one object, so a change through either bar shows in both.
  EXPECT_EQ(manager.GetSystem(1)->GetBarline(false), manager.GetSystem(2)->GetBarline(true));
  EXPECT_NE(manager.GetSystem(0)->GetBarline(true), nullptr);
  EXPECT_NE(manager.GetSystem(0)->GetBarline(true), manager.GetSystem(0)->GetBarline(false));
  // The staff without an entry has measures there, not shown.
  for (int bar = 0; bar < 4; ++bar) {
    EXPECT_TRUE(manager.GetStaff(0)->GetMeasure(bar)->IsShown());
    EXPECT_FALSE(manager.GetStaff(1)->GetMeasure(bar)->IsShown());
  }
}

// The records are not in order of x: the clef at 5000 precedes signs at 1200, 1900 and 1020. Clef
// kinds lose their 0x80 bit on the way, so 0x82 becomes 2.
TEST(LegacyVazReader, ClefsSignaturesAndRepeatSigns) {
  TLegacyBlockPlan block;
  block.records = {LegacyRecord("sbeg", 100), LegacyRecord("clef", 110, 400, {.kind = 0x01}),
                   LegacyRecord("tmsg", 410, 420, {.numerator = 3, .denominator = 4}),
                   LegacyRecord("tmsg", 430, 440, {.numerator = 2, .denominator = 4}),
                   LegacyRecord("clef", 700, 710, {.kind = 0x82}), LegacyRecord("barl", 1000),
                   LegacyRecord("clef", 5000, 5010, {.kind = 0x83}),
                   LegacyRecord("repe", 1200, 1300, {.kind = 10}),
                   // Jump signs near a bar's end and near its start.
                   LegacyRecord("repe", 1900, 1950, {.kind = 3}),
                   LegacyRecord("repe", 1020, 1040, {.kind = 1}), LegacyRecord("send", 2100)};
  auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(299, block)));
  ASSERT_TRUE(loaded->result.Loaded());
  CSystemManager& manager = Manager(*loaded->score, 0);
  // A second time signature in a bar does not replace the first.
  EXPECT_EQ(manager.GetSystem(0)->GetTimeSignature()->GetNumerator(), 3);
  const auto clefs = ClefsOf(*manager.GetStaff(0)->GetMeasure(0));
  ASSERT_EQ(clefs.size(), 2u);
  EXPECT_EQ(clefs[0]->GetKind(), 1);
  EXPECT_EQ(clefs[0]->GetPosition(), 0);
  // Positions count from the end of the signs at the bar's start (the
  // second time signature's right edge at 440 px).
  EXPECT_EQ(clefs[1]->GetKind(), 2);
  // A position is a fraction of the bar on a scale of 0x8000. Pixels 440, 700 and 1000 become
  // 13411, 21336 and 30480 units, so the clef stands at 7925 * 32768 / 17069 = 15213.
  EXPECT_EQ(clefs[1]->GetPosition(),
            (At300(700) - At300(440)) * 0x8000 / (At300(1000) - At300(440)));
  // A clef beyond the system's end stays inside the last bar.
  const auto last = ClefsOf(*manager.GetStaff(0)->GetMeasure(1));
  ASSERT_EQ(last.size(), 1u);
  // The clef at 5000 lies far past the bar's end at 2000. Its fraction would exceed the scale of
  // 0x8000, so it is held at kMeasureEnd.
  EXPECT_EQ(last[0]->GetPosition(), kMeasureEnd);
  EXPECT_TRUE(manager.GetStaff(0)->GetMeasure(1)->IsRepeatLast());
  // Kind 10 makes no sign; the others are carried by the nearer barline.
  const CBarlineChunk& middle = *manager.GetSystem(1)->GetBarline(true);
  const CBarlineChunk& end = *manager.GetSystem(1)->GetBarline(false);
  // The bar runs from 1000 to 2000: the sign at 1020 is 20 pixels from its left barline and goes
  // to middle, the one at 1900 is 100 from the right one and goes to end. A count of 1 on each
  // also shows that kind 10 added nothing.
  ASSERT_EQ(middle.GetJumps().size(), 1u);
  EXPECT_EQ(middle.GetJumps()[0]->GetKind(), 1);
  ASSERT_EQ(end.GetJumps().size(), 1u);
  EXPECT_EQ(end.GetJumps()[0]->GetKind(), 3);
}

// Rests and stems share the record tag stem: here the one with stemFlags 8 becomes a CStemChunk
// and the first one without it a CRestChunk. The last such record, kind 12 in the second bar, sets
// that bar's measure count to 12.
TEST(LegacyVazReader, EventsWithRestsStemsAndNoteHeads) {
  // Staff size 96 px: a line spacing of 24 px; y = 48 px is the middle
  // line, where a rest's step word falls in the middle band.
  TLegacyBlockPlan block;
  TLegacyRecordPlan rest = LegacyRecord("stem", 300, 310, {.kind = 5, .voice = 1});
  rest.top = 48;
  rest.bottom = 48;
  TLegacyRecordPlan stem =
      LegacyRecord("stem", 500, 510, {.kind = 4, .count = 1, .voice = 0, .stemFlags = 8});
  block.records = {LegacyRecord("sbeg", 100),
                   LegacyRecord("vrte", 300, 310),
                   rest,
                   LegacyRecord("not~", 0, 0, {.line = 2}),  // after a rest: dropped
                   LegacyRecord("vrte", 500, 510),
                   stem,
                   LegacyRecord("not~", 0, 0, {.line = 3, .accidental = 1}),
                   LegacyRecord("not~", 0, 0, {.line = 5}),
                   LegacyRecord("barl", 1000),
                   LegacyRecord("vrte", 1200, 1210),
                   LegacyRecord("stem", 1200, 1210, {.kind = 12}),
                   LegacyRecord("send", 2100)};
  auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(299, block)));
  ASSERT_TRUE(loaded->result.Loaded());
  CSystemManager& manager = Manager(*loaded->score, 0);
  std::vector<CVerticalEventChunk*> events;
  manager.GetStaff(0)->GetMeasure(0)->CollectVerticalEvents(events);
  ASSERT_EQ(events.size(), 2u);
  auto* restChunk = dynamic_cast<CRestChunk*>(events[0]->GetVoiceChunk(1));
  ASSERT_NE(restChunk, nullptr);
  EXPECT_EQ(restChunk->GetBasePitch(), 0x88004u);
  auto* stemChunk = dynamic_cast<CStemChunk*>(events[1]->GetVoiceChunk(0));
  ASSERT_NE(stemChunk, nullptr);
  EXPECT_EQ(stemChunk->GetDurationCode(), 4);
  ASSERT_EQ(stemChunk->GetNoteCount(), 2);
  // A multi-bar rest count instead of a rest.
  EXPECT_EQ(manager.GetSystem(1)->GetMeasureCount(), 12);
}

// Text data: the entries sit at the data's end and are addressed from it
// (index 4 is the last entry); each holds an offset back to its text.
TEST(LegacyVazReader, TextsAndLyricsFromTheBlocksTextData) {
  for (uint16_t version : {297, 298}) {
    SCOPED_TRACE(version);
    TLegacyBlockPlan block;
    // The data is 20 bytes long, and an index counts back from its end: 4 means the entry at 16, 8
    // the one at 12. An index of 400 would point before the data's start, so that record has to be
    // dropped.
    block.records = {LegacyRecord("sbeg", 100),
                     LegacyRecord("text", 300, 310, {.textIndex = 4}),
                     LegacyRecord("vrte", 400, 410, {.textIndex = 8}),
                     LegacyRecord("stem", 400, 410, {.kind = 4, .voice = 0, .stemFlags = 8}),
                     LegacyRecord("text", 500, 510, {.textIndex = 400}),  // outside the data
                     LegacyRecord("send", 2100)};
    // "Hello" at 0; a verse list at 6: "la" then hyphen, an empty verse
    // then extender; the lyric entry at 12, the text entry at 16.
    block.text = {'H', 'e', 'l',  'l', 'o', 0, 0x0c, 'l',
                  'a', 4,   0x0f, 0,   11,  0, 0,    0,  // lyrics: the list at 12 + 5 - 11
                  22,  0,   2,    0};                    // text at 16 + 6 - 22, style 2
    auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(version, block)));
    ASSERT_TRUE(loaded->result.Loaded());
    const CMeasure& measure = *Manager(*loaded->score, 0).GetStaff(0)->GetMeasure(0);
    std::vector<const CTextChunk*> texts;
    for (CMeasureChunk* chunk : measure.GetChunks())
      if (chunk->GetTag() == tags::kText) texts.push_back(static_cast<CTextChunk*>(chunk));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetTextBlock().lines, std::vector<std::string>{"Hello"});
    // The three styles inserted before version 298 shift the stored ones.
    EXPECT_EQ(texts[0]->GetTextBlock().style, version < 298 ? 5 : 2);
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    ASSERT_EQ(events.size(), 1u);
    // The empty second verse still takes its place in the list, so a verse's index stays its
    // number; its extender shows as an underscore in both fields.
    ASSERT_EQ(events[0]->GetLyrics().size(), 2u);
    EXPECT_EQ(events[0]->GetLyric(0).text, "la");
    EXPECT_EQ(events[0]->GetLyric(0).separator, '-');
    EXPECT_EQ(events[0]->GetLyric(1).text, "_");
    EXPECT_EQ(events[0]->GetLyric(1).separator, '_');
  }
}

TEST(LegacyVazReader, LinesBelongToTheirStaffAndEndInTheBarsTheyReach) {
  TLegacyBlockPlan block;
  block.records = {LegacyRecord("sbeg", 100),
                   LegacyRecord("cres", 300, 1500, {.kind = 1, .link = 1, .voice = 5}),
                   LegacyRecord("tril", 400, 600, {.kind = 4, .link = 2, .voice = 0}),
                   LegacyRecord("barl", 1000),
                   LegacyRecord("clef", 1100),
                   LegacyRecord("send", 2100)};
  auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(299, block)));
  ASSERT_TRUE(loaded->result.Loaded());
  CSystemManager& manager = Manager(*loaded->score, 0);
  // Spanners stand in the order of their records, which the static_cast below counts on: index 0
  // is the cres, index 1 the tril.
  const auto& lines = manager.GetStaff(0)->GetSpanners();
  ASSERT_EQ(lines.size(), 2u);
  const CLongChunkData& crescendo = *lines[0];
  EXPECT_EQ(crescendo.GetVoice(), 1);  // voice 5 of four
  ASSERT_NE(crescendo.GetStartMarker(), nullptr);
  ASSERT_NE(crescendo.GetEndMarker(), nullptr);
  // The line goes from 300 to 1500 across the barline at 1000, so its two markers sit in different
  // bars. Its record comes before the barl record, so the end must be placed by its x and not by
  // where the record stands.
  EXPECT_EQ(crescendo.GetStartMarker()->GetMeasure(), manager.GetStaff(0)->GetMeasure(0));
  EXPECT_EQ(crescendo.GetEndMarker()->GetMeasure(), manager.GetStaff(0)->GetMeasure(1));
  EXPECT_EQ(static_cast<const CTrillChunkData&>(*lines[1]).GetAccidental(), 32);
}

TEST(LegacyVazReader, SlursKeepTheirVoiceFromVersion291AndTheirShapeFrom266) {
  struct Case {
    uint16_t version;
    int32_t voice;
  };
  // The cases pair the versions on either side of a change: 265 and 266 for the shape, 290 and 291
  // for the voice. The plan holds voice 2 in all four; -1 stands where it is not taken over.
  std::vector<std::pair<int32_t, int32_t>> innerPoints;
  for (const Case& c : {Case{265, -1}, Case{266, -1}, Case{290, -1}, Case{291, 2}}) {
    SCOPED_TRACE(c.version);
    TLegacyBlockPlan block;
    block.records = {LegacyRecord("sbeg", 100),
                     LegacyRecord("slur", 300, 700, {.link = 1, .voice = 2}),
                     LegacyRecord("send", 2100)};
    auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(c.version, block)));
    ASSERT_TRUE(loaded->result.Loaded());
    const auto& lines = Manager(*loaded->score, 0).GetStaff(0)->GetSpanners();
    ASSERT_EQ(lines.size(), 1u);
    const auto& slur = static_cast<const CSlurChunkData&>(*lines[0]);
    EXPECT_EQ(slur.GetVoice(), c.voice);
    innerPoints.push_back(slur.GetPoint(1));
  }
  // Before version 266 the inner points are rebuilt from the ends.
  EXPECT_NE(innerPoints[0], innerPoints[1]);
  // Indexes follow the list of cases: 0 is 265, 1 is 266, 2 is 290. The ends are alike in all of
  // them, so a difference can only come from the inner points being taken or rebuilt.
  EXPECT_EQ(innerPoints[1], innerPoints[2]);
}

// An event with a stem in voice 0 and one note head on line 3.
std::vector<TLegacyRecordPlan> EventWithNote(int16_t x) {
  // Keep this order: the stem joins the event opened before it, and the head joins the stem.
  // Records with a link, such as tieb or beam, act on what was read just before them, so the tests
  // place them after a call of this function.
  return {LegacyRecord("vrte", x, x + 10),
          LegacyRecord("stem", x, x + 10, {.kind = 4, .voice = 0, .stemFlags = 8}),
          LegacyRecord("not~", 0, 0, {.line = 3})};
}

TLegacyBlockPlan BlockOf(std::initializer_list<std::vector<TLegacyRecordPlan>> parts) {
  TLegacyBlockPlan block;
  for (const auto& records : parts)
    block.records.insert(block.records.end(), records.begin(), records.end());
  return block;
}

// Picks by real type, as a staff keeps its ties, beams, tuplets and pedals in a single list. The
// order of that list is kept, and the pointers still belong to the staff.
template <class T>
std::vector<const T*> SpannersOf(const CStaff& staff) {
  std::vector<const T*> found;
  for (const CLongChunkData* line : staff.GetSpanners())
    if (const auto* spanner = dynamic_cast<const T*>(line)) found.push_back(spanner);
  return found;
}

// Null stands for three cases: no event with that index, no stem in voice 0 (a rest or nothing),
// or a stem without heads. Callers assert on it before going on.
const CNoteChunk* FirstNoteOf(const CMeasure& measure, size_t event) {
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  if (event >= events.size()) return nullptr;
  const auto* stem = dynamic_cast<const CStemChunk*>(events[event]->GetVoiceChunk(0));
  return stem && stem->GetNoteCount() > 0 ? stem->GetNotes()[0] : nullptr;
}

// A tieb starts a tie at the head read last, and a tie- with the same link ends it at the head
// read last by then. Link 7 so joins the head at 500 in the first bar to the one at 1200 in the
// second, past a barline; link 9 finds no open tie.
TEST(LegacyVazReader, TiesJoinTheNoteHeadsOfTheirLinkAcrossBars) {
  const TLegacyBlockPlan block =
      BlockOf({{LegacyRecord("sbeg", 100)},
               EventWithNote(500),
               {LegacyRecord("tieb", 510, 1200, {.link = 7}),
                LegacyRecord("tie-", 0, 0, {.link = 9}),  // no tie of its link: nothing
                LegacyRecord("barl", 1000)},
               EventWithNote(1200),
               {LegacyRecord("tie-", 1100, 1200, {.link = 7}), LegacyRecord("send", 2100)}});
  auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(299, block)));
  ASSERT_TRUE(loaded->result.Loaded());
  const CStaff& staff = *Manager(*loaded->score, 0).GetStaff(0);
  const CNoteChunk* from = FirstNoteOf(*staff.GetMeasure(0), 0);
  const CNoteChunk* to = FirstNoteOf(*staff.GetMeasure(1), 0);
  ASSERT_NE(from, nullptr);
  ASSERT_NE(to, nullptr);
  ASSERT_EQ(SpannersOf<CTieChunkData>(staff).size(), 1u);
  ASSERT_NE(from->GetTieOut(), nullptr);
  // Both heads point to one tie object, and the tie points back to the second head. Whatever
  // removes a head has to clear all of these, which is what the next test looks at.
  EXPECT_EQ(from->GetTieOut(), to->GetTieIn());
  EXPECT_EQ(from->GetTieOut()->GetSecondNote(), to);
}

// Damaged files whose ties lose a head to the load: the tie goes too, and
// the model saves and loads again.
TEST(LegacyVazReader, TiesNeverOutliveTheirHeads) {
  // No vrte precedes this stem, so it lands in the event at 500, whose voice 0 is taken already.
  // The old stem goes, together with the head that the tie starts from.
  const std::vector<TLegacyRecordPlan> secondStemSameVoice = {
      LegacyRecord("stem", 500, 510, {.kind = 4, .voice = 0, .stemFlags = 8})};
  struct Case {
    const char* name;
    TLegacyBlockPlan block;
  };
  const Case cases[] = {
      // A later stem of the same voice replaces the tied head's stem.
      {"replaced stem",
       BlockOf({{LegacyRecord("sbeg", 100)},
                EventWithNote(500),
                {LegacyRecord("tieb", 510, 700, {.link = 1})},
                secondStemSameVoice,
                EventWithNote(700),
                {LegacyRecord("tie-", 510, 700, {.link = 1}), LegacyRecord("send", 2100)}})},
      // The end head's stem is replaced.
      {"replaced end stem",
       BlockOf({{LegacyRecord("sbeg", 100)},
                EventWithNote(500),
                {LegacyRecord("tieb", 510, 700, {.link = 1})},
                EventWithNote(700),
                {LegacyRecord("tie-", 510, 700, {.link = 1}),
                 LegacyRecord("stem", 700, 710, {.kind = 4, .voice = 0, .stemFlags = 8}),
                 LegacyRecord("send", 2100)}})},
      // One head starts and ends the tie.
      {"one head",
       BlockOf({{LegacyRecord("sbeg", 100)},
                EventWithNote(500),
                {LegacyRecord("tieb", 510, 700, {.link = 1}),
                 LegacyRecord("tie-", 510, 700, {.link = 1}), LegacyRecord("send", 2100)}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(299, c.block)));
    ASSERT_TRUE(loaded->result.Loaded());
    const CStaff& staff = *Manager(*loaded->score, 0).GetStaff(0);
    EXPECT_TRUE(SpannersOf<CTieChunkData>(staff).empty());
    for (int m = 0; staff.GetMeasure(m); ++m) {
      // An empty list of ties is not enough: a head left in the model could still hold a pointer
      // to a deleted tie, so the remaining heads in voice 0 are checked in both directions.
      std::vector<CVerticalEventChunk*> events;
      staff.GetMeasure(m)->CollectVerticalEvents(events);
      for (const CVerticalEventChunk* event : events)
        if (const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(0)))
          for (const CNoteChunk* note : stem->GetNotes()) {
            EXPECT_EQ(note->GetTieIn(), nullptr);
            EXPECT_EQ(note->GetTieOut(), nullptr);
          }
    }
    auto again = Load(nv::test::SaveBytes(*loaded->score));
    EXPECT_TRUE(again->result.Loaded());
  }
}

// The beam record takes the stem before it, and each bea~ of link 4 adds the stem read last: 300,
// 400 and 500 make three. Link 5 names no beam, so that record adds nothing.
TEST(LegacyVazReader, BeamsCoverTheStemsOfTheirLink) {
  const TLegacyBlockPlan block =
      BlockOf({{LegacyRecord("sbeg", 100)},
               EventWithNote(300),
               {LegacyRecord("beam", 300, 500, {.link = 4})},
               EventWithNote(400),
               {LegacyRecord("bea~", 0, 0, {.link = 4})},
               EventWithNote(500),
               {LegacyRecord("bea~", 0, 0, {.link = 4}),
                LegacyRecord("bea~", 0, 0, {.link = 5}),  // no beam of its link
                LegacyRecord("send", 2100)}});
  auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(299, block)));
  ASSERT_TRUE(loaded->result.Loaded());
  const CStaff& staff = *Manager(*loaded->score, 0).GetStaff(0);
  const auto beams = SpannersOf<CBeamChunkData>(staff);
  ASSERT_EQ(beams.size(), 1u);
  ASSERT_EQ(beams[0]->GetStems().size(), 3u);
  for (const CStemChunk* stem : beams[0]->GetStems()) EXPECT_EQ(stem->GetBeam(), beams[0]);
}

TEST(LegacyVazReader, TupletsAroundTheirEventWithTheirLabel) {
  struct Case {
    int n, m;
    const char* label;
  };
  // The count alone does not decide the label: 3 in the time of 2 is a plain 3, but in the time of
  // 4 it is 3:4. The pair 7 and 2 also gets the short form, while 9 and 8 does not.
  for (const Case& c :
       {Case{3, 2, "3"}, Case{5, 4, "5"}, Case{7, 2, "7"}, Case{9, 8, "9:8"}, Case{3, 4, "3:4"}}) {
    SCOPED_TRACE(c.label);
    // The tuplet starts in the first bar; its end moves to an event of the
    // second.
    const TLegacyBlockPlan block =
        BlockOf({{LegacyRecord("sbeg", 100)},
                 EventWithNote(500),
                 {LegacyRecord("tupl", 500, 510, {.link = 2, .numerator = c.n, .denominator = c.m}),
                  LegacyRecord("barl", 1000)},
                 EventWithNote(1200),
                 {LegacyRecord("tup~", 0, 0, {.link = 2}), LegacyRecord("send", 2100)}});
    auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(299, block)));
    ASSERT_TRUE(loaded->result.Loaded());
    const CStaff& staff = *Manager(*loaded->score, 0).GetStaff(0);
    const auto tuplets = SpannersOf<CTupletChunkData>(staff);
    ASSERT_EQ(tuplets.size(), 1u);
    const CTupletChunkData& tuplet = *tuplets[0];
    EXPECT_EQ(tuplet.GetLabel(), c.label);
    EXPECT_EQ(tuplet.GetCount(), c.n);
    EXPECT_EQ(tuplet.GetInTheTimeOf(), c.m);
    EXPECT_EQ(tuplet.GetVoice(), 0);
    ASSERT_NE(tuplet.GetStartMarker(), nullptr);
    ASSERT_NE(tuplet.GetEndMarker(), nullptr);
    EXPECT_EQ(tuplet.GetStartMarker()->GetMeasure(), staff.GetMeasure(0));
    // Owner and child list agree after the move.
    const CMeasure* second = staff.GetMeasure(1);
    // The tupl record ends at 510, inside the first bar, so the end marker belongs there until
    // tup~ takes it to the event at 1200.
    EXPECT_EQ(tuplet.GetEndMarker()->GetMeasure(), second);
    const auto& firstChunks = staff.GetMeasure(0)->GetChunks();
    // Zero here and one below show a move: a marker left in both lists would be owned twice, and
    // one in neither would be lost to its bar.
    EXPECT_EQ(std::count(firstChunks.begin(), firstChunks.end(), tuplet.GetEndMarker()), 0);
    const auto& secondChunks = second->GetChunks();
    EXPECT_EQ(std::count(secondChunks.begin(), secondChunks.end(), tuplet.GetEndMarker()), 1);
  }
}

TEST(LegacyVazReader, PedalLinesWithTheirSteps) {
  for (uint16_t version : {274, 275, 299}) {
    SCOPED_TRACE(version);
    // Step records of kind 16 add steps: index 0 and 1 of a count of 3 are
    // added, the last index (2) is dropped, and so is a record of another
    // kind.
    const TLegacyBlockPlan block =
        BlockOf({{LegacyRecord("sbeg", 100),
                  LegacyRecord("pedd", 300, 900, {.kind = 16, .link = 3, .count = 3}),
                  LegacyRecord("ped^", 0, 0, {.kind = 16, .link = 3, .count = 0, .offset = 100}),
                  LegacyRecord("ped^", 0, 0, {.kind = 16, .link = 3, .count = 1, .offset = 300}),
                  LegacyRecord("ped^", 0, 0, {.kind = 16, .link = 3, .count = 2, .offset = 400}),
                  LegacyRecord("pedd", 1200, 1500, {.kind = 1, .link = 4, .count = 3}),
                  LegacyRecord("ped^", 0, 0, {.kind = 1, .link = 4, .count = 0, .offset = 100}),
                  LegacyRecord("barl", 1000), LegacyRecord("send", 2100)}});
    auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(version, block)));
    ASSERT_TRUE(loaded->result.Loaded());
    const auto pedals = SpannersOf<CLongPedalChunkData>(*Manager(*loaded->score, 0).GetStaff(0));
    ASSERT_EQ(pedals.size(), 2u);
    // Stored kinds are mapped to the model's: 16 becomes 8 and 1 becomes 7.
    EXPECT_EQ(pedals[0]->GetKind(), 8);
    EXPECT_EQ(pedals[1]->GetKind(), 7);
    // Each line has a first and a last step of its own. Indexes 0 and 1 add two between them,
    // which makes 4; index 2 is count - 1 and adds none. The second line, of kind 1, keeps just
    // its 2.
    ASSERT_EQ(pedals[0]->GetSteps().size(), 4u);
    EXPECT_EQ(pedals[1]->GetSteps().size(), 2u);
    // The steps between stay between the line's first and last.
    std::vector<MeasurePos> positions;
    for (const CLongPedalStepChunk* step : pedals[0]->GetSteps())
      positions.push_back(step->GetPosition());
    // The line from 300 to 900 lies wholly in the first bar, which ends at 1000, so positions
    // within the bar can be compared directly.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  }
}

TEST(LegacyVazReader, ArpeggiosOfOneLinkJoinAndGuitarChordsKeepTheirRecord) {
  TLegacyBlockPlan block =
      BlockOf({{LegacyRecord("sbeg", 100)},
               EventWithNote(500),
               {LegacyRecord("arpg", 490, 500, {.kind = 1, .link = 6, .count = 2})},
               EventWithNote(700),
               {LegacyRecord("arpg", 690, 700, {.kind = 0, .link = 8}),
                LegacyRecord("guch", 800, 840), LegacyRecord("send", 2100)}});
  TLegacyScorePlan score = OneBlockScore(299, block);
  // The second staff's arpeggio of link 6 continues the first staff's.
  TLegacyBlockPlan lower = BlockOf(
      {{LegacyRecord("sbeg", 100)},
       EventWithNote(500),
       {LegacyRecord("arpg", 490, 500, {.kind = 1, .link = 6}), LegacyRecord("send", 2100)}});
  // The second staff joins the same system, so its entry and its block are both appended. Link 6
  // on both staves makes one arpeggio over two staves; link 8 has no partner and stays alone.
  TLegacySystemPlan& system = score.parts[0].pages[0].systems[0];
  system.entries.push_back({1, 0, 140});
  system.blocks.push_back(lower);
  auto loaded = Load(nv::test::WriteLegacyVaz(score));
  ASSERT_TRUE(loaded->result.Loaded());
  CSystemManager& manager = Manager(*loaded->score, 0);
  std::vector<CVerticalEventChunk*> upper, below;
  manager.GetStaff(0)->GetMeasure(0)->CollectVerticalEvents(upper);
  manager.GetStaff(1)->GetMeasure(0)->CollectVerticalEvents(below);
  ASSERT_EQ(upper.size(), 2u);
  ASSERT_EQ(below.size(), 1u);
  const CArpeggioChunk* top = upper[0]->GetArpeggio();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetArrow(), 1);
  EXPECT_EQ(top->GetPlayStyle(), 2);
  // The two halves point to each other, one below and one above, so a change to one half has to
  // keep the other's pointer right.
  EXPECT_EQ(top->GetBelow(), below[0]->GetArpeggio());
  ASSERT_NE(below[0]->GetArpeggio(), nullptr);
  EXPECT_EQ(below[0]->GetArpeggio()->GetAbove(), top);
  ASSERT_NE(upper[1]->GetArpeggio(), nullptr);
  EXPECT_EQ(upper[1]->GetArpeggio()->GetArrow(), 0);
  EXPECT_EQ(upper[1]->GetArpeggio()->GetAbove(), nullptr);

  const CGuitarChordChunk* chord = nullptr;
  for (CMeasureChunk* chunk : manager.GetStaff(0)->GetMeasure(0)->GetChunks())
    if (chunk->GetTag() == tags::kGuitarChord) chord = static_cast<CGuitarChordChunk*>(chunk);
  ASSERT_NE(chord, nullptr);
  EXPECT_EQ(std::string(chord->GetChord().quality), "C");
  EXPECT_EQ(std::string(chord->GetChord().suffix1), "maj");
  EXPECT_EQ(chord->GetChord().GetStringCount(), 2);
}

TEST(LegacyVazReader, HeadersBelow285KeepXAsStored) {
  for (uint16_t version : {284, 285}) {
    SCOPED_TRACE(version);
    TLegacyBlockPlan block;
    TLegacyRecordPlan clef = LegacyRecord("clef", 300, 310, {.kind = 0x81});
    clef.x = 90;
    block.records = {LegacyRecord("sbeg", 100), clef, LegacyRecord("send", 2100)};
    auto loaded = Load(nv::test::WriteLegacyVaz(OneBlockScore(version, block)));
    ASSERT_TRUE(loaded->result.Loaded());
    const auto clefs = ClefsOf(*Manager(*loaded->score, 0).GetStaff(0)->GetMeasure(0));
    ASSERT_EQ(clefs.size(), 1u);
    const int32_t x = At300(300) + (version < 285 ? 90 : At300(90));
    // The left edge at 300 is 9144 units. Version 284 adds x as 90 units: 9234 * 32768 / 60960 =
    // 4963. Version 285 reads the 90 as pixels, 2743 units: 11887 * 32768 / 60960 = 6389.
    EXPECT_EQ(clefs[0]->GetPosition(), x * 0x8000 / At300(2000));
  }
}

TEST(LegacyVazReader, PageFormatsAtTheirResolutionAndImagesOnlyForWindowsPaths) {
  TLegacyBlockPlan block;
  block.records = {LegacyRecord("sbeg", 100), LegacyRecord("send", 2100)};
  TLegacyScorePlan plan = OneBlockScore(299, block);
  TLegacyPagePlan second = plan.parts[0].pages[0];
  plan.parts[0].pages[0].resolution = 0;  // read as 300
  second.resolution = 600;
  second.imagePath = "D:\\scans\\two.tif";
  plan.parts[0].pages.push_back(second);
  auto loaded = Load(nv::test::WriteLegacyVaz(plan));
  ASSERT_TRUE(loaded->result.Loaded());
  const CPart& part = *loaded->score->GetParts()[0];
  const auto& pages = part.GetPageFormats().GetRecognizedPages();
  ASSERT_EQ(pages.size(), 2u);
  // A width of 2550 pixels makes 77724 units at 300 dpi and 38862 at 600. A stored resolution of 0
  // must be replaced before the division.
  EXPECT_EQ(pages[0].width, At300(2550));
  EXPECT_EQ(pages[1].width, 2550 * 9144 / 600);
  EXPECT_EQ(part.GetPageFormats().GetLayoutKind(), TPageFormatList::kFromRecognition);
  std::string name;
  int32_t index = 0;
  // The first page keeps the plan's default path and offers no image. The name is looked at only
  // after a call that succeeds.
  EXPECT_FALSE(part.GetPageImageInfo(0, name, index));
  ASSERT_TRUE(part.GetPageImageInfo(1, name, index));
  EXPECT_EQ(name, "D:\\scans\\two.tif");
}

TEST(LegacyVazReader, FilesThatDoNotFitTheirLayoutAreRefused) {
  TLegacyBlockPlan block;
  block.records = {LegacyRecord("sbeg", 100), LegacyRecord("clef", 110),
                   LegacyRecord("send", 2100)};
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas capture nothing. Each one breaks a
    // single part of an otherwise ordinary plan, so the refusal has one cause: the size table
    // holds index 0 alone, and the part has staves 0 and 1.
    void (*damage)(TLegacyScorePlan&);
  };
  const Case cases[] = {
      {"size index outside the table",
       [](TLegacyScorePlan& s) { s.parts[0].pages[0].systems[0].entries[0].size = 1; }},
      {"staff index outside the part",
       [](TLegacyScorePlan& s) { s.parts[0].pages[0].systems[0].entries[0].staff = 2; }},
      {"more size entries than the table holds",
       [](TLegacyScorePlan& s) {
         s.sizes.resize(22, {0, 96});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLegacyScorePlan plan = OneBlockScore(299, block);
    c.damage(plan);
    auto loaded = Load(nv::test::WriteLegacyVaz(plan));
    // A refused file still reports its version and that it is an old one, which tells this case
    // from a load that worked. The score must stay empty: a part built before the fault was found
    // may not be left in it.
    EXPECT_EQ(loaded->result.status, VazLoadStatus::kLegacy);
    EXPECT_EQ(loaded->result.version, 299);
    EXPECT_EQ(loaded->score->GetPartCount(), 0);
  }
}

TEST(LegacyVazReader, TruncatedAndFlippedCopiesNeverCrash) {
  for (uint16_t version : {272, 290, 299}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> file = nv::test::WriteLegacyVaz(SampleScore(version));
    // Every cut loses the end of the last staff block at least: refused.
    for (size_t length = 6; length < file.size(); length += 1 + length / 16) {
      // The step grows with the length: 6, 7, 8 and so on up to 16, then 18 and on in wider
      // strides. The cuts are dense near the start of the file, and the test stays short.
      auto loaded =
          Load(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(length)));
      EXPECT_NE(loaded->result.status, VazLoadStatus::kLoaded) << "cut at " << length;
    }
    for (size_t at = 6; at < file.size(); at += 1 + at / 8) {
      std::vector<uint8_t> flipped = file;
      flipped[at] ^= 0xA5;
      auto loaded = Load(flipped);
      // A flipped byte may still give a file that loads; then the model built from it has to
      // survive a save as well. Refusal is just as good, so the status itself is not asserted.
      if (loaded->result.Loaded()) nv::test::SaveBytes(*loaded->score);
    }
  }
}

}  // namespace
