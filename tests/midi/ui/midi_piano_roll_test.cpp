// The piano roll on a MIDI file opened as a document, driven by synthetic
// mouse events offscreen: the track it picks and the keys it fits, the
// note under the pointer with its edge and tooltip, drags that move a
// note, stretch its end and draw a new one (each one undo step), and the
// header keyboard. A picture of the window goes beside the test binary for
// review.
#include "midi/ui/midi_piano_roll.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>

#include "app/ui/main_frame.h"
#include "app/ui/status_bar.h"
#include "history/undo_history.h"
#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_player.h"
#include "midi/model/midi_status.h"
#include "midi/model/midi_track.h"
#include "midi/ui/midi_event_dialog.h"
#include "midi/ui/midi_grid_window_fixture.h"
#include "midi/ui/midi_paste_dialog.h"
#include "midi/ui/midi_velocity_duration_dialog.h"
#include "midi/viewmodels/midi_grid_rows.h"
#include "platform/ui/main_wnd.h"
#include "support/modal_window.h"
#include "support/score_fixture.h"

namespace nv::test {
namespace {

using namespace nv::midi_grid;

class PianoRollTest : public MidiGridWindowTest {
 protected:
  PianoRollTest() : MidiGridWindowTest("piano_roll") {
    roll_ = std::make_unique<CMidiPianoRoll>(&document_);
    roll_->resize(900, 600);
    roll_->show();
    roll_->OnMidiInitialUpdate();
  }
  ~PianoRollTest() override { roll_.reset(); }

  CMidiNote* NoteAt(int32_t tick, int32_t key) const {
    CMidiMeasure* measure = roll_->GetTrack()->FindMeasureAt(tick, false);
    for (CMidiTrackEvent* event : measure->GetEvents())
      if (auto* note = dynamic_cast<CMidiNote*>(event);
          note && note->GetKey() == key && note->GetAbsoluteTime() == tick)
        return note;
    return nullptr;
  }
  // The client point of a logical point.
  QPoint At(int32_t tick, int32_t unit) const {
    const CPoint p = roll_->GetGeometry().TickPointToClient(tick, unit);
    return {p.x, p.y};
  }
  QPoint KeyMiddle(int32_t tick, int32_t key) const {
    return At(tick, KeyOfRow(key) * kKeyRowUnits + kKeyRowUnits / 2);
  }
  void Drag(Qt::MouseButton button, QPoint from, QPoint to) {
    DragMouse(roll_->viewport(), button, from, to);
  }

