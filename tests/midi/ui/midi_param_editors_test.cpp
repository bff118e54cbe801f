// The in-place editors of the event list: the colour list paints each item
// in the colour its layout gives, read as the program stores colours.
#include "midi/ui/midi_param_editors.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <cstdlib>

#include "platform/gdi_types.h"
#include "support/qt_app.h"

namespace {

TEST(MidiParamEditors, TheColourListShowsEachItemInItsColour) {
  nv::test::QtApp<QApplication>();
  QWidget parent;
  CMidiChannelParam param(1, nullptr, 1, "");
  TMidiParamEditorLayout layout;
  layout.kind = TMidiParamEditorLayout::kColorCombo;
  layout.items = {"  1", "  2", "  3"};
  layout.colours = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(10, 200, 30)};
  layout.selection = 1;
  // The parent owns the widget.
  auto* list = dynamic_cast<QComboBox*>(MakeMidiParamEditor(param, layout, &parent, {}));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentIndex(), 1);
  const QColor expected[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(10, 200, 30)};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(list->itemData(i, Qt::DecorationRole).value<QColor>(), expected[i]) << i;
  if (const char* folder = std::getenv("NV_SCREENSHOT_DIR")) {
    list->resize(90, 24);
    list->showPopup();
    list->view()->window()->grab().save(QString(folder) + "/midi_channel_colour_list.png");
    list->hidePopup();
  }
}

}  // namespace
