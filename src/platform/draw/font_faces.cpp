/*
 * Lists the installed font families and converts between a stored font record and the QFont a
 * chooser shows. FontForChooser goes from the record to the dialog; ChosenPixelHeight and
 * ChosenFace bring the user's answer back, the latter undoing the substitution that
 * InstalledFaceFor made.
 */
#include "platform/draw/font_faces.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <cmath>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/gdi_types.h"

namespace nv {
namespace {
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr int32_t kBoldFrom = 600;
}  // namespace

std::vector<std::string> EnumFontFaceNames() {
  // The font database needs the graphical application's font system.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  std::vector<std::string> faces;
  for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
    faces.push_back(family.toStdString());
  return faces;
}

std::string InstalledFaceFor(const std::string& face) {
  static const std::pair<const char*, const char*> kFaces[] = {
      {"Times New Roman", "Liberation Serif"},
      {"Arial", "Liberation Sans"},
      {"Courier New", "Liberation Mono"},
  };
  for (const auto& [asked, installed] : kFaces)
    if (QString::fromLatin1(asked).compare(QString::fromStdString(face), Qt::CaseInsensitive) == 0)
      return installed;
  return face;
}

QFont FontForChooser(const LOGFONTA& font) {
  QFont shown(QString::fromStdString(Cp1252ToUtf8(InstalledFaceFor(font.FaceName()))));
  // The sign is dropped, so 16 and -16 both show 12 points; 0 leaves the default size.
  if (font.lfHeight != 0) shown.setPointSizeF(std::abs(font.lfHeight) / kPixelsPerPoint);
  shown.setBold(font.lfWeight >= kBoldFrom);
  shown.setItalic(font.lfItalic != 0);
  shown.setUnderline(font.lfUnderline != 0);
  shown.setStrikeOut(font.lfStrikeOut != 0);
  return shown;
}

int32_t ChosenPixelHeight(const QFont& chosen) {
  // pixelSize() is -1 for a font sized in points, which is then converted: 12 points answer -16.
  if (chosen.pixelSize() > 0) return -chosen.pixelSize();
  return -static_cast<int32_t>(std::lround(chosen.pointSizeF() * kPixelsPerPoint));
}

std::string ChosenFace(const QFont& chosen, const std::string& shownFor) {
  const std::string family = Utf8ToCp1252(chosen.family().toStdString());
  // Shown for "Arial", an answer of "Liberation Sans" gives "Arial" again.
  return family == InstalledFaceFor(shownFor) ? shownFor : family;
}

}  // namespace nv
