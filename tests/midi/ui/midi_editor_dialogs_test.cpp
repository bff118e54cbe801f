// The MIDI editor's dialogs over a MIDI file's document: new event kinds,
// the event dialog's one undo step, metronome values kept to data bytes,
// percent edits, the record-track dialog's split and coupling, the mapper's
// exclusion, the play range and the new-view dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <cstdlib>
#include <vector>

#include "app/midi_file_formats.h"
#include "midi/model/midi.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/midi_device_system.h"
#include "midi/timer/timer_clock.h"
#include "midi/ui/midi_device_dialog.h"
#include "midi/ui/midi_event_dialog.h"
#include "midi/ui/midi_metronome_dialog.h"
#include "midi/ui/midi_new_track_dialog.h"
#include "midi/ui/midi_new_view_dialog.h"
#include "midi/ui/midi_paste_dialog.h"
#include "midi/ui/midi_play_range_dialog.h"
#include "midi/ui/midi_selection_dialog.h"
#include "midi/ui/midi_system_dialog.h"
#include "midi/ui/midi_track_dialog.h"
#include "midi/ui/midi_velocity_duration_dialog.h"
#include "midi/ui/new_event_dialog.h"
#include "options/option_ids.h"
#include "platform/ui/color_ref.h"
#include "support/document_app.h"
#include "support/qt_app.h"
#include "support/smf_builder.h"

namespace nv::test {
namespace {

// Without the variable nothing is shown or saved, so an ordinary run keeps its windows hidden.
// With it, the picture shows the dialog as it stands at the call, which is why the calls sit in
// the middle of the tests.
void Shoot(QWidget& window, const char* name) {
  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    window.show();
    window.grab().save(QString(folder) + "/" + name + ".png");
  }
}

// Typing replaces the text as a user's keys would, one edit signal.
void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  edit->insert(text);
  // Sends what the edit holds now and not the argument, as the edit may have refused the typed
  // text and kept its earlier one.
  emit edit->textEdited(edit->text());
}

// Opens a format 1 file with three tracks. The first has no notes and is the master; Track(1)
// holds key 60 at velocity 90 for 120 ticks, and Track(2) holds key 48 at velocity 70 for 480
// ticks. The tests compare against these values.
class MidiEditorDialogsTest : public DocumentAppTest {
 protected:
  MidiEditorDialogsTest() : DocumentAppTest("midi_editor_dialogs") {
    QtApp<QApplication>();
    // Opening the file below needs the MIDI import, so the registration comes first.
    RegisterMidiFileFormats();
    const auto bytes = Smf(
        1, 120,
        {SmfTrack().EndOfTrack(), SmfTrack().NoteOn(0, 0, 60, 90).NoteOff(120, 0, 60).EndOfTrack(),
         SmfTrack().NoteOn(0, 1, 48, 70).NoteOff(480, 1, 48).EndOfTrack()});
    const std::string path = PathOf("dialogs.mid");
    EXPECT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
    EXPECT_TRUE(document.OnOpenDocument(path));
  }
  // The registrations do not belong to the document, so they are taken back here and do not reach
  // tests that run later.
  ~MidiEditorDialogsTest() override {
    RegisterImport(ImportKind::kMidi, nullptr);
    RegisterExport(SaveType::kMidiFormat0, nullptr);
    RegisterExport(SaveType::kMidiFormat1, nullptr);
  }
  CMidiTrack* Track(int index) { return document.GetMidi()->GetPart(0)->GetTrack(index); }
  // Looks through the first measure and no further; a track without a note there gives null.
  CMidiNote* FirstNote(CMidiTrack* track) {
    for (CMidiTrackEvent* event : track->GetFirstMeasure()->GetEvents())
      if (auto* note = dynamic_cast<CMidiNote*>(event)) return note;
    return nullptr;
  }

  CNotevander4Doc document;
};

