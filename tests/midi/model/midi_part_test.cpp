/*
 * Checks how a part of a song turns ticks into bars, beats and texts and back, and how it manages
 * its tracks. The time tests build parts with equal or mixed bar lengths and compare conversions
 * in both directions, including ticks beyond the last bar. The track tests insert, remove and move
 * tracks, then check what has to stay in step: positions, song-wide indexes, the measure slots of
 * each bar, the notices sent and the calls to the player. The remaining tests split a track by
 * channel, look up the program change that governs a note, and build display names.
 */
#include "midi/model/midi_part.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_player.h"
#include "midi/model/midi_style.h"
#include "midi_test_document.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/profile_store.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"
#include "support/test_support.h"

using nv::test::CMidiTestDocument;

namespace {

// ---------------------------------------------------------------------------
// Ticks <-> bar:beat:tick

struct TickCase {
  int32_t tick;
  // These count from 0, while the bar and beat in the text count from 1.
  int32_t bar, beat, rest;
  const char* text;
};

class BarBeatTick : public testing::TestWithParam<TickCase> {};

// 4/4 at 120 (bar 480, beat 120), two bars: ticks past the end keep
// counting bars of the last bar's length.
TEST_P(BarBeatTick, ConvertsAndFormats) {
  const TickCase& c = GetParam();
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  // The outputs start at -1, so one that is left unwritten cannot pass for a 0.
  int32_t bar = -1, beat = -1, rest = -1;
  // With two bars of 480, tick 1000 is past the end: two bars make 960, which leaves bar 2, beat
  // 0, tick 40. Tick 5000 is ten bars (4800), one beat (120) and 80.
  part->TicksToBarBeatTick(c.tick, bar, beat, rest);
  EXPECT_EQ(bar, c.bar);
  EXPECT_EQ(beat, c.beat);
  EXPECT_EQ(rest, c.rest);
  EXPECT_EQ(part->FormatTime(c.tick), c.text);
  // The way back must give the same tick, both from the three numbers and from the text.
  EXPECT_EQ(part->BarBeatTickToTicks(c.bar, c.beat, c.rest), c.tick);
  EXPECT_EQ(part->ParseTime(c.text), c.tick);
}

INSTANTIATE_TEST_SUITE_P(Cases, BarBeatTick,
                         testing::Values(TickCase{0, 0, 0, 0, "1:1:0000"},
                                         TickCase{479, 0, 3, 119, "1:4:0119"},
                                         TickCase{480, 1, 0, 0, "2:1:0000"},
                                         TickCase{1000, 2, 0, 40, "3:1:0040"},
                                         TickCase{5000, 10, 1, 80, "11:2:0080"}));

struct ToTicksCase {
  const char* name;
  // Bar and beat count from 0, and the beat may be larger than the bar has beats.
  int32_t bar, beat, tick;
  int32_t expected;
};
void PrintTo(const ToTicksCase& c, std::ostream* os) {
  *os << c.name;
}

class BarBeatTickToTicks : public testing::TestWithParam<ToTicksCase> {};

// Bars 0 and 1 in 4/4, bar 2 in 3/4, bar 3 in 4/4 again (bar starts 0, 480,
// 960, 1320, end 1800).
TEST_P(BarBeatTickToTicks, CarriesBeatsIntoTheFollowingBars) {
  const ToTicksCase& c = GetParam();
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(4);
  ASSERT_TRUE(part->GetSystem(2)->SetTimeSignature(3, 4, 24, 8));
  ASSERT_TRUE(part->GetSystem(3)->SetTimeSignature(4, 4, 24, 8));
  // Surplus beats are used up bar by bar, each bar with its own length. Bar 1 with 7 beats and 30
  // ticks starts at 480, spends four beats to reach 960, and its last three fill the 3/4 bar up to
  // 1320, which gives 1350. Past the end the last bar's length goes on: bar 6 is 1800 + 2 * 480 =
  // 2760. A negative bar, beat or tick gives 0.
  EXPECT_EQ(part->BarBeatTickToTicks(c.bar, c.beat, c.tick), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BarBeatTickToTicks,
                         testing::Values(ToTicksCase{"FifthBeatRunsIntoTheNextBar", 1, 5, 0, 1080},
                                         ToTicksCase{"BarZeroTakesTheBeatsAsTheyAre", 0, 5, 0, 600},
                                         ToTicksCase{"ThreeFourBar", 2, 2, 7, 1207},
                                         // Four beats into the 3/4 bar are its three and one of the
                                         // next, whatever the bar before holds.
                                         ToTicksCase{"BeatsOverflowTheThreeFourBar", 2, 4, 0, 1440},
                                         ToTicksCase{"BeatsOverflowIntoTheThreeFourBar", 1, 7, 30,
                                                     1350},
                                         ToTicksCase{"BeatsOverflowPastTheLastBar", 3, 9, 0, 2400},
                                         ToTicksCase{"BarsPastTheEnd", 6, 0, 0, 2760},
                                         ToTicksCase{"NegativeBar", -1, 0, 0, 0},
                                         ToTicksCase{"NegativeBeat", 1, -1, 0, 0},
                                         ToTicksCase{"NegativeTick", 1, 0, -1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bars of 480, 480, 360 (3/4) and then 480 ticks (starts 0, 480, 960,
// 1320, 1800, 2280, 2760, 3240; end 3720): ticks before and after the middle
// of the song, where the search starts from either end, find the same bars.
TEST(FindSystemAt, TheLastBarStartingByTheTickFromEitherEnd) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(8);
  ASSERT_TRUE(part->GetSystem(2)->SetTimeSignature(3, 4, 24, 8));
  ASSERT_TRUE(part->GetSystem(3)->SetTimeSignature(4, 4, 24, 8));
  // The table below depends on these bar starts, so the test stops here if the 3/4 bar did not
  // shorten the song by 120 ticks.
  ASSERT_EQ(part->GetSystem(7)->GetStart(), 3240);
  struct Case {
    int32_t tick;
    // When set, a tick on a bar line counts as the end of the bar before it: 480 gives bar 0, and
    // 481 gives bar 1. Tick 0 has no bar before it and stays in bar 0.
    bool endInclusive;
    int32_t bar;
  };
  const Case cases[] = {
      {-5, false, 0},   {0, false, 0},   {0, true, 0},     {479, false, 0},  {480, false, 1},
      {480, true, 0},   {481, true, 1},  {1319, false, 2}, {1320, false, 3}, {1320, true, 2},
      {1800, false, 4}, {1800, true, 3}, {2279, false, 4}, {2280, false, 5}, {3239, false, 6},
      {3240, false, 7}, {3240, true, 6}, {3719, false, 7}, {3720, true, 7},  {90000, false, 7},
  };
  for (const Case& c : cases) {
    // Ticks outside the song are held to its bars: -5 finds the first one and 90000 the last.
    const CMidiSystem* found = part->FindSystemAt(c.tick, c.endInclusive);
    ASSERT_NE(found, nullptr) << c.tick;
    EXPECT_EQ(found->GetBarIndex(), c.bar)
        << "tick " << c.tick << (c.endInclusive ? " at end" : "");
  }
  // Without bars there is nothing to fall back on, so callers must expect null for an empty part.
  EXPECT_EQ(doc.AddPart(0)->FindSystemAt(100, false), nullptr);
}

// The parameterised suite above runs under the name Cases/BarBeatTick, so this plain test does not
// share a suite with it.
TEST(BarBeatTick, APartWithoutBarsAnswersZero) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(0);
  int32_t bar = -1, beat = -1, rest = -1;
  part->TicksToBarBeatTick(700, bar, beat, rest);
  EXPECT_EQ(bar, 0);
  EXPECT_EQ(beat, 0);
  EXPECT_EQ(rest, 0);
  // Even bar 2, beat 1 gives 0, since there is no last bar whose length could be continued.
  EXPECT_EQ(part->BarBeatTickToTicks(2, 1, 0), 0);
  EXPECT_EQ(part->GetEndTime(), 0);
}

// ---------------------------------------------------------------------------
// Time texts in both formats

class TimeTexts : public nv::test::ScratchDirTest {
 protected:
  TimeTexts() : ScratchDirTest("midi_time_texts"), store_(dir_ / "Notevander.conf") {
    settings_ = std::make_unique<IPropertiesOwner>(store_);
    RegisterProgramOptions(*settings_);
    doc_.midi().SetProgramSettings(settings_.get());
    part_ = doc_.AddPart(4);
  }
  void ShowTicks(bool ticks) { settings_->SetSettingInt(nv::opt::kMidiTimeDisplay, ticks ? 1 : 0); }

  nv::CProfileStore store_;
  std::unique_ptr<IPropertiesOwner> settings_;
  // Declared after the settings it points to, so the document is destroyed before them.
  CMidiTestDocument doc_;
  CMidiPart* part_ = nullptr;
};

struct ParseCase {
  const char* text;
  bool ticks;
  // The tick, or -1 for a text that is refused; 0 cannot stand for failure because it is a valid
  // time.
  int32_t expected;
};

class ParseTime : public TimeTexts, public testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTime, InvalidTextGivesMinusOne) {
  const ParseCase& c = GetParam();
  ShowTicks(c.ticks);
  // In bars and beats the tick may be left out but the beat may not: 3:1 is 960, while 3 alone
  // fails. Beat 5 of a 4/4 bar carries over, so 1:5:0 is 4 * 120 = 480. In ticks 12x gives its
  // leading 12, but 0x is refused although 0 is accepted.
  EXPECT_EQ(part_->ParseTime(c.text), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseTime,
                         testing::Values(ParseCase{"3:1:40", false, 1000},
                                         ParseCase{"3:1", false, 960},
                                         ParseCase{"1:5:0", false, 480},
                                         ParseCase{"0:1:0", false, -1},
                                         ParseCase{"1:0:0", false, -1},
                                         ParseCase{"1:1:-5", false, -1}, ParseCase{"3", false, -1},
                                         ParseCase{"abc", false, -1}, ParseCase{"abc", true, -1},
                                         ParseCase{"0", true, 0}, ParseCase{"1000", true, 1000},
                                         ParseCase{"12x", true, 12}, ParseCase{"0x", true, -1}));

TEST_F(TimeTexts, FormatFollowsTheSetting) {
  EXPECT_EQ(part_->FormatTime(1000), "3:1:0040");
  EXPECT_EQ(part_->FormatBarBeatTick(2, 0, 40), "3:1:0040");
  ShowTicks(true);
  EXPECT_EQ(part_->FormatTime(1000), "1000");
  // The setting governs this method too: bar 2, beat 0, tick 40 is put together to 2 * 480 + 40.
  EXPECT_EQ(part_->FormatBarBeatTick(2, 0, 40), "1000");
  int32_t bar = 0, beat = 0, tick = 0;
  // In tick mode the text is a tick count and is split into bar, beat and tick afterwards, so the
  // caller gets the same three numbers in either mode.
  ASSERT_TRUE(part_->ParseBarBeatTick("1000", bar, beat, tick));
  EXPECT_EQ(bar, 2);
  EXPECT_EQ(tick, 40);
}

// ---------------------------------------------------------------------------
// Tracks and their global indexes

TEST(Tracks, InsertingAtTheFrontShiftsIndexesAndSlots) {
  CMidiTestDocument doc;
  CMidiPart* first = doc.AddPart(2);
  doc.AddTrack(first);
  doc.AddTrack(first);
  CMidiPart* second = doc.AddPart(2);
  CMidiTrack* master = second->GetFirstTrack();
  CMidiTrack* other = doc.AddTrack(second);
  // The first part has its master track and two added ones, which take the indexes 0 to 2.
  EXPECT_EQ(second->GetFirstGlobalTrackIndex(), 3);
  EXPECT_EQ(other->GetGlobalIndex(), 4);

  doc.notices.clear();
  auto* front = new CMidiTrack(doc.midi().NextObjectId(), first, false);
  first->InsertTrack(0, front);
  EXPECT_EQ(front->GetTrackIndex(), 0);
  // Being the master track goes with the track and not with position 0: it has moved to position 1
  // and is still the master.
  EXPECT_EQ(first->GetTrack(1)->IsMaster(), true);
  EXPECT_EQ(first->GetTrack(1)->GetTrackIndex(), 1);
  // Every bar got an empty slot in front; the old measures moved along.
  for (CMidiSystem* bar = first->GetFirstSystem(); bar; bar = bar->GetNextSystem()) {
    EXPECT_EQ(bar->GetMeasureAt(0), nullptr);
    EXPECT_EQ(bar->GetMeasureAt(1)->GetTrack(), first->GetTrack(1));
  }
  // A track inserted in one part moves the song-wide indexes of the parts after it up by one.
  EXPECT_EQ(second->GetFirstGlobalTrackIndex(), 4);
  EXPECT_EQ(master->GetGlobalIndex(), 4);
  EXPECT_EQ(other->GetGlobalIndex(), 5);
  // The shifted tracks send no notices of their own; one notice covers the insertion.
  ASSERT_EQ(doc.notices.size(), 1u);
  EXPECT_EQ(doc.notices[0].code, nv::midi_update::kTrackInserted);
  EXPECT_EQ(doc.notices[0].object, front);

  doc.notices.clear();
  // The id is read now because RemoveTrack with true deletes the track.
  const int32_t frontId = front->GetId();
  first->RemoveTrack(front, true);
  EXPECT_EQ(second->GetFirstGlobalTrackIndex(), 3);
  EXPECT_EQ(other->GetGlobalIndex(), 4);
  EXPECT_TRUE(first->GetFirstTrack()->IsMaster());
  EXPECT_EQ(first->GetFirstSystem()->GetSlotCount(), 3);
  // The first notice comes before the removal and the second after it, when the track is known by
  // its id only.
  ASSERT_EQ(doc.notices.size(), 2u);
  EXPECT_EQ(doc.notices[0].code, nv::midi_update::kTrackRemoving);
  EXPECT_EQ(doc.notices[1].code, nv::midi_update::kTrackRemoved);
  EXPECT_EQ(doc.notices[1].objectId, frontId);
}

TEST(Tracks, ATrackWithMoreMeasuresThanBarsAddsBars) {
  CMidiTestDocument doc;
  CMidiPart* from = doc.AddPart(3);
  CMidiTrack* track = doc.AddTrack(from);
  CMidiPart* to = doc.AddPart(1);
  // With false the track survives with its three measures, ready to be put into another part.
  from->RemoveTrack(track, false);
  to->AppendTrack(track);
  ASSERT_EQ(to->GetSystemCount(), 3);
  int index = 0;
  // Each measure must be attached to the bar with its own index, and the bar must find the measure
  // again through the track.
  for (CMidiMeasure* measure = track->GetFirstMeasure(); measure;
       measure = measure->GetNextMeasure(), ++index) {
    EXPECT_EQ(measure->GetSystem(), to->GetSystem(index));
    EXPECT_EQ(to->GetSystem(index)->GetMeasure(track), measure);
  }
  // The two added bars are 480 ticks long like the existing one, so the third starts at 2 * 480 =
  // 960.
  EXPECT_EQ(to->GetSystem(2)->GetStart(), 960);
}

TEST(Tracks, RemovingTheDrumTrackClearsIt) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  part->EnsureAutoDrumTrack();
  CMidiTrack* drums = part->GetAutoDrumTrack();
  ASSERT_NE(drums, nullptr);
  EXPECT_FALSE(drums->IsEditable());
  EXPECT_EQ(drums->GetName(), nv::LoadResString(IDS_AUTOMATIC_DRUM_TRACK));
  // The drum track gets a measure for each bar the part has.
  EXPECT_EQ(drums->GetMeasureCount(), 2);
  EXPECT_TRUE(drums->IsAutoDrumTrack());
  part->RemoveTrack(drums, true);
  // The part keeps a pointer to its drum track, which would dangle if the removal did not clear
  // it.
  EXPECT_EQ(part->GetAutoDrumTrack(), nullptr);
}

// Records the tracks the model tells its player of.
class CTrackWatchingPlayer : public IMidiPlayer {
 public:
  explicit CTrackWatchingPlayer(std::vector<std::string>& seen) : m_seen(seen) {}
  bool IsPlaying() const override { return false; }
  bool IsRecording() const override { return false; }
  bool HasLeftStart() const override { return false; }
  bool IsLinear() const override { return false; }
  void Play(bool) override {}
  void Record(int32_t) override {}
  void Pause() override {}
  void Reset() override {}
  void OnTrackInserted(CMidiTrack* track) override { m_seen.push_back("+" + track->GetName()); }
  void OnTrackRemoved(CMidiTrack* track) override {
    // Told while the track is still in its part.
    m_seen.push_back("-" + track->GetName() + (track->GetPart() ? "" : " (gone)"));
  }

 private:
  // Refers to the test's own list, which must outlive the player.
  std::vector<std::string>& m_seen;
};

TEST(Tracks, TracksComingAndGoingReachThePlayerAndTakeThePartsStyle) {
  std::vector<std::string> seen;
  // The factory is global and captures the local list by reference, so it has to be reset before
  // the test ends.
  SetMidiPlayerFactory([&seen](CMidi&) { return std::make_unique<CTrackWatchingPlayer>(seen); });
  {
    CMidiTestDocument doc;
    CMidiPart* part = doc.AddPart(2);
    // The player is fetched before more tracks are added, so that it hears of the melody track.
    ASSERT_NE(doc.midi().GetPlayer(false), nullptr);
    auto swing = std::make_shared<CStyleSwing>();
    part->SetStyle(swing);

    CMidiTrack* melody = doc.AddTrack(part, "melody");
    // The track was added after the style was set and takes it on arrival; clearing the part's
    // style below clears it in the track again.
    EXPECT_EQ(melody->GetStyle(), swing.get());
    part->EnsureAutoDrumTrack();
    CMidiTrack* master = part->GetFirstTrack();
    CMidiTrack* drums = part->GetAutoDrumTrack();
    // Neither the master track nor the drum track plays a style.
    for (CMidiTrack* plain : {master, drums}) {
      plain->SetStyle(swing);
      EXPECT_EQ(plain->GetStyle(), nullptr) << plain->GetName();
    }
    part->SetStyle(nullptr);
    EXPECT_EQ(melody->GetStyle(), nullptr);

    part->RemoveTrack(melody, true);
    // The last entry has no "(gone)", which shows that the player was told before the track left
    // its part. The order is that of the calls above.
    EXPECT_EQ(seen, (std::vector<std::string>{"+melody", "+" + drums->GetName(), "-melody"}));
    doc.midi().ReleasePlayer();
  }
  SetMidiPlayerFactory({});
}

TEST(Tracks, OnlyTheMasterTrackOfAPartWithoutScoreIsKept) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiTrack* track = doc.AddTrack(part);
  EXPECT_FALSE(part->CanDeleteTrack(part->GetFirstTrack()));
  EXPECT_TRUE(part->CanDeleteTrack(track));
  CMidiTestDocument other;
  // A track that belongs to another document's part is refused as well.
  EXPECT_FALSE(part->CanDeleteTrack(other.AddPart(1)->GetFirstTrack()));
}

// ---------------------------------------------------------------------------
// Splitting a format-0 track by channel

TEST(SplitByChannel, OneTrackPerChannelInChannelOrder) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* master = part->GetFirstTrack();
  // The instruments are made in the order 9, 0, 3, so that channel order cannot be mistaken for
  // order of creation.
  CMidiInstrument* drums = doc.Instrument(9);
  CMidiInstrument* piano = doc.Instrument(0);
  CMidiInstrument* bass = doc.Instrument(3);
  CMidiNote* hit = doc.AddNote(master, 0, 120, 36, drums);
  CMidiNote* chord = doc.AddNote(master, 360, 240, 60, piano);  // tied into bar 2
  CMidiNote* low = doc.AddNote(master, 600, 60, 40, bass);
  auto* tempo = new CMidiTempo(doc.midi().NextObjectId());
  master->GetFirstMeasure()->AddEvent(tempo);
  master->SetEndOfTrack(960);

  // Channels 0, 3 and 9 become tracks 1, 2 and 3 behind the master track; unused channels get no
  // track.
  part->SplitByChannel(true);
  ASSERT_EQ(part->GetTrackCount(), 4);
  EXPECT_TRUE(part->GetTrack(0)->IsMaster());
  EXPECT_EQ(hit->GetTrack(), part->GetTrack(3));
  EXPECT_EQ(chord->GetTrack(), part->GetTrack(1));
  EXPECT_EQ(chord->GetTieNext()->GetTrack(), part->GetTrack(1));
  EXPECT_EQ(low->GetTrack(), part->GetTrack(2));
  // A tempo has no channel and stays in the master track.
  EXPECT_EQ(tempo->GetTrack(), master);
  ASSERT_NE(master->GetEndOfTrack(), nullptr);
  for (int i = 1; i < 4; ++i) {
    CMidiTrack* track = part->GetTrack(i);
    EXPECT_EQ(track->GetMeasureCount(), 2);
    ASSERT_NE(track->GetEndOfTrack(), nullptr) << i;
    // Each new track gets an end of its own at the tick where the split track ended.
    EXPECT_EQ(track->GetEndOfTrack()->GetAbsoluteTime(), 960) << i;
  }
  // The use counts went with the notes.
  EXPECT_EQ(master->GetUseCount(piano), 0);
  // The chord runs from 360 to 600 and is cut at the bar line at 480, so it counts as two notes.
  EXPECT_EQ(part->GetTrack(1)->GetNoteUseCount(piano), 2);
  // The chain's note-off moved with its last piece.
  EXPECT_EQ(chord->GetChainEndEvent()->GetTrack(), part->GetTrack(1));
}

TEST(SplitByChannel, WithoutSplitOneTrackTakesEveryChannel) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiTrack* master = part->GetFirstTrack();
  CMidiNote* a = doc.AddNote(master, 0, 10, 60, doc.Instrument(4));
  CMidiNote* b = doc.AddNote(master, 20, 10, 62, doc.Instrument(1));
  part->SplitByChannel(false);
  // Channels 4 and 1 share a single new track behind the master track.
  ASSERT_EQ(part->GetTrackCount(), 2);
  EXPECT_EQ(a->GetTrack(), part->GetTrack(1));
  EXPECT_EQ(b->GetTrack(), part->GetTrack(1));
}

