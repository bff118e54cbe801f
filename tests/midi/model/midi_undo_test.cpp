// Every undoable edit of the MIDI containers, undone and redone, gives back
// exactly the model from before and after it, compared by the model dump
// (ids included, so that later atoms still find what they address).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_operations.h"
#include "midi_test_document.h"

using nv::test::CMidiTestDocument;

namespace {

// One part of four bars in 4/4 (the last in 3/4). The master track holds a
// tempo event; track 1 a program change, a note and a note tied over two bar
// lines; track 2 two notes on another instrument and a key signature.
struct Model {
  Model() {
    part = doc.AddPart(4);
    // At division 120 a 4/4 bar has 480 ticks, so bars 0 to 2 start at 0, 480 and 960; in 3/4 the
    // last bar has 360 and runs from 1440 to 1800.
    EXPECT_TRUE(part->GetSystem(3)->SetTimeSignature(3, 4, 24, 8));
    master = part->GetFirstTrack();
    master->GetFirstMeasure()->AddEvent(new CMidiTempo(doc.midi().NextObjectId()));
    one = doc.AddTrack(part, "One");
    two = doc.AddTrack(part, "Two");
    piano = doc.Instrument(0);
    organ = doc.Instrument(5);
    program = new CMidiProgramChange(doc.midi().NextObjectId());
    one->GetFirstMeasure()->AddEvent(program);
    program->SetInstrument(piano);
    note = doc.AddNote(one, 120, 240, 60, piano);
    // Runs from 400 to 1100, over the bar lines at 480 and 960, so it takes three tied pieces, in
    // bars 0, 1 and 2.
    tied = doc.AddNote(one, 400, 700, 64, piano);
    doc.AddNote(two, 0, 480, 48, organ);
    doc.AddNote(two, 600, 120, 50, organ);
    part->GetSystem(1)->SetKeySignature(2, 3, false);
    // 1440 is the start of the last bar, not the end of the part, which leaves room for the case
    // that moves the end of track to 1800.
    for (CMidiTrack* track : {master, one, two}) track->SetEndOfTrack(1440);
  }
  COperationManager& manager() { return doc.manager(); }

