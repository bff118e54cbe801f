// The piano roll's frame on a MIDI file: the lane split off under the
// piano roll on the same track, zoom and scroll passed across once either
// way, a second split refused, the row ratio kept on resize, the tempo and
// velocity lanes from the file, and a velocity ramp drawn in the lane as
// one undo step. Pictures of the frame go beside the test binary.
#include "midi/ui/midi_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "history/operation_manager.h"
#include "history/undo_history.h"
#include "midi/model/midi.h"
#include "midi/model/midi_channel_events.h"
#include "midi/model/midi_measure.h"
#include "midi/model/midi_meta_events.h"
#include "midi/model/midi_note.h"
#include "midi/model/midi_part.h"
#include "midi/model/midi_track.h"
#include "midi/ui/midi_controllers_view.h"
#include "midi/ui/midi_grid_view.h"
#include "midi/ui/midi_grid_window_fixture.h"
#include "midi/ui/midi_piano_roll.h"
#include "midi/viewmodels/midi_grid_rows.h"
#include "midi/viewmodels/midi_lane_cells.h"
#include "platform/string_ids.h"

namespace nv::test {
namespace {

using namespace nv::midi_grid;

// The lane's client point of a tick and level.
QPoint LanePoint(const CMidiControllersView& lane, int32_t tick, int32_t level) {
  const CPoint p = lane.GetGeometry().TickPointToClient(tick, level);
  return {p.x, p.y};
}

// Press, moves through the points, release: one stroke in the lane.
void StrokeLane(CMidiControllersView& lane, const std::vector<QPoint>& points) {
  QWidget* port = lane.viewport();
  MoveMouse(port, points.front());
  SendMouse(port, QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton);
  for (size_t i = 1; i < points.size(); ++i) MoveMouse(port, points[i], Qt::LeftButton);
  SendMouse(port, QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton);
}

// A score document open in a shown MIDI frame, and the frame's lane.
struct TScoreInFrame {
  explicit TScoreInFrame(const char* file) {
    opened = score.OnOpenDocument(std::string(NV_TEST_DATA_DIR) + "/scoreconv/" + file);
    if (!opened) return;
    frame = std::make_unique<CMidiFrame>(score);
    frame->resize(1000, 700);
    frame->show();
    frame->InitialUpdate(nullptr, nullptr);
    QApplication::processEvents();
    lane = dynamic_cast<CMidiControllersView*>(frame->GetOtherPane(*frame->GetPianoRoll()));
  }
  CNotevander4Doc score;
  std::unique_ptr<CMidiFrame> frame;
  CMidiControllersView* lane = nullptr;
  bool opened = false;
};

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
  QPoint LaneAt(int32_t tick, int32_t level) const { return LanePoint(*lane_, tick, level); }
  int32_t TickAt(QPoint client) const {
    return lane_->GetGeometry().ClientPointToTicks({client.x(), client.y()}).x;
  }
  void Stroke(const std::vector<QPoint>& points) { StrokeLane(*lane_, points); }
  // The model's events of a kind, by tick: (tick, value) in tick order.
  std::vector<std::pair<int32_t, int32_t>> Changes(bool tempo, int32_t controller = 0) const {
    std::vector<std::pair<int32_t, int32_t>> found;
    CMidiPart* part = document_.GetMidi()->GetPart(0);
    for (int32_t t = 0; t < part->GetTrackCount(); ++t)
      for (CMidiMeasure* m = part->GetTrack(t)->GetFirstMeasure(); m; m = m->GetNextMeasure())
        for (CMidiTrackEvent* event : m->GetEvents()) {
          if (tempo && event->GetStatus() == nv::midi_status::kMeta &&
              event->GetSubType() == nv::meta_type::kTempo)
            found.emplace_back(event->GetAbsoluteTick(), static_cast<CMidiTempo*>(event)->GetBpm());
          auto* control = dynamic_cast<CMidiControlEvent*>(event);
          if (!tempo && control && control->GetController() == controller)
            found.emplace_back(event->GetAbsoluteTick(), control->GetMsb());
        }
    std::sort(found.begin(), found.end());
    return found;
  }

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
  Stroke({LaneAt(361, 96), LaneAt(-1, 0)});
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

// Tempo strokes: leftwards a flat line at the starting level with one
// change at its leftmost point, rightwards the tempo set at the press holds
// over the changes passed; each stroke one undo step.
TEST_F(MidiFrameTest, TempoStrokesAreOneStepEach) {
  ASSERT_NE(lane_, nullptr);
  lane_->SetLane(nv::midi_lane::kTempo);
  const std::string original = MidiDumpOf(*document_.GetMidi());
  const auto before = Changes(true);
  ASSERT_EQ(before, (std::vector<std::pair<int32_t, int32_t>>{{0, 120}, {960, 180}}));
  const int32_t slow = TempoToLaneY(60);

  // Fast right to left from bar 3 to bar 1, the pointer going up on the way.
  const QPoint left = LaneAt(100, TempoToLaneY(250));
  Stroke({LaneAt(1200, slow), LaneAt(700, TempoToLaneY(200)), left});
  const auto drawn = Changes(true);
  ASSERT_EQ(drawn.size(), 2u) << "only the leftmost change besides the first";
  EXPECT_EQ(drawn[0], before[0]);
  EXPECT_EQ(drawn[1].first, TickAt(left));
  EXPECT_NEAR(drawn[1].second, 60, 2) << "the level where the stroke began";
  Shoot("midi_frame_tempo_drawn.png");
  ASSERT_TRUE(document_.GetUndoHistory().Undo());
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original);

