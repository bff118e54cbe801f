#pragma once
// Autosave of a score document: a recovery copy of the score in a file of
// the document's own in the autosave folder, rewritten every so many undo
// steps or minutes as the user's preferences say, and deleted when the
// document goes away normally. A copy still there at the next start belongs
// to a run that ended abnormally and is offered back. While a document's
// program runs, the document holds a lock beside its file: another program
// (two may run at once) neither offers nor deletes it, nor writes its own
// copy under that name.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/file_lock.h"

class IScoreDocument;

class AutosaveCounter {
 public:
  // The autosave modes of preference 112.
  enum Mode : int32_t { kByMinutes = 0, kBySteps = 1, kFirstOfBoth = 2, kNever = 3 };
  // The threshold preferences hold 1 to 100; anything else is brought into
  // that range when read.
  static constexpr int32_t kMinThreshold = 1;
  static constexpr int32_t kMaxThreshold = 100;
  static constexpr int32_t kNumberCount = 10000;
  static constexpr int64_t kMinuteMs = 60000;
  // How much earlier than its minute a view's tick may come and still count.
  static constexpr int64_t kTickSlackMs = 5000;

  // Draws the next recovery number (program setting 1537 + 1, modulo 10000,
  // stored back at once; without program options a number of this process).
  AutosaveCounter();
  // Deletes this document's recovery file; a missing file is no error. A
  // file of that name that this counter never wrote is another run's (left
  // by a crash, or the same number drawn by a tool without the program's
  // settings) and stays.
  ~AutosaveCounter();
  AutosaveCounter(const AutosaveCounter&) = delete;
  AutosaveCounter& operator=(const AutosaveCounter&) = delete;

  void SetDocument(IScoreDocument* document) { m_pDocument = document; }

  // One undoable step pushed, undone or redone.
  void OnOperation();
  // A score view's one-minute timer fired. Every view of the document runs
  // one, but the document counts one tick per minute of time: a tick that
  // comes before the next minute is due was another view's.
  void OnMinuteTick();
  void OnMinuteTickAt(int64_t nowMs);
  // Writes the recovery file now, with the job's name beside it; a failure
  // waits for the next threshold. False when the file could not be written.
  bool Save();
  // Saves now and keeps the file when the counter ends, so the next start
  // offers it back (the program ends without asking, e.g. at logout).
  // False when the file could not be written.
  bool SaveAndKeep();

  int32_t GetStepCount() const { return m_stepCount; }
  int32_t GetMinuteCount() const { return m_minuteCount; }
  int32_t GetRecoveryNumber() const { return m_recoveryNumber; }
  const std::string& GetFileName() const { return m_fileName; }
  // The autosave folder (made when missing) and the file name.
  std::filesystem::path GetRecoveryPath() const;

 private:
  // A threshold was reached: a document with unsaved changes gets a fresh
  // copy; a saved one needs none, and an older copy of it would offer
  // outdated work back after a crash.
  void OnThreshold();
  bool WriteFiles();
  // Takes the lock of the file name, drawing other numbers while the name
  // is another's: locked by another live document, or a file left by a run
  // that ended abnormally, which waits for the next start to offer it.
  bool ClaimFileName();
  void RemoveWrittenFile();

  IScoreDocument* m_pDocument = nullptr;
  int32_t m_stepCount = 0;
  int32_t m_minuteCount = 0;
  int32_t m_recoveryNumber = 0;
  std::string m_fileName;
  int64_t m_nextMinuteDueMs = 0;  // 0 before the first tick
  bool m_wroteFile = false;
  nv::CFileLock m_lock;  // held from the first write on
};

// The folder of the recovery files, $XDG_CACHE_HOME/Notevander/Autosave;
// made every time it is asked for (a failure to make it is ignored).
std::filesystem::path GetAutosaveFolder();
// The file beside a recovery file that names its job (UTF-8, one line).
std::filesystem::path RecoveryJobNamePath(const std::filesystem::path& recoveryFile);
// The lock file beside a recovery file, held while its program runs.
std::filesystem::path RecoveryLockPath(const std::filesystem::path& recoveryFile);
// The job name kept beside a recovery file; empty when there is none.
std::string ReadRecoveryJobName(const std::filesystem::path& recoveryFile);
// "recover%04d.vaz" of a number.
std::string RecoveryFileName(int32_t number);
// Whether a file name is one a recovery file can have: "recover", four
// digits, ".vaz".
bool IsRecoveryFileName(const std::string& name);
