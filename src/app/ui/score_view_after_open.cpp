// What the score view does once its document is ready after opening: a
// file retrieved from an autosave is offered Save As under a new name; a
// score made by recognition shows its system report, unifies its
// signatures and offers Save As, as the preferences say, once.
#include <QMetaObject>
#include <string>

#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "app/ui/about_box.h"
#include "app/ui/report_dialogs.h"
#include "app/ui/score_view.h"
#include "editor/score_edit_context.h"
#include "model/part.h"
#include "model/score.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"

namespace {

constexpr uint32_t kAfterOpenSaveAs = 57604;
constexpr uint32_t kAfterOpenSystemManager = 32819;

}  // namespace

void CNotevander4View::OnAfterOpenTimer() {
  CTaskDlg::CloseTaskWindow();
  if (IsDocumentBusy() || !GetScore()) return;
  m_afterOpenTimer.stop();
  if (!IsImagePane()) RunAfterOpenActions();
}

void CNotevander4View::RunAfterOpenActions() {
  if (m_document.IsFromRecoveryFile()) {
    m_document.SetFromRecoveryFile(false);
    if (AfxMessageBox(IDS_RETRIEVED_FILE_SAVE, MB_YESNO | MB_ICONQUESTION) == IDYES)
      OnCommand(kAfterOpenSaveAs);
    return;
  }
  if (!m_document.IsMadeByRecognition() || m_document.IsRecognitionFollowUpDone()) return;
  // Marked first: the dialogs below let the event loop run this view's
  // timers again.
  m_document.SetRecognitionFollowUpDone(true);
  IPropertiesOwner* options = GetProgramOptions();
  int report = 0;
  if (options && options->GetPrefBool(nv::opt::kShowRecognitionSummary)) {
    CSummaryAfterRecogDlg dialog(m_document.GetRecognitionStatistics(), this);
    report = dialog.DoModal();
    if (dialog.IsDoNotShowAgainChecked())
      options->SetPrefBool(nv::opt::kShowRecognitionSummary, false);
    if (report == CSummaryAfterRecogDlg::kOpenImageEditor) {
      OpenPageImageFiles();
    } else if (report == CSummaryAfterRecogDlg::kOpenSuperSystem) {
      m_systemManagerFromSummary = true;
      OnCommand(kAfterOpenSystemManager);
      m_systemManagerFromSummary = false;
    }
  }
  if (options && options->GetPrefBool(nv::opt::kLaunchAfterRecognition))
    if (CScoreEditContext* context = GetEditContext()) {
      context->UnifyScore();
      m_document.UpdateAllViews(nullptr, kHintRefresh, nullptr);
    }
  if (report != CSummaryAfterRecogDlg::kOpenImageEditor && options &&
      options->GetPrefBool(nv::opt::kShowSaveAsAfterRecognition))
    QMetaObject::invokeMethod(
        this, [this] { OnCommand(kAfterOpenSaveAs); }, Qt::QueuedConnection);
}

void CNotevander4View::OpenPageImageFiles() {
  CNotevander4App* app = CNotevander4App::Get();
  CScore* score = GetScore();
  if (!app || !score) return;
  std::string previous;
  for (const CPart* part : score->GetParts())
    for (size_t n = 0; n < part->GetPageImages().GetSlotCount(); ++n) {
      std::string name;
      int32_t page = 0;
      if (!part->GetPageImageInfo(n, name, page) || name.empty() || name == previous) continue;
      previous = name;
      app->OpenDocumentFile(name);
    }
}