  // Left to right from bar 2 over bar 3's change.
  const QPoint press = LaneAt(600, slow);
  Stroke({press, LaneAt(900, TempoToLaneY(250)), LaneAt(1100, TempoToLaneY(30))});
  const auto held = Changes(true);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[1].first, TickAt(press));
  EXPECT_NEAR(held[1].second, 60, 2);
  const auto& levels =
      static_cast<const CControllerLaneCells&>(lane_->GetCells()).GetCarriedLevels();
  ASSERT_GE(levels.size(), 3u);
  EXPECT_EQ(levels[2], levels[1]) << "bar 3 keeps the tempo of bar 2";
  ASSERT_TRUE(document_.GetUndoHistory().Undo());
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original);
}

// A controller stroke leaves a value at every point it passed, either
// way, and another controller at the same ticks stays as it was.
TEST_F(MidiFrameTest, ControllerStrokesLeaveTheirValuesAndOtherControllersAlone) {
  ASSERT_NE(lane_, nullptr);
  constexpr int32_t kVolume = 7, kPan = 10;
  lane_->SetLane(kVolume + 1);
  const std::vector<QPoint> points = {LaneAt(100, ValueToLaneY(100)), LaneAt(300, ValueToLaneY(64)),
                                      LaneAt(500, ValueToLaneY(20))};
  // A pan change where the stroke will pass.
  {
    CMidiTrack* track = lane_->GetTrack();
    COperationManager& manager = *document_.GetOperationManager();
    manager.Begin(0);
    ASSERT_NE(InsertMidiControlEvent(manager, track->GetMeasure(0), track->GetMainInstrument(),
                                     TickAt(points[1]), kPan, 33),
              nullptr);
    manager.End();
    lane_->RebuildAll();
  }
  const std::string original = MidiDumpOf(*document_.GetMidi());
  const auto pan = Changes(false, kPan);
  ASSERT_EQ(pan.size(), 1u);

  struct TCase {
    const char* what;
    std::vector<QPoint> stroke;
  };
  const TCase cases[] = {
      {"rightwards", points},
      {"leftwards", {points[2], points[1], points[0]}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Stroke(c.stroke);
    const auto volume = Changes(false, kVolume);
    // Leftwards the last point only ends the line.
    const size_t expected = c.stroke.front().x() < c.stroke.back().x() ? 3 : 2;
    ASSERT_EQ(volume.size(), expected);
    for (size_t i = 0; i < expected; ++i) {
      const QPoint p =
          c.stroke.front().x() < c.stroke.back().x() ? c.stroke[i] : c.stroke[expected - i - 1];
      EXPECT_EQ(volume[i].first, TickAt(p));
      EXPECT_NEAR(volume[i].second, 127 - lane_->GetGeometry().ClientPointToTicks({p.x(), p.y()}).y,
                  0);
    }
    EXPECT_EQ(Changes(false, kPan), pan);
    if (expected == 3) Shoot("midi_frame_controller_drawn.png");
    ASSERT_TRUE(document_.GetUndoHistory().Undo());
    EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original);
  }
}

