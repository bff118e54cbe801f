// The Instrument Settings and Custom Instrument Names dialogs on screen,
// driven by control id: the port box and the bank controls, OK storing the
// shown port and bank, a refused bank text, the custom files, and names
// edited in place.
#include "dialogs/ui/instrument_settings_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/ui/custom_names_dlg.h"
#include "model/instrument_names.h"
#include "platform/message_box.h"
#include "support/dialog_shot.h"
#include "support/modal_window.h"
#include "support/qt_app.h"
#include "support/test_support.h"

namespace {

using Dlg = CInstrumentSettingsDialog;

// Each test passes a lambda to Run, which shows a real settings dialog, lets the lambda work the
// controls from inside the modal loop, closes the dialog and returns its ports for checking. The
// custom names and the message box handler are reached through free functions and outlive a single
// dialog, so the fixture resets them on the way in and again on the way out. The names tests go
// one level deeper: they first arrange what to do with the nested dialog, then let Run click the
// button that opens it.
class InstrumentSettingsDialog : public nv::test::ScratchDirTest {
 protected:
  InstrumentSettingsDialog() : ScratchDirTest("instrument_settings_dialog") {
    nv::test::QtApp<QApplication>();
    ResetCustomNames();
    // Answering IDOK without showing a box keeps a test from waiting behind a message. The handler
    // writes to this fixture's messages, so the destructor has to put the previous one back before
    // the fixture is gone.
    previousHandler = SetMessageBoxHandler([this](const std::string& text, unsigned) {
      messages.push_back(text);
      return IDOK;
    });
  }
  ~InstrumentSettingsDialog() override {
    SetMessageBoxHandler(previousHandler);
    ResetCustomNames();
  }

