// The free symbols of measures: simple symbols with their kind tables and
// MIDI interfaces, metronome marks, text chunks, MIDI event chunks and guitar
// chords; their bodies round-trip byte for byte and keep their hidden flag.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "notation/guitar_chord_chunk.h"
#include "notation/midi_chunk.h"
#include "notation/palette_tools.h"
#include "notation/simple_measure_chunk.h"
#include "notation/tempo_mark_chunk.h"
#include "notation/text_chunk.h"
#include "options/option_ids.h"
#include "support/score_fixture.h"
#include "support/test_chunks.h"
#include "vazfile/chunk_factory.h"
#include "vazfile/vaz_reader.h"
#include "vazfile/vaz_writer.h"

namespace {

using nv::test::Bytes;

using nv::test::PlaceChunk;

// A score of one staff and two bars to hold the symbols.
class SymbolTest : public nv::test::ScoreTest {
 public:
  // Naming the staves gives the saved score a staff name event at the start of the first bar, so
  // the first meta event found there is not the one FillMeasure adds.
  SymbolTest() {
    part = nv::test::AddPart(score(), 1, 2);
    nv::test::NameStaves(score());
  }
  // The pool outlives the chunks that hold records in it.
  ~SymbolTest() override { doc.SetScore(nullptr); }
  CMeasure& M(int bar) { return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(0); }
  ObjectId NewId() { return doc.GetIdCounter().NewId(); }
  // Every kind of free symbol with values away from its defaults.
  void FillMeasure(CMeasure& m) {
    auto* dynamic = PlaceChunk(m, new CDynaSymbolChunk(NewId(), 7), 0x1000);
    dynamic->SetVolume(99);
    dynamic->SetUncommonName("poco f");
    auto* word = PlaceChunk(m, new CTempoSymbolChunk(NewId(), 3), 0x1100);
    word->SetTempo(77);
    word->SetUncommonName("Adagio assai");
    auto* expression = PlaceChunk(m, new CExpressionChunk(NewId()), 0x1200);
    expression->SetUncommonName("dolce");
    PlaceChunk(m, new CBreathChunk(NewId()), 0x1300);
    PlaceChunk(m, new CPedalChunk(NewId(), CPedalChunk::kDown), 0x1400);
    PlaceChunk(m, new CRehearsalChunk(NewId(), 4), 0x1500);
    auto* mark = PlaceChunk(m, new CTempoMarkChunk(NewId()), 0x1600);
    // Note value 5 with one dot at 88; false keeps the mark from being shown, a state that the
    // file stores apart from the hidden flag.
    mark->SetTempo({5, 1, 88}, false);
    auto* text = PlaceChunk(m, new CTextChunk(NewId()), 0x1700);
    text->SetTextBlock({{"first", "", "third é"}, 2});
    auto* controller = PlaceChunk(m, new CControlEvChunk(NewId()), 0x1800);
    // The event fields stand in the order tag, time, channel, subtype, first value, second value
    // and data bytes; a channel of -1 marks an event without a channel.
    controller->SetEventData({tags::kControlEvent, 500, 3, 0, 10, 64, {}});
    auto* meta = PlaceChunk(m, new CMetaEvChunk(NewId(), 1), 0x1900);
    meta->SetEventData({tags::kMetaEvent, 600, -1, 1, 0, 0, {'h', 'i'}});
    auto* program = PlaceChunk(m, new CProgramChangeChunk(NewId()), 0x1a00);
    program->SetEventData({tags::kProgramChange, 0, 2, 0, 0xF0, 0, {}});
    auto* key = PlaceChunk(m, new CKeyPressureChunk(NewId()), 0x1b00);
    key->SetEventData({tags::kKeyPressure, 10, 1, 0, 60, 100, {}});
    PlaceChunk(m, new CPitchBendChunk(NewId()), 0x1c00)
        ->SetEventData({tags::kPitchBend, 0, 0, 0, 0x2000, 0, {}});
    PlaceChunk(m, new CSysExEvChunk(NewId(), 0xF0), 0x1d00)
        ->SetEventData({tags::kSysExEvent, 0, -1, 0xF0, 0, 0, {1, 2, 3}});
    auto* chord = PlaceChunk(m, new CGuitarChordChunk(NewId()), 0x1e00);
    // 0x41 is C with a sharp and 0x85 is G with a flat: the low bits count the letters from C = 1,
    // 0x40 adds the sharp and 0x80 the flat.
    chord->SetLabel(0x41, 0x85, "ma", "7", nullptr);
    chord->ResetDiagram();
    chord->SetStringMark(2, 3, 0x10);
    chord->SetDisplayMode(CGuitarChordChunk::kNameOnly);
  }

