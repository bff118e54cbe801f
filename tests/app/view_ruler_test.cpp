#include "app/view_ruler.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/draw/dc.h"

namespace {

TEST(ViewRuler, ScaleStepsByUnit) {
  const struct {
    double unit;
    int n;
    double step;
  } cases[] = {
      {9.144, 4, 36.576},  // inches at 10%: every fourth inch, no ticks
      {91.44, 1, 91.44},   // inches at 100%: every inch with half and quarter ticks
      {36, 1, 36},         // centimetres at 100%
      {3.6, 9, 32.4},      // centimetres at 10%
      {29.9, 2, 59.8},
  };
  for (const auto& c : cases) {
    const TRulerScale scale = ComputeRulerScale(0, 0, c.unit);
    EXPECT_EQ(scale.n, c.n) << c.unit;
    EXPECT_DOUBLE_EQ(scale.step, c.step) << c.unit;
  }
  // The first mark at or before the visible start: page origin 100, scrolled by 250.
  const TRulerScale scrolled = ComputeRulerScale(-250, 100, 91.44);
  EXPECT_DOUBLE_EQ(scrolled.start, std::trunc(100 - 91.44 * 1 - 250));
  EXPECT_EQ(RulerLabel(100 + 2 * 91.44 - 250 + 0.5, -250, 100, 91.44), 2);
}

struct Owner : IRulerOwner {
  std::vector<std::pair<int32_t, int32_t>> moved;
  void OnRulerMarkerMoved(int32_t id, int32_t position) override {
    moved.emplace_back(id, position);
  }
};

TEST(ViewRuler, MarkersAreGrabbedInTheirHalfAndMovedTogether) {
  TRulerGeometry g;
  g.pageOrigin = 10;
  g.scroll = 0;
  g.zoom = 50;
  TViewRuler ruler(false);
  ruler.AddMarker(200, 7, true, false);   // at pixel 20 + 10 + 100 = 130
  ruler.AddMarker(-30, 8, false, false);  // a negative place becomes 0
  ruler.AddMarker(200, 7, true, false);
  EXPECT_EQ(ruler.GetMarkers()[1].position, 0);

  ruler.MouseDown(133, 15, g);  // within five pixels, but in the far half
  EXPECT_EQ(ruler.GetDraggedMarker(), 0);
  ruler.MouseDown(133, 4, g);
  EXPECT_EQ(ruler.GetDraggedMarker(), 7);
  ruler.Drag(150, g);
  EXPECT_EQ(ruler.GetMarkers()[0].position, 240);
  EXPECT_EQ(ruler.GetMarkers()[2].position, 240);
  ruler.Drag(0, g);  // never before the page origin
  EXPECT_EQ(ruler.GetMarkers()[0].position, 0);
  ruler.Drag(160, g);
  Owner owner;
  ruler.MouseUp(owner);
  ASSERT_EQ(owner.moved.size(), 1u);
  EXPECT_EQ(owner.moved[0], (std::pair<int32_t, int32_t>{7, 260}));
  EXPECT_EQ(ruler.GetDraggedMarker(), 0);
  ruler.MouseUp(owner);
  EXPECT_EQ(owner.moved.size(), 1u);

  // A marker at 0 of a page whose origin lies left of the visible area
  // cannot be grabbed.
  g.scroll = 300;
  ruler.MouseDown(20, 15, g);
  EXPECT_EQ(ruler.GetDraggedMarker(), 0);
}

TEST(ViewRuler, DrawsThePageBandAndMarkers) {
  TRulerGeometry g;
  g.pageOrigin = 10;
  g.pageLength = 800;
  g.zoom = 50;
  g.clientExtent = 600;
  TViewRuler ruler(false);
  ruler.AddMarker(200, 1, false, false);
  QImage image(g.clientExtent + kRulerThickness, kRulerThickness, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    CDC dc(&image);
    ruler.Draw(dc, g);
  }
  EXPECT_EQ(image.pixelColor(20 + 10 + 300, 5), QColor(Qt::white));   // inside the page band
  EXPECT_NE(image.pixelColor(20 + 10 + 450, 5), QColor(Qt::white));   // past the page's end
  EXPECT_NE(image.pixelColor(20 + 10 + 100, 16), QColor(Qt::white));  // the marker
}

}  // namespace
