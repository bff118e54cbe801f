// Channel, meta and system-exclusive events of a score's bar are kept by
// MIDI chunks of the score. Edited, deleted or inserted from the MIDI side
// (the event list, a controller lane) they change the score, so that the
// measure made again from the score, and the saved file, keep the change;
// undo gives the score back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../model/midi_test_document.h"
#include "midi/conversion/score_midi_services.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_clipboard.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_param.h"
#include "midi/model/midi_sysex_events.h"
#include "midi/model/midi_text_events.h"
#include "model/measure.h"
#include "model/system.h"
#include "notation/key_signature_chunk.h"
#include "notation/midi_chunk.h"
#include "notation/stem_chunk.h"
#include "notation/time_signature_chunk.h"
#include "notation/vertical_event_chunk.h"
#include "support/note_builder.h"
#include "support/score_fixture.h"

namespace {

// The first four values are meta event types handed to the meta insert calls. kSongPosition is a
// status byte instead and goes to InsertSysCommon, so it can't be swapped with them.
constexpr int32_t kTextType = 0x01;
constexpr int32_t kSequenceNumberType = 0x00;
constexpr int32_t kSequencerType = 0x7F;
constexpr int32_t kSmpteType = 0x54;
constexpr int32_t kSongPosition = 0xF2;
// Column indices are read per event type. Column 5 is the key of a key signature, the numerator of
// a time signature and the text of a lyric, while column 6 is the tonality of a key signature but
// the minutes of an SMPTE offset.
constexpr int kValueColumn = 5;
constexpr int kSmpteMinutesColumn = 6;

// Holds one document with a score and the MIDI made from it. Tests prepare the score through
// direct, which leaves no undo step, and make the edit under test through doc.manager(), whose
// steps UndoTo can take back. Score and MIDI are compared through chunk ids and saved bytes rather
// than through kept pointers.
class ScoreLinkedMidiEvent : public testing::Test {
 protected:
  // The score gets its part before the MIDI side is given the score, so that there are bars to
  // link. The part needs at least two systems, because the lyric and repeat tests use Bar(1).
  ScoreLinkedMidiEvent() {
    doc.SetMidiServices(&services);
    doc.SetScore(std::make_unique<CScore>());
    nv::test::AddPart(*doc.GetScore(), 1, 2);
    Bar().ComputeTiming(false);
    doc.midi().SetScore(doc.GetScore());
  }
  // The services object is declared after doc and so is destroyed before it. Taking it out of the
  // document here keeps doc from holding a pointer to a dead member while it is torn down.
  ~ScoreLinkedMidiEvent() override {
    doc.SetMidiServices(nullptr);
    doc.midi().RemoveAllParts();
  }

