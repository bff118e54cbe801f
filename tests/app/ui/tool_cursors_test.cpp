/*
 * Checks how a cursor id and a tool flag become a Qt cursor: plain modes map to system shapes,
 * while tools and a few modes get a drawn bitmap. The drawn faces are compared by their pixels,
 * since their shape value is the same for each.
 */
#include "app/ui/tool_cursors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "notation/palette_tools.h"
#include "support/qt_app.h"

namespace {

// Scans only from (24, 24) to the bottom right, so an image of 24 pixels or less in either
// direction gives false. The thresholds leave out faint, blended edges.
bool HasRedInCorner(const QCursor& cursor) {
  const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 24; y < image.height(); ++y)
    for (int x = 24; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 128 && qRed(image.pixel(x, y)) > 150 &&
          qGreen(image.pixel(x, y)) < 80)
        return true;
  return false;
}

TEST(ToolCursors, ModesUseSystemShapesAndToolsTheirFaces) {
  nv::test::QtApp<QApplication>();
  const struct {
    int id;
    Qt::CursorShape shape;
  } shapes[] = {
      {nv::kCursorArrow, Qt::ArrowCursor},
      {221, Qt::BusyCursor},
      {165, Qt::DragCopyCursor},
      {19353, Qt::CrossCursor},
      {342, Qt::OpenHandCursor},
      {343, Qt::ClosedHandCursor},
      {212, Qt::SizeAllCursor},
  };
  for (const auto& c : shapes) EXPECT_EQ(ToolCursor({c.id, false}).shape(), c.shape) << c.id;

  const QCursor note = ToolCursor({nv::kToolQuarterNote, true});
  EXPECT_EQ(note.shape(), Qt::BitmapCursor);
  EXPECT_EQ(note.hotSpot(), QPoint(12, 12));
  EXPECT_FALSE(HasRedInCorner(note));
  // Adding 512 to the tool's id puts red into the corner that the plain note leaves free of it.
  EXPECT_TRUE(HasRedInCorner(ToolCursor({nv::kToolQuarterNote + 512, true})));
  // The flipped stem turns the face over.
  EXPECT_NE(ToolCursor({nv::kToolQuarterNote + 2048, true}).pixmap().toImage(),
            note.pixmap().toImage());
  // An id that is no tool's cursor falls back to the arrow.
  EXPECT_EQ(ToolCursor({nv::kToolTrill + 2048, true}).shape(), Qt::ArrowCursor);
  for (int mode : {20607, 20602, 20603})
    EXPECT_EQ(ToolCursor({mode, false}).shape(), Qt::BitmapCursor) << mode;
}

}  // namespace
