// The console's kit controls and the console itself: image variants, the
// pop-up list, the scroll bar's notifications, the port and transposition
// lists, the update codes and the tempo control of a score document.
#include "midi/ui/playback_console.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "app/midi_file_formats.h"
#include "midi/model/midi_test_document.h"
#include "midi/playback/midi_port_manager.h"
#include "midi/timer/capture_midi_devices.h"
#include "midi/timer/timer_clock.h"
#include "midi/ui/console_kit.h"
#include "midi/ui/console_track_rows.h"
#include "platform/profile_store.h"
#include "support/document_app.h"
#include "support/qt_app.h"
#include "support/score_fixture.h"
#include "support/smf_builder.h"
#include "support/test_support.h"

namespace nv::test {
namespace {

// Sends one mouse event straight to the widget and returns after it was handled, so expectations
// can follow at once. A move names no button of its own, as in Qt's own events, and carries the
// held ones in buttons; a release passes Qt::NoButton there because nothing is held any more.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

TEST(ConsoleKit, ButtonVariantsAndDisabledImages) {
  QtApp<QApplication>();
  CMCButton button;
  // The first image belongs to variant 0 and the third to variant 1, hence 653 here and 655 after
  // SetVariant(1).
  ASSERT_TRUE(button.SetImages(653, 652, 655, 652, 652, 652));
  EXPECT_EQ(button.GetShownImage(), 653u);
  button.SetVariant(1);
  EXPECT_EQ(button.GetShownImage(), 655u);
  button.SetVariant(3);
  EXPECT_EQ(button.GetVariant(), 1) << "variant 3 is ignored";
  button.SetVariant(-1);
  EXPECT_EQ(button.GetVariant(), 1);

  button.setEnabled(false);
  EXPECT_EQ(button.GetShownImage(), 0u) << "no disabled image at all: nothing drawn";
  // Only one disabled image is given, so variant 1 has none of its own.
  button.SetDisabledImages(658);
  EXPECT_EQ(button.GetShownImage(), 658u) << "disabled 0 stands in for variant 1";
  EXPECT_EQ(button.GetImageExtent(), QSize(34, 26));
  EXPECT_FALSE(button.SetImages(653, 0)) << "the first two are required";
}

TEST(ConsoleKit, NumberBoxTextFollowsItsFill) {
  QtApp<QApplication>();
  CChanBox box;
  // The two fills of this test differ by one step of red, 128 against 129, and lie on either side
  // of the point where the text turns from white to black.
  box.Create(-1, RGB(128, 64, 128), QRect(0, 0, 20, 15));
  EXPECT_EQ(box.GetText(), "");
  EXPECT_EQ(box.GetTextColor(), RGB(255, 255, 255));
  // Numbers count from 0 but show from 1, padded to two characters: 0 gives " 1", while the -1
  // passed to Create shows nothing.
  box.SetNumber(0);
  EXPECT_EQ(box.GetText(), " 1");
  box.SetColor(RGB(129, 64, 128));
  EXPECT_EQ(box.GetTextColor(), RGB(0, 0, 0));
}

TEST(ConsoleKit, PopupRowsBarAndEscapeKeepsTheSelection) {
  QtApp<QApplication>();
  QWidget parent;
  parent.resize(200, 200);
  CMCComboBox combo(&parent);
  combo.Create(QRect(10, 90, 60, 16));
  // Nine entries are the most that open without a bar; the tenth, added further down, brings it
  // in.
  for (int i = 0; i < 9; ++i) combo.AddString(std::to_string(i));
  combo.SelectIndex(4);
  parent.show();
  combo.OpenPopup();
  CMCPopUnrollWnd* popup = combo.GetPopup();
  EXPECT_FALSE(popup->GetBar()->isVisible());
  EXPECT_EQ(popup->height(), 9 * popup->GetItemHeight() + 2);
  popup->hide();

  combo.AddString("9");
  combo.OpenPopup();
  EXPECT_TRUE(popup->GetBar()->isVisible());
  // The bar widens the pop-up by 11 pixels beyond the combo's own 60 instead of taking them from
  // the rows.
  EXPECT_EQ(popup->width(), 60 + 11);
  EXPECT_EQ(popup->height(), 9 * popup->GetItemHeight() + 2) << "nine rows of ten";
  int notified = 0;
  // Counts from here on. Moving the current row and leaving with Escape must add nothing; the
  // later Choose must add exactly one.
  combo.SetNotify([&] { ++notified; });
  popup->GetList()->setCurrentRow(7);  // the pointer went over row 7
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(popup, &escape);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(combo.GetCurSel(), 4);
  EXPECT_EQ(notified, 0);

  combo.OpenPopup();
  // Choosing is what commits a row: the combo's index and text change and the owner hears of it
  // once.
  popup->Choose(8);
  EXPECT_EQ(combo.GetCurSel(), 8);
  EXPECT_EQ(combo.GetText(), "8");
  EXPECT_EQ(notified, 1);
}

TEST(ConsoleKit, ThumbDragTracksChangesAndReleasesOnce) {
  QtApp<QApplication>();
  QWidget parent;
  CMCScrollBar bar(&parent);
  bar.Create(false, QRect(0, 0, 106, 14), true);
  ASSERT_TRUE(bar.SetImages(761, 763, 3, 0, 103, 14, 762, 764));
  bar.SetRange(0, 9);
  bar.SetPos(0);
  std::vector<std::pair<int, int>> sent;
  bar.SetNotify([&](int code, int position) { sent.push_back({code, position}); });
  // The grab point is taken before any move, since the thumb's rectangle changes with the position
  // and the offsets below are all measured from here.
  const QPoint grab = bar.GetThumbRect().center();
  Mouse(&bar, QEvent::MouseButtonPress, grab, Qt::LeftButton);
  EXPECT_TRUE(bar.IsDragging());
  // Travel 90 pixels over 9 steps: 10 pixels a step.
  for (int dx : {2, 4, 11, 13, 13})
    Mouse(&bar, QEvent::MouseMove, grab + QPoint(dx, 0), Qt::LeftButton);
  Mouse(&bar, QEvent::MouseButtonRelease, grab + QPoint(13, 0), Qt::NoButton);
  // Offsets 2 and 4 stay at position 0, while 11 and 13 give 1. Five moves send only two tracking
  // codes: the first reports even the unchanged 0, later ones only a new position. The release
  // adds one closing code with the final position.
  EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{nv::kScrollThumbTrack, 0},
                                                    {nv::kScrollThumbTrack, 1},
                                                    {nv::kScrollThumbPosition, 1}}));
  EXPECT_EQ(bar.GetPos(), 1);

  // A press on the track beyond the thumb steps at once, toward the end.
  sent.clear();
  // With the bar at 1 the thumb starts 10 pixels into its travel, so x = 100 lies well beyond it.
  // The line code comes with 0 although the bar stands at 1, so the number means a position only
  // with the thumb codes here.
  Mouse(&bar, QEvent::MouseButtonPress, QPoint(100, 7), Qt::LeftButton);
  Mouse(&bar, QEvent::MouseButtonRelease, QPoint(100, 7), Qt::NoButton);
  EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{nv::kScrollLineDown, 0}}));

  // With both ends equal there is no step to divide the travel by; the thumb stands at half of the
  // 90 pixels, 45 past the start of the track at 3.
  bar.SetRange(5, 5);
  EXPECT_EQ(bar.GetThumbRect().left(), 3 + 45) << "an empty range: the middle";
}

