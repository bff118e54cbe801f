/*
 * Runs the score editor's dialogs modally and carries values between them and the caller's forms.
 * The usual path is to build the dialog on m_pParent, copy the form in, call DoModal, and copy the
 * values back after IDOK. Dialogs that hold a whole form as m_form share one template, while the
 * others are copied field by field. A false result means the dialog was not confirmed, or for a
 * new part that it could not be opened. The preferences pointer may be null, and functions that
 * use it here check it first or pass it on.
 */
#include "dialogs/ui/edit_dialogs.h"

#include <utility>

#include "app/system_templates.h"
#include "dialogs/ui/bracket_dlg.h"
#include "dialogs/ui/expression_dlg.h"
#include "dialogs/ui/guitar_chord_dlg.h"
#include "dialogs/ui/new_emf_dlg.h"
#include "dialogs/ui/note_properties_dlg.h"
#include "dialogs/ui/object_property_dlgs.h"
#include "dialogs/ui/page_setup_dlg.h"
#include "dialogs/ui/score_wide_dlgs.h"
#include "dialogs/ui/tempo_dlg.h"
#include "dialogs/ui/value_range_dlg.h"
#include "midi/ui/drum_set_dialog.h"
#include "midi/ui/select_auto_drum_dialog.h"
#include "notation/guitar_chord_chunk.h"
#include "options/option_ids.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/string_table.h"

