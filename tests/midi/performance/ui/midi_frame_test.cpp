// The piano roll's frame on a MIDI file: the lane split off under the
// piano roll on the same track, zoom and scroll passed across once either
// way, a second split refused, the row ratio kept on resize, the tempo and
// velocity lanes from the file, and a velocity ramp drawn in the lane as
// one undo step. Pictures of the frame go beside the test binary.
#include "midi/ui/midi_frame.h"

#include <gtest/gtest.h>


#include "history/undo_history.h"
#include "midi/model/midi.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/performance/midi_grid_rows.h"
#include "midi/performance/ui/midi_grid_window_fixture.h"
#include "midi/ui/midi_controllers_view.h"
#include "midi/ui/midi_piano_roll.h"

namespace nv::test {
namespace {

using namespace nv::midi_grid;

class MidiFrameTest : public MidiGridWindowTest {
 protected:
  MidiFrameTest() : MidiGridWindowTest("midi_frame") {
    frame_ = std::make_unique<CMidiFrame>(document_);
    frame_->resize(1000, 700);
    frame_->show();
    frame_->InitialUpdate(nullptr, nullptr);
    QApplication::processEvents();  // the split made again at the final size
    lane_ = dynamic_cast<CMidiControllersView*>(frame_->GetOtherPane(*frame_->GetPianoRoll()));
  }
  ~MidiFrameTest() override { frame_.reset(); }
  void Shoot(const char* name) { SaveShot(*frame_, name); }

  std::unique_ptr<CMidiFrame> frame_;
  CMidiControllersView* lane_ = nullptr;
};

TEST_F(MidiFrameTest, TheLaneFollowsThePianoRoll) {
  CMidiPianoRoll* roll = frame_->GetPianoRoll();
  ASSERT_NE(lane_, nullptr);
  EXPECT_EQ(frame_->GetRowCount(), 2);
  EXPECT_EQ(lane_->GetTrack(), roll->GetTrack());
  const QList<int> sizes = frame_->GetSplitter()->sizes();
  EXPECT_NEAR(sizes[0] * 2.0 / (sizes[0] + sizes[1]), 1.6, 0.05) << "four fifths for the roll";
  EXPECT_FALSE(frame_->SplitRow(100)) << "two rows at most";

  roll->ZoomIn();
  EXPECT_DOUBLE_EQ(lane_->GetHorizontalZoom(), roll->GetHorizontalZoom());
  EXPECT_EQ(lane_->GetScrollPosition().x, roll->GetScrollPosition().x);
  lane_->SetHorizontalZoom(0.125);
  EXPECT_DOUBLE_EQ(roll->GetHorizontalZoom(), 0.125);
  lane_->SetHeaderWidth(2);
  EXPECT_EQ(lane_->GetGeometry().headerWidth, kMinStrip);
  EXPECT_EQ(roll->GetGeometry().headerWidth, kMinStrip);

  const double ratio = static_cast<double>(sizes[0]) / sizes[1];
  frame_->resize(1000, 900);
  QApplication::processEvents();
  const QList<int> after = frame_->GetSplitter()->sizes();
  EXPECT_NEAR(static_cast<double>(after[0]) / after[1], ratio, 0.1);
  EXPECT_TRUE(frame_->DeleteRow(0));
  EXPECT_EQ(frame_->GetRowCount(), 1);
  EXPECT_EQ(frame_->GetOtherPane(*roll), nullptr) << "the roll stays";
}

TEST_F(MidiFrameTest, LanesShowTheFile) {
  ASSERT_NE(lane_, nullptr);
  Shoot("midi_frame_velocity.png");
  // One stick per note that starts a chain: 14 notes, one of them tied.
  size_t sticks = 0;
  for (const auto& cell : lane_->GetCells().GetCells()[0]) sticks += cell->GetRects().size();
  EXPECT_EQ(sticks, 14u);

  lane_->SetLane(1);
  Shoot("midi_frame_tempo.png");
  const std::vector<int32_t>& levels =
      static_cast<const CControllerLaneCells&>(lane_->GetCells()).GetCarriedLevels();
  ASSERT_GE(levels.size(), 3u);
  EXPECT_EQ(levels[0], TempoToLaneY(120));
  EXPECT_EQ(levels[1], TempoToLaneY(120));
  EXPECT_EQ(levels[2], TempoToLaneY(180)) << "the tempo change in bar 3";
  EXPECT_EQ(lane_->GetLaneCombo()->currentText().toStdString(), "TEMPO");
  EXPECT_EQ(lane_->GetLaneCombo()->itemText(2).toStdString(), "  1 - Modulation");
  EXPECT_EQ(lane_->GetLaneCombo()->itemText(65).toStdString(), " 64 - Damper pedal");
  EXPECT_EQ(lane_->GetLaneCombo()->itemText(101).toStdString(), "100");
}

TEST_F(MidiFrameTest, AVelocityRampIsOneUndoStep) {
  ASSERT_NE(lane_, nullptr);
  CMidiTrack* track = lane_->GetTrack();
  const std::string original = MidiDumpOf(*document_.GetMidi());
  // Drawn from the fourth note (tick 360) at velocity 31 leftwards past
  // the first (tick 0) at full velocity: the notes between lie on the line.
  const auto& geometry = lane_->GetGeometry();
  auto at = [&](int32_t tick, int32_t level) {
    const CPoint p = geometry.TickPointToClient(tick, level);
    return QPoint(p.x, p.y);
  };
  QWidget* port = lane_->viewport();
  MoveMouse(port, at(361, 96));
  SendMouse(port, QEvent::MouseButtonPress, at(361, 96), Qt::LeftButton, Qt::LeftButton);
  MoveMouse(port, at(-1, 0), Qt::LeftButton);
  SendMouse(port, QEvent::MouseButtonRelease, at(-1, 0), Qt::LeftButton, Qt::NoButton);
  std::vector<int32_t> velocities;
  for (CMidiTrackEvent* event : track->GetMeasure(0)->GetEvents())
    if (auto* note = dynamic_cast<CMidiNote*>(event)) velocities.push_back(note->GetVelocity());
  ASSERT_EQ(velocities.size(), 4u);
  // The pixel grid rounds the points; the ramp falls from the top.
  EXPECT_GE(velocities[0], 125);
  EXPECT_GT(velocities[0], velocities[1]);
  EXPECT_GT(velocities[1], velocities[2]);
  EXPECT_GT(velocities[2], velocities[3]);
  EXPECT_NEAR(velocities[3], 31, 3);
  ASSERT_TRUE(document_.GetUndoHistory().Undo());
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original);
}

}  // namespace
}  // namespace nv::test