  std::unique_ptr<CMidiPianoRoll> roll_;
};

TEST_F(PianoRollTest, ShowsTheFirstTrackAfterTheMasterFittedToItsKeys) {
  ASSERT_NE(roll_->GetTrack(), nullptr);
  EXPECT_EQ(roll_->GetTrack()->GetName(), "Piano");
  // Keys 48 to 76: 30 rows fill the contents height.
  const int32_t height = roll_->viewport()->height() - roll_->GetGeometry().rulerHeight;
  EXPECT_NEAR(roll_->GetVerticalZoom(), static_cast<double>(height) / (30 * 256), 1e-9);
  // The highest key's row lies half a row below the top of the contents.
  const QPoint top = At(0, KeyOfRow(76) * kKeyRowUnits);
  EXPECT_NEAR(top.y(), roll_->GetGeometry().rulerHeight + 256 * roll_->GetVerticalZoom() / 2, 2);

  // The record combo offers the sixteen channels of a track without a staff.
  ASSERT_NE(roll_->GetRecordCombo(), nullptr);
  EXPECT_EQ(roll_->GetRecordCombo()->count(), 16);
  EXPECT_EQ(roll_->GetRecordCombo()->itemText(15).toStdString(), "16");
  roll_->GetRecordCombo()->setCurrentIndex(9);
  EXPECT_EQ(roll_->GetRecordVoice(), 9);

  SaveShot(*roll_, "piano_roll.png");
}

TEST_F(PianoRollTest, HoveringFindsTheNoteAndItsEdges) {
  CMidiNote* g4 = NoteAt(480, 67);  // velocity 127, 240 ticks
  ASSERT_NE(g4, nullptr);
  QWidget* port = roll_->viewport();
  MoveMouse(port, KeyMiddle(600, 67));
  ASSERT_NE(roll_->GetHoveredRect(), nullptr);
  EXPECT_EQ(roll_->GetHoveredRect()->GetEvent(), g4);
  EXPECT_EQ(roll_->GetDragMode(), kInside);
  EXPECT_EQ(roll_->GetToolTip(), g4->GetText());

  MoveMouse(port, KeyMiddle(480 + 240, 67) - QPoint(1, 0));
  EXPECT_EQ(roll_->GetDragMode(), kRightEdge);
  EXPECT_EQ(roll_->GetHoverCursor(), EGridCursor::kSizeWE);
  MoveMouse(port, KeyMiddle(480, 67) + QPoint(1, 0));
  EXPECT_EQ(roll_->GetDragMode(), kLeftEdge);
  MoveMouse(port, KeyMiddle(300, 40));
  EXPECT_EQ(roll_->GetHoveredRect(), nullptr);
}

TEST_F(PianoRollTest, DragsAreOneUndoStepEach) {
  CUndoHistory& history = document_.GetUndoHistory();
  const std::string original = MidiDumpOf(*document_.GetMidi());

  // Move G4 one beat later and two keys up.
  Drag(Qt::LeftButton, KeyMiddle(600, 67), KeyMiddle(720, 69));
  CMidiNote* moved = NoteAt(600, 69);
  ASSERT_NE(moved, nullptr) << MidiDumpOf(*document_.GetMidi());
  EXPECT_EQ(moved->GetTotalDuration(), 240);
  EXPECT_EQ(NoteAt(480, 67), nullptr);
  const std::string afterMove = MidiDumpOf(*document_.GetMidi());
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original) << "the move undone at once";
  ASSERT_TRUE(history.Redo());
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), afterMove);
  ASSERT_TRUE(history.Undo());

  // Stretch the end of C4 (0..120) to the second beat's end.
  Drag(Qt::LeftButton, KeyMiddle(120, 60) - QPoint(1, 0), KeyMiddle(240, 60));
  ASSERT_NE(NoteAt(0, 60), nullptr);
  EXPECT_EQ(NoteAt(0, 60)->GetTotalDuration(), 240);
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original);

  // Draw a new note on A3 from bar 3 over the bar line into bar 4.
  Drag(Qt::RightButton, KeyMiddle(960 + 360, 57), KeyMiddle(960 + 600, 57));
  CMidiNote* drawn = NoteAt(960 + 360, 57);
  ASSERT_NE(drawn, nullptr) << MidiDumpOf(*document_.GetMidi());
  EXPECT_EQ(drawn->GetVelocity(), nv::midi_drag::kNewNoteVelocity);
  EXPECT_EQ(drawn->GetTotalDuration(), 240);
  EXPECT_NE(drawn->GetTieNext(), nullptr) << "tied over the bar line";
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original);

  // A right drag that ends where it began inserts nothing.
  const bool couldUndo = history.CanUndo();
  Drag(Qt::RightButton, KeyMiddle(1000, 50), KeyMiddle(1000, 50));
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original);
  EXPECT_EQ(history.CanUndo(), couldUndo);
}

