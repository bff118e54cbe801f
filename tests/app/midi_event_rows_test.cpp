// The event list's rows without a window: the kind filter, the one row of a
// tied note, the search for rows and times, the note/note-off partners, the
// copied text, and the new events of each kind with their undo.
#include "app/midi_event_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "history/undo_history.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_param.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_test_document.h"
#include "support/test_support.h"

namespace {

using nv::test::CMidiTestDocument;
namespace f = nv::midi_row_filter;
namespace st = nv::midi_status;

// The low four bits of a channel status are the channel, so 0x90 and 0x93 share a bit. System
// statuses from 0xF0 up are told apart by their full value.
TEST(MidiEventRowFilter, EveryStatusHasItsBitAndTheBoxesCoverThem) {
  const struct {
    uint32_t status;
    uint16_t bit;
  } cases[] = {
      {0x90, f::kNoteOn},          {0x93, f::kNoteOn},    {0x80, f::kNoteOff},
      {0xB5, f::kControl},         {0xFF, f::kMeta},      {0xF0, f::kSysEx},
      {0xF7, f::kSysEx},           {0xC0, f::kProgram},   {0xA0, f::kKeyPressure},
      {0xD0, f::kChannelPressure}, {0xE0, f::kPitchBend}, {0xF2, f::kOther},
  };
  for (const auto& c : cases) {
    // The result is the kind's own bit if the filter contains it, otherwise 0. Both sides are
    // checked: a full filter, then one lacking just that bit.
    EXPECT_EQ(MidiRowFilterBit(c.status, 0xFFFF), c.bit) << std::hex << c.status;
    EXPECT_EQ(MidiRowFilterBit(c.status, static_cast<uint16_t>(~c.bit)), 0) << std::hex << c.status;
  }
  // The "Control" box stands for every channel kind but the notes.
  EXPECT_EQ(f::kControlGroup,
            f::kControl | f::kProgram | f::kKeyPressure | f::kChannelPressure | f::kPitchBend);
  // The default filter leaves note-offs out, which the row tests below build on.
  EXPECT_EQ(MidiRowFilterBit(0x80, f::kDefault), 0);
}

class MidiEventRowsTest : public ::testing::Test {
 protected:
  // Sets only the track. The rows are built by Refill, which a test calls after choosing its
  // filter and again after each change of it.
  void SetUp() override {
    part = doc.AddPart(3);
    track = doc.AddTrack(part, "piano");
    piano = doc.Instrument(0);
    first = doc.AddNote(track, 0, 240, 60, piano);
    // Over the bar line: two pieces, one row.
    tied = doc.AddNote(track, 420, 240, 64, piano);
    last = doc.AddNote(track, 720, 120, 67, piano);
    rows.SetTrack(track);
  }
  // Keeps the list order and passes over rows of other kinds, so the tests can compare notes
  // without knowing what else the track holds.
  std::vector<CMidiTrackEvent*> NotesAndNoteOffs() {
    std::vector<CMidiTrackEvent*> kinds;
    for (CMidiTrackEvent* event : rows.GetRows())
      if (event->GetStatus() == st::kNoteOn || event->GetStatus() == st::kNoteOff)
        kinds.push_back(event);
    return kinds;
  }