// Fixture with two captured ports and a port manager whose settings live in the scratch directory.
// The base makes dir_ first, the members follow in their declared order, and the constructor's
// body comes last, so the manager is made when the test devices are already installed.
class ConsoleTest : public ScratchDirTest {
 protected:
  ConsoleTest() : ScratchDirTest("console") {
    QtApp<QApplication>();
    SetMidiDeviceSystem(devices);
    ports = std::make_unique<CMidiPortManager>(&store);
  }
  // This body runs before the members are destroyed, so the devices are taken out of the system
  // while the manager and the clock still exist.
  ~ConsoleTest() override { SetMidiDeviceSystem(nullptr); }

  // A part with tracks using instruments: "Band" plays three of them.
  void Populate(CMidiTestDocument& doc) {
    CMidiPart* part = doc.AddPart(8);
    CMidiTrack* band = doc.AddTrack(part, "Band");
    CMidiTrack* bass = doc.AddTrack(part, "Bass");
    CMidiTrack* drums = doc.AddTrack(part, "Drums");
    CMidiInstrument* piano = doc.Instrument(0);
    CMidiInstrument* strings = doc.Instrument(1);
    CMidiInstrument* organ = doc.Instrument(2);
    CMidiInstrument* fretless = doc.Instrument(3);
    CMidiInstrument* kit = doc.Instrument(9);
    kit->SetDrum(true);
    strings->SetProgram(48);
    organ->SetProgram(19);
    fretless->SetProgram(35);
    piano->SetVolume(100);
    strings->SetPan(30);
    // The console makes a row for each instrument a track plays. Three notes with three
    // instruments therefore give "Band" three rows, and with "Bass" and "Drums" the console has
    // five.
    doc.AddNote(band, 0, 100, 60, piano);
    doc.AddNote(band, 100, 100, 64, strings);
    doc.AddNote(band, 200, 100, 67, organ);
    doc.AddNote(bass, 0, 400, 36, fretless);
    doc.AddNote(drums, 0, 100, 38, kit);
  }

