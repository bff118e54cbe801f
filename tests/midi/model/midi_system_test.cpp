/*
 * Exercises a MIDI bar and the things that hang on it: its length and start, time and key
 * signatures, tempo, the ordered event list of its measures, key ranges, saved marks and its link
 * to a score bar. Most tests build a part of a few bars in a CMidiTestDocument, change one bar and
 * then look at the bars after it as well, since starts and signatures carry forward. Unless a test
 * sets something else, bars are 4/4 at division 120, so a bar is 480 ticks and a beat 120. Changes
 * meant to be undone go through the document's operation manager, between Begin and End.
 */
#include "midi/model/midi_system.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/play_order.h"
#include "midi_test_document.h"
#include "notation/jump_chunk.h"
#include "support/score_fixture.h"

using nv::test::CMidiTestDocument;

namespace {

// A beat is 4 x division / denominator ticks and a bar is numerator beats.
struct LengthCase {
  int32_t numerator, denominator, division;
  int32_t bar, beat;
};

class BarLengths : public testing::TestWithParam<LengthCase> {};

// The division changes after the bars exist, so this also shows that existing bars are measured
// again. The second bar is there to show that its start moves with the length of the first.
TEST_P(BarLengths, FollowTheTimeSignatureAndDivision) {
  const LengthCase& c = GetParam();
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2, c.numerator, c.denominator);
  ASSERT_TRUE(doc.midi().SetDivision(c.division));
  const CMidiSystem* bar = part->GetFirstSystem();
  EXPECT_EQ(bar->GetBarLength(), c.bar);
  EXPECT_EQ(bar->GetBeatLength(), c.beat);
  EXPECT_EQ(bar->GetNextSystem()->GetStart(), c.bar);
}

// The beat follows the denominator in compound time too: 6/8 at 96 has a beat of 48, an eighth,
// and a bar of 6 x 48 = 288. For 3/2 at 120 the beat is 240 and the bar 720.
INSTANTIATE_TEST_SUITE_P(
    Signatures, BarLengths,
    testing::Values(LengthCase{4, 4, 96, 384, 96}, LengthCase{4, 4, 120, 480, 120},
                    LengthCase{4, 4, 480, 1920, 480}, LengthCase{4, 4, 960, 3840, 960},
                    LengthCase{3, 4, 96, 288, 96}, LengthCase{3, 4, 120, 360, 120},
                    LengthCase{3, 4, 480, 1440, 480}, LengthCase{3, 4, 960, 2880, 960},
                    LengthCase{6, 8, 96, 288, 48}, LengthCase{6, 8, 120, 360, 60},
                    LengthCase{6, 8, 480, 1440, 240}, LengthCase{6, 8, 960, 2880, 480},
                    LengthCase{7, 8, 96, 336, 48}, LengthCase{7, 8, 120, 420, 60},
                    LengthCase{7, 8, 480, 1680, 240}, LengthCase{7, 8, 960, 3360, 480},
                    LengthCase{2, 2, 96, 384, 192}, LengthCase{2, 2, 120, 480, 240},
                    LengthCase{2, 2, 480, 1920, 960}, LengthCase{2, 2, 960, 3840, 1920},
                    LengthCase{3, 2, 120, 720, 240}));

// One bar object can stand for several equal bars: with a count of 3 its length is 3 x 480 = 1440
// and the next object starts there. A count below 1 becomes 1, so a bar object cannot lose its
// length this way.
TEST(BarLengths, ABarObjectStandsForItsBarCount) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiSystem* bar = part->GetFirstSystem();
  bar->SetBarCount(3);
  EXPECT_EQ(bar->GetLength(), 1440);
  EXPECT_EQ(bar->GetNextSystem()->GetStart(), 1440);
  bar->SetBarCount(0);
  EXPECT_EQ(bar->GetBarCount(), 1);
  bar->SetBarCount(-4);
  EXPECT_EQ(bar->GetBarCount(), 1);
}

// Score time counts 43008 a quarter. The products of long bars at high
// divisions do not fit 32 bits (7/4 at 960: 6720 ticks x 344064).
struct ScoreTimeCase {
  int32_t numerator, denominator, division;
  int64_t scoreTime;
  int32_t ticks;
};

