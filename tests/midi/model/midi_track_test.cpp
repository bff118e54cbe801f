/*
 * These tests drive a track through small documents and compare the resulting notes, note-offs,
 * program changes and counts with worked positions. Bars are 480 ticks long until a test changes
 * the division, so an absolute tick splits into a bar index and a time in that bar. Most tests
 * build a part, take or add a track, place events, make one edit and then read the state back
 * through the track. Note pieces, their single note-off and the track's instrument counts depend
 * on one another, so a test of one often checks the others too. Each test owns its document, and
 * no state passes between tests.
 */
#include "midi/model/midi_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_meta_events.h"
#include "midi_test_document.h"

using nv::test::ChainOf;
using nv::test::CMidiTestDocument;
using nv::test::Piece;

namespace {

// The note-offs of a track, as (bar index, time, owner).
std::vector<std::tuple<int32_t, int32_t, const CMidiTrackEvent*>> NoteOffs(
    const CMidiTrack& track) {
  // The bar comes from the measure that holds the note-off, not from its owner, so a note-off left
  // behind in the wrong bar shows up as a wrong tuple. Order is bar by bar, then the event order
  // within the measure.
  std::vector<std::tuple<int32_t, int32_t, const CMidiTrackEvent*>> offs;
  for (CMidiMeasure* measure = track.GetFirstMeasure(); measure;
       measure = measure->GetNextMeasure())
    for (const CMidiTrackEvent* event : measure->GetEvents())
      if (auto* end = dynamic_cast<const CMidiDurationEndEvent*>(event))
        offs.emplace_back(measure->GetSystem()->GetBarIndex(), end->GetTime(), end->GetOwner());
  return offs;
}

// ---------------------------------------------------------------------------
// Splitting notes at bar lines (4/4 at 120: bars of 480)

struct SplitCase {
  // Also becomes the suffix of the generated test name, so it must be unique in the list and
  // contain only letters and digits.
  const char* name;
  // Absolute tick in the track. Every case starts inside bar 0, because the document is built with
  // a single bar.
  int32_t start;
  std::vector<int32_t> durations;  // set one after the other
  // The chain expected after the last duration only; what the earlier durations produced is not
  // compared.
  std::vector<Piece> pieces;
};
// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class SetNoteDuration : public testing::TestWithParam<SplitCase> {};

// The note begins one tick long and takes the case's durations in turn, so a case with two of them
// also tests the change from one split to another. The same note pointer must remain the head
// throughout, since the chain is read from it.
TEST_P(SetNoteDuration, SplitsIntoTiedPiecesAtBarLines) {
  const SplitCase& c = GetParam();
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiNote* note = doc.AddNote(track, c.start, 1);
  for (int32_t duration : c.durations) ASSERT_TRUE(track->SetNoteDuration(note, duration));

  EXPECT_EQ(ChainOf(note), c.pieces);
  EXPECT_EQ(note->GetTotalDuration(), c.durations.back());
  // Every piece is a note of the track, tied both ways, with the key and
  // the notated duration of its piece.
  for (CMidiNote* piece = note; piece; piece = piece->GetTieNext()) {
    // Pieces made by the split must belong to the track and copy the head's key; 60 is the default
    // key of AddNote.
    EXPECT_EQ(piece->GetTrack(), track);
    EXPECT_EQ(piece->GetKey(), 60);
    EXPECT_EQ(piece->GetNotatedDuration(), piece->GetDuration());
    if (piece->GetTieNext()) {
      EXPECT_EQ(piece->GetTieNext()->GetTiePrev(), piece);
    }
  }
  // One note-off, at the end of the last piece, which keeps the head when
  // the chain was split.
  CMidiNote* tail = note->GetTieTail();
  const auto offs = NoteOffs(*track);
  // A single note-off for the whole chain: a second one would mean a piece kept its own after a
  // split, or a deleted continuation left one behind.
  ASSERT_EQ(offs.size(), 1u);
  EXPECT_EQ(offs[0], std::make_tuple(c.pieces.back().bar, tail->GetTime() + tail->GetDuration(),
                                     static_cast<const CMidiTrackEvent*>(tail)));
  // An unsplit note is its own tail, and its note-off then reports no head at all rather than the
  // note itself.
  EXPECT_EQ(tail->GetEndEvent()->GetChainHead(), tail == note ? nullptr : note);
  // Bars were added as far as the longest duration reached.
  EXPECT_EQ(
      part->GetSystemCount(),
      std::max(
          1, (c.start + *std::max_element(c.durations.begin(), c.durations.end()) - 1) / 480 + 1));
}

// The cases sit on both sides of the bar line. From tick 360 there are 120 ticks left in bar 0, so
// 120 fits whole, 600 fills bar 1 exactly, and 601 leaves one tick for bar 2. From tick 100, 1500
// ticks divide into 380 + 480 + 480 + 160.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetNoteDuration,
    testing::Values(
        SplitCase{"IntoTheNextBar", 360, {600}, {{0, 360, 120}, {1, 0, 480}}},
        SplitCase{
            "OneTickMoreMakesAThirdPiece", 360, {601}, {{0, 360, 120}, {1, 0, 480}, {2, 0, 1}}},
        SplitCase{"EndingOnTheBarLineIsNotSplit", 360, {120}, {{0, 360, 120}}},
        SplitCase{"ShorteningDeletesTheContinuations", 360, {1200, 100}, {{0, 360, 100}}},
        SplitCase{"LengtheningReusesThePieces",
                  100,
                  {700, 1500},
                  {{0, 100, 380}, {1, 0, 480}, {2, 0, 480}, {3, 0, 160}}},
        SplitCase{"ZeroLength", 200, {0}, {{0, 200, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MoveNote, CarriesItsChainAlong) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(3);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiNote* note = doc.AddNote(track, 360, 600);
  // A duration of -1 keeps the present length of 600. Tick 1000 is time 40 of bar 2, which has
  // room for 440, so the other 160 go to bar 3, one bar beyond the three the part was built with.
  ASSERT_TRUE(track->MoveNote(note, 1000, -1));
  EXPECT_EQ(ChainOf(note), (std::vector<Piece>{{2, 40, 440}, {3, 0, 160}}));
  EXPECT_EQ(NoteOffs(*track).size(), 1u);
  // Here the duration is given, so the move also shortens the note to 50 and the continuation has
  // to disappear along with the old split.
  ASSERT_TRUE(track->MoveNote(note, 10, 50));
  EXPECT_EQ(ChainOf(note), (std::vector<Piece>{{0, 10, 50}}));
  EXPECT_EQ(NoteOffs(*track).size(), 1u);
}

// A split chain's note-off finds its head through the ties: when pieces at
// the front go on their own (no edit takes them so, but a model torn down
// piece by piece does), the first piece left is the head, and a last piece
// left alone has none.
TEST(SetNoteDuration, TheNoteOffsHeadIsTheFirstPieceLeft) {
  struct Case {
    const char* name;
    int gone;  // pieces deleted from the front
    int head;  // the head's index, -1 for none
  };
  constexpr Case kCases[] = {
      {"whole chain", 0, 0}, {"head gone", 1, 1}, {"all but the last", 2, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CMidiTestDocument doc;
    CMidiPart* part = doc.AddPart(1);
    CMidiTrack* track = doc.AddTrack(part);
    CMidiNote* note = doc.AddNote(track, 360, 1);
    ASSERT_TRUE(track->SetNoteDuration(note, 601));
    std::vector<CMidiNote*> pieces;
    // Pointers are gathered before anything is detached, since the ties used for the walk change
    // as pieces leave.
    for (CMidiNote* piece = note; piece; piece = piece->GetTieNext()) pieces.push_back(piece);
    ASSERT_EQ(pieces.size(), 3u);
    for (int i = 0; i < c.gone; ++i) pieces[i]->DetachFromMeasure(pieces[i]->GetMeasure(), true);
    // At most two of the three pieces are detached, so the last one still stands in its measure
    // and keeps the note-off.
    const CMidiDurationEndEvent* end = pieces.back()->GetEndEvent();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetChainHead(), c.head < 0 ? nullptr : pieces[c.head]);
    // EndsMovedChain must agree with the head: true while at least two pieces remain, false once
    // the last piece is alone.
    EXPECT_EQ(end->EndsMovedChain(), c.head >= 0);
  }
}

TEST(MoveEvent, TheEndOfTrackMayStandAtTheEndOfTheLastBar) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* track = part->GetFirstTrack();
  // Tick 960 is both the end of bar 1 and the start of bar 2. The end of track takes the first
  // reading, time 480 of bar 1, so the part stays at two bars.
  track->SetEndOfTrack(960);
  CMidiMetaEOT* end = track->GetEndOfTrack();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->GetMeasure(), track->GetMeasure(1));
  EXPECT_EQ(end->GetTime(), 480);
  EXPECT_EQ(part->GetSystemCount(), 2);
  // Any other event at that tick starts the next bar.
  auto* program = new CMidiProgramChange(doc.midi().NextObjectId());
  // The event needs a measure before it can be moved, so it first enters bar 0.
  track->GetFirstMeasure()->AddEvent(program);
  ASSERT_TRUE(track->MoveEvent(program, 960, false));
  EXPECT_EQ(program->GetMeasure(), track->GetMeasure(2));
  EXPECT_EQ(program->GetTime(), 0);
}

// ---------------------------------------------------------------------------
// Instrument use and the program changes that follow an instrument

TEST(InstrumentUse, TheDrumTrackKeepsOneFollowProgramChangePerInstrument) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  part->EnsureAutoDrumTrack();
  CMidiTrack* drums = part->GetAutoDrumTrack();
  CMidiInstrument* kit = doc.Instrument(9);

