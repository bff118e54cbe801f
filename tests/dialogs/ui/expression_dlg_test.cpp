// The Expression dialog on screen, driven by control id: the language
// follows the text it opens on and is kept for the next opening; the
// definition follows what is typed.
#include "dialogs/ui/expression_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <functional>

#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

class ExpressionDialog : public nv::test::ScratchDirTest {
 protected:
  ExpressionDialog() : ScratchDirTest("expression_dialog") {
    nv::test::QtApp<QApplication>();
    const std::string text =
        "@italian\nadagio|slow\nallegro|fast\n@german\nlangsam|slow in German\n"
        "@english\nslowly|at a slow pace\n";
    EXPECT_TRUE(nv::WriteFileAtomically(dir_ / "expressions.dat", text.data(), text.size()));
    CExpressionDlg::SetLastLanguage(TExpressionLanguage::kItalian);
  }

  // Opens the dialog on the text, does `inside` while it shows, then OK.
  std::string Run(const std::string& text, const std::function<void(CExpressionDlg&)>& inside) {
    CExpressionDlg dialog(nullptr, dir_ / "expressions.dat");
    dialog.m_text = text;
    QTimer::singleShot(0, &dialog, [&dialog, inside] {
      inside(dialog);
      static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    return dialog.m_text;
  }

  static QStringList Terms(CExpressionDlg& dialog) {
    QStringList terms;
    auto* box = dialog.GetDlgItemAs<QComboBox>(CExpressionDlg::kTermBox);
    for (int i = 0; i < box->count(); ++i) terms << box->itemText(i);
    return terms;
  }
};

TEST_F(ExpressionDialog, OpensInTheLanguageOfTheTextAndKeepsTheChoice) {
  Run("slowly", [](CExpressionDlg& dialog) {
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CExpressionDlg::kFirstLanguage + 3));
    EXPECT_EQ(Terms(dialog), QStringList{"slowly"});
    EXPECT_EQ(dialog.GetDlgItemText(CExpressionDlg::kDefinition), "at a slow pace");
    // German: its terms, the typed text kept.
    dialog.GetDlgItemAs<QAbstractButton>(CExpressionDlg::kFirstLanguage + 1)->click();
    EXPECT_EQ(Terms(dialog), QStringList{"langsam"});
    EXPECT_EQ(dialog.GetDlgItemAs<QComboBox>(CExpressionDlg::kTermBox)->currentText(), "slowly");
  });
  // A new expression starts with the language chosen last...
  Run("", [](CExpressionDlg& dialog) {
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CExpressionDlg::kFirstLanguage + 1));
    EXPECT_EQ(Terms(dialog), QStringList{"langsam"});
  });
  // ...one on a text that is no term with Italian.
  Run("con fuoco", [](CExpressionDlg& dialog) {
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CExpressionDlg::kFirstLanguage));
    EXPECT_EQ(Terms(dialog), (QStringList{"adagio", "allegro"}));
  });
}

TEST_F(ExpressionDialog, TypingShowsTheDefinitionAndOkReturnsTheText) {
  const std::string text = Run("", [](CExpressionDlg& dialog) {
    auto* box = dialog.GetDlgItemAs<QComboBox>(CExpressionDlg::kTermBox);
    box->setEditText("ADAGIO");
    EXPECT_EQ(dialog.GetDlgItemText(CExpressionDlg::kDefinition), "slow");
    box->setEditText("nothing known");
    EXPECT_EQ(dialog.GetDlgItemText(CExpressionDlg::kDefinition), "");
    box->setEditText("allegro");
    if (const char* shots = std::getenv("NV_SCREENSHOT_DIR"))
      dialog.grab().save(QString::fromUtf8(shots) + "/expression_dialog.png");
  });
  EXPECT_EQ(text, "allegro");
}

}  // namespace
