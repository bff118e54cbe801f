// The karaoke lines: syllables from lyric positions, verses by pass,
// alignment of equal ticks, time to x, and the ball.
#include "midi/viewmodels/karaoke_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/model/midi_measure.h"
#include "midi/model/midi_test_document.h"
#include "midi/model/midi_text_events.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

// Every character is 10 pixels wide and 20 high.
void FixedExtent(const std::string& text, int& width, int& height) {
  // Widths that depend on the length alone let the expected x values be added up by hand, whatever
  // fonts the machine has.
  width = 10 * static_cast<int>(text.size());
  height = 20;
}

// The index in the returned position is the verse number; the verses share one start and duration.
// The list is taken by value so that its lyrics can be moved out.
TMidiLyricPosition Position(int32_t start, int32_t duration, std::vector<TLyric> verses) {
  TMidiLyricPosition position;
  for (TLyric& lyric : verses) position.push_back({start, duration, std::move(lyric)});
  return position;
}

std::vector<std::string> Texts(const TKaraokeLine& line) {
  std::vector<std::string> texts;
  for (const TKaraokeSyllable& s : line.syllables) texts.push_back(s.display);
  return texts;
}

// Sets times and x values by hand, so that alignment and time mapping can be tested without the
// line builder. The display text stays empty.
TKaraokeSyllable Syllable(int32_t start, int32_t duration, int32_t xStart, int32_t xEnd) {
  TKaraokeSyllable s;
  s.start = start;
  s.duration = duration;
  s.xStart = xStart;
  s.xEnd = xEnd;
  return s;
}

}  // namespace

TEST(KaraokeText, DisplayTextOfASyllable) {
  struct Case {
    const char* text;
    char separator;
    bool dashes;
    const char* shown;
  };
  // A lone underscore shows nothing, whatever its separator. A dash appears only when dashes are
  // asked for, a blank is appended, and an underscore as separator is left out.
  for (const Case& c : {Case{"_", ' ', false, ""}, Case{"_", '_', true, ""},
                        Case{"Hal", '-', false, "Hal"}, Case{"Hal", '-', true, "Hal-"},
                        Case{"lo", '_', true, "lo"}, Case{"lo", ' ', true, "lo "}}) {
    EXPECT_EQ(KaraokeDisplayText(TLyric(c.text, c.separator, 0), c.dashes), c.shown)
        << c.text << c.separator << c.dashes;
  }
}

TEST(KaraokeLine, WordsJoinSyllablesAndEmptyBarsTakeTheirWidth) {
  TKaraokeLine line;
  CKaraokeLineBuilder builder(line, false, FixedExtent);
  // After the positions come the pass, the bar's start tick and its length. Positions count from
  // the bar's own start, so the builder adds the start tick: the "lu" bar begins at 768.
  builder.AddBar(
      {Position(0, 96, {TLyric("Hal", '-', 0)}), Position(96, 96, {TLyric("le", ' ', 0)}),
       Position(192, 96, {TLyric("_", ' ', 0)})},
      0, 0, 384);
  builder.AddBar({}, 0, 384, 384);
  builder.AddBar({Position(0, 96, {TLyric("lu", ' ', 0)})}, 0, 768, 384);

  // The underscore syllable takes one blank in the line, 10 pixels wide, and the bar without
  // lyrics adds one syllable with empty text that spans the whole bar.
  EXPECT_EQ(Texts(line), (std::vector<std::string>{"Hal", "le ", " ", "", "lu "}));
  ASSERT_EQ(line.syllables.size(), 5u);
  EXPECT_EQ(line.syllables[1].xStart, 30) << "no gap inside a word";
  EXPECT_EQ(line.syllables[3].start, 384);
  EXPECT_EQ(line.syllables[3].duration, 384);
  EXPECT_EQ(line.syllables[3].xEnd - line.syllables[3].xStart, kKaraokeEmptyBarWidth);
  EXPECT_EQ(line.syllables[4].start, 768);
  EXPECT_EQ(line.totalWidth, 30 + 30 + 10 + 100 + 30);
  EXPECT_EQ(line.lineHeight, 20);
}

