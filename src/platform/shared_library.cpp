#include "platform/shared_library.h"

#include <dlfcn.h>

namespace nv {
bool IsSharedLibraryAvailable(const std::string& name) {
  // Bare names only: the loader's own search path, never a path that could
  // come from elsewhere.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  ::dlclose(handle);
  return true;
}

}  // namespace nv
