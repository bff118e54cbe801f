// Note groups: registration with notes and measures both ways, rendering in
// kind order with the clean-up of overlapping notes and of tempo events at
// one time, and what each symbol's group plays.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note_groups.h"
#include "midi/model/midi_tempo_groups.h"
#include "midi_test_document.h"
#include "model/staff.h"

namespace {

namespace kind = nv::note_group;

// Gives each test a part of three bars and a second track beside the master track. The document
// owns the part and track, while groups are made by the tests and go before the document does.
class NoteGroupTest : public ::testing::Test {
 public:
  NoteGroupTest() {
    part = doc.AddPart(3);
    track = doc.AddTrack(part);
  }
  CMidiMeasure* M(int bar) { return track->GetMeasure(bar); }
  // A note of the track's measure at a tick of the bar.
  CMidiNote* Note(int bar, int32_t time, int32_t duration, int32_t key = 60,
                  int32_t velocity = 85) {
    // The constructor sets the played duration and the next line the notated one. Both start
    // equal, so a test can tell what a render changed from what it must leave alone.
    auto* note = new CMidiNote(doc.midi().NextObjectId(), key, velocity, time, duration);
    note->SetNotatedDuration(duration);
    M(bar)->AddEvent(note);
    return note;
  }
  // Rows of key, time and duration in the measure's own event order. Other events, such as tempos,
  // are left out.
  std::vector<std::tuple<int32_t, int32_t, int32_t>> Notes(int bar) {
    std::vector<std::tuple<int32_t, int32_t, int32_t>> found;
    for (CMidiTrackEvent* event : M(bar)->GetEvents())
      if (auto* note = dynamic_cast<CMidiNote*>(event))
        found.emplace_back(note->GetKey(), note->GetTime(), note->GetDuration());
    return found;
  }

