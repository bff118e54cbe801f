/*
 * Connects the MIDI file reader and writer to the document's import and export registry. Import
 * fills the job's model and hands back either an error text with its position or a warning. Export
 * saves the model, and the path's extension decides whether the RMI form is asked for. One
 * exporter object serves both save types.
 */
#include "app/midi_file_formats.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "app/document_formats.h"
#include "midi/model/midi_file_reader.h"
#include "midi/model/midi_file_writer.h"

namespace {

// Takes the path by value so lowercasing leaves the caller's string alone: "SONG.RMI" matches, a
// path under four characters does not.
bool HasRmiExtension(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".rmi") == 0;
}

class CMidiFileImport : public IDocumentImport {
 public:
  bool Read(TImportJob& job) override {
    if (!job.midi) return false;
    CMidiFileReader reader(job.path);
    if (!reader.Read(*job.midi)) {
      job.errorText = reader.GetErrorText();
      job.position = reader.GetPosition();
      return false;
    }
    job.warningText = reader.DescribeWarning();
    return true;
  }
};

class CMidiFileExport : public IDocumentExport {
 public:
  bool Write(const TExportJob& job, std::string* error) override {
    if (!job.midi) return false;
    CMidiFileWriter writer(*job.midi);
    return writer.Save(job.forNotation, job.path, HasRmiExtension(job.path), error);
  }
};

}  // namespace

void RegisterMidiFileFormats() {
  RegisterImport(ImportKind::kMidi, std::make_shared<CMidiFileImport>());
  auto writer = std::make_shared<CMidiFileExport>();
  RegisterExport(SaveType::kMidiFormat0, writer);
  RegisterExport(SaveType::kMidiFormat1, writer);
}
