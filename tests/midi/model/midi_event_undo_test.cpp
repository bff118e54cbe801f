// Every undoable edit of events and instruments: the step, its undo and its
// redo give the model dumps edited, original, edited (ids, values,
// instruments and their use counts included).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_event_factory.h"
#include "midi/model/midi_instrument_operations.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_operations.h"
#include "midi/model/midi_sysex_events.h"
#include "midi/model/midi_text_events.h"
#include "midi/model/midi_value_operations.h"
#include "midi_test_document.h"

using nv::test::CMidiTestDocument;

namespace {

// Six bars of 4/4. The master track holds a tempo, an SMPTE offset, a
// sequence number, a marker and a sequencer-specific event; track "One" its
// track name, an instrument name, a lyric, a program change, a note tied
// over three bars, a note in bar 3 and one event of every channel kind;
// track "Two" a system-exclusive and an escape event and a key signature.
struct EventModel {
  // Builds the whole model through the manager in one step, so that the edit under test is a
  // separate step and undoing it leads back to this state.
  EventModel() {
    part = doc.AddPart(6);
    master = part->GetFirstTrack();
    one = doc.AddTrack(part, "One");
    two = doc.AddTrack(part, "Two");
    piano = doc.Instrument(0);
    organ = doc.Instrument(5);
    // No event is put on this instrument, which lets a case delete it without touching the events.
    spare = doc.Instrument(11, 1);
    spare->SetName("Spare");
    manager().Begin(0);
    CMidiMeasure* head = master->GetMeasure(0);
    // RefusedAndEmptyChanges passes 600000 again and expects a refusal, so the two values must
    // stay equal. The same holds for the marker's "Verse", the bend of 100 and the key's tonality
    // 0.
    tempo = InsertTempo(manager(), head, 0, 600000);
    const uint8_t offset[5] = {1, 2, 3, 4, 5};
    smpte = InsertSMPTEOffset(manager(), head, 1, offset);
    number = InsertMidiMetaNumber(manager(), 0x00, head, 2, 7);
    marker = InsertMetaText(manager(), 0x06, head, 240, "Verse");
    specific = InsertMidiMetaData(manager(), 0x7F, head, 3, {0x00, 0x20, 0x29});
    CMidiMeasure* first = one->GetMeasure(0);
    trackName = InsertMetaText(manager(), 0x03, first, 0, "One");
    instrumentName = InsertInstrumentName(manager(), first, 1, piano);
    // The cast keeps a null result null, so the check at the end still catches a failed insertion.
    lyric = static_cast<CMidiLyricText*>(InsertLyric(manager(), first, 120, "la "));
    program = InsertMidiProgramChange(manager(), first, piano, 2, false);
    // Tick 10, controller 7, then a value in 14 bits: 0x1000 is 32 * 128, a high part of 32 and a
    // low part of 0.
    control = InsertMidiControlEvent(manager(), first, piano, 10, 7, 0x1000);
    bend = InsertMidiPitchBend(manager(), first, piano, 20, 100);
    pressure = InsertMidiChannelPressure(manager(), first, piano, 30, 40);
    keyPressure = InsertMidiKeyPressure(manager(), first, piano, 40, 50, 60);
    // Bars are 480 ticks long, so the note starts at 480 + 400 = 880 and ends at 2080. It crosses
    // the bar lines at 960, 1440 and 1920, which cuts it into pieces of 80, 480, 480 and 160
    // ticks.
    tied = InsertMidiNote(manager(), one->GetMeasure(1), piano, 400, 1200, 64, 80);
    // Stays inside its bar: 100 + 120 is well short of 480. Its absolute start is 960 + 100 =
    // 1060.
    wanderer = InsertMidiNote(manager(), one->GetMeasure(2), piano, 100, 120, 67, 90);
    sysex = InsertSysEx(manager(), two->GetMeasure(0), 0, {0x41, 0x10, 0xF7});
    common = InsertSysCommon(manager(), 0xF2, two->GetMeasure(1), 0, {0x05});
    key = InsertMidiKeySignature(manager(), two->GetMeasure(0), 1, 2, 0);
    manager().End();
    // A missing event would otherwise show up as a null dereference in some later case. It is an
    // EXPECT because the fatal ASSERT macros return from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(tempo && smpte && number && marker && specific && trackName && instrumentName &&
                lyric && program && control && bend && pressure && keyPressure && tied &&
                wanderer && sysex && common && key);
  }
  COperationManager& manager() { return doc.manager(); }

