/*
 * Asks for the font face names first with no application object, expecting none, then under a
 * QGuiApplication, where each name must be non-empty.
 */
#include "platform/draw/font_faces.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

TEST(FontFaces, EmptyWithoutAGraphicalApplicationAndNamedWithOne) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_TRUE(nv::EnumFontFaceNames().empty());

  int argc = 1;
  char name[] = "font_faces_test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  for (const std::string& face : nv::EnumFontFaceNames()) EXPECT_FALSE(face.empty());
}

}  // namespace