TEST(KaraokeLine, EachPassSingsItsVerse) {
  const std::vector<TMidiLyricPosition> bar{
      Position(0, 96, {TLyric("one", ' ', 0), TLyric("two", ' ', 0)}),
      Position(96, 96, {TLyric("a", ' ', 0), TLyric("b", ' ', 0)})};
  // A bar whose first position has one verse keeps the rest on verse 0.
  const std::vector<TMidiLyricPosition> uneven{
      Position(0, 96, {TLyric("all", ' ', 0)}),
      Position(96, 96, {TLyric("x", ' ', 0), TLyric("y", ' ', 0)})};
  TKaraokeLine line;
  CKaraokeLineBuilder builder(line, false, FixedExtent);
  builder.AddBar(bar, 0, 0, 384);
  builder.AddBar(bar, 1, 384, 384);
  // A pass beyond the verses sings the last one: pass 5 over two verses gives verse 1, "two" and
  // "b".
  builder.AddBar(bar, 5, 768, 384);
  // The number of verses is taken from the bar's first position. It has one here, so pass 1 falls
  // back to verse 0 and the second position gives "x", although it also has "y".
  builder.AddBar(uneven, 1, 1152, 384);
  EXPECT_EQ(Texts(line),
            (std::vector<std::string>{"one ", "a ", "two ", "b ", "two ", "b ", "all ", "x "}));
  EXPECT_EQ(line.syllables[2].start, 384);
}

TEST(KaraokeAlign, EqualTicksShareTheirXAndNothingMovesLeft) {
  std::vector<TKaraokeLine> lines(2);
  // Line 0: a long word at 0, then a syllable at 96. Line 1: short ones at
  // 0, 96 and 192.
  lines[0].syllables = {Syllable(0, 96, 0, 80), Syllable(96, 96, 80, 100)};
  lines[1].syllables = {Syllable(0, 96, 0, 20), Syllable(96, 96, 20, 40),
                        Syllable(192, 96, 40, 60)};
  AlignKaraokeLines(lines);
  EXPECT_EQ(lines[1].syllables[1].xStart, lines[0].syllables[1].xStart);
  EXPECT_EQ(lines[1].syllables[1].xStart, 80);
  EXPECT_EQ(lines[1].syllables[0].xEnd, 80) << "stretched to the next tick's place";
  EXPECT_GE(lines[1].syllables[2].xStart, lines[0].syllables[1].xEnd);
  for (const TKaraokeLine& line : lines) {
    for (size_t i = 1; i < line.syllables.size(); ++i)
      EXPECT_GE(line.syllables[i].xStart, line.syllables[i - 1].xStart);
  }
}

TEST(KaraokeTimeToX, InterpolatesBetweenStarts) {
  TKaraokeLine line;
  line.syllables = {Syllable(100, 50, 10, 40), Syllable(200, 100, 60, 90)};
  struct Case {
    int32_t tick;
    int32_t x;
    int32_t index;
  };
  // Between two starts x runs from start to start, ignoring the first syllable's own xEnd: tick
  // 150 gives 10 + 50 * 50 / 100 = 35, and 199 gives 59.5, cut to 59. The last syllable runs to
  // its own end. Index -1 means before the first syllable, and 2, one past the last, means after
  // the end.
  for (const Case& c : {Case{40, -50, -1}, Case{100, 10, 0}, Case{150, 35, 0}, Case{199, 59, 0},
                        Case{200, 60, 1}, Case{250, 75, 1}, Case{300, 90, 2}, Case{400, 120, 2}}) {
    // Passing true stores the index found in the line, where the next search starts.
    EXPECT_EQ(KaraokeTimeToX(line, c.tick, true), c.x) << c.tick;
    EXPECT_EQ(line.currentIndex, c.index) << c.tick;
  }
  // Searching back from the remembered index, and without remembering.
  EXPECT_EQ(KaraokeTimeToX(line, 120, false), 20);
  // The call with false found its place in syllable 0 but left the stored index alone.
  EXPECT_EQ(line.currentIndex, 2);
  TKaraokeLine point;
  // With a duration of 0 there is nothing to divide by, so the syllable's xStart is the answer.
  point.syllables = {Syllable(0, 0, 5, 25)};
  EXPECT_EQ(KaraokeTimeToX(point, 10, false), 5) << "a zero-length segment";
  TKaraokeLine empty;
  EXPECT_EQ(KaraokeTimeToX(empty, 10, true), 0);
}

