/*
 * Exercises the root object of the MIDI model through its public calls. A few tests use a bare
 * CMidi to show its state without a document, while the others go through CMidiTestDocument, add
 * parts and then query or change doc.midi(). The tables for durations, snap grids and play ranges
 * pair an input with the ticks expected from it, at 4/4 and mostly at division 120, where a bar is
 * 480 ticks. The part tests also read doc.notices, the list of change notices the document
 * collects, so they clear it before the step they measure.
 */
#include <gtest/gtest.h>

#include "midi/model/midi.h"
#include "midi/model/midi_meta_events.h"
#include "midi_test_document.h"

using nv::test::CMidiTestDocument;
namespace snap = nv::midi_snap;

namespace {

TEST(MidiRoot, ANewModel) {
  CMidi midi;
  EXPECT_EQ(midi.GetDivision(), 120);
  EXPECT_EQ(midi.GetFileFormat(), 1);
  EXPECT_TRUE(midi.IsWholePiece());
  EXPECT_FALSE(midi.IsLooping());
  EXPECT_EQ(midi.GetTransposition(), 0);
  EXPECT_EQ(midi.GetCurrentTime(), -1);
  // The eighth grid is chosen, but nothing snaps until a grid is applied.
  EXPECT_EQ(midi.GetSnapCommand(), snap::kEighth);
  EXPECT_EQ(midi.GetSnapTicks(), 1);
  for (int port = 0; port < CMidi::kPortCount; ++port) {
    EXPECT_EQ(midi.GetPortVolumeLeft(port), 0xCCCC);
    EXPECT_EQ(midi.GetPortVolumeRight(port), 0xCCCC);
  }
  // Port 32 and port -1 lie outside the range of the loop and answer 0, so a bad index is told
  // apart from the 0xCCCC of a real port.
  EXPECT_EQ(midi.GetPortVolumeRight(32), 0);
  EXPECT_EQ(midi.GetPortVolumeLeft(-1), 0);
  EXPECT_EQ(midi.GetDefaultTempo(), nullptr);
  // Without a document every id is 0.
  EXPECT_EQ(midi.NextObjectId(), 0);
  EXPECT_EQ(midi.NextObjectId(), 0);
  EXPECT_EQ(midi.GetOperationRecorder(), nullptr);
}

TEST(MidiRoot, AttachingADocumentStartsOverWithADefaultTempo) {
  CMidiTestDocument doc;
  ASSERT_NE(doc.midi().GetDefaultTempo(), nullptr);
  EXPECT_EQ(doc.midi().GetDefaultTempo()->GetBpm(), 120);
  EXPECT_EQ(doc.midi().GetOperationRecorder(), doc.GetOperationManager());
  EXPECT_EQ(doc.midi().GetInstrumentList(), &doc.instruments());
  // The counter is read before NextObjectId is called, because the model continues the document's
  // own numbering: the id it hands out is Last() + 1.
  const ObjectId last = doc.GetIdCounter().Last();
  EXPECT_EQ(doc.midi().NextObjectId(), static_cast<int32_t>(last + 1));
}

TEST(MidiRoot, TranspositionIsLimited) {
  CMidi midi;
  // Values outside -24 to 24 are cut to the nearer limit, so 30 is stored as 24; values inside,
  // the limits included, are stored unchanged.
  for (const auto& [asked, stored] : {std::pair{30, 24}, {-30, -24}, {24, 24}, {-7, -7}, {0, 0}}) {
    midi.SetTransposition(asked);
    EXPECT_EQ(midi.GetTransposition(), stored) << asked;
  }
}

// Code 4 gives the division itself, a quarter. One code lower doubles the length and one higher
// halves it, so code 1 is eight quarters: 8 x 120 = 960.
struct DurationCase {
  int32_t division, code, ticks;
};

class DurationCodes : public testing::TestWithParam<DurationCase> {};

TEST_P(DurationCodes, GiveTicks) {
  const DurationCase& c = GetParam();
  CMidiTestDocument doc;
  doc.AddPart(1);
  ASSERT_TRUE(doc.midi().SetDivision(c.division));
  EXPECT_EQ(doc.midi().TicksForDurationCode(c.code), c.ticks);
}

// Halving cuts fractions off: code 9 at 120 is 960 / 256 = 3.75 and gives 3. A code far past the
// useful ones, such as 40, ends at 0 ticks.
INSTANTIATE_TEST_SUITE_P(Cases, DurationCodes,
                         testing::Values(DurationCase{120, 1, 960}, DurationCase{120, 2, 480},
                                         DurationCase{120, 3, 240}, DurationCase{120, 4, 120},
                                         DurationCase{120, 5, 60}, DurationCase{120, 7, 15},
                                         DurationCase{120, 9, 3}, DurationCase{480, 4, 480},
                                         DurationCase{96, 6, 24}, DurationCase{96, 40, 0}));

struct SnapCase {
  int32_t division, command, ticks;
};

class SnapGrids : public testing::TestWithParam<SnapCase> {};

// The division is set before the grid, and the grid's ticks follow from it. A new model names the
// eighth grid yet reports 1 tick, so SetSnap is needed even for that grid to take effect.
TEST_P(SnapGrids, TicksOfTheGrid) {
  const SnapCase& c = GetParam();
  CMidiTestDocument doc;
  doc.AddPart(1);
  ASSERT_TRUE(doc.midi().SetDivision(c.division));
  doc.midi().SetSnap(c.command);
  EXPECT_EQ(doc.midi().GetSnapCommand(), c.command);
  EXPECT_EQ(doc.midi().GetSnapTicks(), c.ticks);
}

// A triplet grid is two thirds of the plain one: an eighth at 120 is 60 ticks and its triplet 40;
// at 96 they are 48 and 32. No grid means 1 tick, not 0. The raw command 12345 is kept as given
// and yields 3 ticks.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapGrids,
    testing::Values(SnapCase{120, snap::kNone, 1}, SnapCase{120, snap::kWhole, 480},
                    SnapCase{120, snap::kHalf, 240}, SnapCase{120, snap::kQuarter, 120},
                    SnapCase{120, snap::kEighth, 60}, SnapCase{120, snap::kEighthTriplet, 40},
                    SnapCase{120, snap::kSixteenth, 30}, SnapCase{120, snap::kSixteenthTriplet, 20},
                    SnapCase{120, snap::kThirtySecond, 15},
                    SnapCase{120, snap::kThirtySecondTriplet, 10}, SnapCase{120, 12345, 3},
                    SnapCase{96, snap::kEighthTriplet, 32}, SnapCase{480, snap::kQuarter, 480}));

