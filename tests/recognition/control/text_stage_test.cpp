// The text stage's placement of read lines on a page of one system of two
// staves (tops at y 300 and 500, 40 pixels high, x 200 to 2300): lyrics
// under the first staff by verse, with hyphens and extenders; lines too far
// down or under the system's last staff; musical words, dynamics already
// found as symbols or read from a note or a clef, chord names above the
// system (not the words of a musical word) and plain text, metronome marks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/measure.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/guitar_chord_chunk.h"
#include "notation/lyric.h"
#include "notation/simple_measure_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "recognition/control/score_builder_test_support.h"
#include "recognition/shapes/text_recognizer.h"

namespace nv {
namespace {

using recognition::TOcrItem;

class FakeObstacles : public ITextObstacles {
 public:
  bool HitsSymbol(const CRect& rect) const override { return MeetsAny(symbols, rect); }
  bool IsOnStaveSymbol(const CRect& rect) const override { return MeetsAny(staveSymbols, rect); }
  bool IsNearGuitarChord(const CRect&) const override { return false; }
  bool IsOnGuitarFrame(const CRect&) const override { return false; }
  std::vector<CRect> symbols;       // dynamic and pedal marks
  std::vector<CRect> staveSymbols;  // chords' heads and clefs

 private:
  static bool MeetsAny(const std::vector<CRect>& found, const CRect& rect) {
    for (const CRect& s : found)
      if (rect.left <= s.right && s.left <= rect.right && rect.top <= s.bottom &&
          s.top <= rect.bottom)
        return true;
    return false;
  }
};

// Letters 10 wide with 2 pixels between them; words begin at the given x.
void AddWord(CTextRecognizer& text, const std::string& word, int32_t left, int32_t top,
             int32_t height = 20) {
  for (char c : word) {
    TOcrItem item;
    item.left = left;
    item.right = left + 10;
    item.top = c == '-' ? top + height / 2 : top;
    item.bottom = c == '-' ? top + height / 2 + 2 : top + height;
    item.text = std::string(1, c);
    text.Ocr().InsertItem(item);
    left += 12;
  }
}

class TextStage : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // A fresh page: three chords on the first staff at x 500, 700 and 900;
  // the staves one system, or each a system of its own.
  void Reset(bool twoSystems = false) {
    f = std::make_unique<test::BuilderFixture>();
    f->Build({test::Stave(300, 10, !twoSystems), test::Stave(500, 10, false)});
    ASSERT_TRUE(b().SeekStaffByIndex(0, 0));
    for (int32_t x : {500, 700, 900}) {
      ASSERT_NE(b().AddChord(0, x, 4, 0, false, nullptr), nullptr);
      ASSERT_NE(b().AddNote(128, 0, 0, {x - 10, 310, x + 10, 320}), nullptr);
    }
  }
  CScoreBuilder& b() { return *f->builder; }
  CMeasure& Measure(int staff) {
    return *f->Part().GetSystemManager()->GetSystem(0)->GetMeasure(staff);
  }
  std::vector<CVerticalEventChunk*> Events() {
    b().SeekStaffByIndex(0, 0);
    std::vector<CVerticalEventChunk*> events;
    b().GetStaffVerticalEvents(events, 0);
    return events;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (int staff = 0; staff < 2; ++staff)
      for (CMeasureChunk* chunk : Measure(staff).GetChunks())
        if (auto* t = dynamic_cast<CTextChunk*>(chunk))
          texts.push_back(t->GetTextBlock().lines.at(0));
    return texts;
  }
  int Count(ChunkTag tag) {
    int n = 0;
    for (int staff = 0; staff < 2; ++staff)
      for (CMeasureChunk* chunk : Measure(staff).GetChunks()) n += chunk->GetTag() == tag ? 1 : 0;
    return n;
  }
  void Emit(CTextRecognizer& text) {
    text.FinishReading();
    text.EmitTexts(obstacles);
  }