  CMidiNote* first = doc.AddNote(drums, 500, 60, 36, kit);
  // Walks the track afresh on each call, because edits to the notes can add or remove the program
  // change and a saved pointer could outlive it.
  auto follows = [&]() {
    std::vector<const CMidiProgramChange*> found;
    for (const CMidiTrackEvent* event = drums->GetNextEvent(nullptr); event;
         event = drums->GetNextEvent(event))
      if (auto* program = dynamic_cast<const CMidiProgramChange*>(event))
        if (program->IsFollowingInstrument()) found.push_back(program);
    return found;
  };
  ASSERT_EQ(follows().size(), 1u);
  EXPECT_EQ(follows()[0]->GetInstrument(), kit);
  // The note is at tick 500, in bar 1, yet its program change goes to the very start of the track,
  // ahead of any note that could be added earlier.
  EXPECT_EQ(follows()[0]->GetMeasure(), drums->GetFirstMeasure());
  EXPECT_EQ(follows()[0]->GetTime(), 0);
  EXPECT_EQ(drums->GetNoteUseCount(kit), 1);
  EXPECT_EQ(drums->GetUseCount(kit), 2);  // the note and its program change

  CMidiNote* second = doc.AddNote(drums, 0, 60, 38, kit);
  EXPECT_EQ(follows().size(), 1u);
  // The notes leave in the opposite order to their arrival: the program change must survive as
  // long as any note uses the kit, not just the one that caused it.
  second->DetachFromMeasure(second->GetMeasure(), true);
  EXPECT_EQ(follows().size(), 1u);
  first->DetachFromMeasure(first->GetMeasure(), true);
  // The program change counts as a use itself, but that use must not keep it alive once the last
  // note is gone; otherwise the count would stay at 1.
  EXPECT_TRUE(follows().empty());
  EXPECT_EQ(drums->GetUseCount(kit), 0);
  EXPECT_EQ(drums->GetNoteUseCount(kit), 0);
}

