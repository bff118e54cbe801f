/*
 * Draws the picture on a palette button as an icon, from a tool number and a pixel size.
 * PaletteFace opens a painter on a transparent pixmap and hands it to DrawFace, which picks a
 * drawing by table, by number range or by single case and falls back to the command's tool tip
 * text. Music signs go through RenderCodes, which writes them into a scratch image and measures
 * the ink, and DrawCodes, which fits that ink into the button; other faces are built from words,
 * lines and curves. The helpers leave the painter's pen, brush and font changed, so each sets what
 * it needs before drawing.
 */
#include "app/ui/palette_faces.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <string>

#include "editor/palette_set.h"
#include "notation/palette_tools.h"
#include "platform/command_resources.h"
#include "platform/draw/dc.h"
#include "platform/draw/music_font.h"
#include "platform/gdi_types.h"

namespace {

// Shared by the faces and the flyout marker; RenderCodes converts it to an RGB value for the
// device context's text colour.
constexpr QColor kInk(0x20, 0x20, 0x20);

// Music-font codes of the tools that are one sign of the font.
struct TGlyphFace {
  int tool;
  // Raw bytes of the music font's encoding, passed to TextOut unconverted. Several bytes draw
  // several signs side by side, as for the double dot.
  const char* codes;
};
// DrawFace searches this table before anything else, so an entry here wins over the word table and
// the number ranges. Tools may share a code: the mezzosoprano, alto and tenor clefs get the same
// picture, as do the dot and the staccato. The four ottava clefs carry just the plain clef's code;
// the inner switch of DrawFace sends them to DrawOctaveClef for the digit.
constexpr TGlyphFace kGlyphFaces[] = {
    {nv::kToolSharp, "\x72"},
    {nv::kToolDoubleSharp, "\x73"},
    {nv::kToolFlat, "\x74"},
    {nv::kToolDoubleFlat, "\x75"},
    {nv::kToolNatural, "\x76"},
    {nv::kToolBreveRest, "\x62"},
    {nv::kToolWholeRest, "\x61"},
    {nv::kToolHalfRest, "\x63"},
    {nv::kToolQuarterRest, "\x64"},
    {nv::kToolEighthRest, "\x65"},
    {nv::kToolSixteenthRest, "\x66"},
    {nv::kToolThirtySecondRest, "\x67"},
    {nv::kToolSixtyFourthRest, "\x68"},
    {nv::kToolHundredTwentyEighthRest, "\x69"},
    {nv::kToolMultipleMeasureRest, "\x7B"},
    {nv::kToolDot, "\x42"},
    {nv::kToolDoubleDot, "\x42\x42"},
    {nv::kToolStaccato, "\x42"},
    {nv::kToolTenuto, "\x50"},
    {nv::kToolAccent, "\x53"},
    {nv::kToolSoftAccent, "\x51"},
    {nv::kToolFermata, "\x7C"},
    {nv::kToolTrill, "\x9B"},
    {nv::kToolMordent, "\x77"},
    {nv::kToolInvertedMordent, "\x78"},
    {nv::kToolTremolo1, "\x8F"},
    {nv::kToolTremolo2, "\x90"},
    {nv::kToolTremolo3, "\x91"},
    {nv::kToolTremolo4, "\x92"},
    {nv::kToolTwoNoteTremolo1, "\x8F"},
    {nv::kToolTwoNoteTremolo2, "\x90"},
    {nv::kToolTwoNoteTremolo3, "\x91"},
    {nv::kToolTwoNoteTremolo4, "\x92"},
    {nv::kToolTrebleClef, "\x6F"},
    {nv::kToolBassClef, "\x70"},
    {nv::kToolMezzosopranoClef, "\x71"},
    {nv::kToolAltoClef, "\x71"},
    {nv::kToolTenorClef, "\x71"},
    {nv::kToolTrebleClefOttavaAlta, "\x6F"},
    {nv::kToolTrebleClefOttavaBassa, "\x6F"},
    {nv::kToolBassClefOttavaAlta, "\x70"},
    {nv::kToolBassClefOttavaBassa, "\x70"},
    {nv::kToolPercussionClef, "\xB3"},
    {nv::kToolSegno, "\x7E"},
    {nv::kToolCoda, "\x7D"},
    {nv::kToolRepeatLastMeasure, "\x8B"},
    {nv::kToolCommonTime, "\x6A"},
    {nv::kToolCutTime, "\x6B"},
    {nv::kToolPedalMark, "\x4B"},
    {nv::kToolPedalRelease, "\x59"},
    {nv::kToolTurn, "\x79"},
    {nv::kToolDownBow, "\xB1"},
    {nv::kToolUpBow, "\xB2"},
    {nv::kToolBreath, "\x21"},
    {nv::kToolArpeggio, "\x60"},
};

// Tools shown as a word (tempo words, dynamics, jumps, tuplets).
struct TWordFace {
  int tool;
  // UTF-8 text, unlike the font codes above: DrawFace decodes it with QString::fromUtf8, which the
  // arrows and thin spaces of the jump words depend on.
  const char* word;
  bool dynamic;  // bold italic serif like the score's dynamics
};
// Tuplet numbers listed here come out in the text font, while the digits of time signatures go
// through the music font in DrawTime.
constexpr TWordFace kWordFaces[] = {
    {nv::kToolPpp, "ppp", true},
    {nv::kToolPianissimo, "pp", true},
    {nv::kToolPiano, "p", true},
    {nv::kToolMezzopiano, "mp", true},
    {nv::kToolMezzoforte, "mf", true},
    {nv::kToolForte, "f", true},
    {nv::kToolFortissimo, "ff", true},
    {nv::kToolFff, "fff", true},
    {nv::kToolSforzato, "sfz", true},
    {nv::kToolSforzando, "sf", true},
    {nv::kToolPppp, "pppp", true},
    {nv::kToolFfff, "ffff", true},
    {nv::kToolFortepiano, "fp", true},
    {nv::kToolLento, "Lento", false},
    {nv::kToolLargo, "Largo", false},
    {nv::kToolAdagio, "Adagio", false},
    {nv::kToolAndante, "Andante", false},
    {nv::kToolAllegro, "Allegro", false},
    {nv::kToolAllegretto, "All.tto", false},
    {nv::kToolPresto, "Presto", false},
    {nv::kToolPrestissimo, "Prestiss.", false},
    {nv::kToolRitenuto, "rit.", false},
    {nv::kToolAccelerando, "accel.", false},
    {nv::kToolDecel, "decel.", false},
    {nv::kToolATempo, "a tempo", false},
    {nv::kToolDaCapoAlCoda, "D.C.\u2009\u2192\u2009Coda", false},
    {nv::kToolDaCapoAlFine, "D.C. Fine", false},
    {nv::kToolDalSegnoAlCoda, "D.S.\u2009\u2192\u2009Coda", false},
    {nv::kToolDaCapoAlSegno, "D.C. al S.", false},
    {nv::kToolFine, "Fine", false},
    {nv::kToolDalSegnoAlFine, "D.S. Fine", false},
    {nv::kToolToCoda, "To Coda", false},
    {nv::kToolDaCapo, "D.C.", false},
    {nv::kToolDalSegno, "D.S.", false},
    {nv::kToolDuplet, "2", false},
    {nv::kToolTriplet, "3", false},
    {nv::kToolQuadruplet, "4", false},
    {nv::kToolQuintuplet, "5", false},
    {nv::kToolSextuplet, "6", false},
    {nv::kToolSeptuplet, "7", false},
    {nv::kToolCustomRhythmicGroup, "n:m", false},
    {nv::kToolOttavaAlto, "8va", false},
    {nv::kToolOttavaBasso, "8vb", false},
    {nv::kToolText, "Abc", false},
    {nv::kToolLyric, "la-", false},
    {nv::kToolGuitarChord, "C7", false},
    {nv::kToolExpression, "espr.", false},
    {nv::kToolParenthesis, "( )", false},
    {nv::kToolCustomTimeSignature, "n/m", false},
};

// Draws music-font codes into an image of `box` and returns the ink's
// bounds; the staff space is `space` pixels.
QImage RenderCodes(const std::string& codes, double space, QRect& ink) {
  // The image is 16 staff spaces square, and the text starts a quarter of the way in with its
  // baseline halfway down, which leaves room for signs that reach far above or below. With a space
  // of 4.6 the side is 73 pixels and the text starts at (18, 36). Ink beyond the image would be
  // cut off and missing from the bounds.
  const int side = static_cast<int>(space * 16);
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The block ends the device context's life before the pixels are scanned, so its drawing is
    // finished when they are read.
    CDC dc(&image);
    LOGFONTA font;
    font.SetFaceName(nv::kMusicFontFace);
    // The font height is 6.4 times the staff space: a space of 4.6 gives 29.44, cut to 29.
    font.lfHeight = static_cast<int32_t>(space * 480 / 75);
    CFont created;
    created.CreateFontIndirect(&font);
    dc.SelectObject(&created);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(kInk.red(), kInk.green(), kInk.blue()));
    dc.SetTextAlign(TA_BASELINE);
    dc.TextOut(side / 4, side / 2, codes);
  }
  // The bounds start inside out, left and top at the far edge and right and bottom at -1, so the
  // first inked pixel sets all four.
  int left = side, top = side, right = -1, bottom = -1;
  for (int y = 0; y < side; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < side; ++x) {
      // Even the faintest coverage counts as ink, so the soft antialiased rim of a sign is not
      // trimmed off when it is copied.
      if (qAlpha(row[x]) == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  // A right edge still at -1 means nothing was inked, and the caller gets an empty rectangle. The
  // two corner points are both inside the QRect, so ink in columns 20 to 29 has a width of 10.
  ink = right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
  return image;
}

// The codes centred in `area`, as large as the area allows up to their
// natural size at `space`.
void DrawCodes(QPainter& p, const std::string& codes, const QRectF& area, double space) {
  QRect ink;
  const QImage image = RenderCodes(codes, space, ink);
  // Codes that leave no ink draw nothing, and the test keeps the divisions below from a zero width
  // or height.
  if (ink.isEmpty()) return;
  // Ink of 10 by 30 pixels in an area of 20 by 15 gives the smallest of 1, 2 and 0.5, so it is
  // drawn 5 by 15. The 1.0 stops a small sign such as the dot from being blown up to fill the
  // button.
  const double scale = std::min({1.0, area.width() / ink.width(), area.height() / ink.height()});
  const QSizeF size(ink.width() * scale, ink.height() * scale);
  // Centring goes by the inked pixels, not by the baseline or the advance width, so signs that
  // hang off the baseline still sit in the middle.
  const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                      size.width(), size.height());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, image, ink);
}

