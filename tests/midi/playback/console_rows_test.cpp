// The console's rows: one per track and instrument in bands, numbering,
// mute beside a solo, and the undo steps of volume and pan changes.
#include "midi/playback/console_rows.h"

#include <gtest/gtest.h>

#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_test_document.h"
#include "midi/model/midi_text_events.h"
#include "midi/viewmodels/console_kit_rules.h"
#include "model/instrument_templates.h"
#include "model/score.h"
#include "model/staff.h"
#include "support/score_fixture.h"

namespace nv::test {
namespace {

// Builds small MIDI documents, and for the last tests one with a score, then calls the console's
// row functions directly and reads the result from the instruments, tracks and undo history.
// Changes that are recorded go through the document's operation manager, so a test can count steps
// and take them back. Mute and solo act on the model alone, without a manager. In this first test
// the notes use the instruments in the order c, a, b, while the rows must come out as a, b, c, and
// the band counts tracks, not rows.
TEST(ConsoleRows, ATrackOfThreeInstrumentsIsOneBand) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* first = doc.AddTrack(part, "Band");
  CMidiTrack* second = doc.AddTrack(part, "Solo");
  CMidiInstrument* a = doc.Instrument(0);
  CMidiInstrument* b = doc.Instrument(1);
  CMidiInstrument* c = doc.Instrument(2);
  CMidiInstrument* d = doc.Instrument(3);
  doc.AddNote(first, 0, 100, 60, c);
  doc.AddNote(first, 100, 100, 62, a);
  doc.AddNote(first, 200, 100, 64, b);
  doc.AddNote(second, 0, 100, 60, d);

  const std::vector<TConsoleRow> rows = CollectConsoleRows(doc.midi());
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].track, first);
    EXPECT_EQ(rows[i].band, 0);
  }
  EXPECT_EQ(rows[0].instrument, a) << "in the list's order";
  EXPECT_EQ(rows[1].instrument, b);
  EXPECT_EQ(rows[2].instrument, c);
  EXPECT_EQ(rows[3].track, second);
  EXPECT_EQ(rows[3].band, 1);
}

TEST(ConsoleRows, NumbersNamePartsFromThreePartsOn) {
  CMidiTestDocument doc;
  CMidiPart* first = doc.AddPart(1);
  CMidiTrack* track = doc.AddTrack(first);
  doc.AddPart(1);
  // Index 0 is the part's master track.
  EXPECT_EQ(ConsoleRowNumber(doc.midi(), *track), "1");
  // The third part switches the format for all rows, so the same track goes from "1" to "1:1". The
  // later track is the second one added to part 3, hence "3:2".
  CMidiPart* third = doc.AddPart(1);
  doc.AddTrack(third);
  CMidiTrack* later = doc.AddTrack(third);
  EXPECT_EQ(ConsoleRowNumber(doc.midi(), *track), "1:1");
  EXPECT_EQ(ConsoleRowNumber(doc.midi(), *later), "3:2");
}

TEST(ConsoleRows, MutingBesideASoloLeavesOnlyTheSolosChannelPlaying) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiInstrument* solo = doc.Instrument(0);
  CMidiInstrument* twin = doc.Instrument(0);  // same channel and port as the solo
  CMidiInstrument* other = doc.Instrument(1);
  CMidiInstrument* row = doc.Instrument(2);
  for (CMidiInstrument* i : {solo, twin, other, row}) doc.AddNote(track, 0, 10, 60, i);

  // The solo mutes what is on another channel or port, so twin keeps playing along with it.
  ApplyConsoleSolo(doc.midi(), *solo, true, false);
  EXPECT_TRUE(other->IsMuted());
  // Although this call only unmutes row, it first turns the solo into plain mutes. After it solo,
  // twin and row play, and other alone stays muted.
  ApplyConsoleMute(doc.midi(), *row, false, false);
  EXPECT_FALSE(solo->IsSolo()) << "the solo became mutes";
  EXPECT_FALSE(solo->IsMuted());
  EXPECT_FALSE(twin->IsMuted());
  EXPECT_TRUE(other->IsMuted());
  EXPECT_FALSE(row->IsMuted()) << "then the row's own state applies";

  ApplyConsoleMute(doc.midi(), *other, false, false);
  EXPECT_FALSE(other->IsMuted());
  // Muting twin reaches solo as well, since both were made for channel 0.
  ApplyConsoleMute(doc.midi(), *twin, true, false);
  EXPECT_TRUE(solo->IsMuted()) << "one channel and port share the mute";
}