TEST_F(MidiEditorDialogsTest, NewEventKindsFollowTheMaskAndSubtypesTheKind) {
  CNewEventDialog noteOffOnly;
  // This mask leaves one entry, the kind 0x90, so the box has nothing else to choose.
  noteOffOnly.kindMask = 0x2;
  noteOffOnly.kind = 0x90;
  ASSERT_TRUE(noteOffOnly.Create());
  noteOffOnly.OnInitDialog();
  auto* kinds = noteOffOnly.GetDlgItemAs<QComboBox>(20906);
  ASSERT_EQ(kinds->count(), 1);
  EXPECT_EQ(kinds->currentData().toUInt(), 0x90u);
  // A channel message has no subtype, so its box is disabled; for the meta kind 0xFF further down
  // it is enabled.
  EXPECT_FALSE(noteOffOnly.GetDlgItem(20926)->isEnabled());
  noteOffOnly.OnOK();
  EXPECT_EQ(noteOffOnly.kind, 0x90u);

  CNewEventDialog meta;
  meta.kind = 0xFF;
  ASSERT_TRUE(meta.Create());
  meta.OnInitDialog();
  EXPECT_TRUE(meta.GetDlgItem(20926)->isEnabled());
  auto* subtypes = meta.GetDlgItemAs<QComboBox>(20926);
  // Finds the row by its data, so the test does not depend on the order of the list. 0x51 is the
  // tempo event among the meta events of a MIDI file.
  subtypes->setCurrentIndex(subtypes->findData(0x51));
  Shoot(meta, "new_event");
  meta.OnOK();
  EXPECT_EQ(meta.kind, 0xFFu);
  EXPECT_EQ(meta.subType, 0x51);
}

TEST_F(MidiEditorDialogsTest, TheEventDialogChangesTheEventAsOneUndoStep) {
  CMidiNote* note = FirstNote(Track(1));
  ASSERT_NE(note, nullptr);
  CMidiEventDialog dialog(*note);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  // A row may have no editor, and then this returns null.
  EXPECT_EQ(dialog.GetEditor(0), nullptr);
  ASSERT_NE(dialog.GetEditor(2), nullptr);
  Shoot(dialog, "event_dialog");
  auto* velocity = dynamic_cast<QLineEdit*>(dialog.GetEditor(5));
  ASSERT_NE(velocity, nullptr);
  velocity->setText("100");
  // Counted just before OnOK, so the difference is the dialog's own work and not the steps made by
  // opening the file.
  const int steps = document.GetUndoHistory().CountUndoSteps();
  dialog.OnOK();
  EXPECT_EQ(note->GetVelocity(), 100);
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + 1);
  // One undo has to bring back the file's velocity of 90, which shows that the whole change sits
  // in a single step.
  ASSERT_TRUE(document.GetUndoHistory().Undo());
  EXPECT_EQ(note->GetVelocity(), 90);
}

TEST_F(MidiEditorDialogsTest, MetronomeValuesStayDataBytesAndSynchroHasNoLeadIn) {
  CNotevander4App& settings = *CNotevander4App::Get();
  // The two settings contradict each other on purpose and must be stored before the dialog reads
  // them: a synchronised start shows a lead-in of 0, and OK stores that 0 over the 3.
  settings.SetSettingBool(nv::opt::kSynchronisedStart, true);
  settings.SetSettingInt(nv::opt::kLeadInMeasures, 3);
  CMidiMetronomeDialog dialog(settings);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.GetDlgItemText(21036), "0") << "synchro wins";
  auto* volume = dialog.GetDlgItemAs<QLineEdit>(21040);
  // 300 can be typed and is brought down to 127 when the number is taken, whereas a letter is
  // turned away while typing.
  Type(volume, "300");
  dialog.TakeNumber(21040);
  EXPECT_EQ(dialog.GetDlgItemText(21040), "127");
  Type(volume, "12a");
  EXPECT_EQ(dialog.GetDlgItemText(21040), "127") << "a letter is refused";
  auto* pitch = dialog.GetDlgItemAs<QComboBox>(21039);
  // The list runs downwards from key 127 at row 0, so a key's row is 127 - key: key 60 would be at
  // row 67.
  EXPECT_EQ(pitch->currentIndex(), 127 - settings.GetSettingInt(nv::opt::kMetronomePrimaryPitch));
  Shoot(dialog, "metronome");
  dialog.OnOK();
  EXPECT_EQ(settings.GetSettingInt(nv::opt::kMetronomePrimaryVolume), 127);
  EXPECT_EQ(settings.GetSettingInt(nv::opt::kLeadInMeasures), 0);
}