namespace {

// Opens a dialog, made of the arguments, that holds the form as m_form;
// the form takes what OK leaves there.
template <class Dialog, class Form, class... Args>
bool RunFormDialog(Form& form, Args&&... args) {
  // The arguments after the form go to the dialog's constructor. The dialog then works on its own
  // copy of the form, set before DoModal so that it is there when the controls are initialised,
  // and leaving without OK keeps the caller's form as it was.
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
  // The preferences are passed on as they are, null included, as for the duration, arpeggio and
  // trill dialogs.
  return RunFormDialog<CStaffPropDlg>(form, m_pPreferences, m_pParent);
}

bool CEditDialogs::RunGoTo(TGoToForm& form) {
  // The form is given twice: first as the one to copy in and out, then as the constructor's own
  // argument.
  return RunFormDialog<CGotoDlg>(form, form, m_pParent);
}

bool CEditDialogs::RunAddEmptyPages(TAddEmptyPagesForm& form) {
  return RunFormDialog<CAddEmptyPagesDlg>(form, m_pParent);
}

bool CEditDialogs::RunDurationProperties(TDurationPropertiesForm& form) {
  return RunFormDialog<CStemPropDlg>(form, m_pPreferences, m_pParent);
}

bool CEditDialogs::RunExpression(TExpressionForm& form) {
  // The dialog holds plain text instead of a form, so the template does not fit and just form.text
  // is exchanged.
  CExpressionDlg dialog(m_pParent);
  dialog.m_text = form.text;
  if (dialog.DoModal() != IDOK) return false;
  form.text = dialog.m_text;
  return true;
}

bool CEditDialogs::RunBracketing(TBracketTable& table) {
  // The dialog is handed the table itself by reference and nothing is copied back here, so any
  // change to it is made inside the dialog.
  CBracketDlg dialog(table, m_pParent);
  return dialog.DoModal() == IDOK;
}

bool CEditDialogs::RunTempoMark(CTempoMarkChunk::TTempo& tempo) {
  CTempoDlg dialog(m_pParent);
  dialog.m_noteCode = tempo.noteValue;
  dialog.m_dots = tempo.dots;
  dialog.m_tempo = tempo.beatsPerMinute;
  if (dialog.DoModal() != IDOK) return false;
  // The braces fill the tempo by position: note value, dots, beats per minute. Reordering the
  // members of TTempo would mix them up here.
  tempo = {dialog.m_noteCode, dialog.m_dots, dialog.m_tempo};
  return true;
}

bool CEditDialogs::RunEndings(int32_t& mask) {
  CAltEndRepDlg dialog(m_pParent);
  // The casts keep the bits: a mask with the top bit set is negative for the caller, 0x80000000 in
  // the dialog, and comes back as the same negative number.
  dialog.m_mask = static_cast<uint32_t>(mask);
  if (dialog.DoModal() != IDOK) return false;
  mask = static_cast<int32_t>(dialog.m_mask);
  return true;
}

bool CEditDialogs::RunGuitarChord(CGuitarChordChunk& chord, bool newChord) {
  CGuchLibrary library;
  std::string message;
  library.LoadDefault(&message);
  // A message from loading the library is shown as a warning and does not stop the dialog from
  // opening.
  if (!message.empty()) AfxMessageBox(message, MB_OK | MB_ICONWARNING);
  if (!newChord) {
    ClearUndefinedGuitarChordMark();
  } else if (IsUndefinedGuitarChord(chord.GetChord())) {
    // A new chord that is still undefined starts from the last used one, which is first defined
    // from the library. This is written to the caller's chord before the dialog opens, so it
    // remains there even when the function returns false. A new chord that is already defined is
    // left alone.
    DefineLastUsedGuitarChord(library);
    chord.SetChord(LastUsedGuitarChord());
  }
  CGuchMainDlg dialog(chord.GetChord(), chord.GetDisplayMode(), chord.GetOptionOwner(), library,
                      m_pParent);
  if (dialog.DoModal() != IDOK) return false;
  // Chord and display mode are taken from the dialog's form together after OK. The last used chord
  // is not updated here; that is left to SetLastGuitarChord.
  chord.SetChord(dialog.GetForm().GetChord().GetChord());
  chord.SetDisplayMode(dialog.GetForm().GetChord().GetDisplayMode());
  return true;
}

CGuitarChunkData CEditDialogs::GetLastGuitarChord() const {
  return LastUsedGuitarChord();
}

void CEditDialogs::SetLastGuitarChord(const CGuitarChunkData& chord) {
  // LastUsedGuitarChord gives access to the shared chord itself, so this assignment replaces what
  // RunGuitarChord offers next. The getter above returns a copy.
  LastUsedGuitarChord() = chord;
}

bool CEditDialogs::RunArpeggioProperties(TArpeggioForm& form) {
  return RunFormDialog<CArpeggioPropDlg>(form, m_pPreferences, m_pParent);
}

bool CEditDialogs::RunTrillProperties(TTrillForm& form) {
  return RunFormDialog<CTrillPropDlg>(form, m_pPreferences, m_pParent);
}

bool CEditDialogs::ConfirmMessage(uint32_t stringId) {
  return AfxMessageBox(nv::LoadResString(stringId), MB_OKCANCEL | MB_ICONWARNING) == IDOK;
}

IPageSettingsDialogs::PageSetupResult CEditDialogs::RunPageSetup(TPageSetupForm& form) {
  CDialogDocumentPageSetup dialog(form.formats, form.partCount, nv::PageTemplatesPath(true),
                                  m_pParent);
  dialog.SetMinimizeReformatting(form.minimizeReformatting);
  const int result = dialog.DoModal();
  // Apply ends DoModal like OK does and its settings are copied back too. The separate result lets
  // the caller tell the two apart; any other result leaves the form untouched.
  if (result != IDOK && result != CDialogDocumentPageSetup::kApply) return kCancel;
  form.formats = dialog.GetSetup();
  // The choice of all parts is an output: it is not passed to the dialog beforehand, unlike
  // minimizeReformatting, which goes both ways.
  form.allParts = dialog.GetAllScoreParts();
  form.minimizeReformatting = dialog.GetMinimizeReformatting();
  return result == IDOK ? kOk : kApply;
}

bool CEditDialogs::RunFormatScore(TFormatScoreForm& form) {
  CFormatScoreDlg dialog(m_pParent);
  // Centimetres need a preference value of 1; any other value, or no preferences at all, gives
  // inches.
  const bool centimetres = m_pPreferences && m_pPreferences->GetPrefInt(nv::opt::kPageUnits) == 1;
  dialog.m_unit = centimetres ? "cm" : "in";
  dialog.m_form = form;
  if (dialog.DoModal() != IDOK) return false;
  form = dialog.m_form;
  return true;
}

bool CEditDialogs::RunUnifyScore(TUnifyScoreForm& form) {
  CUnifyScoreDlg dialog(m_pParent);
  // Each field is copied in here and out again after OK, so a new option needs a line in both
  // blocks. Note that doNotLaunch is called m_notAfterRecognition in the dialog.
  dialog.m_unifyKeys = form.unifyKeys;
  dialog.m_keyBasis = form.keyBasis;
  dialog.m_unifyTimes = form.unifyTimes;
  dialog.m_unifyClefs = form.unifyClefs;
  dialog.m_parseForChanges = form.parseForChanges;
  dialog.m_notAfterRecognition = form.doNotLaunch;
  if (dialog.DoModal() != IDOK) return false;
  form.unifyKeys = dialog.m_unifyKeys;
  form.keyBasis = dialog.m_keyBasis;
  form.unifyTimes = dialog.m_unifyTimes;
  form.unifyClefs = dialog.m_unifyClefs;
  form.parseForChanges = dialog.m_parseForChanges;
  form.doNotLaunch = dialog.m_notAfterRecognition;
  return true;
}

bool CEditDialogs::RunScoreHeader(TScoreHeaderForm& form) {
  CFirstPageDlg dialog(m_pParent);
  dialog.m_title = form.title;
  dialog.m_composer = form.composer;
  dialog.m_partName = form.partName;
  dialog.m_printTitle = form.showTitle;
  dialog.m_printComposer = form.showComposer;
  // Of the two text styles just font and colour travel through the dialog; other members of
  // titleStyle and composerStyle keep their values.
  dialog.m_titleFont = form.titleStyle.font;
  dialog.m_composerFont = form.composerStyle.font;
  dialog.m_titleColour = form.titleStyle.color;
  dialog.m_composerColour = form.composerStyle.color;
  if (dialog.DoModal() != IDOK) return false;
  form.title = dialog.m_title;
  form.composer = dialog.m_composer;
  form.partName = dialog.m_partName;
  form.showTitle = dialog.m_printTitle;
  form.showComposer = dialog.m_printComposer;
  form.titleStyle.font = dialog.m_titleFont;
  form.composerStyle.font = dialog.m_composerFont;
  form.titleStyle.color = dialog.m_titleColour;
  form.composerStyle.color = dialog.m_composerColour;
  return true;
}

bool CEditDialogs::RunDrumSet(TPercussionMap& map) {
  CDrumSetDlg dialog(m_pParent);
  // The dialog edits a copy of the map, which replaces the caller's map after OK.
  dialog.m_map = map;
  if (dialog.DoModal() != IDOK) return false;
  map = dialog.m_map;
  return true;
}

bool CEditDialogs::RunAutoDrumTrack(TAutoDrumTrackForm& form) {
  // The part names are input for the dialog, while the plan and the chosen part are read back.
  CSelectAutoDrumPtrn dialog(form.plan, form.partNames, form.part, m_pParent);
  if (dialog.DoModal() != IDOK) return false;
  form.plan = dialog.GetPlan();
  form.part = dialog.GetPart();
  return true;
}

bool CEditDialogs::RunNewPart(TNewPartSettings& settings) {
  // The dialog takes the preferences by reference, so without them it is not opened and the result
  // is the same as for Cancel.
  if (!m_pPreferences) return false;
  // Declared before the dialog that is built on it, and therefore destroyed after it.
  const TSystemTemplates templates;
  CNewEmfDlg dialog(templates, *m_pPreferences, false, m_pParent);
  if (dialog.DoModal() != IDOK) return false;
  // Of the setup the dialog makes, just the part settings are used.
  settings = dialog.MakeSetup().part;
  return true;
}