// Score time maps to ticks as time x division / 43008. The table holds values that come out as
// whole ticks, because just those survive the way back unchanged.
class ScoreTime : public testing::TestWithParam<ScoreTimeCase> {};

TEST_P(ScoreTime, ConvertsBothWays) {
  const ScoreTimeCase& c = GetParam();
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1, c.numerator, c.denominator);
  ASSERT_TRUE(doc.midi().SetDivision(c.division));
  const CMidiSystem* bar = part->GetFirstSystem();
  EXPECT_EQ(bar->ScoreTimeToTicks(c.scoreTime), c.ticks);
  EXPECT_EQ(bar->TicksToScoreTime(c.ticks), c.scoreTime);
}

// In 6/8 at 96, 129024 units are three quarters, so 3 x 96 = 288 ticks. In 7/4 at 960, 286720
// units are six and two thirds quarters, or 6400 ticks.
INSTANTIATE_TEST_SUITE_P(Cases, ScoreTime,
                         testing::Values(ScoreTimeCase{4, 4, 120, 43008, 120},
                                         ScoreTimeCase{4, 4, 120, 172032, 480},
                                         ScoreTimeCase{4, 4, 120, 0, 0},
                                         ScoreTimeCase{6, 8, 96, 129024, 288},
                                         ScoreTimeCase{7, 4, 960, 301056, 6720},
                                         ScoreTimeCase{7, 4, 960, 286720, 6400},  // past 6241 ticks
                                         ScoreTimeCase{4, 4, 960, 172032, 3840}));

TEST(ScoreTime, TruncatesToWholeTicks) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  // A third of a quarter is 40 ticks at 120; one unit less is 39.
  EXPECT_EQ(part->GetFirstSystem()->ScoreTimeToTicks(14336), 40);
  // 14335 x 120 / 43008 is just under 40, and the fraction is cut off, not rounded. Going to ticks
  // and back can therefore lose a little score time.
  EXPECT_EQ(part->GetFirstSystem()->ScoreTimeToTicks(14335), 39);
}

// A bar must last at least one tick: anything else divides by zero and makes
// bar finding append bars for ever.
struct SignatureCase {
  int32_t numerator, denominator, division;
  bool valid;
};

class TimeSignatureRules : public testing::TestWithParam<SignatureCase> {};

// A refused signature must leave the bar as it was, at 4/4. The last check holds for accepted and
// refused cases alike.
TEST_P(TimeSignatureRules, RefusesBarsWithoutLength) {
  const SignatureCase& c = GetParam();
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  // A new model already has division 120, so just the other cases set it. It has to be in place
  // before the signature, because whether a bar is long enough depends on both.
  if (c.division != 120) {
    ASSERT_TRUE(doc.midi().SetDivision(c.division));
  }
  CMidiSystem* bar = part->GetFirstSystem();
  EXPECT_EQ(bar->SetTimeSignature(c.numerator, c.denominator, 24, 8), c.valid);
  if (!c.valid) {
    EXPECT_EQ(bar->GetNumerator(), 4);
    EXPECT_EQ(bar->GetDenominator(), 4);
  }
  EXPECT_GT(bar->GetBarLength(), 0);
  // The tick lies far beyond the two bars of the part, so the search has to append bars until it
  // gets there. It ends because each added bar has a length above 0.
  EXPECT_NE(part->GetSystemAtDirect(bar->GetEndTick() + 5000, false), nullptr);
}

// A 1/64 bar is 4 x division / 64 ticks: exactly 1 at division 16, which is accepted, and less
// than 1 at 15, which is refused. Length is not the whole rule: 3/128 at 120 would last 11 ticks,
// but denominators above 64 are refused, as is 3, which is no power of two.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeSignatureRules,
    testing::Values(SignatureCase{0, 4, 120, false}, SignatureCase{-3, 4, 120, false},
                    SignatureCase{3, 0, 120, false}, SignatureCase{3, 128, 120, false},
                    SignatureCase{3, 256, 120, false}, SignatureCase{3, 3, 120, false},
                    SignatureCase{1, 64, 120, true}, SignatureCase{1, 64, 16, true},
                    SignatureCase{1, 64, 15, false}, SignatureCase{1, 1, 1, true}));