TEST_F(MidiEditorDialogsTest, PercentEditsRefuseZerosAndWidenTheirBar) {
  CMidiVelocityDurationDialog dialog;
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  auto* duration = dialog.GetDlgItemAs<QLineEdit>(20903);
  Type(duration, "50");
  // A text of zeros leaves the earlier 50 standing.
  Type(duration, "00");
  EXPECT_EQ(duration->text(), "50");
  Type(duration, "400");
  // Taking the edit stores 400 and stretches the scroll bar to the same maximum, so that the bar
  // can show the value.
  dialog.TakeEdit(20903);
  EXPECT_EQ(dialog.durationPercent, 400);
  EXPECT_EQ(dialog.GetDlgItemAs<QScrollBar>(21020)->maximum(), 400);
  Shoot(dialog, "velocity_duration");
  Type(duration, "50");
  // OK yields the 50 although TakeEdit was not called after it was typed. The velocity was not
  // touched and stays at 100.
  dialog.OnOK();
  EXPECT_EQ(dialog.velocityPercent, 100);
  EXPECT_EQ(dialog.durationPercent, 50);
}

TEST_F(MidiEditorDialogsTest, TheRecordTrackDialogSplitsAtAPitchAndCouplesTheHands) {
  CMidiNewTrackDialog twoHands(document);
  twoHands.twoHandsOffered = true;
  ASSERT_TRUE(twoHands.Create());
  twoHands.OnInitDialog();
  // The rows run downwards from key 127 here as well: 127 - 60 = 67.
  EXPECT_EQ(twoHands.GetDlgItemAs<QComboBox>(2036)->currentIndex(), 67) << "split 60";
  ASSERT_NE(twoHands.track, nullptr);
  // Offering two hands does not yet turn them on, so both pointers name the same track.
  EXPECT_EQ(twoHands.rightTrack, twoHands.track);
  EXPECT_FALSE(twoHands.track->IsMaster());
  auto* left = twoHands.GetDlgItemAs<QListWidget>(2089);
  ASSERT_EQ(left->count(), 2) << "no master track of a format 1 file";
  // Without two hands the right hand follows the left.
  left->setCurrentRow(1);
  EXPECT_EQ(twoHands.rightTrack, twoHands.track);
  // The master is not listed, so row 0 is Track(1) and row 1 is Track(2).
  EXPECT_EQ(twoHands.track, Track(2));
  Shoot(twoHands, "record_tracks");

  CMidiNewTrackDialog oneTrack(document);
  ASSERT_TRUE(oneTrack.Create());
  oneTrack.OnInitDialog();
  EXPECT_TRUE(oneTrack.GetDlgItem(2036)->isHidden());
  const int tracks = document.GetMidi()->GetPart(0)->GetTrackCount();
  // The track is added to the document at once, without waiting for OK. It becomes the chosen one,
  // and the list grows from two rows to three.
  oneTrack.OnAddTrack();
  EXPECT_EQ(document.GetMidi()->GetPart(0)->GetTrackCount(), tracks + 1);
  EXPECT_EQ(oneTrack.track->GetName(), "new track");
  EXPECT_EQ(oneTrack.GetDlgItemAs<QListWidget>(2089)->count(), 3);
}