  std::unique_ptr<test::BuilderFixture> f;
  FakeObstacles obstacles;
};

TEST_F(TextStage, LyricsGoUnderTheStaffByVerseWithHyphensAndExtenders) {
  CTextRecognizer text(&b());
  // Verse 1: "la - di da_" (the extender on the last syllable); verse 2
  // 30 pixels lower: "oh" under the first chord only.
  AddWord(text, "la", 490, 360);
  AddWord(text, "-", 600, 360);
  AddWord(text, "di", 690, 360);
  AddWord(text, "da_", 880, 360);
  AddWord(text, "oh", 490, 395);
  Emit(text);
  const std::vector<CVerticalEventChunk*> events = Events();
  ASSERT_EQ(events.size(), 3u);
  struct TSyllable {
    int event, verse;
    const char* text;
    char separator;
  };
  const TSyllable expected[] = {
      {0, 0, "la", '-'},
      {1, 0, "di", ' '},
      {2, 0, "da", '_'},
      {0, 1, "oh", ' '},
  };
  for (const TSyllable& e : expected) {
    const TLyric lyric = events[static_cast<size_t>(e.event)]->GetLyric(e.verse);
    EXPECT_EQ(lyric.text, e.text) << e.event << "/" << e.verse;
    EXPECT_EQ(lyric.separator, e.separator) << e.event << "/" << e.verse;
  }
  EXPECT_TRUE(Texts().empty());
  // The first verse's height is kept on the system's first measure.
  b().SeekStaffByIndex(0, 0);
  const auto position = b().GetCursorStaff(0)->GetVerticalPosition(360);
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(Measure(0).GetParam(CMeasure::kParamPositionWord), *position);
}

TEST_F(TextStage, LinesTooFarDownOrUnderTheLastStaffAreText) {
  struct TLineCase {
    const char* name;
    int32_t top;
    bool outsideSystems;
    std::vector<std::pair<const char*, int32_t>> words;
    bool lyrics;
  };
  const std::vector<std::pair<const char*, int32_t>> verse = {
      {"la", 490}, {"di", 690}, {"da", 890}};
  const TLineCase cases[] = {
      {"three staff heights under the first staff", 340 + 120, false, {{"la", 490}}, true},
      {"further down", 340 + 125, false, {{"la", 490}}, false},
      {"under the system's last staff", 560, false, verse, false},
      {"a verse under the last staff with lyrics outside systems", 560, true, verse, true},
      // Under the last staff a word or two is an expression, and words
      // between the notes are text.
      {"one word under the last staff", 560, true, {{"la", 490}}, false},
      {"words between the notes under the last staff",
       560,
       true,
       {{"sempre", 560}, {"molto", 760}, {"legato", 960}},
       false},
  };
  for (const TLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Chords on the last staff too, under the first staff's.
    ASSERT_TRUE(b().SeekStaffByIndex(0, 1));
    for (int32_t x : {500, 700, 900}) {
      ASSERT_NE(b().AddChord(0, x, 4, 0, false, nullptr), nullptr);
      ASSERT_NE(b().AddNote(128, 0, 0, {x - 10, 510, x + 10, 520}), nullptr);
    }
    CTextRecognizer text(&b());
    text.SetOptions(c.outsideSystems, false);
    for (const auto& [word, left] : c.words) AddWord(text, word, left, c.top);
    Emit(text);
    EXPECT_EQ(Texts().empty(), c.lyrics);
  }
}

TEST_F(TextStage, MusicalWordsChordNamesAndPlainText) {
  CTextRecognizer text(&b());
  text.SetOptions(false, true);
  obstacles.symbols.push_back({1000, 200, 1030, 230});
  // Above the system: a chord name, a word that is none, and "a tempo",
  // whose "a" alone would read as a chord.
  AddWord(text, "C7", 500, 250);
  AddWord(text, "Be", 700, 250);
  AddWord(text, "a", 1100, 250);
  AddWord(text, "tempo", 1140, 250);
  // Between the staves: a dynamic already found as a symbol, a crescendo
  // word; under the system the digit 3 alone, then "3 times".
  AddWord(text, "p", 1000, 210);
  AddWord(text, "cresc.", 1200, 420);
  AddWord(text, "3", 500, 620);
  AddWord(text, "3", 500, 680);
  AddWord(text, "times", 530, 680);
  Emit(text);
  EXPECT_EQ(Count(tags::kGuitarChord), 1);
  const std::vector<std::string> texts = Texts();
  EXPECT_EQ(texts, (std::vector<std::string>{"Be", "3 times"}));
  EXPECT_EQ(Count(tags::kTempoWord), 1);
  EXPECT_EQ(Count(tags::kDynamic), 0);
  EXPECT_EQ(
      Measure(0).GetStaff()->GetSpanners().size() + Measure(1).GetStaff()->GetSpanners().size(),
      1u);
}

// Between the staves a worn note on ledger lines or a clef's top is read
// as an f: it is that symbol's ink, taken and placed as nothing; an f
// beside it is a dynamic.
TEST_F(TextStage, ADynamicReadFromAChordsHeadOrAClefIsNoMark) {
  CTextRecognizer text(&b());
  obstacles.staveSymbols = {{600, 430, 625, 450}, {1400, 440, 1440, 520}};
  AddWord(text, "f", 1000, 395);
  AddWord(text, "f", 610, 425);   // on the head
  AddWord(text, "f", 1420, 455);  // on the clef
  Emit(text);
  EXPECT_EQ(Count(tags::kDynamic), 1);
  EXPECT_TRUE(Texts().empty());
}

// Two systems of one staff: a lyric line under the first staff stands over
// the second one too, but nearer the first; its "all" is a syllable, not an
// A chord. A line nearer the second staff is read for chord names.
TEST_F(TextStage, ALineNearerTheStaffAboveIsNoChordLineOfTheStaffBelow) {
  Reset(true);
  CTextRecognizer text(&b());
  text.SetOptions(true, true);
  AddWord(text, "all", 490, 360);
  AddWord(text, "the", 690, 360);
  AddWord(text, "way", 890, 360);
  AddWord(text, "Am", 690, 460);
  Emit(text);
  int chords = 0;
  for (CSystem* bar : f->Part().GetSystemManager()->GetSystems())
    for (CMeasureChunk* chunk : bar->GetMeasure(0)->GetChunks())
      chords += chunk->GetTag() == tags::kGuitarChord ? 1 : 0;
  EXPECT_EQ(chords, 1);
  const std::vector<CVerticalEventChunk*> events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]->GetLyric(0).text, "all");
}

