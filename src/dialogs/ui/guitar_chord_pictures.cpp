/*
 * Draws the chord dialogs' pictures and mouse cursors in code, in the colours of the application's
 * palette where they stand on a button. A bitmap id is looked up in a table that gives the sign
 * and the face; DrawPicture prepares the background and frame and DrawGlyph puts the sign inside.
 * Cursors have their own id mapping and drawing. Nothing is cached, so each call paints anew, and
 * a QApplication must exist by then.
 */
#include "dialogs/ui/guitar_chord_pictures.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <array>

namespace {

enum class Glyph {
  kMarker,
  kMute,
  kBarre,
  kClear,
  kCopy,
  kPaste,
  kExport,
  kImport,
  kReset,
  kClearLibrary,
  kLegend
};
// kPlain means the larger picture without a frame on a transparent ground; the other faces are
// button faces with a frame.
enum class Face { kPlain, kNormal, kPushed, kDisabled };

struct TChordPicture {
  int id;
  Glyph glyph;
  Face face;
};

// Tool buttons come in pairs (normal, pushed); Paste also has a disabled
// face.
constexpr std::array<TChordPicture, 18> kChordPictures = {{
    {132, Glyph::kLegend, Face::kPlain},
    {136, Glyph::kImport, Face::kPlain},
    {137, Glyph::kExport, Face::kPlain},
    {138, Glyph::kReset, Face::kPlain},
    {139, Glyph::kClearLibrary, Face::kPlain},
    {1024, Glyph::kMarker, Face::kNormal},
    {1025, Glyph::kMarker, Face::kPushed},
    {1028, Glyph::kMute, Face::kNormal},
    {1029, Glyph::kMute, Face::kPushed},
    {1032, Glyph::kBarre, Face::kNormal},
    {1033, Glyph::kBarre, Face::kPushed},
    {1036, Glyph::kClear, Face::kNormal},
    {1037, Glyph::kClear, Face::kPushed},
    {1040, Glyph::kCopy, Face::kNormal},
    {1041, Glyph::kCopy, Face::kPushed},
    {1044, Glyph::kPaste, Face::kNormal},
    {1045, Glyph::kPaste, Face::kPushed},
    {1046, Glyph::kPaste, Face::kDisabled},
}};
constexpr int kButtonPictureSize = 26;
constexpr int kLibraryPictureSize = 30;
constexpr QSize kLegendSize(104, 60);

// A small grid of four strings and three frets in the rectangle.
void DrawGrid(QPainter& p, const QRectF& r) {
  // Dividing by 3 puts the first and last of the four lines on the edges: a width of 18 gives
  // lines at 0, 6, 12 and 18. The caller's pen is used.
  for (int i = 0; i < 4; ++i) {
    const double x = r.left() + r.width() * i / 3.0;
    p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
  }
  for (int i = 0; i < 4; ++i) {
    const double y = r.top() + r.height() * i / 3.0;
    p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
  }
}

void DrawPage(QPainter& p, const QRectF& r) {
  // The white fill hides what lies beneath, which lets pages overlap. The brush is reset so that
  // later shapes stay hollow unless they set their own.
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.setBrush(Qt::NoBrush);
}

void DrawArrow(QPainter& p, QPointF from, QPointF to) {
  p.drawLine(from, to);
  // d is the arrow's direction at a length of 4, and the lower bound of 1 avoids dividing by zero
  // when both points coincide. From (0,0) to (10,0), d is (4,0) and n is (0,4), so the head has
  // its tip at (12,0) and its corners at (6,4) and (6,-4).
  const QPointF d = (to - from) / std::max(1.0, QLineF(from, to).length()) * 4.0;
  const QPointF n(-d.y(), d.x());
  QPainterPath head;
  head.moveTo(to + d * 0.5);
  head.lineTo(to - d + n);
  head.lineTo(to - d - n);
  head.closeSubpath();
  p.fillPath(head, p.pen().color());
}

void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& r, const QColor& ink, const QColor& mark) {
  p.setPen(QPen(ink, 1.2));
  const QPointF c = r.center();
  // Signs are laid out in tenths of the width, so they scale with the picture: a 26 pixel button
  // leaves an area of 20 and u is 2, a 30 pixel picture leaves 24 and u is 2.4.
  const double u = r.width() / 10.0;
  switch (glyph) {
    case Glyph::kMarker:
      DrawGrid(p, r.adjusted(u, u, -u, -u));
      p.setBrush(mark);
      p.drawEllipse(c + QPointF(-u * 0.3, u * 0.6), u * 1.3, u * 1.3);
      break;
    case Glyph::kMute: {
      // The grid starts lower here to leave room for the cross above it. Its second line lies at u
      // + 8u/3, about 3.7u, which is where the cross is centred.
      DrawGrid(p, r.adjusted(u, u * 3, -u, -u));
      p.setPen(QPen(mark, 1.6));
      const QPointF top(r.left() + u * 3.7, r.top() + u * 1.3);
      p.drawLine(top + QPointF(-u, -u), top + QPointF(u, u));
      p.drawLine(top + QPointF(-u, u), top + QPointF(u, -u));
      break;
    }
    case Glyph::kBarre:
      DrawGrid(p, r.adjusted(u, u, -u, -u));
      p.setBrush(mark);
      // Without a pen the bar has no outline in the ink colour.
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(QRectF(r.left() + u * 0.5, c.y() - u * 0.8, r.width() - u, u * 1.6),
                        u * 0.8, u * 0.8);
      break;
    case Glyph::kClear:
      DrawGrid(p, r.adjusted(u, u, -u, -u));
      p.setPen(QPen(QColor(0xc0, 0, 0), 2.0));
      p.drawLine(r.topLeft() + QPointF(u * 2, u * 2), r.bottomRight() - QPointF(u * 2, u * 2));
      break;
    case Glyph::kCopy:
      DrawPage(p, QRectF(r.left() + u, r.top() + u, u * 5, u * 6));
      // The second page is drawn later and covers the corner of the first, which gives the look of
      // a stack.
      DrawPage(p, QRectF(r.left() + u * 4, r.top() + u * 3, u * 5, u * 6));
      DrawGrid(p, QRectF(r.left() + u * 5, r.top() + u * 4.5, u * 3, u * 3));
      break;
    case Glyph::kPaste:
      p.setBrush(QColor(0xc8, 0xa0, 0x60));
      p.drawRect(QRectF(r.left() + u, r.top() + u * 1.5, u * 6, u * 7.5));
      p.setBrush(Qt::NoBrush);
      DrawPage(p, QRectF(r.left() + u * 4, r.top() + u * 3.5, u * 5, u * 5.5));
      DrawGrid(p, QRectF(r.left() + u * 5, r.top() + u * 4.7, u * 3, u * 3));
      break;
    case Glyph::kExport:
    case Glyph::kImport: {
      DrawPage(p, QRectF(r.left() + u * 4.5, r.top() + u, u * 4.5, u * 8));
      DrawGrid(p, QRectF(r.left() + u * 5.3, r.top() + u * 2.5, u * 3, u * 3));
      p.setPen(QPen(mark, 1.8));
      // Both signs share the page and the two end points; the arrow's direction alone tells them
      // apart.
      const QPointF outside(r.left() + u * 0.5, c.y() + u * 2),
          inside(r.left() + u * 5, c.y() + u * 2);
      if (glyph == Glyph::kExport)
        DrawArrow(p, inside, outside);
      else
        DrawArrow(p, outside, inside);
      break;
    }
    case Glyph::kReset: {
      p.setPen(QPen(mark, 1.8));
      const QRectF ring(r.left() + u * 2, r.top() + u * 2, u * 6, u * 6);
      // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
      // arc starts at 60 and spans 280 degrees, leaving a gap of 80 on the right, and the arrow is
      // placed at the gap's upper end.
      p.drawArc(ring, 60 * 16, 280 * 16);
      DrawArrow(p, ring.center() + QPointF(u * 1.2, -u * 3.3),
                ring.center() + QPointF(u * 2.6, -u * 2.2));
      break;
    }
    case Glyph::kClearLibrary:
      DrawPage(p, QRectF(r.left() + u * 2, r.top() + u, u * 6, u * 8));
      p.setPen(QPen(QColor(0xc0, 0, 0), 2.0));
      p.drawLine(QPointF(r.left() + u * 3, r.top() + u * 3),
                 QPointF(r.left() + u * 7, r.top() + u * 7));
      p.drawLine(QPointF(r.left() + u * 7, r.top() + u * 3),
                 QPointF(r.left() + u * 3, r.top() + u * 7));
      break;
    // DrawPicture sends the legend to DrawLegend before it gets here, so there is nothing to draw.
    case Glyph::kLegend: break;
  }
}