TEST(ConsoleRows, StoppedVolumeStepsAreUndoStepsAndADragOneOnRelease) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(2);
  CMidiTrack* track = doc.AddTrack(part);
  CMidiInstrument* piano = doc.Instrument(0);
  doc.AddNote(track, 0, 100, 60, piano);
  piano->SetVolume(100);
  CUndoHistory& history = doc.GetUndoHistory();
  COperationManager* recorder = &doc.manager();

  bool recorded = false;
  // While stopped, each line step adds 1 and is recorded at once: 100 goes to 101, then 102, with
  // two undo steps. The controller event at tick 0 takes the same value as the instrument.
  EXPECT_EQ(ApplyConsoleController(recorder, *piano, 7, nv::kScrollLineDown, 0, false, &recorded),
            101);
  EXPECT_TRUE(recorded);
  EXPECT_EQ(ApplyConsoleController(recorder, *piano, 7, nv::kScrollLineDown, 0, false), 102);
  EXPECT_EQ(history.CountUndoSteps(), 2);
  EXPECT_EQ(static_cast<CMidiControlEvent*>(track->FindEventAt(0, 0xB0, 7))->GetMsb(), 102);

  for (int position : {90, 80, 70}) {
    // recorded is still true from the first step, so each drag call has to write false itself. The
    // position is returned for display, but the instrument stays at 102.
    EXPECT_EQ(ApplyConsoleController(recorder, *piano, 7, nv::kScrollThumbTrack, position, false,
                                     &recorded),
              position);
    EXPECT_FALSE(recorded);
  }
  EXPECT_EQ(history.CountUndoSteps(), 2) << "dragging records nothing";
  EXPECT_EQ(piano->GetVolume(), 102);
  // Only the release stores the dragged value, so the whole drag costs one step.
  ApplyConsoleController(recorder, *piano, 7, nv::kScrollThumbPosition, 70, false);
  EXPECT_EQ(history.CountUndoSteps(), 3);
  EXPECT_EQ(piano->GetVolume(), 70);

  // Pan while playing changes the instrument only.
  EXPECT_EQ(ApplyConsoleController(recorder, *piano, 10, nv::kScrollPageUp, 0, true, &recorded),
            54);
  EXPECT_FALSE(recorded);
  EXPECT_EQ(piano->GetPan(), 54);
  EXPECT_EQ(history.CountUndoSteps(), 3);
  // Pan left no step, so the newest one is the drag's release, and undoing it brings the volume
  // event back from 70 to 102.
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(static_cast<CMidiControlEvent*>(track->FindEventAt(0, 0xB0, 7))->GetMsb(), 102);
}

// A part name typed into a row of a track without staff: one step that
// undo takes back whole, whether the track had a name event, had only its
// own name, or had no measure to put an event in.
TEST(ConsoleRows, ARenameWithoutStaffIsOneStepThatUndoGivesBack) {
  enum class Start { kOwnNameOnly, kNameEvent, kNoMeasure };
  for (Start start : {Start::kOwnNameOnly, Start::kNameEvent, Start::kNoMeasure}) {
    SCOPED_TRACE(static_cast<int>(start));
    CMidiTestDocument doc;
    // With no bars there is no first measure, so nothing can hold a name event and the rename
    // changes just the track's own name.
    CMidiPart* part = doc.AddPart(start == Start::kNoMeasure ? 0 : 2);
    CMidiTrack* track = doc.AddTrack(part, "Band");
    if (start == Start::kNameEvent) {
      auto* event = new CMidiTrackNameText(doc.midi().NextObjectId());
      track->GetFirstMeasure()->AddEvent(event);
      event->SetString("Band");
    }
    CUndoHistory& history = doc.GetUndoHistory();
    // The dump is compared after undo and redo to catch leftovers that the name alone would not
    // show, such as a name event that the rename added.
    const std::string before = doc.Dump();

    EXPECT_FALSE(RenameConsoleTrack(doc.manager(), *track, "Band")) << "the name it has";
    EXPECT_EQ(history.CountUndoSteps(), 0);
    ASSERT_TRUE(RenameConsoleTrack(doc.manager(), *track, "Lead"));
    EXPECT_EQ(track->GetName(), "Lead");
    EXPECT_EQ(history.CountUndoSteps(), 1);
    const std::string after = doc.Dump();
    // This also covers the start with no name event: the rename must then have created one.
    if (start != Start::kNoMeasure) {
      const auto* event = dynamic_cast<const CMidiMetaText*>(
          track->FindNextOfKind(nullptr, 0xFF, nv::meta_type::kTrackName));
      ASSERT_TRUE(event) << "a file written now keeps the name";
      EXPECT_EQ(event->GetString(), "Lead");
    }

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(track->GetName(), "Band");
    EXPECT_EQ(doc.Dump(), before);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(track->GetName(), "Lead");
    EXPECT_EQ(doc.Dump(), after);
  }
}

