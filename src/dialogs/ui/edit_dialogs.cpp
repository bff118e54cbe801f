#include "dialogs/ui/edit_dialogs.h"

#include <utility>

#include "dialogs/ui/bracket_dlg.h"
#include "dialogs/ui/expression_dlg.h"
#include "dialogs/ui/note_properties_dlg.h"
#include "dialogs/ui/page_setup_dlg.h"
#include "dialogs/ui/tempo_dlg.h"
#include "history/option_ids.h"
#include "history/properties_owner.h"
#include "notation/guitar_chord_chunk.h"
#include "platform/string_table.h"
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

bool CEditDialogs::RunTempoMark(CTempoMarkChunk::TTempo& tempo) {
  CTempoDlg dialog(m_pParent);
  dialog.m_noteCode = tempo.noteValue;
  dialog.m_dots = tempo.dots;
  dialog.m_tempo = tempo.beatsPerMinute;
  if (dialog.DoModal() != IDOK) return false;
  tempo = {dialog.m_noteCode, dialog.m_dots, dialog.m_tempo};
  return true;
}

bool CEditDialogs::RunEndings(int32_t& mask) {
  CAltEndRepDlg dialog(m_pParent);
  dialog.m_mask = static_cast<uint32_t>(mask);
  if (dialog.DoModal() != IDOK) return false;
  mask = static_cast<int32_t>(dialog.m_mask);
  return true;
}

bool CEditDialogs::RunGuitarChord(CGuitarChunkData&) {
  return false;
}

CGuitarChunkData CEditDialogs::GetLastGuitarChord() const {
  return {};
}

bool CEditDialogs::RunArpeggioProperties(TArpeggioForm& form) {
  return RunFormDialog<CArpeggioPropDlg>(form, m_pParent);
}

bool CEditDialogs::RunTrillProperties(TTrillForm& form) {
  return RunFormDialog<CTrillPropDlg>(form, m_pParent);
}

bool CEditDialogs::ConfirmMessage(uint32_t stringId) {
  return AfxMessageBox(nv::LoadResString(stringId), MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

IPageSettingsDialogs::PageSetupResult CEditDialogs::RunPageSetup(TPageSetupForm& form) {
  CDialogDocumentPageSetup dialog(form.formats, form.partCount, nv::PageTemplatesPath(true), m_pParent);
  dialog.SetMinimizeReformatting(form.minimizeReformatting);
  const int result = dialog.DoModal();
  if (result != IDOK && result != CDialogDocumentPageSetup::kApply) return kCancel;
  form.formats = dialog.GetSetup();
  form.allParts = dialog.GetAllScoreParts();
  form.minimizeReformatting = dialog.GetMinimizeReformatting();
  return result == IDOK ? kOk : kApply;
}

bool CEditDialogs::RunFormatScore(TFormatScoreForm& form) {
  CFormatScoreDlg dialog(m_pParent);
  const bool centimetres = m_pPreferences && m_pPreferences->GetPrefInt(nv::opt::kPageUnits) == 1;
  dialog.m_unit = centimetres ? "cm" : "in";
  dialog.m_form = form;
  if (dialog.DoModal() != IDOK) return false;
  form = dialog.m_form;
  return true;
}