// Over the system: "<note> = 120" is a metronome mark (the note glyph
// reads as a J, or a J and a dot for a dotted beat); a J on a note's head
// over the staff is that note; a title's lone C is a word, a line of chord
// names is chords.
TEST_F(TextStage, MetronomeMarksNotesOverTheStaffAndChordLines) {
  struct TWord {
    const char* text;
    int32_t left, top;
  };
  struct TLineCase {
    const char* name;
    std::vector<TWord> words;
    int32_t beats, dots, chords;
    std::vector<std::string> texts;
  };
  const TLineCase cases[] = {
      {"metronome mark", {{"J", 480, 240}, {"=", 510, 240}, {"120", 540, 240}}, 120, 0, 0, {}},
      {"dotted beat", {{"J.", 480, 240}, {"=", 520, 240}, {"60", 550, 240}}, 60, 1, 0, {}},
      {"no beats a metronome gives",
       {{"J", 480, 240}, {"=", 510, 240}, {"5", 540, 240}},
       0,
       0,
       0,
       {"J = 5"}},
      {"a J on a head over the staff", {{"J", 605, 245}}, 0, 0, 0, {}},
      {"a title",
       {{"Sonatina", 700, 240}, {"in", 820, 240}, {"C", 860, 240}},
       0,
       0,
       0,
       {"Sonatina in C"}},
      {"chord names", {{"C", 500, 240}, {"G7", 700, 240}, {"Am", 900, 240}}, 0, 0, 3, {}},
  };
  for (const TLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    obstacles.staveSymbols = {{600, 250, 625, 262}};
    CTextRecognizer text(&b());
    text.SetOptions(true, true);
    for (const TWord& word : c.words) AddWord(text, word.text, word.left, word.top);
    Emit(text);
    int marks = 0;
    for (CMeasureChunk* chunk : Measure(0).GetChunks())
      if (const auto* mark = dynamic_cast<const CTempoMarkChunk*>(chunk)) {
        ++marks;
        EXPECT_EQ(mark->GetTempo().beatsPerMinute, c.beats);
        EXPECT_EQ(mark->GetTempo().dots, c.dots);
        EXPECT_EQ(mark->GetTempo().noteValue, 4);
      }
    EXPECT_EQ(marks, c.beats > 0 ? 1 : 0);
    EXPECT_EQ(Count(tags::kGuitarChord), c.chords);
    EXPECT_EQ(Texts(), c.texts);
  }
}

TEST(TextRegions, OneMoreRegionThanStaves) {
  CTextRecognizer text(nullptr);
  auto table = std::make_unique<TStaveTable>();
  table->count = 1;
  table->records[0] = test::Stave(300, 10, false);
  table->records[0].samples[2].y[0] = 306;  // the stave drops to the right
  text.ComputeRegions(*table, 2480, 3508);
  ASSERT_EQ(text.Regions().size(), 2u);
  EXPECT_EQ(text.Regions()[0], CRect(0, 0, 2480, 306));
  EXPECT_EQ(text.Regions()[1], CRect(0, 340, 2480, 3508));

  table->count = 3;
  table->records[1] = test::Stave(600, 10, false);
  table->records[2] = test::Stave(900, 10, false);
  table->records[2].samples[0].x = 150;
  text.ComputeRegions(*table, 2480, 3508);
  ASSERT_EQ(text.Regions().size(), 4u);
  EXPECT_EQ(text.Regions()[1], CRect(200, 340, 2300, 600));
  EXPECT_EQ(text.Regions()[2], CRect(150, 640, 2300, 900));
  EXPECT_EQ(text.Regions()[3], CRect(0, 940, 2480, 3508));
}

}  // namespace
}  // namespace nv