  // Declared before the devices because they take it when they are made; being destroyed in
  // reverse order, the clock also goes last.
  CVirtualClock clock;
  std::shared_ptr<CCaptureMidiDevices> devices = std::make_shared<CCaptureMidiDevices>(
      clock, std::vector<std::string>{"Port A", "Port B"}, std::vector<std::string>{});
  CProfileStore store{dir_ / "Notevander.conf"};
  // Left empty here and filled in the constructor's body, once the devices are installed.
  std::unique_ptr<CMidiPortManager> ports;
};

TEST_F(ConsoleTest, ListsRowsAndFollowsTheUpdateCodes) {
  CMidiTestDocument doc;
  Populate(doc);
  CMidiConsole console(&doc.midi());
  ASSERT_TRUE(console.CreateConsole());
  EXPECT_EQ(CMidiConsole::GetInstance(), &console);

  ASSERT_TRUE(console.GetTranspositionCombo());
  EXPECT_EQ(console.GetTranspositionCombo()->GetCount(), 49);
  EXPECT_EQ(console.GetTranspositionCombo()->GetText(), "0");
  ASSERT_TRUE(console.GetPortCombo());
  EXPECT_EQ(console.GetPortCombo()->GetCount(), 1) << "one port: no \"All devices\"";
  // The port is named "Port A", and the list shows just "A".
  EXPECT_EQ(console.GetPortCombo()->GetText(), "A");
  // isVisibleTo tells whether the bar would appear once the console does. The console is not shown
  // at this point, so isVisible would be false for every control.
  EXPECT_TRUE(console.GetTempoBar()->isVisibleTo(&console)) << "a MIDI document";

  CTrPlDlg* panel = console.GetPanel();
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->GetRows().size(), 5u);
  // The band number counts tracks, not rows: rows 0 to 2 are the three instruments of "Band", and
  // row 3 starts "Bass".
  EXPECT_EQ(panel->GetRows()[2]->GetBand(), 0);
  EXPECT_EQ(panel->GetRows()[3]->GetBand(), 1);

  // Code 7 leaves the console as it is, code 5 builds the rows anew.
  NotifyMidiConsole(&doc.midi(), 7);
  EXPECT_EQ(console.GetPanel(), panel);
  EXPECT_EQ(NotifyMidiConsole(nullptr, 5), 0) << "another model";
  // After this call panel points to the replaced panel and serves only for the comparison; rows
  // and controls have to be fetched again from the console.
  NotifyMidiConsole(&doc.midi(), 5);
  EXPECT_NE(console.GetPanel(), panel);

  // A volume change of the channel reaches the rows on code 15.
  CMidiInstrument* piano = console.GetPanel()->GetRows()[0]->GetInstrument();
  piano->SetVolume(64);
  NotifyMidiConsole(&doc.midi(), 15);
  auto* bar = dynamic_cast<CMCScrollBar*>(console.GetPanel()->GetRows()[0]->GetControl(kColVolume));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->GetPos(), 64);

  console.SetPortVolume(75);
  // The shown volume is a floating-point value, so it is rounded first and a tiny loss does not
  // fail the test; the bar holds whole numbers.
  EXPECT_DOUBLE_EQ(std::round(console.GetShownVolume()), 75);
  EXPECT_EQ(console.GetVolumeBar()->GetPos(), 75);

  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    console.show();
    console.grab().save(QString(folder) + "/playback_console.png");
  }
}

