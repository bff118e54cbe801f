// MIDI to score: notes split at beat boundaries into notatable values and
// tied, rests, whole-bar rests, voices for chords and unisons, clefs by the
// mean key, the drum channel, lyrics, ties over bar lines, tempo, and the
// grid coupling of the conversion's choice.
#include "midi/conversion/midi_to_score.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "midi/conversion/midi_conversion_choice.h"
#include "midi/conversion/midi_measure_writer.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_test_document.h"
#include "midi/model/midi_text_events.h"
#include "model/measure.h"
#include "model/part.h"
#include "model/score.h"
#include "model/staff.h"
#include "model/system.h"
#include "model/system_manager.h"
#include "notation/clef_chunk.h"
#include "notation/lyric.h"
#include "notation/note_chunk.h"
#include "notation/rest_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/tuplet_chunk_data.h"
#include "notation/vertical_event_chunk.h"
#include "platform/progress.h"

using nv::test::CMidiTestDocument;

namespace {

// Division 120: a unit (1/512 whole note) is 120/128 ticks.
constexpr int32_t Ticks(int32_t units) {
  // The ratio is 15/16, so the division is exact for multiples of 16 units. The cases below use
  // multiples of 32: 32 units are 30 ticks and 160 are 150.
  return units * 120 / 128;
}

// The events of a measure as "units:slot code.dots[keys]~" (rests "r"),
// "~" after a head tied onward.
std::string Describe(const CMeasure& measure) {
  std::ostringstream out;
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  for (const CVerticalEventChunk* ve : events) {
    for (int slot = 0; slot < 4; ++slot) {
      const CDurationChunk* chunk = ve->GetVoiceChunk(slot);
      if (!chunk) continue;
      if (out.tellp() > 0) out << ' ';
      // Turns score time into units of 128 to the quarter, so the third beat of a 4/4 bar reads
      // 256.
      out << ve->GetTime() * 128 / kQuarterTime << ':' << slot << ' ';
      if (const auto* stem = dynamic_cast<const CStemChunk*>(chunk)) {
        // The code counts halvings from 2 for a whole note: 3 is a half, 4 a quarter, 5 an eighth,
        // 6 a sixteenth. "5.1" is thus a dotted eighth, 96 units.
        out << stem->GetDurationCode() << '.' << stem->GetDots() << '[';
        bool tied = false;
        for (size_t i = 0; i < stem->GetNotes().size(); ++i) {
          out << (i ? "," : "") << stem->GetNotes()[i]->GetSoundingKey();
          // One tied head is enough to mark the whole chord.
          tied |= stem->GetNotes()[i]->GetTieOut() != nullptr;
        }
        out << ']' << (tied ? "~" : "");
      } else {
        // A duration chunk that isn't a stem is written as a rest.
        out << 'r' << chunk->GetDurationCode() << '.' << chunk->GetDots();
      }
    }
  }
  return out.str();
}

class MidiToScore : public testing::Test {
 protected:
  // Declared before the score, so it is destroyed after it: the score is given a pointer to this
  // document.
  CMidiTestDocument doc;
  std::unique_ptr<CScore> score = std::make_unique<CScore>();

  MidiToScore() { score->SetDocument(&doc); }
  ~MidiToScore() override { doc.midi().RemoveAllParts(); }