TEST_F(MidiEditorDialogsTest, TheMapperExcludesOtherOutputsAndTheNamesAreStored) {
  CVirtualClock clock;
  // The device system is shared by the whole program, so the test puts its own in place and clears
  // it at the end. The clock is declared first because the devices use it.
  SetMidiDeviceSystem(std::make_shared<CCaptureMidiDevices>(
      clock, std::vector<std::string>{"Port A", "Port B"}, std::vector<std::string>{"Keys"}));
  {
    // The inner block destroys the dialog and the port manager before the device system is taken
    // away.
    CMidiPortManager ports(&store_);
    CMidiDeviceDialog dialog(ports, store_);
    ASSERT_TRUE(dialog.Create());
    dialog.OnInitDialog();
    auto* outputs = dialog.GetDlgItemAs<QListWidget>(20978);
    const QList<QListWidgetItem*> found = outputs->findItems("Port B", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QListWidgetItem* portB = found.front();
    EXPECT_TRUE(outputs->item(0)->isSelected()) << "nothing stored: the mapper";
    portB->setSelected(true);
    EXPECT_FALSE(portB->isSelected()) << "the mapper stays alone";
    outputs->item(0)->setSelected(false);
    EXPECT_TRUE(outputs->item(0)->isSelected()) << "nothing selected: the mapper again";
    // With signals on, deselecting the mapper would leave nothing selected and bring it straight
    // back. Blocking them lets both changes happen as one step.
    outputs->blockSignals(true);
    outputs->item(0)->setSelected(false);
    portB->setSelected(true);
    outputs->blockSignals(false);
    Shoot(dialog, "midi_devices");
    dialog.OnOK();
    // The stored text is the device's name followed by a newline.
    EXPECT_EQ(store_.GetProfileString("Midi Devs", "OutDevNames", ""), "Port B\n");
    // The mask has one bit per list row, so Port B sets the bit of the row it was found in.
    EXPECT_EQ(dialog.GetOutputMask(), 1u << outputs->row(portB));
  }
  SetMidiDeviceSystem(nullptr);
}

TEST_F(MidiEditorDialogsTest, PasteRepetitionsRefuseZerosAndTheSpinKeepsOneToAHundred) {
  TMidiPasteChoice choice;
  choice.referenceTime = 240;
  choice.track = Track(2);
  // The dialog keeps working with this choice and writes its results back into it, so the choice
  // has to outlive the dialog.
  CMidiPasteDialog dialog(*document.GetMidi()->GetPart(0), choice);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.GetDlgItemText(20993), document.GetMidi()->GetPart(0)->FormatTime(240));
  // This box lists the master track too, so the index equals the track's place in the part.
  EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(20996)->currentIndex(), 2);
  auto* repetitions = dialog.GetDlgItemAs<QLineEdit>(21001);
  for (const char* refused : {"0", "00"}) {
    Type(repetitions, refused);
    EXPECT_EQ(repetitions->text(), "1") << refused;
  }
  Type(repetitions, "250");
  EXPECT_EQ(repetitions->text(), "250") << "a typed number stays";
  // The limit of 100 belongs to the step and not to typing: one step up from 250 lands on 100, and
  // one step down from 1 stays at 1.
  dialog.StepRepetitions(true);
  EXPECT_EQ(repetitions->text(), "100");
  Type(repetitions, "1");
  dialog.StepRepetitions(false);
  EXPECT_EQ(repetitions->text(), "1");
  Shoot(dialog, "paste_special");
  // Holds a zero digit but is not zero, so it is accepted.
  Type(repetitions, "10");
  dialog.OnOK();
  EXPECT_EQ(choice.repetitions, 10);
  // Nobody edited the time, so the start is the reference time given at the beginning.
  EXPECT_EQ(choice.startTime, 240);
  EXPECT_EQ(choice.mode, 1);
  EXPECT_EQ(choice.track, Track(2));
}

