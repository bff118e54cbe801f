#pragma once
// A temporary file of this process alone: made in the temporary folder with
// an exclusive create and mode 0600 under a name nobody can foresee, so that
// no other user or run can take or plant it; deleted with the object.
#include <filesystem>
#include <string>

namespace nv {

class CPrivateTempFile {
 public:
  // `prefix` and `suffix` frame the random part ("scan-", ".tif").
  CPrivateTempFile(const std::string& prefix, const std::string& suffix);
  ~CPrivateTempFile();
  CPrivateTempFile(const CPrivateTempFile&) = delete;
  CPrivateTempFile& operator=(const CPrivateTempFile&) = delete;

  // Empty when the file could not be made.
  const std::filesystem::path& GetPath() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace nv