TEST_F(PianoRollTest, ProgramChangeWithoutAPositionGoesToTheStart) {
  CMidi& midi = *document_.GetMidi();
  struct Case {
    int32_t currentTime;
    int32_t tick;
    bool inserted;
  };
  const Case cases[] = {
      {-1, 0, false},       // no position: the file's program change at 0
      {720, 720, true},     // a new one in bar 2
      {720, 720, false},    // the one just made
      {1440, 1440, false},  // the file's second one
  };
  for (const Case& c : cases) {
    midi.SetCurrentTime(c.currentTime);
    const std::string before = MidiDumpOf(midi);
    CMidiTrackEvent* change = roll_->InsertProgramChangeAtCurrentTime();
    ASSERT_NE(change, nullptr) << c.currentTime;
    EXPECT_EQ(change->GetAbsoluteTick(), c.tick);
    EXPECT_EQ(MidiDumpOf(midi) != before, c.inserted) << c.currentTime;
  }
  // The program change drawn as a triangle in the ruler is hovered there.
  const CPoint tip = roll_->GetGeometry().TickPointToClient(720, 0);
  MoveMouse(roll_->viewport(), QPoint(tip.x, roll_->GetGeometry().rulerHeight / 2 + 2));
  size_t triangles = 0;
  for (const auto& cell : static_cast<CPianoRollCells&>(roll_->GetCells()).GetProgramChangeCells())
    triangles += cell->GetRects().size();
  ASSERT_EQ(triangles, 3u) << "the new one shown at once";
  ASSERT_NE(roll_->GetHoveredRect(), nullptr);
  EXPECT_EQ(roll_->GetHoveredRect()->GetEvent()->GetAbsoluteTick(), 720);
  // A double click on it opens its event dialog, not the bar's settings.
  const CMidiTrackEvent* edited = nullptr;
  WhenModal<CMidiEventDialog>([&](CMidiEventDialog& dialog) {
    edited = &dialog.GetEvent();
    dialog.OnCancel();
  });
  const QPoint onTriangle(tip.x, roll_->GetGeometry().rulerHeight / 2 + 2);
  SendMouse(roll_->viewport(), QEvent::MouseButtonDblClick, onTriangle, Qt::LeftButton,
            Qt::LeftButton);
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->GetAbsoluteTick(), 720);
}

// The Program Change command opens the event dialog of the program change
// at the position: a new one where the track has none, else the one there,
// which is not doubled.
TEST_F(PianoRollTest, ProgramChangeCommandOpensTheEventDialog) {
  constexpr uint32_t kProgramChange = 22464;
  CMidi& midi = *document_.GetMidi();
  struct Case {
    int32_t currentTime;
    int32_t tick;  // of the program change in the dialog
    bool inserted;
  };
  const Case cases[] = {
      {-1, 0, false},       // no position: the file's program change at 0
      {720, 720, true},     // none there yet: made, then set up
      {720, 720, false},    // the one just made, not a second one
      {1440, 1440, false},  // the file's second one
  };
  for (const Case& c : cases) {
    midi.SetCurrentTime(c.currentTime);
    const std::string before = MidiDumpOf(midi);
    const CMidiTrackEvent* edited = nullptr;
    WhenModal<CMidiEventDialog>([&](CMidiEventDialog& dialog) {
      edited = &dialog.GetEvent();
      dialog.OnCancel();
    });
    EXPECT_TRUE(roll_->OnCommand(kProgramChange));
    ASSERT_NE(edited, nullptr) << c.currentTime;
    EXPECT_EQ(edited->GetStatus(), nv::midi_status::kProgramChange);
    EXPECT_EQ(edited->GetAbsoluteTick(), c.tick);
    EXPECT_EQ(MidiDumpOf(midi) != before, c.inserted) << c.currentTime;
  }
}

// "Paste Special..." and "Velocity/Duration..." of the piano roll ask
// through their dialogs; cancelled, they change nothing.
TEST_F(PianoRollTest, PasteSpecialAndVelocityDurationOpenTheirDialogs) {
  constexpr uint32_t kSelectAll = 57642, kCopy = 57634, kPasteSpecial = 22457,
                     kVelocityDuration = 22465;
  CMidi& midi = *document_.GetMidi();
  ASSERT_TRUE(roll_->OnCommand(kSelectAll));
  ASSERT_TRUE(roll_->OnCommand(kCopy));
  const std::string before = MidiDumpOf(midi);
  bool pasteAsked = false;
  WhenModal<CMidiPasteDialog>([&](CMidiPasteDialog& dialog) {
    pasteAsked = true;
    static_cast<QDialog&>(dialog).reject();
  });
  bool enabled = false, checked = false;
  ASSERT_TRUE(roll_->OnUpdateCommand(kPasteSpecial, enabled, checked));
  ASSERT_TRUE(enabled) << "the copy is on the clipboard";
  roll_->OnCommand(kPasteSpecial);
  EXPECT_TRUE(pasteAsked);
  bool scaleAsked = false;
  WhenModal<CMidiVelocityDurationDialog>([&](CMidiVelocityDurationDialog& dialog) {
    scaleAsked = true;
    static_cast<QDialog&>(dialog).reject();
  });
  roll_->OnCommand(kVelocityDuration);
  EXPECT_TRUE(scaleAsked);
  EXPECT_EQ(MidiDumpOf(midi), before);
}