  // The index selects the system; the part and the measure are the first ones throughout. Nothing
  // is checked on the way, so the index must name a system that exists.
  CMeasure& Bar(int index = 0) {
    return *doc.GetScore()->GetParts()[0]->GetSystemManager()->GetSystem(index)->GetMeasure(0);
  }
  // Gives null when the bar's partner is not a CMidiMeasure. The tests ask for it again at each
  // use, since a change of the score may remake what lies behind it.
  CMidiMeasure* MidiBar(int index = 0) {
    return dynamic_cast<CMidiMeasure*>(Bar(index).GetMidiPartner());
  }
  // The MIDI event of the chunk of the id, after its measure was made again
  // from the score; null when the score holds no such chunk.
  CMidiTrackEvent* RemadeTwin(ObjectId id) {
    // The mark comes before the lookup, so the event returned reflects the chunk as it is now.
    // Event pointers from before this call should be taken as stale, which is why callers assign
    // their twin again.
    Bar().MarkMidiChanged();
    CChunk* chunk = Bar().FindChunkById(id);
    // A controller chunk hands out its event through GetFirstControlEvent, the other kinds through
    // their MIDI partner. A null chunk fails this cast too and ends in the null of the last line.
    if (auto* controller = dynamic_cast<CControlEvChunk*>(chunk))
      return dynamic_cast<CMidiTrackEvent*>(controller->GetFirstControlEvent());
    return chunk ? dynamic_cast<CMidiTrackEvent*>(chunk->GetMidiPartner()) : nullptr;
  }
  // The chunk of a MIDI event: a controller event's source, another
  // event's partner.
  static CMidiChunk* ChunkOf(const CMidiTrackEvent& event) {
    // The reverse of the lookup in RemadeTwin, with the same split between controllers and the
    // rest. Null means that no MIDI chunk of the score stands behind the event.
    if (auto* controller = dynamic_cast<const CMidiControlEvent*>(&event))
      return dynamic_cast<CMidiChunk*>(controller->GetControlChangeSource());
    return dynamic_cast<CMidiChunk*>(event.GetScorePartner());
  }
  // The id is drawn before the chunk is made and passed in, so a test can find the chunk again
  // after a deletion and its undo without relying on the old pointer.
  ObjectId NewId() { return direct.NewObjectId(); }
  // Undoes until no more than the given number of steps remain. A failed Undo returns from this
  // helper instead of looping forever, but it does not stop the calling test; the byte comparison
  // after the call still runs.
  void UndoTo(int steps) {
    while (doc.GetUndoHistory().CountUndoSteps() > steps) ASSERT_TRUE(doc.GetUndoHistory().Undo());
  }
  // Takes the path of a cell edit in the event list: the event creates the parameter of the
  // column, the value is set in it, and the event applies it. Returns false when the column has no
  // parameter or not a numeric one.
  bool SetColumn(CMidiTrackEvent& event, int column, int32_t value) {
    std::unique_ptr<CMidiParam> param = event.CreateParam(column);
    auto* numeric = dynamic_cast<CMidiNumericParam*>(param.get());
    if (!numeric) return false;
    numeric->SetValue(value);
    return event.ApplyParam(doc.manager(), *numeric);
  }