  // Owns the manager and the undo history that the tests use; it is constructed before the
  // constructor's body fills the pointers below.
  CMidiTestDocument doc;
  CMidiPart* part;
  CMidiTrack *master, *one, *two;
  CMidiInstrument *piano, *organ, *spare;
  // These pointers are set once, by the insertions. An undo or redo may put another object in an
  // event's place, so a test that looks at a moved event afterwards should find it by its id, as
  // AMovedNoteKeepsItsId does.
  CMidiTempo* tempo;
  CMidiMetaSMPTE* smpte;
  CMidiMetaNumber* number;
  CMidiMetaText *marker, *trackName;
  CMidiMetaData* specific;
  CMidiInstrumentNameText* instrumentName;
  CMidiLyricText* lyric;
  CMidiProgramChange* program;
  CMidiControlEvent* control;
  CMidiPitchBend* bend;
  CMidiChannelPressure* pressure;
  CMidiKeyPressure* keyPressure;
  CMidiNote *tied, *wanderer;
  CMidiSysExEvent* sysex;
  CMidiSysCommon* common;
  CMidiMetaKeySignature* key;
};

// One row of the parameterized test. The name becomes part of the test's name, so it must be
// unique and made of letters and digits. The edit should go through the model's manager, or the
// undo has nothing to take back.
struct EventEditCase {
  const char* name;
  std::function<void(EventModel&)> edit;
};
// GoogleTest finds this overload by argument lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const EventEditCase& c, std::ostream* os) {
  *os << c.name;
}

// Carries nothing but the parameter. The plain tests further down share the suite name but not
// this fixture, and build their own model.
class UndoableEventEdit : public testing::TestWithParam<EventEditCase> {};

// A fresh model for each case keeps the edits independent of one another. The lambda calls neither
// Begin nor End; framing the edit as a step is left to the helper, unlike in the tests below that
// open their steps themselves.
TEST_P(UndoableEventEdit, UndoAndRedoRestoreTheModel) {
  EventModel m;
  nv::test::ExpectUndoRedoRestores(m.doc, [&] { GetParam().edit(m); });
}

// Differs from the model's offset in four of the five bytes; the fourth stays 4.
const uint8_t kNewOffset[5] = {10, 20, 30, 4, 99};