  // Passes on the result of Run, which is false when the conversion was cancelled.
  bool Convert(TMidiToScoreSettings settings = {}) {
    CMidiToScoreConverter converter(doc.midi(), settings);
    CNullProgress progress;
    return converter.Run(*score, progress);
  }
  // Bars and staves count from 0, and nothing is checked, so a test may ask only for bars that its
  // conversion has made.
  CMeasure& Measure(int bar, int staff = 0) {
    return *score->GetParts()[0]->GetSystemManager()->GetStaff(staff)->GetMeasure(bar);
  }
};

TEST_F(MidiToScore, NotesAndRestsSplitIntoNotatableValues) {
  struct Case {
    const char* what;
    int numerator, denominator;
    std::vector<std::array<int32_t, 2>> notes;  // start, length in units
    std::string expected;
  };
  // In the first case the note covers 32..192. It is cut at the beat at 128 into 96 and 64 units,
  // a dotted eighth and an eighth. The second, 32..160, crosses the same beat but is exactly one
  // quarter and stays whole. 320 units are 256 + 64, and 640 are 512 + 128. In 6/8 the rest from
  // 64 ends at 256 and a quarter rest fills the bar to 384.
  const Case cases[] = {
      {"across the beat: dotted eighth tied to eighth",
       4,
       4,
       {{32, 160}},
       "0:0 r6.0 32:0 5.1[60]~ 128:0 5.0[60] 192:0 r5.0 256:0 r3.0"},
      {"a quarter off the beat stays one",
       4,
       4,
       {{32, 128}},
       "0:0 r6.0 32:0 4.0[60] 160:0 r5.1 256:0 r3.0"},
      {"five eighths: half tied to eighth",
       4,
       4,
       {{0, 320}},
       "0:0 3.0[60]~ 256:0 5.0[60] 320:0 r4.1"},
      {"6/8: rest after an eighth", 6, 8, {{0, 64}}, "0:0 5.0[60] 64:0 r4.1 256:0 r4.0"},
      {"an empty bar: one whole rest", 4, 4, {}, "0:0 r2.0"},
      // Whole beats that no one value spans: halving the grid never finds
      // one, so the longest value that fits goes first.
      {"five beats in 5/4: whole tied to quarter", 5, 4, {{0, 640}}, "0:0 2.0[60]~ 512:0 4.0[60]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a document of its own because the time signature is set when the part is
    // added.
    CMidiTestDocument local;
    auto localScore = std::make_unique<CScore>();
    localScore->SetDocument(&local);
    CMidiPart* part = local.AddPart(1, c.numerator, c.denominator);
    CMidiTrack* track = local.AddTrack(part);
    for (const auto& [start, length] : c.notes) local.AddNote(track, Ticks(start), Ticks(length));
    CMidiToScoreConverter converter(local.midi());
    CNullProgress progress;
    ASSERT_TRUE(converter.Run(*localScore, progress));
    EXPECT_EQ(Describe(*localScore->GetParts()[0]->GetSystemManager()->GetStaff(0)->GetMeasure(0)),
              c.expected);
    local.midi().RemoveAllParts();
  }
}

// Voice 0 as "time:length" in thirds of units (a quarter is 384), as the
// score times them; "r" for rests, "t" after a chunk under a 3:2 tuplet.
std::string DescribeTimes(const CMeasure& measure) {
  std::ostringstream out;
  std::vector<CVerticalEventChunk*> events;
  measure.CollectVerticalEvents(events);
  for (const CVerticalEventChunk* ve : events) {
    const CDurationChunk* chunk = ve->GetVoiceChunk(0);
    if (!chunk) continue;
    if (out.tellp() > 0) out << ' ';
    // With 384 to the quarter an eighth triplet is a whole number, 128. The product is formed in
    // 64 bits so that it can't overflow the range of a 32-bit time.
    out << int64_t{ve->GetTime()} * 384 / kQuarterTime << ':'
        << (dynamic_cast<const CStemChunk*>(chunk) ? "" : "r")
        << int64_t{chunk->GetLength(true)} * 384 / kQuarterTime;
    // Adds one mark for each tuplet around the chunk, so a nested one would show as a second
    // letter. A ratio other than 3:2 gives "?" and fails the comparison.
    for (const CTupletChunkData* tuplet : chunk->GetTuplets())
      out << (tuplet->GetCount() == 3 && tuplet->GetInTheTimeOf() == 2 ? "t" : "?");
  }
  return out.str();
}

TEST(MidiToScoreTuplets, TripletsAreWrittenUnderTuplets) {
  struct Case {
    const char* what;
    std::vector<std::array<int32_t, 2>> notes;  // start, length in ticks at 120 a quarter
    std::string expected;
  };
  // One tick is 3.2 of the printed steps, so 20, 40, 60 and 80 ticks read 64, 128, 192 and 256. In
  // the last case the held note covers 80..200 ticks, which is 256..640. It fills the first group
  // with 128 and goes on for 256 in a group of quarter triplets from 384 to 1152, whose other 512
  // are a rest. A plain quarter rest then ends the bar.
  const Case cases[] = {
      {"eighth triplets on the second beat",
       {{120, 40}, {160, 40}, {200, 40}},
       "0:r384 384:128t 512:128t 640:128t 768:r768"},
      {"quarter triplets over the second half",
       {{240, 80}, {320, 80}, {400, 80}},
       "0:r768 768:256t 1024:256t 1280:256t"},
      {"a rest inside the group",
       {{120, 40}, {200, 40}},
       "0:r384 384:128t 512:r128t 640:128t 768:r768"},
      {"a quarter and an eighth of a group", {{0, 80}, {80, 40}}, "0:256t 256:128t 384:r1152"},
      {"sixteenth triplets before an eighth",
       {{0, 20}, {20, 20}, {40, 20}, {60, 60}},
       "0:64t 64:64t 128:64t 192:192 384:r1152"},
      // The widest group that holds the held note's end: quarter triplets.
      {"a note held from a group into the next beat",
       {{0, 40}, {40, 40}, {80, 120}},
       "0:128t 128:128t 256:128t 384:256t 640:r512t 1152:r384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMidiTestDocument local;
    auto localScore = std::make_unique<CScore>();
    localScore->SetDocument(&local);
    CMidiTrack* track = local.AddTrack(local.AddPart(1));
    for (const auto& [start, length] : c.notes) local.AddNote(track, start, length);
    CMidiToScoreConverter converter(local.midi());
    CNullProgress progress;
    ASSERT_TRUE(converter.Run(*localScore, progress));
    EXPECT_EQ(
        DescribeTimes(*localScore->GetParts()[0]->GetSystemManager()->GetStaff(0)->GetMeasure(0)),
        c.expected);
    local.midi().RemoveAllParts();
  }
}

TEST_F(MidiToScore, VoicesForUnisonsAndSpreadChords) {
  CMidiPart* part = doc.AddPart(3);
  CMidiTrack* track = doc.AddTrack(part);
  // Bar 1: the same key twice over one span: two voices.
  doc.AddNote(track, 0, 480, 67);
  doc.AddNote(track, 0, 480, 67);
  // Bar 2: voices 1 and 2 busy at other times, silent during a chord on
  // the third beat: the chord spreads over 0, 1 and 2.
  doc.AddNote(track, 480, 240, 72);
  doc.AddNote(track, 480, 120, 64);
  doc.AddNote(track, 480, 60, 60);
  doc.AddNote(track, 720, 240, 76);
  doc.AddNote(track, 720, 240, 79);
  doc.AddNote(track, 720, 240, 83);
  // Bar 3: only voice 0 in use: the chord stays in it.
  doc.AddNote(track, 960, 240, 60);
  doc.AddNote(track, 960, 240, 64);
  doc.AddNote(track, 960, 240, 67);
  ASSERT_TRUE(Convert());
  // Two equal keys can't share one stem here, so the second whole note goes to voice 1 at the same
  // time.
  EXPECT_EQ(Describe(Measure(0)), "0:0 2.0[67] 0:1 2.0[67]");
  // Only the chord on the third beat is looked for, at 720 - 480 = 240 ticks or 256 units. How the
  // first half of the bar is laid out is left open. The keys go up with the voice number: 76 in 0,
  // 79 in 1, 83 in 2.
  const std::string bar2 = Describe(Measure(1));
  EXPECT_NE(bar2.find("256:0 3.0[76]"), std::string::npos) << bar2;
  EXPECT_NE(bar2.find("256:1 3.0[79]"), std::string::npos) << bar2;
  EXPECT_NE(bar2.find("256:2 3.0[83]"), std::string::npos) << bar2;
  // The voices used in the bar before have no effect on this one: the three keys share one stem,
  // and only voice 0 gets a rest.
  EXPECT_EQ(Describe(Measure(2)), "0:0 3.0[60,64,67] 256:0 r3.0");
}

TEST_F(MidiToScore, ClefByMeanKeyAndDrumChannel) {
  struct Case {
    int32_t low, high;  // two notes' keys
    int channel;
    int32_t clef;
  };
  // The two means lie on either side of the limit: 59 still gives a bass clef, 60 a treble clef.
  // Channel 9, counted from 0, is the drum channel of General MIDI.
  const Case cases[] = {
      {58, 60, 0, CClefChunk::kBass},    // mean 59
      {59, 61, 0, CClefChunk::kTreble},  // mean 60
      {36, 38, 9, CClefChunk::kBass},
  };
  for (const Case& c : cases) {
    CMidiTestDocument local;
    auto localScore = std::make_unique<CScore>();
    localScore->SetDocument(&local);
    CMidiTrack* track = local.AddTrack(local.AddPart(1));
    CMidiInstrument* instrument = local.Instrument(c.channel);
    local.AddNote(track, 0, 240, c.low, instrument);
    local.AddNote(track, 240, 240, c.high, instrument);
    CMidiToScoreConverter converter(local.midi());
    CNullProgress progress;
    ASSERT_TRUE(converter.Run(*localScore, progress));
    CStaff* staff = localScore->GetParts()[0]->GetSystemManager()->GetStaff(0);
    EXPECT_EQ(staff->GetMeasure(0)->GetStartClef()->GetKind(), c.clef) << c.low << "/" << c.high;
    // All four voices of the staff must carry the drum channel and be locked to it, not just the
    // one that holds the notes. For other input they stay on channel 0 and unlocked.
    for (int voice = 0; voice < 4; ++voice) {
      EXPECT_EQ(staff->GetVoiceRecord(voice).channel, c.channel == 9 ? 9 : 0);
      EXPECT_EQ(staff->GetVoiceRecord(voice).locked, c.channel == 9 ? 1 : 0);
    }
    local.midi().RemoveAllParts();
  }
}

TEST_F(MidiToScore, NotesHeldOverBarLinesAreTied) {
  CMidiTrack* track = doc.AddTrack(doc.AddPart(2));
  // Runs from 360 to 600 and so has 120 ticks on each side of the bar line at 480, a quarter in
  // each bar.
  doc.AddNote(track, 360, 240, 62);
  ASSERT_TRUE(Convert());
  // The tie shows on the first head because it leads onward into the next bar; the second head has
  // none going out.
  EXPECT_EQ(Describe(Measure(0)), "0:0 r3.0 256:0 r4.0 384:0 4.0[62]~");
  EXPECT_EQ(Describe(Measure(1)), "0:0 4.0[62] 128:0 r3.1");
}

TEST_F(MidiToScore, LyricsBecomeSyllables) {
  CMidiTrack* track = doc.AddTrack(doc.AddPart(1));
  for (int i = 0; i < 4; ++i) doc.AddNote(track, i * 120, 120, 60 + i);
  // The four texts stand for the kinds of syllable: one that goes on, one that ends a word with a
  // space, one that is held, and an empty one that continues the held syllable.
  const char* texts[] = {"Hel", "lo ", "world", ""};
  for (int i = 0; i < 4; ++i)
    track->GetMeasure(0)->AddEvent([&] {
      auto* lyric = new CMidiLyricText(doc.midi().NextObjectId());
      lyric->SetString(texts[i]);
      // Each text gets the start time of the note it belongs to, which is how it can end up at
      // that note's event.
      lyric->SetTimes(i * 120, i * 120);
      return lyric;
    }());
  ASSERT_TRUE(Convert());
  std::vector<CVerticalEventChunk*> events;
  Measure(0).CollectVerticalEvents(events);
  // Stops the test here if the count is off, because the loop below indexes four events.
  ASSERT_EQ(events.size(), 4u);
  // "lo " keeps its space in the text and has a blank separator. "Hel" and "world" both lack the
  // space, but "world" is followed by an empty text and so gets '_' instead of '-'. The empty text
  // itself turns into "_".
  const std::pair<std::string, char> expected[] = {
      {"Hel", '-'}, {"lo ", ' '}, {"world", '_'}, {"_", ' '}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i]->GetLyric(0).text, expected[i].first) << i;
    EXPECT_EQ(events[i]->GetLyric(0).separator, expected[i].second) << i;
  }
}

TEST_F(MidiToScore, BarsTimeSignatureAndTempo) {
  CMidiPart* part = doc.AddPart(2, 3, 4);
  doc.AddTrack(part);
  auto* tempo = new CMidiTempo(doc.midi().NextObjectId());
  tempo->SetBpm(90);
  // The tempo is put into the first measure of the first track, and is expected back as the
  // default tempo of the whole score.
  part->GetTrack(0)->GetMeasure(0)->AddEvent(tempo);
  ASSERT_TRUE(Convert());
  CSystemManager* bars = score->GetParts()[0]->GetSystemManager();
  // One system is made for each MIDI bar, so two bars give two systems.
  ASSERT_EQ(bars->GetSystemCount(), 2);
  EXPECT_EQ(bars->GetSystem(0)->GetParam(1), 6705);
  EXPECT_EQ(bars->GetSystem(1)->GetParam(1), 2133);
  EXPECT_EQ(bars->GetSystem(1)->GetTimeSignature()->GetNumerator(), 3);
  EXPECT_EQ(score->GetDefaultTempo().perMinute, 90);
}

TEST_F(MidiToScore, ProgressShowsItsTextAndACancelEndsTheConversion) {
  // Records the status line and cancels once asked often enough.
  class CCancellingProgress : public CNullProgress {
   public:
    explicit CCancellingProgress(int answersBeforeCancel) : m_left(answersBeforeCancel) {}
    void SetStatusText(const std::string& text) override { status = text; }
    // Says no as many times as the constructor was told, then yes from then on. The method is
    // const in the interface, which is why the counter is mutable.
    bool IsCancelled() const override { return m_left-- <= 0; }
    std::string status;

   private:
    mutable int m_left;
  };
  CMidiTrack* track = doc.AddTrack(doc.AddPart(3));
  doc.AddNote(track, 0, 480, 60);
  {
    // A thousand refusals are more than this short piece uses up, so the conversion runs to its
    // end and the status text can be read.
    CCancellingProgress progress(1000);
    CMidiToScoreConverter converter(doc.midi());
    EXPECT_TRUE(converter.Run(*score, progress));
    EXPECT_EQ(progress.status, "MIDI to Score converting.\nPlease wait...");
  }
  // A fresh score, since the first one already holds the result of the finished conversion.
  auto other = std::make_unique<CScore>();
  other->SetDocument(&doc);
  // The first question is answered no and the second yes, so the conversion must ask at least
  // twice to come back with false.
  CCancellingProgress progress(1);
  CMidiToScoreConverter converter(doc.midi());
  EXPECT_FALSE(converter.Run(*other, progress));
}

TEST(MidiConversionChoice, GridCoupling) {
  struct Case {
    const char* what;
    TMidiGridPair before;
    bool onsetChanged;
    int onset, duration;
    bool none, tuplets;
  };
  // The numbers are the grid indexes whose ticks the next test lists: 3 is a quarter, 4 an eighth,
  // 5 its triplet, 6 a sixteenth, 7 its triplet and 0 the 1/128. The flag tells which of the two
  // was just changed. From {3, 6} the changed onset pulls the duration up to 3, while the changed
  // duration pulls the onset down to 6. Either way the duration doesn't end up finer than the
  // onset.
  const Case cases[] = {
      {"triplet onset over a plain quarter: both plain eighths", {5, 3}, true, 4, 4, false, false},
      {"triplet duration under 1/16: onset becomes a triplet", {6, 5}, false, 7, 5, false, true},
      {"1/128 as onset: none", {0, 6}, true, 0, 0, true, false},
      {"a duration finer than the onset follows it", {3, 6}, true, 3, 3, false, false},
      {"a finer duration draws the onset along", {3, 6}, false, 6, 6, false, false},
  };
  for (const Case& c : cases) {
    const TMidiGridPair after = CoupleMidiGrids(c.before, c.onsetChanged);
    EXPECT_EQ(after.onset, c.onset) << c.what;
    EXPECT_EQ(after.duration, c.duration) << c.what;
    EXPECT_EQ(after.none, c.none) << c.what;
    EXPECT_EQ(after.tuplets, c.tuplets) << c.what;
  }
}

TEST(MidiConversionChoice, GridTicks) {
  CMidiTestDocument doc;  // division 120
  // Index 0 is the 1/128, whose 3.75 ticks are cut to 3. From 1 on come the whole note and its
  // halves, with triplets mixed in from the eighth on: 60, 40, 30, 20, 15, 10.
  const int32_t expected[] = {3, 480, 240, 120, 60, 40, 30, 20, 15, 10};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(MidiGridTicks(doc.midi(), i), expected[i]) << i;
  // An index past the table gives the same ticks as index 0.
  EXPECT_EQ(MidiGridTicks(doc.midi(), 12), 3);
}

TEST(MidiConversionChoice, TheCoarsestGridThatMovesNoNote) {
  struct Case {
    const char* what;
    int32_t division;
    std::vector<std::array<int32_t, 2>> notes;  // start, length in ticks
    const char* grid;
    int32_t moved;
  };
  // Small deviations don't count as moves: starts at 3, 32, 58 and 93 are at most 3 ticks off a
  // grid of 30. Eighths of 60 and triplets of 40 ticks need a step that divides both, hence 20,
  // the 1/16 triplet. In the last case a 1/128 is 15 ticks: 20 is 5 off, a third of a step, and
  // passes, but 7 lies 7 ticks from the nearest line and is counted.
  const Case cases[] = {
      {"quarters and eighths", 120, {{0, 120}, {120, 60}, {180, 60}, {240, 240}}, "1/8", 0},
      // A quarter grid is within a third of a step of the sixteenth, and
      // would make it an eighth.
      {"dotted eighth and sixteenth", 120, {{0, 90}, {90, 30}, {120, 360}}, "1/16", 0},
      {"eighth triplets", 120, {{0, 40}, {40, 40}, {80, 40}, {120, 120}}, "1/8t", 0},
      {"eighths and eighth triplets",
       120,
       {{0, 40}, {40, 40}, {80, 40}, {120, 60}, {180, 60}},
       "1/16t",
       0},
      {"sixteenths played a little off", 120, {{3, 25}, {32, 25}, {58, 25}, {93, 25}}, "1/16", 0},
      {"notes a notation program ends a tick early",
       480,
       {{0, 479}, {480, 239}, {720, 239}},
       "1/8",
       0},
      // A 1/64 and a 1/96 fit no grid down to the 1/32 triplet; a 1/128
      // moves the note played 7 ticks late.
      {"off every grid: the finest, and what moves",
       480,
       {{7, 53}, {20, 40}, {30, 30}},
       "1/128",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMidiTestDocument doc;
    doc.midi().SetDivision(c.division);
    CMidiTrack* track = doc.AddTrack(doc.AddPart(1));
    for (const auto& [start, length] : c.notes) doc.AddNote(track, start, length);
    const TMidiGridFit fit = FitMidiGrid(doc.midi());
    EXPECT_EQ(kMidiGridItems[static_cast<size_t>(fit.grid)].shortText, c.grid);
    EXPECT_EQ(fit.movedNotes, c.moved);
    doc.midi().RemoveAllParts();
  }
}

TEST(MidiConversionChoice, TheFewestVoicesThatKeepEveryNote) {
  struct Case {
    const char* what;
    std::vector<std::array<int32_t, 3>> notes;  // start, length, key
    int voicesIndex;
  };
  // The index is one less than the number of voices. Notes with the same start and length form a
  // chord and share a voice. In the second case key 48 sounds to 480 while the keys above it
  // change at 240, which takes two. In the third, three lengths begin together at 0, and key 74 at
  // 120 simply follows 72 in its voice.
  const Case cases[] = {
      {"a melody and chords of one length", {{0, 240, 60}, {0, 240, 64}, {240, 240, 67}}, 0},
      {"a held note under a melody", {{0, 480, 48}, {0, 240, 64}, {240, 240, 67}}, 1},
      {"three lines of their own", {{0, 480, 48}, {0, 360, 60}, {0, 120, 72}, {120, 120, 74}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMidiTestDocument doc;
    CMidiTrack* track = doc.AddTrack(doc.AddPart(1));
    for (const auto& [start, length, key] : c.notes) doc.AddNote(track, start, length, key);
    EXPECT_EQ(FitMidiVoices(doc.midi()), c.voicesIndex);
    doc.midi().RemoveAllParts();
  }
}

TEST(MidiMeasureWriter, DottedValues) {
  // A value can be written with dots when its binary ones stand in one unbroken run: 192 is 128 +
  // 64, one dot, 448 is 256 + 128 + 64, two, and 480 adds 32 for a third.
  for (uint32_t units : {4u, 128u, 192u, 448u, 480u, 512u, 1024u})
    EXPECT_TRUE(IsDottedValue(units)) << units;
  // 160 is 128 + 32 and skips 64; 320, 640 and 5 have the same kind of gap, so each takes two tied
  // notes. 0 is no value at all.
  for (uint32_t units : {0u, 160u, 320u, 640u, 5u}) EXPECT_FALSE(IsDottedValue(units)) << units;
}

}  // namespace