// More rows than the screen holds: the console stays in the work area, the
// rows scroll, and scrolling them sideways takes the column headings along.
TEST_F(ConsoleTest, ManyRowsStayOnTheScreenAndTheHeadingsScrollWithThem) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiInstrument* piano = doc.Instrument(0);
  for (int i = 0; i < 40; ++i)
    doc.AddNote(doc.AddTrack(part, "T" + std::to_string(i)), 0, 10, 60, piano);
  CMidiConsole console(&doc.midi());
  ASSERT_TRUE(console.CreateConsole());
  // The available geometry leaves out space the desktop keeps for itself, such as a task bar, so
  // the whole window has to fit into less than the screen.
  const QRect area = console.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(console.geometry())) << console.geometry().height();
  // The top of control 1133 is the least height, so shrinking the window cannot cut into what lies
  // above it.
  EXPECT_EQ(console.minimumHeight(), console.GetDlgItem(1133)->y()) << "the header stays whole";

  // A QScrollArea makes its content a child of its viewport, hence the two steps up from the
  // panel. If the nesting changes, the cast gives null and the assertion stops the test.
  auto* view = qobject_cast<QScrollArea*>(console.GetPanel()->parentWidget()->parentWidget());
  ASSERT_TRUE(view);
  // One click on an arrow moves by one whole row and a page by five, so rows stay aligned with the
  // top edge.
  EXPECT_EQ(view->verticalScrollBar()->singleStep(), console.GetPanel()->GetRowPitch());
  EXPECT_EQ(view->verticalScrollBar()->pageStep(), 5 * console.GetPanel()->GetRowPitch());
  QScrollBar* sideways = view->horizontalScrollBar();
  // Rows wider than the view, whatever room the font leaves them.
  sideways->setRange(0, 40);
  QWidget* heading = console.GetDlgItem(1129);
  const int x = heading->x();
  // The bar signals its new value within this call, so the headings have moved before the next
  // line. The offset counts against x, which was read before any sideways scrolling.
  sideways->setValue(10);
  EXPECT_EQ(heading->x(), x - 10);
  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    console.show();
    console.grab().save(QString(folder) + "/playback_console_scrolled.png");
  }
  // Going back must restore the exact starting place; otherwise headings and columns would drift
  // apart over repeated scrolling.
  sideways->setValue(0);
  EXPECT_EQ(heading->x(), x);
}

// A file of many tracks: the rows in sight get their controls, the others
// when they are scrolled into sight; each row's controls show its track.
TEST_F(ConsoleTest, RowsGetTheirControlsWhenTheyComeIntoSight) {
  CMidiTestDocument doc;
  CMidiPart* part = doc.AddPart(1);
  CMidiInstrument* piano = doc.Instrument(0);
  for (int i = 0; i < 400; ++i)
    doc.AddNote(doc.AddTrack(part, "T" + std::to_string(i)), 0, 10, 60, piano);
  CMidiConsole console(&doc.midi());
  ASSERT_TRUE(console.CreateConsole());
  // Used across the scrolling below, which works only as long as the panel is not rebuilt, as
  // update code 5 would do.
  const auto& rows = console.GetPanel()->GetRows();
  ASSERT_GE(rows.size(), 400u);
  // Counts afresh at each call, so the same lambda serves before and after the scrolling.
  auto made = [&] {
    return std::count_if(rows.begin(), rows.end(),
                         [](const auto& row) { return row->IsCreated(); });
  };
  EXPECT_TRUE(rows.front()->IsCreated());
  EXPECT_FALSE(rows.back()->IsCreated());
  const auto inSight = made();
  // Half of the rows is a loose bound on purpose: how many fit depends on the screen and the font,
  // but making all 400 would exceed it.
  EXPECT_LT(inSight, 200) << "rows with controls of " << rows.size();

  // Showing the window and handling its events lets the layout settle, so the scroll range is real
  // before its maximum is used.
  console.show();
  QApplication::processEvents();
  auto* view = qobject_cast<QScrollArea*>(console.GetPanel()->parentWidget()->parentWidget());
  ASSERT_TRUE(view);
  ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  ASSERT_TRUE(rows.back()->IsCreated());
  // Jumping to the end must not make controls for the rows passed over. Only the first and the
  // last screenful have them, with one row to spare: if 30 were in sight, fewer than 62 may exist
  // now.
  EXPECT_LT(made(), 2 * inSight + 2);
  auto* name = dynamic_cast<QLineEdit*>(rows.back()->GetControl(kColName));
  ASSERT_TRUE(name);
  EXPECT_EQ(name->text().toStdString(), "T399");
  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR"))
    console.grab().save(QString(folder) + "/playback_console_many_tracks.png");
}