  CPart* part = nullptr;
  TDisplayItemPool pool;
};

TEST_F(SymbolTest, EveryBodyRoundTripsAndHiddenSymbolsStayHidden) {
  FillMeasure(M(0));
  FillMeasure(M(1));
  for (CMeasureChunk* chunk : M(1).GetChunks()) chunk->SetHidden(true);
  const Bytes saved = nv::test::SaveBytes(score());
  const Bytes once = nv::test::Resave<nv::test::CTestDocument>(saved);
  // Compares the files after one and two resaves, not with the first save: a load may bring a
  // value into its stored form once, but from then on load and save must change no byte.
  EXPECT_EQ(nv::test::FirstDifference(nv::test::Resave<nv::test::CTestDocument>(once), once), "");

  nv::test::CTestDocument other;
  auto loaded = nv::test::LoadBytes(other, saved);
  ASSERT_TRUE(loaded);
  const CSystemManager& manager = *loaded->GetParts().front()->GetSystemManager();
  const CMeasure& shown = *manager.GetSystem(0)->GetMeasure(0);
  const CMeasure& hidden = *manager.GetSystem(1)->GetMeasure(0);
  ASSERT_EQ(hidden.GetChunks().size(), M(1).GetChunks().size());
  for (const CMeasureChunk* chunk : hidden.GetChunks()) {
    // A guitar chord's record has no hidden flag, nor has a MIDI event's.
    const bool flagged =
        chunk->GetTag() != tags::kGuitarChord && !dynamic_cast<const CMidiChunk*>(chunk);
    EXPECT_EQ(chunk->IsHidden(), flagged) << chunk->GetId();
  }
  for (const CMeasureChunk* chunk : shown.GetChunks()) EXPECT_FALSE(chunk->IsHidden());

  const auto* dynamic = dynamic_cast<const CDynaSymbolChunk*>(shown.GetFirstChunk(tags::kDynamic));
  ASSERT_TRUE(dynamic);
  EXPECT_EQ(dynamic->GetVolume(), 99);
  EXPECT_EQ(dynamic->GetWidth(), 6);  // the custom text's length after the load
  const auto* text = dynamic_cast<const CTextChunk*>(shown.GetFirstChunk(tags::kText));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->GetTextBlock(), (TTextBlock{{"first", "", "third é"}, 2}));
  // The staff's name event at the start, then the text event.
  const CMeasureChunk* name = shown.GetFirstChunk(tags::kMetaEvent);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->GetSubtype(), CMidiChunk::kStaffNameMetaType);
  const auto* meta = dynamic_cast<const CMetaEvChunk*>(shown.GetNextChunk(name, tags::kMetaEvent));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->GetText(), "hi");
  EXPECT_EQ(meta->GetVoice(), -1);
  const auto* program =
      dynamic_cast<const CProgramChangeChunk*>(shown.GetFirstChunk(tags::kProgramChange));
  ASSERT_TRUE(program);
  EXPECT_EQ(program->GetProgram(), -16);  // a program byte reads back sign-extended
  const auto* mark = dynamic_cast<const CTempoMarkChunk*>(shown.GetFirstChunk(tags::kTempoMark));
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->GetTempo(), (CTempoMarkChunk::TTempo{5, 1, 88}));
  EXPECT_FALSE(mark->IsShown());
  // The load reads the kind after construction; the width follows it.
  const auto* pedal = dynamic_cast<const CPedalChunk*>(shown.GetFirstChunk(tags::kPedal));
  ASSERT_TRUE(pedal);
  EXPECT_EQ(pedal->GetKind(), CPedalChunk::kDown);
  EXPECT_EQ(pedal->GetWidth(), 3);
}

// A record as an older writer made it: the body without the trailing
// hidden flag, followed by another record.
Bytes RecordWithoutHiddenFlag(const CMeasureChunk& chunk) {
  CVazWriter writer;
  chunk.Write(writer);
  Bytes bytes = writer.Bytes();
  bytes.pop_back();
  // The length fills bytes 4 and 5 behind the four-letter tag, high byte first. Lowering just the
  // low byte is right as long as it is not 0, since nothing is borrowed from the high one.
  bytes[5] = static_cast<uint8_t>(bytes[5] - 1);  // the record length
  CVazWriter next;
  // Follows the short record so that a reader taking one byte too many would eat into this one's
  // tag and fail to find it.
  CBreathChunk(99).Write(next);
  bytes.insert(bytes.end(), next.Bytes().begin(), next.Bytes().end());
  return bytes;
}

TEST(SymbolRecords, OlderRecordsWithoutTheHiddenFlagReadBackShown) {
  CDynaSymbolChunk dynamic(1, 8);
  dynamic.SetHidden(true);
  CTextChunk text(2);
  text.SetHidden(true);
  CExpressionChunk expression(4);
  expression.SetHidden(true);
  for (const CMeasureChunk* chunk :
       std::initializer_list<const CMeasureChunk*>{&dynamic, &text, &expression}) {
    CVazReader reader(RecordWithoutHiddenFlag(*chunk), nullptr);
    ScoreObjectList objects;
    ASSERT_TRUE(CreateChunksFromStream(objects, reader));
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_FALSE(static_cast<CChunk*>(objects[0])->IsHidden());
    EXPECT_EQ(objects[1]->GetTag(), tags::kBreath);  // the next record is untouched
    DeleteObjects(objects);
  }
}