TEST(InstrumentUse, AnOrdinaryTrackOnlyCounts) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiInstrument* piano = doc.Instrument(0);
  CMidiInstrument* organ = doc.Instrument(1);
  CMidiNote* note = doc.AddNote(track, 300, 600, 60, piano);  // two pieces
  // Uses are counted per piece, not per chain: 600 ticks from tick 300 make pieces of 180 and 420,
  // hence two.
  EXPECT_EQ(track->GetNoteUseCount(piano), 2);
  EXPECT_EQ(track->GetUseCount(piano), 2);
  note->SetInstrument(organ);  // the whole chain changes
  EXPECT_EQ(track->GetUseCount(piano), 0);
  EXPECT_EQ(track->GetNoteUseCount(organ), 2);
  EXPECT_EQ(note->GetTieNext()->GetInstrument(), organ);
  // 0xC0 is the MIDI status of a program change. Finding none shows that only counting took place,
  // with no follow program change as on the drum track.
  EXPECT_EQ(track->FindNextOfKind(nullptr, 0xC0, 0), nullptr);
  // A track that leaves its measure uncounts it.
  track->RemoveMeasure(track->GetMeasure(1), false, true);
  EXPECT_EQ(track->GetUseCount(organ), 1);
  // Cleared so that the notice checked below can only come from the removal that takes the count
  // from 1 to 0.
  doc.notices.clear();
  track->RemoveMeasure(track->GetMeasure(0), false, true);
  EXPECT_EQ(track->GetUseCount(organ), 0);
  ASSERT_FALSE(doc.notices.empty());
  EXPECT_EQ(doc.notices.back().code, nv::midi_update::kInstrumentInUse);
}