// The same rule seen from the other side: a new division is checked against the bars already
// there. When it is refused the old one stays. At 16 the 1/64 bar is exactly one tick long, so
// that division passes.
TEST(TimeSignatureRules, DivisionsThatLeaveABarEmptyAreRefused) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  ASSERT_TRUE(part->GetFirstSystem()->SetTimeSignature(1, 64, 24, 8));
  EXPECT_FALSE(doc.midi().SetDivision(8));  // 1/64 at 8 is half a tick
  EXPECT_FALSE(doc.midi().SetDivision(0));
  EXPECT_FALSE(doc.midi().SetDivision(-120));
  EXPECT_EQ(doc.midi().GetDivision(), 120);
  EXPECT_TRUE(doc.midi().SetDivision(16));
}

TEST(TimeSignature, GovernsTheFollowingBarsUpToTheNextOwnOne) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(4);
  // The later bar gets its signature first, so the change to bar index 1 afterwards has to stop in
  // front of it.
  CMidiSystem* bar4 = part->GetSystem(3);
  ASSERT_TRUE(bar4->SetTimeSignature(2, 4, 24, 8));
  ASSERT_NE(bar4->GetTimeSignatureEvent(), nullptr);
  ASSERT_TRUE(part->GetSystem(1)->SetTimeSignature(3, 4, 24, 8));

  const int32_t numerators[] = {4, 3, 3, 2};
  // The 3/4 bars are 360 ticks long: 480 + 360 = 840 and 840 + 360 = 1200.
  const int32_t starts[] = {0, 480, 840, 1200};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(part->GetSystem(i)->GetNumerator(), numerators[i]) << i;
    EXPECT_EQ(part->GetSystem(i)->GetStart(), starts[i]) << i;
  }
  // The bar where the signature changes holds the event; the next one has the same numerator but
  // no event of its own.
  EXPECT_NE(part->GetSystem(1)->GetTimeSignatureEvent(), nullptr);
  EXPECT_EQ(part->GetSystem(2)->GetTimeSignatureEvent(), nullptr);
}

TEST(TimeSignature, TheSameAsTheBarBeforeAddsNoEvent) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  // The call still reports success, although there is nothing to store: a signature equal to the
  // one in effect needs no event.
  ASSERT_TRUE(part->GetSystem(1)->SetTimeSignature(4, 4, 24, 8));
  EXPECT_EQ(part->GetSystem(1)->GetTimeSignatureEvent(), nullptr);
  ASSERT_TRUE(part->GetSystem(1)->SetTimeSignature(5, 4, 24, 8));
  CMidiTimeSignature* event = part->GetSystem(1)->GetTimeSignatureEvent();
  ASSERT_NE(event, nullptr);
  int32_t n = 0, d = 0, c = 0, t = 0;
  event->GetValues(n, d, c, t);
  EXPECT_EQ(n, 5);
  // Event times count from the start of their bar, so this is 0 although the bar itself starts at
  // tick 480.
  EXPECT_EQ(event->GetTime(), 0);
}

TEST(Tempo, ABarChangesTheTempoInEffectOrAddsOneAtItsStart) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(3);
  CMidi* midi = part->GetMidi();
  // Looks one tick past the start of the bar, so that a tempo placed exactly on the start is
  // found. The result 0 stands for no tempo event found.
  auto tempoAt = [&](int bar) {
    auto* tempo =
        dynamic_cast<CMidiTempo*>(midi->FindTempoEvent(part->GetSystem(bar)->GetStart() + 1));
    return tempo ? tempo->GetMicroseconds() : 0;
  };
  ASSERT_EQ(tempoAt(1), 0);
  // The two changes are made in separate Begin and End pairs, which is why the end of the test
  // needs two undos.
  doc.manager().Begin(1);
  EXPECT_TRUE(part->GetSystem(1)->ChangeTempo(doc.manager(), 400000));
  doc.manager().End();
  // The new tempo sits at the start of bar 1, so the bar before it still finds none.
  EXPECT_EQ(tempoAt(0), 0);
  EXPECT_EQ(tempoAt(1), 400000);
  EXPECT_EQ(tempoAt(2), 400000);
  // Bar 2 changes the tempo in effect there, bar 1's; the same value again
  // changes nothing.
  doc.manager().Begin(1);
  EXPECT_TRUE(part->GetSystem(2)->ChangeTempo(doc.manager(), 300000));
  EXPECT_FALSE(part->GetSystem(2)->ChangeTempo(doc.manager(), 300000));
  doc.manager().End();
  EXPECT_EQ(tempoAt(1), 300000);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(tempoAt(1), 400000);
  // The second undo takes away the event the first change had added, so the lookup is back to
  // finding nothing.
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(tempoAt(1), 0);
}

