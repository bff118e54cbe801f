// The track overview on a MIDI file: one row per track below the master,
// a header click that marks the whole track, and a note moved in time as
// one undo step (its velocity edge moves it too).
#include "midi/ui/midi_overview.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <regex>
#include <sstream>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/model/midi.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_system.h"
#include "midi/model/midi_track.h"
#include "midi/ui/midi_event_dialog.h"
#include "midi/ui/midi_file_dialog.h"
#include "midi/ui/midi_grid_window_fixture.h"
#include "midi/ui/midi_system_dialog.h"
#include "midi/ui/midi_track_dialog.h"
#include "midi/viewmodels/midi_hit_rects.h"
#include "platform/draw/dc.h"
#include "support/modal_window.h"

namespace nv::test {
namespace {

using namespace nv::midi_grid;

class OverviewTest : public MidiGridWindowTest {
 protected:
  OverviewTest() : MidiGridWindowTest("overview") {
    view_ = std::make_unique<CMidiOverView>(&document_);
    view_->resize(900, 300);
    view_->show();
    view_->OnMidiInitialUpdate();
  }
  ~OverviewTest() override { view_.reset(); }
  QPoint At(int32_t tick, int32_t unit) const {
    const CPoint p = view_->GetGeometry().TickPointToClient(tick, unit);
    return {p.x, p.y};
  }
  std::unique_ptr<CMidiOverView> view_;
};

TEST_F(OverviewTest, RowsHeadersAndAMovedNote) {
  SaveShot(*view_, "overview.png");
  CMidiPart* part = view_->GetPart();
  ASSERT_NE(part, nullptr);
  CMidiTrack* piano = part->GetTrack(1);
  EXPECT_EQ(view_->GetCells().GetTotalHeight(), 256) << "the master track hidden";

  // A click on the row's header marks the whole track.
  const QPoint header{10, At(0, 128).y()};
  MoveMouse(view_->viewport(), header);
  SendMouse(view_->viewport(), QEvent::MouseButtonPress, header, Qt::LeftButton, Qt::LeftButton);
  SendMouse(view_->viewport(), QEvent::MouseButtonRelease, header, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(piano->GetMeasure(0)->GetEvents().front()->IsMarked());

  // The first note (C4, 0..120) one beat later, grabbed at its middle.
  CMidiNote* first = nullptr;
  for (CMidiTrackEvent* event : piano->GetMeasure(0)->GetEvents())
    if (auto* note = dynamic_cast<CMidiNote*>(event); note && note->GetAbsoluteTime() == 0)
      first = note;
  ASSERT_NE(first, nullptr);
  CMidiRect* rect = view_->GetCells().GetRegistry().Find(first);
  ASSERT_NE(rect, nullptr);
  const CRect bounds = rect->GetViewRect();
  const QPoint grab = At(60, (bounds.top + bounds.bottom) / 2);
  // Marks are no part of the undo history: the drag clears them.
  document_.GetMidi()->UnmarkAll(true);
  const std::string original = MidiDumpOf(*document_.GetMidi());
  DragMouse(view_->viewport(), Qt::LeftButton, grab, grab + At(120, 0) - At(0, 0));
  EXPECT_EQ(first->GetAbsoluteTime(), 120) << MidiDumpOf(*document_.GetMidi());
  EXPECT_EQ(first->GetTotalDuration(), 120);
  ASSERT_TRUE(document_.GetUndoHistory().Undo());
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original);
}

// A measure that repeats the one before shows the repeat sign, centred in
// its cell, instead of its events.
TEST(MidiMeasureCell, ARepeatedMeasureDrawsTheRepeatSignInsteadOfItsEvents) {
  QtApp<QApplication>();
  CMidiRectRegistry registry;
  CMidiMeasure measure(1);
  CMidiMeasureRect cell(&measure, {0, 0, 480, 256}, &registry);
  cell.Add(std::make_unique<CMidiRect>(nullptr, CRect{20, 20, 120, 40}));
  const auto draw = [&] {
    QImage image(480, 256, QImage::Format_RGB32);
    image.fill(Qt::white);
    CDC dc(&image);
    cell.Draw(dc, 1.0, 1.0);
    return image;
  };
  // The ink's bounds, and whether the note's red shows.
  const auto inspect = [](const QImage& image, QRect& ink) {
    bool red = false;
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        red = red || (c.red() > 200 && c.green() < 80 && c.blue() < 80);
        if (qGray(c.rgb()) < 100)
          left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
          bottom = std::max(bottom, y);
      }
    ink = right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    return red;
  };
  QRect ink;
  EXPECT_TRUE(inspect(draw(), ink));
  measure.SetRepeatLastFlag(true);
  const QImage repeated = draw();
  if (const char* shots = std::getenv("NV_DIALOG_SHOTS"))
    repeated.save(QString(shots) + "/midi_repeat_sign.png");
  EXPECT_FALSE(inspect(repeated, ink));
  ASSERT_FALSE(ink.isEmpty()) << "the sign is drawn";
  // On the middle of the cell, a sixteenth of its height the music font's
  // staff.
  EXPECT_NEAR(ink.center().x(), 240, 3);
  EXPECT_NEAR(ink.center().y(), 128, 16);
  EXPECT_LT(ink.height(), 128);
}

// The commands on the rows: Show Track 0, Delete Track only with exactly
// one marked track, the clipboard, and the snap menu on the marked notes;
// each edit one undo step.
TEST_F(OverviewTest, CommandsOnTheMarkedTracks) {
  CMidiPart* part = view_->GetPart();
  ASSERT_NE(part, nullptr);
  CMidi& midi = *document_.GetMidi();
  CUndoHistory& history = document_.GetUndoHistory();
  const auto state = [&](uint32_t command) {
    bool enabled = false, checked = false;
    EXPECT_TRUE(view_->OnUpdateCommand(command, enabled, checked)) << command;
    return std::pair{enabled, checked};
  };
  constexpr uint32_t kShowTrack0 = 32940, kDeleteTrack = 22460, kCopy = 57634, kPaste = 57637,
                     kSelectAll = 57642;

  EXPECT_EQ(state(kShowTrack0), std::pair(true, false)) << "a file of format 1";
  EXPECT_TRUE(view_->OnCommand(kShowTrack0));
  EXPECT_EQ(state(kShowTrack0), std::pair(true, true));
  EXPECT_EQ(view_->GetCells().GetTotalHeight(), 2 * 256) << "the master track's row too";
  view_->OnCommand(kShowTrack0);

  EXPECT_FALSE(state(kDeleteTrack).first) << "no track marked";
  view_->OnCommand(kSelectAll);
  EXPECT_TRUE(state(kCopy).first);
  EXPECT_TRUE(state(kDeleteTrack).first) << "the master track's row hidden";
  view_->OnCommand(kShowTrack0);
  EXPECT_FALSE(state(kDeleteTrack).first) << "two tracks marked";
  view_->OnCommand(kShowTrack0);
  midi.UnmarkAll(true);
  part->GetTrack(1)->MarkAll(true);
  EXPECT_TRUE(state(kDeleteTrack).first);

  // Copy the track and paste it at bar 5: one step, undone to the start.
  ASSERT_TRUE(view_->OnCommand(kCopy));
  EXPECT_TRUE(state(kPaste).first);
  midi.SetCurrentTime(4 * 480);
  const std::string original = MidiDumpOf(midi);
  const int steps = history.CountUndoSteps();
  view_->OnCommand(kPaste);
  EXPECT_EQ(history.CountUndoSteps(), steps + 1);
  EXPECT_GE(part->GetTrack(1)->GetMeasureCount(), 9) << MidiDumpOf(midi);
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(MidiDumpOf(midi), original);

  // The marked track deleted.
  midi.UnmarkAll(true);
  part->GetTrack(1)->MarkAll(true);
  view_->OnCommand(kDeleteTrack);
  EXPECT_EQ(part->GetTrackCount(), 1);
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(part->GetTrackCount(), 2);
  // Every event comes back; marks are no part of the history, and events
  // of one tick may come back in another order.
  const auto lines = [](std::string text) {
    text = std::regex_replace(text, std::regex(" marked( saved)?"), "");
    std::vector<std::string> sorted;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) sorted.push_back(line);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  };
  EXPECT_EQ(lines(MidiDumpOf(midi)), lines(original));
}