INSTANTIATE_TEST_SUITE_P(
    Atoms, UndoableEventEdit,
    testing::Values(
        // Value changes, one for each atom class.
        EventEditCase{"ChannelPressure",
                      [](EventModel& m) { m.pressure->ChangePressure(m.manager(), 90); }},
        EventEditCase{"Controller",
                      [](EventModel& m) { m.control->ChangeValue(m.manager(), 11, 0x1FFF); }},
        EventEditCase{"KeyPressure",
                      [](EventModel& m) { m.keyPressure->ChangeKey(m.manager(), 70); }},
        EventEditCase{"KeySignature",
                      [](EventModel& m) { m.key->ChangeKeySignature(m.manager(), -3, 1); }},
        EventEditCase{"MetaData",
                      [](EventModel& m) { m.specific->ChangeData(m.manager(), {0x01}); }},
        EventEditCase{"MetaNumber", [](EventModel& m) { m.number->ChangeValue(m.manager(), 9); }},
        EventEditCase{"NoteDuration",
                      [](EventModel& m) { m.wanderer->ChangeDuration(m.manager(), 900); }},
        EventEditCase{"NoteTimeAndDuration",
                      [](EventModel& m) { m.tied->ChangeTimeAndDuration(m.manager(), 2000, 300); }},
        EventEditCase{"PitchOfATieChain",
                      [](EventModel& m) { m.tied->GetTieHead()->ChangeNote(m.manager(), 72, 99); }},
        EventEditCase{"Division",
                      [](EventModel& m) { m.doc.midi().ChangeDivision(m.manager(), 480); }},
        EventEditCase{"ChannelToAChannelInUse",
                      [](EventModel& m) { m.control->ChangeChannel(m.manager(), 5); }},
        EventEditCase{"Instrument",
                      [](EventModel& m) { m.bend->ChangeInstrument(m.manager(), m.organ); }},
        EventEditCase{"NoteFromBar3ToBar5",
                      [](EventModel& m) { m.wanderer->ChangeTime(m.manager(), 4 * 480 + 30); }},
        EventEditCase{"MarkerTime", [](EventModel& m) { m.marker->ChangeTime(m.manager(), 1500); }},
        EventEditCase{"InstrumentProgram",
                      [](EventModel& m) { m.piano->ChangeProgram(m.manager(), 7); }},
        EventEditCase{"InstrumentDelete", [](EventModel& m) { m.spare->Delete(m.manager()); }},
        EventEditCase{"InstrumentInsert",
                      [](EventModel& m) {
                        InsertMidiInstrument(m.manager(), &m.doc.midi(), 3, 0, 8, false, true);
                      }},
        EventEditCase{"PitchBend", [](EventModel& m) { m.bend->ChangeBend(m.manager(), -8192); }},
        EventEditCase{"Smpte",
                      [](EventModel& m) { m.smpte->ChangeOffset(m.manager(), kNewOffset); }},
        EventEditCase{"Tempo", [](EventModel& m) { m.tempo->ChangeTempo(m.manager(), 400000); }},
        EventEditCase{"Text", [](EventModel& m) { m.marker->ChangeString(m.manager(), "Chorus"); }},
        EventEditCase{"TrackName",
                      [](EventModel& m) { m.trackName->ChangeString(m.manager(), "Lead"); }},
        EventEditCase{
            "NamedInstrument",
            [](EventModel& m) { m.instrumentName->ChangeInstrument(m.manager(), m.organ); }},
        EventEditCase{"TimeSignatureByItsEvent",
                      [](EventModel& m) {
                        // The time signature belongs to the part's first system, so it is reached
                        // from there and not through a member of the model. The denominator is
                        // given as itself, 6/8, not as the power of two that a MIDI file stores.
                        // Six eighths of 60 ticks make a bar of 360 ticks where 4/4 has 480.
                        m.part->GetFirstSystem()->GetTimeSignatureEvent()->ChangeValues(
                            m.manager(), 6, 8, 24, 8);
                      }},
        EventEditCase{"SysEx",
                      [](EventModel& m) {
                        m.sysex->ChangeData(m.manager(), {0x7E, 0xF7});
                      }},
        EventEditCase{"SysCommon",
                      [](EventModel& m) { m.common->ChangeData(m.manager(), {0x11}); }},
        EventEditCase{"ProgramChange",
                      [](EventModel& m) { m.program->ChangeProgram(m.manager(), 12); }},
        EventEditCase{"ProgramChangeFollows",
                      [](EventModel& m) {
                        // Adds the atom directly, with the piano's own program and true as the
                        // last argument, where the model's insertion passed false.
                        m.manager().Add(new COpMidiPChChg(m.program, m.piano->GetProgram(), true));
                      }},
        // Deletions, which also record their values.
        EventEditCase{"DeleteController", [](EventModel& m) { m.control->Delete(m.manager()); }},
        EventEditCase{"DeleteKeyPressure",
                      [](EventModel& m) { m.keyPressure->Delete(m.manager()); }},
        EventEditCase{"DeleteProgramChange", [](EventModel& m) { m.program->Delete(m.manager()); }},
        EventEditCase{"DeleteTempo", [](EventModel& m) { m.tempo->Delete(m.manager()); }},
        EventEditCase{"DeleteSmpte", [](EventModel& m) { m.smpte->Delete(m.manager()); }},
        EventEditCase{"DeleteTrackName", [](EventModel& m) { m.trackName->Delete(m.manager()); }},
        EventEditCase{"DeleteInstrumentName",
                      [](EventModel& m) { m.instrumentName->Delete(m.manager()); }},
        EventEditCase{"DeleteLyric", [](EventModel& m) { m.lyric->Delete(m.manager()); }},
        EventEditCase{"DeleteNumber", [](EventModel& m) { m.number->Delete(m.manager()); }},
        EventEditCase{"DeleteSysCommon", [](EventModel& m) { m.common->Delete(m.manager()); }},
        EventEditCase{"DeleteKeySignature", [](EventModel& m) { m.key->Delete(m.manager()); }},
        EventEditCase{"DeleteTiedNote", [](EventModel& m) { m.tied->Delete(m.manager()); }},
        // Insertions and copies of every kind.
        EventEditCase{"InsertEveryChannelKind",
                      [](EventModel& m) {
                        // The model puts none of its own events in this bar. All six insertions
                        // use the organ, which no event of the model is on, so its use count must
                        // rise, fall back and rise again with them.
                        CMidiMeasure* at = m.two->GetMeasure(3);
                        InsertMidiNote(m.manager(), at, m.organ, 5, 30, 50, 60);
                        InsertMidiControlEvent(m.manager(), at, m.organ, 6, 64, 127);
                        InsertMidiProgramChange(m.manager(), at, m.organ, 7, true);
                        // 8191 is the top of the signed 14-bit bend range; the PitchBend case
                        // above uses the bottom, -8192.
                        InsertMidiPitchBend(m.manager(), at, m.organ, 8, 8191);
                        InsertMidiChannelPressure(m.manager(), at, m.organ, 9, 1);
                        InsertMidiKeyPressure(m.manager(), at, m.organ, 10, 2, 3);
                      }},
        EventEditCase{"InsertEveryMetaKind",
                      [](EventModel& m) {
                        CMidiMeasure* at = m.two->GetMeasure(4);
                        // The empty list tests a meta event without any data.
                        InsertMidiMetaData(m.manager(), 0x60, at, 1, {});
                        InsertMidiMetaNumber(m.manager(), 0x20, at, 2, 4);
                        InsertMidiKeySignature(m.manager(), at, 3, 5, 1);
                        InsertTempo(m.manager(), at, 4, 250000);
                        // Stands at tick 0, the start of its bar, while the other insertions here
                        // take rising ticks from 1 to 11 and leave out 5.
                        InsertTimeSignature(m.manager(), at, 0, 3, 4, 24, 8);
                        InsertSMPTEOffset(m.manager(), at, 6, kNewOffset);
                        InsertMetaText(m.manager(), 0x01, at, 7, "Text");
                        InsertInstrumentName(m.manager(), at, 8, m.organ);
                        InsertLyric(m.manager(), at, 9, "lo-");
                        InsertSysEx(m.manager(), at, 10, {0x01});
                        InsertSysCommon(m.manager(), 0xF3, at, 11, {0x02});
                      }},
        EventEditCase{"CopyEveryKind",
                      [](EventModel& m) {
                        // All sixteen copies land on tick 60 of the last bar, so a redo must
                        // restore their order within one tick as well as their values.
                        CMidiMeasure* to = m.two->GetMeasure(5);
                        // The list's type is spelled out because the members are pointers to
                        // different classes, from which no common element type can be deduced.
                        for (CMidiTrackEvent* event : std::initializer_list<CMidiTrackEvent*>{
                                 m.control, m.bend, m.pressure, m.keyPressure, m.program,
                                 m.wanderer, m.specific, m.number, m.smpte, m.marker, m.lyric,
                                 m.instrumentName, m.sysex, m.common, m.key, m.tempo})
                          EXPECT_NE(event->CopyToMeasure(m.manager(), to, 60), nullptr);
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// Events at one tick keep the order they were written in (a file saved
// writes them so); deleting several in one step and undoing it brings them
// back in that order, whichever of them went first.
TEST(UndoableEventEdit, EventsDeletedAtOneTickComeBackInTheirOrder) {
  // Indexes into the events array below. Index 3 is in no list: "after" stays put, and the deleted
  // events have to come back ahead of it. {0, 2} also keeps the middle event, so the other two
  // must return on either side of it.
  const std::vector<std::vector<int>> deletionOrders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2}};
  for (const std::vector<int>& order : deletionOrders) {
    SCOPED_TRACE(testing::PrintToString(order));
    EventModel m;
    CMidiMeasure* at = m.two->GetMeasure(3);
    m.manager().Begin(0);
    // All four share tick 7, and the array index is the order of insertion. They go in as a step
    // of their own, so undoing the deletions leaves them in place.
    CMidiTrackEvent* events[] = {InsertMetaText(m.manager(), 0x01, at, 7, "first"),
                                 InsertMidiControlEvent(m.manager(), at, m.organ, 7, 64, 127),
                                 InsertMetaText(m.manager(), 0x01, at, 7, "third"),
                                 InsertMetaText(m.manager(), 0x01, at, 7, "after")};
    m.manager().End();
    nv::test::ExpectUndoRedoRestores(m.doc, [&] {
      // Deletes them all inside one edit, so a single undo has to bring the whole set back.
      for (int index : order) EXPECT_TRUE(events[index]->Delete(m.manager()));
    });
  }
}

// The note moved from bar 3 to bar 5 comes back into bar 3 under its id, and
// goes to bar 5 again.
TEST(UndoableEventEdit, AMovedNoteKeepsItsId) {
  EventModel m;
  // Kept before the move, since after the undo the note is looked up by id and not through the old
  // pointer.
  const int32_t id = m.wanderer->GetId();
  CMidiMeasure* bar3 = m.one->GetMeasure(2);
  CMidiMeasure* bar5 = m.one->GetMeasure(4);
  m.manager().Begin(0);
  // ChangeTime takes an absolute time, here 1920 + 30 = 1950, whereas GetTime below counts from
  // the start of the bar and gives 30.
  ASSERT_TRUE(m.wanderer->ChangeTime(m.manager(), bar5->GetStart() + 30));
  m.manager().End();
  EXPECT_EQ(bar5->FindEventById(id), m.wanderer);
  EXPECT_EQ(m.wanderer->GetTime(), 30);
  ASSERT_TRUE(m.doc.GetUndoHistory().Undo());
  // Fatal, because the next line dereferences the result.
  ASSERT_NE(bar3->FindEventById(id), nullptr);
  EXPECT_EQ(bar3->FindEventById(id)->GetTime(), 100);
  // The move back must leave no copy behind in bar 5.
  EXPECT_EQ(bar5->FindEventById(id), nullptr);
  ASSERT_TRUE(m.doc.GetUndoHistory().Redo());
  EXPECT_NE(bar5->FindEventById(id), nullptr);
}

// Undoing a channel change gives the event back the very instrument it had,
// not merely the first one of its old channel; the instrument made for the
// new channel stays in the list.
TEST(UndoableEventEdit, AChannelChangeIsUndoneToTheSameInstrument) {
  EventModel m;
  CMidiInstrument* second = m.doc.Instrument(0);  // also channel 0, after piano
  // Set directly and not through the manager, so this is part of the starting state and the undo
  // below does not reach it.
  m.bend->SetInstrument(second);
  // Counted after the second instrument was added, so any growth from here on comes from the
  // channel change.
  const size_t count = m.doc.instruments().GetInstruments().size();

  m.manager().Begin(0);
  // The model has instruments on channels 0, 5 and 11 only, so channel 13 forces a new one. The
  // case ChannelToAChannelInUse covers the other path, with the organ on 5.
  ASSERT_TRUE(m.bend->ChangeChannel(m.manager(), 13));
  m.manager().End();
  CMidiInstrument* made = m.bend->GetInstrument();
  ASSERT_NE(made, second);
  EXPECT_EQ(made->GetChannel(), 13);
  EXPECT_TRUE(made->IsLocked());
  EXPECT_EQ(m.doc.instruments().GetInstruments().size(), count + 1);

  ASSERT_TRUE(m.doc.GetUndoHistory().Undo());
  EXPECT_EQ(m.bend->GetInstrument(), second);
  // Still one more than before: the undo moves the event back but does not remove the instrument
  // made for it.
  EXPECT_EQ(m.doc.instruments().GetInstruments().size(), count + 1);
  ASSERT_TRUE(m.doc.GetUndoHistory().Redo());
  // The same pointer as before shows that the redo made no second instrument for channel 13.
  EXPECT_EQ(m.bend->GetInstrument(), made) << "the instrument of the channel is found again";
}

TEST(UndoableEventEdit, RefusedAndEmptyChanges) {
  EventModel m;
  m.manager().Begin(0);
  // A refused change returns false. The calls that follow pass values the model already holds, and
  // these count as no change too.
  EXPECT_FALSE(m.tempo->ChangeTempo(m.manager(), 0)) << "no tempo of 0";
  EXPECT_FALSE(m.tempo->ChangeTempo(m.manager(), 600000)) << "the same tempo";
  EXPECT_FALSE(m.marker->ChangeString(m.manager(), "Verse"));
  EXPECT_FALSE(m.bend->ChangeBend(m.manager(), 100));
  EXPECT_FALSE(m.key->ChangeTonality(m.manager(), 0));
  // Insertions of a status without class fail; meta type 0x7F is free data.
  EXPECT_FALSE(m.manager().Add(new COpMidiEventIns(m.one->GetMeasure(0), 9999, 0, 0x80, 0)));
  // Same measure and tick as the refused insertion; the status 0xFF has a class, so this one
  // succeeds.
  EXPECT_TRUE(m.manager().Add(new COpMidiEventIns(m.one->GetMeasure(0), 9998, 0, 0xFF, 0x7F)));
  // The cast yields null for a missing event as well as for one of another class, so one check
  // covers both.
  EXPECT_NE(dynamic_cast<CMidiMetaData*>(m.one->GetMeasure(0)->FindEventById(9998)), nullptr);
  // An instrument atom for an id that is gone fails.
  auto* late = new COpMidiInstrumentChg(m.spare, 3);
  // The order matters: the atom above is built while the instrument still exists, and is added
  // only after this deletion.
  EXPECT_TRUE(m.manager().Add(new COpMidiInstrumentDel(m.spare)));
  EXPECT_FALSE(m.manager().Add(late));
  m.manager().End();
}

// Without a history the direct applications make the same changes.
TEST(DirectApplication, InsertsAndLinksWithoutAtoms) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiMeasure* measure = part->GetFirstTrack()->GetMeasure(0);
  // The arguments are the measure, the id, the time in the bar, the status and the type. Status
  // 0xF7 with type 0xF8 gives an event that reports 0xF8 as its type.
  EXPECT_TRUE(InsertSysCommonEvent(measure, 900, 12, 0xF7, 0xF8));
  auto* common = dynamic_cast<CMidiSysCommon*>(measure->FindEventById(900));
  ASSERT_NE(common, nullptr);
  EXPECT_EQ(common->GetType(), 0xF8);
  EXPECT_EQ(common->GetTime(), 12);
  // A value below 0x80 is no status byte, so nothing is inserted and the result is false.
  EXPECT_FALSE(InsertSysCommonEvent(measure, 901, 0, 0x70, 0));
  // The function also accepts channel statuses: 0xC0 gives a program change, which can then be put
  // on an instrument.
  EXPECT_TRUE(InsertSysCommonEvent(measure, 902, 0, 0xC0, 0));
  CMidiInstrument* piano = doc.Instrument(0);
  auto* program = static_cast<CMidiEvent*>(measure->FindEventById(902));
  EXPECT_TRUE(SetEventInstrument(program, piano));
  EXPECT_EQ(program->GetInstrument(), piano);
  EXPECT_TRUE(InsertSysCommonEvent(measure, 903, 0, 0xFF, 0x04));
  // Meta type 0x04 is the instrument name, so the event has the class this cast relies on.
  auto* name = static_cast<CMidiInstrumentNameText*>(measure->FindEventById(903));
  EXPECT_TRUE(LinkInstrumentNameEvent(name, piano));
  EXPECT_EQ(name->GetInstrument(), piano);
}

// A manager without a history (the one notes of a score-linked part go
// through) still deletes a tied note as a whole: no piece of its chain is
// left in the later bar.
TEST(DirectApplication, ANoteDeletedWithoutHistoryTakesItsWholeChain) {
  CMidiTestDocument doc;
  CMidiTrack* track = doc.AddTrack(doc.AddPart(2));
  // From 360 to 600 the note crosses the bar line at 480, which leaves a piece of 120 ticks in the
  // second bar.
  CMidiNote* note = doc.AddNote(track, 360, 240, 62);
  // Without a second piece the test would prove nothing about chains, so it stops here if the note
  // was not cut.
  ASSERT_NE(note->GetTieTail(), note);
  // The null pointer stands where the history would go; the id counter is the document's own.
  COperationManager direct(&doc, nullptr, &doc.GetIdCounter());
  direct.Begin(0);
  EXPECT_TRUE(note->Delete(direct));
  direct.End();
  // Looks through the whole track, so a piece left in either bar would show.
  EXPECT_TRUE(nv::test::NoteSpansOf(*track).empty());
}

}  // namespace