TEST(InstrumentUse, CountedAtOnceAsOneAtATime) {
  // A file read counts each track's uses at its end: the drum track, which
  // keeps a follow program change, ends as when the uses came one by one.
  CMidiTestDocument one;
  CMidiTestDocument all;
  CMidiTrack* tracks[2];
  for (CMidiTestDocument* doc : {&one, &all}) {
    CMidiPart* part = doc->AddPart(1);
    part->EnsureAutoDrumTrack();
    // The comparison serves as the index: 0 for the document counted one by one, 1 for the one
    // counted at once.
    tracks[doc == &all] = part->GetAutoDrumTrack();
  }
  CMidiInstrument* kit = one.Instrument(9);
  for (int i = 0; i < 2; ++i) tracks[0]->AddUse(kit);
  for (int i = 0; i < 3; ++i) tracks[0]->AddNoteUse(kit);
  kit = all.Instrument(9);
  all.notices.clear();
  // A null instrument and a pair of zero counts must both be ignored, leaving no entry, no program
  // change and no notice.
  tracks[1]->AddUses(nullptr, 2, 3);
  tracks[1]->AddUses(kit, 0, 0);
  EXPECT_EQ(tracks[1]->GetUseCount(kit), 0);
  EXPECT_TRUE(all.notices.empty());
  tracks[1]->AddUses(kit, 2, 3);

  for (CMidiTrack* track : tracks) {
    // Each document has its own kit, so the instrument is taken from the track's use map instead
    // of the kit variable, which by now holds the second one.
    CMidiInstrument* used = track->GetUses().begin()->first;
    // Note uses are included in the total: 2 plain + 3 note uses + 1 for the follow program change
    // = 6.
    EXPECT_EQ(track->GetUseCount(used), 6);  // five and the follow program change
    EXPECT_EQ(track->GetNoteUseCount(used), 3);
    const CMidiTrackEvent* program = track->FindNextOfKind(nullptr, 0xC0, 0);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(track->FindNextOfKind(program, 0xC0, 0), nullptr);
  }
  ASSERT_FALSE(all.notices.empty());
  EXPECT_EQ(all.notices.back().code, nv::midi_update::kInstrumentInUse);
}