  nv::test::CMidiTestDocument doc;
  CMidiPart* part = nullptr;
  CMidiTrack* track = nullptr;
};

using NoteRows = std::vector<std::tuple<int32_t, int32_t, int32_t>>;

// Membership is recorded on three sides: the group lists its notes and measures, the note its
// groups and the measure its groups. Each change, from whichever side it is made, must update all
// of them.
TEST_F(NoteGroupTest, RegistrationKeepsNotesGroupsAndMeasuresInStep) {
  CMidiNote* a = Note(0, 0, 120);
  CMidiNote* b = Note(0, 240, 120);
  CMidiNote* c = Note(1, 0, 120);
  auto group = std::make_unique<CMidiSlur>(-1, 0);
  EXPECT_EQ(group->GetStartTime(), 0) << "no members";
  // Added as c, a, b on purpose: the group keeps its members in order of time, not of joining.
  group->AddEvent(c);
  group->AddEvent(a);
  a->JoinGroup(group.get());  // twice from the other side: still one member
  group->AddEvent(b);
  EXPECT_EQ(group->GetMembers(), (std::vector<CMidiTrackEvent*>{a, b, c}));
  // Measure 0 holds two members but is listed once.
  EXPECT_EQ(group->GetMeasures(), (std::vector<CMidiMeasure*>{M(0), M(1)}));
  EXPECT_EQ(M(0)->GetNoteGroups(), (std::vector<CMidiNoteGroup*>{group.get()}));
  EXPECT_EQ(group->GetStartTime(), 0);

  // The last member of a measure leaving unregisters that measure only.
  c->LeaveGroup(group.get());
  EXPECT_EQ(group->GetMeasures(), (std::vector<CMidiMeasure*>{M(0)}));
  EXPECT_TRUE(M(1)->GetNoteGroups().empty());
  // b is still a member in measure 0, so the measure stays registered after a has left.
  group->RemoveNote(a);
  EXPECT_EQ(group->GetMeasures(), (std::vector<CMidiMeasure*>{M(0)}));
  EXPECT_FALSE(a->HasGroups());

  // A deleted note leaves; a deleted group leaves its notes and measures.
  b->DetachFromMeasure(M(0), true);
  EXPECT_TRUE(group->GetMembers().empty());
  EXPECT_TRUE(M(0)->GetNoteGroups().empty());
  group->AddEvent(a);
  group.reset();
  EXPECT_FALSE(a->HasGroups());
  EXPECT_TRUE(M(0)->GetNoteGroups().empty());
}

TEST_F(NoteGroupTest, AMeasureGoingTakesItsRegistrationsAlong) {
  CMidiNote* a = Note(0, 0, 120);
  CMidiNote* b = Note(1, 0, 120);
  CMidiSlur group(-1, 0);
  group.AddEvent(a);
  group.AddEvent(b);
  // Removing the measure takes b with it, so the group loses both the measure and the member and
  // is left with a alone.
  track->RemoveMeasure(M(1), false, true);
  EXPECT_EQ(group.GetMeasures(), (std::vector<CMidiMeasure*>{M(0)}));
  EXPECT_EQ(group.GetMembers(), (std::vector<CMidiTrackEvent*>{a}));
}

// Renders one group at a time over plain notes and compares the played notes with worked examples.
// It also checks that the notated values stay as written and that nothing generated outlives its
// group.
TEST_F(NoteGroupTest, EachSymbolPlaysAsItsExamplesSay) {
  struct Case {
    const char* name;
    // Builds the group over the notes it is given (made in bar 0).
    std::function<CMidiNoteGroup*(std::vector<CMidiNote*>&)> make;
    NoteRows input;  // key, time, duration
    NoteRows played;
    std::vector<int32_t> velocities;  // empty: not checked
  };
  // Divisions drop the remainder. A staccato leaves 50% of 120, or 60, and at 0% one tick remains;
  // 0x80 in the value switches it off. A tenuto adds its share: 120 + 12 = 132. A mordent gives an
  // eighth to each of its first two notes, 15 of 120, which for 7 ticks is 0, so that note stays
  // whole. A turn splits 121 into five times 24. The arpeggio starts 10 ticks apart from the
  // lowest key up and keeps the common end at 60. The glissando spreads 200 ticks over five keys,
  // 40 each.
  const Case cases[] = {
      {"staccato 50%",
       [](auto&) { return new CMidiStaccatoTenuto(-1, true, 50); },
       {{60, 0, 120}},
       {{60, 0, 60}},
       {}},
      {"staccato 0%",
       [](auto&) { return new CMidiStaccatoTenuto(-1, true, 0); },
       {{60, 0, 120}},
       {{60, 0, 1}},
       {}},
      {"staccato switched off",
       [](auto&) { return new CMidiStaccatoTenuto(-1, true, 0x80 | 50); },
       {{60, 0, 120}},
       {{60, 0, 120}},
       {}},
      {"tenuto 10%",
       [](auto&) { return new CMidiStaccatoTenuto(-1, false, 10); },
       {{60, 0, 120}},
       {{60, 0, 132}},
       {}},
      {"mordent",
       [](auto&) { return new CMidiMordent(-1, false, 62); },
       {{60, 0, 120}},
       {{60, 0, 15}, {62, 15, 15}, {60, 30, 90}},
       {}},
      {"mordent on 7 ticks",
       [](auto&) { return new CMidiMordent(-1, true, 59); },
       {{60, 0, 7}},
       {{60, 0, 7}},
       {}},
      {"turn",
       [](auto&) { return new CMidiTurn(-1, 59, 62); },
       {{60, 0, 121}},
       {{60, 0, 24}, {59, 24, 24}, {60, 48, 24}, {62, 72, 24}, {60, 96, 24}},
       {}},
      {"trill speed 8",
       [](auto&) { return new CMidiTrill(-1, 8, 62); },
       {{60, 0, 120}},
       {{60, 0, 15},
        {62, 15, 15},
        {60, 30, 15},
        {62, 45, 15},
        {60, 60, 15},
        {62, 75, 15},
        {60, 90, 15},
        {62, 105, 15}},
       {}},
      {"crescendo 40 to 100",
       [](auto&) { return new CMidiCrescendo(-1, 40, 100); },
       {{60, 0, 60}, {62, 60, 60}, {64, 120, 60}},
       {{60, 0, 60}, {62, 60, 60}, {64, 120, 60}},
       {40, 70, 100}},
      {"accent kind 3",
       [](auto&) { return new CMidiAccent(-1, kind::kAccentFixed, 0); },
       {{60, 0, 120}},
       {{60, 0, 120}},
       {110}},
      {"slur 10%",
       [](auto&) { return new CMidiSlur(-1, 10); },
       {{60, 0, 120}, {62, 120, 120}},
       {{60, 0, 132}, {62, 120, 120}},
       {}},
      {"arpeggio",
       [](auto&) { return new CMidiArpeggio(-1, 64, false); },
       {{64, 0, 60}, {60, 0, 60}, {67, 0, 60}},
       {{60, 0, 60}, {64, 10, 50}, {67, 20, 40}},
       {}},
      {"glissando 60 to 64",
       [](auto&) { return new CMidiGlissando(-1); },
       {{60, 0, 100}, {64, 100, 100}},
       {{60, 0, 40}, {61, 40, 40}, {62, 80, 40}, {63, 120, 40}, {64, 160, 40}},
       {}},
      // Two strokes: every 30 ticks, each played 20.
      {"tremolo",
       [](auto&) { return new CMidiTremolo(-1, 2); },
       {{60, 0, 120}},
       {{60, 0, 20}, {60, 30, 20}, {60, 60, 20}, {60, 90, 20}},
       {}},
      {"tremolo longer than its note",
       [](auto&) { return new CMidiTremolo(-1, 0); },
       {{60, 0, 120}},
       {{60, 0, 120}},
       {}},
      // The second note itself plays last, its notated values kept.
      {"two-note tremolo",
       [](auto&) { return new CMidiAltTremolo(-1, 2); },
       {{60, 0, 120}, {64, 120, 120}},
       {{60, 0, 20},
        {64, 30, 20},
        {60, 60, 20},
        {64, 90, 20},
        {60, 120, 20},
        {64, 150, 20},
        {64, 180, 20}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the measure, so that the notes of the case before are neither rendered nor compared
    // again.
    M(0)->Clear(true);
    std::vector<CMidiNote*> notes;
    for (const auto& [key, time, duration] : c.input) notes.push_back(Note(0, time, duration, key));
    // The group is owned here and not by the measure, which is why it can be deleted below while
    // the notes stay.
    std::unique_ptr<CMidiNoteGroup> group(c.make(notes));
    for (CMidiNote* note : notes) group->AddEvent(note);
    M(0)->RenderNoteGroups();
    EXPECT_EQ(Notes(0), c.played);
    if (!c.velocities.empty()) {
      std::vector<int32_t> velocities;
      // Looks at the notes given to the group and not at generated ones. For the crescendo the
      // middle note starts halfway, so it gets (40 + 100) / 2 = 70.
      for (CMidiNote* note : notes) velocities.push_back(note->GetVelocity());
      EXPECT_EQ(velocities, c.velocities);
    }
    // The notated values never change.
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(notes[i]->GetNotatedDuration(), std::get<2>(c.input[i]));
      EXPECT_EQ(notes[i]->GetNotatedVelocity(), 85);
    }
    // With the group gone, no event left in the measure may still be marked as generated.
    group.reset();
    for (CMidiTrackEvent* event : M(0)->GetEvents()) EXPECT_FALSE(event->IsGenerated());
  }
}

// Compares pointers and not just values: a second render must fill the same note objects again,
// and make or drop notes only where the number differs.
TEST_F(NoteGroupTest, ARenderUsesTheNotesItMadeBeforeAgainAndDropsTheRest) {
  CMidiNote* note = Note(0, 0, 120);
  CMidiTrill trill(-1, 8, 62);
  trill.AddEvent(note);
  M(0)->RenderNoteGroups();
  const std::vector<CMidiNote*> first = trill.GetGenerated();
  // Eight notes sound in 120 ticks. The first is the written note itself, shortened, so the group
  // made seven.
  ASSERT_EQ(first.size(), 7u);
  // As a refresh from the score would, the note gets its length back.
  note->SetDuration(120);
  M(0)->RenderNoteGroups();
  EXPECT_EQ(trill.GetGenerated(), first);
  EXPECT_EQ(Notes(0).size(), 8u);
  // Slower: fewer notes, the first ones kept, the rest gone.
  note->SetDuration(120);
  // Speed 4 gives notes of 30 ticks, four in all and three of them generated. The 0 for the second
  // value leaves 62 as the other key.
  trill.SetValues(4, 0);
  M(0)->RenderNoteGroups();
  ASSERT_EQ(trill.GetGenerated().size(), 3u);
  EXPECT_TRUE(std::equal(trill.GetGenerated().begin(), trill.GetGenerated().end(), first.begin()));
  EXPECT_EQ(Notes(0), (NoteRows{{60, 0, 30}, {62, 30, 30}, {60, 60, 30}, {62, 90, 30}}));
}

TEST(TempoRamp, TenStepsGiveNineRampTemposAndTheBaseTempoBackAtTheEnd) {
  // From 100 to 200 percent of 120 quarters a minute over ticks 0 to 1000.
  const auto whole = CMidiAccelerando::Ramp(0, 1000, 100, 200, 500000, 0, 1920);
  ASSERT_EQ(whole.size(), 10u);
  // The 1000 ticks are cut into ten steps of 100. The nine tempos run evenly from 100 to 200
  // percent without the start value: the first is 111.1 percent of 120, or 133 when cut to a whole
  // number, and the ninth is 240. The tenth step brings back the 500000 passed in.
  EXPECT_EQ(whole.front(), std::make_pair(100, 60000000 / 133));
  EXPECT_EQ(whole[8], std::make_pair(900, 60000000 / 240));
  EXPECT_EQ(whole.back(), std::make_pair(1000, 500000));
  // Bar by bar the same steps.
  std::vector<std::pair<int32_t, int32_t>> byBars;
  // The last two arguments are the window to give tempos for. The first bar yields ticks 100 to
  // 400, the second 500 to 900, the third 1000 and the fourth nothing, so joining the bars neither
  // drops nor repeats a step.
  for (int32_t bar = 0; bar < 4; ++bar) {
    const auto part = CMidiAccelerando::Ramp(0, 1000, 100, 200, 500000, bar * 480, bar * 480 + 480);
    byBars.insert(byBars.end(), part.begin(), part.end());
  }
  EXPECT_EQ(byBars, whole);
  struct Case {
    const char* name;
    int32_t start, end, begin, endPercent;
  };
  // None of these ranges gives any tempo at all, not even the base tempo at the end. Nine ticks
  // are too few for ten steps of at least one tick.
  for (const Case& c :
       {Case{"empty range", 500, 500, 100, 200}, Case{"backwards", 600, 500, 100, 200},
        Case{"shorter than ten ticks", 0, 9, 100, 200}, Case{"no change", 0, 1000, 150, 150}}) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(
        CMidiAccelerando::Ramp(c.start, c.end, c.begin, c.endPercent, 500000, 0, 1920).empty());
  }
}

TEST_F(NoteGroupTest, AGeneratedNoteOverlappingItsKeyInTheSameStaffVoiceMovesOrGoes) {
  // Notes of key 60 in voice 0: one at 0 lasting 240 and one at 120 that a
  // group made. The later moves to 240 and keeps its end; with nothing left
  // it is deleted. Notes whose instrument is not a staff voice stay.
  CStaff staff(1);
  CMidiInstrument* voice0 = doc.Instrument(0);
  voice0->LinkToStaff(&staff, 0);
  CMidiInstrument* plain = doc.Instrument(1);
  struct Case {
    CMidiInstrument* instrument;
    // Tick at which the later note ends; it starts at 120. Moved to 240 it keeps 360 - 240 = 120
    // ticks, while an end at 200 leaves nothing.
    int32_t laterEnd;
    NoteRows played;
  };
  const Case cases[] = {
      {voice0, 360, {{60, 0, 240}, {60, 240, 120}}},
      {voice0, 200, {{60, 0, 240}}},
      {plain, 360, {{60, 0, 240}, {60, 120, 240}}},
  };
  for (const Case& c : cases) {
    M(0)->Clear(true);
    CMidiSlur owner(-1, 0x80);
    CMidiNote* first = Note(0, 0, 240);
    CMidiNote* later = Note(0, 120, c.laterEnd - 120);
    first->SetInstrument(c.instrument);
    later->SetInstrument(c.instrument);
    // Marks the note as made by the group although the test made it, because the clean-up moves or
    // deletes generated notes. The first note joins as a plain member, which registers the group
    // with the measure.
    later->SetGeneratingGroup(&owner);
    owner.AddEvent(first);
    M(0)->RenderNoteGroups();
    EXPECT_EQ(Notes(0), c.played);
    // The owner is destroyed at the end of this pass while the notes stay in the measure until the
    // next Clear, so their pointers to it have to go first.
    for (CMidiTrackEvent* event : M(0)->GetEvents()) event->SetGeneratingGroup(nullptr);
  }
}

TEST_F(NoteGroupTest, OfSeveralTempoEventsAtOneTimeTheGroupsEarlierOnesGo) {
  // Tempo events live in the master track.
  CMidiMeasure* master = part->GetTrack(0)->GetMeasure(0);
  CMidiSlur owner(-1, 0x80);
  // The note gives the group a member in the master track's measure and so registers the group
  // there; a tempo event alone is merely marked with its maker.
  auto* note = new CMidiNote(doc.midi().NextObjectId(), 60, 85, 0, 120);
  master->AddEvent(note);
  owner.AddEvent(note);
  auto tempo = [&](int32_t time, bool generated) {
    auto* event = new CMidiTempo(doc.midi().NextObjectId());
    event->SetTimes(time, time);
    if (generated) event->SetGeneratingGroup(&owner);
    master->AddEvent(event);
    return event;
  };
  // This generated tempo shares tick 0 with the plain one added after it, so it goes and the plain
  // one remains.
  tempo(0, true);
  CMidiTempo* own = tempo(0, false);
  CMidiTempo* lastA = tempo(240, true);
  CMidiTempo* lastB = tempo(240, true);
  master->RenderNoteGroups();
  std::vector<CMidiTrackEvent*> tempos;
  for (CMidiTrackEvent* event : master->GetEvents())
    if (dynamic_cast<CMidiTempo*>(event)) tempos.push_back(event);
  EXPECT_EQ(tempos, (std::vector<CMidiTrackEvent*>{own, lastA, lastB}));
  // Cleared for the same reason as in the test above: the owner dies before the document that
  // holds these events.
  for (CMidiTrackEvent* event : master->GetEvents()) event->SetGeneratingGroup(nullptr);
}

// Nothing is rendered here. ActsOn alone is asked, with all four groups on one note: the trill
// stands before the mordent and silences it, while the slur lies outside these kinds and acts
// regardless.
TEST_F(NoteGroupTest, GroupsOfKinds11To17ActOnlyWhenFirstAmongThemOnANote) {
  CMidiNote* note = Note(0, 0, 120);
  CMidiTrill trill(-1, 8, 62);
  CMidiMordent mordent(-1, false, 62);
  CMidiGlissando glissando(-1);
  CMidiSlur slur(-1, 0);
  // The element type is spelled out because a braced list of pointers to different classes has no
  // common type to deduce.
  for (CMidiNoteGroup* group :
       std::initializer_list<CMidiNoteGroup*>{&slur, &trill, &mordent, &glissando})
    group->AddEvent(note);
  EXPECT_TRUE(slur.ActsOn(*note));
  EXPECT_TRUE(trill.ActsOn(*note));
  EXPECT_FALSE(mordent.ActsOn(*note));
  EXPECT_TRUE(glissando.ActsOn(*note)) << "a glissando only yields to kinds 18 and more";
}

}  // namespace