// The snap menu puts the marked notes of the part on its grid, one step.
TEST_F(OverviewTest, SnappingPutsTheMarkedNotesOnTheGrid) {
  CMidiTrack* piano = view_->GetPart()->GetTrack(1);
  CMidiNote* first = nullptr;
  for (CMidiTrackEvent* event : piano->GetMeasure(0)->GetEvents())
    if (auto* note = dynamic_cast<CMidiNote*>(event); note && note->GetAbsoluteTime() == 0)
      first = note;
  ASSERT_NE(first, nullptr);
  COperationManager& manager = *document_.GetOperationManager();
  manager.Begin(0);
  ASSERT_TRUE(first->ChangeTimeAndDuration(manager, 130, 100));
  manager.End();
  document_.GetMidi()->UnmarkAll(true);
  first->Mark();
  document_.GetMidi()->SetSnap(nv::midi_snap::kQuarter);
  const std::string offGrid = MidiDumpOf(*document_.GetMidi());
  CUndoHistory& history = document_.GetUndoHistory();
  const int steps = history.CountUndoSteps();
  view_->OnCommand(nv::midi_snap::kQuarter);
  EXPECT_EQ(first->GetAbsoluteTime(), 120);
  EXPECT_EQ(first->GetTotalDuration(), 120);
  EXPECT_EQ(history.CountUndoSteps(), steps + 1);
  ASSERT_TRUE(history.Undo());
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), offGrid);
  // Nothing marked: the grid is chosen, nothing moves.
  document_.GetMidi()->UnmarkAll(true);
  view_->OnCommand(nv::midi_snap::kEighth);
  EXPECT_EQ(history.CountUndoSteps(), steps);
  EXPECT_EQ(document_.GetMidi()->GetSnapCommand(), nv::midi_snap::kEighth);
}

