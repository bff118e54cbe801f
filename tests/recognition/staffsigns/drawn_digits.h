#pragma once
// Time-signature digits drawn in installed faces, for the tests and the
// digit bench: the faces' own glyphs stand in for digits printed by other
// engravers and typefaces.
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>

namespace nv::test {

// LilyPond's digits come with the engraver, not as a system font.
inline void AddEngraverDigitFonts() {
  static const bool added = [] {
    const QDir shares(QStringLiteral("/usr/share/lilypond"));
    for (const QString& version : shares.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      QFontDatabase::addApplicationFont(shares.filePath(version) +
                                        QStringLiteral("/fonts/otf/emmentaler-20.otf"));
    return true;
  }();
  (void)added;
}

// The ink of `digits` in the face `family` (its digit 0 at `zero`: music
// faces keep their time-signature digits elsewhere), cut to its box; a
// null image when the face draws none.
inline QImage DrawnDigitInk(const char* family, bool bold, char16_t zero, const char* digits) {
  QString text;
  for (const char* c = digits; *c != 0; ++c)
    text += QChar(static_cast<char16_t>(zero + (*c - '0')));
  QFont font(QString::fromLatin1(family));
  font.setBold(bold);
  font.setPixelSize(160);
  QImage glyph(400, 400, QImage::Format_Grayscale8);
  glyph.fill(255);
  {
    QPainter painter(&glyph);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 400, 400), Qt::AlignCenter, text);
  }
  int l = 400, t = 400, r = -1, b = -1;
  for (int y = 0; y < 400; ++y) {
    const uchar* row = glyph.constScanLine(y);
    for (int x = 0; x < 400; ++x)
      if (row[x] < 128)
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
  }
  return r < l ? QImage() : glyph.copy(l, t, r - l + 1, b - t + 1);
}

}  // namespace nv::test
