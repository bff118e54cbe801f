#include "app/niff_file_format.h"

#include <memory>

#include "app/document_formats.h"
#include "interchange/niff/niff_export.h"

namespace {

class CNiffFileExport : public IDocumentExport {
 public:
  explicit CNiffFileExport(bool ffin) : m_ffin(ffin) {}
  bool Write(const TExportJob& job, std::string* error) override {
    if (!job.score) return false;
    return m_ffin ? ExportFfin(*job.score, job.path, error) : ExportNiff(*job.score, job.path, error);
  }

 private:
  bool m_ffin;
};

}  // namespace

void RegisterNiffFileFormats() {
  RegisterExport(SaveType::kNiff, std::make_shared<CNiffFileExport>(false));
  RegisterExport(SaveType::kFfin, std::make_shared<CNiffFileExport>(true));
}