// Durations past the last bar run on with the last time signature both ways,
// so that the two conversions stay inverse.
TEST(Durations, BarsBeatsAndTicksRoundTrip) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(3);
  ASSERT_TRUE(part->GetSystem(1)->SetTimeSignature(3, 4, 24, 8));
  const CMidiSystem* first = part->GetFirstSystem();
  // The bars last 480, 360 and 360 ticks, 1200 together. The values 479 and 480 lie on either side
  // of the first barline, while 1319 and above run past the last bar.
  for (int32_t ticks : {0, 479, 480, 600, 960, 1319, 2000, 9000}) {
    int32_t bars = 0, beats = 0, rest = 0;
    first->DurationToBarBeatTick(ticks, bars, beats, rest);
    EXPECT_EQ(first->BarBeatTickToDuration(bars, beats, rest), ticks) << ticks;
  }
  int32_t bars = 0, beats = 0, rest = 0;
  // Bars and beats are counts of whole units passed, not numbers starting at 1: after two bars 160
  // ticks remain, which are one beat of 120 and 40 ticks.
  first->DurationToBarBeatTick(1000, bars, beats, rest);  // 480 + 360 + 160
  EXPECT_EQ(bars, 2);
  EXPECT_EQ(beats, 1);
  EXPECT_EQ(rest, 40);
}

// ---------------------------------------------------------------------------
// Key signatures

TEST(KeySignature, TheValuesOfTheBarBeforeRemoveTheOwnEvent) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(3);
  part->GetSystem(0)->SetKeySignature(0, 2, false);
  part->GetSystem(1)->SetKeySignature(0, -3, true);
  CMidiMetaKeySignature* own = part->GetSystem(1)->GetKeySignatureEvent(0);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetSharpsFlats(), -3);
  EXPECT_EQ(own->GetTonality(), 1);
  // The key in effect carries into the next bar.
  EXPECT_EQ(part->GetSystem(2)->GetKeySignatureEvent(0), own);

  // These are the values of bar 0, so bar 1 drops its own event and the lookup finds the one of
  // bar 0 again.
  part->GetSystem(1)->SetKeySignature(0, 2, false);
  CMidiMetaKeySignature* first = part->GetSystem(0)->GetKeySignatureEvent(0);
  EXPECT_EQ(part->GetSystem(1)->GetKeySignatureEvent(0), first);
  // The event is taken out of the measure, not rewritten with equal values.
  EXPECT_EQ(part->GetSystem(1)->GetMeasureAt(0)->GetEventCount(), 0);
}

// Sharps and flats are cut to the nearer limit, so 9 becomes 7. The tonality is not: 5 falls back
// to 0, not to 1, the value a minor key has.
TEST(KeySignature, ValuesAreLimited) {
  CMidiMetaKeySignature event(1);
  event.SetSharpsFlats(9);
  EXPECT_EQ(event.GetSharpsFlats(), 7);
  event.SetSharpsFlats(-12);
  EXPECT_EQ(event.GetSharpsFlats(), -7);
  event.SetTonality(5);
  EXPECT_EQ(event.GetTonality(), 0);
}

// ---------------------------------------------------------------------------
// The measure's event list