TEST(ProgramInstrument, TheLatestProgramChangeOfTheChannelAndPortGoverns) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* own = doc.AddTrack(part);
  CMidiTrack* other = doc.AddTrack(part);
  CMidiInstrument* channel2 = doc.Instrument(2);
  CMidiInstrument* channel2Later = doc.Instrument(2);
  CMidiInstrument* channel3 = doc.Instrument(3);
  // Same channel as the first two but on port 1, so a lookup by channel alone would pick the wrong
  // instrument.
  CMidiInstrument* channel2Port1 = doc.Instrument(2, 1);
  auto program = [&](CMidiTrack* track, int32_t tick, CMidiInstrument* instrument) {
    auto* event = new CMidiProgramChange(doc.midi().NextObjectId());
    event->SetTimes(tick, tick);
    track->GetFirstMeasure()->AddEvent(event);
    event->SetInstrument(instrument);
  };
  program(other, 100, channel2);
  program(other, 150, channel2Later);
  program(other, 160, channel3);
  program(other, 170, channel2Port1);
  CMidiNote* note = doc.AddNote(own, 200, 10, 60, channel2);
  // Two changes on channel 2 and port 0 come before the note at 200, at ticks 100 and 150, and the
  // later one wins. Those at 160 and 170 are later still but differ in channel or port.
  EXPECT_EQ(part->FindProgramInstrument(note, 2, 0), channel2Later);
  EXPECT_EQ(part->FindProgramInstrument(note, 2, 1), channel2Port1);
  // No program change on channel 5 gives null, which callers must expect.
  EXPECT_EQ(part->FindProgramInstrument(note, 5, 0), nullptr);
  // The note's own track wins over later program changes elsewhere.
  program(own, 10, channel2);
  // The change at tick 10 in the note's own track beats the one at 150 in the other track, so the
  // track is weighed before the time.
  EXPECT_EQ(part->FindProgramInstrument(note, 2, 0), channel2);
}

TEST(DisplayName, NumbersFromOne) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  // The number is the part's position in the song plus one; the name and its colon are added only
  // when there is a name.
  EXPECT_EQ(part->GetDisplayName(true), "1");
  EXPECT_EQ(part->GetDisplayName(false), "Score Part  1");
  part->SetName("Flute");
  EXPECT_EQ(part->GetDisplayName(true), "1: Flute");
  EXPECT_EQ(part->GetDisplayName(false), "Score Part  1: Flute");
}

}  // namespace
