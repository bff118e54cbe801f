#include "app/niff_file_format.h"

#include <memory>

#include "app/document_formats.h"
#include "history/operation_manager.h"
#include "interchange/niff/niff_export.h"
#include "interchange/niff/niff_import.h"
#include "model/score.h"
#include "platform/draw/wait_cursor.h"
#include "platform/message_box.h"

namespace {

class CNiffFileExport : public IDocumentExport {
 public:
  explicit CNiffFileExport(bool ffin) : m_ffin(ffin) {}
  bool Write(const TExportJob& job, std::string* error) override {
    if (!job.score) return false;
    return m_ffin ? ExportFfin(*job.score, job.path, error)
                  : ExportNiff(*job.score, job.path, error);
  }

 private:
  bool m_ffin;
};

// Opens a NIFF file as a new part of the document's score, with the wait
// cursor shown; the import's message, when it has one, is shown with its
// icon.
class CNiffFileImport : public IDocumentImport {
 public:
  bool Read(TImportJob& job) override {
    if (!job.score) return false;
    bool added = false;
    TNiffReadResult result;
    {
      CWaitCursor wait;
      COperationManager manager(job.document, nullptr, job.score->GetIdCounter());
      manager.SetScoreOverride(job.score);
      CNiffImport import(*job.score);
      added = import.Import(manager, job.path);
      result = import.GetResult();
    }
    if (!result.Ok()) AfxMessageBox(result.Message(), result.icon);
    return added;
  }
};

}  // namespace

void RegisterNiffFileFormats() {
  RegisterImport(ImportKind::kNiff, std::make_shared<CNiffFileImport>());
  RegisterExport(SaveType::kNiff, std::make_shared<CNiffFileExport>(false));
  RegisterExport(SaveType::kFfin, std::make_shared<CNiffFileExport>(true));
}