TEST(ProgramChange, FoundForItsChannelAndPortAtOrBeforeTheTick) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* track = doc.AddTrack(part);
  auto add = [&](int32_t tick, CMidiInstrument* instrument) {
    auto* program = new CMidiProgramChange(doc.midi().NextObjectId());
    program->SetTimes(tick, tick);
    track->FindMeasureAt(tick, false)->AddEvent(program);
    program->SetInstrument(instrument);
    return program;
  };
  CMidiProgramChange* two = add(100, doc.Instrument(2, 0));
  // Nearer to tick 200 than the first one but on channel 3, so a search for channel 2 has to pass
  // over it.
  add(150, doc.Instrument(3, 0));
  EXPECT_EQ(track->FindProgramChange(200, 2, 0), two);
  // The tick itself is included: a program change at 100 is in effect at 100 but not at 99.
  EXPECT_EQ(track->FindProgramChange(100, 2, 0), two);
  EXPECT_EQ(track->FindProgramChange(99, 2, 0), nullptr);
  EXPECT_EQ(track->FindProgramChange(200, 2, 1), nullptr);
  EXPECT_EQ(track->FindProgramChange(700, 2, 0), two);  // from a later bar
  // At tick 120 the change at 100 is in effect and the one at 150 is still to come.
  EXPECT_EQ(track->GetInstrumentAt(120), two->GetInstrument());
}

// ---------------------------------------------------------------------------
// A new division keeps every event at its absolute tick.

class RescaleDivision : public testing::TestWithParam<int32_t> {};

TEST_P(RescaleDivision, KeepsAbsoluteTimes) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(4);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiInstrument* piano = doc.Instrument(0);
  doc.AddNote(track, 0, 120, 60, piano);
  doc.AddNote(track, 400, 700, 62, piano);  // over two bar lines
  doc.AddNote(track, 1500, 20, 64, piano);
  auto* program = new CMidiProgramChange(doc.midi().NextObjectId());
  program->SetTimes(330, 330);
  track->GetFirstMeasure()->AddEvent(program);
  track->SetEndOfTrack(1920);

  // id -> (absolute time, total duration) of every event that starts a chain.
  auto snapshot = [&]() {
    std::map<int32_t, std::pair<int32_t, int32_t>> events;
    for (CMidiMeasure* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure())
      for (CMidiTrackEvent* event : m->GetEvents()) {
        // Note-offs and continuation pieces are left out because a new bar length may split chains
        // elsewhere. Only chain heads and single events can be compared by id before and after.
        if (dynamic_cast<CMidiDurationEndEvent*>(event)) continue;
        auto* note = dynamic_cast<CMidiNote*>(event);
        if (note && note->GetTiePrev()) continue;
        events[event->GetId()] = {event->GetAbsoluteTime(), note ? note->GetTotalDuration() : -1};
      }
    return events;
  };
  const auto before = snapshot();
  const int32_t division = GetParam();
  ASSERT_TRUE(doc.midi().SetDivision(division));
  EXPECT_EQ(snapshot(), before);
  // Chains follow the new bar lines and keep one note-off each.
  const int32_t bar = division * 4;
  for (CMidiMeasure* m = track->GetFirstMeasure(); m; m = m->GetNextMeasure()) {
    EXPECT_EQ(m->GetStart(), m->GetSystem()->GetBarIndex() * bar);
    for (CMidiTrackEvent* event : m->GetEvents()) {
      // Equality is allowed because the end of track may stand at the end of a bar: with division
      // 96 a bar is 384 ticks, and 1920 is the end of the fifth.
      EXPECT_LE(event->GetTime(), bar);
      if (auto* note = dynamic_cast<CMidiNote*>(event)) {
        EXPECT_LE(note->GetTime() + note->GetDuration(), bar);
        EXPECT_EQ(note->GetChainEndEvent() != nullptr, true);
      }
    }
  }
  // Three notes were added, so three note-offs, however many pieces the new bars cut them into.
  EXPECT_EQ(NoteOffs(*track).size(), 3u);
  // The number of pieces, and so of uses, may differ with the division, so the two counts are
  // compared with each other. They match because the program change was given no instrument and
  // only notes use the piano.
  EXPECT_EQ(track->GetUseCount(piano), static_cast<int32_t>(track->GetNoteUseCount(piano)));
}

