#include "platform/font_faces.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace nv {

std::vector<std::string> EnumFontFaceNames() {
  // The font database needs the graphical application's font system.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  std::vector<std::string> faces;
  for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
    faces.push_back(family.toStdString());
  return faces;
}

}  // namespace nv