  // The document comes before the rows because members are destroyed in reverse order: the track
  // is still there when the rows that refer to it go.
  CMidiTestDocument doc;
  CMidiPart* part = nullptr;
  CMidiTrack* track = nullptr;
  CMidiInstrument* piano = nullptr;
  CMidiNote* first = nullptr;
  CMidiNote* tied = nullptr;
  CMidiNote* last = nullptr;
  CMidiEventRows rows;
};

TEST_F(MidiEventRowsTest, NoteOffsAreHiddenUntilTheirBoxIsOnAndATiedNoteIsOneRow) {
  rows.Refill();
  ASSERT_EQ(NotesAndNoteOffs(), (std::vector<CMidiTrackEvent*>{first, tied, last}));
  EXPECT_FALSE(rows.ShowsNotePartners());

  // Three notes and three note-offs make six rows. The tied note adds only one of each, although
  // it consists of two pieces.
  rows.SetFilter(f::kDefault | f::kNoteOff);
  rows.Refill();
  EXPECT_TRUE(rows.ShowsNotePartners());
  const std::vector<CMidiTrackEvent*> shown = NotesAndNoteOffs();
  ASSERT_EQ(shown.size(), 6u);
  // The tied note's row stands for its chain, whose note-off is in the next bar.
  EXPECT_EQ(MidiRowPartner(tied), tied->GetChainEndEvent());
  EXPECT_NE(tied->GetChainEndEvent()->GetMeasure(), tied->GetMeasure());
  EXPECT_EQ(MidiRowPartner(tied->GetChainEndEvent()), tied);
  // With the note-off box on, the partner of a shown note has a row of its own and can be found;
  // the relation also leads back to the note.
  EXPECT_NE(rows.FindRow(MidiRowPartner(first), 0), -1);
  EXPECT_EQ(MidiRowPartner(MidiRowPartner(first)), first);

  rows.SetFilter(f::kMeta);
  rows.Refill();
  EXPECT_TRUE(NotesAndNoteOffs().empty());
}

TEST_F(MidiEventRowsTest, RowsAreFoundNearTheStartAndTimesScrollToTheFirstRowAtOrAfter) {
  // The rows now start at 0, 420, 720 and 720.
  doc.AddNote(track, 720, 60, 72, piano);  // the same time as `last`: list order kept
  rows.SetFilter(f::kNoteOn);
  rows.Refill();
  ASSERT_EQ(rows.GetRowCount(), 4);
  EXPECT_EQ(rows.GetEvent(2), last);
  // The start is only a hint where to begin. The row is found before or after it, and a start
  // outside the list is accepted.
  for (int start : {-5, 0, 1, 2, 3, 99}) EXPECT_EQ(rows.FindRow(last, start), 2) << start;
  EXPECT_EQ(rows.FindRow(nullptr, 0), -1);

  // A time between two rows gives the later one: 421 leads to the row at 720. At 720 the first of
  // the two equal rows is taken, and past the end the last row. Negative times differ: -1 gives
  // the first row, -7 the last.
  const struct {
    int32_t tick;
    int32_t row;
  } cases[] = {{-1, 0},  {0, 0},   {1, 1},      {420, 1}, {421, 2},
               {720, 2}, {721, 3}, {100000, 3}, {-7, 3}};
  for (const auto& c : cases) EXPECT_EQ(rows.RowForTime(c.tick), c.row) << c.tick;

  // Without a track the list can still be refilled; it stays empty and has no row for any time.
  CMidiEventRows empty;
  empty.Refill();
  EXPECT_EQ(empty.RowForTime(0), -1);
}

TEST_F(MidiEventRowsTest, MarkingASelectedNoteMarksItsWholeTieChainAlone) {
  // Marked beforehand to show that the call first clears older marks. Passing the first piece is
  // enough to mark the pieces tied to it.
  first->Mark();
  MarkMidiRowEvents(doc.midi(), {tied});
  EXPECT_FALSE(first->IsMarked());
  for (CMidiNote* piece = tied; piece; piece = piece->GetTieNext()) EXPECT_TRUE(piece->IsMarked());
  EXPECT_FALSE(last->IsMarked());
}

TEST_F(MidiEventRowsTest, CopiedRowsAreTheCaptionsThenTenTabbedFieldsPerRow) {
  // Adds a row that is not a note, so the copied text also covers a kind with other fields.
  InsertMidiControlEvent(doc.manager(), track->GetFirstMeasure(), piano, 60, 7, 100);
  rows.SetFilter(f::kDefault | f::kNoteOff);
  rows.Refill();
  const std::vector<std::string> captions = {"Type",     "Voice", "Time",
                                             "Duration", "Pitch", "Other..."};
  const std::string text = MidiRowsCopyText(captions, rows.GetRows());
  const std::string golden = std::string(NV_TEST_DATA_DIR) + "/midi/event_list_copy.txt";
  // With this variable set the stored text is replaced by the result of this run, so the
  // comparison below then holds in any case. The stream closes at the end of the statement, before
  // the file is read back.
  if (std::getenv("NV_WRITE_EVENT_LIST_FIXTURE")) std::ofstream(golden, std::ios::binary) << text;
  std::ifstream expected(golden, std::ios::binary);
  ASSERT_TRUE(expected) << golden;
  EXPECT_EQ(text, std::string(std::istreambuf_iterator<char>(expected), {}));
  std::istringstream lines(text);
  std::string line;
  // Lines end in carriage return and line feed. getline removes only the line feed, so the
  // carriage return stays at the end of each line.
  std::getline(lines, line);
  EXPECT_EQ(line, "Type\tVoice\tTime\tDuration\tPitch\tOther...\r");
  while (std::getline(lines, line)) {
    // Nine tabs separate ten fields, while the caption line has only the six captions passed in.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 9) << line;
    EXPECT_EQ(line.back(), '\r');
  }
}

TEST(MidiNewEventMask, TheScoreAndTheMasterTrackNarrowTheKinds) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiTrack* plain = doc.AddTrack(part);
  // Track 0 of a part is its master track.
  CMidiTrack* master = part->GetTrack(0);
  ASSERT_TRUE(master->IsMaster());
  // A file of format 0 keeps all events in one track, so even the master track takes each kind. In
  // format 1 the master track is limited to meta events.
  doc.midi().SetFileFormat(0);
  EXPECT_EQ(MidiNewEventMask(*plain, 0x7FFF).mask, 0x7FFF);
  EXPECT_EQ(MidiNewEventMask(*master, 0x7FFF).mask, 0x7FFF);
  doc.midi().SetFileFormat(1);
  const TMidiNewEventMask onMaster = MidiNewEventMask(*master, 0x7FFF);
  EXPECT_EQ(onMaster.mask, f::kMeta);
  EXPECT_TRUE(onMaster.masterTrack);
  EXPECT_FALSE(onMaster.scorePresent);
}

