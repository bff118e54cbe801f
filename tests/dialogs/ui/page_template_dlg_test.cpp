// The page layout editor on screen: values shown in the preferred unit,
// paper and orientation lists, spins, margins dragged in the preview, and
// the layout the caller reads back after OK or Cancel.
#include "dialogs/ui/page_template_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <cmath>
#include <functional>

#include "platform/ui/spin_button.h"
#include "support/dialog_shot.h"
#include "support/qt_app.h"

namespace {

constexpr int kEditorPaperList = 1137, kEditorOrientationList = 1138, kWidthEdit = 1152,
              kHeightEdit = 1153, kTopEdit = 1156, kLeftEdit = 1154, kTopSpin = 1172,
              kNameEdit = 1185;

// Unit preference comes from a process-wide option reader, which the fixture installs and clears
// again. TEST_F builds it with the default argument, so tests start in inches (0); 1 means
// centimetres.
struct PageLayoutEditor : ::testing::Test {
  explicit PageLayoutEditor(int units = 0) {
    nv::test::QtApp<QApplication>();
    SetUnits(units);
  }
  ~PageLayoutEditor() override { nv::SetPageFormatOptionReader(nullptr); }
  static void SetUnits(int units) {
    // The unit is captured by value because the reader outlives this call. Any other option reads
    // as 0.
    nv::SetPageFormatOptionReader(
        [units](int id) { return id == nv::kOptionPageUnits ? units : 0; });
  }

