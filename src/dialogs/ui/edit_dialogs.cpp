#include "dialogs/ui/edit_dialogs.h"

#include <utility>

#include "dialogs/ui/bracket_dlg.h"
#include "dialogs/ui/expression_dlg.h"
#include "dialogs/ui/note_properties_dlg.h"
#include "dialogs/ui/object_property_dlgs.h"
#include "dialogs/ui/score_wide_dlgs.h"
#include "dialogs/ui/value_range_dlg.h"
#include "platform/message_box.h"

namespace {

// Opens a dialog, made of the arguments, that holds the form as m_form;
// the form takes what OK leaves there.
template <class Dialog, class Form, class... Args>
bool RunFormDialog(Form& form, Args&&... args) {
  Dialog dialog(std::forward<Args>(args)...);
  dialog.m_form = form;
  if (dialog.DoModal() != IDOK) return false;
  form = dialog.m_form;
  return true;
}

}  // namespace

bool CEditDialogs::RunSliderProperties(TSliderPropertiesForm& form) {
  return RunFormDialog<CDynaChunkPropDlg>(form, m_pParent);
}

bool CEditDialogs::RunKeySignatureProperties(TKeySignatureForm& form) {
  return RunFormDialog<CKeySignaturePropertiesDlg>(form, m_pParent);
}

bool CEditDialogs::RunTimeSignatureProperties(TTimeSignatureForm& form) {
  return RunFormDialog<CTimeSignaturePropertiesDlg>(form, m_pParent);
}

bool CEditDialogs::RunBarlineProperties(TBarlineForm& form) {
  return RunFormDialog<CBarlinePropertiesDlg>(form, m_pParent);
}

bool CEditDialogs::RunTupletProperties(TTupletForm& form) {
  return RunFormDialog<CTupletPropertiesDlg>(form, m_pParent);
}

bool CEditDialogs::RunStaffProperties(TStaffPropertiesForm& form) {
  return RunFormDialog<CStaffPropDlg>(form, m_pPreferences, m_pParent);
}

bool CEditDialogs::RunGoTo(TGoToForm& form) {
  return RunFormDialog<CGotoDlg>(form, form, m_pParent);
}

bool CEditDialogs::RunAddEmptyPages(TAddEmptyPagesForm& form) {
  return RunFormDialog<CAddEmptyPagesDlg>(form, m_pParent);
}

bool CEditDialogs::RunDurationProperties(TDurationPropertiesForm& form) {
  return RunFormDialog<CStemPropDlg>(form, m_pParent);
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
