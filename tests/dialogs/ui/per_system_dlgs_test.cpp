// The per-system dialogs on screen, driven by control id over a laid-out
// score of two parts, the first of twelve staves with an ossia staff: the
// list and the edits, the live preview and what OK and Cancel leave in the
// score, and screenshots for review.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <array>
#include <filesystem>

#include "app/ui/voice_colors_list.h"
#include "dialogs/ui/instrument_templates_dlg.h"
#include "dialogs/ui/relink_dlg.h"
#include "dialogs/ui/scroll_list_box.h"
#include "dialogs/ui/spacing_dlg.h"
#include "dialogs/ui/system_manager_dlg.h"
#include "editor/editor_command_fixture.h"
#include "editor/score_edit_context.h"
#include "editor/score_edit_view.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/profile_store.h"
#include "support/dialog_shot.h"
#include "support/qt_app.h"
#include "support/quiet_edit_view.h"
#include "support/test_support.h"

namespace {

using nv::test::SaveBytes;

class CShownView : public nv::test::CQuietEditView {
 public:
  void Refresh() override { ++refreshes; }
  int refreshes = 0;
};

class PerSystemDialogs : public nv::test::EditorCommandTest {
 public:
  PerSystemDialogs() : store(scratch.dir / "settings.ini"), settings(store) {
    nv::test::QtApp<QApplication>();
    DefineProgramPreferencesTree(settings);
    part = MakePart(12, std::vector<int32_t>(6, 21000));
    CSystemManager& bars = *part->GetSystemManager();
    bars.InsertStaff(0, CStaff::kOssiaBelow, 1)->CreateMeasuresForAllBars();
    const char* names[] = {"Flute",     "Oboe",      "Clarinet in Bb", "Bassoon",
                           "Horn in F", "Trumpet",   "Trombone",       "Timpani",
                           "Violin I",  "Violin II", "Viola",          "Violoncello"};
    for (int i = 0; i < 12; ++i) bars.GetNormalStaff(i)->SetName(names[i]);
    for (int b = 0; b < 6; ++b)
      for (int s = 0; s < bars.GetStaffCount(); ++s) {
        CMeasure& m = *bars.GetSystem(b)->GetMeasure(s);
        m.SetShown(bars.GetStaff(s)->GetKind() == CStaff::kNormal);
        m.SetParam(CMeasure::kParamTopDistance, 2743);
        m.SetParam(CMeasure::kParamBottomDistance, 2743);
        m.SetParam(CMeasure::kParamLineDistance, 457);
      }
    MakePart(2, std::vector<int32_t>(3, 21000));
    RelayoutAll();
    editor = std::make_unique<CScoreEditContext>(score(), manager(), &view);
    editor->ResolveCurrentPosition();
  }
  CMeasure& M(int bar, int staff) {
    return *part->GetSystemManager()->GetSystem(bar)->GetMeasure(staff);
  }
  static void Press(CDialog& dialog, int id) { dialog.GetDlgItemAs<QAbstractButton>(id)->click(); }
  // The centre of a cell of the list, in the dialog's coordinates.
  static QPoint CellPoint(CScrollListBox& list, int row, int column) {
    const QRect item = list.RowRect(row);
    const auto& tabs = list.GetTabPixels();
    const int x = (column == 0 ? 0 : tabs[static_cast<size_t>(column - 1)]) + 3;
    return list.viewport()->mapTo(list.parentWidget(), QPoint(x, item.center().y()));
  }
  template <class Dialog>
  static int Run(Dialog& dialog, const std::function<void()>& inside, bool ok) {
    QTimer::singleShot(0, &dialog, [&dialog, inside, ok] {
      inside();
      if (!dialog.isVisible()) return;
      if (ok)
        static_cast<QDialog&>(dialog).accept();
      else
        static_cast<QDialog&>(dialog).reject();
    });
    return dialog.DoModal();
  }