// The zoom tool over the piano roll: a band fills the contents, a click
// zooms in by one and a half about its point, a right click out; nothing
// in the model moves, and the lane keeps its bars under the roll's.
TEST_F(MidiFrameTest, TheZoomToolZoomsToBandsAndClicks) {
  ASSERT_NE(lane_, nullptr);
  CMidiPianoRoll* roll = frame_->GetPianoRoll();
  QWidget* port = roll->viewport();
  const auto& g = roll->GetGeometry();
  const auto at = [&](int32_t tick, int32_t key) {
    const CPoint p = g.TickPointToClient(tick, KeyOfRow(key) * kKeyRowUnits + kKeyRowUnits / 2);
    return QPoint(p.x, p.y);
  };
  const auto logicalAt = [&](QPoint p) { return g.ClientPointToTicks({p.x(), p.y()}); };
  const auto centre = [&] {
    const CRect c = roll->GetContentsRect();
    return QPoint((c.left + c.right) / 2, (c.top + c.bottom) / 2);
  };
  const std::string original = MidiDumpOf(*document_.GetMidi());
  ASSERT_FALSE(CMidiViewBase::IsZoomToolOn());
  ASSERT_TRUE(frame_->OnCommand(375));
  ASSERT_TRUE(CMidiViewBase::IsZoomToolOn());
  bool enabled = false, checked = false;
  EXPECT_TRUE(frame_->OnUpdateCommand(375, enabled, checked));
  EXPECT_TRUE(checked);

  // A band from bar 2 to bar 3 over the keys 60 to 67, drawn across notes.
  const QPoint from = at(480, 67), to = at(960, 60);
  const CPoint bandFrom = logicalAt(from), bandTo = logicalAt(to);
  MoveMouse(port, from);
  EXPECT_EQ(roll->GetHoveredRect(), nullptr) << "the zoom tool touches no note";
  DragMouse(port, Qt::LeftButton, from, to);
  const CRect contents = roll->GetContentsRect();
  EXPECT_NEAR(roll->GetHorizontalZoom(),
              static_cast<double>(contents.Width()) / (bandTo.x - bandFrom.x), 1e-9);
  EXPECT_NEAR(roll->GetVerticalZoom(),
              static_cast<double>(contents.Height()) / (bandTo.y - bandFrom.y), 1e-9);
  EXPECT_DOUBLE_EQ(lane_->GetHorizontalZoom(), roll->GetHorizontalZoom());
  EXPECT_EQ(lane_->GetScrollPosition().x, roll->GetScrollPosition().x);
  // The band's middle is now the contents' middle.
  const CPoint middle = logicalAt(centre());
  // (Scroll positions are whole pixels, and so is the band's middle.)
  EXPECT_NEAR(middle.x, (bandFrom.x + bandTo.x) / 2, 3 / roll->GetHorizontalZoom() + 1);
  EXPECT_NEAR(middle.y, (bandFrom.y + bandTo.y) / 2, 3 / roll->GetVerticalZoom() + 1);
  lane_->SetLane(8);  // a controller lane with drawn values under the zoomed roll
  ASSERT_TRUE(frame_->OnCommand(375));
  Stroke({LaneAt(560, ValueToLaneY(90)), LaneAt(700, ValueToLaneY(40)),
          LaneAt(820, ValueToLaneY(110))});
  ASSERT_TRUE(frame_->OnCommand(375));
  Shoot("midi_frame_zoom_tool.png");
  ASSERT_TRUE(document_.GetUndoHistory().Undo());

  struct TCase {
    const char* what;
    QPoint point;  // pressed; released at point + moved
    Qt::MouseButton button;
    double horizontal, vertical;  // the factors
    QPoint moved = {};
  };
  const int32_t contentsX = centre().x() - 40, contentsY = centre().y() + 30;
  const TCase cases[] = {
      {"a click in the contents", {contentsX, contentsY}, Qt::LeftButton, 1.5, 1.5},
      {"a right click", {contentsX, contentsY}, Qt::RightButton, 1 / 1.5, 1 / 1.5},
      {"a click in the ruler", {contentsX, g.rulerHeight / 2}, Qt::LeftButton, 1.5, 1.0},
      {"a click in the header", {g.headerWidth / 2, contentsY}, Qt::LeftButton, 1.0, 1.5},
      {"a band of 5 pixels", {contentsX, contentsY}, Qt::LeftButton, 1.5, 1.5, {5, 5}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const double h = roll->GetHorizontalZoom(), v = roll->GetVerticalZoom();
    const CPoint under = logicalAt(c.point + c.moved);
    DragMouse(port, c.button, c.point, c.point + c.moved);
    EXPECT_NEAR(roll->GetHorizontalZoom(), h * c.horizontal, 1e-9);
    EXPECT_NEAR(roll->GetVerticalZoom(), v * c.vertical, 1e-9);
    // The clicked point comes to the middle in the zoomed directions.
    const CPoint now = logicalAt(centre());
    if (c.horizontal != 1.0) EXPECT_NEAR(now.x, under.x, 3 / roll->GetHorizontalZoom() + 1);
    if (c.vertical != 1.0) EXPECT_NEAR(now.y, under.y, 3 / roll->GetVerticalZoom() + 1);
  }
  ASSERT_TRUE(frame_->OnCommand(375));
  EXPECT_FALSE(CMidiViewBase::IsZoomToolOn());
  EXPECT_EQ(MidiDumpOf(*document_.GetMidi()), original);
}

// Velocities drawn in the lane of a score document: the score takes them
// in one step, the notes are those it makes, and undo gives its bytes back.
TEST_F(MidiFrameTest, VelocitiesDrawnOnAScoreDocumentRewriteTheScore) {
  TScoreInFrame shown("ties_grace_lyrics.vaz");
  ASSERT_TRUE(shown.opened);
  ASSERT_NE(shown.lane, nullptr);
  CNotevander4Doc& score = shown.score;
  CMidiFrame& frame = *shown.frame;
  CMidiControllersView* lane = shown.lane;
  ASSERT_NE(lane->GetTrack(), nullptr);
  ASSERT_NE(lane->GetTrack()->GetStaff(), nullptr);
  const Bytes original = SaveBytes(*score.GetScore());
  const int steps = score.GetUndoHistory().CountUndoSteps();
  // From the second note at velocity 110 back past the first at 30 (the
  // third is tied into a bar with a grace note, which is not rewritten).
  StrokeLane(*lane,
             {LanePoint(*lane, 121, ValueToLaneY(110)), LanePoint(*lane, -1, ValueToLaneY(30))});
  EXPECT_EQ(score.GetUndoHistory().CountUndoSteps(), steps + 1);
  std::vector<int32_t> velocities;
  for (CMidiTrackEvent* event : lane->GetTrack()->GetMeasure(0)->GetEvents())
    if (auto* note = dynamic_cast<CMidiNote*>(event); note && !note->GetTiePrev())
      velocities.push_back(note->GetVelocity());
  ASSERT_GE(velocities.size(), 2u);
  EXPECT_NEAR(velocities[0], 30, 4);  // the line ends a pixel before the note
  EXPECT_NEAR(velocities[1], 110, 2);
  ExpectGoldenScore(score, "lane_score_velocities");
  EXPECT_EQ(MidiDumpWithoutIds(*score.GetMidi()), FreshMidiDumpOf(score, PathOf("fresh.vaz")));
  SaveShot(frame, "midi_frame_score_velocities.png");
  ASSERT_TRUE(score.GetUndoHistory().Undo());
  EXPECT_EQ(FirstDifference(SaveBytes(*score.GetScore()), original), "");
}

// Velocities drawn over the notes of a hairpin: the hairpin still shapes
// what they play, and undo brings back the score's bytes and the notes the
// hairpin played before.
TEST_F(MidiFrameTest, VelocitiesDrawnUnderAHairpinAreUndoneWithTheHairpinsNotes) {
  TScoreInFrame shown("slur_hairpin.vaz");
  ASSERT_TRUE(shown.opened);
  ASSERT_NE(shown.lane, nullptr);
  CNotevander4Doc& score = shown.score;
  CMidiControllersView* lane = shown.lane;
  ASSERT_NE(lane->GetTrack(), nullptr);
  const Bytes original = SaveBytes(*score.GetScore());
  const std::string midiBefore = MidiDumpWithoutIds(*score.GetMidi());
  const int steps = score.GetUndoHistory().CountUndoSteps();
  // From the last note at 100 back past the first at 40.
  StrokeLane(*lane,
             {LanePoint(*lane, 361, ValueToLaneY(100)), LanePoint(*lane, -1, ValueToLaneY(40))});
  ASSERT_EQ(score.GetUndoHistory().CountUndoSteps(), steps + 1);
  EXPECT_NE(MidiDumpWithoutIds(*score.GetMidi()), midiBefore);
  EXPECT_EQ(MidiDumpWithoutIds(*score.GetMidi()), FreshMidiDumpOf(score, PathOf("fresh.vaz")));
  ASSERT_TRUE(score.GetUndoHistory().Undo());
  EXPECT_EQ(FirstDifference(SaveBytes(*score.GetScore()), original), "");
  EXPECT_EQ(MidiDumpWithoutIds(*score.GetMidi()), midiBefore);
  ASSERT_TRUE(score.GetUndoHistory().Redo());
  EXPECT_EQ(MidiDumpWithoutIds(*score.GetMidi()), FreshMidiDumpOf(score, PathOf("fresh.vaz")));
}

// Tempo drawn in the lane of a score document goes into the score as hidden
// tempo marks: the marks the stroke passes are deleted from the score, the
// next opening plays what the lane shows, and undo gives the bytes back.
// A changed tempo value goes to its mark.
TEST_F(MidiFrameTest, TempoDrawnOnAScoreDocumentStaysInTheScore) {
  TScoreInFrame shown("ties_grace_lyrics.vaz");
  ASSERT_TRUE(shown.opened);
  ASSERT_NE(shown.lane, nullptr);
  CNotevander4Doc& score = shown.score;
  CMidiFrame& frame = *shown.frame;
  CMidiControllersView* lane = shown.lane;
  lane->SetLane(nv::midi_lane::kTempo);
  const Bytes original = SaveBytes(*score.GetScore());
  const int steps = score.GetUndoHistory().CountUndoSteps();
  auto tempos = [&] {
    std::vector<std::pair<int32_t, int32_t>> found;
    CMidiPart* part = score.GetMidi()->GetPart(0);
    for (CMidiMeasure* m = part->GetTrack(0)->GetFirstMeasure(); m; m = m->GetNextMeasure())
      for (CMidiTrackEvent* event : m->GetEvents())
        if (auto* tempo = dynamic_cast<CMidiTempo*>(event))
          found.emplace_back(event->GetAbsoluteTick(), tempo->GetBpm());
    return found;
  };
  const auto before = tempos();

  // The fixture's tempo mark stands in bar 2.
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(before[0].first, 600);

  // Right to left from bar 2 into bar 1: the mark set at the press and
  // the fixture's mark are passed over and deleted from the score; one is
  // left at the leftmost point, at the level where the stroke began.
  const QPoint left = LanePoint(*lane, 200, TempoToLaneY(250));
  StrokeLane(*lane, {LanePoint(*lane, 700, TempoToLaneY(60)), left});
  EXPECT_EQ(score.GetUndoHistory().CountUndoSteps(), steps + 1);
  const auto drawn = tempos();
  ASSERT_EQ(drawn.size(), 1u);
  const int32_t leftTick = lane->GetGeometry().ClientPointToTicks({left.x(), left.y()}).x;
  EXPECT_NEAR(drawn[0].first, leftTick, 10) << "at the score position nearest the point";
  EXPECT_NEAR(drawn[0].second, 60, 2);
  EXPECT_EQ(MidiDumpWithoutIds(*score.GetMidi()), FreshMidiDumpOf(score, PathOf("fresh.vaz")));
  ExpectGoldenScore(score, "lane_score_tempo");
  SaveShot(frame, "midi_frame_score_tempo.png");

  // Left to right over that mark: it goes, the tempo set at the press holds.
  const QPoint press = LanePoint(*lane, 100, TempoToLaneY(150));
  StrokeLane(*lane, {press, LanePoint(*lane, 400, TempoToLaneY(40))});
  EXPECT_EQ(score.GetUndoHistory().CountUndoSteps(), steps + 2);
  const auto held = tempos();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_NEAR(held[0].first, lane->GetGeometry().ClientPointToTicks({press.x(), press.y()}).x, 10);
  EXPECT_NEAR(held[0].second, 150, 2);
  EXPECT_EQ(MidiDumpWithoutIds(*score.GetMidi()), FreshMidiDumpOf(score, PathOf("fresh.vaz")));

  // A new value for the mark's tempo goes to the mark.
  COperationManager& manager = *score.GetOperationManager();
  CMidiTempo* marked = nullptr;
  for (CMidiTrackEvent* event :
       score.GetMidi()->GetPart(0)->GetTrack(0)->GetFirstMeasure()->GetEvents())
    if (auto* tempo = dynamic_cast<CMidiTempo*>(event); tempo && tempo->GetAbsoluteTick() > 0)
      marked = tempo;
  ASSERT_NE(marked, nullptr);
  manager.Begin(IDS_EDIT_TEMPO);
  EXPECT_TRUE(marked->ChangeTempo(manager, CMidiTempo::ConvertTempoBpm(100)));
  manager.End();
  EXPECT_EQ(tempos(), (std::vector<std::pair<int32_t, int32_t>>{{held[0].first, 100}}));
  EXPECT_EQ(MidiDumpWithoutIds(*score.GetMidi()), FreshMidiDumpOf(score, PathOf("fresh.vaz")));

  // The model's default tempo stands in no measure; a new value for it
  // goes to the score's default tempo.
  CMidiTempo* standard = score.GetMidi()->GetDefaultTempo();
  ASSERT_NE(standard, nullptr);
  const int32_t standardBpm = standard->GetBpm();
  manager.Begin(IDS_EDIT_TEMPO);
  EXPECT_TRUE(standard->ChangeTempo(manager, CMidiTempo::ConvertTempoBpm(standardBpm + 12)));
  manager.End();
  EXPECT_EQ(score.GetUndoHistory().CountUndoSteps(), steps + 4);
  EXPECT_EQ(score.GetScore()->GetDefaultTempo().perMinute, standardBpm + 12)
      << "a quarter-note beat";
  EXPECT_EQ(score.GetMidi()->GetDefaultTempo()->GetBpm(), standardBpm + 12);
  EXPECT_EQ(MidiDumpWithoutIds(*score.GetMidi()), FreshMidiDumpOf(score, PathOf("fresh.vaz")));

  for (int step = 0; step < 4; ++step) ASSERT_TRUE(score.GetUndoHistory().Undo());
  EXPECT_EQ(FirstDifference(SaveBytes(*score.GetScore()), original), "");
  EXPECT_EQ(tempos(), before);
  EXPECT_EQ(score.GetMidi()->GetDefaultTempo()->GetBpm(), standardBpm);
}

TEST_F(MidiFrameTest, TheLanePagesThroughTheTracksWithThePianoRoll) {
  ASSERT_NE(lane_, nullptr);
  CMidiTrack* first = lane_->GetTrack();
  CMidiTrack* previous = document_.GetMidi()->GetPreviousTrack(first);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(document_.GetMidi()->GetNextTrack(first), nullptr);
  EXPECT_TRUE(lane_->OnCommand(32807));
  EXPECT_EQ(lane_->GetTrack(), previous);
  EXPECT_EQ(frame_->GetPianoRoll()->GetTrack(), previous);
  // Past the last track nothing changes.
  EXPECT_TRUE(lane_->OnCommand(32808));
  EXPECT_TRUE(lane_->OnCommand(32808));
  EXPECT_EQ(lane_->GetTrack(), first);
  EXPECT_EQ(frame_->GetPianoRoll()->GetTrack(), first);
  EXPECT_FALSE(lane_->OnCommand(57634)) << "the clipboard is the piano roll's";
}

}  // namespace
}  // namespace nv::test
