/*
 * Paints two square pictures at a requested side length. ProgramLogo puts the staff, clef and
 * notes of DrawLogo on a rounded card with transparent corners; SplashPicture puts the same
 * drawing on a framed paper gradient and writes a name from the string table under it.
 */
#include "app/ui/program_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "platform/draw/music_font.h"
#include "platform/string_table.h"

namespace {

constexpr uint8_t kLogoClef = 0x6F;
constexpr uint32_t kSplashName = 128;
const QColor kLogoInk(0x20, 0x2a, 0x44);
const QColor kLogoPaper(0xfb, 0xf8, 0xf0);

// Five staff lines across the square and a clef on them; the clef sits on
// the second line from the bottom, as it does in a score.
void DrawLogo(QPainter& p, const QRectF& square) {
  // The height is eight staff spaces: two above the staff, four within it and two below. At 64
  // pixels a space is 8 and the lines lie at 16, 24, 32, 40 and 48.
  const double space = square.height() / 8;
  const double top = square.top() + 2 * space;
  p.setPen(QPen(kLogoInk, std::max(1.0, space / 9)));
  for (int line = 0; line < 5; ++line) {
    const double y = top + line * space;
    p.drawLine(QPointF(square.left() + space * 0.5, y), QPointF(square.right() - space * 0.5, y));
  }
  QPainterPath clef;
  double advance = 0;
  // If no outline is found for the clef, the staff and notes are still drawn.
  if (nv::AddMusicGlyph(kLogoClef, space, square.left() + space * 1.2, top + 3 * space, clef,
                        &advance)) {
    p.setPen(Qt::NoPen);
    p.setBrush(kLogoInk);
    p.drawPath(clef);
  }
  // Two notes after the clef, heads between the lines.
  p.setBrush(kLogoInk);
  for (int i = 0; i < 2; ++i) {
    const QPointF head(square.left() + space * (4.3 + i * 1.9), top + space * (2.5 - i * 1.0));
    p.save();
    p.translate(head);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), space * 0.62, space * 0.45);
    p.restore();
    p.setPen(QPen(kLogoInk, std::max(1.0, space / 7)));
    p.drawLine(QPointF(head.x() + space * 0.55, head.y() - space * 0.1),
               QPointF(head.x() + space * 0.55, head.y() - space * 3.3));
    // The stem's pen is dropped again so that the next head is filled without an outline.
    p.setPen(Qt::NoPen);
  }
}

}  // namespace

QPixmap ProgramLogo(int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kLogoPaper);
  p.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), side / 10.0, side / 10.0);
  DrawLogo(p, QRectF(0, 0, side, side));
  return pixmap;
}

QPixmap SplashPicture(int side) {
  QPixmap pixmap(side, side);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient paper(0, 0, 0, side);
  paper.setColorAt(0, kLogoPaper);
  paper.setColorAt(1, QColor(0xe8, 0xe2, 0xd2));
  // The gradient covers the whole square, so this pixmap needs no clearing first.
  p.fillRect(QRect(0, 0, side, side), paper);
  p.setPen(QPen(kLogoInk, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(1, 1, side - 2, side - 2));
  // The logo in the upper part, the name in its own band below it.
  DrawLogo(p, QRectF(side * 0.15, side * 0.08, side * 0.7, side * 0.62));
  QFont font("Liberation Serif");
  font.setPixelSize(side / 9);
  font.setBold(true);
  font.setItalic(true);
  p.setFont(font);
  p.setPen(kLogoInk);
  // With a side of 400 the logo ends at 280 and the name is centred between 288 and 368, in a
  // 44-pixel font.
  p.drawText(QRectF(0, side * 0.72, side, side * 0.2), Qt::AlignCenter,
             QString::fromStdString(nv::LoadResString(kSplashName)));
  return pixmap;
}
