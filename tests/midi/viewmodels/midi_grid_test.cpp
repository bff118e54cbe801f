// The grid views' arithmetic and hit model without a window: client pixels
// against ticks and row units, the edge codes under the pointer and their
// cursors, auto-scroll and row-border zoom, note bars and overview bands,
// the lane scales, tied-note rectangles and the cells built from a part.
#include <gtest/gtest.h>

#include "midi/model/midi_test_document.h"
#include "midi/viewmodels/midi_grid_cells.h"
#include "midi/viewmodels/midi_grid_geometry.h"
#include "midi/viewmodels/midi_grid_rows.h"
#include "midi/viewmodels/midi_hit_rects.h"

namespace nv::test {
namespace {

using namespace nv::midi_grid;

TEST(MidiGridGeometryTest, ClientAndTicksRoundTrip) {
  struct Case {
    double hZoom, vZoom;
    CPoint scroll;
    int32_t tick, unit;
    CPoint client;
  };
  const Case cases[] = {
      {0.175, 0.25, {0, 0}, 0, 0, {50, 20}},
      {0.175, 0.25, {0, 0}, 480, 256, {134, 84}},
      {0.25, 0.1, {100, 40}, 1920, 2560, {430, 236}},
      {2.0, 1.0, {3, 7}, 10, 5, {67, 18}},
  };
  for (const Case& c : cases) {
    TMidiGridGeometry g;
    g.horizontalZoom = c.hZoom;
    g.verticalZoom = c.vZoom;
    g.scroll = c.scroll;
    const CPoint client = g.TickPointToClient(c.tick, c.unit);
    EXPECT_EQ(client.x, c.client.x) << c.tick;
    EXPECT_EQ(client.y, c.client.y) << c.unit;
    const CPoint back = g.ClientPointToTicks(client);
    // One pixel covers 1 / zoom ticks: the way back lands within it.
    EXPECT_NEAR(back.x, c.tick, 1.0 / c.hZoom) << c.tick;
    EXPECT_NEAR(back.y, c.unit, 1.0 / c.vZoom) << c.unit;
    const CRect r = g.TickRectToClient({c.tick, c.unit, c.tick + 100, c.unit + 256});
    EXPECT_EQ(r.left, c.client.x);
    EXPECT_EQ(r.top, c.client.y);
  }
}

TEST(MidiGridGeometryTest, HitEdgesCodesAndCursors) {
  const CRect r{10, 10, 50, 30};
  struct Case {
    CRect rect;
    CPoint point;
    int edges;
    EGridCursor cursor;
  };
  const Case cases[] = {
      {r, {5, 20}, 0, EGridCursor::kArrow},                     // outside
      {r, {30, 20}, 15, EGridCursor::kSizeAll},                 // no edge: inside
      {r, {11, 20}, 1, EGridCursor::kSizeWE},                   // left
      {r, {50, 20}, 4, EGridCursor::kSizeWE},                   // right edge itself hits
      {r, {30, 12}, 2, EGridCursor::kSizeNS},                   // top
      {r, {30, 29}, 8, EGridCursor::kSizeNS},                   // bottom
      {r, {10, 10}, 3, EGridCursor::kSizeNWSE},                 // top left
      {r, {50, 30}, 12, EGridCursor::kSizeNWSE},                // bottom right
      {r, {49, 11}, 6, EGridCursor::kSizeNESW},                 // top right
      {r, {11, 29}, 9, EGridCursor::kSizeNESW},                 // bottom left
      {{10, 10, 13, 30}, {11, 20}, 15, EGridCursor::kSizeAll},  // thin: 5
      {{10, 10, 50, 13}, {30, 11}, 15, EGridCursor::kSizeAll},  // flat: 10
      {{10, 10, 13, 13}, {11, 11}, 15, EGridCursor::kSizeAll},  // tiny: all four
  };
  for (const Case& c : cases) {
    const int edges = HitEdges(c.rect, c.point, kHitTolerance);
    EXPECT_EQ(edges, c.edges) << c.point.x << "," << c.point.y;
    EXPECT_EQ(CursorForEdges(edges), c.cursor) << edges;
  }
}

TEST(MidiGridGeometryTest, AutoScrollIsHalfTheOvershootWithinTheRange) {
  const CRect contents{50, 20, 650, 420};
  const CPoint limit{1000, 300};
  struct Case {
    CPoint client, scroll, step;
  };
  const Case cases[] = {
      {{300, 200}, {100, 100}, {0, 0}},   // inside
      {{30, 200}, {100, 100}, {-10, 0}},  // left
      {{30, 200}, {4, 100}, {-4, 0}},     // left, little left to scroll
      {{30, 200}, {0, 100}, {0, 0}},      // left at the start
      {{700, 200}, {100, 100}, {25, 0}},  // right
      {{700, 200}, {990, 100}, {10, 0}},  // right, near the end
      {{700, 200}, {1000, 100}, {0, 0}},  // right at the end
      {{300, 0}, {100, 100}, {0, -10}},   // above
      {{300, 460}, {100, 290}, {0, 10}},  // below, near the end
      {{30, 0}, {100, 100}, {-10, 0}},    // corner: only the x step
  };
  for (const Case& c : cases) {
    const CPoint step = GetAutoScroll(c.client, contents, c.scroll, limit);
    EXPECT_EQ(step.x, c.step.x) << c.client.x << "," << c.client.y;
    EXPECT_EQ(step.y, c.step.y) << c.client.x << "," << c.client.y;
  }
}

TEST(MidiGridGeometryTest, FitRowsToHeightSharesTheChange) {
  // The third row dragged 300 units taller: each of the three rows grows
  // by 100, so the zoom grows by 100 / 256.
  EXPECT_DOUBLE_EQ(FitRowsToHeight(0.25, 256, 3, 1, 556), (100.0 + 256) * 0.25 / 256);
  EXPECT_DOUBLE_EQ(FitRowsToHeight(0.5, 256, 0, 0, 256), 0.5) << "no change";
  EXPECT_DOUBLE_EQ(FitRowsToHeight(1.0, 128, 0, 0, 64), 0.5) << "the only row halved";
  TZoomLimits limits{0.01, 400.0};
  EXPECT_EQ(limits.Clamp(0.001), 0.01);
  EXPECT_EQ(limits.Clamp(1000), 400.0);
}

TEST(MidiGridRowsTest, KeysAndNoteBars) {
  const bool blackInOctave[12] = {false, true,  false, true,  false, false,
                                  true,  false, true,  false, true,  false};
  for (int key = 0; key < 128; ++key) EXPECT_EQ(IsBlackKey(key), blackInOctave[key % 12]) << key;
  EXPECT_EQ(KeyOfRow(0), 127);
  EXPECT_EQ(KeyOfRow(127), 0);

  struct Case {
    int32_t key, velocity;
    TUnitBand band;
  };
  const Case cases[] = {
      {127, 127, {0, 256}},              // fills its row
      {0, 127, {127 * 256, 128 * 256}},  // the bottom row
      {127, 0, {128 - 3, 128 + 3}},      // 6 units at velocity 0
      {127, 1, {128 - 3, 128 + 3}},
      {60, 64, {67 * 256 + 128 - 64, 67 * 256 + 128 + 64}},
  };
  for (const Case& c : cases) EXPECT_EQ(PianoRollNoteBand(c.key, c.velocity), c.band) << c.key;
}

TEST(MidiGridRowsTest, OverviewWindowsAndBands) {
  const TKeyWindow empty = OverviewKeyWindow(-1, -1);
  EXPECT_EQ(empty.low, -2);
  EXPECT_EQ(empty.high, 14);
  EXPECT_DOUBLE_EQ(empty.scale, 16.0);
  const TKeyWindow piano = OverviewKeyWindow(50, 70);
  EXPECT_EQ(piano.low, 46);
  EXPECT_EQ(piano.high, 74);

  // A window of 2 octaves: bands of 2 semitones, wider than 6 units.
  const TKeyWindow wide{256.0 / 28, 46, 74};
  EXPECT_EQ(OverviewNoteBand(60, wide), (TUnitBand{256 - 137, 256 - 118}));
  // 128 semitones: 4 units, grown by 3 on both sides.
  const TKeyWindow dense{2.0, -2, 126};
  EXPECT_EQ(OverviewNoteBand(62, dense), (TUnitBand{256 - 130 - 3, 256 - 126 + 3}));
  // At the bottom and the top of the row the band is pushed back inside.
  EXPECT_EQ(OverviewNoteBand(-2, dense), (TUnitBand{246, 256}));
  EXPECT_EQ(OverviewNoteBand(126, dense), (TUnitBand{0, 10}));
}

TEST(MidiGridRowsTest, LaneScales) {
  EXPECT_EQ(TempoToLaneY(20), 127) << "20 BPM at the bottom";
  EXPECT_EQ(TempoToLaneY(300), 0) << "300 BPM at the top";
  EXPECT_EQ(TempoToLaneY(120), 82);
  EXPECT_EQ(LaneYToTempo(127), 20);
  EXPECT_EQ(LaneYToTempo(0), 300);
  EXPECT_EQ(ValueToLaneY(85), 42);
  EXPECT_EQ(ControllerValueAtLaneY(64, 27), 100);
  EXPECT_EQ(ControllerValueAtLaneY(7, 27), 100 << 7) << "14-bit controller";
  EXPECT_EQ(ControllerValueAtLaneY(64, -5), 127) << "clamped";

  struct Case {
    int32_t range, pixels, step;
  };
  const Case cases[] = {
      {280, 20, 100},  // tempo in a 20-pixel lane: the largest step
      {128, 2000, 1}, {128, 400, 5}, {280, 400, 20}, {128, 0, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(LaneLabelStep(c.range, c.pixels), c.step) << c.pixels;
}

TEST(MidiHitRectsTest, TiedPiecesShareBoundsHighlightsAndEdges) {
  CMidiRectRegistry registry;
  CMidiMeasureRect bar1(nullptr, {0, 0, 480, 256}, &registry);
  CMidiMeasureRect bar2(nullptr, {480, 0, 960, 256}, &registry);
  CMidiMeasureRect bar3(nullptr, {960, 0, 1440, 256}, &registry);
  CMidiRect* a = bar1.Add(std::make_unique<CMidiRect>(nullptr, CRect{400, 10, 480, 20}));
  CMidiRect* b = bar2.Add(std::make_unique<CMidiRect>(nullptr, CRect{0, 10, 480, 20}));
  CMidiRect* c = bar3.Add(std::make_unique<CMidiRect>(nullptr, CRect{0, 10, 60, 20}));
  b->LinkAfter(a);
  c->LinkAfter(b);
  for (CMidiRect* piece : {a, b, c}) {
    const CRect bounds = piece->GetBounds();
    EXPECT_EQ(bounds.left, 400);
    EXPECT_EQ(bounds.right, 1020);
  }

  b->AddHighlight(true);
  c->AddHighlight(true);
  a->AddHighlight(false);
  for (CMidiRect* piece : {a, b, c}) EXPECT_EQ(piece->GetHighlightCount(), 1) << "nested";
  a->AddHighlight(false);
  a->AddHighlight(false);
  EXPECT_EQ(c->GetHighlightCount(), 0) << "never below 0";

  // The inner bar line of a tied note is no edge to drag; the outer ends are.
  EXPECT_EQ(a->HitEdges({400, 15}, 1.0, 1.0, 2), kLeftEdge);
  EXPECT_EQ(a->HitEdges({480, 15}, 1.0, 1.0, 2), kInside);
  EXPECT_EQ(b->HitEdges({0, 15}, 1.0, 1.0, 2), kInside);
  EXPECT_EQ(c->HitEdges({60, 15}, 1.0, 1.0, 2), kRightEdge);
  EXPECT_EQ(c->HitEdges({0, 10}, 1.0, 1.0, 2), kInside) << "left and top: the left part goes";

  // Deleting a piece leaves no dangling links.
  bar2.Clear();
  EXPECT_EQ(a->GetNextPiece(), nullptr);
  EXPECT_EQ(c->GetPreviousPiece(), nullptr);
}

TEST(MidiHitRectsTest, FindRectAtAndTriangles) {
  CMidiRectRegistry registry;
  CMidiMeasureRect cell(nullptr, {480, 0, 960, 256}, &registry);
  CMidiRect* first = cell.Add(std::make_unique<CMidiRect>(nullptr, CRect{0, 0, 100, 100}));
  CMidiRect* second = cell.Add(std::make_unique<CMidiRect>(nullptr, CRect{50, 50, 150, 150}));
  EXPECT_EQ(cell.FindRectAt({240 + 50, 50}, 0.5, 1.0), first) << "the first found";
  EXPECT_EQ(cell.FindRectAt({240 + 75, 150}, 0.5, 1.0), second) << "bottom edge included";
  EXPECT_EQ(cell.FindRectAt({240 + 76, 150}, 0.5, 1.0), nullptr);

  CMidiPChRect program(nullptr, CRect{100, 0, 100, 40});
  struct Case {
    CPoint point;
    bool inside;
  };
  // Tip at (100, 40), half width 20 at the top.
  const Case cases[] = {{{100, 39}, true}, {{80, 0}, true},   {{79, 0}, false},
                        {{90, 20}, true},  {{90, 21}, false}, {{100, -1}, false}};
  for (const Case& c : cases) EXPECT_EQ(program.HitTest(c.point, 1.0, 1.0), c.inside) << c.point.x;
  const CRect mark = program.GetMarkRect(1.0, 1.0);
  EXPECT_EQ(mark.left, 80);
  EXPECT_EQ(mark.right, 120);
}

class MidiGridCellsTest : public ::testing::Test {
 protected:
  MidiGridCellsTest() {
    part = doc.AddPart(3);
    // The part comes with its master track.
    EXPECT_EQ(part->GetTrackCount(), 1);
    track = doc.AddTrack(part, "Piano");
    bar = part->GetFirstSystem()->GetBarLength();
  }
  CMidiTestDocument doc;
  CMidiPart* part = nullptr;
  CMidiTrack* track = nullptr;
  int32_t bar = 0;
};

TEST_F(MidiGridCellsTest, PianoRollLinksTiedPiecesAndSkipsNotesWithoutLength) {
  CMidiNote* tied = doc.AddNote(track, bar - 60, bar + 120, 64);  // over two bar lines
  CMidiNote* empty = doc.AddNote(track, 10, 0, 62);
  CMidiNote* later = doc.AddNote(track, 120, 60, 67);
  CPianoRollCells cells;
  cells.SetPart(part);
  cells.SetTrack(track);
  cells.BuildMeasureRects();
  ASSERT_EQ(cells.GetCells().size(), 1u);
  EXPECT_EQ(cells.GetCells()[0].size(), 3u);
  EXPECT_EQ(cells.GetProgramChangeCells().size(), 3u);
  EXPECT_EQ(cells.GetRegistry().Find(empty), nullptr);
  ASSERT_NE(cells.GetRegistry().Find(later), nullptr) << "a note after a note without length";

  CMidiRect* head = cells.GetRegistry().Find(tied);
  ASSERT_NE(head, nullptr);
  const CRect bounds = head->GetBounds();
  EXPECT_EQ(bounds.left, bar - 60);
  EXPECT_EQ(bounds.right, 2 * bar + 60);
  ASSERT_NE(head->GetNextPiece(), nullptr);
  ASSERT_NE(head->GetNextPiece()->GetNextPiece(), nullptr);
  EXPECT_EQ(head->GetNextPiece()->GetNextPiece()->GetBounds().left, bar - 60);

  // The hit test finds the note at its pixel place; rows are keys.
  const double sx = 0.25, sy = 0.1;
  const TUnitBand band = PianoRollNoteBand(67, 64);
  const CPoint onLater{static_cast<int32_t>(150 * sx), static_cast<int32_t>(band.top * sy) + 1};
  EXPECT_EQ(cells.FindRectAt(onLater, sx, sy), cells.GetRegistry().Find(later));
  EXPECT_EQ(cells.FindRowAtY(1000), 0) << "one cell list spanning every key";

  // A rebuild forgets the old rectangles.
  cells.SetTrack(nullptr);
  cells.BuildMeasureRects();
  EXPECT_EQ(cells.GetRegistry().GetCount(), 0u);
}

TEST_F(MidiGridCellsTest, OverviewRowsFollowTracks) {
  doc.AddNote(track, 0, 120, 60);
  doc.AddNote(track, bar, 120, 72);
  COverviewCells cells;
  cells.SetPart(part);
  cells.BuildMeasureRects();
  EXPECT_EQ(cells.GetTotalHeight(), 256) << "the master track hidden";
  EXPECT_EQ(cells.FindRowAtY(100), 1);
  EXPECT_EQ(cells.FindRowAtY(300), -1);
  EXPECT_EQ(cells.GetTotalLength(&doc.midi()), 3 * bar);
  cells.SetShowTrack0(true);
  cells.BuildMeasureRects();
  EXPECT_EQ(cells.FindRowAtY(100), 0);
  EXPECT_EQ(cells.FindRowAtY(300), 1);
  ASSERT_EQ(cells.GetCells()[1].size(), 3u);
  const auto& rects = cells.GetCells()[1][1]->GetRects();
  ASSERT_EQ(rects.size(), 1u);
  // Window 58..86: key 72 sits 14 semitones up.
  const TUnitBand band = OverviewNoteBand(72, OverviewKeyWindow(60, 72));
  EXPECT_EQ(rects[0]->top, band.top);
  EXPECT_EQ(rects[0]->GetViewRect().top, 256 + band.top);
  EXPECT_EQ(cells.FindBarCellAt(bar + 1)->left, bar);
  EXPECT_EQ(cells.FindBarCellAt(3 * bar), nullptr);
}

}  // namespace
}  // namespace nv::test
