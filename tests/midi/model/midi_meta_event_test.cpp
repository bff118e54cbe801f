// Meta events: the bytes of every class as a file holds them, read back
// byte for byte, their names, and the edge cases of each body.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_param.h"
#include "midi/model/midi_text_events.h"
#include "midi/words/timer_words.h"
#include "midi_test_document.h"

using nv::test::CMidiTestDocument;
using nv::test::WrittenBytes;

namespace {

// One row of the round-trip table. bytes is the whole written form: 0xFF, the type byte, the
// length and then the body. column0 is the name shown in the list, with its "# " prefix, and
// column5 is the text of the first value column, empty for an event that has no value to show.
struct MetaCase {
  const char* name;
  std::function<std::unique_ptr<CMidiBodyEvent>()> make;
  std::vector<uint8_t> bytes;
  std::string column0;
  int columns;
  std::string column5;
};
// GoogleTest finds this overload by argument-dependent lookup and uses it to print a failing
// parameter. Without it the struct would be printed as a dump of its raw bytes.
void PrintTo(const MetaCase& c, std::ostream* os) {
  *os << c.name;
}

// Event has to be named by the caller, while Args are deduced from what follows the setter. The
// result is a recipe and not an event, so the static table holds no events and each call of make
// builds a new one.
template <class Event, class... Args>
std::function<std::unique_ptr<CMidiBodyEvent>()> MakeMeta(std::function<void(Event&)> set,
                                                          Args... args) {
  // Captures by value because the lambda is stored in the table and runs long after set and args
  // have gone out of scope.
  return [=]() {
    // The object id 1 goes first and the remaining constructor arguments follow, so
    // MakeMeta<CMidiMetaNumber>(set, 0, 0x20) builds CMidiMetaNumber(1, 0, 0x20).
    auto event = std::make_unique<Event>(1, args...);
    set(*event);
    return std::unique_ptr<CMidiBodyEvent>(std::move(event));
  };
}

// Reads the body of written meta bytes into an event made by the factory.
std::unique_ptr<CMidiBodyEvent> ReadMetaBack(const std::vector<uint8_t>& bytes) {
  CMidiByteReader in(bytes);
  EXPECT_EQ(in.ReadByte(), 0xFF);
  const int32_t type = in.ReadByte();
  // The length is a variable-length quantity in the file format. It is read here because ReadData
  // expects the reader to stand on the first body byte and gets the length as an argument.
  const auto length = static_cast<int32_t>(in.ReadVarLen());
  std::unique_ptr<CMidiBodyEvent> event(
      dynamic_cast<CMidiBodyEvent*>(CreateMidiEvent(2, 0xFF, type)));
  // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot be used in a
  // function that returns one. Hence the null check that follows, and the ASSERT_NE in the caller.
  EXPECT_NE(event, nullptr);
  if (event) {
    EXPECT_TRUE(event->ReadData(length, in));
  }
  // The body has to use up exactly the announced length. A byte left over here would be taken for
  // the next delta time in a real track.
  EXPECT_EQ(in.GetRemaining(), 0u);
  return event;
}

class MetaEvents : public testing::TestWithParam<MetaCase> {};

// Takes each row through three routes that must agree on the bytes: the event set by its setters,
// one read back from the file form, and one filled from the data bytes alone.
TEST_P(MetaEvents, WriteReadAndName) {
  const MetaCase& c = GetParam();
  std::unique_ptr<CMidiBodyEvent> event = c.make();
  EXPECT_EQ(WrittenBytes(*event), c.bytes);
  EXPECT_EQ(event->GetColumnText(0, false), c.column0);
  EXPECT_EQ(event->GetColumnCount(), c.columns);
  EXPECT_EQ(event->GetColumnText(5, false), c.column5);
  EXPECT_EQ(event->GetStatusWord(1), 0xFFu);
  std::unique_ptr<CMidiBodyEvent> read = ReadMetaBack(c.bytes);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(WrittenBytes(*read), c.bytes);
  // The data bytes are the body of the written form, and take it back.
  std::unique_ptr<CMidiTrackEvent> created(CreateMidiEvent(3, 0xFF, event->GetSubType()));
  // The subtype of the first event is the type byte, so the factory picks the same class again.
  // GetData gives the body without status, type and length: for the key signature row that is FD
  // 01, from which SetData must rebuild FF 59 02 FD 01.
  auto* fromData = dynamic_cast<CMidiBodyEvent*>(created.get());
  fromData->SetData(event->GetData());
  EXPECT_EQ(WrittenBytes(*fromData), c.bytes);
}

// Numbers are written high byte first: 258 is 0x0102, and 120 quarters a minute are 60000000 / 120
// = 500000 = 0x07A120 microseconds. The packed SMPTE value 0x04030201 goes out from its lowest
// byte, giving 01 02 03 04 before the separate fifth byte. Strings are UTF-8 in memory but take
// one byte for the accented letter in the file, so its C3 A9 becomes E9 and the length is 4. The
// last argument names each test after its row, so row names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Classes, MetaEvents,
    testing::Values(
        MetaCase{"SequenceNumber",
                 MakeMeta<CMidiMetaNumber>([](CMidiMetaNumber& e) { e.SetValue(258); }, -1, 0x00),
                 {0xFF, 0x00, 0x02, 0x01, 0x02},
                 "# Number",
                 6,
                 "258"},
        MetaCase{"ChannelPrefix",
                 MakeMeta<CMidiMetaNumber>([](CMidiMetaNumber& e) { e.SetValue(3); }, 0, 0x20),
                 {0xFF, 0x20, 0x01, 0x03},
                 "# Channel Prefix",
                 6,
                 "3"},
        MetaCase{"PortPrefix",
                 MakeMeta<CMidiMetaNumber>([](CMidiMetaNumber& e) { e.SetValue(1); }, 0, 0x21),
                 {0xFF, 0x21, 0x01, 0x01},
                 "# Port Prefix",
                 6,
                 "1"},
        MetaCase{"KeySignature",
                 MakeMeta<CMidiMetaKeySignature>([](CMidiMetaKeySignature& e) {
                   // Flats are negative. -3 is stored as a signed byte, 0xFD, and shown without
                   // its sign as "3 b".
                   e.SetSharpsFlats(-3);
                   e.SetTonality(1);
                 }),
                 {0xFF, 0x59, 0x02, 0xFD, 0x01},
                 "# Key Signature",
                 7,
                 "3 b"},
        MetaCase{"ZeroLengthData",
                 MakeMeta<CMidiMetaData>([](CMidiMetaData&) {}, 0x10),
                 {0xFF, 0x10, 0x00},
                 "# Undefined",
                 6,
                 ""},
        MetaCase{"SequencerSpecific",
                 MakeMeta<CMidiMetaData>(
                     [](CMidiMetaData& e) {
                       e.SetData({0x00, 0x20, 0x29});
                     },
                     0x7F),
                 {0xFF, 0x7F, 0x03, 0x00, 0x20, 0x29},
                 "# Sequencer Specyfic",
                 6,
                 "00 20 29 "},
        MetaCase{"EndOfTrack",
                 MakeMeta<CMidiMetaEOT>([](CMidiMetaEOT&) {}),
                 {0xFF, 0x2F, 0x00},
                 "# End of Track",
                 6,
                 ""},
        MetaCase{"Tempo120",
                 MakeMeta<CMidiTempo>([](CMidiTempo& e) { e.SetBpm(120); }),
                 {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                 "# Tempo",
                 6,
                 "120"},
        MetaCase{"Smpte",
                 MakeMeta<CMidiMetaSMPTE>([](CMidiMetaSMPTE& e) { e.SetOffset(0x04030201, 5); }),
                 {0xFF, 0x54, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05},
                 "# SMPTE Offset",
                 10,
                 "1"},
        MetaCase{"Text",
                 MakeMeta<CMidiMetaText>([](CMidiMetaText& e) { e.SetString("Caf\xC3\xA9"); }, 1),
                 {0xFF, 0x01, 0x04, 'C', 'a', 'f', 0xE9},
                 "# Text",
                 6,
                 "Caf\xC3\xA9"},
        MetaCase{"Marker",
                 MakeMeta<CMidiMetaText>([](CMidiMetaText& e) { e.SetString("A"); }, 6),
                 {0xFF, 0x06, 0x01, 'A'},
                 "# Marker",
                 6,
                 "A"},
        MetaCase{"Copyright",
                 MakeMeta<CMidiCopyrightText>([](CMidiCopyrightText& e) { e.SetString("(c)"); }),
                 {0xFF, 0x02, 0x03, '(', 'c', ')'},
                 "# Copyright",
                 6,
                 "(c)"},
        MetaCase{"Lyric",
                 MakeMeta<CMidiLyricText>([](CMidiLyricText& e) { e.SetString("la "); }),
                 {0xFF, 0x05, 0x03, 'l', 'a', ' '},
                 "# Lyric",
                 6,
                 "la "}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks what ReadData does with a length that doesn't suit the class, with too few bytes in the
// reader, and with values out of range. A wrong length is refused, while odd values are brought
// into range.
TEST(MetaBodies, ShortOrOddBodies) {
  CMidiMetaKeySignature key(1);
  const std::vector<uint8_t> flats{0xF7, 5};  // -9 flats, tonality 5
  CMidiByteReader in(flats);
  ASSERT_TRUE(key.ReadData(2, in));
  // 0xF7 is -9 as a signed byte and is held at the limit of seven flats. The unknown tonality 5
  // becomes 0 instead of making the read fail.
  EXPECT_EQ(key.GetSharpsFlats(), -7);
  EXPECT_EQ(key.GetTonality(), 0);
  CMidiByteReader one(flats);
  // The announced length decides, not what the reader holds: both bytes are there, yet a body of
  // one is refused.
  EXPECT_FALSE(key.ReadData(1, one));

  CMidiMetaNumber sequence(2, -1, 0x00);
  // The opposite case to the one below it. Here the length of 2 is right but the reader ends after
  // one byte; there both bytes exist but the length is 1.
  CMidiByteReader shortNumber(flats.data(), 1);
  EXPECT_FALSE(sequence.ReadData(2, shortNumber));
  CMidiByteReader shortLength(flats);
  EXPECT_FALSE(sequence.ReadData(1, shortLength));

  CMidiMetaData data(3, 0x60);
  CMidiByteReader negative(flats);
  EXPECT_FALSE(data.ReadData(-1, negative));

  // A text whose bytes are not all there reads as empty.
  CMidiMetaText text(4, 1);
  // Gives the text a value first, so that the empty string afterwards shows that the read replaced
  // it and did not just leave a new event untouched.
  text.SetString("old");
  CMidiByteReader cut(flats);
  // Five bytes are announced and two are there. This still counts as a successful read, unlike the
  // short number above, and just a negative length makes a text fail.
  EXPECT_TRUE(text.ReadData(5, cut));
  EXPECT_EQ(text.GetString(), "");
  EXPECT_FALSE(text.ReadData(-1, cut));
}

TEST(Tempo, BodiesValuesAndWords) {
  CMidiTempo tempo(1);
  // The first three bytes are 0x07A120 = 500000 microseconds a quarter, which is 120 quarters a
  // minute. The fourth is there to show that a longer body is accepted.
  const std::vector<uint8_t> body{0x07, 0xA1, 0x20, 0x99};
  CMidiByteReader two(body);
  EXPECT_FALSE(tempo.ReadData(2, two));
  CMidiByteReader four(body);
  ASSERT_TRUE(tempo.ReadData(4, four));
  EXPECT_EQ(tempo.GetMicroseconds(), 500000);
  EXPECT_EQ(four.GetRemaining(), 1u) << "the fourth byte is left for the reader to skip";
  EXPECT_EQ(tempo.GetBpm(), 120);
  // The forward message carries the microseconds in its low 24 bits under the code 137.
  EXPECT_EQ(tempo.GetMessage(1), PackCode24(137, 500000));

  // A tempo slower than three bytes hold is kept at the largest value, so
  // that it is written as it is held; 0 is refused.
  EXPECT_TRUE(tempo.SetBpm(3));
  EXPECT_EQ(tempo.GetMicroseconds(), 0xFFFFFF);
  EXPECT_EQ(WrittenBytes(tempo), (std::vector<uint8_t>{0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(tempo.SetBpm(0));
  EXPECT_FALSE(tempo.SetMicroseconds(0));
  EXPECT_FALSE(tempo.SetMicroseconds(-5));
  // The three refused calls above left the held value as it was.
  EXPECT_EQ(tempo.GetMicroseconds(), 0xFFFFFF);
  const std::vector<uint8_t> zero{0, 0, 0};
  CMidiByteReader zeroIn(zero);
  EXPECT_TRUE(tempo.ReadData(3, zeroIn));
  EXPECT_EQ(tempo.GetMicroseconds(), 0xFFFFFF) << "a stored 0 is ignored";
  // Zero converts to zero, so callers may pass it without dividing by zero.
  EXPECT_EQ(CMidiTempo::ConvertTempoBpm(0), 0);
}

// When playback runs backwards over a tempo event, the tempo in force from there on is the one set
// before it. GetMessage(-1) therefore looks up the preceding tempo event and gives that event's
// forward message.
TEST(Tempo, PlayedBackwardsSendsTheTempoBeforeIt) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(3);
  CMidiTrack* master = part->GetFirstTrack();
  auto* first = new CMidiTempo(doc.midi().NextObjectId());
  auto* second = new CMidiTempo(doc.midi().NextObjectId());
  ASSERT_TRUE(first->SetBpm(100));
  ASSERT_TRUE(second->SetBpm(150));
  master->GetMeasure(0)->AddEvent(first);
  // Sets the times before the event is added, so it enters measure 2 at tick 10 and not at the
  // start.
  second->SetTimes(10, 10);
  master->GetMeasure(2)->AddEvent(second);
  EXPECT_EQ(second->GetMessage(-1), first->GetMessage(1));
  // With no tempo before it there is nothing to send, and the message is 0.
  EXPECT_EQ(first->GetMessage(-1), 0u);
}

// The bar holds the time signature and the event shows it, so setting the bar must show up in the
// event's bytes and columns, and reading the event must change the bar.
TEST(TimeSignature, ShowsWritesAndReadsItsBar) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(3);
  CMidiTrack* second = doc.AddTrack(part);
  ASSERT_TRUE(part->GetSystem(1)->SetTimeSignature(6, 8, 24, 8));
  CMidiTimeSignature* event = part->GetSystem(1)->GetTimeSignatureEvent();
  ASSERT_NE(event, nullptr);
  // The denominator is stored as a power of two: 8 is written as 3. 24 is 0x18.
  EXPECT_EQ(WrittenBytes(*event), (std::vector<uint8_t>{0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}));
  // The message also carries the power, 3, and not the denominator, while column 6 below shows the
  // plain 8.
  EXPECT_EQ(event->GetMessage(1), PackCode24(147, 6 << 16 | 3 << 8));
  EXPECT_EQ(event->GetColumnText(5, false), "6");
  EXPECT_EQ(event->GetColumnText(6, false), "8");
  EXPECT_EQ(event->GetColumnTitle(8), "Notated 32nds");

  // One added to a measure of another track lands in the bar's first
  // measure, at its start.
  auto* added = new CMidiTimeSignature(doc.midi().NextObjectId());
  // A time other than 0, so that the checks below prove that adding the event moved it to the
  // start of the bar.
  added->SetTimes(200, 200);
  second->GetMeasure(2)->AddEvent(added);
  EXPECT_EQ(added->GetMeasure(), part->GetSystem(2)->GetFirstMeasure());
  EXPECT_EQ(added->GetTime(), 0);
  EXPECT_EQ(added->GetNotatedTime(), 0);

  // Reading sets the bar's time signature; a power of 8 reads as
  // denominator 0, which no bar holds.
  const std::vector<uint8_t> threeFour{3, 2, 24, 8};
  CMidiByteReader in(threeFour);
  ASSERT_TRUE(added->ReadData(4, in));
  EXPECT_EQ(part->GetSystem(2)->GetNumerator(), 3);
  EXPECT_EQ(part->GetSystem(2)->GetDenominator(), 4);
  const std::vector<uint8_t> power8{5, 8, 24, 8};
  CMidiByteReader odd(power8);
  // The read succeeds even though the bar refuses the value, so one odd event does not make the
  // reading fail. The denominator stays at the 4 read before.
  EXPECT_TRUE(added->ReadData(4, odd));
  EXPECT_EQ(part->GetSystem(2)->GetDenominator(), 4);
  CMidiByteReader shortBody(power8);
  EXPECT_FALSE(added->ReadData(3, shortBody));
}

// The event has a text of its own until it is linked to an instrument. From then on the
// instrument's name is the text, and setting the text renames the instrument.
TEST(InstrumentName, NamesItsInstrumentAndWritesItsChannelFirst) {
  CMidiTestDocument doc;
  CMidiInstrument* viola = doc.Instrument(3);
  viola->SetName("Viola");
  CMidiInstrumentNameText event(1);
  event.SetString("Own");
  EXPECT_EQ(WrittenBytes(event), (std::vector<uint8_t>{0xFF, 0x04, 0x03, 'O', 'w', 'n'}));
  event.SetInstrument(viola);
  EXPECT_EQ(event.GetString(), "Viola");
  // A linked event is written as two events: a channel prefix, FF 20 01 03, for the instrument's
  // channel 3, then a delta time of 00, then the name. Without that 00 the second event would be
  // misread.
  EXPECT_EQ(WrittenBytes(event), (std::vector<uint8_t>{0xFF, 0x20, 0x01, 0x03, 0x00, 0xFF, 0x04,
                                                       0x05, 'V', 'i', 'o', 'l', 'a'}));
  event.SetString("Alto");
  EXPECT_EQ(viola->GetName(), "Alto");
  // The data bytes hold the name alone. The prefix belongs to the written form.
  EXPECT_EQ(event.GetData(), (std::vector<uint8_t>{'A', 'l', 't', 'o'}));
}

// A lyric carries its separator as its last character: a space ends a word and a hyphen joins the
// next syllable. With neither, as in "a", the separator is a hyphen, and an empty lyric gives the
// syllable "_".
TEST(Lyric, SeparatorAndSyllable) {
  struct Case {
    const char* text;
    char separator;
    const char* syllable;
  };
  const Case cases[] = {
      {"la ", ' ', "la"}, {"be-", '-', "be"},        {"", ' ', "_"},
      {"a", '-', "a"},    {"ca\xC3\xA9", '-', "ca"},  // the last character takes two bytes
  };
  for (const Case& c : cases) {
    CMidiLyricText lyric(1);
    lyric.SetString(c.text);
    EXPECT_EQ(lyric.GetSeparator(), c.separator) << c.text;
    EXPECT_EQ(lyric.GetSyllable(), c.syllable) << c.text;
  }
}

// Type 3 is the track name event. The track takes its name from the earliest one it holds, so both
// inserting and deleting such events can change the name.
TEST(TrackName, TheFirstTrackNameEventNamesTheTrack) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* track = doc.AddTrack(part, "Old");
  COperationManager& manager = doc.manager();
  manager.Begin(0);
  CMidiMetaText* first = InsertMetaText(manager, 3, track->GetMeasure(0), 0, "Flute");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(track->GetName(), "Flute");
  CMidiMetaText* later = InsertMetaText(manager, 3, track->GetMeasure(1), 0, "Piccolo");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(track->GetName(), "Flute") << "a later one does not rename the track";
  // Once the first event is gone, the one in measure 1 is the earliest, and the track takes its
  // name at once, within the same open operation.
  first->Delete(manager);
  EXPECT_EQ(track->GetName(), "Piccolo");
  manager.End();
}

}  // namespace

namespace {

// Each value column of a tempo, time signature, SMPTE offset and text event
// is applied in an undo step of its own name; an SMPTE byte keeps to its
// range and undo gives the offset back.
TEST(MetaColumns, AppliedInStepsOfTheirNames) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiMeasure* measure = part->GetFirstTrack()->GetMeasure(0);
  COperationManager& manager = doc.manager();
  // Byte i of the offset is shown in column 5 + i, so the cases below change bytes 0, 1, 3 and 4.
  // The array is kept to compare with after the undo.
  const uint8_t offset[CMidiMetaSMPTE::kByteCount] = {1, 2, 3, 4, 5};
  CMidiMetaSMPTE* smpte = InsertSMPTEOffset(manager, measure, 0, offset);
  CMidiTempo* tempo = InsertTempo(manager, measure, 10, 500000);
  CMidiMetaText* text = InsertMetaText(manager, 1, measure, 20, "Intro");
  // Nothing was inserted for this one: the first bar already has its time signature event.
  CMidiTimeSignature* signature = part->GetSystem(0)->GetTimeSignatureEvent();
  ASSERT_TRUE(smpte && tempo && text && signature);

  struct TCase {
    CMidiTrackEvent* event;
    int column;
    int32_t value;
    std::string stepName, text;
  };
  const TCase cases[] = {
      {tempo, 5, 90, "Tempo properties", "90"},    {signature, 5, 3, "Change time signature", "3"},
      {smpte, 5, 23, "Change SMPTE offset", "23"}, {smpte, 6, 59, "Change SMPTE offset", "59"},
      {smpte, 8, 29, "Change SMPTE offset", "29"}, {smpte, 9, 99, "Change SMPTE offset", "99"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.stepName + " column " + std::to_string(c.column));
    // The way a column is edited: the event makes a parameter for the column, the caller sets its
    // value, and ApplyParam takes it back and makes the undo step.
    std::unique_ptr<CMidiParam> param = c.event->CreateParam(c.column);
    auto* numeric = dynamic_cast<CMidiNumericParam*>(param.get());
    ASSERT_NE(numeric, nullptr);
    numeric->SetValue(c.value);
    ASSERT_TRUE(c.event->ApplyParam(manager, *numeric));
    // The front of the list is the step that undo would take back next, so it must be the one just
    // applied.
    EXPECT_EQ(doc.GetUndoHistory().GetNameList(nv::kUndoCommandId).front(), c.stepName);
    EXPECT_EQ(c.event->GetColumnText(c.column, false), c.text);
  }
  auto string = std::unique_ptr<CMidiParam>(text->CreateParam(5));
  ASSERT_TRUE(dynamic_cast<CMidiStringParam*>(string.get()));
  static_cast<CMidiStringParam*>(string.get())->SetText("Outro");
  ASSERT_TRUE(text->ApplyParam(manager, *string));
  EXPECT_EQ(doc.GetUndoHistory().GetNameList(nv::kUndoCommandId).front(), "Change text");
  EXPECT_EQ(text->GetString(), "Outro");

  // The minutes of an SMPTE offset run to 59; undoing the text and the four
  // SMPTE steps gives the first offset.
  auto minutes = std::unique_ptr<CMidiParam>(smpte->CreateParam(6));
  EXPECT_EQ(dynamic_cast<CMidiNumericBoundParam*>(minutes.get())->GetMax(), 59);
  // Steps come back newest first: the text, then the four SMPTE changes, which makes five. The
  // tempo and time signature steps lie below them and stay applied.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(doc.GetUndoHistory().Undo());
  for (int i = 0; i < CMidiMetaSMPTE::kByteCount; ++i) EXPECT_EQ(smpte->GetByte(i), offset[i]);
}

}  // namespace