  nv::test::TScratchFolder scratch{"per_system_dlgs"};
  nv::CProfileStore store;
  IPropertiesOwner settings;
  CShownView view;
  CPart* part = nullptr;
  std::unique_ptr<CScoreEditContext> editor;
};

TEST_F(PerSystemDialogs, SpacingPreviewsAndCancelRestores) {
  const nv::test::Bytes before = SaveBytes(score());
  CEditContextNavigator navigator(*editor);
  CVazSpacingDlg dialog(*editor, nullptr, &settings);
  dialog.SetNavigator(&navigator);
  const int result = Run(
      dialog,
      [&] {
        CScrollListBox& list = *dialog.GetList();
        ASSERT_EQ(list.count(), 12);
        EXPECT_EQ(list.GetRowText(0), "1.\tFlute\tPiano\t3.0\t3.0\t0.50");
        EXPECT_EQ(dialog.GetDlgItemText(1155), "0.0");
        // Typed system spacing reaches the score at once.
        dialog.SetDlgItemText(1155, "5.0");
        EXPECT_EQ(part->GetSystemManager()->GetSystem(0)->GetParam(CSystem::kParamSystemSpacing),
                  4572);
        // A click on the line distance of the third row opens its editor.
        dialog.OnListClick(CellPoint(list, 2, 5));
        EXPECT_EQ(dialog.GetEditedRow(), 2);
        ASSERT_TRUE(dialog.GetDlgItem(1154)->isVisible());
        EXPECT_EQ(dialog.GetDlgItemText(1154), "0.50");
        dialog.SetDlgItemText(1154, "0");  // kept at the smallest step
        EXPECT_EQ(M(0, 3).GetParam(CMeasure::kParamLineDistance), 9);
        dialog.SetDlgItemText(1154, "0.60");
        EXPECT_EQ(M(0, 3).GetParam(CMeasure::kParamLineDistance), 548);
        nv::test::SaveShot(dialog, "spacing_dialog.png");
        // OK with an open editor only closes it.
        static_cast<QDialog&>(dialog).accept();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.GetDlgItem(1154)->isVisible());
        EXPECT_EQ(list.GetRowText(2), "4.\tClarinet in Bb\tPiano\t3.0\t3.0\t0.60");
      },
      false);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), before), "");
  EXPECT_EQ(CountSteps(), 0);
}

TEST_F(PerSystemDialogs, SpacingKeepsItsStepOverAMoveAndOk) {
  CEditContextNavigator navigator(*editor);
  CVazSpacingDlg dialog(*editor, nullptr, &settings);
  dialog.SetNavigator(&navigator);
  const int result = Run(
      dialog,
      [&] {
        dialog.SetDlgItemText(1155, "2.0");
        Press(dialog, 1032);  // next system: the step is kept without a question
        EXPECT_EQ(CountSteps(), 1);
        EXPECT_EQ(LastStepName(), "Change spacing");
        EXPECT_EQ(editor->GetCurrentLine()->GetFirstBar()->GetIndex(), 3);
        dialog.SetDlgItemText(1156, "-2.7");
      },
      true);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(CountSteps(), 2);
}

// Each shown staff box stands beside the row it stands for.
void ExpectBoxesBesideRows(CEMFSystemDlg& dialog) {
  CScrollListBox& list = *dialog.GetList();
  const int top = list.GetTopIndex();
  for (int k = 0; k < 8; ++k) {
    QWidget* box = dialog.GetDlgItem(1040 + k);
    if (!box->isVisible()) continue;
    const QRect row = list.RowRect(top + k);
    const QPoint centre = list.viewport()->mapTo(&dialog, row.center());
    EXPECT_LE(std::abs(box->geometry().center().y() - centre.y()), 2)
        << "box " << k << " top " << top;
  }
}