  // One kind of score chunk: how it is made, how its MIDI event is edited
  // and what the event then reads.
  struct TKind {
    const char* what;
    // Makes the chunk through direct, so that preparing a case adds nothing to the undo history.
    std::function<CMidiChunk*(ObjectId)> make;
    // Receives the event found by RemadeTwin and changes it through doc.manager(). The result
    // tells whether the edit was accepted.
    std::function<bool(CMidiTrackEvent&)> edit;
    // Turns the value into text so that numbers, strings and byte lists can all be compared with
    // before and after.
    std::function<std::string(const CMidiTrackEvent&)> read;
    std::string before, after;
  };
  // Builds the table of cases shared by three tests. The functions outlive this call: the [=] ones
  // copy bar and hex, while the [&] ones may reach only members such as doc and SetColumn. Using
  // bar or hex in a [&] function would leave a dangling reference. The casts in edit and read are
  // unchecked, so each row must be used only with events of its own chunk.
  std::vector<TKind> Kinds() {
    CMeasure* bar = &Bar();
    // Writes each byte in decimal, followed by a space, despite its name. The bytes 0x41 0x10 0xF7
    // become "65 16 247 ", and the expected strings need that last space.
    auto hex = [](const std::vector<uint8_t>& bytes) {
      std::string text;
      for (uint8_t byte : bytes) text += std::to_string(byte) + ' ';
      return text;
    };
    return {
        {"pitch bend",
         [=](ObjectId id) { return InsertPitchBendWithUndo(direct, bar, id, 0, -1, 100); },
         [&](CMidiTrackEvent& e) {
           return static_cast<CMidiPitchBend&>(e).ChangeBend(doc.manager(), -2000);
         },
         [](const CMidiTrackEvent& e) {
           return std::to_string(static_cast<const CMidiPitchBend&>(e).GetBend());
         },
         "100", "-2000"},
        {"channel pressure",
         [=](ObjectId id) { return InsertChanPressureWithUndo(direct, bar, id, 0, -1, 40); },
         [&](CMidiTrackEvent& e) {
           return static_cast<CMidiChannelPressure&>(e).ChangePressure(doc.manager(), 90);
         },
         [](const CMidiTrackEvent& e) {
           return std::to_string(static_cast<const CMidiChannelPressure&>(e).GetPressure());
         },
         "40", "90"},
        {"key pressure",
         [=](ObjectId id) { return InsertKeyPressureWithUndo(direct, bar, id, 0, -1, 40, 60); },
         [&](CMidiTrackEvent& e) {
           // Changes the key and not the pressure: the chunk is made with pressure 40 and key 60,
           // and only the key is read back.
           return static_cast<CMidiKeyPressure&>(e).ChangeKey(doc.manager(), 67);
         },
         [](const CMidiTrackEvent& e) {
           return std::to_string(static_cast<const CMidiKeyPressure&>(e).GetKey());
         },
         "60", "67"},
        {"program change",
         [=](ObjectId id) { return InsertProgramChangeWithUndo(direct, bar, id, 0, -1, 5); },
         [&](CMidiTrackEvent& e) {
           return static_cast<CMidiProgramChange&>(e).ChangeProgram(doc.manager(), 40);
         },
         [](const CMidiTrackEvent& e) {
           return std::to_string(static_cast<const CMidiProgramChange&>(e).GetProgram());
         },
         "5", "40"},
        {"text",
         [=](ObjectId id) {
           return InsertMetaTextWithUndo(direct, bar, id, kTextType, 0, "Verse");
         },
         [&](CMidiTrackEvent& e) {
           return static_cast<CMidiMetaText&>(e).ChangeString(doc.manager(), "Chorus");
         },
         [](const CMidiTrackEvent& e) { return static_cast<const CMidiMetaText&>(e).GetString(); },
         "Verse", "Chorus"},
        {"sequence number",
         [=](ObjectId id) {
           // The two bytes are read high byte first, so {0, 3} is 0 * 256 + 3 = 3. The edited
           // value 258 is 1 * 256 + 2 and needs both bytes, so losing the high one would show.
           return InsertMetaEventWithUndo(direct, bar, id, kSequenceNumberType, 0, {0, 3});
         },
         [&](CMidiTrackEvent& e) {
           return static_cast<CMidiMetaNumber&>(e).ChangeValue(doc.manager(), 258);
         },
         [](const CMidiTrackEvent& e) {
           return std::to_string(static_cast<const CMidiMetaNumber&>(e).GetValue());
         },
         "3", "258"},
        {"sequencer data",
         [=](ObjectId id) {
           return InsertMetaEventWithUndo(direct, bar, id, kSequencerType, 0, {1, 2});
         },
         [&](CMidiTrackEvent& e) {
           // Replaces two bytes with three, so the length of the data has to reach the chunk as
           // well as its content.
           return static_cast<CMidiMetaData&>(e).ChangeData(doc.manager(), {7, 8, 9});
         },
         [=](const CMidiTrackEvent& e) {
           return hex(static_cast<const CMidiMetaData&>(e).GetBytes());
         },
         "1 2 ", "7 8 9 "},
        {"SMPTE offset through its minutes column",
         [=](ObjectId id) {
           return InsertMetaEventWithUndo(direct, bar, id, kSmpteType, 0, {1, 2, 3, 4, 5});
         },
         [&](CMidiTrackEvent& e) { return SetColumn(e, kSmpteMinutesColumn, 30); },
         [](const CMidiTrackEvent& e) {
           std::string text;
           for (int i = 0; i < CMidiMetaSMPTE::kByteCount; ++i)
             text += std::to_string(static_cast<const CMidiMetaSMPTE&>(e).GetByte(i)) + ' ';
           return text;
         },
         "1 2 3 4 5 ", "1 30 3 4 5 "},
        {"system exclusive",
         [=](ObjectId id) {
           // The status 0xF0 is passed apart from the data, and the closing 0xF7 is part of the
           // data. That is why 247 shows up in the text read back and 240 does not.
           return InsertSysExWithUndo(direct, bar, id, 0xF0, 0, {0x41, 0x10, 0xF7});
         },
         [&](CMidiTrackEvent& e) {
           return static_cast<CMidiSysExEvent&>(e).ChangeData(doc.manager(), {0x43, 0xF7});
         },
         [=](const CMidiTrackEvent& e) {
           return hex(static_cast<const CMidiSysExEvent&>(e).GetBytes());
         },
         "65 16 247 ", "67 247 "},
    };
  }

