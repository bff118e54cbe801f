// The event list view over a MIDI file's document: the form's filter boxes,
// the partner rows of a selection, the in-place editors of a single row,
// copying, stepping through the tracks and leaving a removed track.
#include "midi/ui/midi_event_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <algorithm>
#include <cstdlib>

#include "app/midi_file_formats.h"
#include "app/notevander4_app.h"
#include "midi/model/midi.h"
#include "midi/model/midi_event_names.h"
#include "midi/model/midi_hints.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_track.h"
#include "midi/ui/midi_event_list_box.h"
#include "support/document_app.h"
#include "support/qt_app.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace nv::test {
namespace {

namespace st = nv::midi_status;

class EventListViewTest : public DocumentAppTest {
 protected:
  EventListViewTest() : DocumentAppTest("event_list_view") {
    QtApp<QApplication>();
    RegisterMidiFileFormats();
    const auto bytes = Smf(1, 120,
                           {SmfTrack().EndOfTrack(),
                            SmfTrack()
                                .NoteOn(0, 0, 60, 90)
                                .NoteOff(120, 0, 60)
                                .NoteOn(0, 0, 64, 80)
                                .NoteOff(240, 0, 64)
                                .Control(0, 0, 7, 100)
                                .EndOfTrack(),
                            SmfTrack().NoteOn(0, 1, 48, 70).NoteOff(480, 1, 48).EndOfTrack()});
    const std::string path = PathOf("two_tracks.mid");
    EXPECT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
    EXPECT_TRUE(document.OnOpenDocument(path));
  }
  ~EventListViewTest() override {
    RegisterImport(ImportKind::kMidi, nullptr);
    RegisterExport(SaveType::kMidiFormat0, nullptr);
    RegisterExport(SaveType::kMidiFormat1, nullptr);
  }
  CMidiTrack* Track(int index) { return document.GetMidi()->GetPart(0)->GetTrack(index); }
  // The view shown at its form's size over the track with the notes.
  void ShowOnTrackOne(CMidiEventList& view) {
    view.resize(760, 420);
    view.SetTrack(Track(1));
    view.OnInitialUpdate();
    view.show();
  }
  std::vector<uint32_t> RowStatuses(CMidiEventListBox& box) {
    std::vector<uint32_t> statuses;
    for (CMidiTrackEvent* event : box.Rows().GetRows()) statuses.push_back(event->GetStatus());
    return statuses;
  }

  CNotevander4Doc document;
};

TEST_F(EventListViewTest, FiltersPartnersEditorsAndCopy) {
  CMidiEventList view(&document);
  ShowOnTrackOne(view);
  CMidiEventListBox& box = *view.GetListBox();

  // Note-offs are hidden at first; their box shows them.
  const std::vector<uint32_t> first = RowStatuses(box);
  EXPECT_EQ(std::count(first.begin(), first.end(), st::kNoteOff), 0);
  auto* notesOff = dynamic_cast<QCheckBox*>(view.GetControl(20921));
  ASSERT_NE(notesOff, nullptr);
  EXPECT_FALSE(notesOff->isChecked());
  EXPECT_TRUE(dynamic_cast<QCheckBox*>(view.GetControl(20922))->isChecked());
  notesOff->click();
  const std::vector<uint32_t> statuses = RowStatuses(box);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), st::kNoteOff), 2);

  // Selecting a note selects its note-off, and the other way round.
  const int note =
      static_cast<int>(std::find(statuses.begin(), statuses.end(), st::kNoteOn) - statuses.begin());
  box.ClickRow(note);
  ASSERT_EQ(box.GetSelectedRows().size(), 2u);
  EXPECT_EQ(box.Rows().GetEvent(box.GetSelectedRows()[1]),
            MidiRowPartner(box.Rows().GetEvent(note)));
  const int noteOff = box.GetSelectedRows()[1];
  box.ClickRow(noteOff);
  EXPECT_EQ(box.GetSelectedRows(), (std::vector<int>{note, noteOff}));

  // One row selected alone: its editors open; the time cell is an edit.
  notesOff->click();
  box.ClickRow(0);
  ASSERT_TRUE(box.IsEditing());
  EXPECT_NE(dynamic_cast<QLineEdit*>(box.GetEditor(2)), nullptr);
  EXPECT_NE(box.GetEditor(4), nullptr);
  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR"))
    view.grab().save(QString(folder) + "/event_list_editing.png");

  const std::string text = view.GetCopyText();
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "Type\tVoice\tTime\tDuration\tPitch\tOther...");
  box.FinishEdit(false);
  EXPECT_FALSE(box.IsEditing());

  // The last row goes on top for a time past the end.
  box.ScrollToTime(1 << 20);
  EXPECT_EQ(box.GetTopRow(), box.Rows().GetRowCount() - 1);
}

