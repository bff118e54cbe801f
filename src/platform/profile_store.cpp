/*
 * Reads and writes settings through one QSettings object in INI format, with one mutex held over
 * each read, write and refresh. A read takes the stored variant and turns it into the type asked
 * for, falling back on the caller's default or nullopt when it does not fit. A write sets the
 * value and then calls Sync, which saves the file and reports whether that worked; the first
 * access failure leaves a readable reason for GetSaveFailure.
 */
#include "platform/profile_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <cerrno>
#include <system_error>

#include "platform/program_paths.h"
#include "platform/string_ids.h"
#include "platform/string_table.h"

namespace nv {
namespace {

// The slash makes the section a QSettings group: "Recent" and "File1" give "Recent/File1", kept
// under [Recent] in the file.
QString Key(const std::string& section, const std::string& entry) {
  return QString::fromStdString(section) + '/' + QString::fromStdString(entry);
}

std::string SystemReason(const std::filesystem::path& path, int err) {
  return FormatPercentArgs(LoadResString(IDS_FILE_SYSTEM_ERROR),
                           {path.string(), std::system_category().message(err)});
}

// Why the settings file cannot be written; the settings layer says only
// that it could not.
std::string SaveFailureReason(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) {
    // Tested before the permissions, since access may grant writing to a folder too.
    if (!S_ISREG(info.st_mode))
      return FormatPercentArgs(LoadResString(IDS_NOT_REGULAR_FILE), {file.string()});
    if (::access(file.c_str(), W_OK) != 0)
      return FormatPercentArgs(LoadResString(IDS_FILE_READ_ONLY), {file.string()});
  } else if (errno != ENOENT) {
    return SystemReason(file, errno);
  }
  // Reached when the file is missing or is itself writable: what is left to test is whether its
  // folder admits new files.
  const std::filesystem::path folder = file.parent_path();
  if (!folder.empty() && ::access(folder.c_str(), W_OK) != 0) return SystemReason(folder, errno);
  return FormatPercentArgs(LoadResString(IDS_FILE_NOT_WRITTEN), {file.string()});
}

}  // namespace

CProfileStore::CProfileStore(const std::filesystem::path& file)
    : m_file(file),
      m_settings(std::make_unique<QSettings>(QString::fromStdString(file.string()),
                                             QSettings::IniFormat)) {}

// Defined here, where QSettings is a complete type that unique_ptr can delete.
CProfileStore::~CProfileStore() = default;

std::filesystem::path CProfileStore::ApplicationFile() {
  return UserConfigFolder() / "Notevander.conf";
}

CProfileStore& CProfileStore::Application() {
  static CProfileStore store(ApplicationFile());
  return store;
}

int CProfileStore::GetProfileInt(const std::string& section, const std::string& entry,
                                 int defaultValue) const {
  std::lock_guard lock(m_mutex);
  const QVariant v = m_settings->value(Key(section, entry));
  if (!v.isValid()) return defaultValue;
  bool ok = false;
  // Base 0 goes by the prefix: "0x1F" gives 31 and "010" gives 8. Text with anything but blanks
  // around the number fails and yields the default.
  const int value = v.toString().trimmed().toInt(&ok, 0);
  return ok ? value : defaultValue;
}

bool CProfileStore::WriteProfileInt(const std::string& section, const std::string& entry,
                                    int value) {
  std::lock_guard lock(m_mutex);
  m_settings->setValue(Key(section, entry), value);
  return Sync();
}

std::string CProfileStore::GetProfileString(const std::string& section, const std::string& entry,
                                            const std::string& defaultValue) const {
  std::lock_guard lock(m_mutex);
  const QVariant v = m_settings->value(Key(section, entry));
  if (!v.isValid() || v.typeId() == QMetaType::QByteArray) return defaultValue;
  // An INI value with unquoted commas is read as a list, so a,b comes back as "a, b".
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(", ").toStdString();
  return v.toString().toStdString();
}

bool CProfileStore::WriteProfileString(const std::string& section, const std::string& entry,
                                       const std::string& value) {
  std::lock_guard lock(m_mutex);
  m_settings->setValue(Key(section, entry), QString::fromStdString(value));
  return Sync();
}

std::optional<std::vector<uint8_t>> CProfileStore::GetProfileBinary(
    const std::string& section, const std::string& entry) const {
  std::lock_guard lock(m_mutex);
  const QVariant v = m_settings->value(Key(section, entry));
  // A missing value gives an invalid variant of no type, so this test covers it too.
  if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
  const QByteArray bytes = v.toByteArray();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool CProfileStore::WriteProfileBinary(const std::string& section, const std::string& entry,
                                       const std::vector<uint8_t>& value) {
  std::lock_guard lock(m_mutex);
  m_settings->setValue(Key(section, entry), QByteArray(reinterpret_cast<const char*>(value.data()),
                                                       static_cast<qsizetype>(value.size())));
  return Sync();
}

bool CProfileStore::HasEntry(const std::string& section, const std::string& entry) const {
  std::lock_guard lock(m_mutex);
  return m_settings->contains(Key(section, entry));
}

void CProfileStore::Refresh() {
  std::lock_guard lock(m_mutex);
  m_settings->sync();
}

std::string CProfileStore::GetSaveFailure() const {
  // The text is copied under the lock, since a write on another thread may set it.
  std::lock_guard lock(m_mutex);
  return m_saveFailure;
}

// The caller holds m_mutex, which is not recursive, so this must not lock it again.
bool CProfileStore::Sync() {
  std::error_code ec;
  std::filesystem::create_directories(m_file.parent_path(), ec);
  m_settings->sync();
  if (m_settings->status() == QSettings::AccessError && m_saveFailure.empty())
    m_saveFailure = SaveFailureReason(m_file);
  return m_settings->status() == QSettings::NoError;
}

}  // namespace nv