TEST_F(PerSystemDialogs, SystemManagerEditsAndAppliesInOneStep) {
  settings.SetPrefBool(nv::opt::kWarnDataLoss, false);
  const nv::test::Bytes before = SaveBytes(score());
  CEditContextNavigator navigator(*editor);
  CEMFSystemDlg dialog(*editor, nullptr, &settings);
  dialog.SetNavigator(&navigator);
  const int result = Run(
      dialog,
      [&] {
        CScrollListBox& list = *dialog.GetList();
        ASSERT_EQ(list.count(), 14);
        EXPECT_EQ(list.IsRowEnabled(12), 0);  // the other part's rows
        EXPECT_TRUE(dialog.GetDlgItem(1047)->isVisible());
        ExpectBoxesBesideRows(dialog);
        // The boxes follow the list by keys, selection and the scroll bar.
        list.setFocus();
        list.SetCurSel(0);
        for (int i = 0; i < 10; ++i) {
          QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
          QApplication::sendEvent(&list, &down);
        }
        QApplication::processEvents();
        EXPECT_GT(list.GetTopIndex(), 0);
        ExpectBoxesBesideRows(dialog);
        list.SetCurSel(13);
        ExpectBoxesBesideRows(dialog);
        list.SetTopIndex(0);
        QApplication::processEvents();
        EXPECT_EQ(list.GetTopIndex(), 0);
        ExpectBoxesBesideRows(dialog);

        // The name of the second staff edited in place.
        list.SetCurSel(1);
        dialog.OnListClick(CellPoint(list, 1, 1));
        ASSERT_EQ(dialog.GetOpenEditor(), 1139);
        auto* name = dialog.GetDlgItemAs<QComboBox>(1139);
        EXPECT_EQ(name->itemText(0), "Add New Part...");
        name->setEditText("Piccolo");
        static_cast<QDialog&>(dialog).accept();  // commits, stays open
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.GetOpenEditor(), 0);
        EXPECT_EQ(list.GetRowText(1).substr(0, 17), "\tPiccolo\tPiccolo\t");
        // The third staff unchecked, visibility applied to "All": it goes.
        dialog.GetDlgItemAs<QAbstractButton>(1042)->click();
        EXPECT_FALSE(dialog.GetModel().IsInSystem(2));
        dialog.GetDlgItemAs<QAbstractButton>(1052)->click();
        EXPECT_TRUE(dialog.GetDlgItem(1028)->isEnabled());
        nv::test::SaveShot(dialog, "system_manager_dialog.png");
      },
      true);
  EXPECT_EQ(result, IDOK);
  CSystemManager& bars = *part->GetSystemManager();
  EXPECT_EQ(bars.GetNormalStaffCount(), 11);
  EXPECT_EQ(bars.GetNormalStaff(1)->GetDisplayName(), "Piccolo");
  EXPECT_EQ(bars.GetNormalStaff(2)->GetDisplayName(), "Bassoon");
  EXPECT_EQ(CountSteps(), 1);
  EXPECT_EQ(LastStepName(), "System manager changes");
  ASSERT_TRUE(doc.GetUndoHistory().Undo());
  EXPECT_EQ(nv::test::FirstDifference(SaveBytes(score()), before), "");
}