// Over the piano roll the paste dialog's start time keeps to the window's
// grid: its spin steps a grid step and a typed time is snapped on leaving.
TEST_F(PianoRollTest, ThePasteDialogStepsAndSnapsOnTheWindowsGrid) {
  CMidiPart& part = *roll_->GetTrack()->GetPart();
  const int32_t grid = roll_->GetSnapTicks();
  ASSERT_GT(grid, 1);
  TMidiPasteChoice choice;
  CMidiPasteDialog dialog(part, choice, roll_.get());
  ASSERT_TRUE(dialog.Create());
  dialog.OnInitDialog();
  dialog.GetDlgItemAs<QScrollBar>(21000)->setValue(-1);  // the upper arrow
  EXPECT_EQ(choice.startTime, grid);
  auto* time = dialog.GetDlgItemAs<QLineEdit>(20993);
  time->setText(QString::fromStdString(part.FormatTime(2 * grid + 1)));
  emit time->editingFinished();
  EXPECT_EQ(choice.startTime, 2 * grid);
  EXPECT_EQ(dialog.GetDlgItemText(20993), part.FormatTime(2 * grid));
}

// Record and the virtual drum kit arm the piano roll and disarm it again;
// a closed piano roll leaves no record target behind.
TEST_F(PianoRollTest, RecordAndDrumKitArmTheWindowUntilItCloses) {
  constexpr uint32_t kRecord = 22442, kDrumKit = 32883;
  const auto checked = [&](uint32_t command) {
    bool enabled = false, on = false;
    EXPECT_TRUE(roll_->OnUpdateCommand(command, enabled, on));
    return on;
  };
  struct TStep {
    uint32_t command;
    bool record, drumKit;  // checked afterwards
  };
  const TStep steps[] = {
      {kRecord, true, false}, {kRecord, false, false}, {kDrumKit, false, true},
      {kRecord, true, false}, {kDrumKit, false, true}, {kDrumKit, false, false},
  };
  for (const TStep& step : steps) {
    ASSERT_TRUE(roll_->OnCommand(step.command));
    EXPECT_EQ(checked(kRecord), step.record) << step.command;
    EXPECT_EQ(checked(kDrumKit), step.drumKit) << step.command;
    EXPECT_EQ(document_.GetArmedRecordingView() == roll_.get(), step.record || step.drumKit);
  }
  roll_->OnCommand(kRecord);
  ASSERT_EQ(document_.GetArmedRecordingView(), roll_.get());
  roll_.reset();
  EXPECT_EQ(document_.GetArmedRecordingView(), nullptr);
  EXPECT_FALSE(document_.HasMidiRecordTarget());
}

