#include "platform/profile_store.h"

#include <QSettings>

#include "platform/program_paths.h"

namespace nv {
namespace {

QString Key(const std::string& section, const std::string& entry) {
  return QString::fromStdString(section) + '/' + QString::fromStdString(entry);
}

}  // namespace

CProfileStore::CProfileStore(const std::filesystem::path& file)
    : m_file(file),
      m_settings(std::make_unique<QSettings>(QString::fromStdString(file.string()),
                                             QSettings::IniFormat)) {}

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
  if (v.typeId() != QMetaType::QByteArray) return std::nullopt;
  const QByteArray bytes = v.toByteArray();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool CProfileStore::WriteProfileBinary(const std::string& section, const std::string& entry,
                                       const std::vector<uint8_t>& value) {
  std::lock_guard lock(m_mutex);
  m_settings->setValue(Key(section, entry),
                       QByteArray(reinterpret_cast<const char*>(value.data()),
                                  static_cast<qsizetype>(value.size())));
  return Sync();
}

bool CProfileStore::HasEntry(const std::string& section, const std::string& entry) const {
  std::lock_guard lock(m_mutex);
  return m_settings->contains(Key(section, entry));
}

bool CProfileStore::Sync() {
  std::error_code ec;
  std::filesystem::create_directories(m_file.parent_path(), ec);
  m_settings->sync();
  return m_settings->status() == QSettings::NoError;
}

}  // namespace nv
