#include "app/ui/score_structure_command.h"

#include <vector>

#include "app/doc_template.h"
#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/ui/main_frame.h"
#include "dialogs/ui/score_structure_dlg.h"
#include "model/score_structure_source.h"
#include "options/program_options.h"
#include "platform/message_box.h"

void RunScoreStructureCommand(CMainFrame& frame) {
  CNotevander4App* app = CNotevander4App::Get();
  if (!app || app->GetTemplates().empty()) return;
  // The score documents in their template's order.
  std::vector<TScrStrucOpenDocument> open;
  for (const std::unique_ptr<CDocument>& document : app->GetTemplates().front()->GetDocuments())
    if (auto* score = dynamic_cast<CNotevander4Doc*>(document.get()); score && score->GetScore())
      open.push_back({score, score->GetTitle()});
  CScrStrucSource source(open, GetProgramOptions());
  // The dialog edits its own copy; the source keeps the links back.
  CScrStrucLevelModel edited = source.GetModel();
  CScrStrucDlg dialog(edited, GetProgramOptions(), &frame);
  if (dialog.DoModal() != IDOK) return;
  std::vector<CScrStrucDoc> targets;
  BuildStructure(source, edited, targets);
  // Each target becomes a new document; one that cannot be made ends the
  // run (the document has said why).
  app->ApplyScoreStructure(targets);
}
