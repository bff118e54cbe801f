#pragma once
// Crash recovery at start-up: the recovery files that runs ended abnormally
// left in the autosave folder are offered one by one. An accepted file opens
// as an untitled, modified document, which writes its own recovery copy
// before the file is deleted; a file that does not open is kept and
// reported; a declined one is deleted. Files of other names, and the files
// of programs still running, are left alone.
#include <string>

class CDocument;
class CNotevander4App;

// The recovery opening in progress: the file the next recovery opening
// takes, and the document it became (null while none).
struct TRecoveryRequest {
  std::string path;
  CDocument* opened = nullptr;
};
TRecoveryRequest& RecoveryRequest();

void RecoverAutosavedJobs(CNotevander4App& app);