// MIDI event records are never drawn and carry no hidden flag: each writes
// exactly its fields, and a record of an earlier save with a trailing flag
// byte still reads (the next record untouched) and writes back without it.
TEST(SymbolRecords, MidiEventRecordsCarryNoHiddenFlag) {
  struct Case {
    std::function<CMidiChunk*()> make;
    TMidiChunkData data;
    // Values take four bytes apiece, so 8 for a pair, but a program takes one; data bytes come
    // after a count of two bytes, so three bytes of data make 5.
    size_t valueBytes;  // after the subtype, time and channel
  };
  const Case cases[] = {
      {[] { return new CChanPressureChunk(1); }, {tags::kChannelPressure, 5, 2, 0, 0, 90, {}}, 4},
      {[] { return new CKeyPressureChunk(1); }, {tags::kKeyPressure, 5, 2, 0, 60, 90, {}}, 8},
      {[] { return new CControlEvChunk(1); }, {tags::kControlEvent, 5, 2, 0, 7, 100, {}}, 8},
      {[] { return new CPitchBendChunk(1); }, {tags::kPitchBend, 5, 2, 0, 0x2100, 0, {}}, 4},
      {[] { return new CProgramChangeChunk(1); }, {tags::kProgramChange, 5, 2, 0, 12, 0, {}}, 1},
      {[] { return new CMetaEvChunk(1, 1); }, {tags::kMetaEvent, 5, -1, 1, 0, 0, {'a', 'b'}}, 4},
      {[] { return new CSysExEvChunk(1, 0xF0); },
       {tags::kSysExEvent, 5, -1, 0xF0, 0, 0, {1, 2, 3}},
       5},
  };
  constexpr size_t kHeader = 10;  // tag, record length, id
  constexpr size_t kCommon = 17;  // measure, position, subtype, time, channel
  for (const Case& c : cases) {
    std::unique_ptr<CMidiChunk> chunk(c.make());
    chunk->SetEventData(c.data);
    // Set although the record has no room for it: the size check below fails if a flag byte slips
    // into the file.
    chunk->SetHidden(true);
    CVazWriter writer;
    chunk->Write(writer);
    const Bytes saved = writer.Bytes();
    EXPECT_EQ(saved.size(), kHeader + kCommon + c.valueBytes) << chunk->GetTag();

    Bytes flagged = saved;
    // An earlier save's form: one more byte at the end and a record length raised to match, so the
    // reader must go by the length to find the next record.
    flagged.push_back(1);
    flagged[5] = static_cast<uint8_t>(flagged[5] + 1);  // the record length
    CVazWriter next;
    CBreathChunk(99).Write(next);
    flagged.insert(flagged.end(), next.Bytes().begin(), next.Bytes().end());
    CVazReader reader(flagged, nullptr);
    ScoreObjectList objects;
    ASSERT_TRUE(CreateChunksFromStream(objects, reader)) << chunk->GetTag();
    ASSERT_EQ(objects.size(), 2u);
    const auto* loaded = dynamic_cast<const CMidiChunk*>(objects[0]);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetEventData(), c.data);
    EXPECT_EQ(objects[1]->GetTag(), tags::kBreath);
    CVazWriter again;
    loaded->Write(again);
    // Written again, the loaded event has shed the extra byte and equals the record saved at
    // first, id included.
    EXPECT_EQ(nv::test::FirstDifference(again.Bytes(), saved), "") << chunk->GetTag();
    DeleteObjects(objects);
  }
}

TEST(SymbolRecords, FieldsOfTheBodiesAsSpecified) {
  // A new text: style 0, one empty line; a channel of -1 is stored as 0xFF
  // and a meta event without data writes a count of 0.
  CVazWriter text;
  CTextChunk(1).WriteBody(text);
  EXPECT_EQ(Bytes(text.Bytes().begin() + 12, text.Bytes().end()), (Bytes{0, 0, 0, 1, 0, 0, 0}));
  CVazWriter meta;
  CMetaEvChunk(2, 3).WriteBody(meta);
  // Behind measure and position, four bytes each, come the subtype 3 and the time 0 in four bytes
  // apiece, the channel as 0xFF and a count of 0 in two bytes.
  EXPECT_EQ(Bytes(meta.Bytes().begin() + 8, meta.Bytes().end()),
            (Bytes{0, 0, 0, 3, 0, 0, 0, 0, 0xFF, 0, 0}));
  // A metronome mark of a file before version 522 has no shown byte.
  Bytes old = {0, 0, 0, 0, 0, 0, 0, 0, 8, 0x80, 0x0c, 0, 3, 1, 0, 60, 1};
  // The bytes are measure, position and the position word 0x08800c00 in four bytes each, note
  // value 3, one dot, the tempo 60 in two bytes and the hidden flag 1.
  CVazReader reader(old, nullptr);
  // Has to come before ReadBody, which for a later version would take the last byte for the shown
  // flag and run out of bytes at the hidden one.
  reader.SetVersion(521);
  CTempoMarkChunk mark(3);
  mark.ReadBody(reader);
  EXPECT_FALSE(reader.Failed());
  EXPECT_TRUE(mark.IsShown());
  EXPECT_TRUE(mark.IsHidden());
  EXPECT_EQ(mark.GetTempo(), (CTempoMarkChunk::TTempo{3, 1, 60}));
}

