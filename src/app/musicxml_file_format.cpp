/*
 * Connects the MusicXML exporter to the document's save types: once registered, a save job's
 * score, part index, path and progress go straight to it, and a job without a score fails.
 */
#include "app/musicxml_file_format.h"

#include <memory>

#include "app/document_formats.h"
#include "interchange/musicxml/musicxml_export.h"

namespace {

class CMusicXmlFileExport : public IDocumentExport {
 public:
  bool Write(const TExportJob& job, std::string* error) override {
    if (!job.score) return false;
    return ExportMusicXmlPart(*job.score, job.partIndex, job.path, error, job.progress);
  }
};

}  // namespace

void RegisterMusicXmlFileFormat() {
  RegisterExport(SaveType::kMusicXml, std::make_shared<CMusicXmlFileExport>());
}