  // Must stay the first member: services and direct are built from pointers into it and have to be
  // destroyed before it.
  nv::test::CMidiTestDocument doc;
  CScoreMidiServices services{&doc.midi(), &doc.instruments()};
  // The null argument leaves this manager without an undo history. It takes its ids from the
  // document's own counter.
  COperationManager direct{&doc, nullptr, &doc.GetIdCounter()};
};

TEST_F(ScoreLinkedMidiEvent, AnEditOfTheEventChangesItsChunk) {
  // The chunks of earlier rows stay in the bar, since they were made outside the undo history.
  // Each round therefore finds its chunk by id and takes its own snapshot and step count.
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.what);
    const ObjectId id = NewId();
    ASSERT_TRUE(kind.make(id));
    CMidiTrackEvent* twin = RemadeTwin(id);
    ASSERT_TRUE(twin);
    ASSERT_EQ(kind.read(*twin), kind.before);
    // Taken after the chunk is made, so that the later comparisons see nothing but the edit.
    const nv::test::Bytes saved = nv::test::SaveBytes(*doc.GetScore());
    const int steps = doc.GetUndoHistory().CountUndoSteps();

    // As the event list and the lanes edit: in an undo step.
    doc.manager().Begin(0);
    // The result is kept and asserted only after End. An assertion here would leave the test with
    // the undo step still open.
    const bool edited = kind.edit(*twin);
    doc.manager().End();
    ASSERT_TRUE(edited);
    // The event is fetched anew from a remade measure. Reading the old one would show only that
    // the MIDI changed, not that the chunk did.
    twin = RemadeTwin(id);
    ASSERT_TRUE(twin);
    EXPECT_EQ(kind.read(*twin), kind.after);
    // FirstDifference gives an empty text for equal bytes, so this demands that the edit shows in
    // the saved file. The same call after the undo demands that nothing is left of it.
    EXPECT_NE(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");

    UndoTo(steps);
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");
    twin = RemadeTwin(id);
    ASSERT_TRUE(twin);
    EXPECT_EQ(kind.read(*twin), kind.before);
  }
}

TEST_F(ScoreLinkedMidiEvent, DeletingTheEventDeletesItsChunk) {
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.what);
    const ObjectId id = NewId();
    ASSERT_TRUE(kind.make(id));
    CMidiTrackEvent* twin = RemadeTwin(id);
    ASSERT_TRUE(twin);
    // Counted after RemadeTwin, so the event about to be deleted is included.
    const int32_t events = MidiBar()->GetEventCount();
    const nv::test::Bytes saved = nv::test::SaveBytes(*doc.GetScore());
    const int steps = doc.GetUndoHistory().CountUndoSteps();

    ASSERT_TRUE(twin->Delete(doc.manager()));
    EXPECT_EQ(Bar().FindChunkById(id), nullptr);
    // Remaking the measure before counting shows that the deleted event does not come back from
    // the score. With the chunk gone, the count is lower by exactly one.
    Bar().MarkMidiChanged();
    EXPECT_EQ(MidiBar()->GetEventCount(), events - 1);

    UndoTo(steps);
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");
    twin = RemadeTwin(id);
    ASSERT_TRUE(twin);
    EXPECT_EQ(kind.read(*twin), kind.before);
  }
}

