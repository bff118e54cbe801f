/*
 * Checks the recognition report both as text built straight from the statistics and as shown in
 * the modal dialog. Both tests start from one sample record, so the dialog must show the same
 * three lines the builder gives, apart from line endings. The dialog is driven from a queued
 * callback while it runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "app/ui/report_dialogs.h"
#include "support/qt_app.h"

namespace {

// 6 systems on 2 pages; the largest, 4 parts, once on page 3; the
// smallest, 1 part, in 2 systems.
CNotevander4Doc::TRecogStatistics SampleReport() {
  // Filled by position: systems, pages, then size, system count and page for the largest, and the
  // same three for the smallest.
  return {6, 2, 4, 1, 3, 1, 2, 0};
}

TEST(SystemReport, LineByTheNumberOfSystems) {
  CNotevander4Doc::TRecogStatistics report = SampleReport();
  EXPECT_EQ(BuildSystemReportText(report),
            "Number of Systems Found = 6  system(s) found on 2 pages\r\n"
            "Largest System Found = 4 part(s) found in 1 system on Page 3\r\n"
            "Smallest System Found = 1 part(s) found in 2 systems\r\n");
  // A count of 1 selects the page wording: the largest's stored page 3 drops out at count 2, while
  // the smallest now prints page 5.
  report.maximumCompanion1 = 2;
  report.minimumCompanion1 = 1;
  report.minimumCompanion2 = 5;
  EXPECT_EQ(BuildSystemReportText(report),
            "Number of Systems Found = 6  system(s) found on 2 pages\r\n"
            "Largest System Found = 4 part(s) found in 2 systems\r\n"
            "Smallest System Found = 1 part(s) found in 1 system on Page 5\r\n");
}

// Each button ends the dialog with its own id; the box's state is kept.
TEST(SummaryAfterRecogDlg, ButtonsEndWithTheirIdsAndTheReportIsShown) {
  nv::test::QtApp<QApplication>();
  for (int button : {1, 3, 4}) {
    CSummaryAfterRecogDlg dialog(SampleReport());
    // DoModal blocks, so this is queued beforehand and runs in its event loop; the final click
    // ends it.
    QTimer::singleShot(0, &dialog, [&dialog, button] {
      auto* report = dialog.GetDlgItemAs<QPlainTextEdit>(1190);
      ASSERT_NE(report, nullptr);
      EXPECT_TRUE(report->isReadOnly());
      // QPlainTextEdit returns plain \n line ends.
      EXPECT_EQ(report->toPlainText().toStdString(),
                "Number of Systems Found = 6  system(s) found on 2 pages\n"
                "Largest System Found = 4 part(s) found in 1 system on Page 3\n"
                "Smallest System Found = 1 part(s) found in 2 systems\n");
      EXPECT_FALSE(dialog.GetDlgItemText(1191).empty());
      dialog.CheckDlgButton(1187, button == 3 ? 1 : 0);
      dialog.GetDlgItemAs<QPushButton>(button)->click();
    });
    EXPECT_EQ(dialog.DoModal(), button);
    EXPECT_EQ(dialog.IsDoNotShowAgainChecked(), button == 3);
  }
}

}  // namespace
