#include "dialogs/ui/edit_dialogs.h"

#include "dialogs/ui/bracket_dlg.h"
#include "dialogs/ui/expression_dlg.h"
#include "dialogs/ui/note_properties_dlg.h"
#include "dialogs/ui/object_property_dlgs.h"
#include "dialogs/ui/score_wide_dlgs.h"
#include "dialogs/ui/value_range_dlg.h"
#include "platform/message_box.h"

namespace {

// Opens a dialog that holds the form as m_form; the form takes what OK
// leaves there.
template <class Dialog, class Form>
bool RunFormDialog(Dialog& dialog, Form& form) {
  dialog.m_form = form;
  if (dialog.DoModal() != IDOK) return false;
  form = dialog.m_form;
  return true;
}

}  // namespace

bool CEditDialogs::RunSliderProperties(TSliderPropertiesForm& form) {
  CDynaChunkPropDlg dialog(m_pParent);
  return RunFormDialog(dialog, form);
}

bool CEditDialogs::RunKeySignatureProperties(TKeySignatureForm& form) {
  CKeySignaturePropertiesDlg dialog(m_pParent);
  return RunFormDialog(dialog, form);
}

bool CEditDialogs::RunTimeSignatureProperties(TTimeSignatureForm& form) {
  CTimeSignaturePropertiesDlg dialog(m_pParent);
  return RunFormDialog(dialog, form);
}

bool CEditDialogs::RunBarlineProperties(TBarlineForm& form) {
  CBarlinePropertiesDlg dialog(m_pParent);
  return RunFormDialog(dialog, form);
}

bool CEditDialogs::RunTupletProperties(TTupletForm& form) {
  CTupletPropertiesDlg dialog(m_pParent);
  return RunFormDialog(dialog, form);
}

bool CEditDialogs::RunStaffProperties(TStaffPropertiesForm& form) {
  CStaffPropDlg dialog(m_pPreferences, m_pParent);
  return RunFormDialog(dialog, form);
}

bool CEditDialogs::RunGoTo(TGoToForm& form) {
  CGotoDlg dialog(form, m_pParent);
  if (dialog.DoModal() != IDOK) return false;
  form = dialog.m_form;
  return true;
}

bool CEditDialogs::RunAddEmptyPages(TAddEmptyPagesForm& form) {
  CAddEmptyPagesDlg dialog(m_pParent);
  return RunFormDialog(dialog, form);
}

bool CEditDialogs::RunDurationProperties(TDurationPropertiesForm& form) {
  CStemPropDlg dialog(m_pParent);
  return RunFormDialog(dialog, form);
}

bool CEditDialogs::RunExpression(TExpressionForm& form) {
  CExpressionDlg dialog(m_pParent);
  dialog.m_text = form.text;
  if (dialog.DoModal() != IDOK) return false;
  form.text = dialog.m_text;
  return true;
}

bool CEditDialogs::RunBracketing(TBracketTable& table) {
  CBracketDlg dialog(table, m_pParent);
  return dialog.DoModal() == IDOK;
}