// A player that keeps what the shuttle asks of it.
class CShuttleSpyPlayer : public IMidiPlayer {
 public:
  bool IsPlaying() const override { return playing; }
  bool IsRecording() const override { return false; }
  bool HasLeftStart() const override { return position > 0; }
  bool IsLinear() const override { return linear; }
  void Play(bool asLinear) override {
    playing = true;
    linear = asLinear;
    calls.push_back(asLinear ? "play linear" : "play");
  }
  void Record(int32_t) override {}
  void Pause() override { playing = false; }
  void Reset() override {
    position = 0;
    calls.push_back("reset");
  }
  void OnTrackInserted(CMidiTrack*) override {}
  void OnTrackRemoved(CMidiTrack*) override {}
  int32_t GetPosition() const override { return position; }
  void SetPosition(int32_t midiTime) override {
    position = midiTime;
    calls.push_back("position " + std::to_string(midiTime));
  }
  void GoToTime(int32_t time) override {
    position = time;
    calls.push_back("go to " + std::to_string(time));
  }
  bool playing = false;
  bool linear = false;
  int32_t position = 0;
  std::vector<std::string> calls;
};

// With the shuttle on, a left drag over the bars plays linearly from the
// pointer and follows it; the release stops and stays where it got to. No
// note is moved meanwhile. The pointer's time shows in the position pane.
TEST_F(PianoRollTest, TheShuttlePlaysAlongTheDragAndThePaneShowsThePointersTime) {
  SetMidiPlayerFactory([](CMidi&) { return std::make_unique<CShuttleSpyPlayer>(); });
  CMainFrame frame;
  AfxSetMainWnd(&frame);
  CMidi& midi = *document_.GetMidi();
  auto* player = static_cast<CShuttleSpyPlayer*>(midi.GetPlayer(false));
  ASSERT_NE(player, nullptr);
  const auto checked = [&] {
    bool enabled = false, on = false;
    EXPECT_TRUE(roll_->OnUpdateCommand(CMidiViewBase::kShuttleCommand, enabled, on));
    return on;
  };
  ASSERT_TRUE(roll_->OnCommand(CMidiViewBase::kShuttleCommand));
  EXPECT_TRUE(checked());

  const std::string before = MidiDumpOf(midi);
  const int32_t undoSteps = document_.GetUndoHistory().CountUndoSteps();
  // From inside G4 (a note drag without the shuttle) to bar 3.
  Drag(Qt::LeftButton, KeyMiddle(600, 67), KeyMiddle(1200, 67));
  const auto tickAt = [&](QPoint p) {
    return roll_->GetGeometry().ClientPointToTicks({p.x(), p.y()}).x;
  };
  const int32_t from = tickAt(KeyMiddle(600, 67)), to = tickAt(KeyMiddle(1200, 67));
  const int32_t middle = tickAt((KeyMiddle(600, 67) + KeyMiddle(1200, 67)) / 2);
  EXPECT_EQ(player->calls, (std::vector<std::string>{
                               "reset", "play linear", "position " + std::to_string(from),
                               "go to " + std::to_string(middle), "go to " + std::to_string(to),
                               "reset", "position " + std::to_string(to)}));
  EXPECT_FALSE(player->playing);
  EXPECT_EQ(MidiDumpOf(midi), before);
  EXPECT_EQ(document_.GetUndoHistory().CountUndoSteps(), undoSteps);
  EXPECT_EQ(frame.GetStatusBar()->GetPaneText(CNVStatusBar::kPanePosition).toStdString(),
            roll_->GetPart()->FormatTime(to));
  // Over the header the time is that of the start, never negative.
  MoveMouse(roll_->viewport(), QPoint(5, KeyMiddle(0, 60).y()));
  EXPECT_EQ(frame.GetStatusBar()->GetPaneText(CNVStatusBar::kPanePosition).toStdString(),
            roll_->GetPart()->FormatTime(0));

  ASSERT_TRUE(roll_->OnCommand(CMidiViewBase::kShuttleCommand));
  EXPECT_FALSE(checked());
  EXPECT_EQ(roll_->GetPlayPosition(), -1);
  AfxSetMainWnd(nullptr);
  midi.ReleasePlayer();
  SetMidiPlayerFactory({});
}