// The kind is held to 0 to 15: -3 is stored as 0 and 20 as 15. Kinds 0 and 1 have no text and a
// volume of 0, yet answer with the forte tool.
TEST(SimpleSymbols, DynamicKindsGiveTextToolVolumeAndWidth) {
  struct Case {
    int32_t kind;
    int32_t storedKind;
    const char* text;
    int32_t tool;
    int32_t volume;
    int32_t width;
  };
  const Case cases[] = {
      {-3, 0, "", nv::kToolForte, 0, 2},          {1, 1, "", nv::kToolForte, 0, 2},
      {3, 3, "ppp", nv::kToolPpp, 45, 3},         {4, 4, "pp", nv::kToolPianissimo, 55, 2},
      {5, 5, "p", nv::kToolPiano, 65, 1},         {6, 6, "mp", nv::kToolMezzopiano, 75, 3},
      {7, 7, "mf", nv::kToolMezzoforte, 85, 3},   {8, 8, "f", nv::kToolForte, 95, 1},
      {9, 9, "ff", nv::kToolFortissimo, 105, 2},  {10, 10, "fff", nv::kToolFortissimo, 115, 2},
      {11, 11, "sf", nv::kToolForte, 110, 2},     {12, 12, "sfz", nv::kToolForte, 110, 2},
      {13, 13, "pppp", nv::kToolPppp, 35, 4},     {14, 14, "ffff", nv::kToolFfff, 125, 3},
      {20, 15, "fp", nv::kToolFortepiano, 80, 2},
  };
  for (const Case& c : cases) {
    CDynaSymbolChunk dynamic(1, c.kind);
    EXPECT_EQ(dynamic.GetKind(), c.storedKind) << c.kind;
    EXPECT_EQ(dynamic.GetDrawnText(), c.text) << c.kind;
    EXPECT_EQ(dynamic.GetToolId(), c.tool) << c.kind;
    EXPECT_EQ(dynamic.GetVolume(), c.volume) << c.kind;
    EXPECT_EQ(dynamic.GetWidth(), c.width) << c.kind;
  }
  CDynaSymbolChunk custom(1, 5);
  custom.SetUncommonName("subito pp");
  EXPECT_EQ(custom.GetDrawnText(), "subito pp");
  EXPECT_EQ(custom.GetWidth(), 9);
}

// Kinds are held to 1 to 9, so -1 gives Lento and 12 gives a tempo. From 1 to 8 the tempo is 30
// times the kind; the word a tempo has 0, which stands for no tempo of its own.
TEST(SimpleSymbols, TempoWordsGiveWordToolTempoAndWidth) {
  struct Case {
    int32_t kind;
    const char* word;
    int32_t tool;
    int32_t tempo;
    int32_t width;
  };
  const Case cases[] = {
      {-1, "Lento", nv::kToolLento, 30, 5},
      {1, "Lento", nv::kToolLento, 30, 5},
      {2, "Largo", nv::kToolLargo, 60, 5},
      {3, "Adagio", nv::kToolAdagio, 90, 6},
      {4, "Andante", nv::kToolAndante, 120, 7},
      {5, "Allegro", nv::kToolAllegro, 150, 6},
      {6, "Allegretto", nv::kToolAllegretto, 180, 8},
      {7, "Presto", nv::kToolPresto, 210, 5},
      {8, "Prestissimo", nv::kToolPrestissimo, 240, 10},
      {9, "a tempo", nv::kToolATempo, 0, 6},
      {12, "a tempo", nv::kToolATempo, 0, 6},
  };
  for (const Case& c : cases) {
    CTempoSymbolChunk word(1, c.kind);
    EXPECT_EQ(word.GetDrawnText(), c.word) << c.kind;
    EXPECT_EQ(word.GetToolId(), c.tool) << c.kind;
    EXPECT_EQ(word.GetTempo(), c.tempo) << c.kind;
    EXPECT_EQ(word.GetWidth(), c.width) << c.kind;
  }
}

TEST(SimpleSymbols, ControllerEventsOfDynamicsAndPedals) {
  CDynaSymbolChunk dynamic(1, 7);
  dynamic.SetVolume(100);
  CPedalChunk down(2, CPedalChunk::kDown);
  CPedalChunk up(3, CPedalChunk::kUp);
  using Event = std::array<int32_t, 3>;  // voice, controller, value
  auto events = [](const IControlChange& source) {
    std::vector<Event> list;
    for (int32_t n = 0; n < source.GetEventCount(); ++n)
      list.push_back({source.GetEventVoice(n), source.GetController(n), source.GetValue(n)});
    return list;
  };
  // One event for each of four voices. Controller 7 gets the volume times 128, so 100 becomes
  // 12800; the pedal's controller 64 gets its plain value.
  EXPECT_EQ(events(dynamic),
            (std::vector<Event>{{0, 7, 12800}, {1, 7, 12800}, {2, 7, 12800}, {3, 7, 12800}}));
  // Pressing sends 0 and then 127 in each voice, so a pedal that is still down is let go before it
  // is pressed again; the release sends just the 0.
  EXPECT_EQ(events(down), (std::vector<Event>{{0, 64, 0},
                                              {0, 64, 127},
                                              {1, 64, 0},
                                              {1, 64, 127},
                                              {2, 64, 0},
                                              {2, 64, 127},
                                              {3, 64, 0},
                                              {3, 64, 127}}));
  EXPECT_EQ(events(up), (std::vector<Event>{{0, 64, 0}, {1, 64, 0}, {2, 64, 0}, {3, 64, 0}}));
  EXPECT_EQ(down.GetWidth(), 3);
  EXPECT_EQ(up.GetWidth(), 2);
  EXPECT_EQ(down.GetToolId(), nv::kToolPedalMark);
  EXPECT_EQ(up.GetToolId(), nv::kToolPedalRelease);
}