// Fixture for a model attached to a document that holds a score; doc and score() come from the
// base.
class ConsoleScoreTest : public ScoreTest {
 protected:
  ConsoleScoreTest() {
    QtApp<QApplication>();
    midi.AttachDocument(&doc);
  }
  // The parts go while the base's document still exists, since the base is destroyed after this
  // class.
  ~ConsoleScoreTest() override { midi.RemoveAllParts(); }
  CMidi midi;
};

TEST_F(ConsoleScoreTest, AScoreDocumentShowsDefaultTempoInsteadOfTheBar) {
  // The score gets its part before the model and the console see it, so the console is built over
  // a filled score.
  AddPart(score(), 1, 2);
  midi.SetScore(&score());
  CMidiConsole console(&midi);
  ASSERT_TRUE(console.CreateConsole());
  EXPECT_FALSE(console.GetTempoBar()->isVisibleTo(&console));
  // Control 2109 is the counterpart of the tempo bar: just one of the two is visible, depending on
  // the kind of document.
  EXPECT_TRUE(console.GetDlgItem(2109)->isVisibleTo(&console));
}

// Closing the console over a document of a MIDI file offers the conversion
// to a score; over a score's document it only closes.
class ConsoleClosingTest : public DocumentAppTest {
 protected:
  ConsoleClosingTest() : DocumentAppTest("console_closing") {
    QtApp<QApplication>();
    RegisterMidiFileFormats();
  }
  // The registrations do not belong to the fixture, so they are cleared here and do not reach
  // tests that run later in the same process.
  ~ConsoleClosingTest() override {
    RegisterImport(ImportKind::kMidi, nullptr);
    RegisterExport(SaveType::kMidiFormat0, nullptr);
    RegisterExport(SaveType::kMidiFormat1, nullptr);
  }
  // Opens the console on the document's model and closes it: what the
  // document asked of the shell meanwhile.
  std::vector<std::string> CloseConsoleOver(CNotevander4Doc& document) {
    // Made with new and never deleted here: closing hands the console to Qt's deferred deletion,
    // which a local object would not survive.
    auto* console = new CMidiConsole(document.GetMidi());
    EXPECT_TRUE(console->CreateConsole());
    // Drops what opening asked of the shell, so the returned list holds only what closing caused.
    shell_.events.clear();
    console->Close();
    EXPECT_EQ(CMidiConsole::GetInstance(), nullptr) << "gone before the conversion runs";
    // No event loop runs in the test, so the deferred deletion is delivered by hand; otherwise the
    // console would outlive this helper.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shell_.events;
  }
};

TEST_F(ConsoleClosingTest, AMidiFilesDocumentIsOfferedTheConversion) {
  // A format 1 file with 120 ticks to the quarter: an empty first track, then a track with a
  // single note of 120 ticks, one quarter long.
  const auto bytes = Smf(
      1, 120,
      {SmfTrack().EndOfTrack(), SmfTrack().NoteOn(0, 0, 60, 90).NoteOff(120, 0, 60).EndOfTrack()});
  const std::string path = PathOf("short.mid");
  ASSERT_TRUE(nv::WriteFileAtomically(path, bytes.data(), bytes.size()));
  CNotevander4Doc midiFile;
  ASSERT_TRUE(midiFile.OnOpenDocument(path));
  // The whole list is compared, so a second offer or any other request to the shell would fail as
  // well.
  EXPECT_EQ(CloseConsoleOver(midiFile), std::vector<std::string>{"midi to score dialog"});

  CNotevander4Doc score;
  ASSERT_TRUE(score.OnOpenDocument(
      (std::filesystem::path(NV_TEST_DATA_DIR) / "scoreconv" / "ties_grace_lyrics.vaz").string()));
  EXPECT_TRUE(CloseConsoleOver(score).empty());
}

}  // namespace
}  // namespace nv::test
