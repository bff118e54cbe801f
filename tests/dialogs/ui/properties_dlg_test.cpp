/*
 * Opens the preferences dialog modally on a scratch profile and checks what its controls show,
 * which of them are enabled, and what OK or Cancel leaves behind. A fixture owns the store, the
 * owner built on it and the records of message texts, sent commands and refreshes. Tests set
 * values through the owner or the property set, then pass Run a callback that works the controls
 * by id while the dialog is up. Once Run returns, they compare the result code, the property
 * values, the file or the recorded calls. A derived fixture adds the document preferences for
 * tests that need them.
 */
#include "dialogs/ui/properties_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <functional>
#include <sstream>

#include "dialogs/preference_rules.h"
#include "options/document_options.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "platform/string_table.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

namespace opt = nv::opt;

// Member order matters: owner is built on store, and store on the scratch directory of the base,
// so each must be constructed after what it uses and destroyed before it.
struct PropertiesDialog : nv::test::ScratchDirTest {
  std::vector<std::string> messages;
  MessageBoxHandler previous;
  nv::CProfileStore store{dir_ / "Notevander.conf"};
  IPropertiesOwner owner{store};
  std::vector<int32_t> sent;
  int refreshes = 0;

  PropertiesDialog() : ScratchDirTest("properties_dlg") {
    nv::test::QtApp<QApplication>();
    // Answering IDOK at once keeps a message from blocking the test, and the text is kept for
    // checking.
    previous = SetMessageBoxHandler([this](const std::string& text, unsigned) {
      messages.push_back(text);
      return IDOK;
    });
    DefineProgramPreferencesTree(owner);
  }
  // The installed handler captures this fixture, so the previous one must be back before the
  // fixture is gone.
  ~PropertiesDialog() override { SetMessageBoxHandler(previous); }

  TPropertySet& Set() { return *owner.GetPrefSet(); }

  // Opens the dialog on the owner's preferences as the program does, runs
  // `inside` while it shows, answers its result.
  int Run(const std::function<void(CDialogPropertiesManager&)>& inside,
          CDialogPropertiesManager::ColourPicker picker = {}) {
    Set().ExchangeAll(false);
    CDialogPropertiesManager dialog(
        Set(), [this](int32_t command) { sent.push_back(command); }, [this] { ++refreshes; });
    if (picker) dialog.SetColourPicker(std::move(picker));
    // The callback is queued before DoModal and fires once the modal loop runs. Capturing by
    // reference works because DoModal returns only after the dialog closes. If the callback leaves
    // the dialog open, Cancel is pressed here, otherwise the test would hang.
    QTimer::singleShot(0, &dialog, [&] {
      inside(dialog);
      if (dialog.isVisible()) Press(dialog, IDCANCEL);
    });
    return dialog.DoModal();
  }

  static void Press(CDialog& dialog, int id) {
    auto* button = dialog.GetDlgItemAs<QAbstractButton>(id);
    // A failed ASSERT leaves only Press, not the test that called it, so the caller carries on
    // without the click.
    ASSERT_NE(button, nullptr) << id;
    button->click();
  }