// A control event as the MIDI model keeps one: linked to its source.
struct FakeControlEvent : IControlChangeEvent {
  // The source calls back into this method when an event is added or removed. Clearing source
  // before RemoveMidiEvent, and setting it before AddMidiEvent, sends that call into the first
  // branch, which updates the index and returns; in another order the calls could run in a circle.
  void SetControlChangeSource(IControlChange* newSource, int32_t newIndex) override {
    if (newSource == source) {
      index = newSource ? newIndex : -1;
      return;
    }
    IControlChange* former = source;
    source = nullptr;
    if (former) former->RemoveMidiEvent(this);
    source = newSource;
    index = newSource ? newIndex : -1;
    if (newSource) newSource->AddMidiEvent(this, newIndex);
  }
  void RefreshFromSource() override { value = source ? source->GetValue(index) : -1; }
  IControlChange* source = nullptr;
  int32_t index = -1;
  int32_t value = -1;
};

TEST(SimpleSymbols, ControlEventsAreListedOnceAndLoseTheirSourceWithTheChunk) {
  FakeControlEvent first;
  FakeControlEvent second;
  {
    // The inner block ends the chunk's life before the events', so that its destructor has to cut
    // their link; first would otherwise point at a dead chunk.
    CDynaSymbolChunk dynamic(1, 7);
    dynamic.AddMidiEvent(&first, 0);
    dynamic.AddMidiEvent(&first, 0);
    second.SetControlChangeSource(&dynamic, 1);
    EXPECT_EQ(dynamic.GetControlEvents().size(), 2u);
    EXPECT_EQ(first.source, &dynamic);
    dynamic.RemoveMidiEvent(&second);
    EXPECT_EQ(second.source, nullptr);
    EXPECT_EQ(dynamic.GetControlEvents().size(), 1u);
  }
  EXPECT_EQ(first.source, nullptr);
  EXPECT_EQ(first.index, -1);
}

// With an extra of 1 the seven kinds accept even in mode 0. For insertion and deletion by group,
// tool 0 lets them all through, while a real tool admits its own family: kToolATempo takes tempo
// words and the metronome mark, kToolMetronomeMark the mark alone. The tool need not match the
// chunk's own kind, as the dynamic here is p and still accepts kToolFortepiano. In the properties
// mode breath, pedal and rehearsal marks refuse.
TEST(SimpleSymbols, ToolsEachKindAccepts) {
  struct Case {
    uint32_t mode;
    int32_t tool;
    uint32_t extra;
    bool dynamic, word, expression, breath, pedal, rehearsal, mark;
  };
  const Case cases[] = {
      {0, 0, 1, true, true, true, true, true, true, true},        // secondary hit
      {0x10010, 0, 0, true, true, true, true, true, true, true},  // insert, no active tool
      {0x40, 0, 0, true, true, true, true, true, true, true},     // delete by group
      {0x40, nv::kToolPiano, 0, true, false, false, false, false, false, false},
      {0x40, nv::kToolATempo, 0, false, true, false, false, false, false, true},
      {0x40, nv::kToolMetronomeMark, 0, false, false, false, false, false, false, true},
      {0x40, nv::kToolExpression, 0, false, false, true, false, false, false, false},
      {0x40, nv::kToolBreath, 0, false, false, false, true, false, false, false},
      {0x40, nv::kToolPedalRelease, 0, false, false, false, false, true, false, false},
      {0x40, nv::kToolRehearsalMark9, 0, false, false, false, false, false, true, false},
      {0x10, nv::kToolFortepiano, 0, true, false, false, false, false, false,
       false},  // insert with a tool
      {0x10, nv::kToolExpression, 0, false, false, true, false, false, false, false},
      {0x100, 1, 0, true, true, true, true, true, true, true},        // select
      {0x100000, 1, 0, true, true, true, false, false, false, true},  // properties
  };
  const CDynaSymbolChunk dynamic(1, 5);
  const CTempoSymbolChunk word(2, 1);
  const CExpressionChunk expression(3);
  const CBreathChunk breath(4);
  const CPedalChunk pedal(5, 1);
  const CRehearsalChunk rehearsal(6, 0);
  const CTempoMarkChunk mark(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mode << std::dec << " " << c.tool);
    EXPECT_EQ(dynamic.AcceptsTool(c.mode, c.tool, c.extra), c.dynamic);
    EXPECT_EQ(word.AcceptsTool(c.mode, c.tool, c.extra), c.word);
    EXPECT_EQ(expression.AcceptsTool(c.mode, c.tool, c.extra), c.expression);
    EXPECT_EQ(breath.AcceptsTool(c.mode, c.tool, c.extra), c.breath);
    EXPECT_EQ(pedal.AcceptsTool(c.mode, c.tool, c.extra), c.pedal);
    EXPECT_EQ(rehearsal.AcceptsTool(c.mode, c.tool, c.extra), c.rehearsal);
    EXPECT_EQ(mark.AcceptsTool(c.mode, c.tool, c.extra), c.mark);
  }
}

