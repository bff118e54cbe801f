// The track overview on a MIDI file: one row per track below the master,
// a header click that marks the whole track, and a note moved in time as
// one undo step (its velocity edge moves it too).
#include "midi/ui/midi_overview.h"

#include <gtest/gtest.h>

#include "history/undo_history.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/performance/ui/midi_grid_window_fixture.h"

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

}  // namespace
}  // namespace nv::test