  // Reads the file on disk rather than the store's memory. A file that does not exist yet gives an
  // empty string.
  std::string StoredFile() const {
    std::ifstream in(dir_ / "Notevander.conf", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(PropertiesDialog, CalibrationFollowsTheUnitBothWays) {
  Run([](CDialogPropertiesManager& dialog) {
    auto* units = dialog.GetDlgItemAs<QComboBox>(opt::kPageUnits);
    auto* calibration = dialog.GetDlgItemAs<QLineEdit>(opt::kZoomCalibration);
    ASSERT_TRUE(units && calibration);
    EXPECT_EQ(units->currentIndex(), 0);
    // The two units differ by the factor 2.54: 4.30 * 2.54 = 10.922, shown as 10.92, and 10.92 /
    // 2.54 = 4.299, shown as 4.30 again. Rounding to two places therefore does not drift on the
    // way back.
    calibration->setText("4.30");
    units->setCurrentIndex(1);
    EXPECT_EQ(calibration->text().toStdString(), "10.92");
    units->setCurrentIndex(0);
    EXPECT_EQ(calibration->text().toStdString(), "4.30");
  });
}

TEST_F(PropertiesDialog, AutosaveEditsFollowTheChosenRule) {
  struct Case {
    int stored;   // the rule when the dialog opens
    int clicked;  // the radio pressed then, -1 none
    bool minutes, steps;
  };
  // Rule 3 enables neither field, 2 both, 0 the minutes and 1 the steps. The first row of cases
  // checks the state on opening, the second the change made by a click, for example from 2 to 3,
  // which must switch both fields off.
  const Case cases[] = {
      {3, -1, false, false}, {2, -1, true, true}, {0, -1, true, false}, {1, -1, false, true},
      {2, 3, false, false},  {3, 2, true, true},  {3, 0, true, false},  {2, 1, false, true},
  };
  for (const Case& c : cases) {
    owner.SetPrefInt(opt::kAutosaveRule, c.stored);
    Run([&](CDialogPropertiesManager& dialog) {
      // The radio buttons have consecutive ids, so rule n sits at kAutosaveRule + n.
      if (c.clicked >= 0) Press(dialog, opt::kAutosaveRule + c.clicked);
      // The control with the next id must be enabled and disabled together with the field.
      for (int id : {opt::kAutosaveMinutes, opt::kAutosaveMinutes + 1}) {
        ASSERT_NE(dialog.GetDlgItem(id), nullptr) << id;
        EXPECT_EQ(dialog.GetDlgItem(id)->isEnabled(), c.minutes) << c.stored << " " << c.clicked;
      }
      for (int id : {opt::kAutosaveSteps, opt::kAutosaveSteps + 1}) {
        ASSERT_NE(dialog.GetDlgItem(id), nullptr) << id;
        EXPECT_EQ(dialog.GetDlgItem(id)->isEnabled(), c.steps) << c.stored << " " << c.clicked;
      }
    });
  }
}

TEST_F(PropertiesDialog, RestoreDefaultChangesValuesOnlyWithOk) {
  owner.SetPrefInt(opt::kAutosaveMinutes, 55);
  owner.SetPrefInt(opt::kPageUnits, 1);
  owner.SetPrefInt(opt::kAutosaveRule, 3);
  const std::string before = StoredFile();

  EXPECT_EQ(Run([](CDialogPropertiesManager& dialog) {
              // The default 10 replaces the stored 55 in the field only; Cancel must then leave
              // values, file and refresh count as they were.
              Press(dialog, nv::prefs::kRestoreDefault);
              EXPECT_EQ(dialog.GetDlgItemText(opt::kAutosaveMinutes), "10");
              Press(dialog, IDCANCEL);
            }),
            IDCANCEL);
  EXPECT_EQ(owner.GetPrefInt(opt::kAutosaveMinutes), 55);
  EXPECT_EQ(owner.GetPrefInt(opt::kPageUnits), 1);
  EXPECT_EQ(owner.GetPrefInt(opt::kAutosaveRule), 3);
  EXPECT_EQ(StoredFile(), before);
  EXPECT_EQ(refreshes, 0);

  EXPECT_EQ(Run([](CDialogPropertiesManager& dialog) {
              Press(dialog, nv::prefs::kRestoreDefault);
              Press(dialog, IDOK);
            }),
            IDOK);
  EXPECT_EQ(refreshes, 1);
  for (const auto& [id, item] : Set().GetItems())
    if (auto* number = dynamic_cast<CPropertyItem_int*>(item.get()))
      EXPECT_EQ(number->GetValue(), number->GetDefault()) << id;
  // A second store opened on the same file sees only what OK really wrote. The fallback -1 is
  // neither expected value, so a missing entry fails.
  nv::CProfileStore reread(dir_ / "Notevander.conf");
  EXPECT_EQ(
      reread.GetProfileInt(nv::kSettingsSection, nv::OptionProfileName(opt::kAutosaveMinutes), -1),
      10);
  EXPECT_EQ(
      reread.GetProfileInt(nv::kSettingsSection, nv::OptionProfileName(opt::kAutosaveRule), -1), 2);
}

TEST_F(PropertiesDialog, ANumberThatDoesNotParseKeepsTheDialogOpenOnOk) {
  EXPECT_EQ(Run([&](CDialogPropertiesManager& dialog) {
              dialog.SetDlgItemText(opt::kAutosaveMinutes, "ten");
              // IDCANCEL as the result comes from the Cancel that Run presses afterwards, which
              // shows that OK did not close the dialog.
              Press(dialog, IDOK);
              EXPECT_TRUE(dialog.isVisible());
              EXPECT_FALSE(messages.empty());
            }),
            IDCANCEL);
}

TEST_F(PropertiesDialog, PageListKeepsTheSetsOrder) {
  Run([&](CDialogPropertiesManager& dialog) {
    auto* list = dialog.GetDlgItemAs<QListWidget>(nv::prefs::kPageList);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> shown, expected;
    for (int row = 0; row < list->count(); ++row)
      shown.push_back(list->item(row)->text().toStdString());
    for (const auto& [index, page] : Set().GetPages())
      expected.push_back(nv::LoadResString(page->labelId));
    EXPECT_EQ(shown, expected);
    // The labels must not happen to be in alphabetical order, or a list that sorts its rows would
    // pass the comparison above.
    EXPECT_FALSE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(dialog.GetDlgItemText(nv::prefs::kHeader), expected.front());
  });
}

TEST_F(PropertiesDialog, ColourSwatchChangesOnlyWhenAColourIsChosen) {
  const CPropertyItem* colourItem = nullptr;
  for (const auto& [id, item] : Set().GetItems())
    if (item->GetTypeCode() == PropertyTypeCode::kDword && item->GetEditKind() == 2) {
      colourItem = item.get();
      break;
    }
  ASSERT_NE(colourItem, nullptr);
  const int id = colourItem->GetId();
  auto& colour = dynamic_cast<const CPropertyItem_dword&>(*colourItem);
  const uint32_t original = colour.GetDword();
  struct Case {
    bool chosen;
    uint32_t expected;
  };
  // Refusing comes first, so the edit value must still be the original; the second pass then
  // expects the picked colour. Run cancels both dialogs, which is why the committed value is
  // checked once at the end.
  for (const Case& c : {Case{false, original}, Case{true, 0x00123456u}}) {
    Run(
        [&](CDialogPropertiesManager& dialog) {
          auto* swatch = dialog.GetDlgItemAs<QLabel>(id + nv::kDisplayIdOffset);
          ASSERT_NE(swatch, nullptr);
          const QString before = swatch->styleSheet();
          Press(dialog, id);
          EXPECT_EQ(colour.GetEditDword(), c.expected);
          // The style has to change exactly when a colour was chosen, so both directions are
          // covered by one comparison.
          EXPECT_EQ(swatch->styleSheet() == before, !c.chosen);
        },
        [&](QWidget*, uint32_t& picked) {
          if (c.chosen) picked = 0x00123456;
          return c.chosen;
        });
  }
  EXPECT_EQ(colour.GetDword(), original);  // cancelled both times
}

struct DocumentPropertiesDialog : PropertiesDialog {
  // The base constructor has already defined the program preferences, so both trees end up in the
  // same owner.
  DocumentPropertiesDialog() { DefineDocumentPreferencesTree(owner, {"Serif", "Sans"}); }
};

TEST_F(DocumentPropertiesDialog, TextStylesButtonSendsItsCommandAndStaysOpen) {
  Run([&](CDialogPropertiesManager& dialog) {
    Press(dialog, opt::kTextStylesCommand);
    EXPECT_TRUE(dialog.isVisible());
  });
  EXPECT_EQ(sent, std::vector<int32_t>{33212});
}

TEST_F(DocumentPropertiesDialog, SpinStepBeyondTheMaximumKeepsTheMaximum) {
  // There is no break, so the last spin control with maximum 300 is used. The pointer leads into
  // the set's own items, which must stay in place during Run.
  const TPropertyControl* sized = nullptr;
  for (const auto& [id, item] : Set().GetItems())
    for (const TPropertyControl& control : item->GetControls())
      if (control.HasSpin() && control.maximum == 300) sized = &control;
  ASSERT_NE(sized, nullptr);
  dynamic_cast<CPropertyItem_int&>(*Set().FindItem(sized->controlId)).SetValue(300);
  Run([&](CDialogPropertiesManager& dialog) {
    EXPECT_EQ(dialog.GetDlgItemText(sized->controlId), "300");
    QWidget* spin = dialog.GetDlgItem(sized->SpinControlId());
    ASSERT_NE(spin, nullptr);
    const auto arrows = spin->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    arrows[0]->click();  // up
    EXPECT_EQ(dialog.GetDlgItemText(sized->controlId), "300");
    // Going down to 299 also proves that the refused step was not counted unseen: a hidden 301
    // would give 300 here.
    arrows[1]->click();  // down
    EXPECT_EQ(dialog.GetDlgItemText(sized->controlId), "299");
  });
}

}  // namespace