// A quarter is note value 4 with length 0x4000; a step down in value doubles the length and each
// dot adds half of what was added before, so 3 with two dots is 0x8000 + 0x4000 + 0x2000 = 0xe000.
// Value 0 counts as a quarter, and 200 halves the length away to 0.
TEST(Tempo, DurationLengthsFractionsAndConversions) {
  EXPECT_EQ(GetDurationLength(4, 0), 0x4000);
  EXPECT_EQ(GetDurationLength(4, 1), 0x6000);
  EXPECT_EQ(GetDurationLength(3, 2), 0xe000);
  EXPECT_EQ(GetDurationLength(5, 0), 0x2000);
  EXPECT_EQ(GetDurationLength(0, 0), 0x4000);
  EXPECT_EQ(GetDurationLength(1, 0), 0x20000);
  EXPECT_EQ(GetDurationLength(200, 0), 0);
  struct Case {
    int32_t noteValue, dots;
    std::pair<int32_t, int32_t> fraction;
    int32_t quarterTempoAt60;
  };
  const Case cases[] = {{4, 1, {3, 8}, 90},
                        {4, 2, {7, 16}, 105},
                        {3, 0, {1, 2}, 120},
                        {1, 0, {2, 1}, 480},
                        {5, 0, {1, 8}, 30}};
  // The fraction is that of a whole note, so the quarter tempo is the beat tempo times four times
  // the fraction: 60 * 4 * 3 / 8 = 90 for a dotted quarter. BeatTempoFromQuarterTempo goes the
  // other way and must bring back the 60.
  for (const Case& c : cases) {
    CTempoMarkChunk mark(1);
    mark.SetTempo({c.noteValue, c.dots, 60}, true);
    EXPECT_EQ(mark.GetNoteValueFraction(), c.fraction) << c.noteValue << "." << c.dots;
    EXPECT_EQ(mark.GetMidiTempo(), c.quarterTempoAt60) << c.noteValue << "." << c.dots;
    EXPECT_EQ(BeatTempoFromQuarterTempo(c.quarterTempoAt60, c.noteValue, c.dots), 60);
  }
}

TEST_F(SymbolTest, ATempoWordWithoutTempoPlaysTheDefaultTempo) {
  score().SetDefaultTempo(3, 0, 50);  // half notes at 50
  // Kind 9 has tempo 0, so the score's default answers: 50 half notes a minute are 100 quarters.
  // Once the word has its own tempo, that is taken as quarters without conversion.
  auto* word = PlaceChunk(M(0), new CTempoSymbolChunk(NewId(), 9), 0);
  EXPECT_EQ(word->GetMidiTempo(), 100);
  word->SetTempo(72);
  EXPECT_EQ(word->GetMidiTempo(), 72);
}

TEST_F(SymbolTest, RectanglesAndDrawing) {
  std::vector<int32_t> items;
  auto* rehearsal = PlaceChunk(M(0), new CRehearsalChunk(NewId(), 2), 0);
  auto* mark = PlaceChunk(M(0), new CTempoMarkChunk(NewId()), 0);
  rehearsal->CreateDisplayItems(pool, 100, 40, items, 0);
  mark->CreateDisplayItems(pool, 100, 40, items, 0);
  mark->SetTempo({4, 0, 120}, false);
  mark->CreateDisplayItems(pool, 100, 40, items, 0);  // not shown: no rectangle
  ASSERT_EQ(items.size(), 2u);
  // The chunks stand at position 0, so their x is the content offset plus the 100 passed in. The
  // vertical edges are offsets to the position word 0x8800c00: -0x100 and +0x300 for the rehearsal
  // mark, 0 and +0x600 for the metronome mark.
  const int32_t x = M(0).GetContentOffset() + 100;
  EXPECT_EQ(pool.Get(items[0])->GetRect(), (CRect{x - 20, 0x8800b00, x + 120, 0x8800f00}));
  EXPECT_EQ(pool.Get(items[1])->GetRect(), (CRect{x - 20, 0x8800c00, x + 320, 0x8801200}));

  nv::test::CRecordingPainter painter;
  pool.Get(items[0])->Draw(painter, 0, nullptr);
  auto* dynamic = PlaceChunk(M(0), new CDynaSymbolChunk(NewId(), 6), 0);
  TDisplayListItem item;
  // Drawing takes its x from the item's value, so 7 comes back in the recorded calls; 142609408
  // there is the position word 0x8800c00 in decimal.
  item.value = 7;
  dynamic->Draw(painter, item, 0, nullptr);
  mark->Draw(painter, item, 0, nullptr);  // not shown: not drawn
  mark->SetTempo({4, 1, 96}, true);
  mark->Draw(painter, item, 0, nullptr);
  // Three drawings of push, call and pop: the mark that is not shown leaves no trace, not even an
  // empty pair. In the last, 4.1=96 is note value 4 with one dot at 96.
  EXPECT_EQ(painter.calls,
            (std::vector<std::string>{
                "push 0 -1 0", "symbol fing 2 " + std::to_string(x) + " 142609408 ''", "pop 1",
                "push 0 -1 0", "symbol dyns 6 7 142609408 'mp'", "pop 1", "push 0 -1 0",
                "metronome 7 142609408 4.1=96", "pop 1"}));
}

