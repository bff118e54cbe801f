// The rules of the MIDI editor's small dialogs: typed numbers, the pitch
// lists that start at 127 and the kinds the new-event dialog offers.
#include "midi/viewmodels/midi_dialog_rules.h"

#include <gtest/gtest.h>

#include "midi/model/midi_status.h"

namespace {

namespace st = nv::midi_status;

// Two stages are tested: whether a text may stand while it is typed, and what number is read from
// it afterwards. A transposition may have a sign and leading blanks and is accepted up to 64. A
// positive number takes digits alone and refuses zero, but lets an empty box stand, so that the
// user can clear it before typing.
TEST(MidiDialogNumbers, TypedTextIsAcceptedOrRefusedAsEachDialogSays) {
  const struct {
    const char* text;
    bool transposition;
    bool positive;
  } cases[] = {
      {"-12", true, false},  {"64", true, true},   {"65", false, true}, {"-70", false, false},
      {"  +3", true, false}, {"", false, true},    {"0", true, false},  {"00", true, false},
      {"100", false, true},  {"1a", false, false}, {"-", false, false}, {"007", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTranspositionText(c.text), c.transposition) << '"' << c.text << '"';
    EXPECT_EQ(IsPositiveNumberText(c.text), c.positive) << '"' << c.text << '"';
  }
  const struct {
    const char* text;
    bool read;
    int32_t value;
  } leaving[] = {
      {"150", true, 150}, {"0", true, 1}, {"7x", true, 7}, {"x7", false, 0}, {"", false, 0}};
  for (const auto& c : leaving) {
    int32_t value = 0;
    // Reading is more lenient than typing: leading digits are enough, so "7x" gives 7, and 0 is
    // raised to 1. Without a leading digit it fails, and the value is then not compared.
    EXPECT_EQ(ReadPositiveNumberText(c.text, value), c.read) << c.text;
    if (c.read) EXPECT_EQ(value, c.value) << c.text;
  }
}

// The limit of 100 belongs to stepping, not to the text: "250" is accepted as typed, and the next
// step, even upwards, brings it to 100.
TEST(MidiDialogNumbers, RepetitionsRefuseZerosAndStepWithinOneToAHundred) {
  for (auto [text, ok] : {std::pair<const char*, bool>{"0", false},
                          {"00", false},
                          {"", false},
                          {"10", true},
                          {"250", true},
                          {"1 ", false}})
    EXPECT_EQ(IsRepetitionsText(text), ok) << '"' << text << '"';
  EXPECT_EQ(StepRepetitions(100, true), 100);
  EXPECT_EQ(StepRepetitions(1, false), 1);
  EXPECT_EQ(StepRepetitions(250, true), 100);
  EXPECT_EQ(StepRepetitions(5, true), 6);
}

TEST(MidiDialogRanges, PlayAllShowsEveryBarAndTracksCoupleTheSelectionRange) {
  // The bars of the piece come first, then the selection. A selection starting at 0, below the
  // first bar, gives play all with 1..12, while 3..5 is kept.
  const TMidiPlayRangeStart all = MidiPlayRangeStart(1, 12, 0, 12);
  EXPECT_TRUE(all.playAll);
  EXPECT_EQ(std::pair(all.from, all.to), std::pair(1, 12));
  const TMidiPlayRangeStart range = MidiPlayRangeStart(1, 12, 3, 5);
  EXPECT_FALSE(range.playAll);
  EXPECT_EQ(std::pair(range.from, range.to), std::pair(3, 5));

  // The four values are from, to and the lowest and highest tick.
  TMidiSelectionRange selection{0, 0, 0, 1920};
  // The argument is the number of tracks now selected. A track over an empty range widens it to
  // the whole piece.
  selection.OnTracksChanged(1);  // a track chosen over an empty range
  EXPECT_EQ(std::pair(selection.from, selection.to), std::pair(0, 1920));
  EXPECT_TRUE(selection.IsFull());
  selection.from = 480;
  selection.OnTracksChanged(0);  // the last track gone: the range collapses to its start
  EXPECT_EQ(std::pair(selection.from, selection.to), std::pair(480, 480));
  // Repeating the call on an empty range changes nothing.
  selection.OnTracksChanged(0);
  EXPECT_EQ(selection.to, 480);
}

// A tick typed or stepped into one end of the selection range stays in the
// piece and pulls the other end along when they cross; the tracks list
// follows the range: tracks for a range without them, none for an empty one.
TEST(MidiDialogRanges, SelectionEndsStayInThePieceAndTheTracksFollowTheRange) {
  using Sync = TMidiSelectionRange::ETrackSync;
  const struct {
    int32_t from, to;  // before
    // True puts the tick into from, false into to.
    bool fromEnd;
    int32_t tick;
    int32_t newFrom, newTo;
  } cases[] = {
      {0, 960, true, 480, 480, 960},     // inside
      {0, 960, true, 1440, 1440, 1440},  // from past to: to follows
      {480, 960, false, 240, 240, 240},  // to before from: from follows
      {0, 960, false, 5000, 0, 1920},    // beyond the end
      {480, 960, true, -30, 0, 960},     // before the start
      {0, 0, false, 1920, 0, 1920},
  };
  for (const auto& c : cases) {
    // The tick is limited to 0..1920 before it is stored, so 5000 becomes 1920 and -30 becomes 0.
    // The other end moves only when the two would cross.
    TMidiSelectionRange range{c.from, c.to, 0, 1920};
    range.TakeTick(c.fromEnd, c.tick);
    EXPECT_EQ(std::pair(range.from, range.to), std::pair(c.newFrom, c.newTo))
        << c.from << ".." << c.to << (c.fromEnd ? " from " : " to ") << c.tick;
  }
  TMidiSelectionRange unbounded{0, 0, 0, -1};
  unbounded.TakeTick(false, 99999);
  EXPECT_EQ(unbounded.to, 99999) << "a bound below 0 bounds nothing";

  const struct {
    int32_t from, to;
    int selected;
    // The answer is an instruction for the tracks list; kKeep means that range and selection
    // already agree.
    Sync sync;
  } syncs[] = {
      {0, 960, 0, Sync::kSelect},
      {0, 960, 2, Sync::kKeep},
      {480, 480, 1, Sync::kDeselect},
      {480, 480, 0, Sync::kKeep},
  };
  for (const auto& c : syncs)
    EXPECT_EQ((TMidiSelectionRange{c.from, c.to, 0, 1920}.SyncTracks(c.selected)), c.sync)
        << c.from << ".." << c.to << " with " << c.selected;
}

TEST(MidiDialogNumbers, MetronomeValuesStayDataBytesAndPitchListsStartAt127) {
  // Typed values arrive as 64-bit numbers and are limited to 0..127 before they are narrowed.
  for (auto [typed, kept] : {std::pair<int64_t, int32_t>{300, 127}, {-4, 0}, {90, 90}, {127, 127}})
    EXPECT_EQ(ClampMetronomeValue(typed), kept) << typed;
  // The entry is 127 minus the pitch, so 60 is at 67. The same subtraction leads back.
  EXPECT_EQ(PitchListEntry(60), 67);
  EXPECT_EQ(PitchListEntry(127), 0);
  EXPECT_EQ(PitchOfListEntry(67), 60);
}

// Keeps the order of the kinds, so a comparison checks their sequence as well as their presence.
std::vector<uint32_t> StatusesOf(const std::vector<TMidiEventKindItem>& kinds) {
  std::vector<uint32_t> statuses;
  for (const auto& kind : kinds) statuses.push_back(kind.status);
  return statuses;
}

TEST(MidiNewEventDialogKinds, TheMaskChoosesTheKindsInTheDialogsOrder) {
  // Fifteen mask bits lead to nine kinds, so a bit does not stand for one kind each: some share a
  // kind and 0x200 alone offers none.
  EXPECT_EQ(StatusesOf(MidiNewEventKinds(0x7FFF)),
            (std::vector<uint32_t>{st::kNoteOn, st::kControlChange, st::kSysEx, st::kSysCommon,
                                   st::kProgramChange, st::kKeyPressure, st::kChannelPressure,
                                   st::kPitchBend, st::kMeta}));
  // The note-off bit alone still offers "Note On".
  EXPECT_EQ(StatusesOf(MidiNewEventKinds(0x2)), (std::vector<uint32_t>{st::kNoteOn}));
  EXPECT_EQ(StatusesOf(MidiNewEventKinds(0x8)), (std::vector<uint32_t>{st::kMeta}));
  EXPECT_TRUE(MidiNewEventKinds(0x200).empty());
  EXPECT_FALSE(MidiNewEventKinds(0x7FFF).front().name.empty());
}

TEST(MidiNewEventDialogKinds, SubtypesSkipTheUndefinedAndNarrowOnAScoresMasterTrack) {
  const auto controllers = MidiNewEventSubtypes(st::kControlChange, false, false);
  // Must stop the test here, since the loop below would pass over an empty list without checking
  // anything.
  ASSERT_FALSE(controllers.empty());
  EXPECT_LT(controllers.size(), 128u);
  for (const auto& item : controllers) EXPECT_NE(item.name, "@ Undefined") << item.value;
  const auto metas = MidiNewEventSubtypes(st::kMeta, false, false);
  for (const auto& item : metas) {
    EXPECT_NE(item.value, nv::meta_type::kEndOfTrack);
    EXPECT_NE(item.name, "# Undefined") << item.value;
  }
  // The first flag alone does not narrow the list; the second must be set too, and then tempo and
  // time signature remain, in that order.
  EXPECT_EQ(MidiNewEventSubtypes(st::kMeta, true, false).size(), metas.size());
  const auto master = MidiNewEventSubtypes(st::kMeta, true, true);
  ASSERT_EQ(master.size(), 2u);
  EXPECT_EQ(master[0].value, nv::meta_type::kTempo);
  EXPECT_EQ(master[1].value, nv::meta_type::kTimeSignature);
  // A kind without subtypes gives an empty list, not a placeholder item.
  EXPECT_TRUE(MidiNewEventSubtypes(st::kPitchBend, false, false).empty());
}

}  // namespace