// A right click on a row header shows that track's properties; a name
// given there renames the track as one undo step.
TEST_F(OverviewTest, ARightClickOnARowHeaderShowsTheTracksProperties) {
  CMidiTrack* piano = view_->GetPart()->GetTrack(1);
  ASSERT_NE(piano, nullptr);
  const int steps = document_.GetUndoHistory().CountUndoSteps();
  CMidiTrack* shown = nullptr;
  WhenModal<CMidiTrackDialog>([&](CMidiTrackDialog& dialog) {
    shown = dialog.GetTrack();
    dialog.SetDlgItemText(20928, "Melody");
    SaveShot(dialog, "track_properties_from_overview.png");
    dialog.OnOK();
  });
  const QPoint header{10, At(0, 128).y()};
  SendMouse(view_->viewport(), QEvent::MouseButtonPress, header, Qt::RightButton, Qt::RightButton);
  SendMouse(view_->viewport(), QEvent::MouseButtonRelease, header, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(shown, piano);
  EXPECT_EQ(piano->GetName(), "Melody");
  EXPECT_EQ(document_.GetUndoHistory().CountUndoSteps(), steps + 1);
}

// A double click in the ruler opens the settings of the bar under it;
// after OK its time signature, the key of every track and the tempo in
// effect change as one undo step.
TEST_F(OverviewTest, ADoubleClickInTheRulerSetsTheBarsTempoTimeAndKey) {
  CMidi& midi = *document_.GetMidi();
  CMidiSystem* bar = view_->GetPart()->GetSystem(1);
  ASSERT_NE(bar, nullptr);
  const int steps = document_.GetUndoHistory().CountUndoSteps();
  bool opened = false;
  WhenModal<CMidiSystemDialog>([&](CMidiSystemDialog& dialog) {
    opened = true;
    dialog.GetDlgItemAs<QComboBox>(20949)->setCurrentIndex(2);  // 3
    dialog.GetDlgItemAs<QComboBox>(20950)->setCurrentIndex(3);  // 8
    dialog.GetDlgItemAs<QComboBox>(20951)->setCurrentIndex(9);  // 2 sharps
    dialog.GetDlgItemAs<QRadioButton>(20953)->setChecked(true);
    dialog.GetDlgItemAs<QLineEdit>(20959)->setText("90");
    SaveShot(dialog, "bar_settings_from_ruler.png");
    dialog.OnOK();
  });
  const QPoint ruler{At(bar->GetStart() + 60, 0).x(), view_->GetGeometry().rulerHeight / 2};
  SendMouse(view_->viewport(), QEvent::MouseButtonDblClick, ruler, Qt::LeftButton, Qt::LeftButton);
  ASSERT_TRUE(opened);
  EXPECT_EQ(bar->GetNumerator(), 3);
  EXPECT_EQ(bar->GetDenominator(), 8);
  for (int32_t slot = 0; slot < bar->GetSlotCount(); ++slot) {
    const CMidiMetaKeySignature* key = bar->GetKeySignatureEvent(slot);
    ASSERT_NE(key, nullptr) << "track " << slot;
    EXPECT_EQ(key->GetSharpsFlats(), 2);
    EXPECT_NE(key->GetTonality(), 0);
  }
  const auto* tempo = dynamic_cast<const CMidiTempo*>(midi.FindTempoEvent(bar->GetStart()));
  ASSERT_NE(tempo, nullptr);
  EXPECT_EQ(tempo->GetBpm(), 90);
  EXPECT_EQ(document_.GetUndoHistory().CountUndoSteps(), steps + 1);
  ASSERT_TRUE(document_.GetUndoHistory().Undo());
  EXPECT_EQ(bar->GetNumerator(), 4);
  EXPECT_EQ(bar->GetDenominator(), 4);
  EXPECT_EQ(bar->GetKeySignatureEvent(1), nullptr);
  tempo = dynamic_cast<const CMidiTempo*>(midi.FindTempoEvent(bar->GetStart()));
  ASSERT_NE(tempo, nullptr);
  EXPECT_EQ(tempo->GetBpm(), 120);

  // Past the last bar the ruler holds no bar: nothing opens.
  const CMidiSystem* last = view_->GetPart()->GetSystem(view_->GetPart()->GetSystemCount() - 1);
  const QPoint beyond{At(last->GetEndTick() + 240, 0).x(), view_->GetGeometry().rulerHeight / 2};
  EXPECT_EQ(view_->FindSystemAtX(beyond.x()), nullptr);
}

// A double click in the corner box opens the file settings, one on a note
// the note's event dialog; in the values as played (value mode 0) notes are
// not edited there. Cancelled, nothing changes.
TEST_F(OverviewTest, ADoubleClickOpensTheFileSettingsOrTheEventUnderIt) {
  CMidiTrack* piano = view_->GetPart()->GetTrack(1);
  CMidiNote* first = nullptr;
  for (CMidiTrackEvent* event : piano->GetMeasure(0)->GetEvents())
    if (auto* note = dynamic_cast<CMidiNote*>(event); note && note->GetAbsoluteTime() == 0)
      first = note;
  ASSERT_NE(first, nullptr);
  const CRect bounds = view_->GetCells().GetRegistry().Find(first)->GetViewRect();
  const QPoint onNote = At(60, (bounds.top + bounds.bottom) / 2);
  const QPoint corner{view_->GetGeometry().headerWidth / 2, view_->GetGeometry().rulerHeight / 2};
  enum class Opens { kFileSettings, kEventDialog, kNothing };
  struct Case {
    const char* name;
    QPoint at;
    int32_t valueMode;
    Opens opens;
  };
  const Case cases[] = {
      {"corner box", corner, 1, Opens::kFileSettings},
      {"note", onNote, 1, Opens::kEventDialog},
      {"note, values as played", onNote, 0, Opens::kNothing},
  };
  const std::string original = MidiDumpOf(*document_.GetMidi());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->SetValueMode(c.valueMode);
    const CMidiTrackEvent* edited = nullptr;
    bool fileSettings = false;
    if (c.opens == Opens::kFileSettings)
      WhenModal<CMidiFileDialog>([&](CMidiFileDialog& dialog) {
        fileSettings = true;
        static_cast<QDialog&>(dialog).reject();
      });
    if (c.opens == Opens::kEventDialog)
      WhenModal<CMidiEventDialog>([&](CMidiEventDialog& dialog) {
        edited = &dialog.GetEvent();
        dialog.OnCancel();
      });
    MoveMouse(view_->viewport(), c.at);
    SendMouse(view_->viewport(), QEvent::MouseButtonDblClick, c.at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(fileSettings, c.opens == Opens::kFileSettings);
    EXPECT_EQ(edited, c.opens == Opens::kEventDialog ? first : nullptr);
    EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original);
  }
  view_->SetValueMode(1);
}

}  // namespace
}  // namespace nv::test