// The part-name cell: Enter ends the edit with the typed name, and only
// choosing "Add New Part..." opens the templates; cancelled there, the
// cell shows the staff's name again and OK keeps it. Insert and Remove
// follow the selected row in "Super" and stay off while a cell is edited.
TEST_F(PerSystemDialogs, SystemManagerNameCellAndRowCommands) {
  settings.SetPrefBool(nv::opt::kWarnDataLoss, false);
  CEditContextNavigator navigator(*editor);
  CEMFSystemDlg dialog(*editor, nullptr, &settings);
  dialog.SetNavigator(&navigator);
  int templateRuns = 0;
  dialog.SetTemplatesRunner([&](CInstrumentTemplates&, bool, std::string&) {
    ++templateRuns;
    return false;  // cancelled
  });
  const int result = Run(
      dialog,
      [&] {
        CScrollListBox& list = *dialog.GetList();
        auto* name = dialog.GetDlgItemAs<QComboBox>(1139);
        const auto rowCommands = [&] {
          return std::array<bool, 3>{dialog.GetDlgItem(1024)->isEnabled(),
                                     dialog.GetDlgItem(1025)->isEnabled(),
                                     dialog.GetDlgItem(1026)->isEnabled()};
        };
        const std::array<bool, 3> on{true, true, true}, off{false, false, false};
        const auto press = [&](QWidget* target, int key) {
          QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
          QApplication::sendEvent(target, &event);
        };
        // "Active" edits which staves show, not the staves themselves.
        list.SetCurSel(1);
        EXPECT_EQ(rowCommands(), off);
        dialog.GetDlgItemAs<QComboBox>(1136)->setCurrentIndex(1);  // "Super"
        list.SetCurSel(1);
        EXPECT_EQ(rowCommands(), on);
        list.setFocus();
        press(&list, Qt::Key_Down);
        EXPECT_EQ(list.GetCurSel(), 2);
        EXPECT_EQ(rowCommands(), on);

        // Enter in the name cell ends the edit with the typed name.
        dialog.OnListClick(CellPoint(list, 1, 1));
        ASSERT_EQ(dialog.GetOpenEditor(), 1139);
        EXPECT_EQ(rowCommands(), off);
        name->setEditText("Piccolo");
        press(name->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(templateRuns, 0);
        EXPECT_EQ(dialog.GetOpenEditor(), 0);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(list.GetRowText(1).substr(0, 9), "\tPiccolo\t");
        EXPECT_EQ(rowCommands(), on);

        // "Add New Part..." chosen, the templates cancelled: the cell shows the
        // name it had, and the edit ends with it.
        dialog.OnListClick(CellPoint(list, 2, 1));
        ASSERT_EQ(dialog.GetOpenEditor(), 1139);
        name->setCurrentIndex(0);
        emit name->activated(0);
        EXPECT_EQ(templateRuns, 1);
        EXPECT_EQ(name->currentText(), "Clarinet in Bb");
        static_cast<QDialog&>(dialog).accept();  // commits, stays open
        EXPECT_EQ(dialog.GetOpenEditor(), 0);
        EXPECT_EQ(list.GetRowText(2).substr(0, 16), "\tClarinet in Bb\t");
      },
      true);
  EXPECT_EQ(result, IDOK);
  CSystemManager& bars = *part->GetSystemManager();
  EXPECT_EQ(bars.GetNormalStaff(1)->GetDisplayName(), "Piccolo");
  EXPECT_EQ(bars.GetNormalStaff(2)->GetDisplayName(), "Clarinet in Bb");
}

TEST_F(PerSystemDialogs, RelinkChecksTheCountAndBoxesFollowTheList) {
  for (int b = 0; b < 6; ++b) M(b, 12).SetShown(false);  // the last staff rests
  RelayoutAll();
  editor->ResolveCurrentPosition();
  std::vector<std::string> messages;
  const MessageBoxHandler old = SetMessageBoxHandler([&](const std::string& text, unsigned) {
    messages.push_back(text);
    return IDOK;
  });
  CEditContextNavigator navigator(*editor);
  CRelinkDlg dialog(*editor, nullptr, &settings);
  dialog.SetNavigator(&navigator);
  const int result = Run(
      dialog,
      [&] {
        CScrollListBox& list = *dialog.GetList();
        ASSERT_EQ(list.count(), 12);
        EXPECT_EQ(dialog.GetModel().GetRequired(), 11);
        list.SetTopIndex(2);
        QApplication::processEvents();
        ASSERT_EQ(list.GetTopIndex(), 2);
        // Box k stands for row top + k: the last staff's box is the tenth.
        EXPECT_EQ(dialog.IsDlgButtonChecked(1049), 0);
        EXPECT_EQ(dialog.IsDlgButtonChecked(1040), 1);
        dialog.GetDlgItemAs<QAbstractButton>(1049)->click();
        EXPECT_TRUE(dialog.GetModel().IsLinked(11));
        nv::test::SaveShot(dialog, "relink_dialog.png");
        // A refused Apply keeps the ticks and leaves them pending.
        dialog.GetDlgItemAs<QAbstractButton>(1028)->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0],
                  "You cannot change number of parts in system.\nPlease uncheck 1 part(s).");
        EXPECT_TRUE(dialog.GetModel().IsLinked(11));
        EXPECT_EQ(dialog.IsDlgButtonChecked(1049), 1);
        EXPECT_TRUE(dialog.IsPending());
        static_cast<QDialog&>(dialog).accept();
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1], messages[0]);
        // The first staff's music moves to the last staff.
        list.SetTopIndex(0);
        QApplication::processEvents();
        dialog.GetDlgItemAs<QAbstractButton>(1040)->click();
      },
      true);
  SetMessageBoxHandler(old);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(CountSteps(), 1);
  EXPECT_EQ(LastStepName(), "Relink parts");
  // The ossia staff below the first shows no segment: relinking drops it.
  ASSERT_EQ(part->GetSystemManager()->GetStaffCount(), 12);
  EXPECT_FALSE(M(0, 0).IsShown());
  EXPECT_TRUE(M(0, 11).IsShown());
  EXPECT_TRUE(M(3, 0).IsShown());  // the next system stays
}