TEST_F(MidiEditorDialogsTest, TrackPropertiesRefuseWideTranspositionsAndSpareTheMasterTrack) {
  CMidiTrackDialog master(document, Track(0));
  ASSERT_TRUE(master.Create());
  master.OnInitDialog();
  // These four controls make no sense for the master track and are disabled, while 20487 stays
  // open.
  for (int id : {20935, 20485, 20488, 20486})
    EXPECT_FALSE(master.GetDlgItem(id)->isEnabled()) << id;
  EXPECT_TRUE(master.GetDlgItem(20487)->isEnabled());

  CMidiTrackDialog dialog(document, Track(1));
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  auto* transposition = dialog.GetDlgItemAs<QLineEdit>(20935);
  Type(transposition, "-12");
  // Too far up, too far down and not a number: each leaves the -12 that was accepted before.
  for (const char* refused : {"65", "-70", "1x"}) {
    Type(transposition, refused);
    EXPECT_EQ(transposition->text(), "-12") << refused;
  }
  Type(transposition, "2");
  Shoot(dialog, "track_properties");
  const int steps = document.GetUndoHistory().CountUndoSteps();
  dialog.OnOK();
  // OK moves the notes themselves: key 60 plus 2 gives 62, all within one undo step.
  EXPECT_EQ(FirstNote(Track(1))->GetKey(), 62);
  EXPECT_EQ(document.GetUndoHistory().CountUndoSteps(), steps + 1);
}

TEST_F(MidiEditorDialogsTest, BarSettingsGiveBackTheBarsValuesAndATypedTempoWidensTheBar) {
  CMidiSystem* bar = document.GetMidi()->GetPart(0)->GetFirstSystem();
  // Set before the dialog is built, since the dialog shows what the bar holds.
  ASSERT_TRUE(bar->SetTimeSignature(6, 8, 24, 8));
  CMidiSystemDialog dialog(*bar);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(20949)->currentText(), "6");
  // The denominators are powers of two by row, 1, 2, 4, 8, so 8 is at row 3.
  EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(20950)->currentIndex(), 3);
  EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(20951)->currentIndex(), 7) << "no key signature";
  Type(dialog.GetDlgItemAs<QLineEdit>(20959), "400");
  // A tempo above the scroll bar's range raises its maximum to 400; the minimum remains 20.
  dialog.TakeTempo();
  EXPECT_EQ(dialog.GetDlgItemAs<QScrollBar>(21013)->minimum(), 20);
  EXPECT_EQ(dialog.GetDlgItemAs<QScrollBar>(21013)->maximum(), 400);
  Shoot(dialog, "bar_settings");
  dialog.OnOK();
  // These values are read from the dialog after OK; the test does not look at the bar again.
  EXPECT_EQ(dialog.GetNumerator(), 6);
  EXPECT_EQ(dialog.GetDenominator(), 8);
  EXPECT_EQ(dialog.GetSharps(), 0);
  EXPECT_EQ(dialog.GetTempo(), 400);
}

TEST_F(MidiEditorDialogsTest, SelectionRangeFollowsTheTracksAndFullMarksWholeTracks) {
  CMidi& midi = *document.GetMidi();
  // Starts with nothing marked, so the marks checked at the end come from the dialog.
  midi.UnmarkAll(true);
  CMidiSelectionDialog dialog(midi);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  auto* tracks = dialog.GetDlgItemAs<QListWidget>(21010);
  ASSERT_EQ(tracks->count(), 3);
  // Choosing a track while the range is empty opens the range to the whole piece and checks
  // "Full".
  tracks->item(1)->setSelected(true);
  EXPECT_EQ(dialog.GetRange().from, 0);
  EXPECT_EQ(dialog.GetRange().to, midi.GetLength()) << "the whole piece";
  EXPECT_EQ(dialog.IsDlgButtonChecked(21011), 1);
  tracks->item(1)->setSelected(false);
  EXPECT_EQ(dialog.GetRange().to, dialog.GetRange().from) << "collapsed to its start";
  // The range had collapsed, so this choice opens it once more, and OK marks the notes of this
  // track alone.
  tracks->item(2)->setSelected(true);
  Shoot(dialog, "select");
  dialog.OnOK();
  EXPECT_TRUE(FirstNote(Track(2))->IsMarked());
  EXPECT_FALSE(FirstNote(Track(1))->IsMarked());
}