// The Frets page's picture: what the three markers look like on a
// diagram (a dot on a fret, a cross above a muted string, a barre).
QPixmap DrawLegend() {
  const QPalette palette = QApplication::palette();
  QPixmap pixmap(kLegendSize);
  pixmap.fill(palette.color(QPalette::Button));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = palette.color(QPalette::ButtonText);
  // The 14 pixels above the grid hold the signs that stand over the strings.
  const QRectF grid(14, 14, 76, 40);
  p.setPen(QPen(ink, 1.0));
  // Six lines make five gaps of 15.2 pixels.
  for (int i = 0; i < 6; ++i) {
    const double x = grid.left() + grid.width() * i / 5.0;
    p.drawLine(QPointF(x, grid.top()), QPointF(x, grid.bottom()));
  }
  for (int i = 0; i < 4; ++i) {
    const double y = grid.top() + grid.height() * i / 3.0;
    p.drawLine(QPointF(grid.left(), y), QPointF(grid.right(), y));
  }
  p.fillRect(QRectF(grid.left(), grid.top() - 3, grid.width(), 3), ink);
  p.setPen(QPen(ink, 1.4));
  // The cross is centred at y = 6 and reaches from 3 to 9, clear of the thick top bar that starts
  // at 11.
  const QPointF muted(grid.left(), grid.top() - 8);
  p.drawLine(muted + QPointF(-3, -3), muted + QPointF(3, 3));
  p.drawLine(muted + QPointF(-3, 3), muted + QPointF(3, -3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(grid.right(), grid.top() - 8), 3, 3);
  p.setBrush(ink);
  p.setPen(Qt::NoPen);
  // Two fifths across is the third string, and three sixths down is the middle of the second of
  // three fret spaces: x = 44.4, y = 34.
  p.drawEllipse(QPointF(grid.left() + grid.width() * 2 / 5.0, grid.top() + grid.height() * 3 / 6.0),
                4, 4);
  // The bar runs from the second string to the last and 4 pixels past each, from x = 25.2 to 94.
  // One sixth down is the middle of the first fret space.
  p.drawRoundedRect(QRectF(grid.left() + grid.width() / 5.0 - 4,
                           grid.top() + grid.height() / 6.0 - 3, grid.width() * 4 / 5.0 + 8, 6),
                    3, 3);
  return pixmap;
}

QPixmap DrawPicture(const TChordPicture& picture) {
  if (picture.glyph == Glyph::kLegend) return DrawLegend();
  const QPalette palette = QApplication::palette();
  const int size = picture.face == Face::kPlain ? kLibraryPictureSize : kButtonPictureSize;
  QPixmap pixmap(size, size);
  pixmap.fill(picture.face == Face::kPlain ? Qt::transparent : palette.color(QPalette::Button));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The margin of 3 keeps the sign off the frame lines.
  QRectF area(3, 3, size - 6, size - 6);
  if (picture.face != Face::kPlain) {
    // A raised or sunken frame in the button's light and dark shades.
    const bool pushed = picture.face == Face::kPushed;
    const QColor light = palette.color(QPalette::Light), dark = palette.color(QPalette::Dark);
    if (pushed) p.fillRect(QRectF(1, 1, size - 2, size - 2), palette.color(QPalette::Midlight));
    // Light above and left with dark below and right looks raised; swapping the two makes the
    // button look sunken.
    p.setPen(pushed ? dark : light);
    p.drawLine(0, 0, size - 1, 0);
    p.drawLine(0, 0, 0, size - 1);
    p.setPen(pushed ? light : dark);
    p.drawLine(size - 1, 1, size - 1, size - 1);
    p.drawLine(1, size - 1, size - 1, size - 1);
    // The sign moves with the pressed face by one pixel right and down.
    if (pushed) area.translate(1, 1);
  }
  const bool disabled = picture.face == Face::kDisabled;
  const QColor ink = disabled ? palette.color(QPalette::Disabled, QPalette::ButtonText)
                              : palette.color(QPalette::ButtonText);
  // A disabled picture uses its grey for the mark too, so no colour stands out.
  const QColor mark = disabled ? ink : QColor(0x00, 0x00, 0x80);
  DrawGlyph(p, picture.glyph, area, ink, mark);
  return pixmap;
}

}  // namespace

