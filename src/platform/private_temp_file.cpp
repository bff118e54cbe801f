/*
 * Makes an empty file under a random name in the temporary folder, keeps only its path, and
 * deletes it when the object ends.
 */
#include "platform/private_temp_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "platform/program_paths.h"

namespace nv {

CPrivateTempFile::CPrivateTempFile(const std::string& prefix, const std::string& suffix) {
  const std::string pattern = (TempFolder() / (prefix + "XXXXXX" + suffix)).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkstemps writes the random characters over the X's in place, so it needs a writable,
  // null-terminated copy.
  name.push_back('\0');
  // mkstemps creates the file exclusively with mode 0600.
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return;
  ::close(fd);
  m_path = name.data();
}

CPrivateTempFile::~CPrivateTempFile() {
  std::error_code ignored;
  if (!m_path.empty()) std::filesystem::remove(m_path, ignored);
}

}  // namespace nv