// The range side of the selection dialog: "Full" over no track chooses
// the window's track, an emptied range drops the tracks, a typed time is
// kept in the piece and pulls the other end along, the spins step a quarter;
// a voices list left without a voice falls back to every voice.
TEST_F(MidiEditorDialogsTest, SelectionTimesChooseTracksAndVoicesFallBackToAll) {
  CMidi& midi = *document.GetMidi();
  midi.UnmarkAll(true);
  CMidiSelectionDialog dialog(midi);
  // Has to be set before OnInitDialog; "Full" falls back on it when no track is chosen.
  dialog.preselectedTrack = Track(1);
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  auto* tracks = dialog.GetDlgItemAs<QListWidget>(21010);
  const auto chosen = [&] {
    std::vector<int> rows;
    for (int row = 0; row < tracks->count(); ++row)
      if (tracks->item(row)->isSelected()) rows.push_back(row);
    return rows;
  };
  const int32_t length = midi.GetLength();
  const int32_t quarter = midi.GetDivision();
  // Leaves room for the quarter steps below: from a start of 0 and from the end, one step stays
  // inside the piece.
  ASSERT_GT(length, 2 * quarter);

  dialog.GetDlgItemAs<QAbstractButton>(21011)->click();  // "Full" on
  EXPECT_EQ(chosen(), std::vector<int>{1}) << "the window's track";
  dialog.GetDlgItemAs<QAbstractButton>(21011)->click();  // "Full" off: an empty range
  EXPECT_TRUE(chosen().empty());

  // Leaving the "to" edit with a time beyond the piece.
  auto* to = dialog.GetDlgItemAs<QLineEdit>(21007);
  Type(to, QString::fromStdString(midi.FormatTime(length + 4 * quarter)));
  emit to->editingFinished();
  // The typed time lies four quarters past the end and is cut to the length. The range is no
  // longer empty, so the window's track comes back.
  EXPECT_EQ(dialog.GetRange().to, length);
  EXPECT_EQ(chosen(), std::vector<int>{1});
  // The "from" spin up past "to": "to" follows.
  auto* fromSpin = dialog.GetDlgItemAs<QScrollBar>(21008);
  // A scroll bar counts upwards as it moves down, so -1 is one step up: "from" goes from 0 to one
  // quarter. The dialog then puts the bar back to 0.
  fromSpin->setValue(-1);
  EXPECT_EQ(dialog.GetRange().from, quarter);
  EXPECT_EQ(fromSpin->value(), 0) << "ready for the next step";
  auto* from = dialog.GetDlgItemAs<QLineEdit>(21006);
  Type(from, QString::fromStdString(midi.FormatTime(length)));
  emit from->editingFinished();
  // "from" has reached "to", which leaves an empty range, and an empty range drops its tracks.
  EXPECT_EQ(std::pair(dialog.GetRange().from, dialog.GetRange().to), std::pair(length, length));
  EXPECT_TRUE(chosen().empty()) << "an empty range";
  // The "to" spin down below "from": "from" follows.
  dialog.GetDlgItemAs<QScrollBar>(21009)->setValue(1);
  // "to" steps back one quarter from the end and would lie before "from", so "from" is pulled to
  // the same time.
  EXPECT_EQ(std::pair(dialog.GetRange().from, dialog.GetRange().to),
            std::pair(length - quarter, length - quarter));

  auto* voicesAll = dialog.GetDlgItemAs<QAbstractButton>(21013);
  auto* voices = dialog.GetDlgItemAs<QListWidget>(21014);
  EXPECT_EQ(voices->item(0)->data(Qt::DecorationRole).value<QColor>(),
            ColorRefToQColor(GetMidiChannelColor(0)));
  // Switching off "all voices" brings out the list, with the first voice selected.
  voicesAll->click();
  ASSERT_FALSE(voices->isHidden());
  ASSERT_TRUE(voices->item(0)->isSelected());
  // Leaves the list without a voice, so the dialog checks its box again and hides the list.
  voices->item(0)->setSelected(false);
  EXPECT_EQ(dialog.IsDlgButtonChecked(21013), 1) << "no voice is every voice";
  EXPECT_TRUE(voices->isHidden());
  Shoot(dialog, "select_times");
}