TEST_F(ScoreLinkedMidiEvent, AnEventInsertedIntoABarOfTheScoreIsMadeThere) {
  struct TInsert {
    const char* what;
    // Takes the manager as a parameter and returns the new event, so that one loop can run every
    // kind of insertion the same way.
    std::function<CMidiTrackEvent*(COperationManager&, CMidiMeasure*)> insert;
    // The chunk type expected in the score. It is coarser than the event type: text, sequence
    // number, sequencer data and SMPTE offset all become kMetaEvent, and system exclusive and
    // escape both become kSysExEvent.
    ChunkTag tag;
  };
  // Not zero, so that an event put at the start of the bar by mistake would be noticed. As a
  // constexpr it can be used in the lambdas below without being captured.
  constexpr int32_t kTick = 240;
  const TInsert inserts[] = {
      {"controller",
       [](auto& m, auto* bar) { return InsertMidiControlEvent(m, bar, nullptr, kTick, 7, 99); },
       tags::kControlEvent},
      {"program change",
       [](auto& m, auto* bar) { return InsertMidiProgramChange(m, bar, nullptr, kTick, false); },
       tags::kProgramChange},
      {"pitch bend",
       [](auto& m, auto* bar) { return InsertMidiPitchBend(m, bar, nullptr, kTick, 300); },
       tags::kPitchBend},
      {"channel pressure",
       [](auto& m, auto* bar) { return InsertMidiChannelPressure(m, bar, nullptr, kTick, 20); },
       tags::kChannelPressure},
      {"key pressure",
       [](auto& m, auto* bar) { return InsertMidiKeyPressure(m, bar, nullptr, kTick, 20, 64); },
       tags::kKeyPressure},
      {"text", [](auto& m, auto* bar) { return InsertMetaText(m, kTextType, bar, kTick, "Coda"); },
       tags::kMetaEvent},
      {"sequence number",
       [](auto& m, auto* bar) {
         return InsertMidiMetaNumber(m, kSequenceNumberType, bar, kTick, 9);
       },
       tags::kMetaEvent},
      {"sequencer data",
       [](auto& m, auto* bar) {
         return InsertMidiMetaData(m, kSequencerType, bar, kTick, {4, 5});
       },
       tags::kMetaEvent},
      {"SMPTE offset",
       [](auto& m, auto* bar) {
         return InsertSMPTEOffset(m, bar, kTick, {0, 1, 2, 3, 4});
       },
       tags::kMetaEvent},
      {"system exclusive",
       [](auto& m, auto* bar) {
         return InsertSysEx(m, bar, kTick, {0x7E, 0xF7});
       },
       tags::kSysExEvent},
      {"escape",
       [](auto& m, auto* bar) {
         // A system common message is kept with its status and data bytes in the same type of
         // chunk as a system exclusive one.
         return InsertSysCommon(m, kSongPosition, bar, kTick, {1, 2});
       },
       tags::kSysExEvent},
  };
  for (const TInsert& c : inserts) {
    SCOPED_TRACE(c.what);
    // Each round ends by undoing its insertion, so every row starts from the same score.
    const nv::test::Bytes saved = nv::test::SaveBytes(*doc.GetScore());
    const int steps = doc.GetUndoHistory().CountUndoSteps();
    CMidiTrackEvent* event = c.insert(doc.manager(), MidiBar());
    ASSERT_TRUE(event);
    // No Begin or End surrounds the insertion, so the call itself has to produce one undo step,
    // not none and not several.
    EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), steps + 1);
    CMidiChunk* chunk = ChunkOf(*event);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(chunk->GetTag(), c.tag);
    EXPECT_EQ(chunk->GetMeasure(), &Bar());
    // The measure made again from the score has the event, at its tick,
    // with its values.
    const std::string value = event->GetColumnText(kValueColumn, false);
    // The text of the value was copied before this call, because the inserted event may not
    // survive the remaking of its measure. The chunk's id leads from the old event to the new one.
    CMidiTrackEvent* remade = RemadeTwin(chunk->GetId());
    ASSERT_TRUE(remade);
    EXPECT_EQ(remade->GetTime(), kTick);
    EXPECT_EQ(remade->GetColumnText(kValueColumn, false), value);
    UndoTo(steps);
    EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");
  }

  // A program change that follows its instrument stays the MIDI side's.
  CMidiProgramChange* following =
      InsertMidiProgramChange(doc.manager(), MidiBar(), nullptr, kTick, true);
  // The last argument makes the difference. With false, the row of the table above got a
  // kProgramChange chunk; with true, the event is made but no chunk stands behind it.
  ASSERT_TRUE(following);
  EXPECT_EQ(ChunkOf(*following), nullptr);
}

