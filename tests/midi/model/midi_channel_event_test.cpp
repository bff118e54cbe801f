// Channel-voice events: the word each sends, the bytes it writes to a file
// and reads back, and its names and columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "midi/model/midi_byte_stream.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_event_factory.h"
#include "midi_test_document.h"
#include "notation/control_change.h"

using nv::test::CMidiTestDocument;
using nv::test::WrittenBytes;

namespace {

// A word on channel 3 of port 2 (status | 3 | port << 24).
constexpr uint32_t ChannelWord(uint32_t status, uint32_t data1, uint32_t data2) {
  // The status must come with its low four bits clear, since the channel is ORed into them.
  // ChannelWord(0xB0, 7, 0x46) gives 0x024607B3: port, second data byte, first data byte, status
  // with channel.
  return status | 3 | data1 << 8 | data2 << 16 | uint32_t{2} << 24;
}

// What one kind of event must produce. The bytes start with the status byte, which the test skips
// when it reads the event back, and a kind with one data byte has 0 as the second data byte of its
// word.
struct ChannelCase {
  const char* name;
  // A maker rather than an event, because test parameters must be copyable and a unique_ptr is
  // not.
  std::function<std::unique_ptr<CMidiEvent>(int32_t id)> make;
  uint32_t word;
  std::vector<uint8_t> bytes;
  std::string column0;
  int columns;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the raw bytes of the struct.
void PrintTo(const ChannelCase& c, std::ostream* os) {
  *os << c.name;
}

// Event comes first so that a caller names it alone and Set is deduced from the lambda.
template <class Event, class Set>
std::function<std::unique_ptr<CMidiEvent>(int32_t)> MakeChannelEvent(Set set) {
  // The setter is captured by value because the returned function outlives this call.
  return [set](int32_t id) {
    auto event = std::make_unique<Event>(id);
    set(*event);
    return event;
  };
}

class ChannelEvents : public testing::TestWithParam<ChannelCase> {
 protected:
  // Must stay declared before the instrument, whose initialiser uses it.
  CMidiTestDocument doc;
  // Channel 3 on port 2, the same pair that ChannelWord builds into the expected words.
  CMidiInstrument* instrument = doc.Instrument(3, 2);
};

TEST_P(ChannelEvents, PackWriteAndReadBack) {
  const ChannelCase& c = GetParam();
  std::unique_ptr<CMidiEvent> event = c.make(1);
  event->SetInstrument(instrument);
  EXPECT_EQ(event->GetMessageCount(), 1);
  EXPECT_EQ(event->GetMessage(1), c.word);
  EXPECT_EQ(WrittenBytes(*event), c.bytes);
  EXPECT_EQ(event->GetColumnText(0, false), c.column0);
  // The column counts channels from one, so channel 3 shows as 4.
  EXPECT_EQ(event->GetColumnText(1, false), "4");
  EXPECT_EQ(event->GetColumnCount(), c.columns);

  // The bytes after the status read back into the same message.
  std::unique_ptr<CMidiTrackEvent> created(
      CreateMidiEvent(2, event->GetStatus(), event->GetSubType()));
  auto* read = dynamic_cast<CMidiEvent*>(created.get());
  ASSERT_NE(read, nullptr);
  read->SetInstrument(instrument);
  // The factory has already been given the status, so the reader starts at the first data byte.
  CMidiByteReader in(c.bytes.data() + 1, c.bytes.size() - 1);
  ASSERT_TRUE(read->ReadData(in));
  // Nothing may be left over: a read that took too few bytes would put a reader of a whole track
  // out of step.
  EXPECT_EQ(in.GetRemaining(), 0u);
  EXPECT_EQ(read->GetMessage(1), c.word);

  // Too few bytes fail the read.
  CMidiByteReader shortBody(c.bytes.data() + 1, c.bytes.size() - 2);
  // The body is one byte short: one data byte is left for three-byte messages and none for program
  // change and channel pressure.
  std::unique_ptr<CMidiTrackEvent> again(CreateMidiEvent(3, event->GetStatus(), 0));
  EXPECT_FALSE(dynamic_cast<CMidiEvent*>(again.get())->ReadData(shortBody));
}

// Pitch bend is given as a signed value and sent with 8192 added, low seven bits first: -8192
// becomes 0 (00 00), 0 becomes 0x2000 (00 40) and 8191 becomes 0x3FFF (7F 7F).
INSTANTIATE_TEST_SUITE_P(
    Kinds, ChannelEvents,
    testing::Values(
        ChannelCase{"Controller14Bit",
                    MakeChannelEvent<CMidiControlEvent>([](CMidiControlEvent& e) {
                      e.SetData1(7);
                      // 0x2345 >> 7 is 0x46 and the low seven bits are 0x45. The first message and
                      // the file carry the 0x46 alone.
                      e.SetValue(0x2345);
                    }),
                    ChannelWord(0xB0, 7, 0x46),
                    {0xB3, 0x07, 0x46},
                    "@ Volume",
                    7},
        ChannelCase{"Controller7Bit",
                    MakeChannelEvent<CMidiControlEvent>([](CMidiControlEvent& e) {
                      e.SetData1(64);
                      // A 7-bit controller keeps the low seven bits, so 0x17F ends as 0x7F. It
                      // also has one column fewer than a 14-bit one.
                      e.SetValue(0x17F);
                    }),
                    ChannelWord(0xB0, 64, 0x7F),
                    {0xB3, 0x40, 0x7F},
                    "@ Damper pedal",
                    6},
        ChannelCase{
            "ProgramChange",
            MakeChannelEvent<CMidiProgramChange>([](CMidiProgramChange& e) { e.SetProgram(40); }),
            ChannelWord(0xC0, 40, 0),
            {0xC3, 40},
            "Program Change",
            6},
        ChannelCase{"PitchBendLowest",
                    MakeChannelEvent<CMidiPitchBend>([](CMidiPitchBend& e) { e.SetData1(-8192); }),
                    ChannelWord(0xE0, 0, 0),
                    {0xE3, 0x00, 0x00},
                    "Pitch Bend Change",
                    6},
        ChannelCase{"PitchBendCentre",
                    MakeChannelEvent<CMidiPitchBend>([](CMidiPitchBend& e) { e.SetData1(0); }),
                    ChannelWord(0xE0, 0, 0x40),
                    {0xE3, 0x00, 0x40},
                    "Pitch Bend Change",
                    6},
        ChannelCase{"PitchBendHighest",
                    MakeChannelEvent<CMidiPitchBend>([](CMidiPitchBend& e) { e.SetData1(8191); }),
                    ChannelWord(0xE0, 0x7F, 0x7F),
                    {0xE3, 0x7F, 0x7F},
                    "Pitch Bend Change",
                    6},
        ChannelCase{"ChannelPressure",
                    MakeChannelEvent<CMidiChannelPressure>([](CMidiChannelPressure& e) {
                      e.SetData1(100);
                    }),
                    ChannelWord(0xD0, 100, 0),
                    {0xD3, 100},
                    "Channel Presure",
                    6},
        ChannelCase{"KeyPressure",
                    MakeChannelEvent<CMidiKeyPressure>([](CMidiKeyPressure& e) {
                      // Data1 is the pressure here, not the first byte sent: the key goes out
                      // first, then the pressure.
                      e.SetData1(5);
                      e.SetKey(120);
                    }),
                    ChannelWord(0xA0, 120, 5),
                    {0xA3, 120, 5},
                    "Poly. key press.",
                    6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControlChange, FourteenBitValuesSplitIntoMsbAndLsb) {
  CMidiControlEvent volume(1);
  volume.SetData1(7);
  volume.SetValue(0x2345);
  EXPECT_EQ(volume.GetMsb(), 70);
  EXPECT_EQ(volume.GetColumnTitle(5), "MSB");
  EXPECT_EQ(volume.GetColumnText(5, false), "70");
  EXPECT_EQ(volume.GetColumnTitle(6), "LSB");
  EXPECT_EQ(volume.GetColumnText(6, false), "69");
  // Without instrument the word carries the bare status; selector 2 would be
  // the LSB message, a negative selector sends nothing.
  EXPECT_EQ(volume.GetMessage(2), 0xB0u | (7 + 32) << 8 | 0x45 << 16);
  EXPECT_EQ(volume.GetMessage(-1), 0u);

  volume.SetLsb(0x7F);
  // 0x46 << 7 is 0x2300, and the new low part 0x7F makes 0x237F.
  EXPECT_EQ(volume.GetValue(), 0x237F) << "the LSB keeps the MSB";
  volume.SetMsb(0x01);
  // 1 << 7 is 0x80; the 0x7F set before is gone. To set both halves, the MSB therefore has to go
  // first.
  EXPECT_EQ(volume.GetValue(), 0x80) << "the MSB clears the LSB";
  volume.SetValue(0x3FFF);
  EXPECT_EQ(volume.GetValue(), 0x3FFF);
  EXPECT_EQ(volume.GetMsb(), 0x7F);

  CMidiControlEvent damper(2);
  damper.SetData1(64);
  damper.SetValue(0x7F);
  EXPECT_EQ(damper.GetColumnTitle(5), "Value");
  EXPECT_EQ(damper.GetColumnTitle(6), "P2");
  damper.SetMsb(100);
  // Controller 64 has no high part to hold the 100, and the earlier 0x7F is cleared as well.
  EXPECT_EQ(damper.GetValue(), 0);
  damper.SetLsb(0x85);
  // Bit 7 is masked off: 0x85 & 0x7F is 5.
  EXPECT_EQ(damper.GetValue(), 0x05);

  CMidiControlEvent unset(3);
  EXPECT_EQ(unset.GetController(), -1);
  // With no controller chosen yet, the event counts as one without an MSB.
  EXPECT_TRUE(unset.IsNotMsbController());
  // A controller byte read from a file keeps a 14-bit controller's value in
  // its MSB.
  const uint8_t body[] = {0x01, 0x22};
  CMidiByteReader in(body, 2);
  ASSERT_TRUE(unset.ReadData(in));
  EXPECT_EQ(unset.GetValue(), 0x22 << 7);
}

TEST(KeyPressure, IsWrittenWithTheInstrumentsTranspositionLimited) {
  CMidiTestDocument doc;
  CMidiInstrument* up = doc.Instrument(0);
  up->SetOwnTransposition(12);
  CMidiKeyPressure pressure(1);
  pressure.SetInstrument(up);
  pressure.SetKey(120);
  pressure.SetData1(9);
  // 120 + 12 is 132, which is held at 127, the highest key.
  EXPECT_EQ(WrittenBytes(pressure), (std::vector<uint8_t>{0xA0, 127, 9}));
  EXPECT_EQ((pressure.GetMessage(1) >> 8) & 0xFF, 120u) << "the port transposes live messages";
  EXPECT_EQ(pressure.GetColumnText(4, false), "C-10");
  pressure.SetKey(300);
  // The setter limits the key too, whatever the transposition.
  EXPECT_EQ(pressure.GetKey(), 127);
}

TEST(ProgramChange, FollowingAnInstrument) {
  CMidiTestDocument doc;
  CMidiProgramChange change(1);
  change.SetFollowInstrument(true);
  // A following event has no program of its own to fall back on, so without an instrument it gives
  // 0 and an empty text.
  EXPECT_EQ(change.GetProgram(), 0) << "no instrument";
  EXPECT_EQ(change.GetColumnText(5, false), "");
  CMidiInstrument* organ = doc.Instrument(2);
  organ->SetProgram(19);
  EXPECT_EQ(change.GetChannel(), -1);
  change.SetInstrument(organ);
  EXPECT_EQ(change.GetProgram(), 19);
  EXPECT_EQ(change.GetChannel(), 2);
  change.SetProgram(21);
  EXPECT_EQ(organ->GetProgram(), 21) << "setting it sets the instrument's";
  EXPECT_EQ(change.GetText(), "Accordion") << "named by the list's scheme";
  organ->SetDrum(true);
  // Program names do not apply to a drum instrument, so the text is empty although the program is
  // still 21.
  EXPECT_EQ(change.GetText(), "");
  // A copy holds the program itself.
  std::unique_ptr<CMidiTrackEvent> copy(change.Clone());
  auto* copied = static_cast<CMidiProgramChange*>(copy.get());
  EXPECT_FALSE(copied->IsFollowingInstrument());
  EXPECT_EQ(copied->GetProgram(), 21);
  // Reading needs its one byte.
  CMidiByteReader empty(nullptr, 0);
  EXPECT_FALSE(change.ReadData(empty));
}

// A score chunk that produces three controller events, one per voice.
class CFakeControlSource : public IControlChange {
 public:
  int32_t GetEventCount() const override { return 3; }
  int32_t GetEventVoice(int32_t index) const override { return index; }
  int32_t GetController(int32_t) const override { return 7; }
  int32_t GetValue(int32_t) const override { return 0; }
  // Records the call and leaves the manager alone, so a step that stays empty shows that the event
  // added nothing itself.
  void SetValueWithUndo(COperationManager&, int32_t index, int32_t value) override {
    values.push_back({index, value});
  }
  void ApplyMidiTime(COperationManager&, CMidiSystem* bar, int32_t index,
                     int64_t scoreTime) override {
    moves.push_back({bar, index, scoreTime});
  }
  ScoreTime GetTime(int32_t) const override { return 0; }
  // Linking runs both ways: setting a source on the event leads here, and this sets the source on
  // the event in turn. The search keeps the event from being listed twice when the calls meet.
  void AddMidiEvent(IControlChangeEvent* link, int32_t index) override {
    auto* event = static_cast<CMidiControlEvent*>(link);
    if (std::find(events.begin(), events.end(), event) == events.end()) events.push_back(event);
    event->SetControlChangeSource(this, index);
  }
  // Takes the event off the list before clearing its link; an event that is not listed leaves the
  // list as it was.
  void RemoveMidiEvent(IControlChangeEvent* link) override {
    auto* event = static_cast<CMidiControlEvent*>(link);
    events.erase(std::remove(events.begin(), events.end(), event), events.end());
    event->SetControlChangeSource(nullptr, -1);
  }

  struct Move {
    CMidiSystem* bar;
    int32_t index;
    int64_t scoreTime;
  };
  // Plain pointers that own nothing, so an event has to leave this list before it is deleted.
  std::vector<CMidiControlEvent*> events;
  std::vector<std::pair<int32_t, int32_t>> values;
  std::vector<Move> moves;
};

TEST(ControlChange, ALinkedEventGoesThroughItsSource) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(3);
  CMidiTrack* track = doc.AddTrack(part);
  CFakeControlSource dynamics;
  CFakeControlSource pedal;
  auto* event = new CMidiControlEvent(doc.midi().NextObjectId());
  event->SetData1(7);
  track->GetMeasure(0)->AddEvent(event);
  // Channel 9 differs from the source's voice 2, so the channel check below can tell which of them
  // was used.
  event->SetInstrument(doc.Instrument(9));

  event->SetControlChangeSource(&dynamics, 2);
  EXPECT_EQ(dynamics.events, std::vector<CMidiControlEvent*>{event});
  EXPECT_EQ(event->GetSourceIndex(), 2);
  EXPECT_EQ(event->GetChannel(), 2) << "the source's voice, not the channel";

  doc.manager().Begin(0);
  EXPECT_TRUE(event->ChangeValue(doc.manager(), 7, 90 << 7));
  // Time 600 is 120 past the bar line at 480, so the source should be handed the second bar and a
  // score time within it.
  EXPECT_TRUE(event->ChangeTime(doc.manager(), 480 + 120));
  // Has to be looked at before End, while the step is still open.
  EXPECT_EQ(doc.manager().GetOpenStep()->GetCount(), 0) << "no atom of the event's own";
  doc.manager().End();
  EXPECT_EQ(dynamics.values, (std::vector<std::pair<int32_t, int32_t>>{{2, 90 << 7}}));
  ASSERT_EQ(dynamics.moves.size(), 1u);
  EXPECT_EQ(dynamics.moves[0].bar, part->GetSystem(1));
  EXPECT_EQ(dynamics.moves[0].scoreTime, 43008) << "a quarter into the bar";

  // Changing the source directly, without clearing it first, must take the event off the old list
  // and put it on the new one.
  event->SetControlChangeSource(&pedal, 0);
  EXPECT_TRUE(dynamics.events.empty());
  EXPECT_EQ(pedal.events, std::vector<CMidiControlEvent*>{event});
  event->DetachFromMeasure(event->GetMeasure(), true);
  EXPECT_TRUE(pedal.events.empty()) << "a deleted event leaves its source";
}

}  // namespace