TEST(TextBlock, EmptinessAndCharacterDeletion) {
  TTextBlock block;
  EXPECT_TRUE(block.IsEmpty());
  EXPECT_TRUE((TTextBlock{{}, 0}).IsEmpty());
  block.lines = {"", "aé b"};
  EXPECT_FALSE(block.IsEmpty());
  block.DeleteChar(1, 1);  // the two bytes of é go together
  EXPECT_EQ(block.lines[1], "a b");
  block.DeleteChar(9, 1);
  block.DeleteChar(0, 5);
  EXPECT_EQ(block.lines, (std::vector<std::string>{"", "a b"}));
}

TEST(TextBlock, SplittingAndJoiningLinesKeepTheOrderAndTheStyle) {
  TTextBlock block{{"first line", "last"}, 3};
  // The first argument is the column, the second the line. The blank at column 5 goes to the new
  // line, so JoinLines can put the text together again without adding one.
  block.SplitLine(5, 0);
  EXPECT_EQ(block.lines, (std::vector<std::string>{"first", " line", "last"}));
  block.SplitLine(99, 2);  // past the end: an empty line after it
  block.SplitLine(0, 7);   // no such line
  EXPECT_EQ(block.lines, (std::vector<std::string>{"first", " line", "last", ""}));
  block.JoinLines(0);
  block.JoinLines(2);  // the last line has nothing to join
  block.JoinLines(1);
  EXPECT_EQ(block.lines, (std::vector<std::string>{"first line", "last"}));
  EXPECT_EQ(block.style, 3);
}

TEST(GuitarChord, NamesFromRootQualitySuffixesAndBass) {
  CGuitarChordChunk chord(1);
  chord.SetLabel(0x41, 0x85, "ma", "7", "");
  std::string name;
  // The result is the length of the name: C#maj7/Gb has nine characters. The quality ma was
  // brought to maj on the way, and without an option owner the long form is used.
  EXPECT_EQ(chord.GetChordName(name), 9u);
  EXPECT_EQ(name, "C#maj7/Gb");
  nv::test::CTestDocument doc;
  chord.SetOptionOwner(&doc);
  doc.SetPrefBool(nv::opt::kChordLongTonalityNames, false);
  chord.GetChordName(name);
  EXPECT_EQ(name, "C#M7/Gb");
  // Letters past B show nothing; index 0 a space.
  chord.SetLabel(0x09, 0, "m", nullptr, nullptr);
  chord.GetChordName(name);
  EXPECT_EQ(name, "m7");
  chord.SetLabel(0x80, 0, "", "", "");
  chord.GetChordName(name);
  EXPECT_EQ(name, " b");

  struct Case {
    const char* quality;
    const char* longForm;
    const char* shortForm;
  };
  const Case cases[] = {{"maj", "maj", "M"},   {"ma", "maj", "M"},    {"M", "maj", "M"},
                        {"min", "min", "m"},   {"mi", "min", "m"},    {"m", "min", "m"},
                        {"dim", "dim", "dim"}, {"Maj", "Maj", "Maj"}, {"", "", ""}};
  // Case decides: M is major and m minor, while Maj is not a known spelling and passes through
  // unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeChordQuality(c.quality, true), c.longForm) << c.quality;
    EXPECT_EQ(NormalizeChordQuality(c.quality, false), c.shortForm) << c.quality;
  }
}

TEST(GuitarChord, LabelsAreCutToTheirFields) {
  CGuitarChordChunk chord(1);
  // The fields hold 3, 5 and 9 characters. The return value tells whether something changed,
  // compared after cutting and normalizing, so m over a stored min changes nothing.
  EXPECT_TRUE(chord.SetLabel(1, 0, "minor", "sus4add9", "abcdefghijkl"));
  EXPECT_EQ(std::string(chord.GetChord().quality), "min");
  EXPECT_EQ(std::string(chord.GetChord().suffix1), "sus4a");
  EXPECT_EQ(std::string(chord.GetChord().suffix2), "abcdefghi");
  EXPECT_FALSE(chord.SetLabel(1, 0, "min", nullptr, nullptr));
  EXPECT_TRUE(chord.SetLabel(1, 0, "m", nullptr, nullptr) == false);  // "m" is stored as "min"
  char field[4] = "abc";
  EXPECT_TRUE(CGuitarChordChunk::SetText(field, nullptr, sizeof field));
  EXPECT_FALSE(CGuitarChordChunk::SetText(field, nullptr, sizeof field));
  EXPECT_TRUE(chord.ResetRoot() == false);
}