// The size starts at a share of the area's height, 80 percent for dynamics and 60 for other words,
// then drops a pixel at a time until the word fits the width. In an area 20 high, plain text
// starts at 12 pixels. Shrinking stops at 6, so a long word may still be wider than the area, and
// a starting size of 6 or less is kept as it is.
void DrawWord(QPainter& p, const QString& word, const QRectF& area, bool dynamic) {
  QFont font(dynamic ? "Liberation Serif" : "Liberation Sans");
  font.setItalic(dynamic);
  font.setBold(dynamic);
  font.setPixelSize(static_cast<int>(area.height() * (dynamic ? 0.8 : 0.6)));
  while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(word) > area.width())
    font.setPixelSize(font.pixelSize() - 1);
  p.setFont(font);
  p.setPen(kInk);
  p.drawText(area, Qt::AlignCenter, word);
}

// A note of the given value: 0 breve, 1 whole, 2 half, 3 quarter, 4 and
// more with value - 3 flags.
void DrawNote(QPainter& p, const QRectF& a, int value, bool grace = false, int heads = 1) {
  const double h = a.height();
  // Head, stem and flags are all measured from the height; a button that is merely wider gets the
  // same note. At height 20 the normal head has radii of 3.2 and 2.3 pixels.
  const double rx = h * (grace ? 0.11 : 0.16), ry = rx * 0.72;
  const QPointF head(a.center().x() - rx * 0.6, a.bottom() - h * 0.2);
  p.setPen(QPen(kInk, std::max(1.0, h / 16)));
  for (int i = 0; i < heads; ++i) {
    // Further heads stack upward, each one head height above the last. With three heads the top
    // centre lies at 0.66 of the height above the bottom, under the stem's end at 0.88; a fourth
    // would pass it.
    const QPointF c(head.x(), head.y() - i * ry * 2);
    // The shift and tilt must not outlast the head: restoring brings back the button's coordinates
    // for the next head and the stem.
    p.save();
    p.translate(c);
    p.rotate(-20);
    p.setBrush(value >= 3 ? QBrush(kInk) : Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), rx, ry);
    p.restore();
  }
  if (value == 0) {
    p.drawLine(QPointF(head.x() - rx * 1.4, head.y() - ry * 1.6),
               QPointF(head.x() - rx * 1.4, head.y() + ry * 1.6));
    p.drawLine(QPointF(head.x() + rx * 1.4, head.y() - ry * 1.6),
               QPointF(head.x() + rx * 1.4, head.y() + ry * 1.6));
  }
  // Breve and whole note have no stem, so they are complete here.
  if (value < 2) return;
  const double stemX = head.x() + rx * 0.9;
  const double top = a.top() + h * (grace ? 0.3 : 0.12);
  p.drawLine(QPointF(stemX, head.y() - ry * 0.3), QPointF(stemX, top));
  // For half and quarter notes the count is -1 and 0, so they get no flag. Value 5 gets two, the
  // second starting 12 percent of the height below the first.
  for (int flag = 0; flag < value - 3; ++flag) {
    const double y = top + flag * h * 0.12;
    QPainterPath path(QPointF(stemX, y));
    path.cubicTo(QPointF(stemX + rx * 0.4, y + h * 0.12), QPointF(stemX + rx * 1.8, y + h * 0.14),
                 QPointF(stemX + rx * 1.1, y + h * 0.3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  // A slash rising to the right through the stem marks the grace note, on top of its smaller head
  // and shorter stem.
  if (grace)
    p.drawLine(QPointF(stemX - rx * 1.2, top + h * 0.28),
               QPointF(stemX + rx * 1.4, top + h * 0.08));
}

// Two filled notes joined by a bar across their stem tops. A `which` of 0 runs the beam past the
// right stem by a quarter of the height, 1 runs it past the left stem, and other values stop it at
// both stems.
void DrawBeamed(QPainter& p, const QRectF& a, int which) {
  const double h = a.height();
  p.setPen(QPen(kInk, std::max(1.0, h / 16)));
  p.setBrush(kInk);
  const double x1 = a.left() + a.width() * 0.3, x2 = a.right() - a.width() * 0.22;
  const double top = a.top() + h * 0.18, bottom = a.bottom() - h * 0.22;
  for (double x : {x1, x2}) {
    p.drawEllipse(QPointF(x - h * 0.1, bottom), h * 0.12, h * 0.09);
    p.drawLine(QPointF(x, bottom), QPointF(x, top));
  }
  // Right, left or middle beam: the beam leaves the note on that side.
  const double from = which == 1 ? x1 - h * 0.25 : x1, to = which == 0 ? x2 + h * 0.25 : x2;
  p.fillRect(QRectF(from, top, to - from, h * 0.1), kInk);
}

// Bars are placed by their left edge and dots by their centre, in fixed pixels from the middle,
// while the heights follow the button. For the left repeat the thick bar covers -4 to -1, the thin
// one 0.5 to 1.7 and the dots 2.6 to 5.4. DrawFace returns after this call without trying the
// short name, so a tool added to its barline range needs a case here.
void DrawBarline(QPainter& p, const QRectF& a, int tool) {
  const double h = a.height(), cx = a.center().x();
  const double top = a.top() + h * 0.15, bottom = a.bottom() - h * 0.15;
  const auto thin = [&](double x) { p.fillRect(QRectF(x, top, 1.2, bottom - top), kInk); };
  const auto thick = [&](double x) { p.fillRect(QRectF(x, top, 3, bottom - top), kInk); };
  // This leaves the painter without a pen. Bars drawn afterwards still appear, because fillRect
  // takes its colour directly and uses no pen.
  const auto dots = [&](double x) {
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(x, a.center().y() - h * 0.1), 1.4, 1.4);
    p.drawEllipse(QPointF(x, a.center().y() + h * 0.1), 1.4, 1.4);
  };
  switch (tool) {
    case nv::kToolBarline: thin(cx); break;
    case nv::kToolDoubleBarline:
      thin(cx - 2);
      thin(cx + 2);
      break;
    case nv::kToolEndingBarline:
      thin(cx - 3);
      thick(cx);
      break;
    case nv::kToolLeftRepeat:
      thick(cx - 4);
      thin(cx + 0.5);
      dots(cx + 4);
      break;
    case nv::kToolRightRepeat:
      dots(cx - 4);
      thin(cx - 1.5);
      thick(cx + 1);
      break;
    case nv::kToolDoubleRepeat:
      dots(cx - 6);
      thin(cx - 3);
      thick(cx - 1);
      thin(cx + 3);
      dots(cx + 6);
      break;
    // The bracket has one hanging end: on the left for the start, where the number goes too, and
    // on the right for the end.
    case nv::kToolStartOfAlternative:
    case nv::kToolEndOfAlternative: {
      p.setPen(QPen(kInk, 1.2));
      const double left = a.left() + 4, right = a.right() - 4, y = top + 2;
      p.drawLine(QPointF(left, y), QPointF(right, y));
      p.drawLine(QPointF(tool == nv::kToolStartOfAlternative ? left : right, y),
                 QPointF(tool == nv::kToolStartOfAlternative ? left : right, a.center().y()));
      if (tool == nv::kToolStartOfAlternative)
        DrawWord(p, "1.", QRectF(left + 1, y + 1, right - left, h * 0.35), false);
      break;
    }
  }
}

// The lines meet on the left when opening and on the right otherwise, and spread to 28 percent of
// the height on either side of the middle.
void DrawHairpin(QPainter& p, const QRectF& a, bool opening) {
  p.setPen(QPen(kInk, 1.2));
  const double l = a.left() + 5, r = a.right() - 5, c = a.center().y(), s = a.height() * 0.28;
  if (opening) {
    p.drawLine(QPointF(l, c), QPointF(r, c - s));
    p.drawLine(QPointF(l, c), QPointF(r, c + s));
  } else {
    p.drawLine(QPointF(r, c), QPointF(l, c - s));
    p.drawLine(QPointF(r, c), QPointF(l, c + s));
  }
}

// Arcs are spaced evenly about the middle: a single one has offset 0, two have -0.5 and 0.5, which
// at height 20 is 2.2 pixels up and down. The control point lies below the end points, so the arcs
// sag downward.
void DrawSlur(QPainter& p, const QRectF& a, int count) {
  p.setPen(QPen(kInk, 1.3));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < count; ++i) {
    const double y = a.center().y() + (i - (count - 1) / 2.0) * a.height() * 0.22;
    QPainterPath arc(QPointF(a.left() + 3, y - 2));
    arc.quadTo(QPointF(a.center().x(), y + a.height() * 0.25), QPointF(a.right() - 3, y - 2));
    p.drawPath(arc);
  }
}