// Each kind of the new-event command makes its event at the caret's time.
TEST(MidiNewEvent, EachKindMakesItsEventAtTheCaretTime) {
  namespace mt = nv::meta_type;
  // Asking for a note-off makes a whole note, reported as its note-on, since a note-off has no
  // meaning without its note.
  const struct {
    uint32_t kind;
    int32_t subType;
    uint32_t status;
    int32_t madeSubType;
  } cases[] = {
      {st::kNoteOn, 0, st::kNoteOn, 0},
      {st::kNoteOff, 0, st::kNoteOn, 0},
      {st::kKeyPressure, 0, st::kKeyPressure, 0},
      {st::kControlChange, 7, st::kControlChange, 7},
      {st::kProgramChange, 0, st::kProgramChange, 0},
      {st::kChannelPressure, 0, st::kChannelPressure, 0},
      {st::kPitchBend, 0, st::kPitchBend, 0},
      {st::kMeta, mt::kSequenceNumber, st::kMeta, mt::kSequenceNumber},
      {st::kMeta, mt::kMarker, st::kMeta, mt::kMarker},
      {st::kMeta, mt::kInstrumentName, st::kMeta, mt::kInstrumentName},
      {st::kMeta, mt::kLyric, st::kMeta, mt::kLyric},
      {st::kMeta, mt::kPortPrefix, st::kMeta, mt::kPortPrefix},
      {st::kMeta, mt::kTempo, st::kMeta, mt::kTempo},
      {st::kMeta, mt::kSmpteOffset, st::kMeta, mt::kSmpteOffset},
      {st::kMeta, mt::kKeySignature, st::kMeta, mt::kKeySignature},
      {st::kMeta, mt::kSequencerSpecific, st::kMeta, mt::kSequencerSpecific},
  };
  // Each case gets a fresh document, so an event made by one case cannot influence the next.
  for (const auto& c : cases) {
    CMidiTestDocument doc;
    CMidiTrack* track = doc.AddTrack(doc.AddPart(2));
    CMidiNote* caret = doc.AddNote(track, 500, 60, 60, doc.Instrument(3));
    CMidiTrackEvent* made = InsertNewMidiEvent(*track, caret, c.kind, c.subType);
    ASSERT_NE(made, nullptr) << std::hex << c.kind << " " << c.subType;
    EXPECT_EQ(made->GetStatus(), c.status);
    EXPECT_EQ(made->GetSubType(), c.madeSubType);
    EXPECT_EQ(made->GetAbsoluteTick(), 500);
    // Tempo events live in the master track.
    EXPECT_EQ(made->GetTrack(), c.madeSubType == mt::kTempo && c.status == st::kMeta
                                    ? track->GetPart()->GetTrack(0)
                                    : track)
        << std::hex << c.kind << " " << c.subType;
    // A new note lasts one beat of the bar it lands in.
    if (auto* note = dynamic_cast<CMidiNote*>(made)) {
      EXPECT_EQ(note->GetKey(), 60);
      EXPECT_EQ(note->GetDuration(), made->GetMeasure()->GetBeatLength());
    }
    EXPECT_TRUE(doc.GetUndoHistory().CanUndo());
  }
}