  static TPageFormat Letter() {
    TPageFormat format;
    // Defaults go in first, so they cannot overwrite the paper and name set after them.
    format.SetDefaultValues();
    format.SetPaper(TPageFormat::kLetter, TPageFormat::kPortrait);
    format.name = "Mine";
    return format;
  }
  // Shows the dialog, does `inside`, then presses OK or Cancel.
  static int Run(CPageTemplateSettings& dialog, const std::function<void()>& inside,
                 bool ok = true) {
    // Queued before DoModal blocks, so it runs once the dialog's event loop is going. The button
    // is pressed only after `inside` has returned.
    QTimer::singleShot(0, &dialog, [&dialog, inside, ok] {
      inside();
      if (ok)
        static_cast<QDialog&>(dialog).accept();
      else
        static_cast<QDialog&>(dialog).reject();
    });
    return dialog.DoModal();
  }
  static std::string Text(CDialog& dialog, int id) { return dialog.GetDlgItemText(id); }
  // As in real Qt events, a move names no button of its own, and `buttons` tells what is held
  // during it. sendEvent delivers at once, so the effect can be checked on the next line.
  static void Mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
};

TEST_F(PageLayoutEditor, ShowsTheUnitAndKeepsTheListsAndFieldsInStep) {
  for (const int units : {0, 1}) {
    SCOPED_TRACE(units);
    SetUnits(units);
    CPageTemplateSettings dialog(Letter());
    Run(dialog, [&] {
      EXPECT_EQ(Text(dialog, 1088), units ? "cm" : "inches");
      EXPECT_EQ(Text(dialog, 1094), units ? "cm" : "inches");
      // 8.5 in is 21.59 cm, shown with one decimal as 21.6.
      EXPECT_EQ(Text(dialog, kWidthEdit), units ? "21.6" : "8.5");
      EXPECT_EQ(dialog.GetSpin(1168)->GetLower(), units ? 100 : 40);
      EXPECT_EQ(Text(dialog, kNameEdit), "Mine");
      // Letter is a standard paper, so its size cannot be edited until Custom is chosen.
      EXPECT_FALSE(dialog.GetDlgItem(kWidthEdit)->isEnabled());
      EXPECT_FALSE(dialog.GetDlgItem(1169)->isEnabled());

      struct Step {
        int list, entry;
        const char* width;
        const char* height;
        bool custom;
      };
      // Each step starts from the state the last one left. Landscape swaps the two sizes, Custom
      // (entry 3) keeps the current size and unlocks the fields, and turning back to portrait
      // swaps them again without leaving Custom.
      const Step cm[] = {{kEditorPaperList, 1, "21.0", "29.7", false},
                         {kEditorOrientationList, 1, "29.7", "21.0", false},
                         {kEditorPaperList, 3, "29.7", "21.0", true},
                         {kEditorOrientationList, 0, "21.0", "29.7", true}};
      const Step inches[] = {{kEditorPaperList, 2, "8.5", "14.0", false},
                             {kEditorOrientationList, 1, "14.0", "8.5", false},
                             {kEditorOrientationList, 0, "8.5", "14.0", false},
                             {kEditorPaperList, 3, "8.5", "14.0", true}};
      // Both arrays must have the same length, or the conditional would not yield an array to loop
      // over.
      for (const Step& step : units ? cm : inches) {
        dialog.GetDlgItemAs<QComboBox>(step.list)->setCurrentIndex(step.entry);
        EXPECT_EQ(Text(dialog, kWidthEdit), step.width);
        EXPECT_EQ(Text(dialog, kHeightEdit), step.height);
        EXPECT_EQ(dialog.GetDlgItem(kWidthEdit)->isEnabled(), step.custom);
        EXPECT_EQ(dialog.GetDlgItem(1169)->isEnabled(), step.custom);
      }
      nv::test::SaveShot(dialog, units ? "page-layout-cm.png" : "page-layout-inches.png");
    });
  }
}

TEST_F(PageLayoutEditor, TypedSpunAndDraggedValuesReachTheLayoutOnOkOnly) {
  CPageTemplateSettings dialog(Letter());
  ASSERT_EQ(Run(dialog,
                [&] {
                  dialog.GetDlgItemAs<QLineEdit>(kNameEdit)->setText("Wide top");
                  dialog.GetDlgItemAs<QLineEdit>(kTopEdit)->setText("1.5");
                  dialog.GetSpin(kTopSpin)->Step(1);  // 1.5 in is position 15
                  EXPECT_EQ(Text(dialog, kTopEdit), "1.6");
                  // From position 16 this would reach 216. The step is refused outright, not cut
                  // to the nearest limit.
                  dialog.GetSpin(kTopSpin)->Step(200);
                  EXPECT_EQ(Text(dialog, kTopEdit), "1.6") << "a step past the range";
                  // Typed past the page: stored within it, shown once the edit is left.
                  auto* left = dialog.GetDlgItemAs<QLineEdit>(kLeftEdit);
                  left->setText("12");
                  // setText() does not emit this signal, so leaving the field is imitated by hand.
                  emit left->editingFinished();
                  // 8.0 in is where the right margin line stands: (77724 - 4572) / 9144.
                  EXPECT_EQ(Text(dialog, kLeftEdit), "8.0");
                  // Moves the left margin back out of the way, since the right line is about to be
                  // dragged to 4.25 in.
                  left->setText("1");

                  // Drag the right margin line to the middle of the page.
                  CPagePreviewWnd* preview = dialog.GetPreview();
                  const auto g = preview->GetGeometry();
                  ASSERT_GT(g.scale, 0);
                  // `scale` turns layout units into preview pixels, and 4572 units is the
                  // half-inch right margin.
                  const QPointF onRight(g.left + g.scale * (77724 - 4572), g.top + g.height / 2);
                  // Hovering with no button held already picks the line and its cursor, before the
                  // press.
                  Mouse(preview, QEvent::MouseMove, onRight, Qt::NoButton);
                  EXPECT_EQ(preview->GetDragState(), nv::page_layout::kDragRight);
                  EXPECT_EQ(preview->cursor().shape(), Qt::SizeHorCursor);
                  Mouse(preview, QEvent::MouseButtonPress, onRight, Qt::LeftButton);
                  const QPointF middle(g.left + g.width / 2, onRight.y());
                  Mouse(preview, QEvent::MouseMove, middle, Qt::LeftButton);
                  Mouse(preview, QEvent::MouseButtonRelease, middle, Qt::NoButton);
                  // Half of 8.5 in. The tolerance allows for pixel steps and the single decimal
                  // shown.
                  EXPECT_NEAR(std::stod(Text(dialog, 1155)), 4.25, 0.1)
                      << "the right margin's edit follows";
                  nv::test::SaveShot(dialog, "page-layout-dragged.png");
                }),
            IDOK);
  const TPageFormat& layout = dialog.GetLayout();
  EXPECT_EQ(layout.name, "Wide top");
  EXPECT_EQ(layout.topMargin, 14630);  // 1.6 in, truncated
  EXPECT_EQ(layout.leftMargin, 9144);
  // 200 units is about 0.02 in, room for the pixel rounding of the drag.
  EXPECT_NEAR(layout.rightMargin, 77724 / 2, 200);
  EXPECT_EQ(layout.width, 77724);

  CPageTemplateSettings cancelled(Letter());
  Run(
      cancelled, [&] { cancelled.GetDlgItemAs<QComboBox>(kEditorPaperList)->setCurrentIndex(1); },
      false);
  // The whole layout is compared, so the A4 choice must leave no trace after Cancel.
  EXPECT_EQ(cancelled.GetLayout(), Letter());
}

}  // namespace