TEST_F(PerSystemDialogs, TemplatesDialogEditsInPlace) {
  CInstrumentTemplates table = CInstrumentTemplates::MakeEmpty();
  table.AddDefault();
  const int drums = table.AddDefault();
  table.GetTemplate(drums).SetName("Drums");
  table.GetTemplate(drums).drum = 1;
  table.GetTemplate(drums).program = 38;
  table.GetTemplate(drums).color = 0x0000ff;
  CInstrumentTemplatesDialog dialog(table, scratch.dir / "instemp.def",
                                    scratch.dir / "instemp.dat");
  const auto click = [&](int row, int column) {
    CVoiceColorsListBox& list = *dialog.GetList();
    const QRect item = list.visualItemRect(list.item(row));
    const int borders[] = {0, 85, 125, 203};
    const int x = dialog.MapDialogRect(CRect(0, 0, borders[column], 0)).width() + 4;
    dialog.OnListClick(list.viewport()->mapTo(&dialog, QPoint(x, item.center().y())));
  };
  int cancels = 0;
  const int result = Run(
      dialog,
      [&] {
        ASSERT_EQ(dialog.GetList()->count(), 2);
        click(1, 3);  // a drum template's transposition: no editor
        EXPECT_FALSE(dialog.GetDlgItem(1142)->isVisible());
        click(1, 2);
        EXPECT_TRUE(dialog.GetDlgItem(1144)->isVisible());
        // Cancel during an edit ends the edit only.
        static_cast<QDialog&>(dialog).reject();
        ++cancels;
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.GetDlgItem(1144)->isVisible());
        Press(dialog, 1025);  // Add
        ASSERT_EQ(dialog.GetList()->count(), 3);
        ASSERT_TRUE(dialog.GetDlgItem(1153)->isVisible());
        EXPECT_FALSE(dialog.GetDlgItem(1025)->isEnabled());
        dialog.SetDlgItemText(1153, "Harp");
        nv::test::SaveShot(dialog, "instrument_templates_dialog.png");
        // A scheme change stores the edit first.
        auto* scheme = dialog.GetDlgItemAs<QComboBox>(1138);
        scheme->setCurrentIndex(4);
        emit scheme->activated(4);
        EXPECT_FALSE(dialog.GetDlgItem(1153)->isVisible());
        EXPECT_EQ(dialog.GetTable().GetTemplate(2).Name(), "Harp");
        EXPECT_EQ(dialog.GetTable().GetInstrumentScheme(), 4);
      },
      true);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.GetTable().GetCount(), 3);
  EXPECT_TRUE(dialog.GetForm().HasChosenTemplate());
  EXPECT_EQ(dialog.GetForm().GetChosenName(), "Harp");
}

}  // namespace