// Clicking another row while one is edited applies the edit and opens the
// editors on the row clicked; a second row added to the selection ends the
// edit without opening another.
TEST_F(EventListViewTest, TheEditMovesToTheNextRowClickedAlone) {
  CMidiEventList view(&document);
  ShowOnTrackOne(view);
  CMidiEventListBox& box = *view.GetListBox();
  ASSERT_GE(box.Rows().GetRowCount(), 3);
  box.ClickRow(0);
  ASSERT_TRUE(box.IsEditing());
  EXPECT_EQ(box.GetCurrentEvent(), box.Rows().GetEvent(0));

  CMidiTrackEvent* second = box.Rows().GetEvent(1);
  box.ClickRow(1);
  ASSERT_TRUE(box.IsEditing());
  EXPECT_EQ(box.GetCurrentEvent(), second);
  EXPECT_NE(box.GetEditor(2), nullptr);

  box.ClickRow(2, Qt::ControlModifier);
  EXPECT_FALSE(box.IsEditing());
  EXPECT_EQ(box.GetSelectedRows().size(), 2u);
}

// The menus reach the view through its frame: Select All selects every
// row and the snap menu shows the stored snap; Copy with an in-place editor
// in focus copies the editor's text, not the events.
TEST_F(EventListViewTest, TheFrameHandsTheMenuCommandsToTheView) {
  CMidiEventListFrame frame(document);
  CMidiEventList& view = *frame.GetEventList();
  frame.resize(760, 420);
  view.SetTrack(Track(1));
  view.OnInitialUpdate();
  frame.show();
  CMidiEventListBox& box = *view.GetListBox();
  EXPECT_EQ(frame.GetViewKind(), CNotevander4App::kEventList) << "the MIDI palettes show";

  bool enabled = false, checked = false;
  ASSERT_TRUE(frame.OnUpdateCommand(57642, enabled, checked));
  EXPECT_TRUE(enabled);
  ASSERT_TRUE(frame.OnCommand(57642));
  EXPECT_EQ(static_cast<int>(box.GetSelectedRows().size()), box.Rows().GetRowCount());
  ASSERT_TRUE(frame.OnUpdateCommand(static_cast<uint32_t>(document.GetMidi()->GetSnapCommand()),
                                    enabled, checked));
  EXPECT_TRUE(checked);
  enabled = false;
  ASSERT_TRUE(frame.OnUpdateCommand(33216, enabled, checked));
  EXPECT_TRUE(enabled) << "the form only shows the check";
  EXPECT_FALSE(frame.OnCommand(57603)) << "not a command of the event list";

  box.ClickRow(0);
  auto* time = dynamic_cast<QLineEdit*>(box.GetEditor(2));
  ASSERT_NE(time, nullptr);
  time->setFocus();
  time->selectAll();
  QApplication::clipboard()->clear();
  ASSERT_TRUE(frame.OnCommand(57634));
  EXPECT_EQ(QApplication::clipboard()->text(), time->text());
}

// Every kind name fits the type column between its margins, and the other
// header frames follow it edge to edge as in the form.
TEST_F(EventListViewTest, TheTypeColumnShowsItsLongestNameAndTheHeadersFollowIt) {
  CMidiEventList view(&document);
  view.resize(760, 420);
  view.SetTrack(Track(1));
  view.OnInitialUpdate();
  const CMidiEventListBox& box = *view.GetListBox();
  const int headers[] = {20907, 20908, 20909, 20910, 20911, 20912};
  const QWidget* type = view.GetControl(headers[0]);
  ASSERT_NE(type, nullptr);
  std::string longest;
  for (const std::string& name : GetAllTypeColumnNames())
    if (box.ColumnWidthFor(name) > box.ColumnWidthFor(longest)) longest = name;
  EXPECT_LE(box.ColumnWidthFor(longest), type->width()) << longest;
  for (size_t i = 1; i < std::size(headers); ++i) {
    const QWidget* left = view.GetControl(headers[i - 1]);
    const QWidget* right = view.GetControl(headers[i]);
    EXPECT_EQ(left->geometry().right() + 1, right->x()) << headers[i];
    // Each caption stays inside its frame.
    const QWidget* caption = view.GetControl(20913 + static_cast<int>(i));
    EXPECT_GE(caption->x(), right->x()) << headers[i];
  }
  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    view.show();
    view.grab().save(QString(folder) + "/event_list_type_column.png");
  }
}