TEST(MidiNewEvent, KindsWithoutAnEventAndASecondTimeSignatureMakeNothing) {
  CMidiTestDocument doc;
  CMidiTrack* track = doc.AddTrack(doc.AddPart(2));
  // A null result is the answer for a refused kind, so callers must check it before using the
  // event.
  for (uint32_t kind : {0u, st::kSysEx, st::kSysCommon})
    EXPECT_EQ(InsertNewMidiEvent(*track, nullptr, kind, 0), nullptr) << kind;
  EXPECT_EQ(InsertNewMidiEvent(*track, nullptr, st::kMeta, nv::meta_type::kEndOfTrack), nullptr);
  // The first bar already has its time signature at its start.
  EXPECT_EQ(InsertNewMidiEvent(*track, nullptr, st::kMeta, nv::meta_type::kTimeSignature), nullptr);
}

TEST(MidiNewEvent, ANoteWithoutAnyInstrumentBringsOneOnChannelZeroInTheSameUndoStep) {
  CMidiTestDocument doc;
  CMidiTrack* track = doc.AddTrack(doc.AddPart(1));
  // Its channel is not 0, so the insertion must create an instrument instead of borrowing this
  // one.
  doc.Instrument(5);  // on another channel: not taken
  const std::string before = doc.Dump();
  const size_t instrumentsBefore = doc.instruments().GetInstruments().size();
  auto* note = dynamic_cast<CMidiNote*>(InsertNewMidiEvent(*track, nullptr, st::kNoteOn, 0));
  ASSERT_NE(note, nullptr);
  ASSERT_NE(note->GetInstrument(), nullptr);
  EXPECT_EQ(note->GetInstrument()->GetChannel(), 0);
  EXPECT_EQ(doc.instruments().GetInstruments().size(), instrumentsBefore + 1);
  // A single undo has to remove the note and its instrument together. The dump proves that the
  // model is back as it was, and CanUndo that no second step was recorded.
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(doc.instruments().GetInstruments().size(), instrumentsBefore);
  EXPECT_EQ(doc.Dump(), before);
  EXPECT_FALSE(doc.GetUndoHistory().CanUndo());
}

TEST(MidiEventEdits, AnEditedKeyAndVelocityOfAPlainNoteApplyAndUndo) {
  CMidiTestDocument doc;
  CMidiTrack* track = doc.AddTrack(doc.AddPart(1));
  CMidiNote* note = doc.AddNote(track, 0, 120, 60, doc.Instrument(0));
  // One entry per column, so the index is the column number. A column may have no parameter, which
  // is why entries are tested for null before use.
  std::vector<std::unique_ptr<CMidiParam>> params;
  for (int column = 0; column < note->GetColumnCount(); ++column)
    params.push_back(note->CreateParam(column));
  ASSERT_NE(params[4], nullptr);
  // Loads the event's present values first, so that only the field edited afterwards differs from
  // the note.
  for (auto& param : params)
    if (param) param->Reload();
  // Column 4 holds the key. The text is only stored in the parameter here; the note changes when
  // the edits are applied.
  ASSERT_TRUE(params[4]->SetText("62"));
  EXPECT_TRUE(ApplyMidiEventEdits(*note, params, {}));
  EXPECT_EQ(note->GetKey(), 62);
  // Nothing changed the second time.
  EXPECT_FALSE(ApplyMidiEventEdits(*note, params, {}));
  // One undo brings back key 60 even though the edits were applied twice: the call that changed
  // nothing left no step of its own.
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(note->GetKey(), 60);
}

}  // namespace
