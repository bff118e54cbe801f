/*
 * Builds the mouse cursor for a cursor choice by trying sources in order: the table of system
 * shapes, the mode pictures made here, and last the palette face of the tool decoded from the id.
 * A choice that fits none of them gives the arrow. Pictures pass through FromPicture, which puts
 * them on a canvas with the same hot spot.
 */
#include "app/ui/tool_cursors.h"

#include <QPainter>
#include <QPixmap>

#include "app/ui/command_labels.h"
#include "app/ui/palette_faces.h"
#include "app/ui/voice_button_faces.h"
#include "editor/tool_cursor_ids.h"

namespace {

constexpr int kCursorSide = 32;
// The canvas leaves 8 pixels beyond the face at the right and bottom; the erase mark, from 25 to
// 30, lies there and does not cover the face.
constexpr int kFaceSide = 24;

// Cursors of the modes.
constexpr int kBusyCursor = 221;
constexpr int kHiddenSymbolsCursor = 20607;
constexpr int kDeleteCursor = 20602;
constexpr int kZoomCursor = 20603;
constexpr int kPasteCursor = 165;
constexpr int kSelectCursor = 19353;
constexpr int kHandOpenCursor = 342;
constexpr int kHandClosedCursor = 343;
constexpr int kNudgeCursor = 212;
// The Zoom command, whose icon the zoom cursor shows.
constexpr uint32_t kZoomCommand = 375;

struct TSystemCursor {
  int id;
  Qt::CursorShape shape;
};
constexpr TSystemCursor kSystemCursors[] = {
    {kBusyCursor, Qt::BusyCursor},
    {kPasteCursor, Qt::DragCopyCursor},
    {kSelectCursor, Qt::CrossCursor},
    {kHandOpenCursor, Qt::OpenHandCursor},
    {kHandClosedCursor, Qt::ClosedHandCursor},
    {kNudgeCursor, Qt::SizeAllCursor},
};

void DrawEraseMark(QPainter& p) {
  p.setPen(QPen(QColor(0xcc, 0, 0), 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(25, 25), QPointF(30, 30));
  p.drawLine(QPointF(30, 25), QPointF(25, 30));
}

// The picture in the upper left 24 x 24 of the cursor; the hot spot is
// its centre.
QCursor FromPicture(const QPixmap& face, bool erase, bool turned) {
  QPixmap canvas(kCursorSide, kCursorSide);
  canvas.fill(Qt::transparent);
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  if (turned) {
    p.save();
    // Turning by 180 degrees about the origin moves the face to negative coordinates; the shift by
    // 24 brings it back, so corner (0, 0) lands on (24, 24).
    p.translate(kFaceSide, kFaceSide);
    p.rotate(180);
    p.drawPixmap(0, 0, face);
    p.restore();
  } else {
    p.drawPixmap(0, 0, face);
  }
  // Drawn after restore, so the mark stays at the lower right even when the face is turned.
  if (erase) DrawEraseMark(p);
  // Painting must end before the canvas is copied into the cursor.
  p.end();
  return QCursor(canvas, kFaceSide / 2, kFaceSide / 2);
}

}  // namespace

QCursor ToolCursor(const nv::TCursorChoice& choice) {
  for (const TSystemCursor& system : kSystemCursors)
    if (system.id == choice.cursor) return QCursor(system.shape);
  switch (choice.cursor) {
    case kHiddenSymbolsCursor:
      return FromPicture(VoiceVisibilityFace(false).pixmap(kFaceSide), false, false);
    case kZoomCursor: return FromPicture(CommandIcon(kZoomCommand).pixmap(kFaceSide), false, false);
    case kDeleteCursor: {
      // A cross over the hot spot: a click deletes what is under it.
      QPixmap cross(kFaceSide, kFaceSide);
      cross.fill(Qt::transparent);
      QPainter p(&cross);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor(0xcc, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
      // The strokes cross at (12, 12), the hot spot set in FromPicture.
      p.drawLine(QPointF(5, 5), QPointF(19, 19));
      p.drawLine(QPointF(19, 5), QPointF(5, 19));
      p.end();
      return FromPicture(cross, false, false);
    }
    default: break;
  }
  if (!choice.fromLibrary) return QCursor(Qt::ArrowCursor);
  const nv::TToolCursorId tool = nv::DecodeToolCursorId(choice.cursor);
  if (tool.tool == 0) return QCursor(Qt::ArrowCursor);
  return FromPicture(PaletteFace(tool.tool, QSize(kFaceSide, kFaceSide)).pixmap(kFaceSide),
                     tool.erase, tool.flippedStem);
}