TEST_F(PianoRollTest, TheHeaderKeyboardTellsKeysApart) {
  const int32_t header = roll_->GetGeometry().headerWidth;
  // C#4 (61) is black: in the right quarter its row belongs to C4 and D4.
  const QPoint middle = KeyMiddle(0, 61);
  EXPECT_EQ(roll_->KeyAtHeaderPoint({10, middle.y()}), 61);
  EXPECT_EQ(roll_->KeyAtHeaderPoint({header - 5, middle.y() + 2}), 60);
  EXPECT_EQ(roll_->KeyAtHeaderPoint({header - 5, middle.y() - 2}), 62);
  EXPECT_EQ(roll_->KeyAtHeaderPoint({header + 5, middle.y()}), -1);
}

// A score document: the drags go back into the score, one step each, and
// the notes shown are those the new notation makes.
TEST_F(PianoRollTest, DragsOnAScoreDocumentRewriteTheScoreInOneStepEach) {
  CNotevander4Doc score;
  ASSERT_TRUE(
      score.OnOpenDocument(std::string(NV_TEST_DATA_DIR) + "/scoreconv/ties_grace_lyrics.vaz"));
  auto roll = std::make_unique<CMidiPianoRoll>(&score);
  roll->resize(900, 600);
  roll->show();
  roll->OnMidiInitialUpdate();
  ASSERT_NE(roll->GetTrack(), nullptr);
  ASSERT_NE(roll->GetTrack()->GetStaff(), nullptr);
  EXPECT_EQ(roll->GetRecordCombo()->count(), 4) << "the staff's voices";
  const auto at = [&](int32_t tick, int32_t key) {
    const CPoint p = roll->GetGeometry().TickPointToClient(
        tick, KeyOfRow(key) * kKeyRowUnits + kKeyRowUnits / 2);
    return QPoint(p.x, p.y);
  };
  const auto noteAt = [&](int32_t tick, int32_t key) -> CMidiNote* {
    CMidiMeasure* measure = roll->GetTrack()->FindMeasureAt(tick, false);
    for (CMidiTrackEvent* event : measure->GetEvents())
      if (auto* note = dynamic_cast<CMidiNote*>(event);
          note && note->GetKey() == key && note->GetAbsoluteTick() == tick)
        return note;
    return nullptr;
  };
  CUndoHistory& history = score.GetUndoHistory();
  const std::vector<uint8_t> original = SaveBytes(*score.GetScore());
  const int steps = history.CountUndoSteps();

  struct TCase {
    const char* what;
    const char* golden;
    Qt::MouseButton button;
    QPoint from, to;
    int32_t tick, key, duration;  // the note afterwards
  };
  const TCase cases[] = {
      {"D one beat later", "roll_score_move", Qt::LeftButton, at(180, 62), at(420, 62), 360, 62,
       120},
      {"C's end a beat later", "roll_score_end", Qt::LeftButton, at(120, 60) - QPoint(1, 0),
       at(240, 60), 0, 60, 240},
      {"D a step up", "roll_score_pitch", Qt::LeftButton, at(180, 62), at(180, 64), 120, 64, 120},
      {"a new E drawn in bar 3", "roll_score_drawn", Qt::RightButton, at(960 + 240, 64),
       at(960 + 360, 64), 960 + 240, 64, 120},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    DragMouse(roll->viewport(), c.button, c.from, c.to);
    EXPECT_EQ(history.CountUndoSteps(), steps + 1);
    CMidiNote* note = noteAt(c.tick, c.key);
    ASSERT_NE(note, nullptr) << MidiDumpOf(*score.GetMidi());
    EXPECT_EQ(note->GetTotalDuration(true), c.duration);
    EXPECT_NE(note->GetScorePartner(), nullptr) << "made again from the score";
    ExpectGoldenScore(score, c.golden);
    EXPECT_EQ(MidiDumpWithoutIds(*score.GetMidi()), FreshMidiDumpOf(score, PathOf("fresh.vaz")));
    SaveShot(*roll, "piano_roll_score_edit.png");
    ASSERT_TRUE(history.Undo());
    // As the document's notice of the undo does.
    roll->RebuildAll();
    EXPECT_EQ(SaveBytes(*score.GetScore()), original);
  }
  roll.reset();
}

}  // namespace
}  // namespace nv::test