  // Opens the dialog on `count` ports (all listed), does `inside` while it
  // shows, then ends it with OK (true) or Cancel; answers the ports.
  std::vector<TMidiOutPort> Run(int count, const std::function<void(Dlg&)>& inside,
                                bool ok = true) {
    // A count of 2 lists ports 0 and 1, both default-constructed, so the values the tests expect
    // for untouched banks are the defaults of TMidiOutPort.
    std::vector<int32_t> listed;
    for (int i = 0; i < count; ++i) listed.push_back(i);
    Dlg dialog(std::vector<TMidiOutPort>(static_cast<size_t>(count)), listed, nullptr);
    // Stands in for the file chooser. The path is read from the fixture when the button is
    // clicked, so a test sets file before Run and may change it between runs.
    dialog.SetFileQuestion([this](bool save, const std::string&) {
      asked.push_back(save);
      return file;
    });
    // Queued before DoModal blocks, the timer fires from the dialog's own event loop, when the
    // controls can be used. OK is given once only, so the lambda must leave the dialog in a state
    // that OK accepts, or DoModal does not return.
    QTimer::singleShot(0, &dialog, [&dialog, inside, ok] {
      inside(dialog);
      if (ok)
        static_cast<QDialog&>(dialog).accept();
      else
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_EQ(dialog.DoModal(), ok ? IDOK : IDCANCEL);
    return dialog.GetPorts();
  }

  // Sends the keys one by one instead of calling setText, so that the edit can judge each key as
  // it would real typing. Selecting everything first makes the first accepted key replace the old
  // number, while a refused key leaves it standing.
  static void TypeBank(Dlg& dialog, const QString& keys) {
    auto* edit = dialog.GetDlgItemAs<QLineEdit>(Dlg::kBankEdit);
    edit->selectAll();
    for (QChar c : keys) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(edit, &press);
    }
    // Qt emits this on Enter or on loss of focus. The keys sent above bring neither, so the signal
    // is given by hand to make the dialog take the bank.
    emit edit->editingFinished();
  }
  static QComboBox* Box(Dlg& dialog, int id) { return dialog.GetDlgItemAs<QComboBox>(id); }

  std::vector<std::string> messages;
  MessageBoxHandler previousHandler;
  std::string file;
  // One entry for each file question, in order: true for a save, false for a load.
  std::vector<bool> asked;
};

TEST_F(InstrumentSettingsDialog, PortBoxAndBankControlsFollowThePorts) {
  Run(1, [](Dlg& dialog) {
    EXPECT_EQ(Box(dialog, Dlg::kPortBox)->count(), 1);
    EXPECT_EQ(Box(dialog, Dlg::kPortBox)->currentText(), "A");
    EXPECT_TRUE(dialog.GetDlgItem(Dlg::kAllBanks)->isEnabled());
    EXPECT_TRUE(dialog.IsDlgButtonChecked(Dlg::kAllBanks));
    EXPECT_FALSE(dialog.GetDlgItem(Dlg::kBankEdit)->isEnabled());
    EXPECT_EQ(Box(dialog, Dlg::kInstrumentBox)->currentText(), "General Midi");
    EXPECT_EQ(Box(dialog, Dlg::kDrumBox)->currentText(), "No Drums");
    // Each channel has two radio buttons, instruments at 2 * channel and drums one above. Channel
    // 10 has index 9, so its drum button is at offset 19; offset 0 is channel 1 playing
    // instruments.
    EXPECT_TRUE(dialog.IsDlgButtonChecked(Dlg::kFirstChannelRadio + 2 * 9 + 1))
        << "channel 10 plays drums";
    EXPECT_TRUE(dialog.IsDlgButtonChecked(Dlg::kFirstChannelRadio));
  });
  // "All devices": all banks of every port, the "All" box disabled.
  const std::vector<TMidiOutPort> ports = Run(2, [](Dlg& dialog) {
    EXPECT_EQ(Box(dialog, Dlg::kPortBox)->itemText(0), "All devices");
    // With more than one port "All devices" takes entry 0 and moves the ports down by one, so port
    // B, index 1, is entry 2.
    EXPECT_EQ(Box(dialog, Dlg::kPortBox)->itemText(2), "B");
    EXPECT_FALSE(dialog.GetDlgItem(Dlg::kAllBanks)->isEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(Dlg::kBankLabel)->isEnabled());
    Box(dialog, Dlg::kInstrumentBox)->setCurrentIndex(4);
    dialog.GetDlgItemAs<QAbstractButton>(Dlg::kFirstChannelRadio + 1)->click();
    nv::test::SaveShot(dialog, "instrument_settings_dialog.png");
  });
  for (const TMidiOutPort& port : ports) {
    ASSERT_EQ(port.configs.size(), 1u);
    EXPECT_EQ(port.configs[0].valueA, 4u);
    // One bit per channel: 0x200 is bit 9, channel 10 by default, and 0x001 is channel 1, switched
    // to drums by the click above. Both ports must carry the same mask.
    EXPECT_EQ(port.configs[0].drumMask, 0x201);
  }
}

TEST_F(InstrumentSettingsDialog, OkStoresTheShownBankGrowingTheList) {
  const std::vector<TMidiOutPort> ports = Run(1, [](Dlg& dialog) {
    // A click takes the tick off, as the box starts ticked; the edit then shows bank 0.
    dialog.GetDlgItemAs<QAbstractButton>(Dlg::kAllBanks)->click();
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kBankEdit), "0");
    TypeBank(dialog, "x");  // refused with the beep: the text stays
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kBankEdit), "0");
    TypeBank(dialog, "99999");  // beyond the last bank
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kBankEdit), "0");
    TypeBank(dialog, "5");
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kBankEdit), "5");
    // Coming back to the edit selects its text, so typing replaces it.
    auto* bank = dialog.GetDlgItemAs<QLineEdit>(Dlg::kBankEdit);
    // The selection is cleared first, so what is selected below can only come from the focus
    // event. Running the pending events lets a selection that was put off until after the event
    // take place before it is read.
    bank->deselect();
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(bank, &focus);
    QApplication::processEvents();
    EXPECT_EQ(bank->selectedText(), "5");
    Box(dialog, Dlg::kInstrumentBox)->setCurrentIndex(2);
    Box(dialog, Dlg::kDrumBox)->setCurrentIndex(1);
  });
  // Storing bank 5 needs entries 0 to 5, hence six. Banks 0 to 4 must keep the default values
  // although the boxes showed other choices when OK was given.
  ASSERT_EQ(ports[0].configs.size(), 6u);
  for (size_t bank = 0; bank < 5; ++bank) {
    EXPECT_EQ(ports[0].configs[bank].valueA, 0u) << bank;
    EXPECT_EQ(ports[0].configs[bank].valueB, 6u) << bank;
    EXPECT_EQ(ports[0].configs[bank].drumMask, 0x200) << bank;
  }
  EXPECT_EQ(ports[0].configs[5].valueA, 2u);
  // Drum schemes are numbered after the instrument schemes: entry 0, "No Drums", is stored as 6,
  // so entry 1 becomes 7.
  EXPECT_EQ(ports[0].configs[5].valueB, 7u);
  // Cancel keeps nothing.
  const std::vector<TMidiOutPort> cancelled = Run(
      1, [](Dlg& dialog) { Box(dialog, Dlg::kInstrumentBox)->setCurrentIndex(3); }, false);
  EXPECT_EQ(cancelled[0].configs[0].valueA, 0u);
}