TEST_F(MidiEditorDialogsTest, PlayAllShowsEveryBarAndTheNewViewPresetsItsType) {
  CMidiPlayRangeDialog range(1, 8, -1, 8);
  ASSERT_TRUE(range.Create());
  range.OnInitDialog();
  EXPECT_EQ(range.IsDlgButtonChecked(1057), 1);
  EXPECT_EQ(range.GetDlgItemText(1152), "1");
  EXPECT_EQ(range.GetDlgItemText(1153), "8");
  // With "play all" checked, the bar edits show the range but cannot be changed.
  EXPECT_FALSE(range.GetDlgItem(1152)->isEnabled());
  Shoot(range, "play_range");

  CMidiNewView view(document);
  view.type = 0;
  ASSERT_TRUE(view.Create());
  view.OnInitDialog();
  EXPECT_EQ(view.chosenTrack, Track(1)) << "the piano roll skips the master track";
  // Changing the type fills the list anew and chooses again. The new type lists the master, so
  // Track(0) comes first.
  view.GetDlgItemAs<QComboBox>(20889)->setCurrentIndex(1);
  EXPECT_EQ(view.chosenTrack, Track(0));
  Shoot(view, "new_view");
  view.OnOK();
  // OK hands back the type picked in the box, not the 0 it was opened with.
  EXPECT_EQ(view.type, 1);
}

// The rows of the new-view list by view type: the overview lists parts,
// every other type the tracks of every part, a master only in the first
// part and for the piano roll only in a format-0 file; a row is always
// chosen, and the karaoke view has nothing to choose.
TEST_F(MidiEditorDialogsTest, TheNewViewListsWhatTheTypeShows) {
  CMidi& midi = *document.GetMidi();
  CMidiPart* first = midi.GetPart(0);
  CMidiPart* second = midi.CreatePart(midi.GetPartCount());
  second->AppendSystem(true);
  // Carries the master flag in a part that is not the first, so none of the track listings below
  // may hold it.
  auto* secondMaster = new CMidiTrack(midi.NextObjectId(), second, true);
  second->AppendTrack(secondMaster);
  auto* secondTrack = new CMidiTrack(midi.NextObjectId(), second, false);
  second->AppendTrack(secondTrack);

  struct TCase {
    int32_t type;
    int32_t fileFormat;
    // The expected rows in order, compared by the pointer stored in each item.
    std::vector<CMidiTrack*> rows;
    bool enabled;
  };
  const TCase cases[] = {
      {0, 1, {Track(1), Track(2), secondTrack}, true},
      {0, 0, {Track(0), Track(1), Track(2), secondTrack}, true},
      {1, 1, {Track(0), Track(1), Track(2), secondTrack}, true},
      {2, 1, {first->GetTrack(0), second->GetTrack(0)}, true},
      {3, 1, {Track(0), Track(1), Track(2), secondTrack}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", format " << c.fileFormat);
    // The same document serves every case, so the format is set before the view reads it. Types 0
    // and 1 differ in whether a format 1 file shows its master.
    midi.SetFileFormat(c.fileFormat);
    CMidiNewView view(document);
    view.type = c.type;
    ASSERT_TRUE(view.Create());
    view.OnInitDialog();
    auto* list = view.GetDlgItemAs<QListWidget>(20890);
    std::vector<CMidiTrack*> rows;
    for (int row = 0; row < list->count(); ++row)
      rows.push_back(static_cast<CMidiTrack*>(list->item(row)->data(Qt::UserRole).value<void*>()));
    EXPECT_EQ(rows, c.rows);
    // Also guards the next line, which uses the current row as an index; without a row it is -1.
    ASSERT_GE(list->currentRow(), 0) << "a row is always chosen";
    EXPECT_EQ(view.chosenTrack, rows[static_cast<size_t>(list->currentRow())]);
    EXPECT_EQ(list->isEnabled(), c.enabled);
    if (c.type == 2) {
      // A row of the overview shows the name of the part, although its data is a track.
      EXPECT_EQ(list->item(1)->text().toStdString(), second->GetDisplayName(false));
      Shoot(view, "new_view_overview");
    }
  }
  // Gives the document back its format and its single part before the fixture ends.
  midi.SetFileFormat(1);
  midi.RemovePart(second, true);
}

}  // namespace
}  // namespace nv::test