TEST_F(ScoreLinkedMidiEvent, ScratchEditsStayInTheMidi) {
  // A manager without history (a drag, the event dialog, a recording take)
  // changes the MIDI alone; the write-back at its end brings it to the score.
  const ObjectId id = NewId();
  ASSERT_TRUE(InsertPitchBendWithUndo(direct, &Bar(), id, 0, -1, 100));
  auto* bend = dynamic_cast<CMidiPitchBend*>(RemadeTwin(id));
  ASSERT_TRUE(bend);
  // Both changes are made between Begin and End of the manager without history. The bar is not
  // marked as changed afterwards, since the events have to be read as the edit left them.
  direct.Begin(0);
  EXPECT_TRUE(bend->ChangeBend(direct, 500));
  CMidiPitchBend* inserted = InsertMidiPitchBend(direct, MidiBar(), nullptr, 0, 7);
  direct.End();
  EXPECT_EQ(bend->GetBend(), 500);
  // The two sides now differ on purpose: the event reads 500 while its chunk still holds the 100
  // it was made with.
  EXPECT_EQ(static_cast<CPitchBendChunk*>(Bar().FindChunkById(id))->GetBend(), 100);
  ASSERT_TRUE(inserted);
  // An event inserted this way has no chunk either, unlike the same insertion through
  // doc.manager().
  EXPECT_EQ(inserted->GetScorePartner(), nullptr);
}

TEST_F(ScoreLinkedMidiEvent, ALyricIsAVerseOfTheScore) {
  CStemChunk* chord = nv::test::AddChord(direct, Bar(), 0x4000, 0, 3, {{2}});
  ASSERT_TRUE(chord);
  CVerticalEventChunk* ve = chord->GetVe();
  ve->SetLyricWithUndo(direct, 0, TLyric("la", '-', 0));
  Bar().ComputeTiming(false);
  Bar().MarkMidiChanged();
  // Looks up the partner at each call, because it may be another object once the measure is made
  // again. Null when the partner is not a lyric.
  auto lyricOf = [](CVerticalEventChunk* event) {
    return dynamic_cast<CMidiLyricText*>(event->GetMidiPartner());
  };
  ASSERT_TRUE(lyricOf(ve));
  // The '-' after the syllable is not part of the MIDI text: "la" with that separator reads "la",
  // whereas a space does appear, as in "lo " below.
  ASSERT_EQ(lyricOf(ve)->GetString(), "la");
  const nv::test::Bytes saved = nv::test::SaveBytes(*doc.GetScore());
  const int steps = doc.GetUndoHistory().CountUndoSteps();

  // The text column of the event list: a text ending in a space ends the
  // word; the measure made again writes the same text.
  std::unique_ptr<CMidiParam> param = lyricOf(ve)->CreateParam(kValueColumn);
  // Also guards the unchecked cast on the next line.
  ASSERT_TRUE(dynamic_cast<CMidiStringParam*>(param.get()));
  static_cast<CMidiStringParam*>(param.get())->SetText("lo ");
  ASSERT_TRUE(lyricOf(ve)->ApplyParam(doc.manager(), *param));
  // The text is split on its way into the score: "lo " becomes the syllable "lo" and the separator
  // ' '. Remaking the measure joins them again.
  EXPECT_EQ(ve->GetLyric(0).text, "lo");
  EXPECT_EQ(ve->GetLyric(0).separator, ' ');
  Bar().MarkMidiChanged();
  ASSERT_TRUE(lyricOf(ve));
  EXPECT_EQ(lyricOf(ve)->GetString(), "lo ");
  UndoTo(steps);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");

  // Inserted into a bar of no notes: a rest carries it.
  CMidiLyricText* inserted = InsertLyric(doc.manager(), MidiBar(1), 0, "end ");
  ASSERT_TRUE(inserted);
  auto* holder = dynamic_cast<CVerticalEventChunk*>(inserted->GetScorePartner());
  ASSERT_TRUE(holder);
  // The lyric must land in the second bar, where no chord was added. The voice chunk checked below
  // is what was made there to hold it.
  EXPECT_EQ(holder->GetMeasure(), &Bar(1));
  EXPECT_EQ(holder->GetLyric(0).text, "end");
  EXPECT_NE(holder->GetVoiceChunk(0), nullptr);
  EXPECT_EQ(inserted->GetString(), "end ");
  // The same step count still serves, since the earlier undo had already gone back to it.
  UndoTo(steps);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");
}