// A key signature: the accidental and how many.
void DrawKey(QPainter& p, const QRectF& a, int tool, double space) {
  // The counts are distances between tool numbers, so the key tools must stay consecutive in order
  // of rising accidentals. C major gives 0 sharps and the tool after it 1, while the flats begin
  // at 1 with F major.
  const int sharps =
      tool >= nv::kToolKeyCMajor && tool <= nv::kToolKeyCSharpMajor ? tool - nv::kToolKeyCMajor : 0;
  const int flats = tool >= nv::kToolKeyFMajor && tool <= nv::kToolKeyCFlatMajor
                        ? tool - nv::kToolKeyFMajor + 1
                        : 0;
  // C major has no accidentals to count and is shown as a natural sign.
  if (sharps == 0 && flats == 0) {
    DrawCodes(p, "\x76", a.adjusted(4, 3, -4, -3), space);
    return;
  }
  const QRectF count(a.left(), a.top(), a.width() * 0.45, a.height());
  DrawWord(p, QString::number(sharps + flats), count, false);
  DrawCodes(p, sharps ? "\x72" : "\x74",
            QRectF(a.left() + a.width() * 0.45, a.top() + 3, a.width() * 0.5, a.height() - 6),
            space);
}

// The digits are music-font codes, not text. Each number is fitted to its own half on its own,
// with two pixels kept free at the top and bottom edges.
void DrawTime(QPainter& p, const QRectF& a, const char* top, const char* bottom, double space) {
  const QRectF upper(a.left(), a.top() + 2, a.width(), a.height() / 2 - 2);
  const QRectF lower(a.left(), a.center().y(), a.width(), a.height() / 2 - 2);
  DrawCodes(p, top, upper, space);
  DrawCodes(p, bottom, lower, space);
}