TEST_F(EventListViewTest, TrackSteppingWrapsAndARemovedTrackGivesWayOrCloses) {
  CMidiEventList view(&document);
  view.SetTrack(Track(2));
  view.OnInitialUpdate();
  bool closed = false;
  view.closeFrame = [&] { closed = true; };
  CMidi* midi = document.GetMidi();
  bool enabled = false;
  ASSERT_TRUE(view.OnUpdateEventListCommand(32808, enabled));
  EXPECT_EQ(enabled, midi->GetNextTrack(Track(2)) != nullptr);
  view.OnEventListCommand(32808);
  EXPECT_EQ(view.GetTrack(), midi->GetNextTrack(nullptr)) << "past the last: the first";
  view.OnEventListCommand(32807);
  EXPECT_EQ(view.GetTrack(), midi->GetPreviousTrack(nullptr)) << "before the first: the last";

  view.SetTrack(Track(1));
  CMidiTrackRemoveHint removal(nv::midi_update::kTrackRemoving, Track(1), Track(1)->GetId());
  view.OnMidiUpdate(nullptr, nv::midi_update::kTrackRemoving, &removal);
  EXPECT_EQ(view.GetTrack(), Track(2));
  EXPECT_FALSE(closed);
}

// Opening the view on a track with marks applies the stored snap again and
// snaps no notes; the snap menu snaps them as one step.
TEST_F(EventListViewTest, OpeningAMarkedTrackSnapsNothingAndTheSnapMenuDoes) {
  CMidi* midi = document.GetMidi();
  // A note off the quarter grid.
  InsertMidiNote(*document.GetOperationManager(), Track(1)->GetFirstMeasure(), nullptr, 37, 60, 62,
                 80);
  midi->SetSnap(22406);
  Track(1)->MarkAll(true);
  const int steps = document.GetUndoHistory().CountUndoSteps();
  CMidiEventList view(&document);
  view.SetTrack(Track(1));
  view.OnInitialUpdate();
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps);
  EXPECT_EQ(midi->GetSnapCommand(), 22406);
  view.OnEventListCommand(22406);
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + 1);
}

// New asks for the kind; the event comes at the caret row's time as one
// step, and Delete removes the selected rows' events.
TEST_F(EventListViewTest, NewMakesTheChosenKindAtTheCaretAndDeleteRemovesTheSelection) {
  CMidiEventList view(&document);
  view.SetTrack(Track(1));
  view.OnInitialUpdate();
  CMidiEventListBox& box = *view.GetListBox();
  uint16_t offered = 0;
  box.askNewEvent = [&](const TMidiNewEventMask& mask, uint32_t& kind, int32_t& subType) {
    offered = mask.mask;
    kind = 0xB0;
    subType = 10;
    return true;
  };
  box.ClickRow(1);
  const int32_t caretTick = box.Rows().GetEvent(1)->GetAbsoluteTick();
  const int rows = box.Rows().GetRowCount();
  view.OnEventListCommand(20901);
  EXPECT_EQ(offered, 0x7FFD);
  ASSERT_EQ(box.Rows().GetRowCount(), rows + 1);
  bool found = false;
  for (CMidiTrackEvent* event : box.Rows().GetRows())
    found |= event->GetStatus() == 0xB0 && event->GetSubType() == 10 &&
             event->GetAbsoluteTick() == caretTick;
  EXPECT_TRUE(found);

  box.ClickRow(0);
  view.OnEventListCommand(20905);
  EXPECT_EQ(box.Rows().GetRowCount(), rows);
}

}  // namespace
}  // namespace nv::test