QPixmap GuitarChordBitmap(int id) {
  for (const TChordPicture& picture : kChordPictures)
    if (picture.id == id) return DrawPicture(picture);
  // An id that is not in the table gives a null pixmap.
  return {};
}

// These ids are not the bitmap ids: 1025 is the mute cursor here but the pushed marker button in
// the table above. An id without a tool gets the plain arrow.
QCursor GuitarChordCursor(int id) {
  constexpr int kCursorSize = 32;
  constexpr int kHot = 8;
  Glyph glyph = Glyph::kMarker;
  switch (id) {
    case 1024: glyph = Glyph::kMarker; break;
    case 1025: glyph = Glyph::kMute; break;
    case 1026:
    case 1039: glyph = Glyph::kBarre; break;
    default: return QCursor(Qt::ArrowCursor);
  }
  QPixmap pixmap(kCursorSize, kCursorSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A cross hair at the hot spot, the tool's sign beside it.
  for (const auto& [colour, width] :
       {std::pair{QColor(Qt::white), 3.0}, std::pair{QColor(Qt::black), 1.0}}) {
    // The wide white cross is drawn first and the thin black one over it, so the white edge keeps
    // the cross hair visible on dark ground.
    p.setPen(QPen(colour, width));
    p.drawLine(QPointF(kHot, 1), QPointF(kHot, kHot * 2 - 1));
    p.drawLine(QPointF(1, kHot), QPointF(kHot * 2 - 1, kHot));
  }
  // The sign fills 11 to 27 in both directions, below and right of the hot spot, so it does not
  // cover the point being aimed at.
  const QRectF sign(kHot + 3, kHot + 3, 16, 16);
  p.setPen(QPen(Qt::black, 1.6));
  if (glyph == Glyph::kMarker) {
    p.setBrush(QColor(0, 0, 0x80));
    p.drawEllipse(sign.center(), 4, 4);
  } else if (glyph == Glyph::kMute) {
    p.drawLine(sign.topLeft() + QPointF(3, 3), sign.bottomRight() - QPointF(3, 3));
    p.drawLine(QPointF(sign.right() - 3, sign.top() + 3),
               QPointF(sign.left() + 3, sign.bottom() - 3));
  } else {
    p.setBrush(QColor(0, 0, 0x80));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(sign.left(), sign.center().y() - 3, sign.width(), 6), 3, 3);
    // This id shares the barre sign and adds an arrow below it, from x = 19 to 27 at y = 26; the
    // head ends at 29, still inside the 32 pixels.
    if (id == 1039) {
      p.setPen(QPen(Qt::black, 1.4));
      DrawArrow(p, sign.center() + QPointF(0, 7), sign.center() + QPointF(8, 7));
    }
  }
  // Painting has to end before the pixmap is handed to the cursor.
  p.end();
  return QCursor(pixmap, kHot, kHot);
}