// A strip of 28 percent of the height is set aside for the 8, above or below, and the clef is
// fitted into the rest. At height 25 the digit gets 7 pixels and the clef 18, less one at each
// end.
void DrawOctaveClef(QPainter& p, const QRectF& a, const char* clef, bool above, double space) {
  const double digit = a.height() * 0.28;
  const QRectF sign(a.left(), a.top() + (above ? digit : 0), a.width(), a.height() - digit);
  DrawCodes(p, clef, sign.adjusted(2, 1, -2, -1), space);
  DrawCodes(p, "\x38", QRectF(a.left(), above ? a.top() : a.bottom() - digit, a.width(), digit),
            space);
}

// An offset of 0 shows A or 1, and 9 shows J or 10. The style is read at the moment of drawing, so
// an icon made earlier keeps its old text until a new face is made.
void DrawRehearsal(QPainter& p, const QRectF& a, int tool) {
  const QRectF box = a.adjusted(4, 4, -4, -4);
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(box);
  const int n = tool - nv::kToolRehearsalMark0;
  DrawWord(
      p,
      nv::ThePaletteSet().GetRehearsalLetters() ? QString(QChar('A' + n)) : QString::number(n + 1),
      box, false);
}

void DrawNudge(QPainter& p, const QRectF& a) {
  p.setPen(QPen(kInk, 1.4));
  const QPointF c = a.center();
  const double s = a.height() * 0.32;
  p.drawLine(c - QPointF(s, 0), c + QPointF(s, 0));
  p.drawLine(c - QPointF(0, s), c + QPointF(0, s));
  for (const QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
    const QPointF tip = c + d * s;
    // Swapping the coordinates of d gives the direction across the arrow. For the right-hand arrow
    // d is (1, 0) and side is (0, 1), so the barbs run from the tip three pixels back and three up
    // or down.
    const QPointF side(d.y(), d.x());
    p.drawLine(tip, tip - d * 3 + side * 3);
    p.drawLine(tip, tip - d * 3 - side * 3);
  }
}