TEST(EventOrder, AtEqualTimes) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiMeasure* measure = part->GetFirstTrack()->GetFirstMeasure();
  measure->Clear(true);  // the end of track goes; it comes back below

  // The end of track goes in first and the pressed pedal before the released one, so the order
  // found below must come from the list's own rules and not from the order of adding.
  auto* end = new CMidiMetaEOT(doc.midi().NextObjectId());
  end->SetTimes(100, 100);
  measure->AddEvent(end);
  // The arguments after the id are key, velocity, time and duration. Adding a note also puts its
  // note-off into the list, here at 100 + 20 = 120.
  auto* note = new CMidiNote(doc.midi().NextObjectId(), 60, 64, 100, 20);
  measure->AddEvent(note);
  auto* program = new CMidiProgramChange(doc.midi().NextObjectId());
  program->SetTimes(100, 100);
  measure->AddEvent(program);
  auto* earlier = new CMidiNote(doc.midi().NextObjectId(), 62, 64, 80, 20);  // off at 100
  measure->AddEvent(earlier);
  auto* pedalUp = new CMidiControlEvent(doc.midi().NextObjectId());
  // Controller 64 is the sustain pedal in the MIDI standard; value 0 releases it and 127 presses
  // it.
  pedalUp->SetData1(64);
  pedalUp->SetValue(0);
  pedalUp->SetTimes(120, 120);
  auto* pedalDown = new CMidiControlEvent(doc.midi().NextObjectId());
  pedalDown->SetData1(64);
  pedalDown->SetValue(127);
  pedalDown->SetTimes(120, 120);
  measure->AddEvent(pedalDown);
  measure->AddEvent(pedalUp);

  const auto& events = measure->GetEvents();
  auto at = [&](const CMidiTrackEvent* event) {
    return std::find(events.begin(), events.end(), event) - events.begin();
  };
  // Six events were added, and two of them are notes that bring a note-off each, which makes eight
  // entries.
  ASSERT_EQ(events.size(), 8u);
  // A note-off, and a program change, go before a note-on at their time.
  EXPECT_LT(at(earlier->GetEndEvent()), at(note));
  // Nothing here fixes the order of the note-off and the program change between themselves; both
  // just have to come before the note-on.
  EXPECT_LT(at(program), at(note));
  // Everything at a time goes before the end of track.
  EXPECT_EQ(at(end), 4);
  EXPECT_EQ(at(earlier), 0);
  // At 120: the note's note-off, then the pedal released before it is
  // pressed again.
  EXPECT_EQ(at(note->GetEndEvent()), 5);
  EXPECT_EQ(at(pedalUp), 6);
  EXPECT_EQ(at(pedalDown), 7);
}

TEST(EventList, RepositionAndSearches) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiMeasure* measure = part->GetFirstTrack()->GetFirstMeasure();
  measure->Clear(true);
  auto* a = new CMidiProgramChange(doc.midi().NextObjectId());
  a->SetTimes(10, 10);
  measure->AddEvent(a);
  auto* b = new CMidiProgramChange(doc.midi().NextObjectId());
  b->SetTimes(20, 20);
  measure->AddEvent(b);

  // The search looks strictly before the given tick, so b at 20 is found from 21 on. 0xC0 is the
  // status of a program change.
  EXPECT_EQ(measure->FindLastBefore(20, 0xC0, 0), a);  // not the one at the tick
  EXPECT_EQ(measure->FindLastBefore(21, 0xC0, 0), b);
  EXPECT_EQ(measure->FindFirstFrom(11, 0xC0, 0), b);

  CMidiProgramChange stranger(99);
  a->SetTimes(30, 30);
  // The new time is set first, then the event is moved to fit it. The second argument names a
  // neighbour to place it by.
  measure->RepositionEvent(a, &stranger);  // a neighbour not in the list: at the end
  EXPECT_EQ(measure->GetEvents().back(), a);
  a->SetTimes(5, 5);
  // Without a neighbour the event finds its place by time, and 5 comes before the 20 of b.
  measure->RepositionEvent(a, nullptr);
  EXPECT_EQ(measure->GetEvents().front(), a);
  // Moving an event neither copies nor drops it.
  EXPECT_EQ(measure->GetEventCount(), 2);
}

