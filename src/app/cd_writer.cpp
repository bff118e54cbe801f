/*
 * Passes the paths of the open, saved scores to an external library and answers its requests for
 * MIDI files. RunCdWriter settles unsaved changes, collects the paths, loads the library and calls
 * its entry with ExportScoreForCd as the callback. The callback receives nothing but two paths, so
 * it finds the application and the score again by itself.
 */
#include "app/cd_writer.h"

#include "app/doc_template.h"
#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "platform/message_box.h"
#include "platform/shared_library.h"
#include "platform/string_table.h"

namespace {

constexpr char kCdWriterLibrary[] = "libruri.so";
constexpr char kCdWriterEntry[] = "RURI_Run";
constexpr uint32_t kLibraryMissing = 34104;
constexpr uint32_t kLibraryDamaged = 34105;

using ExportCallback = int32_t (*)(const char* scorePath, const char* targetPath);
using CdWriterEntry = int32_t (*)(void* window, ExportCallback exportScore,
                                  const char* const* paths);

CMultiExtDocTemplate* ScoreTemplate(const CNotevander4App& app) {
  return app.GetTemplateByMask(CNotevander4App::kScoreView);
}

// The flag keeps documents opened for the library from warning about
// their page images; it is cleared on every way out.
class CQuietOpening {
 public:
  explicit CQuietOpening(CNotevander4App* app) : m_app(app) {
    if (m_app) m_app->SetFlags(CNotevander4App::NoAssociationWarning);
  }
  ~CQuietOpening() {
    if (m_app) m_app->ClearFlags(CNotevander4App::NoAssociationWarning);
  }
  CQuietOpening(const CQuietOpening&) = delete;
  CQuietOpening& operator=(const CQuietOpening&) = delete;

 private:
  CNotevander4App* m_app;
};

}  // namespace

std::vector<std::string> ScorePathsForCd(const CNotevander4App& app) {
  std::vector<std::string> paths;
  if (const CMultiExtDocTemplate* scores = ScoreTemplate(app))
    for (const auto& document : scores->GetDocuments())
      if (!document->GetPathName().empty()) paths.push_back(document->GetPathName());
  return paths;
}

void RunCdWriter(CNotevander4App& app, void* window) {
  // The paths are collected after this loop, so a path that a document gets while being saved is
  // still in the list.
  if (const CMultiExtDocTemplate* scores = ScoreTemplate(app))
    for (const auto& document : scores->GetDocuments())
      if (auto* score = dynamic_cast<CNotevander4Doc*>(document.get());
          score && !score->SaveModified())
        return;
  const std::vector<std::string> paths = ScorePathsForCd(app);
  std::vector<const char*> array;
  // The array borrows the characters of paths, so that vector must stay alive and unchanged until
  // the library's entry returns.
  for (const std::string& path : paths) array.push_back(path.c_str());
  // The library gets no count; the null pointer marks the end. With no saved score the array holds
  // just this null.
  array.push_back(nullptr);
  const nv::CSharedLibrary library(kCdWriterLibrary);
  if (!library.IsLoaded()) {
    AfxMessageBox(nv::LoadResString(kLibraryMissing), MB_OK | MB_ICONERROR);
    return;
  }
  auto* entry = reinterpret_cast<CdWriterEntry>(library.FindEntry(kCdWriterEntry));
  if (!entry) {
    AfxMessageBox(nv::LoadResString(kLibraryDamaged), MB_OK | MB_ICONERROR);
    return;
  }
  entry(window, &ExportScoreForCd, array.data());
}

int32_t ExportScoreForCd(const char* scorePath, const char* targetPath) {
  CNotevander4App* app = CNotevander4App::Get();
  if (!app || !scorePath || !targetPath) return 0;
  const CQuietOpening quiet(app);
  // An open score is written from its present state in memory and stays open. Paths are compared
  // as plain text, so another spelling of the same file goes on to OpenDocumentFile.
  if (const CMultiExtDocTemplate* scores = ScoreTemplate(*app))
    for (const auto& document : scores->GetDocuments())
      if (document->GetPathName() == scorePath)
        if (auto* score = dynamic_cast<CNotevander4Doc*>(document.get()))
          return score->SaveMidiForCd(targetPath) ? 1 : 0;
  CDocument* opened = app->OpenDocumentFile(scorePath);
  if (!opened) return 0;
  int32_t written = 0;
  // A file that opens as another kind of document leaves written at 0 but is still closed below.
  if (auto* score = dynamic_cast<CNotevander4Doc*>(opened))
    written = score->SaveMidiForCd(targetPath) ? 1 : 0;
  app->CloseDocument(opened);
  return written;
}