// The flag picks the end of the line that gets the upright stroke, left when set and right when
// not; the second form also has a short slanted stroke at the middle.
void DrawPedalBracket(QPainter& p, const QRectF& a, bool start) {
  p.setPen(QPen(kInk, 1.3));
  const double y = a.bottom() - a.height() * 0.3, l = a.left() + 4, r = a.right() - 4;
  p.drawLine(QPointF(l, y), QPointF(r, y));
  p.drawLine(QPointF(start ? l : r, y), QPointF(start ? l : r, a.top() + a.height() * 0.3));
  if (!start) p.drawLine(QPointF(l + (r - l) / 2, y), QPointF(l + (r - l) / 2 + 3, y - 5));
}

// The first match wins: glyph table, word table, runs of consecutive tool numbers, single tools,
// barlines, and last the short name. A tool number placed inside one of the runs is therefore
// drawn by that run's helper unless an earlier step takes it.
void DrawFace(QPainter& p, int tool, const QRectF& a) {
  // The staff space is a fifth of the height, held between 3 and 4.6 pixels: height 20 gives 4,
  // height 10 is raised to 3, and from 23 upward signs stop growing with the button.
  const double space = std::max(3.0, std::min(a.height(), 23.0) / 5);
  for (const TGlyphFace& g : kGlyphFaces) {
    if (g.tool != tool) continue;
    switch (tool) {
      case nv::kToolTrebleClefOttavaAlta: DrawOctaveClef(p, a, g.codes, true, space); return;
      case nv::kToolTrebleClefOttavaBassa: DrawOctaveClef(p, a, g.codes, false, space); return;
      case nv::kToolBassClefOttavaAlta: DrawOctaveClef(p, a, g.codes, true, space); return;
      case nv::kToolBassClefOttavaBassa: DrawOctaveClef(p, a, g.codes, false, space); return;
      default: DrawCodes(p, g.codes, a.adjusted(3, 3, -3, -3), space); return;
    }
  }
  for (const TWordFace& w : kWordFaces)
    if (w.tool == tool)
      return DrawWord(p, QString::fromUtf8(w.word), a.adjusted(1, 1, -1, -1), w.dynamic);
  if (tool >= nv::kToolBreveNote && tool <= nv::kToolHundredTwentyEighthNote)
    return DrawNote(p, a.adjusted(2, 1, -2, -1), tool - nv::kToolBreveNote);
  if (tool >= nv::kToolRightBeam && tool <= nv::kToolLeftBeam)
    return DrawBeamed(p, a, tool - nv::kToolRightBeam);
  if (tool >= nv::kToolKeyCMajor && tool <= nv::kToolKeyCFlatMajor)
    return DrawKey(p, a, tool, space);
  if (tool >= nv::kToolRehearsalMark0 && tool <= nv::kToolRehearsalMark9)
    return DrawRehearsal(p, a, tool);
  switch (tool) {
    case nv::kToolCluster: return DrawNote(p, a.adjusted(2, 1, -2, -1), 3, false, 3);
    case nv::kToolGraceNote: return DrawNote(p, a.adjusted(2, 1, -2, -1), 4, true);
    case nv::kToolTie: return DrawSlur(p, a, 1);
    case nv::kToolMultipleTie: return DrawSlur(p, a, 2);
    case nv::kToolLegato: return DrawSlur(p, a, 1);
    case nv::kToolTwoTwoTime: return DrawTime(p, a, "2", "2", space);
    case nv::kToolTwoFourTime: return DrawTime(p, a, "2", "4", space);
    case nv::kToolThreeFourTime: return DrawTime(p, a, "3", "4", space);
    case nv::kToolFourFourTime: return DrawTime(p, a, "4", "4", space);
    case nv::kToolThreeEightTime: return DrawTime(p, a, "3", "8", space);
    case nv::kToolSixEightTime: return DrawTime(p, a, "6", "8", space);
    case nv::kToolCrescendoHairpin:
    case nv::kToolCrescendoWord: return DrawHairpin(p, a, true);
    case nv::kToolDecrescendoHairpin:
    case nv::kToolDecrescendoWord: return DrawHairpin(p, a, false);
    case nv::kToolMetronomeMark: {
      DrawCodes(p, "\x3E", QRectF(a.left() + 2, a.top() + 2, a.width() * 0.4, a.height() - 4),
                space);
      return DrawWord(p, "= 120",
                      QRectF(a.left() + a.width() * 0.4, a.top(), a.width() * 0.6, a.height()),
                      false);
    }
    case nv::kToolPedalNotchedLine: return DrawPedalBracket(p, a, true);
    case nv::kToolPedalPlainLine: return DrawPedalBracket(p, a, false);
    case nv::kToolGlissando: {
      p.setPen(QPen(kInk, 1.3));
      return p.drawLine(QPointF(a.left() + 4, a.bottom() - 5), QPointF(a.right() - 4, a.top() + 5));
    }
    // This case is matched by a bare number instead of a kTool name, so it has to follow if the
    // command is renumbered; otherwise the button would show its short name.
    case 32957: return DrawNudge(p, a);
    default: break;
  }
  if (tool >= nv::kToolBarline && tool <= nv::kToolEndOfAlternative) return DrawBarline(p, a, tool);
  // Anything else shows its short name.
  DrawWord(p, QString::fromStdString(nv::LoadCommandText(static_cast<uint32_t>(tool)).toolTip),
           a.adjusted(1, 1, -1, -1), false);
}

}  // namespace

QIcon PaletteFace(int tool, QSize size) {
  QPixmap pixmap(size);
  // A new pixmap's pixels are undefined, so it must be cleared first; transparent lets the
  // button's background show around the symbol.
  pixmap.fill(Qt::transparent);
  {
    // The painter's block closes before the icon is made, so the pixmap is no longer being painted
    // on when it is copied.
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawFace(painter, tool, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  return QIcon(pixmap);
}

// The marker goes straight onto the caller's painter and is not part of the icon. QRect::right()
// is the last pixel inside, so for a button of 24 pixels starting at 0 the corner lies at 22 and
// the legs reach back to 17.
void DrawFlyoutMarker(QPainter& painter, const QRect& button) {
  const QPointF corner(button.right() - 1, button.bottom() - 1);
  QPainterPath triangle(corner);
  triangle.lineTo(corner - QPointF(5, 0));
  triangle.lineTo(corner - QPointF(0, 5));
  triangle.closeSubpath();
  painter.fillPath(triangle, kInk);
}