TEST(KaraokeBall, BouncesOncePerPeriodAndSurvivesASmallDivision) {
  // First line at 232: the ball rests at 200 and flies up to 0.
  EXPECT_EQ(KaraokeBallTop(232, 0, 96, 1), 200);
  // The ball is highest after one period and back at rest after two, so at 96 ticks a period a
  // full bounce takes 192.
  EXPECT_EQ(KaraokeBallTop(232, 96, 96, 1), 0);
  EXPECT_EQ(KaraokeBallTop(232, 192, 96, 1), 200);
  EXPECT_EQ(KaraokeBallTop(232, 48, 96, 2), 0) << "eighths bounce twice as often";
  EXPECT_EQ(KaraokeBallTop(232, 48, 96, 1), 200 - 141) << "sin 45 degrees, truncated";
  // 2 / 4 is 0 in whole numbers; the period is held at 1 so that it can serve as a divisor. The
  // ball then peaks at tick 1 and rests at tick 2.
  EXPECT_EQ(KaraokeBallPeriod(2, 4), 1) << "a division below the frequency";
  EXPECT_EQ(KaraokeBallTop(232, 1, 2, 4), 0);
  EXPECT_EQ(KaraokeBallTop(232, 2, 2, 4), 200);
}

TEST(KaraokeBall, PagesKeepTheBallOnScreen) {
  // Width 1000, margin 100: a page is 900 pixels.
  EXPECT_EQ(PageKaraokeOffset(500, 0, 1000, 100), 0);
  EXPECT_EQ(PageKaraokeOffset(950, 0, 1000, 100), 900);
  // The offset can advance by several pages at once: three pages make 2700 and leave the ball 150
  // pixels from the left.
  EXPECT_EQ(PageKaraokeOffset(2850, 0, 1000, 100), 2700);
  EXPECT_EQ(PageKaraokeOffset(50, 900, 1000, 100), -100) << "back, not before -margin";
  EXPECT_EQ(PageKaraokeOffset(950, 900, 1000, 100), 900);
  // The margin is wider than the window, so a page would be 50 - 100 = -50 pixels and stepping by
  // it could never catch up with the ball.
  EXPECT_EQ(PageKaraokeOffset(10, 0, 50, 100), 0) << "no page in a tiny window";
}

TEST(KaraokeColours, FadeTowardsTheLeftEdge) {
  const COLORREF white = RGB(255, 255, 255);
  const COLORREF ink = RGB(64, 0, 128);
  EXPECT_EQ(KaraokeFadeColour(white, ink, 0, 300), white);
  EXPECT_EQ(KaraokeFadeColour(white, ink, 300, 300), ink);
  // Halfway, red is (255 + 64) / 2 = 159.5 and comes out as 160; the other two components also end
  // on the higher value.
  EXPECT_EQ(KaraokeFadeColour(white, ink, 150, 300), RGB(160, 128, 192));
  // A fade width of 0 cannot be divided by, so the first colour is returned.
  EXPECT_EQ(KaraokeFadeColour(white, ink, 150, 0), white);
  EXPECT_EQ(KaraokeTextSizeOf(0), 20);
  EXPECT_EQ(KaraokeTextSizeOf(4), 60);
  EXPECT_EQ(KaraokeBallFrequencyOf(2), 4);
}