// A MIDI model made from a score: the rows of its staff tracks rename the
// staff, and the voice box colours the staff's entry of the instrument
// table, each as one undoable step.
class ConsoleRowsOfAScore : public testing::Test {
 protected:
  // The instrument table is filled and the score handed to doc before a part is added. The MIDI
  // model is tied to the score last, when its staff is already there for StaffTrack to find.
  ConsoleRowsOfAScore() {
    auto score = std::make_unique<CScore>();
    score->GetInstrumentTable().LoadFactory();
    doc.SetScore(std::move(score));
    AddPart(*doc.GetScore(), 1, 1);
    doc.midi().SetScore(doc.GetScore());
  }
  // Tracks point at staves of the score, so the MIDI parts are removed here, before the doc member
  // and the score it holds are destroyed.
  ~ConsoleRowsOfAScore() override { doc.midi().RemoveAllParts(); }

  CStaff& Staff() { return *doc.GetScore()->GetParts()[0]->GetSystemManager()->GetStaff(0); }
  // Compares staff addresses, since a part also has a master track without this staff. Returns
  // null if there is no part or no match, which callers must check.
  CMidiTrack* StaffTrack() {
    const CMidiPart* part = doc.midi().GetPart(0);
    for (int32_t t = 0; part && t < part->GetTrackCount(); ++t)
      if (part->GetTrack(t)->GetStaff() == &Staff()) return part->GetTrack(t);
    return nullptr;
  }
  CMidiInstrument* StaffInstrument() {
    CMidiInstrument* instrument = doc.Instrument(0);
    instrument->LinkToStaff(&Staff(), 0);
    return instrument;
  }

  CMidiTestDocument doc;
};

TEST_F(ConsoleRowsOfAScore, AStaffTrackRenamesItsStaffInOneStep) {
  CMidiTrack* track = StaffTrack();
  ASSERT_TRUE(track);
  const std::string before = Staff().GetDisplayName();
  // The rename would be refused if the staff already had this name, and the test would then show
  // nothing.
  ASSERT_NE(before, "Lead");
  ASSERT_TRUE(RenameConsoleTrack(doc.manager(), *track, "Lead"));
  EXPECT_EQ(Staff().GetDisplayName(), "Lead");
  EXPECT_EQ(track->GetName(), "Lead");
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), 1);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(Staff().GetDisplayName(), before);
  EXPECT_EQ(track->GetName(), before);
}

TEST_F(ConsoleRowsOfAScore, AVoiceColourIsOneStepOnTheStaffsTableEntry) {
  CMidiInstrument* instrument = StaffInstrument();
  ASSERT_TRUE(instrument);
  CInstrumentTemplates& table = doc.GetScore()->GetInstrumentTable();
  const int entry = Staff().GetTemplate();
  ASSERT_GE(entry, 0);
  ASSERT_LT(entry, table.GetCount());
  const COLORREF before = table.GetTemplate(entry).color;
  // The new colour must differ from the entry's own, because setting the same colour returns false
  // and records no step. If the entry is already RGB(200, 0, 0), green is used.
  const COLORREF red = before == RGB(200, 0, 0) ? RGB(0, 200, 0) : RGB(200, 0, 0);

  EXPECT_FALSE(ChangeConsoleVoiceColour(doc.midi(), doc.manager(), *instrument, before));
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), 0);
  ASSERT_TRUE(ChangeConsoleVoiceColour(doc.midi(), doc.manager(), *instrument, red));
  EXPECT_EQ(doc.GetScore()->GetInstrumentTable().GetTemplate(entry).color, red);
  EXPECT_EQ(doc.GetUndoHistory().CountUndoSteps(), 1);
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(doc.GetScore()->GetInstrumentTable().GetTemplate(entry).color, before);

  // This document has no score and its instrument is linked to no staff, so there is no entry to
  // colour and the call must return false.
  CMidiTestDocument plain;
  CMidiInstrument* loose = plain.Instrument(0);
  EXPECT_FALSE(ChangeConsoleVoiceColour(plain.midi(), plain.manager(), *loose, red))
      << "no staff, no table entry";
}

}  // namespace
}  // namespace nv::test
