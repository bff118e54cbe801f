/*
 * Paints button icons in code, each as one pixmap of 24 and one of 48 pixels, so that Qt can pick
 * the size that suits the screen. One function builds its picture from shapes, the other starts
 * from a command's existing icon and may strike it through. Neither keeps any state, so a change
 * of colour or mode needs a new icon.
 */
#include "app/ui/voice_button_faces.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/ui/command_labels.h"
#include "platform/ui/color_ref.h"

namespace {

constexpr uint32_t kVoiceVisibilityCommand = 33189;
constexpr int kVoiceFaceSide = 24;
const QColor kStrikeInk(0x2e, 0x34, 0x36);

}  // namespace

// A quaver in the voice's colour, drawn at the bar's sizes.
QIcon VoiceColorFace(uint32_t colour) {
  QIcon icon;
  for (int size : {kVoiceFaceSide, 2 * kVoiceFaceSide}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on the shapes use 24-unit coordinates; the factor is 1 for the small pixmap and 2
    // for the large one.
    painter.scale(size / double(kVoiceFaceSide), size / double(kVoiceFaceSide));
    const QColor ink = ColorRefToQColor(colour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // The shift and tilt are for the note head alone; without the restore the stem and flag would
    // be moved and turned as well.
    painter.save();
    painter.translate(9, 18);
    painter.rotate(-20);
    painter.drawEllipse(QPointF(0, 0), 3.6, 2.7);
    painter.restore();
    painter.setPen(QPen(ink, 1.8));
    painter.drawLine(QPointF(12.2, 17.2), QPointF(12.2, 3.5));
    QPainterPath flag(QPointF(12.2, 3.5));
    flag.cubicTo(QPointF(13.5, 7), QPointF(18.5, 8), QPointF(16.5, 13.5));
    // The flag is an open curve, and a brush left set would fill the area between it and its
    // chord.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(flag);
    // A light rim keeps a dark voice visible on a dark bar.
    painter.setPen(QPen(QColor(255, 255, 255, 90), 0.8));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 21, 21), 3, 3);
    icon.addPixmap(pixmap);
  }
  return icon;
}

QIcon VoiceVisibilityFace(bool coloured) {
  const QIcon eye = CommandIcon(kVoiceVisibilityCommand);
  if (coloured) return eye;
  QIcon icon;
  for (int size : {kVoiceFaceSide, 2 * kVoiceFaceSide}) {
    QPixmap pixmap = eye.pixmap(size, size);
    // A painter cannot draw on a null pixmap, so a missing icon is replaced by a transparent one
    // that carries just the stroke.
    if (pixmap.isNull()) {
      pixmap = QPixmap(size, size);
      pixmap.fill(Qt::transparent);
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // This painter is not scaled, so the width follows the size: 2 pixels at 24 and 4 at 48.
    painter.setPen(QPen(kStrikeInk, size / 12.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(size * 0.15, size * 0.85), QPointF(size * 0.85, size * 0.15));
    icon.addPixmap(pixmap);
  }
  return icon;
}