TEST_F(ScoreLinkedMidiEvent, KeySignaturesChangeTheScoreAndTonalityStaysInTheMidi) {
  const nv::test::Bytes saved = nv::test::SaveBytes(*doc.GetScore());
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  // Gives the score's key with the sign that the MIDI event uses: three flats are -3, two sharps
  // are 2. A bar without a key signature counts as 0.
  auto scoreKey = [&] {
    const CKeySignatureChunk* key = Bar().GetKeySignature();
    const int32_t count = key ? key->GetCount() : 0;
    return key && key->GetKind() == CKeySignatureChunk::kFlats ? -count : count;
  };

  // The System Settings of a grid view: three flats, minor.
  doc.manager().Begin(0);
  CMidiMetaKeySignature* event = MidiBar()->ChangeKeySignature(doc.manager(), -3, true);
  doc.manager().End();
  EXPECT_EQ(scoreKey(), -3);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->GetSharpsFlats(), -3);
  EXPECT_EQ(event->GetTonality(), 1);

  // The Key column changes the score; the Tonality column the event alone.
  ASSERT_TRUE(SetColumn(*event, kValueColumn, 2));
  EXPECT_EQ(scoreKey(), 2);
  // Changing the key through the score may replace the event, so it is fetched again before it is
  // read or edited further.
  event = MidiBar()->GetKeySignatureEvent(false);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->GetSharpsFlats(), 2);
  // Taken with the key already at two sharps. The tonality edit that follows must leave these
  // bytes as they are.
  const nv::test::Bytes sharps = nv::test::SaveBytes(*doc.GetScore());
  ASSERT_TRUE(SetColumn(*event, kValueColumn + 1, 0));
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), sharps), "");
  EXPECT_EQ(MidiBar()->GetKeySignatureEvent(false)->GetTonality(), 0);

  // Key and tonality at once: the key goes to the score, the tonality to
  // the event the score's change left in the bar.
  doc.manager().Begin(0);
  ASSERT_TRUE(MidiBar()->GetKeySignatureEvent(false)->ChangeKeySignature(doc.manager(), -4, 1));
  doc.manager().End();
  EXPECT_EQ(scoreKey(), -4);
  event = MidiBar()->GetKeySignatureEvent(false);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->GetSharpsFlats(), -4);
  EXPECT_EQ(event->GetTonality(), 1);
  Bar().MarkMidiChanged();
  // Only the key is checked after the remake. The tonality lives in the event alone, so the score
  // has nothing to restore it from.
  EXPECT_EQ(MidiBar()->GetKeySignatureEvent(false)->GetSharpsFlats(), -4);

  // Deleting the event deletes the measure's key signature.
  doc.manager().Begin(0);
  ASSERT_TRUE(MidiBar()->GetKeySignatureEvent(false)->Delete(doc.manager()));
  doc.manager().End();
  EXPECT_FALSE(Bar().OwnsKeySignature());

  UndoTo(steps);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");
}