// The documents start at 120. The values cover shorter bars, down to 240 ticks, and longer ones,
// up to 3840, where the whole 1920-tick track fits in one bar.
INSTANTIATE_TEST_SUITE_P(Divisions, RescaleDivision, testing::Values(96, 60, 480, 960));

TEST(DisplayName, NamesPartAndTrackOnlyWithSeveralParts) {
  CMidiTestDocument doc;
  CMidiPart* first = doc.AddPart(1);
  EXPECT_EQ(first->GetFirstTrack()->GetDisplayName(false), "0");
  first->GetFirstTrack()->SetName("Tempo");
  EXPECT_EQ(first->GetFirstTrack()->GetDisplayName(false), "0: Tempo");
  CMidiPart* second = doc.AddPart(1);
  doc.AddTrack(second);
  doc.AddTrack(second);
  CMidiTrack* third = doc.AddTrack(second, "Viola");
  // Parts are numbered from 1 but tracks from 0: the part already has a track 0, so the third one
  // added is 3. Passing true drops the part prefix.
  EXPECT_EQ(third->GetDisplayName(false), "Part  2, Track  3: Viola");
  EXPECT_EQ(third->GetDisplayName(true), "3: Viola");
  EXPECT_EQ(second->GetTrack(1)->GetDisplayName(false), "Part  2, Track  1");
}

// Strings and horn share channel 2, harp and celesta channel 3, so a note can change instrument
// without changing channel. The track's own program changes are searched first; the plucked note
// finds none for channel 3 there and takes the celesta from the other track.
TEST(ReassignInstruments, EventsTakeTheProgramChangeInEffect) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiTrack* other = doc.AddTrack(part);
  CMidiInstrument* strings = doc.Instrument(2);
  CMidiInstrument* horn = doc.Instrument(2);
  CMidiInstrument* harp = doc.Instrument(3);
  CMidiInstrument* celesta = doc.Instrument(3);
  auto program = [&](CMidiTrack* in, int32_t tick, CMidiInstrument* instrument) {
    auto* event = new CMidiProgramChange(doc.midi().NextObjectId());
    event->SetTimes(tick, tick);
    in->FindMeasureAt(tick, false)->AddEvent(event);
    event->SetInstrument(instrument);
  };
  program(track, 0, strings);
  program(other, 50, celesta);
  CMidiNote* tied = doc.AddNote(track, 300, 400, 60, horn);    // channel 2, two pieces
  CMidiNote* plucked = doc.AddNote(track, 700, 10, 62, harp);  // channel 3
  CMidiNote* before = doc.AddNote(other, 10, 10, 64, harp);    // before the program change

  const std::string start = doc.Dump();
  doc.manager().Begin(0);
  track->ReassignInstruments(doc.manager());
  doc.manager().End();
  EXPECT_EQ(tied->GetInstrument(), strings);
  EXPECT_EQ(tied->GetTieNext()->GetInstrument(), strings);
  EXPECT_EQ(plucked->GetInstrument(), celesta);  // found in the part
  EXPECT_EQ(before->GetInstrument(), harp);
  EXPECT_EQ(track->GetUseCount(horn), 0);

  doc.manager().Begin(0);
  part->ReassignInstruments(doc.manager());
  doc.manager().End();
  EXPECT_EQ(before->GetInstrument(), harp);             // nothing governs it yet
  // The second pass also covers the other track, whose note at tick 10 precedes the change at 50.
  // Since it alters nothing, it must not leave an empty undo step, and the single undo below has
  // to bring back the starting state.
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), 1);  // nothing left to change

  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(doc.Dump(), start);
}

}  // namespace
