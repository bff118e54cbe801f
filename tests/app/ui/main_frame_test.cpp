/*
 * Shows the main window under a running QApplication and checks its title against both the string
 * table and the literal text, then checks how file dialog filters are rewritten as Qt name
 * filters.
 */
#include "app/ui/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "platform/string_table.h"
#include "support/qt_app.h"

namespace {

TEST(MainFrame, ShowsWithTheTitleFromTheStringTable) {
  nv::test::QtApp<QApplication>();
  CMainFrame frame;
  frame.show();
  QApplication::processEvents();
  EXPECT_TRUE(frame.isVisible());
  EXPECT_EQ(frame.windowTitle().toStdString(), nv::LoadResString(128));
  EXPECT_EQ(frame.windowTitle().toStdString(), "Notevander");
  frame.close();
  QApplication::processEvents();
  EXPECT_FALSE(frame.isVisible());
}

}  // namespace

#include "app/ui/app_shell_ui.h"

namespace {

TEST(FileDialogFilters, PatternsFindFilesOfEitherCase) {
  struct Case {
    TFileDialogFilter filter;
    const char* qt;
  };
  // A pattern with letters is kept and followed by a copy with bracket pairs: *.a1 adds *.[aA]1,
  // while *.1 has no letter and stays single. Empty pieces around semicolons drop out, and *.*
  // becomes a lone *.
  const Case cases[] = {
      {{"Notevander Files", "*.vaz"}, "Notevander Files (*.vaz *.[vV][aA][zZ])"},
      {{"MIDI Files", "*.rmi;*.mid"}, "MIDI Files (*.rmi *.[rR][mM][iI] *.mid *.[mM][iI][dD])"},
      {{"All files (*.*)", "*.*"}, "All files (*.*) (*)"},
      {{"Odd", ";*.a1;"}, "Odd (*.a1 *.[aA]1)"},
      {{"Digits", "*.1"}, "Digits (*.1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(QtNameFilter(c.filter), c.qt);
}

}  // namespace