TEST_F(ScoreLinkedMidiEvent, AnEventAddedToARepeatingBarEndsTheRepeat) {
  // A recording take adds its events to the MIDI measure itself.
  Bar(1).SetRepeatLastUndoable(direct, true);
  // Makes sure that the repeat was really on; otherwise the check at the end would pass without
  // the insertion having done anything.
  ASSERT_TRUE(Bar(1).IsRepeatLast());
  direct.Begin(0);
  // Even through the manager without history, where no chunk is made for the event, the insertion
  // has to switch off the repeat in the score's bar.
  ASSERT_TRUE(InsertMidiPitchBend(direct, MidiBar(1), nullptr, 0, 64));
  direct.End();
  EXPECT_FALSE(Bar(1).IsRepeatLast());
}

TEST_F(ScoreLinkedMidiEvent, TimeSignaturesChangeTheScoreBar) {
  const nv::test::Bytes saved = nv::test::SaveBytes(*doc.GetScore());
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  // The time signature is held by the system on both sides, not by the measure, so the test works
  // with the two systems.
  CSystem* bar = Bar().GetBar();
  CMidiSystem* midiBar = MidiBar()->GetSystem();
  // Gives "none" for a bar without a signature, so that a missing one fails the comparison with a
  // readable text instead of crashing.
  auto scoreSignature = [&] {
    const CTimeSignatureChunk* signature = bar->GetTimeSignature();
    return signature ? std::to_string(signature->GetNumerator()) + "/" +
                           std::to_string(signature->GetStoredDenominator())
                     : std::string("none");
  };

  // The System Settings of a grid view.
  doc.manager().Begin(0);
  CMidiTimeSignature* event = midiBar->ChangeTimeSignature(doc.manager(), 3, 4, 24, 8);
  doc.manager().End();
  EXPECT_EQ(scoreSignature(), "3/4");
  EXPECT_EQ(midiBar->GetNumerator(), 3);
  ASSERT_TRUE(event);

  // The numerator column of the event list.
  ASSERT_TRUE(SetColumn(*event, kValueColumn, 5));
  EXPECT_EQ(scoreSignature(), "5/4");
  EXPECT_EQ(midiBar->GetNumerator(), 5);

  UndoTo(steps);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");
}

TEST_F(ScoreLinkedMidiEvent, DeletingMarkedEventsDeletesTheirChunks) {
  // The event list's Delete on a selection of several score-kept events
  // (the clipboard leaves program changes alone).
  std::vector<TKind> kinds = Kinds();
  // Without this, the chunk of the program change would outlive the deletion and fail the check
  // below.
  std::erase_if(kinds,
                [](const TKind& kind) { return std::string(kind.what) == "program change"; });
  std::vector<ObjectId> ids;
  for (const TKind& kind : kinds) {
    // The ids are added in the order of the filtered kinds, so ids[i] and kinds[i] belong together
    // when a failure is reported.
    ids.push_back(NewId());
    ASSERT_TRUE(kind.make(ids.back()));
  }
  Bar().MarkMidiChanged();
  for (ObjectId id : ids) {
    // Every call makes the measure again, so these events are only checked and not kept or marked.
    CMidiTrackEvent* twin = RemadeTwin(id);
    ASSERT_TRUE(twin);
  }
  for (ObjectId id : ids) {
    CChunk* chunk = Bar().FindChunkById(id);
    // Reads the partner without marking the bar as changed, since a remake between two rounds
    // could lose the marks already set. Going straight to the partner works because none of the
    // kinds is a controller.
    auto* twin = dynamic_cast<CMidiTrackEvent*>(chunk->GetMidiPartner());
    twin->Mark();
    twin->SaveMark();
  }
  const nv::test::Bytes saved = nv::test::SaveBytes(*doc.GetScore());
  const int steps = doc.GetUndoHistory().CountUndoSteps();
  CMidiClipboard clipboard;
  // One call has to delete the marked events of every kind, and all their chunks with them.
  ASSERT_TRUE(clipboard.DeleteMarkedTrack(*MidiBar()->GetTrack(), doc.manager()));
  for (size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(Bar().FindChunkById(ids[i]), nullptr) << kinds[i].what;
  UndoTo(steps);
  EXPECT_EQ(nv::test::FirstDifference(nv::test::SaveBytes(*doc.GetScore()), saved), "");
}

}  // namespace