TEST(KaraokeModel, LyricEventsRepeatedBarsAndEmptyBars) {
  nv::test::CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(4);
  CMidiTrack* track = doc.AddTrack(part, "Voice");
  COperationManager& manager = doc.manager();
  manager.Begin(0);
  const int32_t division = doc.midi().GetDivision();
  // The last character of the inserted text is used up as the separator: the blank of "lo " stays
  // a blank, while the "l" of "Hal" turns into a dash and leaves "Ha".
  ASSERT_TRUE(InsertLyric(manager, track->GetMeasure(0), 0, "Hal"));
  ASSERT_TRUE(InsertLyric(manager, track->GetMeasure(0), division, "lo "));
  ASSERT_TRUE(InsertLyric(manager, track->GetMeasure(2), division, "la "));
  manager.End();
  // Bar 1 got no lyrics of its own; the flag makes the line builder take those of bar 0 for it.
  track->GetMeasure(1)->SetRepeatLastFlag(true);

  std::vector<TMidiLyricPosition> positions;
  track->GetMeasure(0)->GetLyricPositions(positions);
  ASSERT_EQ(positions.size(), 2u);
  EXPECT_EQ(positions[0][0].lyric.text, "Ha");
  EXPECT_EQ(positions[0][0].lyric.separator, '-');
  EXPECT_EQ(positions[1][0].start, division);

  TKaraokeLine line;
  BuildKaraokeLine(line, *track, false, FixedExtent);
  EXPECT_EQ(line.track, track);
  // Bar 2 repeats bar 1's words at its own time; bar 4 has none.
  EXPECT_EQ(Texts(line), (std::vector<std::string>{"Ha", "lo ", "Ha", "lo ", "la ", ""}));
  const int32_t bar = track->GetMeasure(0)->GetLength();
  EXPECT_EQ(line.syllables[2].start, bar);
  EXPECT_EQ(line.syllables[3].start, bar + division);
  // The bar's only lyric is one division in, and nothing is added for the time before it.
  EXPECT_EQ(line.syllables[4].start, 2 * bar + division);
  EXPECT_EQ(line.syllables[5].start, 3 * bar);
}

namespace {
class KaraokeScoreTest : public nv::test::ScoreTest {
 public:
  KaraokeScoreTest() { midi.AttachDocument(&doc); }
  // Runs before the members and the base fixture are destroyed, so the parts are released while
  // the score and the document still exist.
  ~KaraokeScoreTest() override { midi.RemoveAllParts(); }
  // Takes the first measure of the system numbered bar, so the index counts systems.
  CMeasure* M(int bar) {
    return score().GetParts()[0]->GetSystemManager()->GetSystem(bar)->GetMeasure(0);
  }

  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
  CMidi midi;
};
}  // namespace

TEST_F(KaraokeScoreTest, ScoreLyricsGiveEveryVerse) {
  nv::test::AddPart(score(), 1, 1);
  CStemChunk* a = nv::test::AddChord(direct, *M(0), 0, 0, 4, {{2}});
  CStemChunk* b = nv::test::AddChord(direct, *M(0), 0x2000, 0, 4, {{3}});
  CStemChunk* c = nv::test::AddChord(direct, *M(0), 0x4000, 0, 2, {{4}});
  // Timing is computed after the chords are in and before the score is handed to the MIDI side,
  // whose starts and durations are checked below.
  M(0)->ComputeTiming(false);
  a->GetVe()->SetLyrics({TLyric("Hal", '-', 0), TLyric("Sing", ' ', 0)});
  c->GetVe()->SetLyric(TLyric("lo", ' ', 0), 0);
  (void)b;  // no lyric: no position
  midi.SetScore(&score());

  // The MIDI partner is fetched after SetScore and cast to the MIDI measure type, because the
  // lyric positions are asked of that type.
  auto* twin = dynamic_cast<CMidiMeasure*>(M(0)->GetMidiPartner());
  ASSERT_TRUE(twin);
  std::vector<TMidiLyricPosition> positions;
  twin->GetLyricPositions(positions);
  ASSERT_EQ(positions.size(), 2u);
  ASSERT_EQ(positions[0].size(), 2u);
  EXPECT_EQ(positions[0][1].lyric.text, "Sing");
  const int32_t quarter = midi.GetDivision();
  EXPECT_EQ(positions[0][0].start, 0);
  EXPECT_EQ(positions[0][0].duration, quarter);
  // The second position is the chord at 0x4000: the quarter without a lyric gives no entry, yet
  // its time still counts.
  EXPECT_EQ(positions[1][0].start, 2 * quarter);
  EXPECT_EQ(positions[1][0].duration, 2 * quarter) << "a half note, cut at the bar's end";
}
