/*
 * Runs modal dialogs for commands and passes their results on. The System Manager, Spacing and
 * Re-link commands share RunMarked, which sets the editor's line marks for the length of the run.
 * The templates dialog hands its table back only after OK.
 */
#include "dialogs/ui/per_system_commands.h"

#include "dialogs/instrument_templates_form.h"
#include "dialogs/score_document_maker.h"
#include "dialogs/ui/instrument_templates_dlg.h"
#include "dialogs/ui/relink_dlg.h"
#include "dialogs/ui/spacing_dlg.h"
#include "dialogs/ui/system_manager_dlg.h"
#include "editor/score_edit_context.h"
#include "model/part.h"
#include "model/score.h"
#include "platform/message_box.h"

namespace {

// The editor's marks while the dialog runs.
template <class Dialog>
int RunMarked(CScoreEditContext& editor, Dialog& dialog, bool staffBars) {
  // Not owned by the dialog: it lives in this call and so covers just the modal run.
  CEditContextNavigator navigator(editor);
  dialog.SetNavigator(&navigator);
  editor.SetLineMarks(true, staffBars);
  editor.RedrawView();
  const int result = dialog.DoModal();
  // Cleared before the views are updated, so that they are drawn without the marks.
  editor.SetLineMarks(false, false);
  editor.UpdateAllViews();
  return result;
}

bool RunTemplatesDialog(CInstrumentTemplates& table, bool addNew, std::string& name,
                        QWidget* parent) {
  CInstrumentTemplatesDialog dialog(table, parent);
  dialog.SetAddOnOpen(addNew);
  if (dialog.DoModal() != IDOK) return false;
  // Reached only after OK; on Cancel the caller's table and name stay untouched. Without a chosen
  // template the name becomes empty.
  table = dialog.GetTable();
  name = dialog.GetForm().HasChosenTemplate() ? dialog.GetForm().GetChosenName() : std::string();
  return true;
}

}  // namespace

int RunSystemManagerCommand(CScoreEditContext& editor, QWidget* parent,
                            IScoreDocumentMaker* documents, bool fromSummary) {
  CEMFSystemDlg dialog(editor, parent);
  dialog.SetOpenedFromSummary(fromSummary);
  dialog.SetTemplatesRunner([parent](CInstrumentTemplates& table, bool addNew, std::string& name) {
    return RunTemplatesDialog(table, addNew, name, parent);
  });
  const int result = RunMarked(editor, dialog, false);
  if (result != CEMFSystemDlg::kResultApplyToNew || !documents) return result;
  editor.ResolveCurrentPosition();
  const CPart* part = editor.GetCurrentPart();
  // Both start null and are tested after the call, so the edits are applied only when the maker
  // has supplied a manager and a part.
  COperationManager* manager = nullptr;
  CPart* first = nullptr;
  if (part && documents->MakeDocumentFromPart(*part, manager, first) && manager && first)
    dialog.GetModel().ApplyToNewPart(*manager, *first);
  return result;
}

int RunSpacingCommand(CScoreEditContext& editor, QWidget* parent) {
  CVazSpacingDlg dialog(editor, parent);
  return RunMarked(editor, dialog, true);
}

int RunRelinkCommand(CScoreEditContext& editor, QWidget* parent) {
  CRelinkDlg dialog(editor, parent);
  return RunMarked(editor, dialog, false);
}

bool RunInstrumentTemplatesCommand(COperationManager& manager, CScore& score, QWidget* parent) {
  // The dialog edits this copy; the score changes through ApplyTemplateTable and the operation
  // manager.
  CInstrumentTemplates table = score.GetInstrumentTable();
  std::string name;
  if (!RunTemplatesDialog(table, false, name, parent)) return false;
  ApplyTemplateTable(manager, score, table);
  return true;
}
