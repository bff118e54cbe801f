#include "platform/program_paths.h"

#include <cstdlib>
#include <system_error>

namespace nv {
namespace fs = std::filesystem;
namespace {

fs::path FromEnv(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? fs::path(v) : fs::path();
}

fs::path HomeFolder() {
  fs::path home = FromEnv("HOME");
  return home.empty() ? TempFolder() : home;
}

}  // namespace

fs::path ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

fs::path ResourceFolder() {
  if (fs::path env = FromEnv("NOTEVANDER_RESOURCES"); !env.empty()) return env;
  std::error_code ec;
  if (fs::path next = ProgramFolder() / "resources"; fs::is_directory(next, ec)) return next;
  return fs::path(NV_RESOURCE_DIR);
}

fs::path UserConfigFolder() {
  fs::path base = FromEnv("XDG_CONFIG_HOME");
  if (base.empty()) base = HomeFolder() / ".config";
  return base / "Notevander";
}

fs::path UserDataFolder() {
  fs::path base = FromEnv("XDG_DATA_HOME");
  if (base.empty()) base = HomeFolder() / ".local" / "share";
  return base / "Notevander";
}

fs::path TempFolder() {
  fs::path tmp = FromEnv("TMPDIR");
  return tmp.empty() ? fs::path("/tmp") : tmp;
}

}  // namespace nv
