#pragma once
// The registry stand-in: integer, string and binary values by section and
// value name, kept in a settings file under the user's config folder. Every
// write is saved at once. A missing file, an unreadable one or a malformed
// value reads as the caller's default.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace nv {

class CProfileStore {
 public:
  explicit CProfileStore(const std::filesystem::path& file);
  ~CProfileStore();
  CProfileStore(const CProfileStore&) = delete;
  CProfileStore& operator=(const CProfileStore&) = delete;

  // The program's own store: UserConfigFolder()/"Notevander.conf", opened on
  // first use.
  static CProfileStore& Application();
  static std::filesystem::path ApplicationFile();

  int GetProfileInt(const std::string& section, const std::string& entry, int defaultValue) const;
  bool WriteProfileInt(const std::string& section, const std::string& entry, int value);

  std::string GetProfileString(const std::string& section, const std::string& entry,
                               const std::string& defaultValue) const;
  bool WriteProfileString(const std::string& section, const std::string& entry,
                          const std::string& value);

  // Nothing (nullopt) when the value is missing or not binary.
  std::optional<std::vector<uint8_t>> GetProfileBinary(const std::string& section,
                                                       const std::string& entry) const;
  bool WriteProfileBinary(const std::string& section, const std::string& entry,
                          const std::vector<uint8_t>& value);

  bool HasEntry(const std::string& section, const std::string& entry) const;
  // Takes up what other programs wrote to the file since this store last
  // read it.
  void Refresh();
  // Why the first write that could not be saved failed, as the user reads
  // it (the file is a folder, read-only, ...); empty while every write was
  // saved.
  std::string GetSaveFailure() const;
  const std::filesystem::path& GetFile() const { return m_file; }

 private:
  bool Sync();

  std::filesystem::path m_file;
  std::unique_ptr<QSettings> m_settings;
  std::string m_saveFailure;
  mutable std::mutex m_mutex;
};

}  // namespace nv