// ---------------------------------------------------------------------------
// Play range

struct RangeCase {
  const char* name;
  int parts;  // 0: no parts; else one part with `bars` bars
  int bars;
  // Bar numbers counted from 0, both included in the range. They may come reversed, negative or
  // past the last bar.
  int32_t first, last;
  bool whole;
  // The expected end is the tick where the bar after the last one would start, except for the
  // whole piece, which ends one tick later.
  int32_t start, end;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const RangeCase& c, std::ostream* os) {
  *os << c.name;
}

class PlayRange : public testing::TestWithParam<RangeCase> {};

TEST_P(PlayRange, Ticks) {
  const RangeCase& c = GetParam();
  CMidiTestDocument doc;
  if (c.parts) doc.AddPart(c.bars);
  doc.midi().SetPlayRange(c.first, c.last, c.whole, false);
  EXPECT_EQ(doc.midi().GetPlayRangeStart(), c.start);
  EXPECT_EQ(doc.midi().GetPlayRangeEnd(), c.end);
}

// With four bars of 480 ticks, bars 1 to 2 run from 480 to 1440, and the whole piece ends at 1920
// + 1. Bars 5 and 2 are swapped and the 5 is cut to the last bar, 3, which gives 960 to 1920. A
// part without bars gives -1 for both ends, but a model without parts keeps 0 as its start.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayRange,
    testing::Values(RangeCase{"WholePiece", 1, 4, 1, 2, true, 0, 1921},
                    RangeCase{"Bars", 1, 4, 1, 2, false, 480, 1440},
                    RangeCase{"ReversedAndPastTheEnd", 1, 4, 5, 2, false, 960, 1920},
                    RangeCase{"NegativeBarsClampToTheFirst", 1, 4, -3, -1, false, 0, 480},
                    RangeCase{"PartsWithoutBars", 1, 0, 0, 1, false, -1, -1},
                    RangeCase{"NoParts", 0, 0, 0, 1, false, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeasureCount, CountsABarBegunPastTheLongestPart) {
  CMidiTestDocument doc;
  doc.AddPart(4);
  EXPECT_EQ(doc.midi().GetMeasureCount(), 4);
  // A second part one sixteenth longer.
  CMidiPart* longer = doc.AddPart(5);
  ASSERT_TRUE(longer->GetSystem(4)->SetTimeSignature(1, 16, 24, 8));
  // Four bars of 480 ticks plus one of 1/16, 30 ticks, make 1950. The longer part decides the
  // length, and its short fifth bar counts as a full measure below.
  EXPECT_EQ(doc.midi().GetLength(), 1950);
  EXPECT_EQ(doc.midi().GetMeasureCount(), 5);
  EXPECT_EQ(CMidi().GetMeasureCount(), 0);
}

// ---------------------------------------------------------------------------
// Parts

TEST(Parts, InsertingAndRemovingTellTheViews) {
  CMidiTestDocument doc;
  CMidiPart* a = doc.AddPart(1);
  doc.AddTrack(a);
  doc.AddTrack(a);
  CMidiPart* b = doc.AddPart(1);
  for (int i = 0; i < 3; ++i) doc.AddTrack(b);
  // Building the parts above has already produced notices; clearing them lets the checks below
  // index from 0.
  doc.notices.clear();

  CMidiPart* c = doc.midi().CreatePart(2);
  EXPECT_EQ(c->GetPartIndex(), 2);
  // A part comes with one track of its own, so a has 1 + 2 tracks and b has 1 + 3, and the new
  // third part starts at global track 7.
  EXPECT_EQ(c->GetFirstGlobalTrackIndex(), 7);
  ASSERT_GE(doc.notices.size(), 1u);
  EXPECT_EQ(doc.notices[0].code, nv::midi_update::kPartInserted);
  EXPECT_EQ(doc.notices[0].object, c);

  // Inserting in front moves the parts behind it: their part indexes rise by one and their global
  // track indexes by the one track of the new part.
  CMidiPart* d = doc.midi().CreatePart(0);
  EXPECT_EQ(a->GetPartIndex(), 1);
  EXPECT_EQ(a->GetFirstGlobalTrackIndex(), 1);
  EXPECT_EQ(c->GetFirstGlobalTrackIndex(), 8);

  doc.notices.clear();
  // Taken before the removal, so that the checks afterwards compare a plain number and need not
  // read the removed part.
  const int32_t id = d->GetId();
  doc.midi().RemovePart(d, true);
  ASSERT_EQ(doc.notices.size(), 2u);
  EXPECT_EQ(doc.notices[0].code, nv::midi_update::kPartRemoving);
  EXPECT_EQ(doc.notices[1].code, nv::midi_update::kPartRemoved);
  EXPECT_EQ(doc.notices[0].objectId, id);
  EXPECT_EQ(doc.notices[1].objectId, id);
  EXPECT_EQ(doc.notices[0].object, doc.notices[1].object);
  EXPECT_EQ(a->GetPartIndex(), 0);
  EXPECT_EQ(c->GetFirstGlobalTrackIndex(), 7);
  doc.midi().RemovePart(d, true);  // no longer in the model: nothing
  EXPECT_EQ(doc.notices.size(), 2u);
}

TEST(Parts, TrackNavigationAcrossParts) {
  CMidiTestDocument doc;
  CMidi& midi = doc.midi();
  EXPECT_EQ(midi.GetNextTrack(nullptr), nullptr);
  CMidiPart* a = doc.AddPart(1);
  CMidiTrack* a1 = doc.AddTrack(a);
  CMidiPart* empty = midi.CreatePart(1);
  // Removing the track the part was created with leaves a part without tracks between a and b, the
  // gap the navigation has to meet.
  empty->RemoveTrack(empty->GetFirstTrack(), true);
  CMidiPart* b = doc.AddPart(1);
  CMidiTrack* b1 = doc.AddTrack(b);

  // A null argument asks for the end of the model to start from: the first track going forward,
  // the last going backward.
  EXPECT_EQ(midi.GetNextTrack(nullptr), a->GetFirstTrack());
  EXPECT_EQ(midi.GetNextTrack(a->GetFirstTrack()), a1);
  EXPECT_EQ(midi.GetNextTrack(a1), nullptr);  // the next part has no track
  EXPECT_EQ(midi.GetPreviousTrack(nullptr), b1);
  // The step into a neighbouring part does not jump over one without tracks, so the walk stops
  // here although a lies further back.
  EXPECT_EQ(midi.GetPreviousTrack(b->GetFirstTrack()), nullptr);
  EXPECT_EQ(midi.GetPreviousTrack(a->GetFirstTrack()), nullptr);
  EXPECT_EQ(midi.GetNextPart(nullptr), a);
  EXPECT_EQ(midi.GetPreviousPart(nullptr), b);
  EXPECT_EQ(midi.GetNextPart(b), nullptr);
  // A track that belongs to no part has no neighbours, so the answer is null.
  CMidiTrack stray(1, nullptr, false);
  EXPECT_EQ(midi.GetNextTrack(&stray), nullptr);
}

TEST(Format, ConvertingAFormatOneModelChangesNothing) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  doc.AddNote(part->GetFirstTrack(), 0, 10, 60, doc.Instrument(2));
  doc.midi().ConvertToFormat1(true);
  EXPECT_EQ(part->GetTrackCount(), 1);
  // Setting the format leaves the track count at 1; the conversion that follows makes the second
  // track and sets the format back to 1.
  doc.midi().SetFileFormat(0);
  doc.midi().ConvertToFormat1(true);
  EXPECT_EQ(part->GetTrackCount(), 2);
  EXPECT_EQ(doc.midi().GetFileFormat(), 1);
}

// Ticks times microseconds leaves 32 bits long before a piece ends.
TEST(Milliseconds, ComputedIn64Bits) {
  // The arguments are division, ticks and microseconds per quarter: 120 ticks at division 120 are
  // one quarter, 500000 microseconds or 500 ms. The third case gives 8333333.33 and drops the
  // fraction.
  EXPECT_EQ(TicksToMilliseconds(120, 120, 500000), 500);
  EXPECT_EQ(TicksToMilliseconds(960, 96000, 500000), 50000);
  EXPECT_EQ(TicksToMilliseconds(120, 1000000, 1000000), 8333333);
  EXPECT_EQ(TicksToMilliseconds(0, 100, 500000), 0);
  CMidiTestDocument doc;
  // At the default 120 BPM a quarter lasts 500 ms, and 480 ticks are four quarters.
  EXPECT_EQ(doc.midi().TicksToMilliseconds(480), 2000);
}

}  // namespace