TEST_F(InstrumentSettingsDialog, CustomFilesSaveAndLoadAndLoadingChoosesCustom) {
  SetCustomInstrumentName(0, "Grand");
  file = (dir_ / "names.CIF").string();
  Run(1, [](Dlg& dialog) { dialog.GetDlgItemAs<QPushButton>(Dlg::kSave)->click(); });
  // Overwrites the name that was saved, so "Grand" can come back only from the file.
  SetCustomInstrumentName(0, "Other");
  Run(1, [](Dlg& dialog) {
    dialog.GetDlgItemAs<QPushButton>(Dlg::kLoad)->click();
    EXPECT_EQ(Box(dialog, Dlg::kInstrumentBox)->currentText(), "Custom");
    EXPECT_EQ(Box(dialog, Dlg::kDrumBox)->currentText(), "Custom");
  });
  EXPECT_EQ(GetInstrumentName(0, nv::name_scheme::kCustomInstruments), "Grand");
  EXPECT_TRUE(messages.empty());
  // A failed load says so and still chooses the custom names.
  file = (dir_ / "missing.CIF").string();
  Run(1, [](Dlg& dialog) {
    dialog.GetDlgItemAs<QPushButton>(Dlg::kLoad)->click();
    EXPECT_EQ(Box(dialog, Dlg::kInstrumentBox)->currentIndex(), 5);
  });
  EXPECT_EQ(messages, std::vector<std::string>{"Cannot load instrument names from file:\n" + file});
  // The successful save, the successful load and the failed load asked once each.
  EXPECT_EQ(asked, (std::vector<bool>{true, false, false}));
  // A save that fails names the file too.
  file = (dir_ / "no such folder" / "names.CIF").string();
  Run(1, [](Dlg& dialog) { dialog.GetDlgItemAs<QPushButton>(Dlg::kSave)->click(); });
  EXPECT_EQ(messages.back(), "Cannot save instrument names to file:\n" + file);
}

// The custom names dialog, opened by "Edit...".
class CustomNamesDialog : public InstrumentSettingsDialog {
 protected:
  static QListWidget* List(CCustomNamesDlg& names) {
    return names.GetDlgItemAs<QListWidget>(CCustomNamesDlg::kNameList);
  }
  static void Click(CCustomNamesDlg& names, int id) {
    names.GetDlgItemAs<QPushButton>(id)->click();
  }
  // The action is arranged before Run because the click on "Edit..." returns only after the names
  // dialog has closed. The lambdas therefore end that dialog themselves, and Run's OK then goes to
  // the settings dialog.
  void RunNames(const std::function<void(CCustomNamesDlg&)>& inside) {
    nv::test::WhenModal<CCustomNamesDlg>(inside);
    Run(1, [](Dlg& dialog) { dialog.GetDlgItemAs<QPushButton>(Dlg::kEdit)->click(); });
  }
};