  CMidiTestDocument doc;
  CMidiPart* part;
  CMidiTrack *master, *one, *two;
  CMidiInstrument *piano, *organ;
  CMidiProgramChange* program;
  CMidiNote *note, *tied;
};

struct EditCase {
  const char* name;
  std::function<void(Model&)> edit;
};
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class UndoableEdit : public testing::TestWithParam<EditCase> {};

TEST_P(UndoableEdit, UndoAndRedoRestoreTheModel) {
  Model m;
  nv::test::ExpectUndoRedoRestores(m.doc, [&] { GetParam().edit(m); });
}

// Each case edits a fresh Model. The note cases change how many pieces or bars are needed: the
// note at 120 lengthened to 2400 ends at 2520, past the part's 1800; the tied one cut to 30 ends
// at 430, inside bar 0; moved to 10 it ends at 710 and crosses only the line at 480. The names
// become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Containers, UndoableEdit,
    testing::Values(
        EditCase{"AddTrack", [](Model& m) { AddMidiTrack(m.manager(), m.part, 2, "New"); }},
        EditCase{"AddTrackInFront", [](Model& m) { AddMidiTrack(m.manager(), m.part, 0, ""); }},
        EditCase{"DeleteTrack", [](Model& m) { m.one->Delete(m.manager()); }},
        EditCase{"AddBarAtTheEnd",
                 [](Model& m) { AddMidiSystem(m.manager(), m.part, m.part->GetSystemCount()); }},
        EditCase{"AddBarInTheMiddle", [](Model& m) { AddMidiSystem(m.manager(), m.part, 1); }},
        EditCase{"DeleteMeasure", [](Model& m) { m.one->GetMeasure(1)->Delete(m.manager()); }},
        EditCase{"AddMeasure",
                 [](Model& m) {
                   // The bar already has a measure for this track, so that one goes first to leave
                   // a gap for the add.
                   m.two->GetMeasure(2)->Delete(m.manager());
                   AddMidiMeasure(m.manager(), m.two, m.part->GetSystem(2));
                 }},
        EditCase{
            "ChangeTimeSignature",
            [](Model& m) { m.part->GetSystem(1)->ChangeTimeSignature(m.manager(), 5, 8, 18, 8); }},
        EditCase{"ChangeDivisionUp",
                 [](Model& m) { m.doc.midi().ChangeDivision(m.manager(), 480); }},
        EditCase{"ChangeDivisionDown",
                 [](Model& m) { m.doc.midi().ChangeDivision(m.manager(), 60); }},
        EditCase{"LengthenPastTheLastBar",
                 [](Model& m) { m.note->ChangeDuration(m.manager(), 2400); }},
        EditCase{"ShortenATiedNote", [](Model& m) { m.tied->ChangeDuration(m.manager(), 30); }},
        EditCase{"MoveANoteToAnotherBar", [](Model& m) { m.note->ChangeTime(m.manager(), 1000); }},
        EditCase{"MoveATiedNote", [](Model& m) { m.tied->ChangeTime(m.manager(), 10); }},
        EditCase{"DeleteATiedNote", [](Model& m) { m.tied->Delete(m.manager()); }},
        EditCase{"DeleteAProgramChange", [](Model& m) { m.program->Delete(m.manager()); }},
        EditCase{"ChangeInstrument",
                 [](Model& m) { m.tied->ChangeInstrument(m.manager(), m.organ); }},
        EditCase{"TransposeATrack", [](Model& m) { m.one->TransposeNotes(m.manager(), 5, false); }},
        EditCase{"InsertAKeySignature",
                 [](Model& m) { m.one->GetMeasure(2)->ChangeKeySignature(m.manager(), -2, true); }},
        EditCase{"ChangeTheKeyInEffect",
                 [](Model& m) { m.two->GetMeasure(3)->ChangeKeySignature(m.manager(), 1, false); }},
        EditCase{"MoveTheEndOfTrack",
                 [](Model& m) { m.one->GetEndOfTrack()->ChangeTime(m.manager(), 1800); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The pieces a change creates come back under the same ids, so that a later
// step that addresses one of them still finds it after undo and redo.
TEST(UndoableEdit, LaterStepsFindThePiecesAnEarlierStepCreated) {
  Model m;
  CUndoHistory& history = m.doc.GetUndoHistory();
  m.manager().Begin(0);
  // From 120 the note now ends at 1020, so it needs new pieces in bars 1 and 2; GetTieNext gives
  // the one in bar 1.
  m.note->ChangeDuration(m.manager(), 900);
  m.manager().End();
  CMidiNote* piece = m.note->GetTieNext();
  ASSERT_NE(piece, nullptr);
  m.manager().Begin(0);
  ASSERT_TRUE(piece->ChangeVelocity(m.manager(), 101));
  m.manager().End();
  const std::string after = m.doc.Dump();

  // The second undo takes out the pieces made by the lengthening. The first redo must bring them
  // back under their old ids, or the second, the velocity change, finds no target. The checks
  // below go through m.note and the dump, not through piece.
  ASSERT_TRUE(history.Undo());
  ASSERT_TRUE(history.Undo());
  ASSERT_TRUE(history.Redo());
  ASSERT_TRUE(history.Redo());
  EXPECT_EQ(m.doc.Dump(), after);
  // The velocity was set on the second piece, yet the first reports it: the change covers the
  // whole tie chain.
  EXPECT_EQ(m.note->GetVelocity(), 101);
}

TEST(UndoableEdit, DivisionChangeKeepsEveryTickAndThePartLength) {
  Model m;
  const int32_t end = m.part->GetEndTime();
  const int32_t tiedAt = m.tied->GetAbsoluteTime();
  m.manager().Begin(0);
  ASSERT_TRUE(m.doc.midi().ChangeDivision(m.manager(), 60));
  m.manager().End();
  EXPECT_EQ(m.doc.midi().GetDivision(), 60);
  // Ticks stay put while a 4/4 bar shrinks from 480 to 240 ticks, so the four bars alone would
  // cover only 3 * 240 + 180 = 900 of the old 1800. The part has to grow to make up for it and may
  // overshoot, hence at least and not equal.
  EXPECT_GE(m.part->GetEndTime(), end);
  EXPECT_EQ(m.tied->GetAbsoluteTime(), tiedAt);
  EXPECT_EQ(m.tied->GetTotalDuration(), 700);
  m.manager().Begin(0);
  EXPECT_FALSE(m.doc.midi().ChangeDivision(m.manager(), 0));
  m.manager().End();
  // The refused change to 0 leaves its step empty, and an empty step does not enter the history,
  // so only the change to 60 counts.
  EXPECT_EQ(m.doc.GetUndoHistory().CountUndoSteps(), 1);
}

TEST(Atoms, RefuseWhatTheyCannotDo) {
  Model m;
  m.manager().Begin(0);
  // A bar that still holds measures is not deleted.
  CMidiSystem* bar = m.part->GetSystem(1);
  // The insert is never executed; it only supplies its inverse, a removal aimed at the existing
  // bar 1 by id.
  auto insert = std::make_unique<COpMidiSystemIns>(m.part, bar->GetId(), 1);
  std::unique_ptr<COperation> remove = insert->Invert();
  EXPECT_FALSE(remove->Execute());
  EXPECT_EQ(m.part->GetSystemCount(), 4);
  // No time signature without length; no event without class.
  EXPECT_FALSE(m.manager().Add(new COpMidiTimeSignatureChg(bar, 0, 4, 24, 8)));
  EXPECT_FALSE(m.manager().Add(new COpMidiEventIns(bar->GetFirstMeasure(), 999, 0, 0x80, 0)));
  // A refused atom must not stay in the step, or undo would revert an edit that never took place.
  // The count is read before End, while the step is still open.
  EXPECT_EQ(m.manager().GetOpenStep()->GetCount(), 0);
  m.manager().End();
}

TEST(Atoms, ResolvePathsInTheModel) {
  Model m;
  CMidiMeasure* measure = m.tied->GetMeasure();
  COpMidiEventDel atom(m.tied);
  // The path runs from the outside in: part, bar, track, measure, event.
  EXPECT_EQ(atom.GetTargetIds()[0], static_cast<ObjectId>(m.part->GetId()));
  EXPECT_EQ(atom.GetTargetIds()[1], static_cast<ObjectId>(measure->GetSystem()->GetId()));
  EXPECT_EQ(atom.GetTargetIds()[2], static_cast<ObjectId>(m.one->GetId()));
  EXPECT_EQ(atom.GetTargetIds()[3], static_cast<ObjectId>(measure->GetId()));
  EXPECT_EQ(atom.GetTargetIds()[4], static_cast<ObjectId>(m.tied->GetId()));
  CMidiAtomOperation::TargetPath targets{};
  ASSERT_TRUE(atom.Resolve(&m.doc.midi(), atom.GetTargetIds(), targets));
  EXPECT_EQ(targets[0], m.part);
  EXPECT_EQ(targets[2], m.one);
  EXPECT_EQ(targets[3], measure);
  EXPECT_EQ(targets[4], m.tied);
  // A measure of another track under the same bar is not the target.
  CMidiAtomOperation::IdPath wrong = atom.GetTargetIds();
  // Only the event id is changed; the four levels above it still match, so the refusal has to come
  // from the last lookup.
  wrong[4] = static_cast<ObjectId>(m.note->GetTieTail()->GetId() + 1000);
  EXPECT_FALSE(atom.Resolve(&m.doc.midi(), wrong, targets));
}

}  // namespace