TEST(GuitarChord, DiagramEditsKeepToTheDiagram) {
  CGuitarChordChunk chord(1);  // six strings, five frets
  // The top four bits of a string's word hold the string at which a barre ends, here 4. A barre
  // drawn back to a lower string, 4 to 1, leaves no end there.
  EXPECT_TRUE(chord.SetBarre(1, 4));
  EXPECT_EQ(chord.GetChord().strings[1] >> 12, 4);
  EXPECT_TRUE(chord.SetBarre(4, 1));
  EXPECT_EQ(chord.GetChord().strings[4] >> 12, 0);
  // The low four bits hold the fret. String 9 is held to the last index 5 and fret 12 to 4, the
  // last of five counted from 0, which gives 0x10 | 4 = 0x14.
  EXPECT_TRUE(chord.SetStringMark(9, 12, 0x10));  // past the strings: the last; fret 4
  EXPECT_EQ(chord.GetChord().strings[5], 0x14);
  EXPECT_TRUE(chord.SetFret(7, 2));  // string 4
  EXPECT_EQ(chord.GetChord().strings[4], 0x280);
  EXPECT_TRUE(chord.ClearString(6));  // string 4
  EXPECT_EQ(chord.GetChord().strings[4], 0);
  chord.SetFret(0, 1);
  chord.SetBarre(2, 5);
  chord.SetFret(2, 1);  // clears the barre end
  // Strings 0 and 2 were given a fret but have no barre end, the second because SetFret took back
  // the end that SetBarre had set; such strings are emptied.
  chord.ClearOpenBarres();
  EXPECT_EQ(chord.GetChord().strings[0], 0);
  EXPECT_EQ(chord.GetChord().strings[2], 0);

  // Diagrams of fewer than two strings or no frets have no index to keep an
  // edit to: it is refused and the record stays as it was.
  for (uint8_t shape : {uint8_t{0x15}, uint8_t{0x05}, uint8_t{0x60}, uint8_t{0x00}}) {
    // The high four bits count the strings and the low four the frets: 0x15 is one string with
    // five frets, 0x60 six strings without a fret.
    CGuitarChunkData data;
    data.stringsAndFrets = shape;
    chord.SetChord(data);
    EXPECT_FALSE(chord.ClearString(3));
    EXPECT_FALSE(chord.SetStringMark(3, 2, 0x10));
    EXPECT_FALSE(chord.SetFret(3, 2));
    EXPECT_FALSE(chord.SetBarre(3, 5));
    EXPECT_EQ(chord.GetChord(), data) << int(shape);
  }
}

TEST(GuitarChord, DiagramsMatchShiftedUpTheNeck) {
  CGuitarChordChunk chord(1);
  // The cast lets the test store fret 5, which SetStringMark would hold to 4 in a diagram of five
  // frets.
  CGuitarChunkData& mine = const_cast<CGuitarChunkData&>(chord.GetChord());
  const uint16_t shape[6] = {0x13, 0x15, 0x15, 0x14, 0x13, 0x13};
  std::copy(shape, shape + 6, mine.strings);
  CGuitarChunkData other = mine;
  other.baseFret = 1;
  // Takes two off each fret; the lowest is 3, so the subtraction does not reach the mark in the
  // bits above.
  for (uint16_t& value : other.strings) value = static_cast<uint16_t>(value - 2);
  EXPECT_FALSE(chord.DiagramsMatch(other));  // the other lies lower
  other.baseFret = 3;
  // Fret 1 counted from base fret 3 is the same place on the neck as fret 3 from base fret 1, so
  // the shapes agree.
  EXPECT_TRUE(chord.DiagramsMatch(other));
  other.strings[0] = 0x12;
  EXPECT_FALSE(chord.DiagramsMatch(other));
  other.stringsAndFrets = 0x45;
  EXPECT_FALSE(chord.DiagramsMatch(other));
}

TEST(GuitarChord, DisplayModeFollowsTheOptionOnlyWhenZero) {
  nv::test::CTestDocument doc;
  CGuitarChordChunk chord(1);
  chord.SetOptionOwner(&doc);
  doc.SetPrefInt(nv::opt::kChordAppearance, 1);
  doc.SetPrefInt(nv::opt::kChordDiagramScale, 4);
  TDisplayListItem item;
  item.value = 10;
  nv::test::CRecordingPainter painter;
  chord.Draw(painter, item, 0, nullptr);
  chord.SetDisplayMode(CGuitarChordChunk::kNameOnly);
  chord.Draw(painter, item, 0, nullptr);
  // The recorder gets push, chord and pop from a drawing, so the two chord calls stand at 1 and 4.
  // The first takes mode 1 from the option, the second its own mode 2.
  EXPECT_EQ(painter.calls[1], "chord 10 142609408 90%   flags 0 mode 1");
  EXPECT_EQ(painter.calls[4], "chord 10 142609408 90%   flags 0 mode 2");
  // The size is kept between 1 and 100: 300 ends as 100 and -4 as 1. What the call returns, 90, is
  // not the new size.
  EXPECT_EQ(chord.SetSize(300), 90);
  EXPECT_EQ(chord.GetSize(), 100);
  chord.SetSize(-4);
  EXPECT_EQ(chord.GetSize(), 1);
}

TEST(GuitarChord, OlderFilesHaveNoDisplayMode) {
  CGuitarChordChunk chord(1);
  chord.SetDisplayMode(CGuitarChordChunk::kDiagramOnly);
  CVazWriter writer;
  chord.WriteBody(writer);
  EXPECT_EQ(writer.Bytes().size(), 8u + 4 + 24 + 12 + 1);
  Bytes old = writer.Bytes();
  // The display mode is the last byte of the body, and files of version 514 end before it. It then
  // reads as 0, the value with which the chord follows the document's option.
  old.pop_back();
  CVazReader reader(old, nullptr);
  reader.SetVersion(514);
  CGuitarChordChunk back(2);
  back.ReadBody(reader);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(back.GetDisplayMode(), 0);
  EXPECT_EQ(back.GetChord(), chord.GetChord());
}

}  // namespace
