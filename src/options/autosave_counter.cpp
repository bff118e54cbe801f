#include "options/autosave_counter.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/score_document.h"
#include "options/option_ids.h"
#include "options/program_options.h"
#include "options/properties_owner.h"
#include "platform/file_io.h"
#include "platform/program_paths.h"
#include "platform/tick_count.h"

namespace fs = std::filesystem;

namespace {

// The numbers handed out when there are no program options (tools, tests):
// documents of one process still write different files.
std::atomic<int32_t> gLastProcessNumber{0};

// Numbers tried before a document gives up writing its copy this time: each
// one taken is a live document or a job waiting to be offered, and a few
// hundred of those at once do not happen.
constexpr int kMaxNameAttempts = 200;

fs::path AutosaveFolderPath() {
  return nv::UserCacheFolder() / "Autosave";
}

int32_t DrawRecoveryNumber() {
  IPropertiesOwner* options = GetProgramOptions();
  if (!options) {
    int32_t last = gLastProcessNumber.load();
    int32_t next;
    do {
      next = (last + 1) % AutosaveCounter::kNumberCount;
    } while (!gLastProcessNumber.compare_exchange_weak(last, next));
    return next;
  }
  // A stored value out of range (edited by hand) still gives a number of
  // four digits.
  int32_t last = options->GetSettingInt(nv::opt::kLastAutosaveNumber);
  if (last < 0) last = 0;
  const int32_t next = (last + 1) % AutosaveCounter::kNumberCount;
  options->SetSettingInt(nv::opt::kLastAutosaveNumber, next);
  return next;
}

int32_t AutosavePreference(int32_t id) {
  const IPropertiesOwner* options = GetProgramOptions();
  return options ? options->GetPrefInt(id) : -1;
}

// The preferences' defaults stand in when there are no program options.
int32_t AutosaveMode() {
  return GetProgramOptions() ? AutosavePreference(nv::opt::kAutosaveRule)
                             : AutosaveCounter::kFirstOfBoth;
}

// A threshold of 0 or less (a settings file edited by hand) would divide by
// zero; one above the dialog's range would postpone saving for hours.
int32_t AutosaveThreshold(int32_t id, int32_t fallback) {
  const int32_t value = GetProgramOptions() ? AutosavePreference(id) : fallback;
  return std::clamp(value, AutosaveCounter::kMinThreshold, AutosaveCounter::kMaxThreshold);
}

}  // namespace

AutosaveCounter::AutosaveCounter()
    : m_recoveryNumber(DrawRecoveryNumber()), m_fileName(RecoveryFileName(m_recoveryNumber)) {}

AutosaveCounter::~AutosaveCounter() {
  RemoveWrittenFile();
  m_lock.Release();
}

void AutosaveCounter::RemoveWrittenFile() {
  if (!m_wroteFile) return;
  std::error_code ec;
  fs::remove(AutosaveFolderPath() / m_fileName, ec);
  fs::remove(RecoveryJobNamePath(AutosaveFolderPath() / m_fileName), ec);
  m_wroteFile = false;
}

void AutosaveCounter::OnThreshold() {
  if (m_pDocument && !m_pDocument->HasUnsavedChanges())
    RemoveWrittenFile();
  else
    Save();
}

void AutosaveCounter::OnOperation() {
  m_stepCount = (m_stepCount + 1) % AutosaveThreshold(nv::opt::kAutosaveSteps, 30);
  if (m_stepCount != 0) return;
  const int32_t mode = AutosaveMode();
  if (mode == kBySteps || mode == kFirstOfBoth) OnThreshold();
}

void AutosaveCounter::OnMinuteTick() {
  OnMinuteTickAt(nv::TickCountMs());
}

void AutosaveCounter::OnMinuteTickAt(int64_t nowMs) {
  if (m_nextMinuteDueMs != 0) {
    if (nowMs < m_nextMinuteDueMs - kTickSlackMs) return;
    // A late tick keeps the cadence; after a long pause (no view open) the
    // next minute counts from now.
    m_nextMinuteDueMs =
        nowMs - m_nextMinuteDueMs < kMinuteMs ? m_nextMinuteDueMs + kMinuteMs : nowMs + kMinuteMs;
  } else {
    m_nextMinuteDueMs = nowMs + kMinuteMs;
  }
  m_minuteCount = (m_minuteCount + 1) % AutosaveThreshold(nv::opt::kAutosaveMinutes, 10);
  if (m_minuteCount != 0) return;
  const int32_t mode = AutosaveMode();
  if (mode == kByMinutes || mode == kFirstOfBoth) OnThreshold();
}

bool AutosaveCounter::ClaimFileName() {
  if (m_lock.IsLocked()) return true;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    if (attempt > 0) {
      m_recoveryNumber = DrawRecoveryNumber();
      m_fileName = RecoveryFileName(m_recoveryNumber);
    }
    const fs::path path = GetRecoveryPath();
    const nv::CFileLock::Result locked = m_lock.TryLock(RecoveryLockPath(path));
    if (locked == nv::CFileLock::Result::kFailed) return false;
    if (locked == nv::CFileLock::Result::kHeldElsewhere) continue;
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return true;
    m_lock.Release();
  }
  return false;
}

// The name goes first: a recovery file is never there without it.
bool AutosaveCounter::WriteFiles() {
  if (!m_pDocument || !ClaimFileName()) return false;
  const fs::path path = GetRecoveryPath();
  const std::string name = m_pDocument->GetRecoveryJobName();
  if (!nv::WriteFileAtomically(RecoveryJobNamePath(path), name.data(), name.size())) return false;
  return m_pDocument->WriteRecoveryFile(path.string());
}

bool AutosaveCounter::Save() {
  if (!WriteFiles()) return false;
  m_wroteFile = true;
  return true;
}

bool AutosaveCounter::SaveAndKeep() {
  if (!WriteFiles()) return false;
  // Not marked as written: the destructor deletes only files it must not keep.
  m_wroteFile = false;
  return true;
}

fs::path AutosaveCounter::GetRecoveryPath() const {
  return GetAutosaveFolder() / m_fileName;
}

fs::path GetAutosaveFolder() {
  const fs::path folder = AutosaveFolderPath();
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

fs::path RecoveryJobNamePath(const fs::path& recoveryFile) {
  fs::path path = recoveryFile;
  path.replace_extension(".name");
  return path;
}

fs::path RecoveryLockPath(const fs::path& recoveryFile) {
  fs::path path = recoveryFile;
  path.replace_extension(".lock");
  return path;
}

std::string ReadRecoveryJobName(const fs::path& recoveryFile) {
  // A name is a path at most; anything longer is not ours.
  constexpr size_t kMaxName = 4096;
  std::vector<uint8_t> bytes;
  if (!nv::ReadFilePrefix(RecoveryJobNamePath(recoveryFile), kMaxName + 1, bytes, nullptr) ||
      bytes.size() > kMaxName)
    return {};
  std::string name(bytes.begin(), bytes.end());
  name.erase(std::find(name.begin(), name.end(), '\n'), name.end());
  return name;
}

std::string RecoveryFileName(int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "recover%04d.vaz", static_cast<int>(number));
  return name;
}

bool IsRecoveryFileName(const std::string& name) {
  constexpr std::string_view kPrefix = "recover", kSuffix = ".vaz";
  if (name.size() != kPrefix.size() + 4 + kSuffix.size()) return false;
  if (name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  if (name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return false;
  return std::all_of(name.begin() + kPrefix.size(), name.end() - kSuffix.size(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}
