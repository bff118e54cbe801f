/*
 * Runs a dialog on a form built from the score's text styles and, on OK, brings the result into
 * the score as one undoable step.
 */
#include "dialogs/edit_text_styles.h"

#include "history/operation_manager.h"
#include "model/score.h"
#include "platform/string_table.h"

namespace {

constexpr int kChangeTextStylesStep = 44128;
constexpr uint32_t kTextStyleSampleString = 45000;

}  // namespace

int EditTextStyles(CScore& score, COperationManager& manager, int style, bool fixedStyle,
                   const TTextStylesDialogRunner& run) {
  const CETextStyleMgr& before = score.GetTextStyles();
  CTextStylesForm form(before, style, fixedStyle);
  if (!run || !run(form, nv::LoadResString(kTextStyleSampleString))) return -1;
  CETextStyleMgr styles = before;
  form.WriteBack(styles);
  // Worked out before the score changes, so the size passed is that of the table the form was
  // opened on.
  const int chosen = form.TargetIndexOf(form.GetCurrent(), before.GetSize());
  manager.Begin(kChangeTextStylesStep);
  score.ChangeTextStylesUndoable(manager, styles, form.GetDeleted());
  score.ApplyTextStyleToSelection(manager, chosen);
  manager.End();
  return chosen;
}
