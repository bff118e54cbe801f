#include "platform/shared_library.h"

#include <dlfcn.h>

namespace nv {
namespace {

// Bare names only: the loader's own search path, never a path that could
// come from elsewhere.
void* OpenByName(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return nullptr;
  return ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

}  // namespace

bool IsSharedLibraryAvailable(const std::string& name) {
  void* handle = OpenByName(name);
  if (!handle) return false;
  ::dlclose(handle);
  return true;
}

CSharedLibrary::CSharedLibrary(const std::string& name) : m_handle(OpenByName(name)) {}

CSharedLibrary::~CSharedLibrary() {
  if (m_handle) ::dlclose(m_handle);
}

void* CSharedLibrary::FindEntry(const std::string& entry) const {
  return m_handle ? ::dlsym(m_handle, entry.c_str()) : nullptr;
}

}  // namespace nv
