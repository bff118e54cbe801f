#include "app/autosave_recovery.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/notevander4_app.h"
#include "app/notevander4_doc.h"
#include "options/autosave_counter.h"
#include "platform/file_lock.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kProductNameId = 57344;

// The recovery files of the folder, in name order; anything else (folders,
// files of other names) is not the program's to offer or delete.
std::vector<fs::path> FindRecoveryFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kindError;
    if (it->is_regular_file(kindError) && IsRecoveryFileName(it->path().filename().string()))
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// With several jobs each question names its own: the file it was, or its
// title; a file left by an older run has no name beside it.
std::string RecoveryQuestion(const std::string& product, const std::string& jobName) {
  if (jobName.empty())
    return nv::FormatPrintf(nv::LoadResString(IDS_ASK_RECOVER_JOB).c_str(), product.c_str());
  return nv::FormatPercentArgs(nv::LoadResString(IDS_ASK_RECOVER_NAMED_JOB), {product, jobName});
}

// The recovered job's own copy, written before the file it came from goes:
// a crash before its first autosave would otherwise lose it.
bool WriteOwnCopy(CDocument* recovered) {
  auto* document = dynamic_cast<CNotevander4Doc*>(recovered);
  return document && document->GetAutosaveCounter().Save();
}

}  // namespace

TRecoveryRequest& RecoveryRequest() {
  static TRecoveryRequest request;
  return request;
}

void RecoverAutosavedJobs(CNotevander4App& app) {
  const fs::path folder = GetAutosaveFolder();
  const std::string product = nv::LoadResString(kProductNameId);
  for (const fs::path& file : FindRecoveryFiles(folder)) {
    // A job whose program still runs (another start of the program, or a
    // document of this one) is that program's. The lock, held from here on,
    // also keeps a program starting at the same time from offering it too.
    // A lock file that cannot be made (a folder that is not writable) says
    // no program runs with a job there.
    nv::CFileLock lock;
    if (lock.TryLock(RecoveryLockPath(file)) == nv::CFileLock::Result::kHeldElsewhere) continue;
    std::error_code gone;
    if (!fs::exists(file, gone)) continue;  // its program closed it meanwhile
    TRecoveryRequest& request = RecoveryRequest();
    request = {file.string(), nullptr};
    if (AfxMessageBox(RecoveryQuestion(product, ReadRecoveryJobName(file)),
                      MB_YESNO | MB_ICONQUESTION) == IDYES) {
      app.SetFlags(CNotevander4App::OpenRecoveredFile);
      app.OnFileNewVaz();
      app.ClearFlags(CNotevander4App::OpenRecoveredFile);
      if (!request.opened) {
        // The user wanted this job back: a file that did not open stays for
        // another try (or for the user to rescue by hand).
        AfxMessageBox(nv::FormatPercentArgs(nv::LoadResString(IDS_RECOVERY_KEPT),
                                            {file.filename().string(), folder.string()}),
                      MB_ICONWARNING);
        continue;
      }
      // Without a copy of its own the job stays in this file, to be
      // offered again rather than lost.
      if (!WriteOwnCopy(request.opened)) continue;
    }
    std::error_code ec;
    fs::remove(file, ec);
    fs::remove(RecoveryJobNamePath(file), ec);
  }
  RecoveryRequest() = {};
}