TEST_F(CustomNamesDialog, TakesNamesFromASchemeOnTheDrumsTab) {
  RunNames([](CCustomNamesDlg& names) {
    names.GetTabBar()->setCurrentIndex(1);
    auto* schemes = names.GetDlgItemAs<QComboBox>(CCustomNamesDlg::kSchemeBox);
    EXPECT_EQ(schemes->itemText(1), "General Midi Drums");
    schemes->setCurrentIndex(1);
    Click(names, CCustomNamesDlg::kTakeNamesFrom);
    EXPECT_TRUE(List(names)->item(35)->text().contains("Acou Bass Drum"));
    nv::test::SaveShot(names, "custom_instrument_names_dialog.png");
    static_cast<QDialog&>(names).accept();
  });
  EXPECT_EQ(GetDrumName(35, nv::name_scheme::kCustomDrums), "Acou Bass Drum");
  // The scheme names drums 35 to 81 only. Keys on either side get a placeholder with the number
  // counted from 1, so key 34 reads 35 and key 82 reads 83.
  EXPECT_EQ(GetDrumName(34, nv::name_scheme::kCustomDrums), " - 35 - ");
  EXPECT_EQ(GetDrumName(81, nv::name_scheme::kCustomDrums),
            GetDrumName(81, nv::name_scheme::kGeneralMidiDrums));
  EXPECT_EQ(GetDrumName(82, nv::name_scheme::kCustomDrums), " - 83 - ");
}

TEST_F(CustomNamesDialog, EditsInPlaceAndWritesBackOnlyOnOk) {
  RunNames([](CCustomNamesDlg& names) {
    List(names)->setCurrentRow(1);
    Click(names, CCustomNamesDlg::kEdit);
    ASSERT_TRUE(names.IsEditing());
    for (int id : {CCustomNamesDlg::kEdit, CCustomNamesDlg::kClear, CCustomNamesDlg::kClearAll,
                   CCustomNamesDlg::kTakeNamesFrom, CCustomNamesDlg::kNameList})
      EXPECT_FALSE(names.GetDlgItem(id)->isEnabled()) << id;
    auto* editor = names.GetDlgItemAs<QLineEdit>(CCustomNamesDlg::kNameEditor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "Bright Piano");
    editor->setText("Upright");
    nv::test::SaveShot(names, "custom_instrument_names_editing.png");
    // The down arrow commits and edits the next row.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // sendEvent delivers at once, so the commit and the move to row 2 are done when the next line
    // runs.
    QApplication::sendEvent(editor, &down);
    EXPECT_EQ(List(names)->currentRow(), 2);
    editor->setText("Dropped");
    static_cast<QDialog&>(names).reject();  // Escape: the edit alone ends
    EXPECT_TRUE(names.isVisible());
    EXPECT_FALSE(names.IsEditing());
    EXPECT_TRUE(List(names)->item(1)->text().contains("Upright"));
    EXPECT_FALSE(List(names)->item(2)->text().contains("Dropped"));
    // While editing, a click on another row commits and edits that row; a
    // click elsewhere in the dialog commits.
    Click(names, CCustomNamesDlg::kEdit);
    editor->setText("Honky");
    const auto press = [](QWidget* on, QPoint at) {
      QMouseEvent event(QEvent::MouseButtonPress, at, on->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(on, &event);
    };
    QListWidget* list = List(names);
    // The press goes to the viewport, because visualItemRect answers in viewport coordinates.
    press(list->viewport(), list->visualItemRect(list->item(4)).center());
    EXPECT_TRUE(names.IsEditing());
    EXPECT_EQ(list->currentRow(), 4);
    EXPECT_TRUE(list->item(2)->text().contains("Honky"));
    editor->setText("Tines");
    press(&names, QPoint(2, names.height() - 2));
    EXPECT_FALSE(names.IsEditing());
    EXPECT_TRUE(list->item(4)->text().contains("Tines"));
    // No edit is open any more, so this time reject closes the dialog and drops the committed rows
    // too.
    static_cast<QDialog&>(names).reject();
  });
  EXPECT_EQ(GetInstrumentName(1, nv::name_scheme::kCustomInstruments), "Bright Piano")
      << "cancelled";
  RunNames([](CCustomNamesDlg& names) {
    List(names)->setCurrentRow(0);
    Click(names, CCustomNamesDlg::kClear);
    static_cast<QDialog&>(names).accept();
  });
  // A cleared name is stored as empty text, not as a numbered placeholder.
  EXPECT_EQ(GetInstrumentName(0, nv::name_scheme::kCustomInstruments), "");
}

}  // namespace
