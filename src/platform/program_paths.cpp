/*
 * Works out folders from the environment and the running executable, with a fallback where a
 * variable is unset or empty. The environment is read anew at each call. Only PrivateFolderIn
 * makes a folder; the other functions themselves create nothing, so a path they return may not
 * exist yet.
 */
#include "platform/program_paths.h"

#include <sys/stat.h>
#include <unistd.h>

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
  // Without HOME the user's folders land in the temporary folder, for example
  // /tmp/.config/Notevander.
  return home.empty() ? TempFolder() : home;
}

}  // namespace

fs::path ProgramFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Where the link cannot be read, the working folder takes its place.
  return ec ? fs::current_path() : exe.parent_path();
}

fs::path GetProgramFilePath(const std::string& name) {
  return ProgramFolder() / name;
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

fs::path UserCacheFolder() {
  fs::path base = FromEnv("XDG_CACHE_HOME");
  if (base.empty()) base = HomeFolder() / ".cache";
  return base / "Notevander";
}

fs::path TempFolder() {
  fs::path tmp = FromEnv("TMPDIR");
  return tmp.empty() ? fs::path("/tmp") : tmp;
}

fs::path RuntimeFolder() {
  if (fs::path runtime = FromEnv("XDG_RUNTIME_DIR"); !runtime.empty()) return runtime;
  return PrivateFolderIn(TempFolder());
}

fs::path PrivateFolderIn(const fs::path& parent) {
  const fs::path own = parent / ("notevander-" + std::to_string(::getuid()));
  ::mkdir(own.c_str(), 0700);
  // Anyone may make folders in a temporary folder: use it only when it is
  // a real folder of this user that no one else can write to.
  struct stat info {};
  // Whether mkdir made the folder or found one there, these tests decide. lstat does not follow a
  // symbolic link, so a link fails S_ISDIR. The mask 077 rejects any permission for group or
  // others: 0700 passes, while 0755 leaves 055 and fails.
  if (::lstat(own.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0)
    return {};
  return own;
}

}  // namespace nv