struct KeyRangeCase {
  const char* name;
  std::vector<std::pair<int32_t, int32_t>> notes;  // key, duration
  int32_t lowest, highest;
};
void PrintTo(const KeyRangeCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyRange : public testing::TestWithParam<KeyRangeCase> {};

// The notes start 10 ticks apart from tick 0. UpdateKeyRange is called on the track after the last
// one is in, and the range is then read from both the measure and the track, which agree because
// the notes are in one measure.
TEST_P(KeyRange, CoversTheNotes) {
  const KeyRangeCase& c = GetParam();
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiTrack* track = part->GetFirstTrack();
  int32_t time = 0;
  for (const auto& [key, duration] : c.notes) {
    auto* note = new CMidiNote(doc.midi().NextObjectId(), key, 64, time, duration);
    track->GetFirstMeasure()->AddEvent(note);
    time += 10;
  }
  track->UpdateKeyRange();
  EXPECT_EQ(track->GetFirstMeasure()->GetLowestKey(), c.lowest);
  EXPECT_EQ(track->GetFirstMeasure()->GetHighestKey(), c.highest);
  EXPECT_EQ(track->GetLowestKey(), c.lowest);
  EXPECT_EQ(track->GetHighestKey(), c.highest);
}

// Key 0 is a valid key, so -1 marks a range without notes. In the third case key 62 has no
// duration and does not count, which leaves 40 to 60 and not 40 to 62.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyRange,
    testing::Values(KeyRangeCase{"Spread", {{60, 10}, {67, 10}, {55, 10}}, 55, 67},
                    KeyRangeCase{"NoNotes", {}, -1, -1},
                    KeyRangeCase{"AnEmptyNoteIsPassedOver", {{60, 10}, {62, 0}, {40, 10}}, 40, 60},
                    KeyRangeCase{"TheKeysEnds", {{127, 10}, {0, 10}}, 0, 127},
                    KeyRangeCase{"TheTopKeyAlone", {{127, 10}}, 127, 127}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavedMarks, TellTheTrackRangeBeyondTheMaster) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiTrack* one = doc.AddTrack(part);
  doc.AddTrack(part);
  CMidiTrack* three = doc.AddTrack(part);
  // The part's own first track has index 0, so the added ones are 1, 2 and 3. Notes go on 1 and 3,
  // and the track between them stays empty.
  doc.AddNote(one, 0, 10);
  doc.AddNote(three, 0, 10);
  CMidiSystem* bar = part->GetFirstSystem();
  int32_t first = -1, last = -1;
  EXPECT_FALSE(bar->HasSavedMarkRange(&first, &last));
  one->SetMarkSavedAll(1, false);
  three->SetMarkSavedAll(1, false);
  // The result is the span from the first to the last marked track, so it covers track 2, which
  // was not marked.
  EXPECT_TRUE(bar->HasSavedMarkRange(&first, &last));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
}

}  // namespace

namespace {

// The play order reads a bar's barlines through the bar's MIDI twin: kind,
// endings, repeat count and the kinds of the attached jumps.
TEST(PlayBarline, CarriesTheScoreBarlinesMarksAndJumps) {
  nv::test::CTestDocument doc;
  doc.SetScore(std::make_unique<CScore>());
  CPart* part = nv::test::AddPart(*doc.GetScore(), 1, 2);
  CSystem* bar = part->GetSystemManager()->GetSystem(1);
  CBarlineChunk* start = bar->GetBarline(true);
  start->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kLeftRepeat);
  start->SetParam(CBarlineChunk::kParamRepeatCount, 3);
  // The mask has to arrive bit for bit in the play barline, as the check against 0x02 below shows.
  start->SetEndingMask(0x02);
  (new CJumpChunk(900, CJumpChunk::kSegno))->AttachToBarline(start);
  (new CJumpChunk(901, CJumpChunk::kToCoda))->AttachToBarline(start);
  CMidiSystem midiBar(1, nullptr);
  // The MIDI bar has no parent and no content of its own; this link is what lets it reach the
  // barlines of the score bar.
  LinkSyncPartners(bar, &midiBar);
  const TPlayBarline line = midiBar.GetPlayBarline(true);
  EXPECT_EQ(line.kind, CBarlineChunk::kLeftRepeat);
  EXPECT_EQ(line.repeatCount, 3);
  EXPECT_EQ(line.endingMask, 0x02u);
  EXPECT_TRUE(line.HasJump(nv::jump_kind::kSegno));
  EXPECT_TRUE(line.HasJump(nv::jump_kind::kToCoda));
  EXPECT_FALSE(line.HasJump(nv::jump_kind::kCoda));
  // Both jumps hang on the start barline, so the end barline of the same bar reports none.
  EXPECT_EQ(midiBar.GetPlayBarline(false).jumps, 0u);
  // The link is cut by hand because midiBar is declared after doc and is destroyed first; the
  // score bar would otherwise still point to it.
  LinkSyncPartners(bar, nullptr);
}

}  // namespace
